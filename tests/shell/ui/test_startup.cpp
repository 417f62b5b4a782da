/*
 * Drives the application's start-up from the main window's FormCreate and checks what each path
 * leaves behind: the windows opened, the prompts shown, the operator signed in, the menu and
 * status bar, and the rows written to the LogOper table. Each test builds a fresh app directory,
 * prompt recorder and main window in init(). The window's modal runner hands every start-up dialog
 * to drive(), which records its class and plays the operator's part as the test's fields direct.
 * Tests set those fields and prepare Config.ini and the database, then call FormCreate once and
 * inspect the results through a separate connection.
 */
#include "BusyTimeout.h"
#include "FixtureDatabase.h"
#include "GuiTestHelpers.h"
#include "ScriptedPrompts.h"
#include "TestAppDir.h"
#include "accounts/Operator.h"
#include "accounts/OperatorStore.h"
#include "accounts/PasswordHash.h"
#include "accounts/ui/FrmChangePW.h"
#include "accounts/ui/LoginForm.h"
#include "base/IniFile.h"
#include "maintenance/ui/ConnectingForm.h"
#include "maintenance/ui/DbSetForm.h"
#include "shell/ui/MainWindow.h"
#include "store/AppConfig.h"
#include "store/DataModule.h"
#include "store/TrailChain.h"
#include "trail/Witness.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace paramconfig;

using Message = ScriptedPrompts::Message;

