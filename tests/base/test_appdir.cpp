/*
 * Checks how the start-up routine picks the application directory and fills it, with HOME and the
 * XDG variables redirected into a fresh temporary folder for every test. Each test prepares files
 * in the executable, defaults, site or user folders and calls SetUpAppDirectory through setUp().
 * It then inspects the returned AppDirSetup together with the path helpers that work from the
 * chosen directory afterwards. Several tests call setUp() twice, to see what a later start
 * restores, replaces or leaves alone. Environment changes are recorded as they are made and put
 * back in cleanup, before the temporary folder is deleted.
 */
#include "TestFiles.h"
#include "base/AppDir.h"
#include "base/IniFile.h"
#include "shell/CommandLine.h"
#include "store/SiteConfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace paramconfig;

namespace {

// These are all nine owner, group and other bits. QFile::permissions also reports current-user
// flags, which this mask drops so comparisons see only the file mode.
constexpr QFile::Permissions kModeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                         QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

QFile::Permissions Mode(const QString& path)
{
    // For example, a file with mode 0644 yields ReadOwner|WriteOwner|ReadGroup|ReadOther whichever
    // user runs the test.
    return QFile::permissions(path) & kModeBits;
}

} // namespace

// The application directory chosen at start-up, with HOME and the XDG folders
// in a temporary folder: an executable folder (with or without Config.ini),
// the installed defaults, the user's data folder and the system configuration
// folder where a site-wide Config.ini may lie.
class TestAppDirChoice : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    // These are absolute folders under the temporary root, rebuilt in init(). Only m_exe,
    // m_defaults and m_home exist before setUp() runs.
    QString m_exe, m_defaults, m_userData, m_siteFolder, m_home;
    // Maps each variable name to the value read just before setEnv or unsetEnv changed it; cleanup
    // puts these values back.
    QHash<QString, QByteArray> m_env;

    QString path(const QString& relative) const { return m_root->filePath(relative); }

    void setEnv(const char* name, const QString& value)
    {
        m_env.insert(QString::fromLatin1(name), qgetenv(name));
        qputenv(name, value.toUtf8());
    }
    void unsetEnv(const char* name)
    {
        m_env.insert(QString::fromLatin1(name), qgetenv(name));
        qunsetenv(name);
    }

    // Runs the start-up choice with this test's executable and installed-defaults folders; a
    // second call stands for a later start of the program.
    AppDirSetup setUp() { return SetUpAppDirectory(m_exe, m_defaults); }

    // Reads a file of the per-user data folder as raw bytes, so line endings and encodings are
    // compared exactly.
    QByteArray userFile(const QString& name) const { return ReadAll(QDir(m_userData).filePath(name)); }

