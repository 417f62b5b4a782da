/*
 * Moves a zip package between a byte array and a list of in-memory entries, using libzip on memory
 * buffers only and never on files. Reading first checks the entry count and the declared sizes
 * against the limits in ZipParts.h, then unpacks each entry in directory order, keeping names that
 * end in '/' as directories without data. Writing adds the entries that are not marked removed, in
 * their order, to a fresh in-memory archive, and reads its bytes back after closing. Both report a
 * reason through an optional error pointer, which is set only on failure.
 */
#include "ZipParts.h"

#include <zip.h>

#include <QCoreApplication>

namespace paramconfig {

namespace {

// Carries only the translation functions, so that the reading messages are translated under the
// ZipParts context.
struct Words
{
    Q_DECLARE_TR_FUNCTIONS(ZipParts)
};

} // namespace

namespace {

// Lets a failure be written as a single return statement; the error pointer may be null, and then
// the reason is dropped.
bool Fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

// Whole mebibytes, rounded down by the integer division: kMaxZipPartSize gives "32 MiB".
QString Mebibytes(qint64 bytes)
{
    return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024));
}

// The limits, on the sizes the central directory declares.
bool CheckSizes(zip_t* archive, QString* error)
{
    // A negative count is libzip's error value, so it refuses the package just as too many entries
    // do.
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0 || count > kMaxZipEntries)
        return Fail(error, Words::tr("The package has more than %1 parts").arg(kMaxZipEntries));
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // An entry whose name or size the directory does not give cannot be measured, so it counts
        // as damage.
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) < 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE))
            return Fail(error,
                        Words::tr("Damaged package: %1").arg(QString::fromUtf8(zip_strerror(archive))));
        if (st.size > zip_uint64_t(kMaxZipPartSize))
            return Fail(error, Words::tr("The part %1 is larger than %2")
                                   .arg(QString::fromUtf8(st.name), Mebibytes(kMaxZipPartSize)));
        // The total is checked after each entry, so the first entry that goes over stops the scan:
        // two entries of 32 MiB reach exactly 64 MiB and pass, and one more byte fails.
        total += qint64(st.size);
        if (total > kMaxZipTotalSize)
            return Fail(error,
                        Words::tr("The parts together are larger than %1").arg(Mebibytes(kMaxZipTotalSize)));
    }
    return true;
}

} // namespace

bool ReadZipParts(const QByteArray& package, std::vector<ZipPart>* parts, QString* error)
{
    zip_error_t zerr;
    zip_error_init(&zerr);
    // The package's bytes are read in place; with freep 0 libzip never frees them, and they are
    // used only inside this call.
    zip_source_t* source =
        zip_source_buffer_create(package.constData(), zip_uint64_t(package.size()), 0, &zerr);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &zerr) : nullptr;
    // When opening fails, the source belongs to no archive, so it is freed here, after its reason
    // has been copied out of zerr.
    if (!archive) {
        const QString reason = QString::fromUtf8(zip_error_strerror(&zerr));
        zip_error_fini(&zerr);
        if (source)
            zip_source_free(source);
        return Fail(error, Words::tr("It is not a zip archive (%1)").arg(reason));
    }
    zip_error_fini(&zerr);

    // The limits are checked before anything is unpacked; when they fail, count is 0, the loop
    // never runs, and the archive is still discarded.
    bool ok = CheckSizes(archive, error);
    const zip_int64_t count = ok ? zip_get_num_entries(archive, 0) : 0;
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) < 0 || !(st.valid & ZIP_STAT_NAME)) {
            ok = Fail(error, Words::tr("Damaged package: %1").arg(QString::fromUtf8(zip_strerror(archive))));
            break;
        }
        ZipPart entry;
        entry.name = st.name;
        // 0 when the archive gives no time, which WriteZipParts reads as the time of writing.
        entry.mtime = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
        // Directory entries carry no data and are not opened.
        if (!entry.name.empty() && entry.name.back() == '/') {
            entry.directory = true;
            parts->push_back(std::move(entry));
            continue;
        }
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file) {
            ok = Fail(error,
                      Words::tr("Cannot read %1: %2")
                          .arg(QString::fromStdString(entry.name), QString::fromUtf8(zip_strerror(archive))));
            break;
        }
        // The buffer is sized to the declared size, which CheckSizes has already bounded.
        entry.data.resize(qsizetype(st.size));
        const zip_int64_t got = zip_fread(file, entry.data.data(), st.size);
        char probe;
        // Reading on to the end lets the library check the entry's checksum.
        const zip_int64_t extra = got == zip_int64_t(st.size) ? zip_fread(file, &probe, 1) : 0;
        zip_fclose(file);
        // A short read, or any byte past the declared size, means the entry does not match its
        // directory record, and reading stops with that entry's name.
        if (got != zip_int64_t(st.size) || extra != 0) {
            ok = Fail(error, Words::tr("Cannot read %1").arg(QString::fromStdString(entry.name)));
            break;
        }
        parts->push_back(std::move(entry));
    }
    // Closes without writing anything. On failure the entries read so far stay in parts, and the
    // caller gets false.
    zip_discard(archive);
    return ok;
}

QByteArray WriteZipParts(const std::vector<ZipPart>& parts, QString* error)
{
    zip_error_t zerr;
    zip_error_init(&zerr);
    // An empty buffer source that the archive writes into; ZIP_TRUNCATE starts the archive empty.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &zerr);
    zip_t* archive = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &zerr) : nullptr;
    if (!archive) {
        Fail(error, QStringLiteral("Cannot create the package: %1")
                        .arg(QString::fromUtf8(zip_error_strerror(&zerr))));
        zip_error_fini(&zerr);
        if (buffer)
            zip_source_free(buffer);
        return {};
    }
    zip_error_fini(&zerr);
    zip_source_keep(buffer); // read the bytes back after closing

    bool ok = true;
    for (const ZipPart& entry : parts) {
        // Removed entries are left out, and the order of the rest is kept.
        if (entry.removed)
            continue;
        zip_int64_t index;
        if (entry.directory) {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* data =
                zip_source_buffer(archive, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
            // When the add fails, the data source has no owner, so it is freed here. The entry's
            // bytes are read in place, so parts must stay unchanged until zip_close.
            index = data ? zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8) : -1;
            if (index < 0 && data)
                zip_source_free(data);
        }
        if (index < 0) {
            ok = false;
            break;
        }
        // A zero time leaves libzip's own time for the entry.
        if (entry.mtime)
            zip_file_set_mtime(archive, zip_uint64_t(index), entry.mtime, 0);
    }
    // The archive is compressed and written only in zip_close; if that or any add fails, nothing
    // is returned and both the archive and the kept buffer are freed.
    if (!ok || zip_close(archive) < 0) {
        Fail(error,
             QStringLiteral("Cannot create the package: %1").arg(QString::fromUtf8(zip_strerror(archive))));
        zip_discard(archive);
        zip_source_free(buffer);
        return {};
    }

    QByteArray bytes;
    // The buffer is read back whole: a seek to the end gives the size, then it rewinds and reads
    // that many bytes.
    if (zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        if (size > 0) {
            bytes.resize(qsizetype(size));
            if (zip_source_read(buffer, bytes.data(), zip_uint64_t(size)) != size)
                bytes.clear();
        }
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    // An empty result counts as a failure, which also covers a read that came back short.
    if (bytes.isEmpty())
        Fail(error, QStringLiteral("Cannot create the package"));
    return bytes;
}

} // namespace paramconfig