namespace {

// Expected when the database cannot be opened; compared only after WithoutDetails, since the
// detail carries the underlying error text.
const Message kConnectionFailed{
    QStringLiteral("The connection server failed. Please reset or contact the system administrator!"),
    QStringLiteral("Prompt"), 16};
// Shown once a default password has been replaced; tests treat its presence in the prompts as
// proof that the change went through.
const Message kPasswordChanged{QStringLiteral("Password modification succeeded!"), QStringLiteral("Prompt"),
                               64};

// Rows of a query on a database file, through a connection of its own.
QList<QVariantList> Rows(const QString& path, const QString& sql)
{
    // An empty list comes back both when the file cannot be opened and when the query fails, so
    // callers see errors as "no rows".
    QList<QVariantList> rows;
    {
        // A connection name of its own keeps the application's default connection untouched. The
        // inner block destroys db and query before removeDatabase is called, as Qt requires that
        // no handle still uses the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(sql);
            while (query.next()) {
                QVariantList row;
                // One value per column, in the order the select lists them, so tests index columns
                // by their position in the query.
                for (int i = 0; i < query.record().count(); ++i)
                    row << query.value(i);
                rows << row;
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
    return rows;
}

// The messages without their details, which carry the system's own words.
QList<Message> WithoutDetails(QList<Message> messages)
{
    // Taken by value, so the caller's list keeps its details. For example, a detail of "file is
    // not a database" would otherwise make the comparison with kConnectionFailed fail.
    for (Message& message : messages)
        message.detail.clear();
    return messages;
}

// Collects the object names of the visible top-level menu actions in menu order. Hidden entries
// are dropped, so the result reflects the signed-in role.
QStringList VisibleMenuEntries(TFrmMain& window)
{
    QStringList names;
    for (QAction* action : window.menuBar()->actions()) {
        if (action->isVisible())
            names << action->objectName();
    }
    return names;
}

} // namespace

// Every slot runs against its own directory, prompts and main window, built in init() and torn
// down in cleanup(). The private fields steer drive() through the dialogs that FormCreate opens.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each of its data rows. It resets the global configuration
    // and signed-in operator so that one test's sign-in cannot carry into the next.
    void init()
    {
        m_prompts = std::make_unique<ScriptedPrompts>();
        m_dir = std::make_unique<TestAppDir>();
        AppConfig() = TAppConfig();
        CurrentOperator() = SignedInOperator();
        m_seen.clear();
        m_settingsAction = QStringLiteral("cancel");
        // These defaults serve the tests that keep user 001; the others overwrite the id and
        // password before calling FormCreate.
        m_loginId = QStringLiteral("001");
        m_loginPassword = QStringLiteral("472");
        m_newPassword = QStringLiteral("Mine42");
        // The splash connects at once: its delay is its own tests' business.
        TConnectingForm::SetConnectDelay(std::chrono::milliseconds(0));
        // The runner must be installed before any test calls FormCreate; otherwise the start-up
        // dialogs would wait for a real user.
        m_window = std::make_unique<TFrmMain>();
        m_window->setModalRunner([this](QDialog& window) { return drive(window); });
    }
    // The window goes first and the database handle before the directory, so nothing holds the
    // files when the temporary directory is removed.
    void cleanup()
    {
        TConnectingForm::SetConnectDelay(TConnectingForm::kConnectDelay);
        m_window.reset();
        m_db.reset();
        m_dir.reset();
        // Checked last, after the window is gone, so problems recorded during teardown also fail
        // the test.
        QVERIFY2(m_prompts->problems().isEmpty(), qPrintable(m_prompts->problems()));
        m_prompts.reset();
    }

    void newUserSignsInFromTheBuild()
    {
        QVERIFY(m_dir->copyFromBuild(QStringLiteral("Config.ini")));
        QVERIFY(m_dir->copyFromBuild(QStringLiteral("ParamConfig.db")));
        const QString db = m_dir->filePath(QStringLiteral("ParamConfig.db"));
        // The rows already shipped in the build's database; the assertions below count only what
        // this start-up adds.
        const int before = int(Rows(db, QStringLiteral("select * from LogOper")).size());

        QVERIFY(m_window->FormCreate());

        // The delivered password is known to all: it is replaced before the main window.
        QCOMPARE(m_prompts->messages(), QList<Message>{kPasswordChanged});
        QCOMPARE(m_seen, (QStringList{"TConnectingForm", "TLoginForm", "TFrmChangePW"}));
        QCOMPARE(CurrentOperator().UserId, QStringLiteral("001"));
        QCOMPARE(CurrentOperator().RoleType, 1);
        const auto log =
            Rows(db, QStringLiteral("select UserId, UserName, OperTitle, OperType, OperMem, OperMem is null "
                                    "from LogOper"));
        // Two rows are added, the password change and then the sign-in, so the sign-in is logged
        // only after the replacement.
        QCOMPARE(log.size(), before + 2);
        // The sign-in is complete once the delivered password has been replaced.
        QCOMPARE(log.at(log.size() - 2)[2].toString(), QStringLiteral("修改密码"));
        // If no row came back, the nested value(0) calls yield an empty string, so Verify fails
        // instead of crashing.
        const QString stored = Rows(db, QStringLiteral("select PassWord from Operators where UserId = '001'"))
                                   .value(0)
                                   .value(0)
                                   .toString();
        // The password is stored as a hash, so it is checked with Verify rather than by comparing
        // strings.
        QVERIFY(PasswordHash::Verify(QStringLiteral("Mine42"), stored));
        const QVariantList& row = log.last();
        QCOMPARE(row[0].toString(), QStringLiteral("001"));
        QCOMPARE(row[1].toString(), CurrentOperator().UserName);
        QCOMPARE(row[2].toString(), QStringLiteral("Login system"));
        QCOMPARE(row[3].toString(), QStringLiteral("Login system"));
        // The note is written as an empty string, not NULL: column 5 is "OperMem is null" and must
        // read 0.
        QCOMPARE(row[4].toString(), QString());
        QCOMPARE(row[5].toInt(), 0);
        QCOMPARE(m_window->statusPanel(0)->text(),
                 QStringLiteral("Current operator:  ") + CurrentOperator().UserName);
    }

    // Expected visible menu entries per role, in menu order: role 1 also sees OperatorsManagement1
    // and AuditTrail1, and role 2 does not.
    void menuFollowsTheRole_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("administrator") << 1 << QStringList{"Parameterconfiguration1", "UploadToDevice1",
                                                           "OperatorsManagement1",    "AuditTrail1",
                                                           "Modifypassword1",         "N9"};
        QTest::newRow("operator") << 2
                                  << QStringList{"Parameterconfiguration1", "UploadToDevice1",
                                                 "Modifypassword1", "N9"};
    }
    void menuFollowsTheRole()
    {
        QFETCH(int, role);
        QFETCH(QStringList, entries);
        prepareDatabase();
        QVERIFY(
            m_db->addOperator(QStringLiteral("005"), QStringLiteral("Someone"), QStringLiteral("pw"), role));
        m_loginId = QStringLiteral("005");
        m_loginPassword = QStringLiteral("pw");
        QVERIFY(m_window->FormCreate());
        // The comparison covers both the order and the absence of entries, not just membership.
        QCOMPARE(VisibleMenuEntries(*m_window), entries);
    }

