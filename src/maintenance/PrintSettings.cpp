/*
 * Reads, writes and checks the three label print values kept in barcode.ini. Reading falls back
 * key by key to the PrintSettings defaults. Writing goes through a chain of && calls, so the first
 * key that fails stops the rest. CheckPrintSettings reports only the first problem it meets.
 */
#include "PrintSettings.h"

#include "base/AppDir.h"
#include "base/IniFile.h"
#include "base/Text.h"

#include <QRegularExpression>

namespace paramconfig {

namespace {

const QString kSection = QStringLiteral("style");
const QString kHeight = QStringLiteral("height");
const QString kXPoint = QStringLiteral("XPoint");
const QString kYPoint = QStringLiteral("YPoint");

} // namespace

QString BarcodeIniPath()
{
    return AppFilePath(QStringLiteral("barcode.ini"));
}

PrintSettings ReadPrintSettings()
{
    const IniFile ini(BarcodeIniPath());
    PrintSettings settings;
    settings.height = ini.readString(kSection, kHeight, settings.height);
    settings.xPoint = ini.readString(kSection, kXPoint, settings.xPoint);
    settings.yPoint = ini.readString(kSection, kYPoint, settings.yPoint);
    return settings;
}

bool WritePrintSettings(const PrintSettings& settings, QString* error)
{
    IniFile ini(BarcodeIniPath());
    return ini.writeString(kSection, kHeight, settings.height, error) &&
           ini.writeString(kSection, kXPoint, settings.xPoint, error) &&
           ini.writeString(kSection, kYPoint, settings.yPoint, error);
}

bool IsDecimalNumber(const QString& text)
{
    // Built once. Both alternatives need a digit: "6." and ".5" match, but a lone "." or "1e" does
    // not.
    static const QRegularExpression number(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    return number.match(text).hasMatch();
}

PrintSettingsProblem CheckPrintSettings(const PrintSettings& settings)
{
    if (TrimAsciiBlanks(settings.height).isEmpty())
        return PrintSettingsProblem::HeightEmpty;
    // The untrimmed height is tested here, so " 60" passes the blank check above but fails here as
    // HeightInvalid.
    if (!IsDecimalNumber(settings.height))
        return PrintSettingsProblem::HeightInvalid;
    // The offsets are only checked for being blank, not for being numbers.
    if (TrimAsciiBlanks(settings.xPoint).isEmpty())
        return PrintSettingsProblem::XPointEmpty;
    if (TrimAsciiBlanks(settings.yPoint).isEmpty())
        return PrintSettingsProblem::YPointEmpty;
    return PrintSettingsProblem::None;
}

} // namespace paramconfig
