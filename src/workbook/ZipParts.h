#pragma once

#include <QByteArray>
#include <QString>

#include <ctime>
#include <string>
#include <vector>

namespace paramconfig {

// One entry of a zip archive, held in memory.
struct ZipPart
{
    std::string name; // as stored, e.g. "xl/workbook.xml"; a directory ends in '/'
    QByteArray data;
    bool directory = false;
    bool removed = false; // left out when the archive is written
    time_t mtime = 0;     // 0: the time of writing
};

// What ReadZipParts accepts: generous for any document package (a
// spreadsheet template is some kilobytes, with pictures a few megabytes),
// and small enough that a crafted archive cannot exhaust memory or hold the
// program up for long.
inline constexpr qint64 kMaxZipPartSize = 32 * 1024 * 1024;  // one entry, uncompressed
inline constexpr qint64 kMaxZipTotalSize = 64 * 1024 * 1024; // all entries, uncompressed
inline constexpr qint64 kMaxZipEntries = 10000;

// Reads every entry of an archive in memory. False with the reason when it is
// not an archive, is damaged, or goes beyond the limits above (checked on the
// sizes the archive declares, before anything is unpacked; an entry that
// unpacks to more than it declares is damaged).
bool ReadZipParts(const QByteArray& archive, std::vector<ZipPart>* parts, QString* error);

// The archive of the parts, in their order, compressed; empty with the reason
// on failure.
QByteArray WriteZipParts(const std::vector<ZipPart>& parts, QString* error);

} // namespace paramconfig