    // The start checks the trail's last rows quietly; when they do not
    // verify, an administrator is warned at sign-in, and the warning is
    // logged with what was found. An operator is not told.
    // The last rows cut after this desk signed the head they reached: the
    // chain alone cannot tell, the desk's own journal can.
    void trailThatFailsWarnsAnAdministrator_data()
    {
        // found is a fragment that the warning's detail must contain; it stays empty for the
        // operator row, where nothing is shown.
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("found");
        QTest::newRow("administrator, a row put in") << 1 << false << QStringLiteral("LogOper: Row 1");
        QTest::newRow("operator, a row put in") << 2 << false << QString();
        QTest::newRow("administrator, rows cut after the desk signed")
            << 1 << true << QStringLiteral("No row 3 is left where the head LogOper 3 ");
    }
    void trailThatFailsWarnsAnAdministrator()
    {
        QFETCH(int, role);
        QFETCH(bool, cut);
        QFETCH(QString, found);
        prepareDatabase();
        QVERIFY(
            m_db->addOperator(QStringLiteral("005"), QStringLiteral("Someone"), QStringLiteral("pw"), role));
        // Each run gets its own witness directory. The guard clears the variable on every exit,
        // including a failed QVERIFY, and is destroyed before the directory.
        const QTemporaryDir witness;
        qputenv("PARAM_WITNESS_DIR", witness.path().toUtf8());
        const auto restore = qScopeGuard([] { qunsetenv("PARAM_WITNESS_DIR"); });
        if (cut) {
            QString error;
            // Three sign-in rows are appended through the store so that the chain is built as the
            // application builds it; the delete below removes the one at ChainSeq 3.
            for (int i = 0; i < 3; ++i) {
                LogEntry entry;
                entry.UserId = QStringLiteral("005");
                entry.OperTitle = QStringLiteral("Login system");
                QVERIFY2(OperatorStore(m_db->connection()).appendLog(entry, &error), qPrintable(error));
            }
            // The witness records the head of the three rows before the last one is cut.
            const Result witnessed = WitnessTrail(m_db->connection());
            QVERIFY2(witnessed.ok, qPrintable(witnessed.reason));
            QVERIFY(m_db->exec(QStringLiteral("delete from LogOper where ChainSeq = 3")));
            // After the cut the chain alone still verifies, so only the witness recorded above can
            // reveal the loss at start-up.
            QVERIFY(VerifyTrail(m_db->connection()).ok);
        } else {
            // A row put in by hand, with a chain value that does not follow.
            QVERIFY(
                m_db->exec(QStringLiteral("insert into LogOper (UserId, OperTitle, ChainSeq, Chain) values "
                                          "('005', 'Login system', 1, 'ab')")));
        }
        m_loginId = QStringLiteral("005");
        m_loginPassword = QStringLiteral("pw");
        QVERIFY(m_window->FormCreate());

        const QList<Message> messages = m_prompts->messages();
        const auto warnings = m_db->rows(
            QStringLiteral("select UserId, OperMem from LogOper where OperTitle = 'Trail check failed'"));
        // For an operator, the failed check produces neither a prompt nor a logged warning.
        if (role != 1) {
            QVERIFY(messages.isEmpty());
            QVERIFY(warnings.isEmpty());
            return;
        }
        QCOMPARE(messages.size(), 1);
        // The warning points the administrator to the command-line verifier.
        QVERIFY2(messages[0].text.contains(QLatin1String("paramconfig-cli trail verify")),
                 qPrintable(messages[0].text));
        QCOMPARE(messages[0].flags, 48);
        QVERIFY2(messages[0].detail.contains(found), qPrintable(messages[0].detail));
        QCOMPARE(warnings.size(), 1);
        QCOMPARE(warnings[0][0].toString(), QStringLiteral("005"));
        // The note logged with the warning is exactly the detail shown to the administrator.
        QCOMPARE(warnings[0][1].toString(), messages[0].detail);
    }

