#include "TypingFilters.h"

#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

using namespace paramconfig;

namespace {

class CharacterFilter final : public QObject
{
public:
    CharacterFilter(QWidget* edit, CharacterTest passes)
        : QObject(edit), m_edit(edit), m_passes(std::move(passes))
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_edit)
            return false;
        if (event->type() == QEvent::KeyPress)
            return refusesKey(*static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::InputMethod)
            filterCommit(*static_cast<QInputMethodEvent*>(event));
        return false;
    }

private:
    bool refusesKey(const QKeyEvent& key) const
    {
        const QString typed = TypedText(key.modifiers(), key.text());
        if (typed.isEmpty())
            return false;
        return FilterTypedText(typed, FieldStateOf(m_edit), m_passes) != typed;
    }

    // An input method commits whole words at once: each character is judged
    // as if it had been typed.
    void filterCommit(QInputMethodEvent& event) const
    {
        const QString commit = event.commitString();
        if (commit.isEmpty())
            return;
        const QString passed = FilterTypedText(commit, FieldStateOf(m_edit), m_passes);
        if (passed != commit)
            event.setCommitString(passed, event.replacementStart(), event.replacementLength());
    }

    QWidget* m_edit;
    CharacterTest m_passes;
};

// The limit as a validator: the edit box asks it about every change before
// the change shows, and takes its answer as the new text, so the text never
// goes past the limit, not even for a moment, and no key can slip through
// between two checks. setText clears the undo history, so a change with
// nothing to undo is a text the program put in: it stays whole.
class TypingLimit final : public QValidator
{
public:
    TypingLimit(QLineEdit* edit, int limit)
        : QValidator(edit), m_edit(edit), m_limit(limit), m_before(edit->text())
    {
        connect(edit, &QLineEdit::textChanged, this, [this] { m_before = m_edit->text(); });
    }

    State validate(QString& input, int& pos) const override
    {
        if (!m_edit->isUndoAvailable())
            return Acceptable;
        const LimitedEdit limited = LimitTypedEdit(m_before, input, pos, m_limit);
        input = limited.text;
        pos = int(limited.cursor);
        return Acceptable;
    }

private:
    QLineEdit* m_edit;
    int m_limit;
    QString m_before; // the text before the change being judged
};

} // namespace

FieldState FieldStateOf(const QWidget* widget)
{
    FieldState state;
    const auto* edit = qobject_cast<const QLineEdit*>(widget);
    if (!edit)
        return state;
    state.text = edit->text();
    state.cursor = edit->cursorPosition();
    if (edit->hasSelectedText()) {
        state.selectionStart = edit->selectionStart();
        state.selectionLength = edit->selectionLength();
    }
    return state;
}

void InstallCharacterFilter(QWidget* edit, CharacterTest passes)
{
    edit->installEventFilter(new CharacterFilter(edit, std::move(passes)));
}

void LimitTyping(QLineEdit* edit, int limit)
{
    edit->setValidator(new TypingLimit(edit, limit));
}
