/*
 * Exercises the INI reader and writer and the configuration helpers built on them, row by row.
 * IniDocument rows work on bytes in memory with an optional code page. IniFile, WriteConfigString,
 * ReadConfigString and LoadAppConfig rows first put a Config.ini into a fresh TestAppDir, which
 * ConfigFilePath then resolves to; after a read or write the file is compared byte for byte. init
 * and cleanup wrap every row in a new ScriptedPrompts and fail the row if it recorded problems.
 * The helpers in the anonymous namespace build inputs that plain string literals cannot hold:
 * embedded NULs, UTF-16 with lone surrogates, and permission bits alone.
 */
#include "ScriptedPrompts.h"
#include "TestAppDir.h"
#include "TestFiles.h"
#include "base/AppDir.h"
#include "base/IniFile.h"
#include "store/AppConfig.h"
#include "store/DataModule.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace paramconfig;

namespace {

// Default handed to every readString call. No expected value equals it, so a result equal to it
// means the key was not found; reads also checks that contains() agrees with it.
const QString kAbsent = QStringLiteral("<absent>");

// A byte string literal with its NULs, e.g. Raw("a\0b").
template <size_t N> QByteArray Raw(const char (&text)[N])
{
    // N counts the NUL the compiler appends to the literal, and only that one is dropped. NULs
    // inside the literal are kept, where the const char* constructor would stop at the first one.
    // Raw("a\0b") has N = 4 and gives 3 bytes.
    return QByteArray(text, qsizetype(N - 1));
}

// Each QChar is one UTF-16 code unit, and each is written out as it stands. A lone surrogate such
// as 0xDFFF therefore reaches the bytes unchanged, which the surrogate rows depend on. The output
// starts with the byte-order mark for the chosen order.
QByteArray Utf16(const QString& text, bool littleEndian)
{
    QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar c : text) {
        // Splits the code unit into two bytes. For 'A' (0x0041) low is 0x41 and high is 0x00, so
        // little-endian writes 41 00 and big-endian writes 00 41.
        const char low = char(c.unicode() & 0xFF);
        const char high = char(c.unicode() >> 8);
        bytes += littleEndian ? low : high;
        bytes += littleEndian ? high : low;
    }
    return bytes;
}

// Keeps only the nine owner, group and other bits. QFile::permissions also sets the per-user
// flags, and those would make a comparison with a plain mode fail.
QFileDevice::Permissions ModeBits(const QString& path)
{
    const QFileDevice::Permissions all =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
        QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
        QFileDevice::ExeOther;
    // For a file at 0600 this gives ReadOwner|WriteOwner and nothing else, whatever user flags Qt
    // adds.
    return QFile::permissions(path) & all;
}

} // namespace

