/*
 * Runs the idle sign-out with the operator played by the test. init builds a fresh test directory,
 * a fixture database with operators 005 and 006 and a login policy whose idle period is 2 minutes,
 * and hands every modal dialog of the main window to drive() in place of a blocking run.
 * sitIdleUntilTheLock signs Ann in through that runner, opens the operators window, shortens a
 * minute to 30 ms and waits until the idle lock has been seen. drive() replays the row's steps at
 * the lock, and the tests then check which operator is signed in, the two windows, the LogOper
 * rows added since the sign-out and the prompts shown.
 */
#include "FixtureDatabase.h"
#include "GuiTestHelpers.h"
#include "ScriptedPrompts.h"
#include "TestAppDir.h"
#include "accounts/Operator.h"
#include "accounts/ui/FormManger.h"
#include "accounts/ui/FrmIdleLock.h"
#include "accounts/ui/LoginForm.h"
#include "maintenance/ui/ConnectingForm.h"
#include "shell/ui/MainWindow.h"
#include "store/AppConfig.h"
#include "store/DataModule.h"
#include "widgets/ui/IdleWatch.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace paramconfig;

namespace {

// Whether a window is covered whole by the idle cover.
bool Covered(QWidget* window)
{
    // Only a direct child named IdleCover counts.
    const auto* cover = window->findChild<QWidget*>(QStringLiteral("IdleCover"), Qt::FindDirectChildrenOnly);
    // The cover must sit at the window's origin with its full size; a visible cover that is
    // smaller or offset does not count.
    return cover && cover->isVisible() && cover->geometry() == window->rect();
}

} // namespace

