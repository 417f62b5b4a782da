#pragma once

class QWidget;

// The key filter of the edit boxes that feed the operator tables.

// Drops the typed characters refused by FilterQuoteKey (widgets/TypedInput.h) before
// they reach the edit box, from the keyboard or an input method; editing and
// navigation keys and shortcuts pass unchanged (see InstallCharacterFilter).
void InstallQuoteKeyFilter(QWidget* edit);
