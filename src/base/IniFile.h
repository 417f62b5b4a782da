#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace paramconfig {

// Config.ini and its kin (barcode.ini), read and written the way Windows INI
// services do: section and key names match without regard to case, keys may
// contain blanks ("Last Profile Path") and are written literally, a key that
// is present but empty reads as empty text (not as the default), and when a
// key or a section appears twice only the first one counts.
//
// One line model serves reading and writing, so that what a write changes is
// exactly what a later read sees and every other line stays byte for byte as
// it was:
// - a line ends at CR LF, at LF or at a lone CR;
// - blanks are those Windows trims (space, TAB, LF, VT, FF, CR and ^Z) and
//   NUL, so a run of NULs left by a power cut is an empty line; blanks around
//   names and values do not count, other control characters do;
// - a line starting with "[" and holding a "]" is a section header; its name
//   runs to the last "]" on the line;
// - a line starting with ";" or "#" is a comment; any other line with "=" is
//   a key, and so is one without "=": a key with an empty value (which hides
//   a later line of that key); empty lines are kept and ignored;
// - names compare without regard to case (SameIniName);
// - keys before the first section belong to none; of sections with the same
//   name only the first counts: keys under a later one are not read, and
//   writes go to the first;
// - a value ends at a NUL; one matching pair of double or single quotes around
//   it is removed (the writer adds a pair of double quotes where a value would
//   otherwise not come back as written);
// - a file with a UTF-8 or UTF-16 byte-order mark is read in that encoding;
//   without one, a file that is valid UTF-8 is read as UTF-8 and any other in
//   the 8-bit code page (Windows-1252 unless the site names another). A file
//   is written back in the encoding it was read in; a value that encoding
//   cannot hold is refused.
class IniDocument
{
public:
    IniDocument() = default;
    // Reads the bytes of a file; every byte sequence is accepted. codePage
    // names the 8-bit encoding (as QStringDecoder knows it, e.g. "GBK");
    // empty, or one not known, is Windows-1252.
    explicit IniDocument(const QByteArray& bytes, const QString& codePage = QString());

    // The file's bytes, including every change made.
    QByteArray bytes() const;

    // The value of the key, or defaultValue when the section or key is absent.
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    bool contains(const QString& section, const QString& key) const;

    // Sets the first occurrence of the key, or adds the key after the last
    // key of the section's first occurrence, or adds the section at the end.
    // Nothing else changes. Refuses (false with the reason, nothing changed)
    // a value with a line break or a NUL, one the file's encoding cannot hold,
    // and names that could not be read back.
    bool writeString(const QString& section, const QString& key, const QString& value,
                     QString* error = nullptr);

    // Every key that counts, with its value, in file order.
    struct Entry
    {
        QString section;
        QString key;
        QString value;
        bool operator==(const Entry&) const = default;
    };
    QList<Entry> entries() const;

    enum class Encoding { Utf8, CodePage, Utf8Bom, Utf16LE, Utf16BE };
    Encoding encoding() const { return m_encoding; }

private:
    struct Line
    {
        enum Kind { Other, Section, Key };
        Kind kind = Other;
        qsizetype start = 0;      // first unit of the line
        qsizetype contentEnd = 0; // where its line end starts
        qsizetype end = 0;        // after its line end
        QString name;             // section or key name, trimmed and decoded
        bool hasEquals = false;   // a key line without "=" has an empty value
        qsizetype valueStart = 0; // the value as stored (trimmed, quotes included)
        qsizetype valueEnd = 0;
    };

    void parse();
    QString decode(qsizetype start, qsizetype end) const;
    bool canEncode(const QString& text) const;
    QString codePageName() const;
    QString encodeText(const QString& text) const;
    QString valueOf(const Line& line) const;
    QString lineEnd() const;
    qsizetype findKey(const QString& section, const QString& key) const;

