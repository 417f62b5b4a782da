#include "Workbook.h"

#include "base/AppDir.h"
#include "base/Clock.h"
#include "settings/SettingsText.h"
#include "workbook/OoxmlWorkbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QList>
#include <QtDebug>

namespace paramconfig {

namespace {

struct Words
{
    Q_DECLARE_TR_FUNCTIONS(Workbook)
};

} // namespace

namespace {

constexpr int kColumnB = 2;
constexpr int kColumnC = 3;
constexpr int kColumnD = 4;
constexpr int kColumnE = 5;
constexpr int kIntervalRow = 4;
constexpr int kDelayRow = 5;
constexpr int kTemperatureTableRow = 7; // rule n on row 6 + n
constexpr int kHumidityTableRow = 18;   // rule n on row 17 + n
constexpr int kSettingsBlockRow = 27;

struct CellText
{
    int row;
    int column;
    QString text;
    // A number typed as the text is kept as a number (sums work), shown as typed.
    bool number = false;
};

// The whole number an alarm time stands for; false when none can be read
// (nothing left after filtering, a fraction, digit grouping when unfiltered).
bool ReadWholeNumber(const QString& text, qlonglong* value)
{
    if (text.isEmpty())
        return false;
    bool ok = false;
    *value = text.toLongLong(&ok, 10);
    return ok;
}

// Column E: the time as entered with its unit, or whole hours.
bool AlarmTimeText(const TAlarmRule& rule, NumberForm form, QString* out)
{
    qlonglong m = 0;
    if (!ReadWholeNumber(form == NumberForm::Filtered ? FilterNumberChars(rule.AlarmTime) : rule.AlarmTime,
                         &m))
        return false;
    if (rule.Condition == TAlarmRule::Instantly)
        *out = rule.AlarmTime + (m < 2 ? QStringLiteral(" time") : QStringLiteral(" times"));
    else if (m % 60 != 0)
        *out = rule.AlarmTime + QStringLiteral(" min");
    else
        *out = QString::number(m / 60) + QStringLiteral(" h");
    return true;
}

// Fills the table of one set; false, with the reason, when a time cannot be shown.
bool AppendAlarmTable(QList<CellText>& cells, const AlarmRules& set, const QString& setName, int firstRow,
                      NumberForm form, QString* error)
{
    int row = firstRow;
    int number = 0;
    for (const TAlarmRule& rule : EffectiveAlarms(set)) {
        ++number;
        QString time;
        if (!AlarmTimeText(rule, form, &time)) {
            if (TrimBlanks(rule.AlarmTime).isEmpty())
                *error = Words::tr("%1 alarm %2 has no time.").arg(setName).arg(number);
            else
                *error = Words::tr("The time \"%1\" of %2 alarm %3 is not a whole number.")
                             .arg(rule.AlarmTime, setName.toLower())
                             .arg(number);
            return false;
        }
        cells.append({row, kColumnC, rule.Threshold, true});
        cells.append(
            {row, kColumnD,
             rule.Direction == TAlarmRule::Below ? QStringLiteral("Decrease") : QStringLiteral("Increase"),
             false});
        cells.append({row, kColumnE, time, false});
        ++row;
    }
    return true;
}

// The settings text, one line per cell of column B under the title row. The
// output format row is kept even when there is no such line, so the rows
// below it do not depend on it.
void AppendSettingsBlock(QList<CellText>& cells, const TIndicatorSettings& settings, const QDateTime& utcNow)
{
    int row = kSettingsBlockRow;
    cells.append({row, kColumnB, QStringLiteral("setting.txt"), false});
    bool outputFormatSeen = false;
    for (const SettingsLine& line : BuildSettingsLines(settings, utcNow)) {
        ++row;
        if (line.kind == SettingsLine::OutputFormat) {
            outputFormatSeen = true;
            const QString text = line.customMark.isEmpty()
                                     ? line.formatPart
                                     : line.formatPart + QStringLiteral("   ") + line.customMark;
            cells.append({row, kColumnB, text, false});
            continue;
        }
        if (line.kind == SettingsLine::TimeZone && !outputFormatSeen)
            ++row;
        cells.append({row, kColumnB, line.text, false});
    }
}

bool BuildCells(const TIndicatorSettings& settings, WorkbookVariant variant, const QDateTime& utcNow,
                QList<CellText>* cells, QString* error)
{
    const QString temperature = Words::tr("Temperature");
    cells->append({kIntervalRow, kColumnC, settings.RecordingInterval, true});
    cells->append({kDelayRow, kColumnC, settings.DelayedStart, true});
    if (variant == WorkbookVariant::TemperatureOnly)
        return AppendAlarmTable(*cells, settings.TemperatureAlarms, temperature, kTemperatureTableRow,
                                NumberForm::AsEntered, error);

    if (settings.CollectTemperature && !AppendAlarmTable(*cells, settings.TemperatureAlarms, temperature,
                                                         kTemperatureTableRow, NumberForm::Filtered, error))
        return false;
    if (settings.CollectHumidity && !AppendAlarmTable(*cells, settings.HumidityAlarms, Words::tr("Humidity"),
                                                      kHumidityTableRow, NumberForm::Filtered, error))
        return false;
    AppendSettingsBlock(*cells, settings, utcNow);
    return true;
}

// "Save failed!", with the reason in plain words.
WorkbookResult SaveFailed(const QString& reason)
{
    qWarning().noquote() << "Workbook not saved:" << reason;
    WorkbookResult result;
    result.ok = false;
    result.message = Words::tr("Save failed!");
    result.reason = reason;
    return result;
}

} // namespace

QString ReplaceFilesQuestion(const QStringList& paths)
{
    if (paths.size() == 1)
        return Words::tr("A file named '%1'already exists in this location. Do you want to replace it?")
            .arg(paths.constFirst());
    return Words::tr("Files named '%1' already exist in this location. Do you want to replace them?")
        .arg(paths.join(Words::tr("' and '")));
}

WorkbookResult WriteSettingsWorkbook(const TIndicatorSettings& settings, const QString& path,
                                     WorkbookVariant variant)
{
    OoxmlWorkbook book;
    const QString templatePath = AppFilePath(QString::fromLatin1(kWorkbookTemplateName));
    if (!book.loadFile(templatePath)) {
        qWarning().noquote() << "Workbook template not usable:" << book.errorString();
        // The message is the one the program has always shown for a template
        // it cannot use; the reason says what is wrong with it.
        WorkbookResult result;
        result.ok = false;
        result.templateUnusable = true;
        result.message = Words::tr("Unable to connect to Microsoft Excel. Please see if EXCEL is installed.");
        result.reason = Words::tr("The workbook template \"%1\" beside the program cannot be used: %2")
                            .arg(QDir::toNativeSeparators(templatePath), book.errorString());
        return result;
    }

    QList<CellText> cells;
    QString error;
    if (!BuildCells(settings, variant, NowUtc(), &cells, &error))
        return SaveFailed(error);
    for (const CellText& cell : cells)
        if (cell.number)
            book.setCellNumber(cell.row, cell.column, cell.text);
        else
            book.setCellText(cell.row, cell.column, cell.text);

    const QByteArray bytes = book.save();
    if (bytes.isEmpty())
        return SaveFailed(Words::tr("The workbook could not be put together: %1").arg(book.errorString()));
    if (!WriteFileAtomically(path, bytes, &error))
        return SaveFailed(ExplainWriteFailure(path, bytes.size(), error));
    return {};
}

} // namespace paramconfig
