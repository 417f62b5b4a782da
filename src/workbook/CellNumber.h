#pragma once

#include <QString>

#include <optional>
#include <string>

namespace paramconfig {

// A cell text that a spreadsheet can hold as a number and still show exactly
// as it was typed: the value to store and the number format that shows it.
struct CellNumber
{
    std::string value;  // "-2.5", "7"
    std::string format; // "0.0", "000"
};

// Only plain decimals qualify: an optional minus, digits, and a point with
// digits after it. The format has as many decimals as the text, and as many
// whole digits where the text starts with a zero, so "8.0" stays "8.0",
// "007" stays "007" and "10" is shown as any other number. Nothing for any
// other text: blanks, a plus sign, grouping, a point without digits on both
// sides, more than 15 digits (what a spreadsheet keeps exactly) or a
// negative zero (shown without its sign).
std::optional<CellNumber> ReadCellNumber(const QString& text);

} // namespace paramconfig