// After the idle period the program covers every window and asks for the
// password again; another operator may sign in instead. Driven as a person:
// keys typed into the lock and the login, buttons clicked.
class TestIdleSignOut : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_prompts = std::make_unique<ScriptedPrompts>();
        m_dir = std::make_unique<TestAppDir>();
        // AppConfig and CurrentOperator are process-wide, so each row starts from defaults rather
        // than from the previous row's sign-in.
        AppConfig() = TAppConfig();
        CurrentOperator() = SignedInOperator();
        m_seen.clear();
        m_covered.clear();
        // With no connect delay the connecting splash closes by itself at once, which drive()
        // waits for.
        TConnectingForm::SetConnectDelay(std::chrono::milliseconds(0));
        QVERIFY(m_dir->writeFile(QStringLiteral("Config.ini"), "[Server]\r\nDBMod=2\r\n"));
        m_db = std::make_unique<FixtureDatabase>(m_dir->filePath(QStringLiteral("ParamConfig.db")));
        QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
        QVERIFY(m_db->addOperator(QStringLiteral("005"), QStringLiteral("Ann"), QStringLiteral("pw5"), 1));
        QVERIFY(m_db->addOperator(QStringLiteral("006"), QStringLiteral("Bob"), QStringLiteral("pw6"), 2));
        // Five failures lock the account, and IdleMinutes 2 at 30 ms a minute brings the lock
        // about 60 ms after the watch starts.
        QVERIFY(
            m_db->exec(QStringLiteral("insert into LoginPolicy (Id, MaxFailedLogins, FailureWindowMinutes, "
                                      "LockMinutes, IdleMinutes) values (1, 5, 15, 15, 2)")));
        m_window = std::make_unique<TFrmMain>();
        // Every dialog the main window runs goes through drive(), which returns its result as a
        // modal run would.
        m_window->setModalRunner([this](QDialog& window) { return drive(window); });
    }
    void cleanup()
    {
        // m_accounts is a QPointer, so if the operators window is already gone data() is null and
        // the delete does nothing.
        delete m_accounts.data();
        m_window.reset();
        // The program's connection is closed before the fixture database and its directory are
        // destroyed.
        CloseDatabase();
        m_db.reset();
        m_dir.reset();
        // The connect delay and the minute length are static, so they are restored for the rows
        // and tests that follow.
        TConnectingForm::SetConnectDelay(TConnectingForm::kConnectDelay);
        IdleWatch::SetMinuteLength(IdleWatch::kMinute);
        CurrentOperator() = SignedInOperator();
        QVERIFY2(m_prompts->problems().isEmpty(), qPrintable(m_prompts->problems()));
        m_prompts.reset();
    }

    void idleSignOutAsksAgain_data()
    {
        QTest::addColumn<QStringList>(
            "steps"); // at the lock: "keys:..." typed, "other:ID/PW" or "other:" (given up), "quit:ok|cancel"
        QTest::addColumn<QString>("after");   // the operator signed in afterwards
        QTest::addColumn<QStringList>("log"); // rows added from the sign-out on: UserId|OperTitle|OperMem
        QTest::addColumn<int>("wrong");       // "Password error" told
        const QString idle = QStringLiteral("005|Idle sign-out|no input for 2 minutes");
        const QString resumed = QStringLiteral("005|Login system|resumed after idle sign-out");
        const QString failed = QStringLiteral("005|Login failed|005");
        const QString bob = QStringLiteral("006|Login system|after the idle sign-out of 005");
        // "guess" fails once; Ctrl+A selects the wrong text so pw5 replaces it rather than being
        // appended.
        QTest::newRow("own password, a wrong one first")
            << QStringList{"keys:guess<Enter>", "keys:<Ctrl+A>pw5<Enter>"} << "005"
            << QStringList{idle, failed, resumed} << 1;
        QTest::newRow("another operator")
            << QStringList{"other:006/pw6"} << "006" << QStringList{idle, bob} << 0;
        // The empty login after "other:" makes drive() click Cancel on the login, so the lock
        // stays and pw5 resumes Ann.
        QTest::newRow("another sign-in given up")
            << QStringList{"other:", "keys:pw5<Enter>"} << "005" << QStringList{idle, resumed} << 0;
        // Five guesses give five failed rows and then the lock row; pw5 after that is still a
        // failed row. Only four "Password error" prompts are expected.
        QTest::newRow("locked out at the lock, then another operator")
            << QStringList{"keys:guess<Enter>",
                           "keys:<Ctrl+A>guess<Enter>",
                           "keys:<Ctrl+A>guess<Enter>",
                           "keys:<Ctrl+A>guess<Enter>",
                           "keys:<Ctrl+A>guess<Enter>",
                           "keys:<Ctrl+A>pw5<Enter>",
                           "other:006/pw6"}
            << "006" << QStringList{idle,
                                    failed,
                                    failed,
                                    failed,
                                    failed,
                                    failed,
                                    QStringLiteral("005|Account locked|005"),
                                    failed,
                                    bob}
            << 4;
    }
    void idleSignOutAsksAgain()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, after);
        QFETCH(QStringList, log);
        QFETCH(int, wrong);
        const int logBefore = sitIdleUntilTheLock(steps);
        // qFail inside the helper marks the failure but cannot leave this function, hence the
        // check.
        if (QTest::currentTestFailed())
            return;
        // Both windows were covered while the lock asked.
        QCOMPARE(m_covered, (QList<bool>{true, true}));
        // One lock for the whole row, however many steps were played at it.
        QCOMPARE(m_seen.count(QLatin1String("TFrmIdleLock")), 1);
        QVERIFY(!Covered(m_window.get()));
        QCOMPARE(CurrentOperator().UserId, after);
        // Only Ann (005) counts as the administrator here; Bob was added with level 2.
        const bool administrator = after == QLatin1String("005");
        QCOMPARE(m_window->statusPanel(0)->text(),
                 QStringLiteral("Current operator:  ") + (administrator ? "Ann" : "Bob"));
        QCOMPARE(Control<QAction>(m_window.get(), "OperatorsManagement1")->isVisible(), administrator);
        // The operators window is an administrator's: closed for an operator.
        QCOMPARE(m_accounts->isVisible(), administrator);
        if (administrator)
            QVERIFY(!Covered(m_accounts.data()));
        QVERIFY(m_window->idleWatch()->isActive());

        QStringList rows;
        const auto all =
            m_db->rows(QStringLiteral("select UserId, OperTitle, OperMem from LogOper order by rowid"));
        // Rows from logBefore on are those written from the idle sign-out onwards; Ann's own
        // sign-in row lies before it.
        for (qsizetype i = logBefore; i < all.size(); ++i)
            rows << QStringLiteral("%1|%2|%3")
                        .arg(all[i][0].toString(), all[i][1].toString(), all[i][2].toString());
        QCOMPARE(rows, log);
        QCOMPARE(m_prompts->texts().count(QStringLiteral("Password error, please re-enter!")), wrong);
    }

    // "Quit" at the lock ends the program once confirmed, the windows left
    // open with it, with no second question; cancelled, the lock goes on.
    void quitAtTheLock()
    {
        // The first Quit is cancelled and the second confirmed, both at the same lock.
        const int logBefore = sitIdleUntilTheLock({QStringLiteral("quit:cancel"), QStringLiteral("quit:ok")});
        if (QTest::currentTestFailed())
            return;
        // The program may close after the modal run returns, so the check polls.
        QTRY_VERIFY(!m_window->isVisible());
        QVERIFY(!m_accounts->isVisible());
        QVERIFY(!m_window->idleWatch()->isActive());
        const QString question = QStringLiteral("Are you sure you want to quit the system?");
        // Exactly two questions: one for each Quit, and none more when the main window closes.
        QCOMPARE(m_prompts->texts(), (QStringList{question, question}));
        const auto rows = m_db->rows(QStringLiteral("select OperTitle from LogOper order by rowid"));
        // Only the sign-out row is added; a confirmed Quit writes no further row.
        QCOMPARE(rows.size(), logBefore + 1);
        QCOMPARE(rows.last().first().toString(), kIdleSignOutTitle);
    }

