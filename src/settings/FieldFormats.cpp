/*
 * Shows and reads alarm numbers in the fixed C locale with grouping switched on, whatever the
 * system locale, and builds the caption beside an alarm time and the messages for unreadable
 * numbers. Words gives all of these texts one translation context.
 */
#include "FieldFormats.h"

#include "settings/SettingsText.h"

#include <QCoreApplication>
#include <QLocale>
#include <cmath>

namespace paramconfig {

namespace {

struct Words
{
    Q_DECLARE_TR_FUNCTIONS(FieldFormats)
};

QLocale GroupingLocale()
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::DefaultNumberOptions); // the C locale omits grouping by default
    return c;
}

} // namespace

QString FormatGroupedWhole(int value)
{
    return GroupingLocale().toString(value);
}

std::optional<double> ReadFixedNumber(const QString& text)
{
    bool ok = false;
    // Parsing with QLocale::c() always takes a full stop as the decimal point, and isfinite also
    // turns away infinity and NaN.
    const double value = QLocale::c().toDouble(TrimBlanks(text), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString FormatAlarmThreshold(double value)
{
    // Four significant digits first, then one decimal: 99.96 becomes 100.0,
    // 1832.44 becomes 1832 and then 1,832.0.
    const double rounded = QString::number(value, 'g', 4).toDouble();
    QString text = GroupingLocale().toString(rounded, 'f', 1);
    // A small negative such as -0.04 comes out as "-0.0", so its sign is dropped.
    if (text == QLatin1String("-0.0"))
        text.remove(0, 1);
    return text;
}

std::optional<QString> AlarmTimeCaption(const QString& timeText, int condition, NumberForm form)
{
    if (IsBlank(timeText))
        return QString();
    bool ok = false;
    // With Filtered, "1,440" reads as 1440. The caption still shows timeText as typed, except when
    // it is given in hours.
    const int minutes = (form == NumberForm::Filtered ? FilterNumberChars(timeText) : timeText).toInt(&ok);
    if (!ok)
        return std::nullopt;
    // Condition 1 counts readings, and both 0 and 1 take the singular word.
    if (condition == 1) {
        return minutes == 0 || minutes == 1 ? Words::tr("(%1 Time)").arg(timeText)
                                            : Words::tr("(%1 Times)").arg(timeText);
    }
    // Any other condition is minutes, shown as hours only when they divide evenly: 90 gives "(90
    // Minutes)", 120 gives "(2 Hours)".
    if (minutes % 60 != 0)
        return Words::tr("(%1 Minutes)").arg(timeText);
    return Words::tr("(%1 Hours)").arg(minutes / 60);
}

QString NotANumberMessage(const QString& text)
{
    return Words::tr("'%1' is not a valid number.").arg(text);
}

QString NotAWholeNumberMessage(const QString& text)
{
    return Words::tr("'%1' is not a valid whole number.").arg(text);
}

} // namespace paramconfig