    void statusBarNamesTheOperator_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        // A 20-character name is shown whole; a 25-character one is cut to its first 20.
        QTest::newRow("20 characters") << "ABCDEFGHIJKLMNOPQRST"
                                       << "Current operator:  ABCDEFGHIJKLMNOPQRST";
        QTest::newRow("longer, cut to 20") << "ABCDEFGHIJKLMNOPQRSTUVWXY"
                                           << "Current operator:  ABCDEFGHIJKLMNOPQRST";
    }
    void statusBarNamesTheOperator()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        prepareDatabase();
        QVERIFY(m_db->addOperator(QStringLiteral("006"), stored, QStringLiteral("pw"), 2));
        m_loginId = QStringLiteral("006");
        m_loginPassword = QStringLiteral("pw");
        QVERIFY(m_window->FormCreate());
        QCOMPARE(m_window->statusPanel(0)->text(), shown);
        // The prefix "Current operator:  " is 19 characters, so 19 + 20 = 39 is the longest text
        // the panel may hold.
        QVERIFY(shown.size() <= 39);
        // Only the prefix is checked, since the time itself changes.
        QVERIFY(m_window->statusPanel(1)->text().startsWith(QStringLiteral("Current time:  ")));
    }

    void operatorPanelIsHalfTheStatusBar()
    {
        prepareDatabase();
        QVERIFY(m_window->FormCreate());
        // Two widths check that the panel follows a resize, not just its first layout.
        for (int width : {1200, 900}) {
            m_window->resize(width, 700);
            m_window->show();
            QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
            // The width is checked against half the status bar with integer division. QTRY_COMPARE
            // retries because the layout settles only after the resize and show events are
            // processed.
            QTRY_COMPARE(m_window->statusPanel(0)->width(), m_window->statusBar()->width() / 2);
        }
    }

    // The message stays the program's own; why the database failed is its detail.
    void brokenDatabaseOpensTheSettingsDialog_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("reason");
        // reason is a fragment of the detail for each kind of broken database.
        QTest::newRow("missing") << "missing"
                                 << "does not exist";
        QTest::newRow("corrupt") << "corrupt"
                                 << "file is not a database";
        QTest::newRow("a folder") << "folder"
                                  << "is not a file";
        QTest::newRow("locked") << "locked"
                                << "database is locked";
        QTest::newRow("journal is a link elsewhere") << "journal link"
                                                     << "symbolic link";
    }
    void brokenDatabaseOpensTheSettingsDialog()
    {
        QFETCH(QString, database);
        QFETCH(QString, reason);
        // Held until the test returns, so the "locked" row fails quickly instead of waiting out a
        // long busy timeout.
        const auto restore = ShortBusyTimeout();
        // The missing row creates no file at all, so the configured database simply does not
        // exist.
        writeConfig("[Server]\r\nDBMod=2\r\n");
        const QString path = m_dir->filePath(QStringLiteral("ParamConfig.db"));
        if (database == QLatin1String("corrupt"))
            QVERIFY(m_dir->writeFile(QStringLiteral("ParamConfig.db"), QByteArray(8192, '\x5a')));
        if (database == QLatin1String("folder"))
            QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("ParamConfig.db")));
        if (database == QLatin1String("locked")) {
            m_db = std::make_unique<FixtureDatabase>(path);
            // An exclusive transaction on a second connection keeps the application from reading;
            // the rollback below releases it.
            QVERIFY(m_db->exec(QStringLiteral("begin exclusive")));
        }
        // Created for every row so that victim has a path even when no link is made.
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath(QStringLiteral("victim"));
        if (database == QLatin1String("journal link")) {
            QVERIFY(m_dir->copyFromBuild(QStringLiteral("ParamConfig.db")));
            // The empty file is written inside the app directory and then moved out, so the
            // journal link points outside it. The test then checks that the file is still 0 bytes.
            QVERIFY(m_dir->writeFile(QStringLiteral("victim"), QByteArray()));
            QVERIFY(QFile::rename(m_dir->filePath(QStringLiteral("victim")), victim));
            QVERIFY(QFile::link(victim, path + QStringLiteral("-journal")));
        }

        // false means the start-up ended without reaching the main window.
        QVERIFY(!m_window->FormCreate());

        const QList<Message> shown = m_prompts->messages();
        // Only the last prompt is compared, since the journal-link row shows a warning before it.
        QCOMPARE(WithoutDetails(shown.mid(shown.size() - 1)), QList<Message>{kConnectionFailed});
        QVERIFY2(shown.last().detail.contains(reason), qPrintable(shown.last().detail));
        // After the settings dialog is left, no login window follows.
        QCOMPARE(m_seen, (QStringList{"TConnectingForm", "TDbSetForm"}));
        if (m_db)
            QVERIFY(m_db->exec(QStringLiteral("rollback")));
        if (database == QLatin1String("journal link")) {
            // Reported at start as well, and nothing was written through it.
            QCOMPARE(shown.size(), 2);
            QVERIFY(shown.first().detail.contains(QStringLiteral("ParamConfig.db-journal")));
            QCOMPARE(QFileInfo(victim).size(), 0);
        }
    }

    void settingsDialogLeftWithoutSaving_data()
    {
        QTest::addColumn<QString>("action");
        // Each row is one way of leaving the settings dialog without a working database; "cancel"
        // is also init()'s default.
        QTest::newRow("退出") << "cancel";
        QTest::newRow("title-bar close") << "close";
        QTest::newRow("test fails, then 退出") << "fail-then-cancel";
    }
    void settingsDialogLeftWithoutSaving()
    {
        QFETCH(QString, action);
        writeConfig("[Server]\r\nDBMod=2\r\n");
        m_settingsAction = action;

        // Each row runs with no database file, so the connection fails and the settings dialog
        // opens.
        QVERIFY(!m_window->FormCreate());

        QCOMPARE(m_seen, (QStringList{"TConnectingForm", "TDbSetForm"}));
        QCOMPARE(WithoutDetails(m_prompts->messages()).first(), kConnectionFailed);
        // No window of the start-up is left on screen.
        for (QWidget* widget : QApplication::topLevelWidgets())
            QVERIFY2(!widget->isVisible(), qPrintable(widget->objectName()));
    }

    void settingsConfirmedGoStraightToTheLogin()
    {
        writeConfig("[Server]\r\nDBMod=2\r\n");
        // "repair" creates the database while the settings dialog is open and then confirms, so
        // the settings test succeeds and the start-up goes on to the login.
        m_settingsAction = QStringLiteral("repair");

        QVERIFY(m_window->FormCreate());

        // The login with init()'s 001 and 472 is expected to open the change-password dialog,
        // which the default new password completes.
        QCOMPARE(m_seen, (QStringList{"TConnectingForm", "TDbSetForm", "TLoginForm", "TFrmChangePW"}));
        QCOMPARE(WithoutDetails(m_prompts->messages()),
                 (QList<Message>{kConnectionFailed,
                                 {QStringLiteral("设置成功!"), QStringLiteral("提示"), 64},
                                 kPasswordChanged}));
        QCOMPARE(CurrentOperator().UserId, QStringLiteral("001"));
    }

    void missingConfigFileSelectsSqlServer()
    {
        // Without Config.ini the mode is "0", which no server answers here.
        prepareDatabase();
        // The config is removed after prepareDatabase wrote it, so the database exists but the
        // mode falls back to "0".
        QFile::remove(ConfigFilePath());

        QVERIFY(!m_window->FormCreate());

        QCOMPARE(WithoutDetails(m_prompts->messages()),
                 (QList<Message>{
                     {QStringLiteral(
                          "The configuration file does not exist. Please contact your system administrator"),
                      QStringLiteral("系统提示"), 48},
                     kConnectionFailed}));
        // The mode stays "0" after the start-up, so no other default was applied.
        QCOMPARE(AppConfig().DBMod, QStringLiteral("0"));
    }

    // A Config.ini that is there but cannot be read is told with the reason
    // (here a folder in its place), and the defaults apply as without one.
    void unreadableConfigFileIsToldWithItsReason()
    {
        prepareDatabase();
        QFile::remove(ConfigFilePath());
        // A folder at the config path exists but cannot be read as a file.
        QVERIFY(QDir().mkdir(ConfigFilePath()));

        QVERIFY(!m_window->FormCreate());

        QCOMPARE(m_prompts->messages().size(), 2);
        const Message told = m_prompts->messages().first();
        QCOMPARE(told.text,
                 QStringLiteral(
                     "The configuration file cannot be read. Please contact your system administrator"));
        QCOMPARE(told.caption, QStringLiteral("系统提示"));
        QCOMPARE(told.flags, 48);
        // The detail names the file first, then the reason after ": ".
        QVERIFY2(told.detail.startsWith(ConfigFilePath() + QStringLiteral(": ")), qPrintable(told.detail));
        QCOMPARE(WithoutDetails(m_prompts->messages()).last(), kConnectionFailed);
        // The defaults apply just as when the file is missing.
        QCOMPARE(AppConfig().DBMod, QStringLiteral("0"));
    }

    // Giving up the replacement of a default password ends the program as a
    // cancelled login does; an operator with a password of their own is not asked.
    void defaultPasswordMustBeReplaced_data()
    {
        QTest::addColumn<QString>("password"); // 005's password
        QTest::addColumn<bool>("replace");     // false: the replacement is given up
        QTest::addColumn<QStringList>("seen");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QStringList>("logged"); // OperTitle of each LogOper row
        // The first two rows share a password that opens the change dialog; "pw" goes straight
        // from the login to the main window.
        const QStringList withChange{"TConnectingForm", "TLoginForm", "TFrmChangePW"};
        const QString signedIn = QStringLiteral("Login system");
        QTest::newRow("replaced") << "580264" << true << withChange << true
                                  << QStringList{QStringLiteral("修改密码"), signedIn};
        QTest::newRow("given up, no sign-in logged")
            << "580264" << false << withChange << false << QStringList{};
        QTest::newRow("own password")
            << "pw" << false << QStringList{"TConnectingForm", "TLoginForm"} << true << QStringList{signedIn};
    }
    void defaultPasswordMustBeReplaced()
    {
        QFETCH(QString, password);
        QFETCH(bool, replace);
        QFETCH(QStringList, seen);
        QFETCH(bool, started);
        QFETCH(QStringList, logged);
        prepareDatabase();
        QVERIFY(m_db->addOperator(QStringLiteral("005"), QStringLiteral("Newcomer"), password, 2));
        m_loginId = QStringLiteral("005");
        m_loginPassword = password;
        // An empty new password makes drive() give up the change dialog instead of filling it.
        if (!replace)
            m_newPassword.clear();

        // The expected result is false only when the replacement is given up.
        QCOMPARE(m_window->FormCreate(), started);

        QCOMPARE(m_seen, seen);
        const QString stored = m_db->storedPassword(QStringLiteral("005"));
        // After a replacement the new password verifies; otherwise the one the operator was
        // created with is still stored.
        QVERIFY(PasswordHash::Verify(replace ? m_newPassword : password, stored));
        // The confirmation prompt appears only on a replacement; giving up shows nothing.
        QCOMPARE(m_prompts->messages().isEmpty(), !replace);
        QStringList titles;
        // Ordered by rowid so the titles come in the order they were written.
        for (const QVariantList& row : Rows(m_dir->filePath(QStringLiteral("ParamConfig.db")),
                                            QStringLiteral("select OperTitle from LogOper order by rowid")))
            titles << row.value(0).toString();
        QCOMPARE(titles, logged);
    }

    void cancelledLoginEndsTheProgram()
    {
        prepareDatabase();
        // An empty id makes drive() press the login's cancel button.
        m_loginId.clear(); // the runner cancels

        QVERIFY(!m_window->FormCreate());

        QCOMPARE(m_seen, (QStringList{"TConnectingForm", "TLoginForm"}));
        // Nothing is signed in, so the operator that init() reset stays empty.
        QCOMPARE(CurrentOperator().UserId, QString());
        QVERIFY(m_prompts->messages().isEmpty());
    }

