// The windows in database mode 3, on a private PostgreSQL server: the
// connection settings dialog (the server's host, database, user, password and
// port, typed, tested and stored; the port field only in that mode), and the
// operators window when the server goes away and comes back.
#include "FixtureDatabase.h"
#include "GuiTestHelpers.h"
#include "PgCluster.h"
#include "ScriptedPrompts.h"
#include "TestAppDir.h"
#include "TestFiles.h"
#include "accounts/OperatorStore.h"
#include "accounts/ui/FormManger.h"
#include "base/Clock.h"
#include "base/IniFile.h"
#include "maintenance/ui/DbSetForm.h"
#include "store/AppConfig.h"
#include "store/DataModule.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDriver>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace paramconfig;

using Message = ScriptedPrompts::Message;

// One PostgreSQL cluster is shared by every test and kept for the whole run. Each test gets fresh
// scripted prompts and a fresh application directory.
class TestServerDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // If the cluster cannot start or the "site" database cannot be made fresh, initTestCase
        // fails, and QtTest then runs none of the tests.
        m_cluster = std::make_unique<PgCluster>();
        QVERIFY2(m_cluster->ok(), qPrintable(m_cluster->error()));
        QVERIFY2(m_cluster->freshDatabase(QStringLiteral("site")), qPrintable(m_cluster->error()));
    }
    void init()
    {
        // New prompts and a new TestAppDir per test keep an earlier row's Config.ini and messages
        // out. AppConfig is reset to a default TAppConfig for the same reason.
        m_prompts = std::make_unique<ScriptedPrompts>();
        m_dir = std::make_unique<TestAppDir>();
        AppConfig() = TAppConfig();
    }
    void cleanup()
    {
        CloseDatabase();
        m_dir.reset();
        // Any problem recorded by the scripted prompts fails the test that caused it, with that
        // text as the failure message.
        QVERIFY2(m_prompts->problems().isEmpty(), qPrintable(m_prompts->problems()));
        m_prompts.reset();
    }

    // The data rows are DBMod values written to Config.ini; only mode 3 should show the port
    // field.
    void portOnlyInModeThree_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("shown");
        QTest::newRow("SQL Server") << "0" << false;
        QTest::newRow("SQLite") << "2" << false;
        QTest::newRow("PostgreSQL") << "3" << true;
    }
    void portOnlyInModeThree()
    {
        QFETCH(QString, mode);
        QFETCH(bool, shown);
        // Config.ini is written with CRLF line ends and then loaded before the dialog is built,
        // because the dialog shows values from the loaded configuration.
        QVERIFY(
            m_dir->writeFile(QStringLiteral("Config.ini"), "[Server]\r\nDBMod=" + mode.toLatin1() + "\r\n"));
        QVERIFY(LoadAppConfig().ok);
        TDbSetForm dialog;
        dialog.show();
        // isVisible is true only if the dialog itself is shown, which is why show() comes first. A
        // hidden dialog makes every child report false.
        QCOMPARE(edit(dialog, "edtPort")->isVisible(), shown);
        if (shown)
            QCOMPARE(edit(dialog, "edtPort")->text(), ConfigDefaults::PgPort);
    }

    // Typed as a person types them, tested on the server, stored: host,
    // database, user and password scrambled, the port as it is.
    void typedServerIsTestedAndStored()
    {
        const ServerSettings server = m_cluster->settings(QStringLiteral("site"));
        // Only the host is preset, and it is stored encoded, so the dialog must decode it to show
        // "old.example".
        QVERIFY(m_dir->writeFile(QStringLiteral("Config.ini"),
                                 "[Server]\r\nDBMod=3\r\nPgSslMode=disable\r\nPgHost=" +
                                     EncodeConfigField(QStringLiteral("old.example")).toLatin1() + "\r\n"));
        QVERIFY(LoadAppConfig().ok);
        TDbSetForm dialog;
        dialog.show();
        dialog.activateWindow();
        // Key clicks are sent to QApplication::focusWidget, which works only once the dialog is
        // the active window. Without the wait, the typed text could be lost.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCOMPARE(edit(dialog, "edt_MTIIP")->text(), QStringLiteral("old.example"));
        const QList<std::pair<const char*, QString>> typed = {
            {"edt_MTIIP", server.host},
            {"edt_MTIPORT", server.database},
            {"edt_UserName", server.user},
            {"edt_PassWord", QStringLiteral("any")}, // the test server trusts its socket
            {"edtPort", server.port},
        };
        // Ctrl+A followed by Backspace empties each field first, so the typed text replaces values
        // such as "old.example" or the default port instead of adding to them.
        for (const auto& [name, text] : typed) {
            edit(dialog, name)->setFocus();
            QCOMPARE(QApplication::focusWidget(), edit(dialog, name));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
            QTest::keyClicks(QApplication::focusWidget(), text);
        }
        // Return is pressed in the last focused field, the port, and the dialog is expected to
        // test the connection and store the settings.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

        QCOMPARE(m_prompts->messages(),
                 (QList<Message>{{QStringLiteral("设置成功!"), QStringLiteral("提示"), 64}}));
        // After a successful save, the application is left connected to the tested server through
        // the PostgreSQL driver, not only with the file written.
        QVERIFY(dialog.SettingsSaved);
        QVERIFY(ZConnection().isOpen());
        QCOMPARE(ZConnection().driver()->dbmsType(), QSqlDriver::PostgreSQL);
        // The file is read back from disk. The four text fields must equal EncodeConfigField of
        // what was typed, and the port is kept as plain text.
        const IniFile ini(ConfigFilePath());
        const QString section = QStringLiteral("Server");
        QCOMPARE(ini.readString(section, QStringLiteral("PgHost"), QString()),
                 EncodeConfigField(server.host));
        QCOMPARE(ini.readString(section, QStringLiteral("PgDatabase"), QString()),
                 EncodeConfigField(server.database));
        QCOMPARE(ini.readString(section, QStringLiteral("PgUser"), QString()),
                 EncodeConfigField(server.user));
        QCOMPARE(ini.readString(section, QStringLiteral("PgPassword"), QString()), EncodeConfigField("any"));
        QCOMPARE(ini.readString(section, QStringLiteral("PgPort"), QString()), server.port);
        // The SQL Server's keys are not touched.
        QVERIFY(!ini.contains(section, QStringLiteral("DBSource")));
    }

    // What cannot be stored or does not connect is refused, and nothing is written.
    void refusedValuesWriteNothing_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("text");
        // The first row uses an existing database, so only the password character causes the
        // refusal. The second row has a valid password but names a database the cluster does not
        // hold, so the failed connection is what refuses it.
        QTest::newRow("a password Config.ini cannot keep")
            << "pass!"
            << "site"
            << "This value contains a character that Config.ini cannot keep (such as '!'). Please enter it "
               "without that character!";
        QTest::newRow("a database the server does not hold") << "any"
                                                             << "nowhere"
                                                             << "数据库连接失败，请重新设置参数！";
    }
    void refusedValuesWriteNothing()
    {
        QFETCH(QString, password);
        QFETCH(QString, database);
        QFETCH(QString, text);
        const ServerSettings server = m_cluster->settings(database);
        // The exact bytes are kept so the final comparison proves the file was not rewritten at
        // all, not even with the same values.
        const QByteArray config =
            "[Server]\r\nDBMod=3\r\nPgSslMode=disable\r\nPgPort=" + server.port.toLatin1() +
            "\r\nPgHost=" + EncodeConfigField(server.host).toLatin1() + "\r\n";
        QVERIFY(m_dir->writeFile(QStringLiteral("Config.ini"), config));
        QVERIFY(LoadAppConfig().ok);
        TDbSetForm dialog;
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // These fields are typed into without being cleared, so the test relies on them being
        // empty when Config.ini names only the host and port.
        edit(dialog, "edt_MTIPORT")->setFocus();
        QTest::keyClicks(QApplication::focusWidget(), database);
        edit(dialog, "edt_UserName")->setFocus();
        QTest::keyClicks(QApplication::focusWidget(), server.user);
        edit(dialog, "edt_PassWord")->setFocus();
        QTest::keyClicks(QApplication::focusWidget(), password);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

        // Exactly one message is expected. The dialog must stay open and unsaved.
        QCOMPARE(m_prompts->messages().size(), 1);
        QCOMPARE(m_prompts->messages().first().text, text);
        QVERIFY(!dialog.SettingsSaved);
        QVERIFY(dialog.isVisible());
        QCOMPARE(ReadAll(ConfigFilePath()), config);
    }

    // A statement the server cannot take shows its own message with the
    // reason; the window stays open and works again once the server is back.
    void operatorsWindowOutlivesTheServer()
    {
        // A separate fresh database holds the fixture's operators, so "site" is left as the other
        // tests expect.
        QVERIFY2(m_cluster->freshDatabase(QStringLiteral("gone")), qPrintable(m_cluster->error()));
        const ServerSettings server = m_cluster->settings(QStringLiteral("gone"));
        FixtureDatabase fixture(server);
        QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
        QString error;
        QVERIFY2(ConnectServer(server, &error), qPrintable(error));
        // The window is opened by a signed-in administrator.
        QVERIFY(OperatorStore().signIn(QStringLiteral("001"), QStringLiteral("472"), NowUtc()).ok);
        TFormManger window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The fixture holds a single operator row.
        QCOMPARE(Control<QTableView>(&window, "Edb_UserM")->model()->rowCount(), 1);

        QVERIFY2(m_cluster->stop(), qPrintable(m_cluster->error()));
        // The guard restarts the cluster when the function exits, even if a later check returns
        // early, so later tests still find the server running.
        const auto restart = qScopeGuard([this] { m_cluster->start(); });
        QTest::mouseClick(Control<QToolButton>(&window, "btn_Add"), Qt::LeftButton);
        // take() empties the recorded messages, so the later isEmpty check sees only what happens
        // after the restart.
        const QList<Message> refused = m_prompts->take();
        QCOMPARE(refused.size(), 1);
        // Only the start of the message and "database server" are checked, because the rest
        // carries the driver's reason, which varies.
        QVERIFY2(refused.first().text.startsWith(QStringLiteral("Error getting the next operator ID!")) &&
                     refused.first().text.contains(QStringLiteral("database server")),
                 qPrintable(refused.first().text));
        QVERIFY(window.isVisible());

        QVERIFY2(m_cluster->start(), qPrintable(m_cluster->error()));
        // Cancel clears whatever state the refused add left behind. With the server back, the next
        // ID is "002", after the fixture's "001".
        QTest::mouseClick(Control<QToolButton>(&window, "btn_cancel"), Qt::LeftButton);
        QTest::mouseClick(Control<QToolButton>(&window, "btn_Add"), Qt::LeftButton);
        QVERIFY(m_prompts->messages().isEmpty());
        QCOMPARE(edit(window, "edt_UserId")->text(), QStringLiteral("002"));
    }

private:
    // This finds a QLineEdit by its object name in any widget, including the operators window.
    static QLineEdit* edit(QWidget& dialog, const char* name) { return Control<QLineEdit>(&dialog, name); }

    std::unique_ptr<PgCluster> m_cluster;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<TestAppDir> m_dir;
};

QTEST_MAIN(TestServerDialog)
#include "test_serverdialog.moc"
