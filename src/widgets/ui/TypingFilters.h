#pragma once

// Typing filters and limits of the edit boxes, applied before a change shows.

#include "widgets/TypedInput.h"

class QLineEdit;
class QWidget;

// Drops the typed characters that `passes` refuses before the edit box sees
// them, for key presses and for an input method's commits alike. Only typed
// characters are judged (TypedText): editing and navigation keys (Delete,
// Backspace, the arrows, Home, End, the Page keys, Escape, Tab, Enter) and
// shortcuts (select all, copy, cut, paste, undo) always reach the box.
void InstallCharacterFilter(QWidget* edit, paramconfig::CharacterTest passes);

// The state of an edit box as a key filter sees it (empty for a control
// that is not a line edit).
paramconfig::FieldState FieldStateOf(const QWidget* edit);

// Limits what the operator adds to a number of characters, however it gets
// in: typed, however fast, committed by an input method, pasted or dropped.
// Texts that the program puts in stay whole even when longer (setMaxLength
// would cut them) and can still be shortened. See LimitTypedEdit.
void LimitTyping(QLineEdit* edit, int limit);
