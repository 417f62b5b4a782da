/*
 * Splits a cell text into sign, whole digits and fraction digits, and rejects anything that is not
 * a plain decimal. It then builds two things: the stored value with redundant zeros stripped, and
 * a number format whose zeros bring back the typed look. For example "-007.50" gives value "-7.5"
 * and format "000.00".
 */
#include "CellNumber.h"

namespace paramconfig {

namespace {

// Counts whole and fraction digits together; the sign and the point are not counted.
constexpr qsizetype kMaxDigits = 15;

bool AllDigits(QStringView text)
{
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

std::optional<CellNumber> ReadCellNumber(const QString& text)
{
    const bool negative = text.startsWith(u'-');
    const QStringView magnitude = QStringView(text).mid(negative ? 1 : 0);
    const qsizetype point = magnitude.indexOf(u'.');
    const QStringView whole = point < 0 ? magnitude : magnitude.left(point);
    const QStringView fraction = point < 0 ? QStringView() : magnitude.mid(point + 1);
    if (whole.isEmpty() || !AllDigits(whole) ||
        (point >= 0 && (fraction.isEmpty() || !AllDigits(fraction))) ||
        whole.size() + fraction.size() > kMaxDigits)
        return std::nullopt;

    // The value without the zeros the format puts back.
    QString wholeValue = whole.toString();
    // Leading zeros are removed, but one digit always stays, so "000" becomes "0".
    while (wholeValue.size() > 1 && wholeValue.startsWith(u'0'))
        wholeValue.remove(0, 1);
    QString fractionValue = fraction.toString();
    while (fractionValue.endsWith(u'0'))
        fractionValue.chop(1);
    // This check runs only after stripping, so "-0.00" is rejected as a negative zero just as "-0"
    // is.
    if (negative && wholeValue == QLatin1String("0") && fractionValue.isEmpty())
        return std::nullopt;

    CellNumber number;
    number.value = ((negative ? QStringLiteral("-") : QString()) + wholeValue +
                    (fractionValue.isEmpty() ? QString() : QLatin1Char('.') + fractionValue))
                       .toStdString();
    // Zeros before the first digit are shown when the text has them.
    number.format = whole.size() > 1 && whole.startsWith(u'0') ? std::string(size_t(whole.size()), '0') : "0";
    if (!fraction.isEmpty())
        number.format += '.' + std::string(size_t(fraction.size()), '0');
    return number;
}

} // namespace paramconfig
