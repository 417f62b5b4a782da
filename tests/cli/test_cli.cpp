/*
 * Runs the command-line program as a separate process inside a fresh CliAppDir for each test,
 * checking its exit status, what it prints on each stream, and what it leaves on disk and in a
 * FixtureDatabase opened on the directory's ParamConfig.db. init() lays out the directory with the
 * workbook template and writes the worked-example profile. Tests that need operators call
 * makeDatabase() first, and asOperator() appends the sign-in flags and sends the password on
 * standard input. Environment variables set with qputenv reach the child because
 * CliAppDir::start() begins from the system environment, so each is unset again once its run is
 * over.
 */
#include "CliProcess.h"
#include "FixtureDatabase.h"
#include "TestFiles.h"
#include "WorkedExample.h"
#include "upload/UploadHistory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

using namespace paramconfig;

namespace {

// The operator makeDatabase() adds with kPassword, and the one asOperator() signs in as.
const QString kOperator = QStringLiteral("002");
const QByteArray kPassword = "2468";

// Program output decoded as UTF-8, for comparing with QString literals.
QString Text(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

// A profile that reads but fails the check: it records nothing.
const QByteArray kRecordsNothing = "Stop mode:automatic\r\r\nlanguage:English\r\r\n";

} // namespace

// paramconfig-cli as a script runs it, in an application directory of its
// own: what it prints, its exit status, and what it leaves in files and in
// the database the window reads.
class TestCli : public QObject
{
    Q_OBJECT

private:
    // Recreated for every test by init(), so no test sees another's files.
    std::unique_ptr<CliAppDir> m_dir;
    // Opened only by tests that call makeDatabase(); it works on the same database file the
    // program uses.
    std::unique_ptr<FixtureDatabase> m_db;
    // Path of the worked example in the directory; onlyApprovedProfilesReachALogger rewrites that
    // file's content in place.
    QString m_profile;

    // The worked example as a profile in the application directory.
    QString exampleProfile() const
    {
        // Returns an empty path if the file could not be written.
        return m_dir->writeFile(QStringLiteral("example.txt"), WorkedExampleBytes());
    }

    // Besides kOperator, 003 serves the row where the password the account was given is typed, and
    // 004, whose password is eight characters, the row that types a longer one starting with it.
    void makeDatabase()
    {
        m_db = std::make_unique<FixtureDatabase>(m_dir->filePath(QStringLiteral("ParamConfig.db")));
        QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
        QVERIFY(m_db->addOperator(kOperator, QStringLiteral("Jane"), QString::fromLatin1(kPassword), 2));
        QVERIFY(m_db->addOperator(QStringLiteral("003"), QStringLiteral("Ann"), QStringLiteral("580264"), 2));
        QVERIFY(
            m_db->addOperator(QStringLiteral("004"), QStringLiteral("Bo"), QStringLiteral("Bravo#20"), 2));
    }

    // The list is taken by value, so the caller's copy is left unchanged; the password is followed
    // by a newline, as a typed line would be.
    CliRun asOperator(QStringList arguments, const QByteArray& password = kPassword)
    {
        arguments << QStringLiteral("--operator") << kOperator << QStringLiteral("--password-stdin");
        return m_dir->run(arguments, password + '\n');
    }

private slots:
    void init()
    {
        // With the template, so the workbook tests find it.
        m_dir = std::make_unique<CliAppDir>(true);
        QVERIFY(m_dir->ok());
        m_profile = exampleProfile();
    }
    void cleanup()
    {
        // The database handle is dropped before the directory holding its file is removed.
        m_db.reset();
        m_dir.reset();
    }

    // Lists the program's shared libraries with ldd, and skips the test where ldd cannot be run to
    // its end.
    void linksNoWindowLibrary()
    {
        // A script runs it where no display is: it must not even load one.
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {m_dir->program()});
        if (!ldd.waitForFinished())
            QSKIP("ldd is not available");
        const QString libraries = Text(ldd.readAllStandardOutput());
        // Core must appear, or the absence of the others below would show nothing.
        QVERIFY2(libraries.contains(QStringLiteral("libQt6Core")), qPrintable(libraries));
        QVERIFY2(!libraries.contains(QStringLiteral("libQt6Gui")), qPrintable(libraries));
        QVERIFY2(!libraries.contains(QStringLiteral("libQt6Widgets")), qPrintable(libraries));
        // Nor the network library and the dozen it brings, loaded at every start for nothing.
        QVERIFY2(!libraries.contains(QStringLiteral("libQt6Network")), qPrintable(libraries));
    }

