#pragma once

// Trimming and quoting of the short texts operators type into account and
// connection fields.

#include <QString>

namespace paramconfig {

// Removes leading and trailing ASCII blanks: the space and the control
// characters (codes up to 32). The trimming every typed account or connection
// value gets before it is compared or stored. (Settings texts have their own,
// wider rule: TrimBlanks in settings/IndicatorSettings.h.)
QString TrimAsciiBlanks(const QString& value);

// The first `units` UTF-16 units of a text, one less where the cut would
// split a character in two (an emoji's surrogate pair): a half character
// would be stored as another one than the text shows.
QString LeftWhole(const QString& text, qsizetype units);

// The trimmed value between apostrophes, for showing a value as SQL text.
// Statements never use it: they bind their values.
QString QuoteSqlText(const QString& value);

} // namespace paramconfig
