/*
 * UI tests for the connecting splash `TConnectingForm` and the database settings dialog
 * `TDbSetForm`. `init` installs `ScriptedPrompts` to capture message boxes and answer questions, a
 * fresh `TestAppDir`, and a default `AppConfig` with DBMod "2". `cleanup` fails the test if the
 * prompts recorded problems. Tests write Config.ini, optionally create the fixture ParamConfig.db,
 * drive widgets found by object name through `Control` and `TypeKeys`, and compare the prompts
 * shown, the dialog's flags and the exact bytes of Config.ini. The deletion tests open a
 * `MaintenanceDatabase` beside the fixture and check its row counts and the program's own LogOper
 * trail.
 */
#include "FixtureDatabase.h"
#include "GuiTestHelpers.h"
#include "MaintenanceDatabase.h"
#include "ScriptedPrompts.h"
#include "TestAppDir.h"
#include "TestFiles.h"
#include "base/IniFile.h"
#include "maintenance/ui/ConnectingForm.h"
#include "maintenance/ui/DbSetForm.h"
#include "store/AppConfig.h"
#include "store/DataModule.h"
#include "store/TrailChain.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace paramconfig;

using Message = ScriptedPrompts::Message;

namespace {

// Expected prompt (text, title, flags) when the connection test in the dialog fails.
const Message kConnectFailed{QStringLiteral("数据库连接失败，请重新设置参数！"), QStringLiteral("系统提示"),
                             48};
// Expected prompt after the settings are stored.
const Message kSaved{QStringLiteral("设置成功!"), QStringLiteral("提示"), 64};

// The connect delay of the splashes made until the returned guard goes.
[[nodiscard]] auto ConnectDelay(std::chrono::milliseconds delay)
{
    // Sets the static delay used by splashes created from now on. The returned guard restores
    // `kConnectDelay` when destroyed, and `[[nodiscard]]` keeps the guard from being dropped at
    // once, which would undo the setting immediately.
    TConnectingForm::SetConnectDelay(delay);
    return qScopeGuard([] { TConnectingForm::SetConnectDelay(TConnectingForm::kConnectDelay); });
}

} // namespace

