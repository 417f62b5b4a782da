#pragma once

#include <QChar>
#include <QString>
#include <Qt>

#include <functional>

namespace paramconfig {

// The decisions behind the edit boxes' key filters and typing limits, kept
// free of widgets so that they can be checked as tables. The windows' event
// filters only gather the field's state and apply the answer.

// The characters a key press types, or an empty text when it types none.
// Filters judge typed characters only: keys whose text is a control character
// (Backspace, Tab, Enter, Escape, and Delete, which X11 reports with the text
// U+007F), keys without text (arrows, Home, End, the Page keys) and shortcuts
// (Ctrl, Alt or Meta held: select all, copy, cut, paste, undo) type nothing
// and always reach the box.
QString TypedText(Qt::KeyboardModifiers modifiers, const QString& text);

// What a key filter sees of an edit box when a character is typed.
struct FieldState
{
    QString text;
    qsizetype cursor = 0;
    qsizetype selectionStart = 0; // meaningful when selectionLength > 0
    qsizetype selectionLength = 0;

    bool wholeTextSelected() const { return selectionLength > 0 && selectionLength == text.size(); }
    // The text that stays when a typed character replaces the selection.
    QString textOutsideSelection() const;
    // The state after typing one character: it replaces the selection, or
    // goes in at the cursor.
    FieldState typed(QChar key) const;
};

using CharacterTest = std::function<bool(QChar key, const FieldState& field)>;

// The part of a typed text that passes: each character is judged on the field
// as the characters before it have left it, and a refused one is dropped.
QString FilterTypedText(const QString& typed, const FieldState& field, const CharacterTest& passes);

// A typing limit that binds what the operator adds, not the texts the program
// puts in (which may be longer). An edit turned `before` into `after`, leaving
// the cursor at `cursor` just behind what it inserted. The edit stands when it
// leaves at most `limit` characters or only removes some. Otherwise the
// inserted characters are cut to the room the limit leaves beside the
// characters that stay, and when not even one fits the edit is taken back
// whole: a key that does not fit is refused, a paste is cut short. A longer
// text can thus be shortened, or replaced whole, but not added to.
struct LimitedEdit
{
    QString text;
    qsizetype cursor = 0;
};
LimitedEdit LimitTypedEdit(const QString& before, const QString& after, qsizetype cursor, int limit);

// The key filter of the edit boxes that feed the operator tables: returns a
// null QChar for a key that is dropped (the apostrophe and the full-width
// forms, whose Chinese code page lead byte is 0xA3, the full-width apostrophe
// among them), the key itself otherwise. Edit boxes install it through
// InstallQuoteKeyFilter (widgets/ui/QuoteKeyFilter.h).
QChar FilterQuoteKey(QChar key);

} // namespace paramconfig
