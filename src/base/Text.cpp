/*
 * Trims ASCII blanks, cuts text without splitting a surrogate pair, and wraps a trimmed value in
 * apostrophes.
 */
#include "Text.h"

namespace paramconfig {

QString TrimAsciiBlanks(const QString& value)
{
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && value.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && value.at(end - 1).unicode() <= 32)
        --end;
    // Never a null text: a bound null would be stored as NULL.
    if (begin == end)
        return QStringLiteral("");
    return value.mid(begin, end - begin);
}

QString LeftWhole(const QString& text, qsizetype units)
{
    if (units >= text.size())
        return text;
    // Example: with units 3 on a text whose indices 2 and 3 hold a surrogate pair, units drops to
    // 2, so the whole pair is left out.
    if (units > 0 && text.at(units - 1).isHighSurrogate() && text.at(units).isLowSurrogate())
        --units;
    return text.left(units);
}

QString QuoteSqlText(const QString& value)
{
    return QLatin1Char('\'') + TrimAsciiBlanks(value) + QLatin1Char('\'');
}

} // namespace paramconfig
