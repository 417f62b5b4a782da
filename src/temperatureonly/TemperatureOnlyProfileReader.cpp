#include "TemperatureOnlyProfileReader.h"

#include "settings/ProfileLines.h"

#include <QCoreApplication>
#include <QFile>

#include <optional>

namespace paramconfig {

namespace {

struct Words
{
    Q_DECLARE_TR_FUNCTIONS(TemperatureOnlyProfileReader)
};

} // namespace

namespace {

constexpr int kRuleCount = 8;

class TemperatureOnlyProfileWalk
{
public:
    TemperatureOnlyProfileWalk(QIODevice& device, TIndicatorSettings& settings)
        : m_lines(device), m_settings(settings)
    {
    }

    ProfileReadResult run()
    {
        ProfileReadResult result;
        // The lines after the last one the walk needs must be text too.
        result.ok = readRecording() && readAlarms() && readRest();
        if (!result.ok) {
            result.reason = m_lines.error().isEmpty() ? m_error : m_lines.error();
            // A missing line is reported as the one that is missing.
            result.line = m_lines.number() + (m_lineMissing ? 1 : 0);
        } else if (!m_recognised) {
            // As the newer window's reader: a file with none of a settings
            // text's keys is no profile, whatever its first lines are.
            result.ok = false;
            result.reason = NoSettingsTextReason();
        }
        return result;
    }

private:
    const QString& line() const { return m_lines.current(); }

    // The next line, noting whether it holds a key of a settings text (of
    // either format: a newer profile keeps its recording lines further down).
    bool next()
    {
        if (!m_lines.next())
            return false;
        if (!m_recognised) {
            for (const QLatin1StringView key :
                 {QLatin1StringView("Recording days:"), QLatin1StringView("Recording interval:"),
                  QLatin1StringView("Delayed start:")})
                m_recognised = m_recognised || line().contains(key);
            for (int n = 1; n <= kRuleCount && !m_recognised; ++n)
                m_recognised = line().contains(QStringLiteral("Alarm %1:").arg(n));
        }
        return true;
    }

    bool readRest()
    {
        while (!m_lines.atEnd()) {
            if (!next())
                return false;
        }
        return m_lines.error().isEmpty();
    }

    bool fail(const QString& why)
    {
        m_error = why;
        return false;
    }

    // The number at the writer's positions, from `from` to `to` counted from 1.
    std::optional<int> wholeAt(qsizetype from, qsizetype to) const
    {
        return ReadProfileWholeNumber(ProfileChars(line(), from, to));
    }

    bool readRecording()
    {
        struct NumberLine
        {
            QLatin1StringView key;
            qsizetype from;
            qsizetype to;
            const char* what;
            QString TIndicatorSettings::*field;
        };
        static constexpr NumberLine kLines[] = {
            {QLatin1StringView("Recording days:"), 16, 18,
             QT_TRANSLATE_NOOP("TemperatureOnlyProfileReader", "number of recording days"),
             &TIndicatorSettings::RecordingDays},
            {QLatin1StringView("Recording interval:"), 20, 21,
             QT_TRANSLATE_NOOP("TemperatureOnlyProfileReader", "recording interval"),
             &TIndicatorSettings::RecordingInterval},
            {QLatin1StringView("Delayed start:"), 15, 17,
             QT_TRANSLATE_NOOP("TemperatureOnlyProfileReader", "delayed start"),
             &TIndicatorSettings::DelayedStart},
        };
        for (const NumberLine& number : kLines) {
            if (m_lines.atEnd()) {
                if (!m_lines.error().isEmpty())
                    return false;
                m_lineMissing = true;
                return fail(Words::tr("the profile ends before its recording lines"));
            }
            if (!next())
                return false;
            if (!line().contains(number.key))
                continue;
            const std::optional<int> value = wholeAt(number.from, number.to);
            if (!value)
                return fail(Words::tr("the %1 is not a whole number").arg(Words::tr(number.what)));
            m_settings.*number.field = QString::number(*value);
        }
        return true;
    }

    bool readAlarms()
    {
        for (int n = 1; n <= kRuleCount && !m_lines.atEnd(); ++n) {
            if (!next())
                return false;
            if (line().contains(QStringLiteral("Alarm %1:").arg(n)) && !readAlarm(n))
                return false;
        }
        // A read error at the end is still a failure.
        return m_lines.error().isEmpty();
    }

    bool readAlarm(int n)
    {
        TAlarmRule& rule = m_settings.TemperatureAlarms[static_cast<size_t>(n - 1)];
        rule.Enabled = true;
        rule.Direction = ProfileChars(line(), 9, 13) == QLatin1StringView("above") ? 0 : 1;

        const qsizetype markAt = line().indexOf(QLatin1StringView("(C)"));
        const std::optional<QString> threshold =
            markAt < 0 ? std::nullopt : ReadProfileThreshold(ProfileChars(line(), 15, markAt));
        if (!threshold)
            return fail(Words::tr("the threshold of alarm %1 is not a number").arg(n));
        rule.Threshold = *threshold;

        const QLatin1StringView accumulative("Accumulative alarm");
        const QLatin1StringView instantly("Instantly ");
        const qsizetype accumulativeAt = line().indexOf(accumulative);
        const qsizetype instantlyAt = line().indexOf(instantly);
        // Positions counted from 1: the time follows "Accumulative alarm " or "Instantly ".
        qsizetype timeFrom = 0;
        if (accumulativeAt >= 0) {
            rule.Condition = TAlarmRule::Accumulative;
            timeFrom = accumulativeAt + accumulative.size() + 2;
        } else if (instantlyAt >= 0) {
            rule.Condition = TAlarmRule::Instantly;
            timeFrom = instantlyAt + instantly.size() + 1;
        } else {
            return fail(Words::tr("alarm %1 has no condition").arg(n));
        }
        const std::optional<int> time = wholeAt(timeFrom, timeFrom + 2);
        if (!time)
            return fail(Words::tr("the time of alarm %1 is not a whole number").arg(n));
        rule.AlarmTime = QString::number(*time);
        return true;
    }

    ProfileLineSource m_lines;
    TIndicatorSettings& m_settings;
    QString m_error;
    bool m_lineMissing = false;
    bool m_recognised = false; // a line with a key of a settings text was read
};

} // namespace

ProfileReadResult ReadTemperatureOnlyProfile(QIODevice& device, TIndicatorSettings& settings)
{
    return TemperatureOnlyProfileWalk(device, settings).run();
}

ProfileReadResult ReadTemperatureOnlyProfile(const QString& path, TIndicatorSettings& settings)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ProfileReadResult result;
        result.reason = ProfileOpenFailure(path, file.errorString());
        return result;
    }
    return TemperatureOnlyProfileWalk(file, settings).run();
}

Result ReadTemperatureOnlyProfileWhole(const QString& path, const TIndicatorSettings& current,
                                       TIndicatorSettings* read)
{
    // Read into a copy: a profile that fails half-way never reaches the caller.
    TIndicatorSettings trial = current;
    const ProfileReadResult result = ReadTemperatureOnlyProfile(path, trial);
    if (result.ok)
        *read = trial;
    return ProfileLoadResult(result);
}

} // namespace paramconfig