class TestConnectionWindows : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_prompts = std::make_unique<ScriptedPrompts>();
        m_dir = std::make_unique<TestAppDir>();
        // Resets the whole configuration to its default state before DBMod is set, so no values
        // carry over between tests.
        AppConfig() = TAppConfig();
        AppConfig().DBMod = QStringLiteral("2");
    }
    void cleanup()
    {
        CloseDatabase();
        m_db.reset();
        m_dir.reset();
        // Checked after the connection, fixture and directory are released, so a prompt problem
        // fails the test without leaving them behind.
        QVERIFY2(m_prompts->problems().isEmpty(), qPrintable(m_prompts->problems()));
        m_prompts.reset();
    }

    // --- the splash

    // A second after it is shown the splash connects, and tries nothing
    // before. Here a shorter delay, set as the start-up's tests set theirs.
    void splashConnectsItsDelayAfterShowing_data()
    {
        QTest::addColumn<bool>("database");
        QTest::newRow("database there") << true;
        QTest::newRow("no database") << false;
    }
    void splashConnectsItsDelayAfterShowing()
    {
        QFETCH(bool, database);
        {
            // A splash created before `ConnectDelay` has the default one-second timer. The inner
            // scope destroys it before the shorter delay is set.
            TConnectingForm unhurried;
            QCOMPARE(Control<QTimer>(&unhurried, "Timer1")->intervalAsDuration(),
                     std::chrono::milliseconds(1000));
        }
        constexpr std::chrono::milliseconds delay(200);
        // `restore` keeps the guard alive until the test ends, so every splash created in this
        // test uses the 200 ms delay.
        const auto restore = ConnectDelay(delay);
        if (database)
            createDatabase();
        TConnectingForm splash;
        QCOMPARE(Control<QLabel>(&splash, "Label1")->text(),
                 QStringLiteral("Connecting to database, please wait."));
        QVERIFY(Control<QWidget>(&splash, "Animate1"));
        QElapsedTimer clock;
        clock.start();
        splash.open();
        QVERIFY(splash.isVisible());
        // Right after `open` nothing is connected yet, because the connection waits for the timer.
        QVERIFY(!ZConnection().isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(!splash.isVisible(), 5000);
        // At least 200 ms must pass before the splash closes, which shows the connection waited
        // for the delay.
        QVERIFY2(clock.elapsed() >= delay.count(), qPrintable(QString::number(clock.elapsed())));
        // The splash closes whether or not the database exists, and `ConnectOk` follows that
        // without showing any message.
        QCOMPARE(splash.ConnectOk, database);
        QCOMPARE(ZConnection().isOpen(), database);
        QVERIFY(m_prompts->messages().isEmpty());
    }

    // The splash takes no keys: Escape leaves it to finish its connection.
    // Its delay lasts until the keys have been typed, then runs out.
    void splashIgnoresEscape()
    {
        // An hour-long delay keeps the timer from firing while the keys are typed.
        const auto restore = ConnectDelay(std::chrono::hours(1));
        createDatabase();
        TConnectingForm splash;
        splash.open();
        splash.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&splash));
        TypeKeys(&splash, QStringLiteral("<Esc><Enter>"));
        QVERIFY(splash.isVisible());
        auto* timer = Control<QTimer>(&splash, "Timer1");
        QVERIFY(timer->isActive());
        // A zero interval lets the pending timer fire on the next event loop pass, ending the wait
        // at once.
        timer->setInterval(0);
        QTRY_VERIFY_WITH_TIMEOUT(!splash.isVisible(), 5000);
        QVERIFY(splash.ConnectOk);
        // A successful connection closes the splash as accepted, even though Escape was pressed
        // earlier.
        QCOMPARE(splash.result(), int(QDialog::Accepted));
    }

    // --- the settings dialog

    void showsStoredValuesDecoded()
    {
        const QString longName = QStringLiteral("LongDatabaseName1");
        // The SQLUser value is written with blanks around it and PassWord as three quoted blanks.
        // The dialog shows the decoded, trimmed user and an empty password. With no CId key the
        // field shows "01", and AutoS=1 checks the hidden box.
        writeConfig(
            "[Server]\r\nDBMod=2\r\nDBSource=" + EncodeConfigField(QStringLiteral("10.0.0.5")).toLatin1() +
            "\r\nDBName=" + EncodeConfigField(longName).toLatin1() +
            "\r\nSQLUser= " + EncodeConfigField(QStringLiteral("sa")).toLatin1() + " " +
            "\r\nPassWord=\"   \"\r\n[Station]\r\nAutoS=1\r\n");
        TDbSetForm dialog;
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("数据库连接设置"));
        QCOMPARE(edit(dialog, "edt_MTIIP")->text(), QStringLiteral("10.0.0.5"));
        QCOMPARE(edit(dialog, "edt_MTIPORT")->text(), longName); // in full, past the typing limit
        QCOMPARE(edit(dialog, "edt_UserName")->text(), QStringLiteral("sa"));
        QCOMPARE(edit(dialog, "edt_PassWord")->text(), QString());
        QCOMPARE(edit(dialog, "edt_CId")->text(), QStringLiteral("01"));
        QVERIFY(!edit(dialog, "edt_CId")->isVisible());
        QVERIFY(Control<QCheckBox>(&dialog, "chk_Auto")->isChecked());
        QVERIFY(!Control<QCheckBox>(&dialog, "chk_Auto")->isVisible());
        // Length limits of the server and user fields.
        QCOMPARE(edit(dialog, "edt_MTIIP")->maxLength(), 20);
        QCOMPARE(edit(dialog, "edt_UserName")->maxLength(), 10);
    }

    void failedTestWritesNothing()
    {
        // No fixture database is created, so the connection test fails.
        writeConfig("[Server]\r\nDBMod=2\r\n"); // and no database
        const QByteArray before = ReadAll(ConfigFilePath());
        TDbSetForm dialog;
        dialog.show();
        edit(dialog, "edt_MTIIP")->setText(QStringLiteral("server"));
        // Focus is moved away first, so the check at the end shows that a failure sends focus back
        // to the server field.
        edit(dialog, "edt_PassWord")->setFocus();
        Control<QPushButton>(&dialog, "btn_ok")->click();
        QCOMPARE(m_prompts->messages(), QList<Message>{kConnectFailed});
        // A failed test leaves Config.ini byte for byte unchanged and keeps the dialog open.
        QCOMPARE(ReadAll(ConfigFilePath()), before);
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.SettingsSaved);
        QCOMPARE(dialog.focusWidget(), edit(dialog, "edt_MTIIP"));
    }

    void workingTestStoresScrambledValues_data()
    {
        QTest::addColumn<QStringList>("typed"); // server, database, user, password
        QTest::newRow("all empty") << QStringList{"", "", "", ""};
        // Values are trimmed before they are encoded and stored, while "QCont" is stored as typed.
        QTest::newRow("values trimmed") << QStringList{" my server ", "QCont", " user", "pw! "};
    }
    void workingTestStoresScrambledValues()
    {
        QFETCH(QStringList, typed);
        writeConfig("[Server]\r\nDBMod=2\r\n");
        createDatabase();
        TDbSetForm dialog;
        dialog.show();
        const char* fields[] = {"edt_MTIIP", "edt_MTIPORT", "edt_UserName", "edt_PassWord"};
        for (int i = 0; i < 4; ++i)
            edit(dialog, fields[i])->setText(typed[i]);
        Control<QPushButton>(&dialog, "btn_ok")->click();

        QCOMPARE(m_prompts->messages(), QList<Message>{kSaved});
        QVERIFY(dialog.SettingsSaved);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(ZConnection().isOpen());
        // The existing [Server] lines stay, the four encoded keys follow in fixed order, and a
        // [Station] section is added with CId=01 and AutoS=0.
        QByteArray expected = "[Server]\r\nDBMod=2\r\n";
        const char* keys[] = {"DBSource", "DBName", "SQLUser", "PassWord"};
        for (int i = 0; i < 4; ++i)
            expected += QByteArray(keys[i]) + '=' + EncodeConfigField(typed[i].trimmed()).toLatin1() + "\r\n";
        expected += "[Station]\r\nCId=01\r\nAutoS=0\r\n";
        QCOMPARE(ReadAll(ConfigFilePath()), expected);
    }

    void enterKeys_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("saves");
        QTest::addColumn<QString>("focus");
        // Return on the server field moves focus to the next field. On the database or password
        // field it saves and closes. On the confirm button it moves focus to Cancel instead of
        // pressing it.
        QTest::newRow("server moves on") << "edt_MTIIP" << false << "edt_MTIPORT";
        QTest::newRow("database saves") << "edt_MTIPORT" << true << "";
        QTest::newRow("password saves") << "edt_PassWord" << true << "";
        QTest::newRow("confirm button moves on") << "btn_ok" << false << "btnCancel";
    }
    void enterKeys()
    {
        QFETCH(QString, field);
        QFETCH(bool, saves);
        QFETCH(QString, focus);
        writeConfig("[Server]\r\nDBMod=2\r\n");
        createDatabase();
        TDbSetForm dialog;
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QWidget* start = dialog.findChild<QWidget*>(field);
        start->setFocus();
        // The key goes to the focused start widget, so the dialog's handling of Return is what is
        // being tested.
        QTest::keyClick(start, Qt::Key_Return);
        QCOMPARE(dialog.SettingsSaved, saves);
        QCOMPARE(dialog.isVisible(), !saves);
        if (saves)
            QCOMPARE(m_prompts->messages(), QList<Message>{kSaved});
        else
            QCOMPARE(dialog.focusWidget()->objectName(), focus);
    }

    void escapeAndExitLeaveWithoutSaving_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Esc") << true;
        QTest::newRow("退出") << false;
    }
    void escapeAndExitLeaveWithoutSaving()
    {
        QFETCH(bool, escape);
        writeConfig("[Server]\r\nDBMod=2\r\n");
        const QByteArray before = ReadAll(ConfigFilePath());
        TDbSetForm dialog;
        dialog.show();
        if (escape)
            QTest::keyClick(edit(dialog, "edt_MTIIP"), Qt::Key_Escape);
        else
            Control<QPushButton>(&dialog, "btnCancel")->click();
        // Escape and the exit button both reject the dialog and leave Config.ini unchanged.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.SettingsSaved);
        QCOMPARE(ReadAll(ConfigFilePath()), before);
    }

    void unwritableSettingsAreNotReportedAsSaved()
    {
        createDatabase();
        // A folder where the file should be: nothing can be read or written.
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Config.ini")));
        TDbSetForm dialog;
        dialog.show();
        Control<QPushButton>(&dialog, "btn_ok")->click();
        // Exactly one prompt appears, naming the Config.ini path. The dialog stays open with
        // nothing marked as saved.
        QCOMPARE(m_prompts->messages().size(), 1);
        const Message message = m_prompts->messages().first();
        QVERIFY2(message.text.contains(ConfigFilePath()), qPrintable(message.text));
        QCOMPARE(message.flags, 16);
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.SettingsSaved);
    }

    // The server field drops the apostrophe and the full-width forms,
    // typed or committed by an input method; every editing key works.
    void apostropheNeverReachesTheServerField_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("after");
        // `TypeKeys` spells editing keys in angle brackets, and each row types into the server
        // field, then compares its text.
        QTest::newRow("apostrophe") << QStringLiteral("a'b") << QStringLiteral("ab");
        QTest::newRow("delete") << QStringLiteral("abc<Home><Del>") << QStringLiteral("bc");
        QTest::newRow("backspace in the middle") << QStringLiteral("abc<Left><BS>") << QStringLiteral("ac");
        QTest::newRow("select all and type") << QStringLiteral("abc<Ctrl+A>x") << QStringLiteral("x");
        QTest::newRow("end after home") << QStringLiteral("ab<Home><End>c") << QStringLiteral("abc");
    }
    void apostropheNeverReachesTheServerField()
    {
        QFETCH(QString, keys);
        QFETCH(QString, after);
        TDbSetForm dialog;
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        edit(dialog, "edt_MTIIP")->setFocus();
        TypeKeys(&dialog, keys);
        QCOMPARE(edit(dialog, "edt_MTIIP")->text(), after);
        // Tab leaves the field.
        TypeKeys(&dialog, QStringLiteral("<Tab>"));
        QCOMPARE(dialog.focusWidget(), edit(dialog, "edt_MTIPORT"));
    }

    void inputMethodCommitsAreFilteredToo()
    {
        TDbSetForm dialog;
        dialog.show();
        QLineEdit* server = edit(dialog, "edt_MTIIP");
        server->setFocus();
        QInputMethodEvent commit;
        // The commit carries both a full-width apostrophe (U+FF07) and an ASCII one, and both are
        // dropped.
        commit.setCommitString(QStringLiteral("db\uFF07srv'01"));
        QApplication::sendEvent(server, &commit);
        QCOMPARE(server->text(), QStringLiteral("dbsrv01"));
    }

    // --- the hidden "清除数据"

    void deleteButtonIsHidden()
    {
        // The button exists with its caption but is not shown.
        TDbSetForm dialog;
        dialog.show();
        QPushButton* button = Control<QPushButton>(&dialog, "btn_DelData");
        QCOMPARE(button->text(), QStringLiteral("清除数据"));
        QVERIFY(!button->isVisible());
    }

    // On a real ODBC driver (the SQLite one standing in for SQL Server).
    void deleteMeasurementData_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("arrange");   // "no connection": mode "2", no ODBC connection
        QTest::addColumn<QString>("outcome");   // empty: no message after the question
        QTest::addColumn<QList<int>>("counts"); // DetBatch, DetRes, DetRec, DetWrite, ParaSets, LogOper
        // No: only the question appears and nothing is deleted. Yes: four tables are emptied and
        // the success prompt follows. A missing DetRec stops the deletion there, keeping LogOper.
        // With no connection nothing is deleted and the failure prompt follows.
        QTest::newRow("No") << int(IdNo) << QString() << QString() << QList<int>{2, 2, 2, 2, 2, 2};
        QTest::newRow("Yes") << int(IdYes) << QString() << QStringLiteral("删除成功！")
                             << QList<int>{0, 0, 0, 2, 2, 0};
        QTest::newRow("third table missing") << int(IdYes) << "drop table DetRec"
                                             << QStringLiteral("删除失败！") << QList<int>{0, 0, -1, 2, 2, 2};
        QTest::newRow("no ODBC connection")
            << int(IdYes) << "no connection" << QStringLiteral("删除失败！") << QList<int>{2, 2, 2, 2, 2, 2};
    }
    void deleteMeasurementData()
    {
        QFETCH(int, answer);
        QFETCH(QString, arrange);
        QFETCH(QString, outcome);
        QFETCH(QList<int>, counts);
        // The program's own trail, open beside the maintenance connection:
        // the LogOper deleted is the measurement database's, never this one.
        createDatabase();
        QString error;
        // Opens the program's connection to the fixture and adds one row to its LogOper trail,
        // which must survive the deletion.
        QVERIFY2(ConnectDatabase(QString(), QString(), QString(), QString(), &error), qPrintable(error));
        QVERIFY2(AppendTrailRowAlone(ZConnection(), TrailTables::Operations,
                                     {{QStringLiteral("UserId"), QStringLiteral("001")},
                                      {QStringLiteral("OperTitle"), QStringLiteral("Login system")}},
                                     &error),
                 qPrintable(error));
        // Snapshot of the program's trail, compared after the deletion.
        const auto trailBefore = m_db->rows(QStringLiteral("select * from LogOper"));
        QVERIFY(!trailBefore.isEmpty());
        // The maintenance tables in the same directory, each with two rows.
        MaintenanceDatabase tables(m_dir->path());
        QVERIFY2(tables.ok(), qPrintable(tables.error()));
        // For the "no connection" row the connection is closed before the dialog opens, so the
        // deletion has no connection to use.
        if (arrange == QLatin1String("no connection"))
            CloseDatabase();
        else if (!arrange.isEmpty())
            QVERIFY2(tables.exec(arrange), qPrintable(tables.error()));
        TDbSetForm dialog;
        dialog.show();
        // The scripted answer to the confirmation question asked by the delete button.
        m_prompts->answer(MsgResult(answer));
        Control<QPushButton>(&dialog, "btn_DelData")->click();

        QList<Message> expected{{QStringLiteral("删除数据后需要重新搜索探头，你确认要删除么？"),
                                 QStringLiteral("删除探头数据？"), 36}};
        if (!outcome.isEmpty())
            expected.append({outcome, QStringLiteral("系统提示"), 48});
        QList<Message> shown = m_prompts->messages();
        // The failure prompt carries a detail whose text varies. It is checked for being
        // non-empty, then cleared, so the comparison covers text, title and flags.
        if (outcome == QStringLiteral("删除失败！")) {
            QVERIFY(!shown.last().detail.isEmpty());
            shown.last().detail.clear();
        }
        QCOMPARE(shown, expected);
        QCOMPARE(RowCounts(tables), counts);
        QVERIFY(dialog.isVisible());
        // The program's LogOper rows are unchanged, and `VerifyTrail` still accepts the trail
        // after the deletion.
        QCOMPARE(m_db->rows(QStringLiteral("select * from LogOper")), trailBefore);
        const TrailVerification trail = VerifyTrail(m_db->connection());
        QVERIFY2(trail.ok, qPrintable(trail.reason));
    }

private:
    void createDatabase()
    {
        // The fixture is the program's database file in the test directory, and `m_db` keeps it
        // open until `cleanup`.
        m_db = std::make_unique<FixtureDatabase>(m_dir->filePath(QStringLiteral("ParamConfig.db")));
        QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
    }
    void writeConfig(const QByteArray& text)
    {
        QVERIFY(m_dir->writeFile(QStringLiteral("Config.ini"), text));
    }
    // Looks up a line edit of the dialog by object name.
    static QLineEdit* edit(QWidget& dialog, const char* name) { return Control<QLineEdit>(&dialog, name); }

    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<TestAppDir> m_dir;
    std::unique_ptr<FixtureDatabase> m_db;
};

QTEST_MAIN(TestConnectionWindows)
#include "test_connectionwindows.moc"
