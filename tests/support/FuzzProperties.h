#pragma once

#include "settings/IndicatorSettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

using namespace paramconfig;

// The properties the fuzz targets (bench/fuzz_*.cpp) and the seeded fuzz
// tests check, in one place. Each returns an empty string when the property
// holds for the input, otherwise what broke; none shows a message box or
// touches the disk.

// Reading an INI file and writing it back unchanged gives the same bytes; a
// single-key write either succeeds (always when the value has no line break
// and the names are ordinary: letters, digits, blanks inside) and then reads
// back as written while every other key keeps its value, also after the bytes
// are read again; or it fails with a reason and leaves the bytes as they were.
QString CheckIniSingleKeyWrite(const QByteArray& file, const QString& section, const QString& key,
                               const QString& value);

// Any record can be checked and written without harm; one that passes
// ValidateSettings is written, read back by the profile reader, and written
// again to the same bytes (the probe type aside, which the windows fix at
// "In"; and a record without an output format aside, whose text has no
// output line for the reader to follow). outputFormat as the check's.
QString CheckSettingsRoundTrip(const TIndicatorSettings& settings, OutputFormatRule outputFormat,
                               const QDateTime& utcNow);

// A package either loads as a template, takes every cell the export writes
// and saves to a package that loads and saves again; or it fails to load or
// to save, each time with a reason.
QString CheckTemplateFillsOrFails(const QByteArray& package);