private:
    // Ann signs in, leaves the operators window open and gives no input
    // until the lock has asked and been answered with the steps. The number
    // of log rows before the sign-out.
    int sitIdleUntilTheLock(const QStringList& steps)
    {
        m_lockSteps = steps;
        // Set before FormCreate, since FormCreate runs the login through drive(), which consumes
        // it.
        m_startLogin = QStringLiteral("005/pw5");
        if (!m_window->FormCreate()) {
            QTest::qFail("the program did not start", __FILE__, __LINE__);
            return 0;
        }
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            QTest::qFail("the main window was not shown", __FILE__, __LINE__);
        // An administrator's window left open.
        m_accounts = new TFormManger;
        m_accounts->show();
        if (!QTest::qWaitForWindowExposed(m_accounts.data()))
            QTest::qFail("the operators window was not shown", __FILE__, __LINE__);
        // Counted after Ann's sign-in, so her login row is not part of the row's expected log.
        const int logBefore = int(m_db->rows(QStringLiteral("select * from LogOper")).size());
        // Earlier prompts are dropped so that the counts only cover what happens at the lock.
        m_prompts->clear();
        // From now on a minute of the idle period lasts 30 ms.
        IdleWatch::SetMinuteLength(std::chrono::milliseconds(30));
        m_window->idleWatch()->start();
        if (!QTest::qWaitFor([this] { return m_seen.contains(QLatin1String("TFrmIdleLock")); }, 5000))
            QTest::qFail("the idle lock did not ask", __FILE__, __LINE__);
        return logBefore;
    }

    // Plays the operator's part in each window the main window runs.
    int drive(QDialog& window)
    {
        // Class names are recorded so the tests can count how often the lock was run.
        m_seen << QString::fromLatin1(window.metaObject()->className());
        // open() returns at once, leaving the dialog window-modal, so the script can drive it
        // inside this call.
        window.open();
        if (auto* splash = qobject_cast<TConnectingForm*>(&window)) {
            if (!QTest::qWaitFor([splash] { return !splash->isVisible(); }, 10000))
                qWarning("the splash did not close");
        } else if (qobject_cast<TLoginForm*>(&window)) {
            // The first login uses m_startLogin and later ones use m_otherLogin; std::exchange
            // empties each as it is used, and with both empty the login is cancelled.
            const QString login =
                m_startLogin.isEmpty() ? std::exchange(m_otherLogin, {}) : std::exchange(m_startLogin, {});
            if (login.isEmpty()) {
                QTest::mouseClick(Control<QAbstractButton>(&window, "sbCancel"), Qt::LeftButton);
            } else {
                QTest::mouseClick(Control<QLineEdit>(&window, "edt_UserId"), Qt::LeftButton);
                // "006/pw6" splits into "006" for the ID and "pw6" for the password.
                TypeKeys(&window, login.section(u'/', 0, 0));
                QTest::mouseClick(Control<QLineEdit>(&window, "edt_PassWord"), Qt::LeftButton);
                TypeKeys(&window, login.section(u'/', 1) + QStringLiteral("<Enter>"));
            }
        } else if (qobject_cast<TFrmIdleLock*>(&window)) {
            // Recorded while the lock is up; m_accounts may be null, which counts as not covered.
            m_covered = {Covered(m_window.get()), m_accounts && Covered(m_accounts.data())};
            window.activateWindow();
            if (!QTest::qWaitForWindowActive(&window))
                qWarning("the idle lock did not become active");
            for (const QString& step : std::as_const(m_lockSteps)) {
                if (step.startsWith(QLatin1String("keys:"))) {
                    TypeKeys(&window, step.mid(5));
                } else if (step.startsWith(QLatin1String("quit:"))) {
                    // The answer is queued before the click, because the question comes up during
                    // it.
                    m_prompts->answer(step.endsWith(QLatin1String("ok")) ? IdOk : IdCancel);
                    QTest::mouseClick(Control<QPushButton>(&window, "btnQuit"), Qt::LeftButton);
                } else {
                    // Strips "other:"; an empty remainder leads to the Cancel branch of the next
                    // login.
                    m_otherLogin = step.mid(6);
                    QTest::mouseClick(Control<QPushButton>(&window, "btnOtherOperator"), Qt::LeftButton);
                }
            }
        }
        // A dialog the script left open is rejected, so result() is set and no dialog outlives the
        // run.
        if (window.isVisible()) {
            qWarning("window %s left open", window.metaObject()->className());
            window.done(QDialog::Rejected);
        }
        return window.result();
    }

    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<TestAppDir> m_dir;
    std::unique_ptr<FixtureDatabase> m_db;
    std::unique_ptr<TFrmMain> m_window;
    QPointer<TFormManger> m_accounts;
    // Class names of the dialogs in the order drive() received them.
    QStringList m_seen;
    QStringList m_lockSteps;
    QString m_startLogin;
    QString m_otherLogin;
    // Whether the main window and the operators window were covered, in that order.
    QList<bool> m_covered;
};

QTEST_MAIN(TestIdleSignOut)
#include "test_idlesignout.moc"