private slots:
    // The program's name names its folders.
    void initTestCase() { SetApplicationIdentity(); }

    void init()
    {
        // A new root for every test keeps one test's files from changing the choice made in the
        // next.
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_exe = path(QStringLiteral("opt/bin"));
        m_defaults = path(QStringLiteral("opt/share/paramconfig"));
        m_home = path(QStringLiteral("home"));
        m_userData = path(QStringLiteral("data/paramconfig"));
        m_siteFolder = path(QStringLiteral("etc-xdg/paramconfig"));
        // The data folder and the site folder are left absent, so tests can watch setUp() create
        // the one and find the other only when a test writes it.
        for (const QString& dir : {m_exe, m_defaults, m_home})
            QVERIFY(QDir().mkpath(dir));
        setEnv("HOME", m_home);
        // As the expected paths show, XDG_DATA_HOME places the per-user folder at data/paramconfig
        // and XDG_CONFIG_DIRS the site folder at etc-xdg/paramconfig. XDG_CONFIG_HOME is kept
        // inside home, apart from the site.
        setEnv("XDG_DATA_HOME", path(QStringLiteral("data")));
        setEnv("XDG_CONFIG_HOME", path(QStringLiteral("home/.config")));
        setEnv("XDG_CONFIG_DIRS", path(QStringLiteral("etc-xdg")));
        // The installed defaults, readable by everybody as a package leaves them.
        for (const QString& name : AppDirFiles()) {
            const QString file = QDir(m_defaults).filePath(name);
            // Each default holds "default " followed by its own name, so a copy can be told byte
            // for byte from a user's file or from another default.
            QVERIFY(WriteBytes(file, "default " + name.toUtf8()));
            // Giving the sources mode 0644 lets tests show that the copies are narrowed to 0600
            // rather than keeping their source mode.
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                    QFile::ReadOther));
        }
    }
    void cleanup()
    {
        // Puts back each recorded value before the root, and with it every file of the test, is
        // removed.
        for (auto it = m_env.cbegin(); it != m_env.cend(); ++it)
            qputenv(it.key().toLatin1().constData(), it.value());
        m_env.clear();
        m_root.reset();
    }

    void portableWhenConfigLiesBesideTheExecutable()
    {
        // A Config.ini beside the executable selects portable mode even though a site file is also
        // present.
        QVERIFY(WriteBytes(QDir(m_exe).filePath(QStringLiteral("Config.ini")), "[Server]\nDBMod=2\n"));
        QVERIFY(QDir().mkpath(m_siteFolder));
        QVERIFY(WriteBytes(QDir(m_siteFolder).filePath(QStringLiteral("Config.ini")),
                           "[Site]\nDatabase=/srv/shared.db\n"));

        const AppDirSetup setup = setUp();

        QCOMPARE(setup.mode, AppDirMode::Portable);
        QCOMPARE(setup.directory, m_exe);
        QVERIFY(setup.reason.isEmpty());
        QCOMPARE(AppDirectory(), m_exe);
        // Nothing of the machine is looked at or laid out.
        QVERIFY(setup.siteConfig.isEmpty());
        // Portable mode creates no per-user folder and ignores the site file. Both the database
        // path and the proposed document path resolve inside the executable folder.
        QVERIFY(!QFileInfo::exists(m_userData));
        QCOMPARE(SqliteDatabasePath(), AppFilePath(QStringLiteral("ParamConfig.db")));
        QCOMPARE(DocumentFilePath(QStringLiteral("setting09122025.txt")),
                 AppFilePath(QStringLiteral("setting09122025.txt")));
    }

    void firstStartLaysOutTheUserDataFolder()
    {
        const AppDirSetup setup = setUp();

        QCOMPARE(setup.mode, AppDirMode::PerUser);
        QCOMPARE(setup.directory, m_userData);
        QVERIFY2(setup.reason.isEmpty(), qPrintable(setup.reason));
        QCOMPARE(AppDirectory(), m_userData);
        // On a first start every file of AppDirFiles() is laid out, listed in that order.
        QCOMPARE(setup.laidOut, AppDirFiles());
        for (const QString& name : AppDirFiles()) {
            QCOMPARE(userFile(name), "default " + name.toUtf8());
            // Copies are owner read/write only (0600) although the defaults were 0644, and the
            // folder itself is 0700.
            QCOMPARE(Mode(QDir(m_userData).filePath(name)), QFile::ReadOwner | QFile::WriteOwner);
        }
        QCOMPARE(Mode(m_userData), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // No temporary file left; the template's record beside the files.
        QCOMPARE(DirEntries(m_userData).size(), AppDirFiles().size() + 1);
        QVERIFY(QFileInfo(QDir(m_userData).filePath(QLatin1String(kTemplateRecordName))).isFile());
        // SqliteDatabasePath returns native separators, hence the conversion of the expected path.
        QCOMPARE(SqliteDatabasePath(), QDir::toNativeSeparators(QDir(m_userData).filePath("ParamConfig.db")));
    }

    // Without XDG_DATA_HOME the data folder lies in ~/.local/share: the
    // folders the first start creates on the way are the user's only, those
    // that were there keep their mode.
    void foldersCreatedOnTheWayAreOwnerOnly()
    {
        // Without XDG_DATA_HOME the data folder falls to HOME/.local/share. HOME is set to 0777
        // minus group and other write, that is 0755.
        unsetEnv("XDG_DATA_HOME");
        QVERIFY(QFile::setPermissions(m_home, kModeBits & ~(QFile::WriteGroup | QFile::WriteOther)));

        const AppDirSetup setup = setUp();

        QVERIFY2(setup.reason.isEmpty(), qPrintable(setup.reason));
        QCOMPARE(setup.directory, QDir(m_home).filePath(QStringLiteral(".local/share/paramconfig")));
        const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        // Every folder the start creates gets 0700, while HOME, which already existed, keeps its
        // 0755.
        for (const char* folder : {".local", ".local/share", ".local/share/paramconfig"})
            QCOMPARE(Mode(QDir(m_home).filePath(QString::fromLatin1(folder))), ownerOnly);
        QCOMPARE(Mode(m_home), kModeBits & ~(QFile::WriteGroup | QFile::WriteOther));
    }

    // Each start lays out again what the user lost, and only that.
    void laterStartsRestoreMissingFilesAndKeepTheOthers_data()
    {
        QTest::addColumn<QStringList>("lost");
        // Index 1 of AppDirFiles() is the template, which these tests handle apart from the other
        // files.
        const QString templateName = AppDirFiles().at(1);
        QTest::newRow("nothing") << QStringList();
        QTest::newRow("the database") << QStringList{QStringLiteral("ParamConfig.db")};
        QTest::newRow("the template") << QStringList{templateName};
        QTest::newRow("Config.ini") << QStringList{QStringLiteral("Config.ini")};
        QTest::newRow("all three") << AppDirFiles();
    }
    void laterStartsRestoreMissingFilesAndKeepTheOthers()
    {
        QFETCH(QStringList, lost);
        QVERIFY(setUp().reason.isEmpty());
        for (const QString& name : AppDirFiles()) {
            // The template is left at its default, so in every row its expected bytes are the
            // default ones whether it was lost or not.
            if (name != AppDirFiles().at(1))
                QVERIFY(WriteBytes(QDir(m_userData).filePath(name), "the user's " + name.toUtf8()));
        }
        for (const QString& name : lost)
            QVERIFY(QFile::remove(QDir(m_userData).filePath(name)));

        const AppDirSetup again = setUp();

        QVERIFY2(again.reason.isEmpty(), qPrintable(again.reason));
        // Exactly the removed files are laid out again, in AppDirFiles() order; the kept ones keep
        // the user's bytes, and every file ends up 0600.
        QCOMPARE(again.laidOut, lost);
        for (const QString& name : AppDirFiles()) {
            const bool kept = !lost.contains(name) && name != AppDirFiles().at(1);
            QCOMPARE(userFile(name), (kept ? "the user's " : "default ") + name.toUtf8());
            QCOMPARE(Mode(QDir(m_userData).filePath(name)), QFile::ReadOwner | QFile::WriteOwner);
        }
    }

    // A Config.ini deleted while the program runs: the next single-key write
    // starts from the default one (the site's when there is one), so the next
    // start still finds the embedded database selected.
    void keyWriteToALostConfigLaysDownTheDefault_data()
    {
        QTest::addColumn<bool>("site");
        QTest::newRow("installed default") << false;
        QTest::newRow("site configuration") << true;
    }
    void keyWriteToALostConfigLaysDownTheDefault()
    {
        QFETCH(bool, site);
        // The site file uses CRLF and the installed default uses LF. The expected results show the
        // added key follows the line endings of the file the write starts from.
        const QByteArray siteIni = "[Server]\r\nDBMod=2\r\n[Station]\r\nSPWS=1\r\n";
        if (site) {
            QVERIFY(QDir().mkpath(m_siteFolder));
            QVERIFY(WriteBytes(QDir(m_siteFolder).filePath(QStringLiteral("Config.ini")), siteIni));
        } else {
            QVERIFY(
                WriteBytes(QDir(m_defaults).filePath(QStringLiteral("Config.ini")), "[Server]\nDBMod=2\n"));
        }
        QVERIFY(setUp().reason.isEmpty());
        const QString config = QDir(m_userData).filePath(QStringLiteral("Config.ini"));
        // Removing the user's Config.ini after setup stands for a deletion while the program runs.
        QVERIFY(QFile::remove(config));

        QString error;
        QVERIFY2(WriteConfigString(ConfigKeys::PathSection, ConfigKeys::DevicePath,
                                   QStringLiteral("/media/L"), &error),
                 qPrintable(error));

        const QByteArray expected = site ? siteIni + "[Path]\r\nDevice Path=/media/L\r\n"
                                         : QByteArray("[Server]\nDBMod=2\n[Path]\nDevice Path=/media/L\n");
        QCOMPARE(ReadAll(config), expected);
        QCOMPARE(Mode(config), QFile::ReadOwner | QFile::WriteOwner);
        // The rewritten file counts as present, so the next start lays out nothing and leaves its
        // bytes unchanged.
        QVERIFY(setUp().laidOut.isEmpty());
        QCOMPARE(ReadAll(config), expected);
    }

    // A newer template from an upgrade reaches users whose copy is still the
    // default they were given; an edited copy, or one whose origin is not
    // known, stays.
    void templateFollowsANewerDefault_data()
    {
        QTest::addColumn<QString>("before"); // "untouched", "edited", "no record"
        QTest::addColumn<bool>("follows");
        QTest::newRow("untouched default") << "untouched" << true;
        QTest::newRow("edited by the user") << "edited" << false;
        QTest::newRow("laid out without a record") << "no record" << false;
    }
    void templateFollowsANewerDefault()
    {
        QFETCH(QString, before);
        QFETCH(bool, follows);
        const QString templateName = AppDirFiles().at(1);
        QVERIFY(setUp().reason.isEmpty());
        const QString copy = QDir(m_userData).filePath(templateName);
        const QString record = QDir(m_userData).filePath(QLatin1String(kTemplateRecordName));
        // An edited copy keeps its record but no longer matches it. Without the record, as below,
        // the copy's origin cannot be told.
        if (before == QLatin1String("edited"))
            QVERIFY(WriteBytes(copy, "the user's own template"));
        if (before == QLatin1String("no record")) {
            QVERIFY(QFile::remove(record));
            QVERIFY(WriteBytes(copy, "an older default"));
        }
        const QByteArray mine = userFile(templateName);
        // Writing a new default stands for an upgrade; only an untouched copy whose record is
        // present gets replaced.
        QVERIFY(WriteBytes(QDir(m_defaults).filePath(templateName), "newer default template"));

        const AppDirSetup upgraded = setUp();

        QVERIFY2(upgraded.reason.isEmpty(), qPrintable(upgraded.reason));
        QCOMPARE(upgraded.laidOut, follows ? QStringList{templateName} : QStringList());
        QCOMPARE(userFile(templateName), follows ? QByteArray("newer default template") : mine);
        QCOMPARE(Mode(copy), QFile::ReadOwner | QFile::WriteOwner);
        // Followed once; the next upgrade is followed again from the new record.
        if (follows) {
            QVERIFY(WriteBytes(QDir(m_defaults).filePath(templateName), "newest"));
            // The record written when the copy followed lets this next upgrade be recognised as
            // untouched too.
            QCOMPARE(setUp().laidOut, QStringList{templateName});
            QCOMPARE(userFile(templateName), QByteArray("newest"));
        }
    }

    void incompleteDefaultsAreReportedAndTriedAgain()
    {
        const QString templateName = AppDirFiles().at(1);
        // Moving the template away leaves the defaults incomplete; it is moved back below for the
        // retry.
        QVERIFY(QFile::rename(QDir(m_defaults).filePath(templateName), path(QStringLiteral("aside"))));

        const AppDirSetup failed = setUp();

        // The reason names the missing default in native form, and no Config.ini has been laid
        // out.
        QVERIFY(failed.reason.contains(QDir::toNativeSeparators(QDir(m_defaults).filePath(templateName))));
        QVERIFY(!QFileInfo::exists(QDir(m_userData).filePath(QStringLiteral("Config.ini"))));

        QVERIFY(QFile::rename(path(QStringLiteral("aside")), QDir(m_defaults).filePath(templateName)));
        const AppDirSetup retried = setUp();

        QVERIFY2(retried.reason.isEmpty(), qPrintable(retried.reason));
        // The test expects the retry to lay out only the template and Config.ini. Whatever the
        // failed start had already laid out is kept and not counted again.
        QCOMPARE(retried.laidOut, (QStringList{templateName, QStringLiteral("Config.ini")}));
    }

    void unusableDataFolderIsReported()
    {
        // A file where the data folder's parent should be: no one can create it, root neither.
        QVERIFY(WriteBytes(path(QStringLiteral("blocked")), "a file"));
        setEnv("XDG_DATA_HOME", path(QStringLiteral("blocked")));

        const AppDirSetup setup = setUp();

        // The mode is still per-user; only the reason carries the failure, naming the folder that
        // could not be created.
        QCOMPARE(setup.mode, AppDirMode::PerUser);
        QVERIFY(setup.reason.contains(QDir::toNativeSeparators(path(QStringLiteral("blocked/paramconfig")))));
    }

    void siteConfiguration_data()
    {
        QTest::addColumn<QString>("siteFolder");
        QTest::addColumn<QByteArray>("siteIni");
        QTest::addColumn<QString>("database"); // relative to the temporary root; empty: the user's own

        const QString site = QStringLiteral("etc-xdg/paramconfig");
        // %1 is replaced by the temporary root, so this absolute database path lands inside it.
        QTest::newRow("shared file, absolute path")
            << site << QByteArray("[Server]\nDBMod=2\n[Site]\nDatabase=%1/srv/ParamConfig.db\n")
            << QStringLiteral("srv/ParamConfig.db");
        // A lower-case [site] still counts as the site section, and a relative Database value
        // resolves against the site folder.
        QTest::newRow("shared file, relative to the site folder")
            << site << QByteArray("[Server]\r\nDBMod=2\r\n[site]\r\nDatabase=shared.db\r\n")
            << site + QStringLiteral("/shared.db");
        // A Database key that is missing or holds only blanks leaves the user's own database in
        // use.
        QTest::newRow("no shared file: settings only")
            << site << QByteArray("[Server]\nDBMod=2\n[Station]\nSPWS=1\n") << QString();
        QTest::newRow("blank shared file") << site << QByteArray("[Site]\nDatabase=  \n") << QString();
        // A Config.ini in the user's own configuration folder is not taken as a site file, even
        // with a Database key.
        QTest::newRow("the user's own configuration folder is no site")
            << QStringLiteral("home/.config/paramconfig") << QByteArray("[Site]\nDatabase=/srv/x.db\n")
            << QString();
    }
    void siteConfiguration()
    {
        QFETCH(QString, siteFolder);
        QFETCH(QByteArray, siteIni);
        QFETCH(QString, database);
        siteIni.replace("%1", m_root->path().toUtf8());
        const QString siteFile = path(siteFolder + QStringLiteral("/Config.ini"));
        QVERIFY(QDir().mkpath(QFileInfo(siteFile).path()));
        QVERIFY(WriteBytes(siteFile, siteIni));
        // Only folders under the XDG_CONFIG_DIRS root count as site folders here.
        const bool isSite = siteFolder.startsWith(QLatin1String("etc-xdg"));

        const AppDirSetup setup = setUp();

        QVERIFY2(setup.reason.isEmpty(), qPrintable(setup.reason));
        QCOMPARE(setup.siteConfig, isSite ? siteFile : QString());
        QCOMPARE(SiteConfigPath(), setup.siteConfig);
        // The site's settings are the user's starting point.
        QCOMPARE(userFile(QStringLiteral("Config.ini")), isSite ? siteIni : QByteArray("default Config.ini"));
        // With no shared database the user's ParamConfig.db is used; otherwise the resolved shared
        // path is used, both in native separators.
        QCOMPARE(SqliteDatabasePath(),
                 QDir::toNativeSeparators(database.isEmpty() ? QDir(m_userData).filePath("ParamConfig.db")
                                                             : path(database)));
        // A shared database is never made by the program.
        if (!database.isEmpty())
            QVERIFY(!QFileInfo::exists(path(database)));
    }

    // The site file is read on every start: pointing users at a shared file
    // later reaches those whose folder was laid out before.
    void siteChangesReachExistingUsers()
    {
        QVERIFY(setUp().reason.isEmpty());
        QVERIFY(QDir().mkpath(m_siteFolder));
        QVERIFY(WriteBytes(QDir(m_siteFolder).filePath(QStringLiteral("Config.ini")),
                           "[Site]\nDatabase=/srv/paramconfig/ParamConfig.db\n"));

        const AppDirSetup setup = setUp();

        // Nothing is laid out again and the user's Config.ini keeps its default bytes, yet the
        // database path follows the site file read on this start.
        QVERIFY(setup.laidOut.isEmpty());
        QCOMPARE(userFile(QStringLiteral("Config.ini")), "default Config.ini");
        QCOMPARE(SqliteDatabasePath(),
                 QDir::toNativeSeparators(QStringLiteral("/srv/paramconfig/ParamConfig.db")));
    }

    // A Config.ini a Windows program wrote in the site's code page reads as
    // that code page, and a write keeps it.
    void siteCodePageReadsTheUsersFile()
    {
        QVERIFY(QDir().mkpath(m_siteFolder));
        QVERIFY(
            WriteBytes(QDir(m_siteFolder).filePath(QStringLiteral("Config.ini")), "[Site]\nCodePage=GBK\n"));
        QVERIFY(setUp().reason.isEmpty());
        // The site's CodePage value is reported as written.
        QCOMPARE(SiteCodePage(), QStringLiteral("GBK"));
        const QString config = QDir(m_userData).filePath(QStringLiteral("Config.ini"));
        // The user's file is written directly in the site's code page, with non-ASCII bytes in the
        // path and CRLF lines.
        QVERIFY(WriteBytes(config, "[Path]\r\nDevice Path=/media/\xd3\xc3\xbb\xa7\r\n"));

        // Reading decodes those bytes with the site code page into the text the test spells in
        // Unicode.
        QCOMPARE(ReadConfigString(ConfigKeys::PathSection, ConfigKeys::DevicePath),
                 QStringLiteral("/media/用户"));
        QVERIFY(WriteConfigString(ConfigKeys::PathSection, ConfigKeys::LastProfilePath,
                                  QStringLiteral("/用户.txt")));
        // The write encodes the new value in the same code page. It leaves the existing line as it
        // was and ends the added line with CRLF.
        QCOMPARE(ReadAll(config), QByteArray("[Path]\r\nDevice Path=/media/\xd3\xc3\xbb\xa7\r\n"
                                             "Last Profile Path=/\xd3\xc3\xbb\xa7.txt\r\n"));
    }

    void savesProposedInTheDocumentsFolder_data()
    {
        QTest::addColumn<bool>("documentsExists");
        QTest::newRow("documents folder") << true;
        QTest::newRow("no documents folder: home") << false;
    }
    void savesProposedInTheDocumentsFolder()
    {
        QFETCH(bool, documentsExists);
        const QString documents = QDir(m_home).filePath(QStringLiteral("Documents"));
        if (documentsExists)
            QVERIFY(QDir().mkpath(documents));
        QVERIFY(setUp().reason.isEmpty());

        // The proposed save path lies in HOME/Documents when that folder exists, and otherwise in
        // HOME itself, in native separators.
        QCOMPARE(DocumentFilePath(QStringLiteral("setting09122025.txt")),
                 QDir::toNativeSeparators((documentsExists ? documents : m_home) +
                                          QStringLiteral("/setting09122025.txt")));
    }
};

QTEST_GUILESS_MAIN(TestAppDirChoice)
#include "test_appdir.moc"