    // The file as units: one per byte for 8-bit and UTF-8 text (Latin-1, so every byte
    // comes back), one per UTF-16 code unit otherwise. Line ends and blanks are
    // the same units in both.
    QString m_units;
    QList<Line> m_lines;
    QList<qsizetype> m_sectionOf; // per line: index of the section header line, -1 for none
    Encoding m_encoding = Encoding::Utf8;
    QString m_codePage;   // as given; empty: Windows-1252
    QByteArray m_oddByte; // a UTF-16 file's stray last byte, kept
};

// A settings file on disk, its 8-bit text in the site's code page
// (SiteCodePage() below). The file is read when the object is created; each
// write reads it again, changes the one key and replaces the file atomically
// (temporary file in the same folder, flushed, renamed), so that nothing is
// lost when two objects write in turn or the power fails. A file that exists
// but cannot be read is never written. A file created by a write is readable
// by its owner only; an existing file keeps its permissions.
class IniFile
{
public:
    explicit IniFile(const QString& path);
    // The same with the 8-bit code page given (empty: Windows-1252).
    IniFile(const QString& path, const QString& codePage);

    enum class Status { Loaded, Missing, Unreadable };

    const QString& path() const { return m_path; }
    Status status() const { return m_status; }
    // Whether the file existed and could be read when the object was created.
    bool loaded() const { return m_status == Status::Loaded; }
    // Why the file could not be read (status Unreadable).
    const QString& errorString() const { return m_error; }

    // The value of the key, or defaultValue when the section or key is absent.
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    bool contains(const QString& section, const QString& key) const;

    // Sets the key, creating the file, the section or the key as needed. False
    // with a message naming the file and the reason when the value cannot be
    // stored (a line break would inject further keys), the file cannot be read,
    // would grow past kMaxFileSize or cannot be written; the file is then
    // unchanged.
    bool writeString(const QString& section, const QString& key, const QString& value,
                     QString* error = nullptr);

    // What a write to a missing file starts from (the installed default
    // file's bytes) instead of an empty file.
    void setDefaults(const QByteArray& bytes) { m_defaults = bytes; }

    // A settings file larger than this is not one of ours and is not read.
    static constexpr qint64 kMaxFileSize = 1024 * 1024;

private:
    // Reads the file into document; false with the reason when it exists but
    // cannot be read (missing is not an error: *exists tells).
    static bool read(const QString& path, const QString& codePage, IniDocument* document, bool* exists,
                     QString* error);

    QString m_path;
    QString m_codePage;
    IniDocument m_document;
    Status m_status = Status::Missing;
    QString m_error;
    QByteArray m_defaults;
};

// Whether two section or key names are the same name to the reader: case
// does not count, half of a surrogate pair is compared as it is.
bool SameIniName(const QString& a, const QString& b);

// The program's own settings file: AppFilePath("Config.ini").
inline constexpr const char* kConfigFileName = "Config.ini";
QString ConfigFilePath();

// One key of Config.ini, read or written in one go, e.g.
//   ReadConfigString("Path", "Last Profile Path", QString())
//   WriteConfigString("Path", "Device Path", folder)
// A write to a missing Config.ini first lays down the default one (the
// site's, the installed one, or the delivered settings), so that a file
// deleted while the program runs does not come back holding the one key.
QString ReadConfigString(const QString& section, const QString& key, const QString& defaultValue = QString());
bool WriteConfigString(const QString& section, const QString& key, const QString& value,
                       QString* error = nullptr);

// Section and keys of the remembered paths.
namespace ConfigKeys {
inline const QString PathSection = QStringLiteral("Path");
inline const QString LastProfilePath = QStringLiteral("Last Profile Path");
inline const QString DevicePath = QStringLiteral("Device Path");
} // namespace ConfigKeys

// The code page of Config.ini files without a byte-order mark that are not
// valid UTF-8 (files a Windows program wrote), as the site file names it:
//   [Site]
//   CodePage=GBK
// Windows-1252 (an empty name) when there is no site file or it names none.
QString SiteCodePage();

} // namespace paramconfig
