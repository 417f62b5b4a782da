/*
 * Drives the data-initialisation window through its confirm-then-clear flow and checks what it
 * shows, what it runs and what it leaves in the database. ScriptedPrompts answers each message box
 * in the order the answers were queued and records every box shown, so a test queues its answers,
 * clicks the button and then compares the recorded boxes, the progress bar and the table row
 * counts. init resets the global AppConfig and opens a fresh window for every test, and cleanup
 * tears everything down before checking the prompts for problems. The ODBC-backed tests open a
 * MaintenanceDatabase first, and one test uses a recording driver that keeps the executed
 * statements.
 */
#include "FixtureDatabase.h"
#include "GuiTestHelpers.h"
#include "MaintenanceDatabase.h"
#include "RecordingSqlDriver.h"
#include "ScriptedPrompts.h"
#include "TestAppDir.h"
#include "maintenance/ui/FrmDataInit.h"
#include "store/AppConfig.h"
#include "store/DataModule.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <memory>

using namespace paramconfig;

using Message = ScriptedPrompts::Message;

namespace {

// Both questions carry flag value 36; the outcome boxes later carry 64, which is how the tests
// tell a question from a result.
const Message kFirstQuestion{QStringLiteral("此操作将清空所有数据表的数据，是否继续？"),
                             QStringLiteral("提示"), 36};
const Message kSecondQuestion{
    QStringLiteral("所清空的数据将无法恢复，建议先进行数据库备份,是否继续初始化操作？"),
    QStringLiteral("提示"), 36};
const QString kCompleted = QStringLiteral("数据初始化完成");
const QString kFailed = QStringLiteral("数据初始化失败");

using Counts = QList<int>;
// Six row counts of 2, the state the fixture tables are expected in when no run has emptied
// anything.
const Counts kUntouched{2, 2, 2, 2, 2, 2};

} // namespace

