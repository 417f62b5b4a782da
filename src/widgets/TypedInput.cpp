#include "TypedInput.h"

namespace paramconfig {

QString TypedText(Qt::KeyboardModifiers modifiers, const QString& text)
{
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return {};
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return {};
    }
    return text;
}

QString FieldState::textOutsideSelection() const
{
    if (selectionLength <= 0)
        return text;
    QString rest = text;
    rest.remove(selectionStart, selectionLength);
    return rest;
}

FieldState FieldState::typed(QChar key) const
{
    FieldState next;
    const qsizetype at = selectionLength > 0 ? selectionStart : qBound<qsizetype>(0, cursor, text.size());
    next.text = textOutsideSelection();
    next.text.insert(at, key);
    next.cursor = at + 1;
    return next;
}

QString FilterTypedText(const QString& typed, const FieldState& field, const CharacterTest& passes)
{
    QString accepted;
    FieldState state = field;
    for (QChar key : typed) {
        if (!passes(key, state))
            continue;
        accepted += key;
        state = state.typed(key);
    }
    return accepted;
}

namespace {

qsizetype CommonPrefix(QStringView a, QStringView b, qsizetype limit)
{
    qsizetype n = 0;
    while (n < limit && n < a.size() && n < b.size() && a[n] == b[n])
        ++n;
    return n;
}

qsizetype CommonSuffix(QStringView a, QStringView b)
{
    qsizetype n = 0;
    while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n])
        ++n;
    return n;
}

// Where an edit inserted characters and how many it inserted and removed.
struct EditSpan
{
    qsizetype at = 0;
    qsizetype inserted = 0;
    qsizetype removed = 0;
};

EditSpan FindEdit(const QString& before, const QString& after, qsizetype cursor)
{
    // An insertion (typing, pasting, dropping, an input method's commit)
    // leaves the cursor behind what it inserted, and the text after the
    // cursor is what followed the insertion point before.
    const qsizetype tail = after.size() - cursor;
    if (tail <= before.size() && QStringView(before).right(tail) == QStringView(after).right(tail)) {
        const qsizetype head = before.size() - tail;
        const qsizetype at = CommonPrefix(before, after, qMin(cursor, head));
        return {at, cursor - at, head - at};
    }
    // Anything else (an undo, say): the span between what both texts share.
    const qsizetype at = CommonPrefix(before, after, qMin(before.size(), after.size()));
    const qsizetype suffix = CommonSuffix(QStringView(before).mid(at), QStringView(after).mid(at));
    return {at, after.size() - at - suffix, before.size() - at - suffix};
}

} // namespace

LimitedEdit LimitTypedEdit(const QString& before, const QString& after, qsizetype cursor, int limit)
{
    if (after.size() <= limit)
        return {after, cursor};
    const EditSpan span = FindEdit(before, after, qBound<qsizetype>(0, cursor, after.size()));
    // Shortening a longer text is always allowed.
    if (span.inserted == 0)
        return {after, cursor};
    const qsizetype room = limit - (after.size() - span.inserted);
    if (room <= 0)
        return {before, span.at + span.removed};
    QString text = after;
    text.remove(span.at + room, span.inserted - room);
    return {text, span.at + room};
}

QChar FilterQuoteKey(QChar key)
{
    const char16_t code = key.unicode();
    if (code == u'\'')
        return QChar();
    // Row 0xA3 of the Chinese code page: the full-width forms of the ASCII
    // characters, with the full-width yen sign and macron in two of the places.
    if ((code >= 0xFF01 && code <= 0xFF5E) || code == 0xFFE3 || code == 0xFFE5)
        return QChar();
    return key;
}

} // namespace paramconfig