// Each private slot is a Qt Test function. One with a _data twin runs once per row that the twin
// adds, and init/cleanup run around every run.
class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    // A new ScriptedPrompts for every run, so messages recorded in one row are never seen by the
    // next.
    void init() { m_prompts = new ScriptedPrompts; }
    void cleanup()
    {
        // A row passes only if the scripted prompts saw nothing unexpected. The problems text
        // becomes the failure message.
        QVERIFY2(m_prompts->problems().isEmpty(), qPrintable(m_prompts->problems()));
        delete m_prompts;
    }

    // What the reader finds, whatever the file's line ends, padding and encoding.
    void reads_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const QString server = QStringLiteral("Server");
        const QString dbMod = QStringLiteral("DBMod");
        // Baseline row: CR LF line ends and a final line end.
        QTest::newRow("CR LF") << QByteArray("[Server]\r\nDBMod=2\r\n") << server << dbMod << "2";
        QTest::newRow("LF, no final line end") << QByteArray("[Server]\nDBMod=2") << server << dbMod << "2";
        // A lone CR ends a line too, so "[Server]" after it opens a section rather than joining
        // the Device Path value.
        QTest::newRow("lone CR") << QByteArray("[Path]\nDevice Path=/media/OLD\r[Server]\rDBMod=2\n")
                                 << server << dbMod << "2";
        // Same bytes as the row above: the value before the lone CR stops at the CR and keeps
        // nothing of what follows.
        QTest::newRow("lone CR, the key before it")
            << QByteArray("[Path]\nDevice Path=/media/OLD\r[Server]\rDBMod=2\n") << "Path"
            << "Device Path"
            << "/media/OLD";
        // Raw keeps the eight trailing NULs, which a QByteArray built from the literal would drop.
        QTest::newRow("NUL padding after the file")
            << Raw("[Server]\r\nDBMod=2\r\n\0\0\0\0\0\0\0\0") << server << dbMod << "2";
        // Reading goes on past a run of NULs, so a key after the padding is still found.
        QTest::newRow("a key after NUL padding")
            << Raw("[Server]\r\nDBSource=x\r\n\0\0\0\0\r\nDBMod=2\r\n") << server << dbMod << "2";
        // NULs and Ctrl+Z (0x1a) after the value are not part of it: the value read is "2".
        QTest::newRow("NULs and Ctrl+Z after the value")
            << Raw("[Server]\r\nDBMod=2\0\0\x1a\r\n") << server << dbMod << "2";
        // A leading Ctrl+Z, tabs, vertical tab (0x0b) and form feed (0x0c) are all trimmed around
        // section, key and value.
        QTest::newRow("blanks around the names")
            << QByteArray("\x1a[ Server\t]\x0b\r\n\tDBMod\x0b=\x0c 2") << server << dbMod << "2";
        // Text after the closing bracket does not change the section name.
        QTest::newRow("text after the closing bracket")
            << QByteArray("[Server] ; database\r\nDBMod=2\r\n") << server << dbMod << "2";
        // With the key twice in one section, the first value, 2, is read and the 0 is ignored.
        QTest::newRow("duplicated key: the first counts")
            << QByteArray("[Server]\r\nDBMod=2\r\nDBMod=0\r\n") << server << dbMod << "2";
        // The second [server] is a different spelling of the same section. Its dbmod=0 does not
        // replace the first DBMod=2.
        QTest::newRow("duplicated section: the first key counts")
            << QByteArray("[Server]\r\nDBMod=2\r\n[Path]\r\n[server]\r\ndbmod=0\r\n") << server << dbMod
            << "2";
        // A key above the first section header is in no section, so [Server] does not hold it.
        QTest::newRow("key before any section")
            << QByteArray("DBMod=2\r\n[Server]\r\n") << server << dbMod << kAbsent;
        QTest::newRow("comment") << QByteArray("[Server]\r\n;DBMod=2\r\n#DBMod=3\r\n") << server << dbMod
                                 << kAbsent;
        // An empty value is present: "" and not kAbsent, and contains() is true.
        QTest::newRow("present but empty") << QByteArray("[Server]\r\nDBMod=\r\n") << server << dbMod << "";
        // Only the outer quote pair is removed. The blanks inside it are kept, giving " 2 ".
        QTest::newRow("quotes removed")
            << QByteArray("[Server]\r\nDBMod=\" 2 \"\r\n") << server << dbMod << " 2 ";
        QTest::newRow("UTF-8 byte-order mark")
            << QByteArray("\xEF\xBB\xBF[Path]\r\nDevice Path=/media/\xE7\x94\xA8\xE6\x88\xB7\r\n") << "Path"
            << "Device Path" << QStringLiteral("/media/用户");
        // Utf16 adds the FF FE mark, and the reader decodes the rest as little-endian.
        QTest::newRow("UTF-16, little-endian")
            << Utf16(QStringLiteral("[Path]\r\nDevice Path=/media/用户\r\n[Server]\r\nDBMod=2\r\n"), true)
            << server << dbMod << "2";
        QTest::newRow("UTF-16, little-endian, beyond Latin-1")
            << Utf16(QStringLiteral("[Path]\r\nDevice Path=/media/用户\r\n"), true) << "Path"
            << "Device Path" << QStringLiteral("/media/用户");
        QTest::newRow("UTF-16, big-endian")
            << Utf16(QStringLiteral("[Server]\nDBMod=2\n"), false) << server << dbMod << "2";
        // Without a mark and not valid UTF-8, the byte 0xe4 is read as the ä the row expects.
        QTest::newRow("8-bit, not UTF-8: Latin-1")
            << QByteArray("[Path]\nDevice Path=D:\\Ger\xe4t\n") << "Path"
            << "Device Path" << QStringLiteral("D:\\Gerät");
        // Section and key match whatever their case. Blanks around the value are trimmed, and the
        // blank inside the path is kept.
        QTest::newRow("names without regard to case")
            << QByteArray("[PATH]\r\nlast profile PATH = C:\\x y\\p.txt \r\n") << "Path"
            << "Last Profile Path"
            << "C:\\x y\\p.txt";
    }
    // Reads go through IniFile on disk, so encoding detection and line splitting are checked the
    // way the program loads the file.
    void reads()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        TestAppDir dir;
        QVERIFY(dir.writeFile(QStringLiteral("Config.ini"), bytes));
        // ConfigFilePath points into the TestAppDir created just above. Once dir goes out of
        // scope, the file is gone.
        const IniFile ini(ConfigFilePath());
        QVERIFY(ini.loaded());
        QCOMPARE(ini.readString(section, key, kAbsent), expected);
        // contains() must agree with readString: present exactly when the default did not come
        // back.
        QCOMPARE(ini.contains(section, key), expected != kAbsent);
    }

    // One line per class of file where a reader could differ from Windows
    // (GetPrivateProfileStringW): the bytes, the code page the site names
    // (empty: Windows-1252), and what Windows reads.
    void readsAsWindowsDoes_data()
    {
        // codePage empty stands for Windows-1252, as the comment above the function says.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const QString path = ConfigKeys::PathSection;
        const QString device = ConfigKeys::DevicePath;
        // Only the first [Path] is searched, so Device Path that exists only under the later
        // [PATH] is absent.
        QTest::newRow("duplicated section: a key only in the second is not read")
            << QByteArray(
                   "[Path]\r\nLast Profile Path=/p\r\n[Server]\r\nDBMod=2\r\n[PATH]\r\nDevice Path=/b\r\n")
            << QString() << path << device << kAbsent;
        // Both sections hold the key. The first one's /a wins.
        QTest::newRow("duplicated section: the first one's key")
            << QByteArray("[Path]\nDevice Path=/a\n[Path]\nDevice Path=/b\n") << QString() << path << device
            << "/a";
        QTest::newRow("8-bit without a byte-order mark: Windows-1252")
            << QByteArray("[Path]\r\nDevice Path=/media/\x80 \x93x\x94 Ger\xe4t\r\n") << QString() << path
            << device << QStringLiteral("/media/€ “x” Gerät");
        QTest::newRow("8-bit in the code page the site names")
            << QByteArray("[Path]\r\nDevice Path=/media/\xd3\xc3\xbb\xa7\r\n") << QStringLiteral("GBK")
            << path << device << QStringLiteral("/media/用户");
        // A file that is valid UTF-8 without a mark is read as UTF-8, not as Windows-1252.
        QTest::newRow("valid UTF-8 without a byte-order mark")
            << QByteArray("[Path]\r\nDevice Path=/media/\xe2\x82\xac\r\n") << QString() << path << device
            << QStringLiteral("/media/€");
        // Single quotes are removed like double quotes, with the blanks inside them kept.
        QTest::newRow("single quotes removed") << QByteArray("[Path]\r\nDevice Path=' /media/a '\r\n")
                                               << QString() << path << device << " /media/a ";
        QTest::newRow("double quotes removed") << QByteArray("[Path]\r\nDevice Path=\"/media/a\"\r\n")
                                               << QString() << path << device << "/media/a";
        // A value starting with ' and ending with " keeps both characters.
        QTest::newRow("quotes that do not match kept") << QByteArray("[Path]\r\nDevice Path='/media/a\"\r\n")
                                                       << QString() << path << device << "'/media/a\"";
        // The name runs from the first '[' to the last ']' on the line, so it takes in "] ; see
        // [docs".
        QTest::newRow("section name ends at the last bracket")
            << QByteArray("[Path] ; see [docs]\r\nDevice Path=/a\r\n") << QString()
            << QStringLiteral("Path] ; see [docs") << device << "/a";
        // "[Path" has no closing bracket, so it opens nothing: Device Path is read from [Server].
        QTest::newRow("no closing bracket: no section, its keys stay in the one before")
            << QByteArray("[Server]\r\nDBMod=2\r\n[Path\r\nDevice Path=/a\r\n") << QString()
            << QStringLiteral("Server") << device << "/a";
        // Only blanks are trimmed. With \x01 before it and \x02 after it, the key name no longer
        // matches "Device Path".
        QTest::newRow("other control characters are part of the name")
            << QByteArray("[Path]\r\n\x01"
                          "Device Path\x02=/a\r\n")
            << QString() << path << device << kAbsent;
        // A bare name counts as the key with an empty value, and as the first occurrence it hides
        // the later Device Path=/a.
        QTest::newRow("a name without equals sign: empty, and hides a later one")
            << QByteArray("[Path]\r\nDevice Path\r\nDevice Path=/a\r\n") << QString() << path << device << "";
        // The section with the lone 0xDFFF does not match "pa" + U+FFFD. The section spelled with
        // U+FFFD does match, regardless of case, so /b is read.
        QTest::newRow("half a surrogate pair is not the replacement character")
            << Utf16(QStringLiteral("[Pa") + QChar(0xDFFF) + QStringLiteral("]\r\nDevice Path=/a\r\n[PA") +
                         QChar(0xFFFD) + QStringLiteral("]\r\nDevice Path=/b\r\n"),
                     true)
            << QString() << QStringLiteral("pa") + QChar(0xFFFD) << device << "/b";
        // The value stops at the first NUL, so "/etc" after it is not read.
        QTest::newRow("a NUL ends the value")
            << Raw("[Path]\r\nDevice Path=/media/a\0/etc\r\n") << QString() << path << device << "/media/a";
    }
    void readsAsWindowsDoes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, codePage);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // Parses bytes already in memory: no file, no size limit, no directory.
        const IniDocument document(bytes, codePage);
        QCOMPARE(document.readString(section, key, kAbsent), expected);
        // Reading leaves the bytes exactly as they were given.
        QCOMPARE(document.bytes(), bytes);
    }

    // A write into an 8-bit file keeps the file's code page; what the code
    // page cannot hold is refused with the reason, the file unchanged.
    void writesInTheFilesCodePage_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QString>("value");
        // An empty expected result marks a row where the write must be refused.
        QTest::addColumn<QByteArray>("after"); // empty: refused
        QTest::newRow("Windows-1252")
            << QByteArray("[Path]\r\nDevice Path=D:\\Ger\xe4t\r\n") << QString()
            << QStringLiteral("/m/€ Gerät") << QByteArray("[Path]\r\nDevice Path=/m/\x80 Ger\xe4t\r\n");
        // The byte sequences follow the code page named in the row.
        QTest::newRow("the site's code page")
            << QByteArray("[Path]\r\nDevice Path=/\xd3\xc3\r\n") << QStringLiteral("GBK")
            << QStringLiteral("/media/用户")
            << QByteArray("[Path]\r\nDevice Path=/media/\xd3\xc3\xbb\xa7\r\n");
        // A value the file's code page cannot hold is refused rather than stored in another
        // encoding.
        QTest::newRow("not in Windows-1252: refused")
            << QByteArray("[Path]\r\nDevice Path=D:\\Ger\xe4t\r\n") << QString()
            << QStringLiteral("/media/用户") << QByteArray();
        // The existing "\xc3\xa4" is valid UTF-8, so the file is treated as UTF-8 and the new
        // value is stored as UTF-8.
        QTest::newRow("UTF-8 file stays UTF-8")
            << QByteArray("[Path]\r\nDevice Path=D:\\Ger\xc3\xa4t\r\n") << QString()
            << QStringLiteral("/media/用户")
            << QByteArray("[Path]\r\nDevice Path=/media/\xe7\x94\xa8\xe6\x88\xb7\r\n");
    }
    void writesInTheFilesCodePage()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, codePage);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        // Not const: writeString replaces the document's bytes.
        IniDocument document(before, codePage);
        QString error;
        const bool written =
            document.writeString(ConfigKeys::PathSection, ConfigKeys::DevicePath, value, &error);
        // A row expects success exactly when it gives an after value.
        QCOMPARE(written, !after.isEmpty());
        if (written) {
            QCOMPARE(document.bytes(), after);
            // Parsing the written bytes again must give back the value, which proves the encoding
            // choice round-trips.
            QCOMPARE(IniDocument(after, codePage)
                         .readString(ConfigKeys::PathSection, ConfigKeys::DevicePath, kAbsent),
                     value);
        } else {
            // On refusal the reason names the code page, and the bytes are still those passed in.
            QVERIFY2(error.contains(QLatin1String("Windows-1252")), qPrintable(error));
            QCOMPARE(document.bytes(), before);
        }
    }

    // Writing one key changes that key's value or adds one line (or a section),
    // and leaves every other byte as it was.
    void singleKeyWrite_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        // Comments, blank lines and blanks around "=" sit next to every kind of insertion point,
        // so any byte outside the written key that changes is caught.
        const QByteArray file = "; settings of the station\r\n"
                                "\r\n"
                                "[Server]\r\n"
                                "; scrambled values below\r\n"
                                "DBMod = 2 \r\n"
                                "\r\n"
                                "[Path]\r\n"
                                "Device Path=/media/a\r\n"
                                "; end\r\n";
        // "server" and "DBMOD" find the entry, and only the value between "= " and the trailing
        // blank is replaced. Both blanks stay.
        QTest::newRow("existing key: only its value changes")
            << file << "server"
            << "DBMOD"
            << "0" << QByteArray(file).replace("DBMod = 2 \r\n", "DBMod = 0 \r\n");
        // The new key goes right after the section's last key line, before the trailing "; end"
        // comment.
        QTest::newRow("new key after the section's last key")
            << file << "Path"
            << "Last Profile Path"
            << "/home/op/my profile.txt"
            << QByteArray(file).replace(
                   "Device Path=/media/a\r\n",
                   "Device Path=/media/a\r\nLast Profile Path=/home/op/my profile.txt\r\n");
        // A new section is appended at the end, using the file's CR LF line ends.
        QTest::newRow("new section at the end") << file << "Station"
                                                << "CId"
                                                << "01" << QByteArray(file + "[Station]\r\nCId=01\r\n");
        // A missing final line end is added first, using the file's LF, and the new line ends in
        // LF too.
        QTest::newRow("file without final line end, LF kept")
            << QByteArray("[Server]\nDBMod=2") << "Server"
            << "DBSource"
            << "abc" << QByteArray("[Server]\nDBMod=2\nDBSource=abc\n");
        // Replacing the value before the lone CR keeps the CR and the [Server] section after it.
        QTest::newRow("lone CR: the other keys stay")
            << QByteArray("[Path]\nDevice Path=/media/OLD\r[Server]\rDBMod=2\n") << "Path"
            << "Device Path"
            << "/media/NEW" << QByteArray("[Path]\nDevice Path=/media/NEW\r[Server]\rDBMod=2\n");
        // The new line's end copies the first line's end, here a lone CR.
        QTest::newRow("lone CR: a new key ends as the first line does")
            << QByteArray("[Path]\rDevice Path=/a\r[Server]\rDBMod=2\r") << "Path"
            << "Last Profile Path"
            << "/p" << QByteArray("[Path]\rDevice Path=/a\rLast Profile Path=/p\r[Server]\rDBMod=2\r");
        // The key is inserted right after the last key, so the NUL padding stays at the end of the
        // file.
        QTest::newRow("NUL padding: a new key goes into its section")
            << Raw("[Path]\r\nDevice Path=/a\r\n\0\0\0\0") << "Path"
            << "Last Profile Path"
            << "/p" << Raw("[Path]\r\nDevice Path=/a\r\nLast Profile Path=/p\r\n\0\0\0\0");
        // A new section is written after the padding, starting with a CR LF, so the header begins
        // on a line of its own.
        QTest::newRow("NUL padding: a new section after it")
            << Raw("[Server]\r\nDBMod=2\r\n\0\0\0\0") << "Path"
            << "Device Path"
            << "/x" << Raw("[Server]\r\nDBMod=2\r\n\0\0\0\0\r\n[Path]\r\nDevice Path=/x\r\n");
        // Only the value is replaced: the NULs that followed "2" now follow "0".
        QTest::newRow("NULs after the value stay after it") << Raw("[Server]\r\nDBMod=2\0\0\r\n") << "Server"
                                                            << "DBMod"
                                                            << "0" << Raw("[Server]\r\nDBMod=0\0\0\r\n");
        // "[Path" is not a section, so a proper [Path] is appended and the old lines stay as they
        // are.
        QTest::newRow("section without its closing bracket is none: a new one at the end")
            << QByteArray("[Path\r\nDevice Path=/a\r\n[Server]\r\nDBMod=2\r\n") << "Path"
            << "Device Path"
            << "/b"
            << QByteArray("[Path\r\nDevice Path=/a\r\n[Server]\r\nDBMod=2\r\n[Path]\r\nDevice Path=/b\r\n");
        // The bare name is the key that counts, so "=/b" is placed after its name and the trailing
        // blank is kept. The later Device Path=/a is left alone.
        QTest::newRow("key without equals sign gets one")
            << QByteArray("[Path]\r\nDevice Path \r\nDevice Path=/a\r\n") << "Path"
            << "Device Path"
            << "/b" << QByteArray("[Path]\r\nDevice Path=/b \r\nDevice Path=/a\r\n");
        // The section holding 0xDFFF is not the requested one, so a new section with U+FFFD is
        // appended in UTF-16.
        QTest::newRow("half a surrogate pair: a section of its own")
            << Utf16(QStringLiteral("[Pa") + QChar(0xDFFF) + QStringLiteral("]\r\nA=1\r\n"), true)
            << QStringLiteral("PA") + QChar(0xFFFD) << "A"
            << "2"
            << Utf16(QStringLiteral("[Pa") + QChar(0xDFFF) + QStringLiteral("]\r\nA=1\r\n[PA") +
                         QChar(0xFFFD) + QStringLiteral("]\r\nA=2\r\n"),
                     true);
        // Only the first occurrence of a duplicated key is rewritten.
        QTest::newRow("duplicated key: the first is set")
            << QByteArray("[Path]\nDevice Path=/a\n[path]\ndevice path=/b\n") << "Path"
            << "Device Path"
            << "/c" << QByteArray("[Path]\nDevice Path=/c\n[path]\ndevice path=/b\n");
        // Like the reader, the writer only sees the first [Path]: the key is added there, even
        // though the second section already has it.
        QTest::newRow("duplicated section: a key only in the second is added to the first")
            << QByteArray("[Path]\nA=1\n[Path]\nDevice Path=/b\n") << "Path"
            << "Device Path"
            << "/c" << QByteArray("[Path]\nA=1\nDevice Path=/c\n[Path]\nDevice Path=/b\n");
        QTest::newRow("duplicated section: a new key goes into the first")
            << QByteArray("[Path]\nA=1\n[Server]\nDBMod=2\n[Path]\nB=2\n") << "Path"
            << "Device Path"
            << "/c" << QByteArray("[Path]\nA=1\nDevice Path=/c\n[Server]\nDBMod=2\n[Path]\nB=2\n");
        // The UTF-8 mark stays at the start, and the new text is written in UTF-8.
        QTest::newRow("UTF-8 byte-order mark kept")
            << QByteArray("\xEF\xBB\xBF[Server]\r\nDBMod=2\r\n") << "Path"
            << "Device Path" << QStringLiteral("/media/用户")
            << QByteArray("\xEF\xBB\xBF[Server]\r\nDBMod=2\r\n[Path]\r\nDevice "
                          "Path=/media/\xE7\x94\xA8\xE6\x88\xB7\r\n");
        // A UTF-16 file is written back in UTF-16 with the same byte order and mark.
        QTest::newRow("UTF-16 stays UTF-16")
            << Utf16(QStringLiteral("[Server]\r\nDBMod=2\r\n[Path]\r\nDevice Path=/a\r\n"), true) << "Path"
            << "Device Path" << QStringLiteral("/media/用户")
            << Utf16(QStringLiteral("[Server]\r\nDBMod=2\r\n[Path]\r\nDevice Path=/media/用户\r\n"), true);
        // Big-endian order and LF line ends both survive the insertion of a new key.
        QTest::newRow("UTF-16, big-endian, new key")
            << Utf16(QStringLiteral("[Server]\nDBMod=2\n"), false) << "Server"
            << "CId"
            << "01" << Utf16(QStringLiteral("[Server]\nDBMod=2\nCId=01\n"), false);
        // An empty file gets a section header and a key, with CR LF line ends.
        QTest::newRow("empty file") << QByteArray() << "Path"
                                    << "Last Profile Path"
                                    << "/p a.txt" << QByteArray("[Path]\r\nLast Profile Path=/p a.txt\r\n");
    }
    // Checks that the written file matches after, that the same IniFile reads the new value
    // without reloading, and that a freshly opened IniFile reads it from disk.
    void singleKeyWrite()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        TestAppDir dir;
        QVERIFY(dir.writeFile(QStringLiteral("Config.ini"), before));
        IniFile ini(ConfigFilePath());
        QString error;
        QVERIFY2(ini.writeString(section, key, value, &error), qPrintable(error));
        QCOMPARE(ReadAll(ConfigFilePath()), after);
        QCOMPARE(ini.readString(section, key, kAbsent), value);
        QCOMPARE(IniFile(ConfigFilePath()).readString(section, key, kAbsent), value);
    }

    // 2 files × 13 values give 26 rows. Each value could be trimmed, unquoted, taken as syntax or
    // lose characters unless the writer protects it.
    void valuesComeBackAsWritten_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("value");
        const QList<std::pair<const char*, QByteArray>> files = {
            {"8-bit", QByteArray()},
            {"UTF-16", Utf16(QStringLiteral("[Path]\r\n"), true)},
        };
        const QList<std::pair<const char*, QString>> values = {
            {"empty", QString()},
            {"blanks inside", QStringLiteral("C:\\My Profiles\\trip 1.txt")},
            {"outer blanks", QStringLiteral("  padded ")},
            {"outer control characters", QStringLiteral("\tpadded\x01")},
            {"outer quotes", QStringLiteral("\"quoted\"")},
            {"outer single quotes", QStringLiteral("'quoted'")},
            {"lone quote", QStringLiteral("\"")},
            {"comment characters", QStringLiteral(";not a comment # either")},
            {"equals signs and brackets", QStringLiteral("[a]=b=c")},
            {"whole alphabet", ConfigScrambleAlphabet()},
            {"Latin-1", QStringLiteral("Gerät ß")},
            {"beyond Latin-1", QStringLiteral("/media/用户/记录仪")},
            {"byte-order mark character first", QStringLiteral("\uFEFF/a")},
        };
        // Rows are named like "UTF-16, lone quote".
        for (const auto& [fileName, bytes] : files)
            for (const auto& [valueName, value] : values)
                QTest::addRow("%s, %s", fileName, valueName) << bytes << value;
    }
    void valuesComeBackAsWritten()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, value);
        TestAppDir dir;
        QVERIFY(dir.writeFile(QStringLiteral("Config.ini"), file));
        QString error;
        // Writes go through the config helpers, so the same path that production code takes to
        // Config.ini is checked.
        QVERIFY2(WriteConfigString(QStringLiteral("Path"), QStringLiteral("Device Path"), value, &error),
                 qPrintable(error));
        QCOMPARE(ReadConfigString(QStringLiteral("Path"), QStringLiteral("Device Path"), kAbsent), value);
    }

    // Each row gives a section, key or value that would change the file's structure if written as
    // it stands, or that could not be read back.
    void refusedWritesChangeNothing_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // A line break in the value would otherwise start a [Server] section with DBMod=0.
        QTest::newRow("line break in the value") << "Path"
                                                 << "Device Path"
                                                 << "/a\n[Server]\nDBMod=0";
        QTest::newRow("carriage return in the value") << "Path"
                                                      << "Device Path"
                                                      << "/a\rDBMod=0";
        QTest::newRow("NUL in the value")
            << "Path"
            << "Device Path" << QStringLiteral("a") + QChar(0) + QStringLiteral("b");
        QTest::newRow("section with a closing bracket") << "Pa]th"
                                                        << "Device Path"
                                                        << "x";
        QTest::newRow("key with an equals sign") << "Path"
                                                 << "a=b"
                                                 << "x";
        // A section name with a blank around it would be trimmed on reading, so it could never be
        // found again.
        QTest::newRow("section with a blank around it") << " Path"
                                                        << "Device Path"
                                                        << "x";
        QTest::newRow("empty key") << "Path"
                                   << ""
                                   << "x";
    }
    // A refused write reports the file's path, and the file stays byte for byte as before.
    void refusedWritesChangeNothing()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        TestAppDir dir;
        QVERIFY(dir.writeFile(QStringLiteral("Config.ini"), "[Server]\nDBMod=2\n"));
        QString error;
        QVERIFY(!WriteConfigString(section, key, value, &error));
        QVERIFY2(error.contains(ConfigFilePath()), qPrintable(error));
        QCOMPARE(ReadAll(ConfigFilePath()), QByteArray("[Server]\nDBMod=2\n"));
    }

    // A file that is there but cannot be read is reported as unreadable at
    // start-up, and a write never replaces it with the one key.
    void unreadableFileIsNeverRewritten_data()
    {
        // Three ways a Config.ini can exist and still not be readable; reason is a fragment the
        // error text must contain.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder") << "folder"
                                  << "it is a folder";
        QTest::newRow("an I/O error") << "io"
                                      << "Input/output error";
        QTest::newRow("far too large") << "large"
                                       << "larger than 1048576 bytes";
    }
    void unreadableFileIsNeverRewritten()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        TestAppDir dir;
        const QString path = ConfigFilePath();
        // The config path is a folder, so it exists but has no content to read.
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Config.ini")));
        else if (kind == QLatin1String("io"))
            // Reading this file from its start fails with EIO (address 0 is never mapped).
            QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), path));
        else
            QVERIFY(dir.writeFile(QStringLiteral("Config.ini"),
                                  "[Server]\r\nDBMod=2\r\n" + QByteArray(IniFile::kMaxFileSize, ' ')));
        // Only the large file has content worth comparing afterwards.
        const QByteArray before = kind == QLatin1String("large") ? ReadAll(path) : QByteArray();

        // At start-up the failure comes back as a result, not as a prompt. The fixed message is
        // for the user, and the reason starts with the path.
        const Result loaded = LoadAppConfig();
        QVERIFY(!loaded.ok);
        QCOMPARE(loaded.message,
                 QStringLiteral(
                     "The configuration file cannot be read. Please contact your system administrator"));
        QVERIFY2(loaded.reason.startsWith(path) && loaded.reason.contains(reason), qPrintable(loaded.reason));
        // LoadAppConfig must not show anything itself: no scripted message was consumed.
        QVERIFY(m_prompts->messages().isEmpty());

        QString error;
        // A write to an unreadable file is refused. Otherwise it would replace the file with one
        // holding just this key.
        QVERIFY(!WriteConfigString(ConfigKeys::PathSection, ConfigKeys::DevicePath, QStringLiteral("/x"),
                                   &error));
        QVERIFY2(error.startsWith(path) && error.contains(QLatin1String("cannot be read")) &&
                     error.contains(reason),
                 qPrintable(error));
        // The folder is still a folder and the link still a link, so nothing was written in their
        // place.
        QCOMPARE(QFileInfo(path).isDir(), kind == QLatin1String("folder"));
        QCOMPARE(QFileInfo(path).isSymLink(), kind == QLatin1String("io"));
        if (kind == QLatin1String("large"))
            QCOMPARE(ReadAll(path), before);
    }

    // The reader stops at kMaxFileSize: a write that would grow the file past
    // it is refused, as the file could be neither read nor written after it.
    void writeIsRefusedPastTheReadLimit_data()
    {
        // room is how far below the limit the file starts. "K=v" plus CR LF adds 5 bytes.
        QTest::addColumn<qsizetype>("room"); // bytes the file may still grow by
        QTest::addColumn<bool>("written");
        // Room 0 or 4 is too little for 5 bytes. Room 5 ends exactly at the limit, which is still
        // allowed.
        QTest::newRow("the file is at the limit") << qsizetype(0) << false;
        QTest::newRow("one byte short of the room") << qsizetype(4) << false;
        QTest::newRow("room enough: exactly at the limit after") << qsizetype(5) << true;
    }
    void writeIsRefusedPastTheReadLimit()
    {
        QFETCH(qsizetype, room);
        QFETCH(bool, written);
        TestAppDir dir;
        const QByteArray head = "[Server]\r\nDBMod=2\r\n;";
        // head is 20 bytes. Adding (limit − room − 22) x's and a 2-byte line end gives a file of
        // exactly limit − room bytes.
        const QByteArray before =
            head + QByteArray(IniFile::kMaxFileSize - room - head.size() - 2, 'x') + "\r\n";
        QCOMPARE(before.size(), IniFile::kMaxFileSize - room);
        QVERIFY(dir.writeFile(QStringLiteral("Config.ini"), before));

        QString error;
        // "K=v" and a line end after the last key of [Server].
        QCOMPARE(
            WriteConfigString(QStringLiteral("Server"), QStringLiteral("K"), QStringLiteral("v"), &error),
            written);
        if (written) {
            // With room 5 the file grows from limit − 5 to exactly the limit and is still read
            // back.
            QCOMPARE(QFileInfo(ConfigFilePath()).size(), IniFile::kMaxFileSize);
            QCOMPARE(ReadConfigString(QStringLiteral("Server"), QStringLiteral("K")), QStringLiteral("v"));
        } else {
            // The refusal names the file and the limit of 1048576 bytes. The file is left as it
            // was.
            QVERIFY2(error.startsWith(ConfigFilePath()) &&
                         error.contains(QLatin1String("larger than 1048576")),
                     qPrintable(error));
            QCOMPARE(ReadAll(ConfigFilePath()), before);
        }
    }

    // A missing directory makes the file Missing, and the write fails with an error naming the
    // path.
    void unwritableFileReportsError()
    {
        TestAppDir dir;
        IniFile ini(dir.filePath(QStringLiteral("missing/Config.ini")));
        QCOMPARE(ini.status(), IniFile::Status::Missing);
        QString error;
        QVERIFY(
            !ini.writeString(QStringLiteral("Server"), QStringLiteral("DBMod"), QStringLiteral("2"), &error));
        QVERIFY2(error.contains(QLatin1String("missing/Config.ini")), qPrintable(error));
    }

    // A write that fails part way (here at the file-size limit) leaves the old
    // file whole and no temporary file behind.
    void failedWriteLeavesTheFileWhole()
    {
        // before is 43 bytes, so the limit below is 53. A 200-character value would grow the file
        // far beyond that.
        TestAppDir dir;
        const QByteArray before = "[Server]\r\nDBMod=2\r\n[Path]\r\nDevice Path=/a\r\n";
        QVERIFY(dir.writeFile(QStringLiteral("Config.ini"), before));
        const QStringList entries = DirEntries(dir.path());
        QString error;
        {
            // The limit lasts only for this block, so the checks after it run without it.
            FileSizeLimit limit(before.size() + 10);
            QVERIFY(limit.ok());
            QVERIFY(!WriteConfigString(ConfigKeys::PathSection, ConfigKeys::DevicePath,
                                       QString(200, QLatin1Char('x')), &error));
        }
        // The reason is the system's, so "File too large" comes from the failed write, not from a
        // size check of the program's own.
        QVERIFY2(error.contains(ConfigFilePath()) && error.contains(QLatin1String("File too large")),
                 qPrintable(error));
        QCOMPARE(ReadAll(ConfigFilePath()), before);
        // Same directory entries as before: no temporary file is left.
        QCOMPARE(DirEntries(dir.path()), entries);
    }

    // Config.ini and barcode.ini are written only as regular files in the
    // application directory: a link in their place is refused, whether it
    // points at a file elsewhere or at none, and reported at start.
    void linkedSettingsFileIsNeverWrittenThrough_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dangling");
        // Each row puts a symbolic link where a settings file belongs; dangling rows leave its
        // target missing.
        QTest::newRow("Config.ini to a file elsewhere") << "Config.ini" << false;
        QTest::newRow("Config.ini to no file") << "Config.ini" << true;
        QTest::newRow("barcode.ini to a file elsewhere") << "barcode.ini" << false;
    }
    void linkedSettingsFileIsNeverWrittenThrough()
    {
        QFETCH(QString, name);
        QFETCH(bool, dangling);
        TestAppDir dir;
        // For barcode.ini a real Config.ini is written first, so the directory then holds two
        // entries.
        if (name != QLatin1String("Config.ini"))
            QVERIFY(dir.writeFile(QStringLiteral("Config.ini"), "[Server]\r\nDBMod=2\r\n"));
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath(QStringLiteral("group.conf"));
        const QByteArray precious = "[Path]\r\nkept=1\r\n";
        if (!dangling)
            QVERIFY(WriteBytes(victim, precious));
        // Taken before the write so the target's modification time can be compared afterwards.
        QFileInfo before(victim);
        const QString link = dir.filePath(name);
        QVERIFY(QFile::link(victim, link));

        QString error;
        // The write is refused whether or not the link's target exists, and the error names the
        // link.
        QVERIFY(!IniFile(link).writeString(ConfigKeys::PathSection, ConfigKeys::DevicePath,
                                           QStringLiteral("/media/x"), &error));
        QVERIFY2(error.contains(link) && error.contains(QLatin1String("symbolic link")), qPrintable(error));
        // The link is still a link: it was not replaced by a regular file.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo::exists(victim), !dangling);
        if (!dangling) {
            QCOMPARE(ReadAll(victim), precious);
            QCOMPARE(QFileInfo(victim).fileTime(QFileDevice::FileModificationTime),
                     before.fileTime(QFileDevice::FileModificationTime));
        }
        // Only the link, plus Config.ini in the barcode.ini row: no temporary file and nothing
        // created beside it.
        QCOMPARE(DirEntries(dir.path()).size(), name == QLatin1String("Config.ini") ? 1 : 2);

        // The start names the link (the main window shows the list).
        const QString listed = LinkedProgramFiles().join(QLatin1Char('\n'));
        QVERIFY2(listed.contains(link), qPrintable(listed));
    }

    // Config.ini deleted while the program runs (no installed default, as
    // in a portable folder): a key write lays down the delivered settings
    // first, so the next start still selects the embedded database.
    void keyWriteToAMissingConfigKeepsTheEmbeddedDatabase()
    {
        // No Config.ini is written here, so the first key write finds the file missing.
        TestAppDir dir;
        QVERIFY(
            WriteConfigString(ConfigKeys::PathSection, ConfigKeys::DevicePath, QStringLiteral("/media/L")));
        QCOMPARE(ReadConfigString(ConfigKeys::PathSection, ConfigKeys::DevicePath),
                 QStringLiteral("/media/L"));
        const Result loaded = LoadAppConfig();
        // The next start must load without error and select DBMod 2, so the write laid down more
        // than the one key.
        QVERIFY2(loaded.ok, qPrintable(loaded.message));
        QCOMPARE(AppConfig().DBMod, QStringLiteral("2"));
    }

    // From the start of the start-up sequence (the data module), a write past
    // the file-size limit fails with a message instead of ending the program.
    void fileSizeLimitFailsTheWriteAfterStartUp()
    {
        TestAppDir dir;
        QVERIFY(dir.writeFile(QStringLiteral("Config.ini"), "[Server]\r\nDBMod=2\r\n"));
        // The default action of SIGXFSZ ends the process. Resetting it here means any handling
        // that keeps the write alive has to come from constructing TFDM.
        std::signal(SIGXFSZ, SIG_DFL);
        TFDM fdm;
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Puts the old limit back even if a QCOMPARE below returns early.
        const auto restore = qScopeGuard([&saved] { setrlimit(RLIMIT_FSIZE, &saved); });
        rlimit limit = saved;
        // 64 bytes: the 19-byte file fits, but adding 100 'p' characters does not.
        limit.rlim_cur = 64;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);

        QString error;
        const bool written = WriteConfigString(ConfigKeys::PathSection, ConfigKeys::LastProfilePath,
                                               QString(100, QLatin1Char('p')), &error);
        // Restored before the checks, so nothing written afterwards, such as a test log sent to a
        // file, is held to 64 bytes.
        setrlimit(RLIMIT_FSIZE, &saved);
        QVERIFY(!written);
        QVERIFY2(error.contains(QLatin1String("File too large")), qPrintable(error));
        // The failed write leaves the old 19 bytes in place.
        QCOMPARE(ReadAll(ConfigFilePath()), QByteArray("[Server]\r\nDBMod=2\r\n"));
    }

    // A Config.ini the program creates may come to hold connection values: its
    // owner's only. An existing file keeps what its administrator gave it.
    void permissions_data()
    {
        // mode is the full permission set expected after the write, as an int because it is stored
        // in a column.
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("mode");
        // A file the program creates is readable and writable by its owner only: 0600.
        QTest::newRow("created") << false << int(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QTest::newRow("existing, shared") << true
                                          << int(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // Even a group-writable mode set by an administrator is kept across the rewrite.
        QTest::newRow("existing, group may write") << true
                                                   << int(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ReadGroup | QFileDevice::WriteGroup);
    }
    void permissions()
    {
        QFETCH(bool, exists);
        QFETCH(int, mode);
        TestAppDir dir;
        const QString path = ConfigFilePath();
        if (exists) {
            QVERIFY(dir.writeFile(QStringLiteral("Config.ini"), "[Server]\r\nDBMod=2\r\n"));
            // The mode is set after the file is written, so the write below starts from exactly
            // this mode.
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(mode)));
        }
        QVERIFY(WriteConfigString(ConfigKeys::PathSection, ConfigKeys::DevicePath, QStringLiteral("/x")));
        // Only the nine rwx bits are compared, ignoring Qt's per-user flags.
        QCOMPARE(int(ModeBits(path)), mode);
    }

private:
    // Owned by the test object from init to cleanup, and replaced for each run.
    ScriptedPrompts* m_prompts = nullptr;
};

// Generates main() with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestIniFile)
#include "test_inifile.moc"
