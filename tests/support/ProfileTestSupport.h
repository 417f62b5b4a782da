/*
 * Gives the profile reader tests a field-by-field comparison of two settings records and a short
 * builder for an alarm rule. SettingsDifferences runs one generic check over every scalar field
 * through a macro. It then runs the same check over the eight rules of each alarm set, under
 * indexed names. A failing test can print every mismatch at once instead of stopping at the first.
 */
#pragma once

// Shared by the profile reader tests: a readable comparison of two records.

#include "settings/IndicatorSettings.h"
#include "settings/ProfileReader.h"

#include <QMetaType>
#include <QStringList>
#include <QVariant>

using namespace paramconfig;

// Lets QVariant hold a whole record, so a data-driven test can carry one in a column.
Q_DECLARE_METATYPE(TIndicatorSettings)

// The names and values of the fields in which two records differ, e.g.
// "RecordingDays: \"90\" != \"9\""; empty when they are equal.
inline QStringList SettingsDifferences(const TIndicatorSettings& actual, const TIndicatorSettings& expected)
{
    QStringList out;
    // Compares with == and, on a mismatch, prints both values through
    // QVariant::fromValue(...).toString(). A type that QVariant cannot turn into text prints as
    // empty, leaving only the field name and the != visible.
    const auto check = [&out](const char* name, const auto& a, const auto& e) {
        if (!(a == e))
            out << QStringLiteral("%1: %2 != %3")
                       .arg(QLatin1StringView(name), QVariant::fromValue(a).toString(),
                            QVariant::fromValue(e).toString());
    };
// The macro passes the field's own spelling as its name, so a field added to the record is
// compared only once a line for it is added here.
#define PARAM_FIELD(f) check(#f, actual.f, expected.f)
    PARAM_FIELD(RecordingDays);
    PARAM_FIELD(RecordingInterval);
    PARAM_FIELD(DelayEnabled);
    PARAM_FIELD(DelayedStart);
    PARAM_FIELD(StopMode);
    PARAM_FIELD(Language);
    PARAM_FIELD(TemperatureUnit);
    PARAM_FIELD(ProbeType);
    PARAM_FIELD(TimesOfUse);
    PARAM_FIELD(OutputPdf);
    PARAM_FIELD(OutputCsv);
    PARAM_FIELD(PdfShowLogo);
    PARAM_FIELD(PdfLogo);
    PARAM_FIELD(PdfShowDevice);
    PARAM_FIELD(PdfDevice);
    PARAM_FIELD(PdfShowTimeFormat);
    PARAM_FIELD(PdfTimeFormat);
    PARAM_FIELD(PdfShowUrl);
    PARAM_FIELD(PdfUrl);
    PARAM_FIELD(PdfShowUsbName);
    PARAM_FIELD(PdfUsbName);
    PARAM_FIELD(PdfShowDeviceId);
    PARAM_FIELD(PdfDeviceId);
    PARAM_FIELD(PdfShowTripDescription);
    PARAM_FIELD(PdfTripDescription);
    PARAM_FIELD(TimeZoneIndex);
    PARAM_FIELD(CollectTemperature);
    PARAM_FIELD(CollectHumidity);
#undef PARAM_FIELD
    const auto checkSet = [&](const char* setName, const AlarmRules& a, const AlarmRules& e) {
        // Both sets are walked over exactly eight rules. The names count from 1, so index 0 shows
        // as, for example, "TemperatureAlarms[1].Threshold".
        for (int i = 0; i < 8; ++i) {
            const QByteArray prefix = QByteArray(setName) + '[' + QByteArray::number(i + 1) + "].";
            check((prefix + "Enabled").constData(), a[i].Enabled, e[i].Enabled);
            check((prefix + "Direction").constData(), a[i].Direction, e[i].Direction);
            check((prefix + "Threshold").constData(), a[i].Threshold, e[i].Threshold);
            check((prefix + "Condition").constData(), a[i].Condition, e[i].Condition);
            check((prefix + "AlarmTime").constData(), a[i].AlarmTime, e[i].AlarmTime);
        }
    };
    checkSet("TemperatureAlarms", actual.TemperatureAlarms, expected.TemperatureAlarms);
    checkSet("HumidityAlarms", actual.HumidityAlarms, expected.HumidityAlarms);
    return out;
}

// Sets every field of the rule, so a rule made here does not depend on TAlarmRule's own defaults;
// only the enabled flag has a default.
inline TAlarmRule Rule(int direction, const QString& threshold, int condition, const QString& time,
                       bool enabled = true)
{
    TAlarmRule r;
    r.Enabled = enabled;
    r.Direction = direction;
    r.Threshold = threshold;
    r.Condition = condition;
    r.AlarmTime = time;
    return r;
}
