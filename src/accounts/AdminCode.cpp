/*
 * Derives a four-character daily code from a date: the sum of its yyyyMMdd digits is divided by a
 * Sunday-first weekday number, multiplied by 1000, written with no exponent and cut to four
 * characters.
 */
#include "AdminCode.h"

#include "base/Clock.h"

namespace paramconfig {

QString GeneralNumberText(double value)
{
    QString text = QString::number(value, 'g', 15);
    if (!text.contains(QLatin1Char('e')))
        return text;
    // Very large or very small: write the digits out, without trailing zeros.
    text = QString::number(value, 'f', 15);
    // For example, 1e-5 becomes "0.000010000000000" and then "0.00001".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

QString DailyAdminCodeFor(const QDate& date)
{
    int digitSum = 0;
    const QString digits = date.toString(QStringLiteral("yyyyMMdd"));
    for (const QChar digit : digits)
        digitSum += digit.digitValue();
    // 1 = Sunday ... 7 = Saturday.
    const int weekday = date.dayOfWeek() % 7 + 1;
    // On Sunday 2000-01-02 the digits sum to 5 and the weekday is 1, giving 5000 and the code
    // "5000".
    const double value = double(digitSum) / weekday * 1000;
    return GeneralNumberText(value).left(4);
}

QString DailyAdminCode()
{
    return DailyAdminCodeFor(NowLocal().date());
}

} // namespace paramconfig
