/*
 * Turns the temperature-only window's settings into the older settings text and checks them before
 * anything is written. Whole formats the recording fields to fixed widths, and AlarmLine renders
 * each rule of the effective alarm chain as one line. BuildTemperatureOnlySettingsText joins these
 * lines with their terminators and encodes them. CheckTemperatureOnlySettings applies the same
 * widths through FieldProblem, so a settings object that passes is written at exactly the widths
 * these lines use.
 */
#include "TemperatureOnlyText.h"

#include "base/Windows1252.h"
#include "settings/SettingsText.h"

#include <QCoreApplication>

namespace paramconfig {

namespace {

struct Words
{
    Q_DECLARE_TR_FUNCTIONS(TemperatureOnlyText)
};

} // namespace

namespace {

// Field widths in characters. FieldProblem refuses anything longer, so days and delay go up to 999
// and the interval up to 99.
constexpr int kDaysWidth = 3;
constexpr int kIntervalWidth = 2;
constexpr int kDelayWidth = 3;
constexpr int kAlarmTimeWidth = 3;

QString Whole(const QString& text, int width)
{
    return FormatWholeField(text, width, NumberForm::AsEntered);
}

// The number is the rule's place in the effective chain, counted from 1. For rule 1, above,
// accumulative, the line is "Alarm 1:above ", then the threshold field and "(C),", then
// "Accumulative alarm ", the three-wide time field and "(min)".
QString AlarmLine(int number, const TAlarmRule& rule)
{
    QString line = QStringLiteral("Alarm %1:").arg(number);
    // Any direction other than Above is written as below.
    line += rule.Direction == TAlarmRule::Above ? QStringLiteral("above ") : QStringLiteral("below ");
    line += FormatThresholdField(rule.Threshold) + QStringLiteral("(C),");
    if (rule.Condition == TAlarmRule::Accumulative)
        line += QStringLiteral("Accumulative alarm ") + Whole(rule.AlarmTime, kAlarmTimeWidth) +
                QStringLiteral("(min)");
    else
        line +=
            QStringLiteral("Instantly ") + Whole(rule.AlarmTime, kAlarmTimeWidth) + QStringLiteral("(time)");
    return line;
}

// Empty when the text fits its field (or is no number at all, which gives an
// empty field); otherwise the message naming the field.
QString FieldProblem(const QString& text, int width, const QString& name)
{
    const QString entered = Whole(text, width);
    // The spinner writes 1000 as 1,000, which is no number as entered: the
    // digits the operator means decide as well.
    const QString meant = FormatWholeField(text, width, NumberForm::Filtered);
    // Both forms must fit their width, and the entered form must not start with a minus, so -5
    // days is refused even though it fits in three characters.
    if (!entered.startsWith(QLatin1Char('-')) && entered.size() <= width && meant.size() <= width)
        return {};
    // The message gives the upper limit as width nines: 999 for days and delay, 99 for the
    // interval.
    QString largest(width, QLatin1Char('9'));
    return Words::tr("The %1 \"%2\" cannot be written: the settings file holds whole numbers from 0 "
                     "to %3 there. Please correct it.")
        .arg(name, text, largest);
}

} // namespace

QStringList BuildTemperatureOnlySettingsLines(const TIndicatorSettings& s)
{
    QStringList lines;
    // Days, interval and delay always come first and in this order, because the text builder
    // treats the first three lines as the recording lines.
    lines << QStringLiteral("Recording days:") + Whole(s.RecordingDays, kDaysWidth) + QStringLiteral("days");
    lines << QStringLiteral("Recording interval:") + Whole(s.RecordingInterval, kIntervalWidth) +
                 QStringLiteral("min");
    lines << QStringLiteral("Delayed start:") + Whole(s.DelayedStart, kDelayWidth) + QStringLiteral("min");
    // Rules outside the effective chain are not written, and the written rules are numbered from 1
    // in chain order.
    const QList<TAlarmRule> chain = EffectiveAlarms(s.TemperatureAlarms);
    for (qsizetype i = 0; i < chain.size(); ++i)
        lines << AlarmLine(int(i) + 1, chain[i]);
    return lines;
}

QByteArray BuildTemperatureOnlySettingsText(const TIndicatorSettings& settings)
{
    const QStringList lines = BuildTemperatureOnlySettingsLines(settings);
    QString text;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        text += lines[i];
        // The recording lines carry a carriage return of their own.
        if (i < 3)
            text += QLatin1Char('\r');
        text += QStringLiteral("\r\n");
    }
    return ToWindows1252(text);
}

ValidationResult CheckTemperatureOnlySettings(const TIndicatorSettings& s)
{
    struct Recording
    {
        const QString& text;
        int width;
        const char* name;
        SettingsField::Kind kind;
    };
    // The checks run in the order the fields are written, so the first bad field in the file is
    // the one reported.
    const Recording recording[] = {
        {s.RecordingDays, kDaysWidth, QT_TRANSLATE_NOOP("TemperatureOnlyText", "recording days"),
         SettingsField::RecordingDays},
        {s.RecordingInterval, kIntervalWidth, QT_TRANSLATE_NOOP("TemperatureOnlyText", "recording interval"),
         SettingsField::RecordingInterval},
        {s.DelayedStart, kDelayWidth, QT_TRANSLATE_NOOP("TemperatureOnlyText", "delayed start"),
         SettingsField::DelayedStart},
    };
    for (const Recording& r : recording) {
        const QString problem = FieldProblem(r.text, r.width, Words::tr(r.name));
        if (!problem.isEmpty())
            return {Result::Failure(problem), {r.kind, SettingsField::Temperature, 0}};
    }
    const QList<TAlarmRule> chain = EffectiveAlarms(s.TemperatureAlarms);
    // Only rules in the chain are checked, because only they are written.
    for (qsizetype i = 0; i < chain.size(); ++i) {
        const int number = int(i) + 1;
        const QString problem = FieldProblem(chain[i].AlarmTime, kAlarmTimeWidth,
                                             Words::tr("alarm time of alarm %1").arg(number));
        if (!problem.isEmpty())
            return {Result::Failure(problem), {SettingsField::AlarmTime, SettingsField::Temperature, number}};
    }
    return {};
}

// No check is made here. The window's writableSettings runs CheckTemperatureOnlySettings before
// calling this.
Result WriteTemperatureOnlySettingsText(const TIndicatorSettings& settings, const QString& path)
{
    return WriteProfileBytes(BuildTemperatureOnlySettingsText(settings), path);
}

} // namespace paramconfig
