#pragma once

#include <QString>

namespace paramconfig {

// The label print settings kept in barcode.ini beside the program, section
// "style": the label height in millimetres (one label and the gap to the
// next) and the print offsets in eighths of a millimetre. The values are kept
// as text, as typed; a missing key reads as its default.
struct PrintSettings
{
    QString height = QStringLiteral("60");  // key "height"
    QString xPoint = QStringLiteral("220"); // key "XPoint": larger moves the print left
    QString yPoint = QStringLiteral("280"); // key "YPoint": larger moves the print up
};

// AppFilePath("barcode.ini").
QString BarcodeIniPath();

PrintSettings ReadPrintSettings();

// Writes the three keys in the order height, XPoint, YPoint, leaving every
// other line of the file as it was (the file is created when missing). Stops
// at the first key that cannot be written; the keys before it stay written.
bool WritePrintSettings(const PrintSettings& settings, QString* error = nullptr);

// What keeps settings from being saved, in the order they are checked.
enum class PrintSettingsProblem {
    None,
    HeightEmpty,   // blank once trimmed
    HeightInvalid, // not a decimal number
    XPointEmpty,
    YPointEmpty,
};
PrintSettingsProblem CheckPrintSettings(const PrintSettings& settings);

// A decimal number with the full stop as its decimal point (whatever the
// computer's language), e.g. "60", "60.5", ".5", "6.", "-1", "1e2"; no blanks.
bool IsDecimalNumber(const QString& text);

} // namespace paramconfig