class TestDataInit : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_prompts = std::make_unique<ScriptedPrompts>();
        m_dir = std::make_unique<TestAppDir>();
        // Resets the process-wide configuration so a mode set by an earlier test (the SQLite test
        // sets "2") cannot leak into the next one.
        AppConfig() = TAppConfig();
        AppConfig().DBMod = QStringLiteral("0");
        m_window = std::make_unique<TFrmDataInit>();
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }
    void cleanup()
    {
        // Teardown runs in reverse dependency order: the window goes before the databases it may
        // use, and the application directory holding the database files goes last.
        m_window.reset();
        m_db.reset();
        m_sqlite.reset();
        CloseDatabase();
        m_dir.reset();
        // problems() is checked only after the window and databases are gone, so anything reported
        // while they are torn down also fails the test.
        QVERIFY2(m_prompts->problems().isEmpty(), qPrintable(m_prompts->problems()));
        m_prompts.reset();
    }

    void showsItsControls()
    {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("数据初始化"));
        QCOMPARE(Control<QLabel>(m_window.get(), "lbl1")->text(), QStringLiteral("初始化进度"));
        QCOMPARE(Control<QPushButton>(m_window.get(), "BtnClear")->text(), QStringLiteral("初始化(&C)"));
        QCOMPARE(Control<QPushButton>(m_window.get(), "btn1")->text(), QStringLiteral("关闭(&E)"));
        QCOMPARE(bar()->value(), 0);
        // Resizable.
        QVERIFY(m_window->minimumSize() != m_window->maximumSize());
    }

    // Either No leaves every table as it was and the bar at 0, also after a
    // run that had moved it.
    void answeringNoTouchesNothing_data()
    {
        QTest::addColumn<QList<int>>("answers");
        QTest::newRow("No to the first question") << QList<int>{IdNo};
        QTest::newRow("No to the second question") << QList<int>{IdYes, IdNo};
    }
    void answeringNoTouchesNothing()
    {
        QFETCH(QList<int>, answers);
        // QVERIFY inside the helper returns only from the helper, so the test must check for
        // failure itself before going on.
        openOdbcDatabase();
        if (QTest::currentTestFailed())
            return;
        // A failed run first leaves the bar at 50.
        m_prompts->answer(IdYes);
        m_prompts->answer(IdYes);
        clickInitialise();
        QCOMPARE(bar()->value(), 50);
        // Drops the boxes recorded by the failed run so the comparison below sees only the second
        // click.
        m_prompts->clear();
        // Refills the two tables the failed run emptied (it leaves counts 0, 0, 2, 2, 2, 2),
        // bringing every count back to kUntouched.
        QVERIFY(m_db->exec(QStringLiteral("insert into DetBatch values (1, 'a'), (2, 'b')")));
        QVERIFY(m_db->exec(QStringLiteral("insert into DetRes values (1, 'a'), (2, 'b')")));

        for (int answer : answers)
            m_prompts->answer(MsgResult(answer));
        clickInitialise();
        // mid keeps as many questions as answers were given: one box for "No" to the first
        // question, both for "No" to the second.
        QCOMPARE(m_prompts->messages(),
                 (QList<Message>{kFirstQuestion, kSecondQuestion}.mid(0, answers.size())));
        QCOMPARE(bar()->value(), 0);
        // The maximum stays 170 whether or not a run went ahead.
        QCOMPARE(bar()->maximum(), 170);
        QCOMPARE(RowCounts(*m_db), kUntouched);
    }

    // On the real ODBC driver the run stops at TRUNCATE, which SQLite does
    // not know; the bar shows how far it got while the message is up.
    void failingStatementStopsTheRun()
    {
        openOdbcDatabase();
        if (QTest::currentTestFailed())
            return;
        m_prompts->answer(IdYes);
        m_prompts->answer(IdYes);
        // Stays -1 if the third box never appears, so a missing outcome box fails the later
        // comparison.
        int barWhileMessage = -1;
        clickInitialise([&] { barWhileMessage = bar()->value(); });
        const QList<Message> shown = m_prompts->messages();
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown[0], kFirstQuestion);
        QCOMPARE(shown[1], kSecondQuestion);
        QCOMPARE(shown[2].text, kFailed);
        QCOMPARE(shown[2].caption, QStringLiteral("提示"));
        QCOMPARE(shown[2].flags, 64);
        // The detail text carries the database error, which names the statement that failed.
        QVERIFY2(shown[2].detail.contains(QLatin1String("TRUNCATE")), qPrintable(shown[2].detail));
        QCOMPARE(barWhileMessage, 50);
        QCOMPARE(bar()->value(), 50);
        // The first two tables were emptied before the failing statement and stay empty; nothing
        // is restored after the failure.
        QCOMPARE(RowCounts(*m_db), (Counts{0, 0, 2, 2, 2, 2}));
    }

    void completeRunShowsCompletion()
    {
        // The recording driver stands behind the application connection and keeps each statement
        // it is asked to run.
        RecordingSqlDriver* driver = OpenRecordingAdoConnect();
        m_prompts->answer(IdYes);
        m_prompts->answer(IdYes);
        int barWhileMessage = -1;
        clickInitialise([&] { barWhileMessage = bar()->value(); });
        QCOMPARE(m_prompts->messages(),
                 (QList<Message>{kFirstQuestion, kSecondQuestion, {kCompleted, QStringLiteral("提示"), 64}}));
        // A complete run issues exactly five statements.
        QCOMPARE(driver->statements.size(), 5);
        // The bar ends at 120, short of its maximum of 170, both while the completion box is up
        // and after it closes.
        QCOMPARE(barWhileMessage, 120);
        QCOMPARE(bar()->value(), 120);
        QCOMPARE(bar()->maximum(), 170);
    }

    // Mode "2": the SQLite connection is open, the ODBC one is not.
    void sqliteModeFailsAtTheFirstStatement()
    {
        // Set after init has already created the window.
        AppConfig().DBMod = QStringLiteral("2");
        m_sqlite = std::make_unique<FixtureDatabase>(m_dir->filePath(QStringLiteral("ParamConfig.db")));
        QVERIFY2(m_sqlite->ok(), qPrintable(m_sqlite->error()));
        // With an empty file name, user and password the SQLite connection still has to open.
        QVERIFY(ConnectDatabase(QString(), QString(), QString(), QString()));
        m_prompts->answer(IdYes);
        m_prompts->answer(IdYes);
        clickInitialise();
        QCOMPARE(m_prompts->messages().size(), 3);
        QCOMPARE(m_prompts->messages().last().text, kFailed);
        QVERIFY(!m_prompts->messages().last().detail.isEmpty());
        // The bar has not moved at all, because the very first statement fails.
        QCOMPARE(bar()->value(), 0);
    }

    void acceleratorsStartAndClose()
    {
        // Only one answer is queued; the test ends at the first question.
        m_prompts->answer(IdNo);
        QTest::keyClick(m_window->windowHandle(), Qt::Key_C, Qt::AltModifier);
        // A mnemonic presses its button after a short animation.
        QTRY_COMPARE(m_prompts->messages(), QList<Message>{kFirstQuestion});
        QTest::keyClick(m_window->windowHandle(), Qt::Key_E, Qt::AltModifier);
        QTRY_VERIFY(!m_window->isVisible());
    }

private:
    // Looks the bar up by object name on every call instead of caching the pointer.
    QProgressBar* bar() { return Control<QProgressBar>(m_window.get(), "pb1"); }
    // Clicks "初始化" with the mouse; whileMessage runs while the outcome's
    // box is up.
    void clickInitialise(std::function<void()> whileMessage = {})
    {
        if (whileMessage) {
            // The hook belongs to the third box: set it once the second is up.
            m_prompts->onNextBox([this, whileMessage] {
                // Three nested registrations: the outer one fires on the first question, the
                // middle one on the second, and the innermost hands whileMessage to the third box.
                m_prompts->onNextBox([this, whileMessage] { m_prompts->onNextBox(whileMessage); });
            });
        }
        // The click returns only after every box has been answered, so the results can be checked
        // right after it.
        QTest::mouseClick(Control<QPushButton>(m_window.get(), "BtnClear"), Qt::LeftButton);
    }
    void openOdbcDatabase()
    {
        // Builds the ODBC-side fixture database inside the test's application directory.
        m_db = std::make_unique<MaintenanceDatabase>(m_dir->path());
        QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
    }

    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<TestAppDir> m_dir;
    std::unique_ptr<TFrmDataInit> m_window;
    std::unique_ptr<MaintenanceDatabase> m_db;
    std::unique_ptr<FixtureDatabase> m_sqlite;
};

QTEST_MAIN(TestDataInit)
#include "test_datainit.moc"