private:
    void writeConfig(const QByteArray& text)
    {
        QVERIFY(m_dir->writeFile(QStringLiteral("Config.ini"), text));
    }

    // Writes mode 2 and creates the fixture database at the path the application opens, so the
    // start-up reaches the login.
    void prepareDatabase()
    {
        writeConfig("[Server]\r\nDBMod=2\r\n");
        m_db = std::make_unique<FixtureDatabase>(m_dir->filePath(QStringLiteral("ParamConfig.db")));
        QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
    }

    // Plays the operator's part in each start-up window.
    int drive(QDialog& window)
    {
        m_seen << QString::fromLatin1(window.metaObject()->className());
        window.open();
        if (auto* splash = qobject_cast<TConnectingForm*>(&window)) {
            // With the connect delay at zero, the splash is expected to close by itself well
            // within the 10 seconds.
            if (!QTest::qWaitFor([splash] { return !splash->isVisible(); }, 10000))
                qWarning("the splash did not close");
        } else if (auto* settings = qobject_cast<TDbSetForm*>(&window)) {
            if (m_settingsAction == QLatin1String("close")) {
                settings->close();
            } else if (m_settingsAction == QLatin1String("repair")) {
                // The database is created before OK is pressed, so the dialog's test of the
                // connection finds a working file.
                m_db = std::make_unique<FixtureDatabase>(m_dir->filePath(QStringLiteral("ParamConfig.db")));
                Control<QPushButton>(settings, "btn_ok")->click();
            } else {
                // With no database the first OK fails and leaves the dialog open; the cancel
                // button then ends it.
                if (m_settingsAction == QLatin1String("fail-then-cancel"))
                    Control<QPushButton>(settings, "btn_ok")->click();
                Control<QPushButton>(settings, "btnCancel")->click();
            }
        } else if (qobject_cast<TFrmChangePW*>(&window)) {
            if (m_newPassword.isEmpty()) {
                // An empty new password means the replacement is given up through this button.
                QTest::mouseClick(Control<QPushButton>(&window, "BitBtn2"), Qt::LeftButton);
            } else {
                // The old-password field takes the password used at login, which is the one being
                // replaced.
                Control<QLineEdit>(&window, "edt_OldPW")->setText(m_loginPassword);
                Control<QLineEdit>(&window, "edt_NewPW")->setText(m_newPassword);
                Control<QLineEdit>(&window, "edt_ConfirmPW")->setText(m_newPassword);
                Control<QPushButton>(&window, "BitBtn1")->click();
            }
        } else if (qobject_cast<TLoginForm*>(&window)) {
            if (m_loginId.isEmpty()) {
                Control<QAbstractButton>(&window, "sbCancel")->click();
            } else {
                Control<QLineEdit>(&window, "edt_UserId")->setText(m_loginId);
                auto* password = Control<QLineEdit>(&window, "edt_PassWord");
                password->setText(m_loginPassword);
                // Pressing Return in the password field submits the login.
                QTest::keyClick(password, Qt::Key_Return);
            }
        }
        // The warning plus reject keep a window that is left open from blocking the test.
        if (window.isVisible()) {
            qWarning("start-up window %s left open", window.metaObject()->className());
            window.reject();
        }
        return window.result();
    }

    // Recreated in init(); cleanup() fails the test on any problem it recorded.
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<TestAppDir> m_dir;
    // Null unless a test prepared a database or the settings script created one.
    std::unique_ptr<FixtureDatabase> m_db;
    std::unique_ptr<TFrmMain> m_window;
    // Class names of the start-up windows, in the order drive() received them.
    QStringList m_seen;
    // One of "cancel", "close", "repair" or "fail-then-cancel"; any other value is handled like
    // "cancel".
    QString m_settingsAction;
    QString m_loginId;
    QString m_loginPassword;
    QString m_newPassword; // empty: the replacement of a default password is given up
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
