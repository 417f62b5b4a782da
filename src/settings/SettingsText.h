#pragma once

// The settings text a logger reads (SETTING.txt, and the profiles saved beside their workbooks): its writer
// and the number forms it uses.

#include "base/AtomicFile.h"
#include "base/Result.h"
#include "base/Windows1252.h"
#include "settings/FieldFormats.h"
#include "settings/IndicatorSettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

class QIODevice;

namespace paramconfig {

// Keeps only the digits and the full stop, in order.
QString FilterNumberChars(const QString& text);
// Whole number zero-padded to width; empty when the text holds no number.
// Filtered drops every character but the digits and the full stop first, so
// no minus sign is ever written; AsEntered reads the text as it stands (blanks
// around it allowed) and writes a negative number with its minus sign before
// the padded digits.
QString FormatWholeField(const QString& text, int width, NumberForm form = NumberForm::Filtered);
// Threshold as "08.0", "-20.5", "100.0"; empty when not a number.
QString FormatThresholdField(const QString& text);

// The logger time: true UTC plus the zone's offset, "yy/MM/dd HH:mm:ss".
QString LoggerTimeText(const QDateTime& utcNow, int timeZoneIndex);

// The lines of the settings text in order, without terminators. Lines that
// carry their own carriage return in the file are flagged.
struct SettingsLine
{
    enum Kind {
        StopMode,
        Language,
        Unit,
        Probe,
        TimesOfUse,
        OutputFormat,
        PdfCustom,
        TimeZone,
        Time,
        RecordingDays,
        RecordingInterval,
        DelayedStart,
        CollectTemperature,
        TemperatureAlarm,
        CollectHumidity,
        HumidityAlarm
    };
    Kind kind = StopMode;
    QString text;      // without leading tabs, without the carriage return
    bool ownCr = true; // false for the alarm lines
    // For OutputFormat: the format part and the custom mark, which the
    // workbook joins differently.
    QString formatPart;
    QString customMark;
};
QList<SettingsLine> BuildSettingsLines(const TIndicatorSettings& settings, const QDateTime& utcNow);

// The whole file as bytes (Windows-1252, no byte-order mark).
QByteArray BuildSettingsText(const TIndicatorSettings& settings, const QDateTime& utcNow);

// Why writing `bytes` bytes to path failed, in plain words for the operator:
// a missing or unreachable folder, a folder that cannot be written to, a full
// drive, or else the system's own reason.
QString ExplainWriteFailure(const QString& path, qint64 bytes, const QString& systemReason);

// Reads the file back and compares it byte for byte with what was meant to
// be written; false with the reason when it cannot be read or differs. The
// cached pages are dropped first where the system allows, so that the bytes
// come from the device itself.
bool VerifyFileContents(const QString& path, const QByteArray& expected, QString* error = nullptr);

// Writes the settings text for the current clock as a profile, atomically,
// and returns what the window tells of it (caption "Prompt", information
// icon; nothing is shown here): a failure is "Save failed!" with the reason,
// success has no message. Onto a logger the text goes through
// UploadSettingsText (upload/Upload.h), which checks the drive and reads it
// back.
Result WriteSettingsText(const TIndicatorSettings& settings, const QString& path);
// The write step of a profile in either format: the bytes written atomically,
// told as WriteSettingsText tells it.
Result WriteProfileBytes(const QByteArray& bytes, const QString& path);

} // namespace paramconfig
