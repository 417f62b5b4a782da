/*
 * Turns a settings record into the bytes of a settings text, writes them and checks them, and
 * explains in the operator's words when that fails. BuildSettingsLines lays out one line per item
 * in the order the profile reader walks them, using the number formatters here (FormatWholeField,
 * FormatThresholdField), which read with ParseDecimal and round with RoundScaled or RoundDivided.
 * BuildSettingsText joins those lines with their tabs and line ends and converts them with
 * ToWindows1252. WriteProfileBytes hands the bytes to WriteFileAtomically and, on failure, uses
 * ExplainWriteFailure to tell why. VerifyFileContents reads a written file back from the device
 * and compares it byte for byte.
 */
#include "SettingsText.h"

#include "base/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QStorageInfo>

#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace paramconfig {

namespace {

struct Words
{
    Q_DECLARE_TR_FUNCTIONS(SettingsText)
};

} // namespace

namespace {

bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Reads a plain decimal number: an optional sign (when allowed), digits with at
// most one full stop, at least one digit; surrounding blanks are ignored. No
// grouping, no exponent, no "inf"/"nan": anything else is not a number. The
// full stop is the separator whatever the locale, so a file written on one
// computer reads the same on another.
enum class Sign { Allowed, Refused };

// Trace for "-12.5" with Sign::Allowed: negative is set, the magnitude "12.5" parses to 12.5, and
// *value becomes -12.5. With Sign::Refused the '-' fails the character loop. On failure *value is
// left untouched.
bool ParseDecimal(const QString& text, Sign sign, double* value)
{
    const QString t = TrimBlanks(text);
    qsizetype i = 0;
    bool negative = false;
    if (sign == Sign::Allowed && i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    const qsizetype start = i;
    int digits = 0;
    int stops = 0;
    for (; i < t.size(); ++i) {
        if (IsAsciiDigit(t[i]))
            ++digits;
        else if (t[i] == QLatin1Char('.') && ++stops == 1)
            continue;
        else
            return false;
    }
    if (digits == 0)
        return false;
    // By this point every character is an ASCII digit or the full stop, so toLatin1 loses nothing.
    const QByteArray magnitude = t.mid(start).toLatin1();
    double result = 0;
    const auto [end, ec] = std::from_chars(magnitude.constData(), magnitude.constData() + magnitude.size(),
                                           result, std::chars_format::fixed);
    // A digit string too large for a double is refused here, through an error code or a non-finite
    // result.
    if (ec != std::errc() || end != magnitude.constData() + magnitude.size() || !std::isfinite(result))
        return false;
    *value = negative ? -result : result;
    return true;
}

// The whole number nearest to value * scale, halves away from zero, decided on
// the exact binary value: 0.15 is stored just below the half and gives 1 tenth.
// value >= 0.
double RoundScaled(double value, double scale)
{
    const double product = value * scale;
    const double error = std::fma(value, scale, -product); // exact product minus rounded product
    const double whole = std::floor(product);
    const double fraction = product - whole;
    // A fraction of exactly one half may be the rounded form of a product just below or just above
    // it. The sign of error decides: 0.25 * 10 is exactly 2.5 with error 0 and gives 3.
    if (fraction == 0.5)
        return error < 0 ? whole : whole + 1;
    return fraction > 0.5 ? whole + 1 : whole;
}

// The same for value / divisor, divisor a power of ten above 1.
double RoundDivided(double value, double divisor)
{
    const double quotient = value / divisor;
    const double excess = std::fma(quotient, divisor, -value); // > 0: the quotient is above the exact one
    const double whole = std::floor(quotient);
    const double fraction = quotient - whole;
    // Trace: 1235 / 10 is exactly 123.5 with excess 0, so it goes up to 124.
    if (fraction == 0.5)
        return excess > 0 ? whole : whole + 1;
    return fraction > 0.5 ? whole + 1 : whole;
}

QString DigitsOf(double wholeNumber)
{
    // Fixed notation with no decimals, so large whole numbers get all their digits and no
    // exponent.
    return QString::number(wholeNumber, 'f', 0);
}

QString OnOff(int index, const char* first, const char* second)
{
    // Index 0 gives the first word; any other index, including out-of-range ones, gives the
    // second.
    return QLatin1String(index == 0 ? first : second);
}

// Trace for an "above" rule with threshold "8", accumulative time "15" and mark "(C),": "Alarm
// 1:above 08.0(C),Accumulative alarm 00015(min)". The reader takes the direction from characters 9
// to 13 and the threshold from character 15 up to the mark, so this layout must stay as it is.
QString AlarmLine(int number, const TAlarmRule& rule, const QString& unitMark)
{
    QString line = QStringLiteral("Alarm %1:").arg(number);
    line += rule.Direction == TAlarmRule::Above ? QStringLiteral("above ") : QStringLiteral("below ");
    line += FormatThresholdField(rule.Threshold);
    line += unitMark;
    if (rule.Condition == TAlarmRule::Accumulative)
        line += QStringLiteral("Accumulative alarm ") + FormatWholeField(rule.AlarmTime, 5) +
                QStringLiteral("(min)");
    else
        line += QStringLiteral("Instantly ") + FormatWholeField(rule.AlarmTime, 5) + QStringLiteral("(time)");
    return line;
}

// With ownCr, BuildSettingsText ends the line with CR CR LF; without it, with CR LF only. Only
// alarm lines pass false.
SettingsLine MakeLine(SettingsLine::Kind kind, const QString& text, bool ownCr = true)
{
    SettingsLine line;
    line.kind = kind;
    line.text = text;
    line.ownCr = ownCr;
    return line;
}

// A system message ready to end a sentence of ours.
QString WithoutFullStop(QString text)
{
    // Every trailing full stop is removed, so "Disk full.." becomes "Disk full" before our own
    // full stop is added.
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

bool Fail(QString* error, const QString& reason)
{
    // The error pointer may be null; the failure is then returned without a reason.
    if (error)
        *error = reason;
    return false;
}

} // namespace

// Trace: "1a2.3b" keeps "12.3". A '-' is dropped, so filtered text never carries a sign.
QString FilterNumberChars(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (IsAsciiDigit(c) || c == QLatin1Char('.'))
            kept.append(c);
    }
    return kept;
}

// Width is a minimum: 1234 at width 3 stays "1234". Text that does not parse gives an empty
// string, so the line carries no number. Trace: "-2.5" at width 3 rounds to 3 and gives "-003".
// "-0.4" rounds to 0 and gives "000" with no sign.
QString FormatWholeField(const QString& text, int width, NumberForm form)
{
    double value = 0;
    const bool filtered = form == NumberForm::Filtered;
    if (!ParseDecimal(filtered ? FilterNumberChars(text) : text, filtered ? Sign::Refused : Sign::Allowed,
                      &value))
        return {};
    const double whole = RoundScaled(std::fabs(value), 1.0);
    const QString digits = DigitsOf(whole).rightJustified(width, QLatin1Char('0'));
    return value < 0 && whole > 0 ? QLatin1Char('-') + digits : digits;
}

QString FormatThresholdField(const QString& text)
{
    double value = 0;
    if (!ParseDecimal(text, Sign::Allowed, &value))
        return {};
    const double magnitude = std::fabs(value);
    // A negative number has its sign; so has a zero written with a sign and
    // a decimal ("-0.0", as a profile's "-00.0" line reads back), so that a
    // profile loaded and written again gives its own bytes. "-0" is zero.
    const bool signedZero = value == 0 && std::signbit(value) && text.contains(QLatin1Char('.'));
    QString field = value < 0 || signedZero ? QStringLiteral("-") : QString();
    // Trace: 8 gives 80 tenths, written as "08" and "0", so "08.0". 5.25 is exactly 52.5 tenths
    // and rounds up to "05.3".
    if (magnitude < 100) {
        // One decimal is at most three significant digits here.
        const auto tenths = static_cast<qint64>(RoundScaled(magnitude, 10.0));
        field += QStringLiteral("%1.%2").arg(tenths / 10, 2, 10, QLatin1Char('0')).arg(tenths % 10);
        return field;
    }
    // Three significant digits: whole numbers from 100, tens from 1000 and so on.
    double divisor = 1;
    int zeros = 0;
    // The magnitude is finite, as ParseDecimal guarantees, so this loop ends. Trace: 1234.5 gives
    // divisor 10 and one zero, rounds 123.45 to 123, and becomes "1230.0".
    while (magnitude / divisor >= 1000) {
        divisor *= 10;
        ++zeros;
    }
    const double rounded = divisor == 1 ? RoundScaled(magnitude, 1.0) : RoundDivided(magnitude, divisor);
    field += DigitsOf(rounded) + QString(zeros, QLatin1Char('0')) + QStringLiteral(".0");
    return field;
}

QString LoggerTimeText(const QDateTime& utcNow, int timeZoneIndex)
{
    // In 64 bits: any int index gives an offset, none overflows (only 0 to 48
    // pass the check before a write).
    const QDateTime t = utcNow.toUTC().addSecs((qint64(timeZoneIndex) - 24) * 30 * 60);
    const QDate d = t.date();
    const QTime h = t.time();
    const QLatin1Char zero('0');
    return QStringLiteral("%1/%2/%3 %4:%5:%6")
        .arg((d.year() % 100 + 100) % 100, 2, 10, zero) // two digits, also before year 0
        .arg(d.month(), 2, 10, zero)
        .arg(d.day(), 2, 10, zero)
        .arg(h.hour(), 2, 10, zero)
        .arg(h.minute(), 2, 10, zero)
        .arg(h.second(), 2, 10, zero);
}

namespace {

void AddLine(QList<SettingsLine>& lines, SettingsLine::Kind kind, const QString& text)
{
    lines.append(MakeLine(kind, text));
}

// The output format line and, with PDF, the header customisation lines.
void AddOutputFormat(QList<SettingsLine>& lines, const TIndicatorSettings& s)
{
    // With neither PDF nor CSV no output format line is written, and the reader then leaves both
    // output flags as they were.
    if (!s.OutputPdf) {
        if (s.OutputCsv) {
            SettingsLine format = MakeLine(SettingsLine::OutputFormat, QStringLiteral("output format:CSV."));
            // A CSV-only line has no custom mark, so its format part is the whole text.
            format.formatPart = format.text;
            lines.append(format);
        }
        return;
    }
    // The custom mark says "yes" as soon as any one PDF item is shown.
    const bool custom = s.PdfShowLogo || s.PdfShowDevice || s.PdfShowTimeFormat || s.PdfShowUrl ||
                        s.PdfShowUsbName || s.PdfShowDeviceId || s.PdfShowTripDescription;
    SettingsLine format = MakeLine(SettingsLine::OutputFormat, QString());
    format.formatPart =
        s.OutputCsv ? QStringLiteral("output format:PDF and CSV.") : QStringLiteral("output format:PDF.");
    format.customMark = custom ? QStringLiteral(">>PDF custom:yes.") : QStringLiteral(">>PDF custom:no.");
    format.text = format.formatPart + format.customMark;
    lines.append(format);

    // Each value is trimmed and closed with a full stop, which the reader drops again. With the
    // two tabs added in BuildSettingsText, ">>logo:" ends at character 9, so the value starts at
    // 10, where the reader expects it.
    const auto pdf = [&lines](bool show, const char* label, const QString& text) {
        if (show)
            AddLine(lines, SettingsLine::PdfCustom,
                    QLatin1String(label) + TrimBlanks(text) + QLatin1Char('.'));
    };
    pdf(s.PdfShowLogo, ">>logo:", s.PdfLogo);
    pdf(s.PdfShowDevice, ">>Device:", s.PdfDevice);
    if (s.PdfShowTimeFormat)
        AddLine(lines, SettingsLine::PdfCustom,
                QStringLiteral(">>Time format:") + OnOff(s.PdfTimeFormat, "DD/MM/YY.", "MM/DD/YY."));
    pdf(s.PdfShowUrl, ">>url:", s.PdfUrl);
    pdf(s.PdfShowUsbName, ">>usb name:", s.PdfUsbName);
    pdf(s.PdfShowDeviceId, ">>Device ID:", s.PdfDeviceId);
    pdf(s.PdfShowTripDescription, ">>Trip description:", s.PdfTripDescription);
}

// Zone, logger time, recording period, interval and delay.
void AddRecording(QList<SettingsLine>& lines, const TIndicatorSettings& s, const QDateTime& utcNow)
{
    // The reader finds the index again by comparing the trimmed text with TimeZoneText for each
    // index.
    AddLine(lines, SettingsLine::TimeZone,
            QStringLiteral("time zone:") + TrimBlanks(TimeZoneText(s.TimeZoneIndex)));
    AddLine(lines, SettingsLine::Time, QStringLiteral("time:") + LoggerTimeText(utcNow, s.TimeZoneIndex));
    AddLine(lines, SettingsLine::RecordingDays,
            QStringLiteral("Recording days:") + FormatWholeField(s.RecordingDays, 3) +
                QStringLiteral("days"));
    AddLine(lines, SettingsLine::RecordingInterval,
            QStringLiteral("Recording interval:") + FormatWholeField(s.RecordingInterval, 2) +
                QStringLiteral("min"));
    // A disabled delay is always written as zero, whatever DelayedStart holds; the reader switches
    // the delay on only for a number other than zero.
    AddLine(lines, SettingsLine::DelayedStart,
            s.DelayEnabled ? QStringLiteral("Delayed start:") + FormatWholeField(s.DelayedStart, 3) +
                                 QStringLiteral("min")
                           : QStringLiteral("Delayed start:000min"));
}

// A "collect:" line and the lines of the set's alarm chain.
void AddCollected(QList<SettingsLine>& lines, SettingsLine::Kind collectKind, const QString& collect,
                  const AlarmRules& set, SettingsLine::Kind alarmKind, const QString& mark)
{
    AddLine(lines, collectKind, collect);
    // The alarm lines are numbered from 1 in the order of the chain, which is what the reader's
    // "Alarm n:" search expects.
    const QList<TAlarmRule> chain = EffectiveAlarms(set);
    for (qsizetype i = 0; i < chain.size(); ++i)
        lines.append(MakeLine(alarmKind, AlarmLine(int(i) + 1, chain[i], mark), false));
}

} // namespace

// The order of lines here is the order in which the reader walks them. The unit line appears only
// when temperature is collected, because the reader takes a missing unit line to mean temperature
// is off.
QList<SettingsLine> BuildSettingsLines(const TIndicatorSettings& s, const QDateTime& utcNow)
{
    QList<SettingsLine> lines;
    AddLine(lines, SettingsLine::StopMode,
            QStringLiteral("Stop mode:") + OnOff(s.StopMode, "manual", "automatic"));
    AddLine(lines, SettingsLine::Language,
            QStringLiteral("language:") + OnOff(s.Language, "Russian", "English"));
    if (s.CollectTemperature)
        AddLine(lines, SettingsLine::Unit, QStringLiteral("unit:") + OnOff(s.TemperatureUnit, "C", "F"));
    AddLine(lines, SettingsLine::Probe, QStringLiteral("probe type:") + OnOff(s.ProbeType, "in", "out"));
    AddLine(lines, SettingsLine::TimesOfUse,
            QStringLiteral("Times of use:") + OnOff(s.TimesOfUse, "single", "many"));
    AddOutputFormat(lines, s);
    AddRecording(lines, s, utcNow);
    if (s.CollectTemperature)
        AddCollected(lines, SettingsLine::CollectTemperature, QStringLiteral("collect:temperature"),
                     s.TemperatureAlarms, SettingsLine::TemperatureAlarm,
                     s.TemperatureUnit == 0 ? QStringLiteral("(C),") : QStringLiteral("(F),"));
    if (s.CollectHumidity)
        AddCollected(lines, SettingsLine::CollectHumidity, QStringLiteral("collect:humidity"),
                     s.HumidityAlarms, SettingsLine::HumidityAlarm, QStringLiteral("(H),"));
    return lines;
}

QByteArray BuildSettingsText(const TIndicatorSettings& settings, const QDateTime& utcNow)
{
    QString text;
    for (const SettingsLine& line : BuildSettingsLines(settings, utcNow)) {
        // The two tabs count toward the fixed character positions at which the reader finds each
        // PDF key and value.
        if (line.kind == SettingsLine::PdfCustom)
            text += QStringLiteral("\t\t");
        text += line.text;
        if (line.ownCr)
            text += QLatin1Char('\r');
        text += QStringLiteral("\r\n");
    }
    return ToWindows1252(text);
}

// At most one byte more than expected is read, so a longer file reports expected + 1 bytes read.
// Reading stops early at an empty chunk, which means end of file or an error; the error is checked
// after the loop.
bool VerifyFileContents(const QString& path, const QByteArray& expected, QString* error)
{
    QFile file(path);
    const auto cannotRead = [&file, error] {
        return Fail(error, Words::tr("The file could not be read back to check it: %1.")
                               .arg(WithoutFullStop(file.errorString())));
    };
    // Unbuffered keeps QFile from holding its own copy of the data between the device and this
    // check.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return cannotRead();
    // The pages were synced when the file was written, so they are clean and
    // can be dropped; the read below then has to fetch them from the device.
    ::posix_fadvise(file.handle(), 0, 0, POSIX_FADV_DONTNEED);
    // One byte more than expected shows a file that is too long.
    QByteArray actual;
    actual.reserve(expected.size() + 1);
    while (actual.size() <= expected.size()) {
        const QByteArray chunk = file.read(expected.size() + 1 - actual.size());
        if (chunk.isEmpty())
            break;
        actual += chunk;
    }
    if (file.error() != QFileDevice::NoError)
        return cannotRead();
    if (actual != expected)
        return Fail(error, Words::tr("Reading the file back gave other bytes than were written "
                                     "(%1 bytes read, %2 written): the drive did not keep them.")
                               .arg(actual.size())
                               .arg(expected.size()));
    return true;
}

// The checks run from the most specific cause to the least. A missing folder is tested before
// writability, since a missing folder would also read as not writable. The system's own reason is
// used only when no check applies. bytes is the size that was to be written, compared against the
// space left on the drive.
QString ExplainWriteFailure(const QString& path, qint64 bytes, const QString& systemReason)
{
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    const QString folderName = QDir::toNativeSeparators(folder.absoluteFilePath());
    if (!folder.exists())
        return Words::tr("The folder \"%1\" does not exist or cannot be reached. If it is on a "
                         "removable drive, check that the drive is still connected.")
            .arg(folderName);
    if (!folder.isDir())
        return Words::tr("\"%1\" is a file, not a folder.").arg(folderName);
    if (target.isDir() && !target.isSymLink())
        return Words::tr("\"%1\" is a folder; a file cannot be written in its place.")
            .arg(QDir::toNativeSeparators(target.absoluteFilePath()));
    if (!folder.isWritable())
        return Words::tr("The folder \"%1\" cannot be written to: it is read-only, or you have no "
                         "permission to write there.")
            .arg(folderName);
    const QStorageInfo drive(folder.absoluteFilePath());
    if (drive.isValid() && drive.isReadOnly())
        return Words::tr("The drive of \"%1\" is write-protected.").arg(folderName);
    if (drive.isValid() && drive.bytesAvailable() < bytes)
        return Words::tr("The drive of \"%1\" is full.").arg(folderName);
    return Words::tr("The file \"%1\" could not be written: %2.")
        .arg(QDir::toNativeSeparators(target.absoluteFilePath()), WithoutFullStop(systemReason));
}

Result WriteSettingsText(const TIndicatorSettings& settings, const QString& path)
{
    // NowUtc supplies the moment written into the "time:" line.
    return WriteProfileBytes(BuildSettingsText(settings, NowUtc()), path);
}

Result WriteProfileBytes(const QByteArray& bytes, const QString& path)
{
    QString error;
    if (WriteFileAtomically(path, bytes, &error))
        return Result::Success();
    // The low-level reason is logged as it is; the operator gets the explained sentence from
    // ExplainWriteFailure instead.
    qWarning("Writing the settings text %s failed: %s", qUtf8Printable(path), qUtf8Printable(error));
    return Result::Failure(Words::tr("Save failed!"), ExplainWriteFailure(path, bytes.size(), error));
}

} // namespace paramconfig