    // Commands that touch no database load no server client: the dynamic
    // loader, asked to tell every library it loads (dlopen too), names none.
    void offlineCommandsLoadNoServerClient()
    {
        // LD_DEBUG=files makes the glibc loader report each library it opens on standard error,
        // dlopen included; the scope guard unsets it even when a check below returns early.
        qputenv("LD_DEBUG", "files");
        const auto restore = qScopeGuard([] { qunsetenv("LD_DEBUG"); });
        const QList<QStringList> commands = {
            {QStringLiteral("check"), m_profile},
            {QStringLiteral("workbook"), m_profile, QStringLiteral("-o"),
             m_dir->filePath(QStringLiteral("b.xlsx"))},
        };
        for (const QStringList& arguments : commands) {
            const CliRun run = m_dir->run(arguments);
            QCOMPARE(run.status, 0);
            // Without the loader's report, the absence of the client library would prove nothing.
            QVERIFY2(run.err.contains("libQt6Core"), "the loader told nothing");
            // Neither the PostgreSQL client library nor Qt's PostgreSQL driver plugin may appear
            // in the loader's report.
            QVERIFY2(!run.err.contains("libpq") && !run.err.contains("qsqlpsql"),
                     qPrintable(arguments.first()));
        }
    }

    void exitStatuses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // Each row gives the exact texts expected on standard output and standard error, an empty
        // QString meaning nothing printed; a usage error gives 2, failed work gives 1.
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0
                                 << QStringLiteral("paramconfig-cli 1.0\n") << QString();
        QTest::newRow("no command") << QStringList() << 2 << QString()
                                    << QStringLiteral("paramconfig-cli: No command given.\n"
                                                      "Try 'paramconfig-cli --help'.\n");
        QTest::newRow("missing profile")
            << QStringList{QStringLiteral("show"), QStringLiteral("nowhere.txt")} << 1 << QString()
            << QStringLiteral("paramconfig-cli: Profile load failed! nowhere.txt does not exist.\n");
    }
    void exitStatuses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // No input and the default time-out.
        const CliRun run = m_dir->run(arguments);
        // Rules out a crash or time-out being taken for the expected status.
        QVERIFY(run.finished);
        QCOMPARE(run.status, status);
        QCOMPARE(Text(run.out), out);
        QCOMPARE(Text(run.err), err);
    }

    void checksProfiles_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said"); // on standard output for ok, standard error otherwise

        // The worked example passes; every other row must fail with status 1.
        QTest::newRow("the worked example") << WorkedExampleBytes() << 0 << QStringLiteral(": ok\n");
        QTest::newRow("records nothing")
            << kRecordsNothing << 1
            << QStringLiteral(
                   ": Record Type: Please choose at least one record type: Temperature or Humidity!\n");
        // Only the start of the message: the rest names the absent path, which is checked
        // separately.
        QTest::newRow("missing") << QByteArray() << 1 << QStringLiteral(": Profile load failed! ");
        // Ten bytes with NULs inside, so the length is passed explicitly; without it the literal
        // would end at the first NUL.
        QTest::newRow("binary") << QByteArray("\x7f"
                                              "ELF\x02\x01\x01\0\0\0",
                                              10)
                                << 1
                                << QStringLiteral(
                                       ": Profile load failed! Line 1 of the profile cannot be read");
        // Two thousand copies of a valid profile, refused for its size alone; only the end of the
        // message is matched.
        QTest::newRow("enormous") << WorkedExampleBytes().repeated(2000) << 1
                                  << QStringLiteral("bytes long, far too large for a settings text.\n");
    }
    void checksProfiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        QFETCH(QString, said);
        // No bytes means a path to a file that is never created.
        const QString path = bytes.isEmpty() ? m_dir->filePath(QStringLiteral("none.txt"))
                                             : m_dir->writeFile(QStringLiteral("p.txt"), bytes);
        const CliRun run = m_dir->run({QStringLiteral("check"), path});
        QVERIFY(run.finished);
        QCOMPARE(run.status, status);
        // Success is reported on standard output and failure on standard error, and either report
        // names the profile's path.
        const QString where = Text(status == 0 ? run.out : run.err);
        QVERIFY2(where.contains(said), qPrintable(where));
        QVERIFY2(where.contains(path), qPrintable(where));
    }

    // Every path given is checked even after a failure: the bad one given twice yields two
    // messages, the good one still gets its ok line, and the status is 1 since one failed.
    void checksEveryProfileGiven()
    {
        const QString bad = m_dir->writeFile(QStringLiteral("bad.txt"), kRecordsNothing);
        // The good profile sits between the two bad ones, so checking goes on past a failure in
        // either direction.
        const CliRun run = m_dir->run({QStringLiteral("check"), bad, m_profile, bad});
        QCOMPARE(run.status, 1);
        QCOMPARE(Text(run.out), m_profile + QStringLiteral(": ok\n"));
        QCOMPARE(run.err.count("bad.txt: Record Type"), 2);
    }

    void showsInWordsAndJson()
    {
        const CliRun words = m_dir->run({QStringLiteral("show"), m_profile});
        QCOMPARE(words.status, 0);
        // Each expected line must appear somewhere in the text report; indented lines are details
        // under a heading.
        for (const char* line :
             {"Time zone: (UTC+08:00)\n", "Record Type: Temperature (C), Humidity\n",
              "Output format: PDF, CSV\n", "  Trip description: New York to Canada\n",
              "Monitor a maximum of: 90 days\n", "Begin after a delay of: 30 minutes\n",
              "  Alarm 3: Above 25.0 C, Instantly after 1 times\n",
              "Alarms for humidity:\n  Alarm 1: Above 80.0 RH%, Accumulative after 120 minutes\n"})
            QVERIFY2(words.out.contains(line), line);
        QVERIFY(!words.out.contains("USB Name")); // a header line not shown in the report

        // The same profile as JSON; numbers such as recordingDays arrive as strings.
        const CliRun json = m_dir->run({QStringLiteral("show"), QStringLiteral("--json"), m_profile});
        QCOMPARE(json.status, 0);
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(json.out, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(o[QStringLiteral("timeZone")].toString(), QStringLiteral("(UTC+08:00)"));
        QCOMPARE(o[QStringLiteral("recordingDays")].toString(), QStringLiteral("90"));
        QCOMPARE(o[QStringLiteral("temperatureAlarms")].toArray().size(), 3);
        // The first humidity alarm's time is the 120 the text report shows in minutes.
        QCOMPARE(o[QStringLiteral("humidityAlarms")][0][QStringLiteral("time")].toString(),
                 QStringLiteral("120"));
        QCOMPARE(
            o[QStringLiteral("pdf")][QStringLiteral("tripDescription")][QStringLiteral("shown")].toBool(),
            true);
    }

    // A directory argument is read as the SETTING.txt inside it.
    void showsWhatALoggerHolds()
    {
        // Given the drive, its SETTING.txt; a drive without one says which file is missing.
        const QString drive = m_dir->filePath(QStringLiteral("stick"));
        QVERIFY(QDir().mkpath(drive));
        const CliRun empty = m_dir->run({QStringLiteral("show"), drive});
        QCOMPARE(empty.status, 1);
        QVERIFY2(empty.err.contains("SETTING.txt does not exist."), empty.err.constData());
        QVERIFY(QFile::copy(m_profile, drive + QStringLiteral("/SETTING.txt")));
        const CliRun run = m_dir->run({QStringLiteral("show"), drive});
        QCOMPARE(run.status, 0);
        // Once copied there, the report equals that of the file named directly.
        QCOMPARE(run.out, m_dir->run({QStringLiteral("show"), m_profile}).out);
    }

    void writesTheUploadsBytes()
    {
        // With --at set to kWorkedExampleUtc the text must equal WorkedExampleBytes() exactly.
        const QStringList at = {QStringLiteral("--at"), kWorkedExampleUtc.toString(Qt::ISODate)};
        // Without -o the text goes to standard output.
        const CliRun out = m_dir->run(QStringList{QStringLiteral("text"), m_profile} + at);
        QCOMPARE(out.status, 0);
        QCOMPARE(out.out, WorkedExampleBytes());

        const QString file = m_dir->filePath(QStringLiteral("out/SETTING.txt"));
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("out"))));
        const CliRun written =
            m_dir->run(QStringList{QStringLiteral("text"), m_profile, QStringLiteral("-o"), file} + at);
        QCOMPARE(written.status, 0);
        // With -o nothing is printed.
        QVERIFY(written.out.isEmpty());
        QCOMPARE(ReadAll(file), WorkedExampleBytes());
        // Only the file: no temporary file left beside it.
        QCOMPARE(QDir(m_dir->filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("SETTING.txt")});
    }

    void refusesTexts_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("said");
        // Three grounds for refusal: a profile that fails the check, a target that is the
        // program's own Config.ini, and a folder that does not exist.
        QTest::newRow("a profile that fails the check")
            << kRecordsNothing << QStringLiteral("new.txt") << QStringLiteral("Record Type: Please choose");
        QTest::newRow("onto the program's own file")
            << WorkedExampleBytes() << QStringLiteral("Config.ini") << QStringLiteral("Config.ini");
        QTest::newRow("into a folder that is not there")
            << WorkedExampleBytes() << QStringLiteral("no/such/folder.txt") << QStringLiteral("Save failed!");
    }
    void refusesTexts()
    {
        QFETCH(QByteArray, profile);
        QFETCH(QString, output);
        QFETCH(QString, said);
        const QString path = m_dir->writeFile(QStringLiteral("p.txt"), profile);
        const QString target = m_dir->filePath(output);
        // The target's bytes before the run; of the three targets only Config.ini exists
        // beforehand.
        const QByteArray before = ReadAll(target);
        const CliRun run = m_dir->run({QStringLiteral("text"), path, QStringLiteral("-o"), target});
        QCOMPARE(run.status, 1);
        // Status 1 and the row's reason on standard error.
        QVERIFY2(Text(run.err).contains(said), run.err.constData());
        // A refused run leaves the target byte for byte as it was, and creates no file where there
        // was none.
        QCOMPARE(ReadAll(target), before);
        QCOMPARE(QFileInfo::exists(target), !before.isEmpty());
    }

    void writesWorkbooks_data()
    {
        // older adds --older; its row name says the workbook then holds temperature only.
        QTest::addColumn<bool>("older");
        QTest::newRow("full") << false;
        QTest::newRow("temperature only") << true;
    }
    void writesWorkbooks()
    {
        QFETCH(bool, older);
        const QString file = m_dir->filePath(QStringLiteral("book.xlsx"));
        QStringList arguments = {QStringLiteral("workbook"), m_profile, QStringLiteral("-o"), file};
        if (older)
            arguments << QStringLiteral("--older");
        const CliRun run = m_dir->run(arguments);
        QCOMPARE(run.status, 0);
        QVERIFY2(run.err.isEmpty(), run.err.constData());
        // Only the first four bytes of the workbook are checked, not its contents.
        QVERIFY(ReadAll(file).startsWith("PK\x03\x04"));
    }

    void refusesAWorkbookWithoutTemplate()
    {
        // A second directory laid out without the template, beside the one init() made.
        CliAppDir bare(false);
        const QString profile = bare.writeFile(QStringLiteral("p.txt"), WorkedExampleBytes());
        const QString file = bare.filePath(QStringLiteral("book.xlsx"));
        const CliRun run = bare.run({QStringLiteral("workbook"), profile, QStringLiteral("-o"), file});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains("Unable to connect to Microsoft Excel"), run.err.constData());
        // No workbook file is left behind after the refusal.
        QVERIFY(!QFileInfo::exists(file));
    }

    // An upload whose process is stopped dead at any step (as kill -9 or a
    // power cut would) loses nothing: the device holds nothing new, or the
    // history holds a row for what it holds, completed at the next start.
    void aKilledUploadLosesNoRecord_data()
    {
        // point names the step at which the upload is stopped; onDevice says whether SETTING.txt
        // exists afterwards; outcome is the Outcome the completed history row must hold.
        QTest::addColumn<QByteArray>("point");
        QTest::addColumn<bool>("onDevice");
        QTest::addColumn<QString>("outcome");
        // Stopped before anything was written: the row records a failure with nothing on the
        // device.
        QTest::newRow("noted, not yet written")
            << QByteArray("upload-noted") << false << kUploadInterruptedNotThere;
        QTest::newRow("written, not yet read back")
            << QByteArray("upload-written") << true << kUploadConfiguredAfterInterruption;
        QTest::newRow("read back, not yet recorded")
            << QByteArray("upload-read-back") << true << kUploadConfiguredAfterInterruption;
        // Stopped after the row was recorded: the ordinary outcome, not the interrupted one.
        QTest::newRow("recorded, note not yet cleared")
            << QByteArray("upload-recorded") << true << kUploadConfigured;
    }
    void aKilledUploadLosesNoRecord()
    {
        QFETCH(QByteArray, point);
        QFETCH(bool, onDevice);
        QFETCH(QString, outcome);
        makeDatabase();
        const QString stick = m_dir->filePath(QStringLiteral("stick"));
        QVERIFY(QDir().mkpath(stick));
        // Set only for this run: the child inherits it through the system environment, and the
        // later runs start without it.
        qputenv("PARAMCONFIG_FAULT_POINT", point);
        const CliRun killed =
            asOperator({QStringLiteral("upload"), m_profile, stick, QStringLiteral("--any-folder")});
        qunsetenv("PARAMCONFIG_FAULT_POINT");
        // finished is false, so the process did not exit normally on its own.
        QVERIFY2(!killed.finished, "the upload was stopped at its fault point");
        const QString target = stick + QStringLiteral("/SETTING.txt");
        QCOMPARE(QFileInfo::exists(target), onDevice);

        // The next start completes the row from what the device holds.
        QCOMPARE(asOperator({QStringLiteral("history")}).status, 0);
        // The hash of what is on the device, which the completed row must carry.
        const QString sha256 =
            onDevice ? QString::fromLatin1(
                           QCryptographicHash::hash(ReadAll(target), QCryptographicHash::Sha256).toHex())
                     : QString();
        const QStringList rows =
            m_db->joinedRows(QStringLiteral("select TargetPath, Ok, Outcome from UploadHistory"));
        // Compared as one '|'-joined string per row: exactly one row, with this path, this Ok flag
        // and this outcome.
        QCOMPARE(rows,
                 QStringList{QStringLiteral("%1|%2|%3").arg(target).arg(onDevice ? 1 : 0).arg(outcome)});
        if (onDevice)
            QCOMPARE(m_db->joinedRows(QStringLiteral("select Sha256 from UploadHistory")),
                     QStringList{sha256});
        // No UploadQueue.jsonl remains in the application directory once the row is completed.
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("UploadQueue.jsonl"))));
        // Another start finds nothing more to complete.
        QCOMPARE(asOperator({QStringLiteral("history")}).status, 0);
        // The second history run adds no second row.
        QCOMPARE(m_db->joinedRows(QStringLiteral("select count(*) from UploadHistory")), QStringList{"1"});
    }

    // The history names the file written by its absolute path, also where
    // the folder was given relative to the working directory.
    void uploadsForTheOperator_data()
    {
        // relative passes just "stick", which resolves against the working directory start() sets,
        // the application directory.
        QTest::addColumn<bool>("relative");
        QTest::newRow("absolute folder") << false;
        QTest::newRow("folder relative to the working directory") << true;
    }
    void uploadsForTheOperator()
    {
        QFETCH(bool, relative);
        makeDatabase();
        const QString stick = m_dir->filePath(QStringLiteral("stick"));
        QVERIFY(QDir().mkpath(stick));
        const CliRun run =
            asOperator({QStringLiteral("upload"), m_profile, relative ? QStringLiteral("stick") : stick,
                        QStringLiteral("--any-folder")});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.err.isEmpty(), run.err.constData());
        // Exact standard output text on success, with nothing on standard error.
        QCOMPARE(Text(run.out), QStringLiteral("Upload successed!\n"));

        // The row the window's history shows, naming the operator, and the sign-in in the log.
        const QByteArray written = ReadAll(stick + QStringLiteral("/SETTING.txt"));
        // Starts with the worked example's first line.
        QVERIFY(written.startsWith("Stop mode:automatic"));
        // Columns in this order; index 4, Ok, is not checked here.
        const QList<QVariantList> rows =
            m_db->rows(QStringLiteral("select UserId, UserName, TargetPath, ProfilePath, Ok, Outcome, Sha256 "
                                      "from UploadHistory"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toString(), kOperator);
        QCOMPARE(rows[0][1].toString(), QStringLiteral("Jane"));
        QCOMPARE(rows[0][2].toString(), stick + QStringLiteral("/SETTING.txt"));
        QCOMPARE(rows[0][3].toString(), m_profile);
        QCOMPARE(rows[0][5].toString(), QStringLiteral("configured"));
        // Sha256 is of the bytes actually on the device.
        QCOMPARE(rows[0][6].toString(),
                 QString::fromLatin1(QCryptographicHash::hash(written, QCryptographicHash::Sha256).toHex()));
        // One upload leaves exactly one log row, the sign-in, typed as coming from the command
        // line.
        const QList<QVariantList> log =
            m_db->rows(QStringLiteral("select UserId, OperTitle, OperType from LogOper"));
        QCOMPARE(log, (QList<QVariantList>{
                          {kOperator, QStringLiteral("Login system"), QStringLiteral("Command line")}}));

        // The history as the command line lists it and exports it.
        const CliRun history = asOperator({QStringLiteral("history")});
        QCOMPARE(history.status, 0);
        // History lines are tab-separated, with the operator's ID and name in one field.
        QVERIFY2(history.out.contains("\t002 Jane\t"), history.out.constData());
        QVERIFY(history.out.contains("\tconfigured\t"));
        // A --since date later than every row lists nothing.
        QVERIFY(
            asOperator({QStringLiteral("history"), QStringLiteral("--since"), QStringLiteral("2999-01-01")})
                .out.isEmpty());
        const QString csv = m_dir->filePath(QStringLiteral("history.csv"));
        const CliRun exported = asOperator({QStringLiteral("history"), QStringLiteral("--csv"), csv});
        QCOMPARE(exported.status, 0);
        const QByteArray csvBytes = ReadAll(csv);
        // The export begins with three fixed bytes before its rows.
        QVERIFY(csvBytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(csvBytes.contains("Jane"));
        // The export itself is logged, with CSV as its type and the path and row count as its
        // note.
        QCOMPARE(
            m_db->joinedRows(QStringLiteral("select UserId, OperType, OperMem from LogOper where OperTitle = "
                                            "'Upload history exported'")),
            QStringList{QStringLiteral("%1|CSV|%2; 1 row").arg(kOperator, csv)});
    }

    // The trail verified as a script runs it: the heads printed, status 1 and
    // the row named once a row is edited outside the program, and the last
    // rows removed found only against a head printed before.
    void verifiesTheTrail()
    {
        // Two uploads leave two rows in each of LogOper and UploadHistory, one sign-in per upload.
        makeDatabase();
        const QString stick = m_dir->filePath(QStringLiteral("stick"));
        QVERIFY(QDir().mkpath(stick));
        for (int i = 0; i < 2; ++i)
            QCOMPARE(asOperator({QStringLiteral("upload"), m_profile, stick, QStringLiteral("--any-folder")})
                         .status,
                     0);
        // verify needs no operator; each head given becomes one --head option.
        const auto verify = [this](const QStringList& heads = {}) {
            QStringList arguments{QStringLiteral("trail"), QStringLiteral("verify")};
            for (const QString& head : heads)
                arguments << QStringLiteral("--head") << head;
            return m_dir->run(arguments);
        };
        const CliRun intact = verify();
        QCOMPARE(intact.status, 0);
        QVERIFY2(intact.err.isEmpty(), intact.err.constData());
        // Captures LogOper's 64-hex-digit head; MultilineOption lets ^ and $ match at every line
        // of the output.
        const QRegularExpression logHead(QStringLiteral("^LogOper: 2 rows checked; head 2 ([0-9a-f]{64})$"),
                                         QRegularExpression::MultilineOption);
        const QRegularExpressionMatch printed = logHead.match(Text(intact.out));
        QVERIFY2(printed.hasMatch(), intact.out.constData());
        QVERIFY(intact.out.contains("\nUploadHistory: 2 rows checked; head 2 "));
        QVERIFY(intact.out.endsWith("The trail verified.\n"));

        // The last log row removed: no gap, but the head the desk signed
        // after writing it, which the database keeps, is gone; so is the
        // head printed.
        QVERIFY(m_db->exec(QStringLiteral("delete from LogOper where ChainSeq = 2")));
        const CliRun cut = verify();
        QCOMPARE(cut.status, 1);
        QVERIFY2(cut.err.contains("No row 2 is left where the head ") && cut.err.contains("signed"),
                 cut.err.constData());
        // Those removed too, and checked at another desk (no journal of this
        // one's): only a head printed before finds the cut.
        QVERIFY(m_db->exec(QStringLiteral("delete from WitnessHeads")));
        // start() keeps a PARAM_WITNESS_DIR already set, so this replaces the default witness
        // directory for the runs below.
        qputenv("PARAM_WITNESS_DIR", m_dir->filePath(QStringLiteral("another-desk")).toUtf8());
        const auto restore = qScopeGuard([] { qunsetenv("PARAM_WITNESS_DIR"); });
        QCOMPARE(verify().status, 0);
        // The head captured earlier names row 2, which is gone, and the report now counts one row.
        const CliRun truncated = verify({printed.captured(1)});
        QCOMPARE(truncated.status, 1);
        QVERIFY2(truncated.err.contains(printed.captured(1).toLatin1()), truncated.err.constData());
        QVERIFY(truncated.out.contains("LogOper: 1 row checked; head 1 "));

        // An edited field in a row still present is found by the chain itself, with no head given.
        QVERIFY(m_db->exec(
            QStringLiteral("update UploadHistory set Outcome = 'configured.' where ChainSeq = 2")));
        const CliRun edited = verify();
        QCOMPARE(edited.status, 1);
        QVERIFY2(edited.err.contains("UploadHistory: Row 2 was altered"), edited.err.constData());
        // Where the check stopped, and how far it got.
        QVERIFY2(edited.out.contains("\nUploadHistory: row 2 failed; 1 row before it checked; head 2 "),
                 edited.out.constData());
    }

    // A desk's witness journal as a script keeps it: the heads signed now,
    // and every later check held to them; another desk's handed over with
    // --witness counts too. Removing the last rows, which the chain alone
    // cannot tell, is then found.
    void witnessedHeadsHoldTheTrail()
    {
        makeDatabase();
        // Set to the directory start() would choose by default, where witness.jsonl is kept.
        qputenv("PARAM_WITNESS_DIR", m_dir->filePath(QStringLiteral("witness")).toUtf8());
        const auto restore = qScopeGuard([] { qunsetenv("PARAM_WITNESS_DIR"); });
        const QString stick = m_dir->filePath(QStringLiteral("stick"));
        QVERIFY(QDir().mkpath(stick));
        for (int i = 0; i < 2; ++i)
            QCOMPARE(asOperator({QStringLiteral("upload"), m_profile, stick, QStringLiteral("--any-folder")})
                         .status,
                     0);
        // Each upload signed the heads it left; witness tells them.
        const CliRun witnessed = m_dir->run({QStringLiteral("trail"), QStringLiteral("witness")});
        // witness prints each table's current head and where the journal is kept.
        QCOMPARE(witnessed.status, 0);
        QVERIFY2(witnessed.out.contains("\nUploadHistory: head 2 ") && witnessed.out.contains("Kept in "),
                 witnessed.out.constData());
        QCOMPARE(m_dir->run({QStringLiteral("trail"), QStringLiteral("verify")}).status, 0);

        // The heads the database keeps removed with the row: the journal holds.
        QVERIFY(m_db->exec(QStringLiteral("delete from UploadHistory where ChainSeq = 2")));
        QVERIFY(m_db->exec(QStringLiteral("delete from WitnessHeads")));
        const CliRun caught = m_dir->run({QStringLiteral("trail"), QStringLiteral("verify")});
        QCOMPARE(caught.status, 1);
        QVERIFY2(caught.err.contains("No row 2 is left where the head UploadHistory 2 "),
                 caught.err.constData());

        // The journal handed over as another desk's.
        const QString other = m_dir->filePath(QStringLiteral("other-desk.jsonl"));
        // Moving the journal away leaves this desk with none, so plain verify passes; handed back
        // with --witness, it catches the cut again.
        QVERIFY(QFile::rename(m_dir->filePath(QStringLiteral("witness/witness.jsonl")), other));
        QCOMPARE(m_dir->run({QStringLiteral("trail"), QStringLiteral("verify")}).status, 0);
        QCOMPARE(
            m_dir
                ->run({QStringLiteral("trail"), QStringLiteral("verify"), QStringLiteral("--witness"), other})
                .status,
            1);
    }

    // logged is the single LogOper title expected, empty for none; historyRows is the number of
    // UploadHistory rows expected.
    void refusesUploads_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("anyFolder");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("logged"); // the LogOper row's title, empty for none
        QTest::addColumn<int>("historyRows");

        QTest::newRow("wrong password")
            << kOperator << QByteArray("1357\n") << true << false
            << QStringLiteral("Password error, please re-enter!") << QStringLiteral("Login failed") << 0;
        // An ID that makeDatabase() never adds.
        QTest::newRow("unknown operator") << QStringLiteral("077") << kPassword + '\n'
                                          << true << false << QStringLiteral("Operator ID does not exist.")
                                          << QStringLiteral("Login failed") << 0;
        // A lock row is written before the run, so even the right password fails.
        QTest::newRow("a locked ID, right password")
            << kOperator << kPassword + '\n'
            << true << true << QStringLiteral("is locked after too many wrong passwords")
            << QStringLiteral("Login failed") << 0;
        // 003 still has the password it was given in makeDatabase(), so it must choose its own
        // first; no log row is written.
        QTest::newRow("the password an account is given")
            << QStringLiteral("003") << QByteArray("580264\n") << true << false
            << QStringLiteral("choose a password of your own first") << QString() << 0;
        // Never cut to its first eight characters, which are the right password.
        QTest::newRow("a password longer than any, its start right")
            << QStringLiteral("004") << QByteArray("Bravo#2026\n") << true << false
            << QStringLiteral("A password has at most 8 characters; the one typed is longer.") << QString()
            << 0;
        // Empty input: no line to read as the password.
        QTest::newRow("no password on standard input")
            << kOperator << QByteArray() << true << false << QStringLiteral("No password on standard input.")
            << QString() << 0;
        // Signed in, but a folder of this computer is no logger: refused, and kept in the history.
        QTest::newRow("a folder that is not a logger")
            << kOperator << kPassword + '\n'
            << false << false << QStringLiteral("Upload failed!") << QStringLiteral("Login system") << 1;
    }
    void refusesUploads()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, input);
        QFETCH(bool, anyFolder);
        QFETCH(bool, locked);
        QFETCH(QString, said);
        QFETCH(QString, logged);
        QFETCH(int, historyRows);
        makeDatabase();
        // LockedUntil is an hour after now, in epoch seconds.
        if (locked)
            QVERIFY(m_db->exec(QStringLiteral("insert into LoginLocks(UserId, LockedUntil) values(?, ?)"),
                               {kOperator, QDateTime::currentSecsSinceEpoch() + 3600}));
        const QString stick = m_dir->filePath(QStringLiteral("stick"));
        QVERIFY(QDir().mkpath(stick));
        QStringList arguments = {QStringLiteral("upload"),     m_profile, stick,
                                 QStringLiteral("--operator"), id,        QStringLiteral("--password-stdin")};
        if (anyFolder)
            arguments << QStringLiteral("--any-folder");
        const CliRun run = m_dir->run(arguments, input);
        QVERIFY(run.finished);
        // Every row fails with status 1 and prints nothing on standard output.
        QCOMPARE(run.status, 1);
        QVERIFY2(Text(run.err).contains(said), run.err.constData());
        QVERIFY(run.out.isEmpty());
        // No SETTING.txt is written in any row, the non-logger folder included.
        QVERIFY(!QFileInfo::exists(stick + QStringLiteral("/SETTING.txt")));
        const QList<QVariantList> log = m_db->rows(QStringLiteral("select OperTitle, OperType from LogOper"));
        if (logged.isEmpty()) {
            QVERIFY(log.isEmpty());
        } else {
            QCOMPARE(log.size(), 1);
            QCOMPARE(log[0], (QVariantList{logged, QStringLiteral("Command line")}));
        }
        // Only the non-logger folder row leaves a history row.
        QCOMPARE(m_db->rows(QStringLiteral("select Ok from UploadHistory")).size(), historyRows);
    }

    // With "only approved profiles" on, neither an upload nor a watch starts
    // with a profile not approved as it stands; an approved one's row names
    // its approval.
    void onlyApprovedProfilesReachALogger_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("signFirst");
        QTest::addColumn<bool>("changeAfter");
        // said is the reason the refusal names; empty means the upload goes through.
        QTest::addColumn<QString>("said"); // empty: uploaded
        const QString notApproved = QStringLiteral("this profile is not approved");
        const QString changed = QStringLiteral("this profile was changed after it was approved");
        QTest::newRow("upload, never signed") << QStringLiteral("upload") << false << false << notApproved;
        QTest::newRow("upload, changed after signing") << QStringLiteral("upload") << true << true << changed;
        QTest::newRow("watch, never signed") << QStringLiteral("watch") << false << false << notApproved;
        QTest::newRow("watch, changed after signing") << QStringLiteral("watch") << true << true << changed;
        QTest::newRow("upload, approved") << QStringLiteral("upload") << true << false << QString();
    }
    void onlyApprovedProfilesReachALogger()
    {
        QFETCH(QString, command);
        QFETCH(bool, signFirst);
        QFETCH(bool, changeAfter);
        QFETCH(QString, said);
        makeDatabase();
        // Turns the site setting on in the database the program reads.
        QVERIFY(m_db->exec(
            QStringLiteral("insert into SiteSettings (Name, Value) values ('OnlyApprovedProfiles', '1')")));
        // The approval binds the profile's path and the SHA-256 of the worked example's bytes.
        if (signFirst)
            QVERIFY(m_db->exec(
                QStringLiteral(
                    "insert into ProfileApprovals (SignerId, SignerName, SignedAt, SignedUtc, Meaning, "
                    "ProfilePath, Sha256) values ('001', 'Administrator', '2026-12-13 10:30:00', "
                    "'2026-12-13T09:30:00Z', 'approved', ?, ?)"),
                {m_profile,
                 QString::fromLatin1(
                     QCryptographicHash::hash(WorkedExampleBytes(), QCryptographicHash::Sha256).toHex())}));
        // Rewrites the same file with one place name replaced, so its hash no longer matches the
        // approval.
        if (changeAfter)
            m_profile = m_dir->writeFile(QStringLiteral("example.txt"),
                                         WorkedExampleBytes().replace("New York", "Boston"));
        const QString stick = m_dir->filePath(QStringLiteral("stick"));
        QVERIFY(QDir().mkpath(stick));
        QStringList arguments{command, m_profile};
        // Only upload takes the target folder and --any-folder; watch gets the profile alone.
        if (command == QLatin1String("upload"))
            arguments << stick << QStringLiteral("--any-folder");
        const CliRun run = asOperator(arguments);
        QVERIFY(run.finished);
        // Refusals are logged under their own title, with the operator's ID.
        const QList<QVariantList> refusals = m_db->rows(
            QStringLiteral("select UserId, OperMem from LogOper where OperTitle = 'Upload refused'"));
        if (said.isEmpty()) {
            QCOMPARE(run.status, 0);
            QVERIFY(QFileInfo::exists(stick + QStringLiteral("/SETTING.txt")));
            // The upload row points at approval 1, the only approval row inserted.
            QCOMPARE(m_db->rows(QStringLiteral("select ApprovalId from UploadHistory")),
                     (QList<QVariantList>{{qlonglong(1)}}));
            QVERIFY(refusals.isEmpty());
            // The history names it, last on the line.
            const CliRun history = asOperator({QStringLiteral("history")});
            // The history line ends with the approval's number, signer and signing time.
            QVERIFY2(history.out.endsWith("\t#1 approved by 001 Administrator 2026-12-13 10:30:00\n"),
                     history.out.constData());
            return;
        }
        QCOMPARE(run.status, 1);
        QVERIFY(run.out.isEmpty());
        // The message is a fixed prefix followed by the row's reason.
        QVERIFY2(Text(run.err).contains(QStringLiteral("Only approved profiles may be uploaded: ") + said),
                 run.err.constData());
        QVERIFY(!QFileInfo::exists(stick + QStringLiteral("/SETTING.txt")));
        QVERIFY(m_db->rows(QStringLiteral("select Id from UploadHistory")).isEmpty());
        QCOMPARE(refusals.size(), 1);
        QCOMPARE(refusals[0][0].toString(), kOperator);
        // The refusal note starts with the profile path.
        QVERIFY(refusals[0][1].toString().startsWith(m_profile));
    }

    void watchStopsCleanly_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("Ctrl+C") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
    }
    void watchStopsCleanly()
    {
        QFETCH(int, signal);
        makeDatabase();
        // watch keeps running, so start() is used and the process is owned here.
        QProcess watch;
        m_dir->start(watch, {QStringLiteral("watch"), m_profile, QStringLiteral("--json"),
                             QStringLiteral("--operator"), kOperator, QStringLiteral("--password-stdin")});
        QVERIFY(watch.waitForStarted());
        watch.write(kPassword + '\n');
        // Closing standard input after the password lets the program see the end of its input.
        watch.closeWriteChannel();
        // Waits for a complete first line; a wait that times out fails the test, and a process
        // that ends stops the loop.
        while (!watch.canReadLine() && watch.state() == QProcess::Running)
            QVERIFY(watch.waitForReadyRead(20000));
        // The first JSON line announces the watch and names the profile.
        const QJsonObject started = QJsonDocument::fromJson(watch.readLine()).object();
        QCOMPARE(started[QStringLiteral("event")].toString(), QStringLiteral("watching"));
        QCOMPARE(started[QStringLiteral("profile")].toString(), m_profile);

        ::kill(pid_t(watch.processId()), signal);
        QVERIFY(watch.waitForFinished(20000));
        // NormalExit with code 0 means the signal was handled and the program ended by itself; a
        // process ended by the signal would report a crash instead.
        QCOMPARE(watch.exitStatus(), QProcess::NormalExit);
        QCOMPARE(watch.exitCode(), 0);
        // The rest of the output, trimmed, must be exactly the stopped event with both counts at
        // zero.
        const QJsonObject stopped = QJsonDocument::fromJson(watch.readAllStandardOutput().trimmed()).object();
        QCOMPARE(stopped, (QJsonObject{{QStringLiteral("event"), QStringLiteral("stopped")},
                                       {QStringLiteral("configured"), 0},
                                       {QStringLiteral("failed"), 0}}));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
