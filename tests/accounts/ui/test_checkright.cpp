/*
 * Tests the administrator check: the daily code worked out from the date, the number text it is
 * built from, the TFormCheckRight dialog, the CheckAdministratorRight launcher that opens it with
 * a mode, and the login window's hidden button that guards the connection settings with it.
 * Because the dialogs block in their own event loop, a timer is armed before each blocking call
 * and answers whichever dialog is up. The fixture holds operator 002, Bob, with bob1 and signed
 * in; the clock is fixed at local noon on 2025-12-09, whose daily code is 7000; each outcome is
 * read back from CheckRightResult.
 */
#include "AccountsFixture.h"
#include "GuiTestHelpers.h"
#include "ScriptedPrompts.h"
#include "accounts/AdminCode.h"
#include "accounts/ui/FormCheckRight.h"
#include "accounts/ui/LoginForm.h"
#include "base/Clock.h"
#include "maintenance/ui/DbSetForm.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace paramconfig;

namespace {

const QString kCaption = QStringLiteral("系统提示");
// The row written each time the fixed password is accepted, naming the signed-in operator.
const QString kFixedLogRow = QStringLiteral("002|Bob|校验权限|校验权限|使用管理员密码,修改数据库信息");

void SetLocalNoon(const QDate& date)
{
    SetFixedClock(QDateTime(date, QTime(12, 0), Qt::LocalTime));
}

// The check dialog that is open now, if any.
TFormCheckRight* OpenDialog()
{
    // Returns the first visible TFormCheckRight among the top-level widgets, or null when none is
    // showing, so a timer can tell whether the launcher really opened one.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<TFormCheckRight*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

class TestCheckRight : public QObject
{
    Q_OBJECT

private:
    AccountsFixture* m_fixture = nullptr;
    ScriptedPrompts* m_prompts = nullptr;

    // Set inside check's timer; false afterwards means the launcher returned without a dialog
    // being found.
    bool m_answered = false;

    // Runs the launcher while answering its dialog with the typed password
    // (when given) and, if the dialog is still open then, its cancel button.
    // m_answered tells whether the dialog was there to answer.
    bool check(int mode, const QString* typed)
    {
        m_answered = false;
        // The lambda runs once the launcher's dialog is in its own event loop, and its reference
        // captures hold because check does not return before CheckAdministratorRight does. If OK
        // closed the dialog, Exit is skipped; if it was refused or nothing was typed, Exit cancels
        // so the call can return.
        QTimer::singleShot(0, qApp, [&] {
            TFormCheckRight* dialog = OpenDialog();
            if (!dialog)
                return;
            m_answered = true;
            if (typed) {
                Control<QLineEdit>(dialog, "edt_PSW")->setText(*typed);
                Control<QPushButton>(dialog, "btn_OK")->click();
            }
            if (dialog->isVisible())
                Control<QPushButton>(dialog, "btn_Exit")->click();
        });
        return CheckAdministratorRight(mode);
    }

private slots:
    void init()
    {
        m_fixture = new AccountsFixture;
        QVERIFY2(m_fixture->error().isEmpty(), qPrintable(m_fixture->error()));
        QVERIFY(m_fixture->db().addOperator(QStringLiteral("002"), QStringLiteral("Bob"),
                                            QStringLiteral("bob1"), 2));
        m_fixture->signIn(QStringLiteral("002"), QStringLiteral("Bob"), 2);
        m_prompts = new ScriptedPrompts;
        SetLocalNoon(QDate(2025, 12, 9));
    }
    void cleanup()
    {
        SetFixedClock(QDateTime());
        const QString problems = m_prompts->problems();
        delete m_prompts;
        delete m_fixture;
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // Digit sum of yyyyMMdd, divided by the weekday (1 = Sunday), times 1000;
    // the first four characters of that number.
    void dailyCode_data()
    {
        QTest::addColumn<QDate>("date");
        // Weekday here runs from 1 = Sunday to 7 = Saturday, not QDate::dayOfWeek's 1 = Monday,
        // and the quotient is taken as general number text before being cut.
        QTest::addColumn<QString>("code");
        // Tuesday: 2+0+2+5+1+2+0+9 = 21; 21 / 3 * 1000 = 7000
        QTest::newRow("2025-12-09") << QDate(2025, 12, 9) << QStringLiteral("7000");
        // Wednesday: 13 / 4 * 1000 = 3250
        QTest::newRow("2025-12-10") << QDate(2025, 12, 10) << QStringLiteral("3250");
        // Saturday: 4 / 7 * 1000 = 571.428571428571
        QTest::newRow("2000-01-01") << QDate(2000, 1, 1) << QStringLiteral("571.");
        // Friday: 5 / 6 * 1000 = 833.333333333333
        QTest::newRow("2010-01-01") << QDate(2010, 1, 1) << QStringLiteral("833.");
        // Friday: 10 / 6 * 1000 = 1666.66666666667, cut, not rounded
        QTest::newRow("2000-01-07") << QDate(2000, 1, 7) << QStringLiteral("1666");
        // Sunday: 14 / 1 * 1000 = 14000
        QTest::newRow("2023-10-15") << QDate(2023, 10, 15) << QStringLiteral("1400");
        // Monday: 10 / 2 * 1000 = 5000
        QTest::newRow("2024-01-01") << QDate(2024, 1, 1) << QStringLiteral("5000");
    }
    // DailyAdminCodeFor takes the date given; DailyAdminCode, with the clock fixed to that day,
    // must give the same, so it reads the date from the clock.
    void dailyCode()
    {
        QFETCH(QDate, date);
        QFETCH(QString, code);
        QCOMPARE(DailyAdminCodeFor(date), code);
        SetLocalNoon(date);
        QCOMPARE(DailyAdminCode(), code);
    }

    void generalNumberFormat_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Up to fifteen significant digits, as in 571.428571428571, and neither 1e17 nor 0.00005
        // is written with an exponent.
        QTest::newRow("whole") << 7000.0 << QStringLiteral("7000");
        QTest::newRow("fraction") << 4.0 / 7 * 1000 << QStringLiteral("571.428571428571");
        QTest::newRow("large, no exponent") << 1e17 << QStringLiteral("100000000000000000");
        QTest::newRow("small, no exponent") << 0.00005 << QStringLiteral("0.00005");
    }
    void generalNumberFormat()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(GeneralNumberText(value), text);
    }

    // What the dialog accepts, and what each mode of the launcher makes of it.
    void launcherModes_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("mode2");
        QTest::addColumn<bool>("mode3");
        QTest::addColumn<bool>("otherMode");
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<bool>("logged");
        const QStringList none;
        // result is CheckRightResult after the dialog: 0 for cancel or refusal, 1 for the daily
        // code, 2 for the fixed password, 3 for the operator's own; mode 2 accepts 1 and 2, mode 3
        // accepts 1 to 3, and the other modes only 1.
        QTest::newRow("cancelled") << false << QString() << 0 << false << false << false << none << false;
        QTest::newRow("daily code") << true << QStringLiteral("7000") << 1 << true << true << true << none
                                    << false;
        // Blanks around the code are trimmed before comparing.
        QTest::newRow("daily code with blanks")
            << true << QStringLiteral("  7000 ") << 1 << true << true << true << none << false;
        QTest::newRow("fixed password")
            << true << QStringLiteral("350746") << 2 << true << true << false << none << true;
        QTest::newRow("own password")
            << true << QStringLiteral("bob1") << 3 << false << true << false << none << false;
        // The own password keeps case, so BOB1 is refused.
        QTest::newRow("own password, other case")
            << true << QStringLiteral("BOB1") << 0 << false << false << false
            << QStringList{QStringLiteral("请输入正确的密码！")} << false;
        // 2025-12-08 is a Monday: 20 / 2 * 1000 = 10000, cut to 1000, which is no longer the code
        // at noon on the 9th.
        QTest::newRow("yesterday's code") << true << QStringLiteral("1000") << 0 << false << false << false
                                          << QStringList{QStringLiteral("请输入正确的密码！")} << false;
        // Blanks alone count as an empty password and get their own notice.
        QTest::newRow("empty") << true << QStringLiteral("   ") << 0 << false << false << false
                               << QStringList{QStringLiteral("请输入密码！")} << false;
    }
    void launcherModes()
    {
        QFETCH(bool, answer);
        QFETCH(QString, typed);
        QFETCH(int, result);
        QFETCH(bool, mode2);
        QFETCH(bool, mode3);
        QFETCH(bool, otherMode);
        QFETCH(QStringList, notices);
        QFETCH(bool, logged);
        // Modes 1 and 7 both take the otherMode column.
        const QList<QPair<int, bool>> modes = {{2, mode2}, {3, mode3}, {1, otherMode}, {7, otherMode}};
        for (const auto& [mode, expected] : modes) {
            CheckRightResult() = static_cast<CheckRight>(9); // reset by the dialog when shown
            QCOMPARE(check(mode, answer ? &typed : nullptr), expected);
            QVERIFY(m_answered);
            QCOMPARE(static_cast<int>(CheckRightResult()), result);
            const auto messages = m_prompts->take();
            QCOMPARE(messages.size(), notices.size());
            for (int i = 0; i < notices.size(); ++i)
                QCOMPARE(messages.at(i), (ScriptedPrompts::Message{notices.at(i), kCaption, 48}));
            // One row per accepted fixed password; a wrong password (checked
            // as the operator's own) logged as at the login; none otherwise.
            const bool wrongPassword = notices == QStringList{QStringLiteral("请输入正确的密码！")};
            if (wrongPassword)
                QCOMPARE(m_fixture->logRows(),
                         QStringList{QStringLiteral("002|Bob|Login failed|Administrator check|002")});
            else
                QCOMPARE(m_fixture->logRows().size(), logged ? 1 : 0);
            // Emptying the log after each mode keeps the row count per call.
            QVERIFY(m_fixture->db().exec(QStringLiteral("delete from LogOper")));
        }
        if (logged) {
            // After the loop the log is empty again, so this extra mode-2 call shows the row's
            // exact text.
            QCOMPARE(check(2, &typed), true);
            QCOMPARE(m_fixture->logRows(), QStringList{kFixedLogRow});
        }
    }

    // The operator's own password is the stored one: the program keeps no
    // copy, and before anyone has signed in nothing matches.
    void ownPasswordIsCheckedAgainstTheStore_data()
    {
        QTest::addColumn<QString>("signedIn"); // the ID of CurrentOperator
        QTest::addColumn<QString>("stored");   // 002's password in the database
        QTest::addColumn<int>("result");
        QTest::newRow("signed in") << "002"
                                   << "bob1" << 3;
        QTest::newRow("changed since") << "002"
                                       << "other" << 0;
        QTest::newRow("nobody signed in") << ""
                                          << "bob1" << 0;
    }
    void ownPasswordIsCheckedAgainstTheStore()
    {
        QFETCH(QString, signedIn);
        QFETCH(QString, stored);
        QFETCH(int, result);
        // An empty ID matches no stored account, so even the right password fails.
        CurrentOperator().UserId = signedIn;
        QVERIFY(m_fixture->db().exec(QStringLiteral("update Operators set PassWord = ? where UserId = '002'"),
                                     {PasswordHash::Hash(stored)}));
        const QString typed = QStringLiteral("bob1");
        QCOMPARE(check(3, &typed), result == 3);
        QCOMPARE(static_cast<int>(CheckRightResult()), result);
        // A refusal raises one notice; an acceptance none.
        QCOMPARE(m_prompts->take().size(), result == 3 ? 0 : 1);
    }

    // Guesses at the operator's own password count against the sign-in guard.
    void ownPasswordGuessesAreCounted()
    {
        const QString wrong = QStringLiteral("请输入正确的密码！");
        // 12:15 is fifteen minutes after the noon fixed in init.
        const QString locked = QStringLiteral(
            "Operator ID 002 is locked after too many wrong passwords. Please try again after 12:15!");
        TFormCheckRight dialog;
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        for (const char* typed : {"guess1", "guess2", "guess3", "guess4", "guess5", "bob1"}) {
            // The password field keeps the focus after each refusal, so each try selects its text,
            // types over it and presses Enter.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(QApplication::focusWidget(), QLatin1String(typed));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        QCOMPARE(m_prompts->texts(), (QStringList{wrong, wrong, wrong, wrong, locked, locked}));
        QVERIFY(dialog.isVisible());
        QCOMPARE(static_cast<int>(CheckRightResult()), 0);
        // The fixed administrator password is no account's and is not locked.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("350746"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(static_cast<int>(CheckRightResult()), 2);
    }

    // The code is worked out at each check, not when the dialog opens.
    void codeFollowsMidnight()
    {
        // The dialog opens one second before midnight; by OK the clock reads the 10th, so the
        // 9th's 7000 is refused and the 10th's 3250 accepted.
        SetFixedClock(QDateTime(QDate(2025, 12, 9), QTime(23, 59, 59), Qt::LocalTime));
        TFormCheckRight dialog;
        dialog.show();
        SetFixedClock(QDateTime(QDate(2025, 12, 10), QTime(0, 0, 0), Qt::LocalTime));
        Control<QLineEdit>(&dialog, "edt_PSW")->setText(QStringLiteral("7000"));
        Control<QPushButton>(&dialog, "btn_OK")->click();
        QCOMPARE(m_prompts->texts(), QStringList{QStringLiteral("请输入正确的密码！")});
        QVERIFY(dialog.isVisible());
        Control<QLineEdit>(&dialog, "edt_PSW")->setText(QStringLiteral("3250"));
        Control<QPushButton>(&dialog, "btn_OK")->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(static_cast<int>(CheckRightResult()), 1);
    }

    void enterChecksAndApostrophesAreDropped()
    {
        TFormCheckRight dialog;
        dialog.show();
        auto* field = Control<QLineEdit>(&dialog, "edt_PSW");
        // The apostrophe is dropped as typed, and Enter alone runs the check that accepts the
        // fixed password.
        QTest::keyClicks(field, QStringLiteral("35'0746"));
        QCOMPARE(field->text(), QStringLiteral("350746"));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(static_cast<int>(CheckRightResult()), 2);
    }

    // The login window's hidden button: the connection settings, guarded by
    // the check unless SPWS is other than "0".
    void loginSettingsButton_data()
    {
        QTest::addColumn<QString>("spws");
        QTest::addColumn<QString>("typed"); // empty: the check is cancelled
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("settingsShown");
        QTest::addColumn<int>("logRows");
        // With SPWS "0" the check guards the settings; an empty typed value cancels it; the
        // operator's own password gives result 3, which does not open them, and the fixed password
        // logs one row.
        QTest::newRow("cancelled") << "0"
                                   << "" << true << false << 0;
        QTest::newRow("daily code") << "0"
                                    << "7000" << true << true << 0;
        QTest::newRow("fixed password") << "0"
                                        << "350746" << true << true << 1;
        QTest::newRow("own password is not enough") << "0"
                                                    << "bob1" << true << false << 0;
        // With SPWS "1" no dialog is asked for and the settings open directly.
        QTest::newRow("unguarded") << "1"
                                   << "" << false << true << 0;
    }
    void loginSettingsButton()
    {
        QFETCH(QString, spws);
        QFETCH(QString, typed);
        QFETCH(bool, checked);
        QFETCH(bool, settingsShown);
        QFETCH(int, logRows);
        AppConfig().SPWS = spws;
        TLoginForm login;
        login.show();
        auto* button = Control<QToolButton>(&login, "btn_1");
        // Hidden, but click() still fires it.
        QVERIFY(button->isHidden());

        bool askedCheck = false;
        bool sawSettings = false;
        // A repeating 10 ms timer rather than a single shot: the check dialog and then the
        // settings window may open one after the other, each blocking, and each tick answers
        // whichever is up.
        QTimer answerer;
        answerer.setInterval(10);
        connect(&answerer, &QTimer::timeout, this, [&] {
            if (TFormCheckRight* dialog = OpenDialog()) {
                askedCheck = true;
                if (!typed.isEmpty()) {
                    Control<QLineEdit>(dialog, "edt_PSW")->setText(typed);
                    Control<QPushButton>(dialog, "btn_OK")->click();
                }
                if (dialog->isVisible())
                    Control<QPushButton>(dialog, "btn_Exit")->click();
                return;
            }
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* settings = qobject_cast<TDbSetForm*>(widget); settings && settings->isVisible()) {
                    sawSettings = true;
                    settings->reject();
                }
            }
        });
        answerer.start();
        button->click();
        // Stopped once the click returns, before the captured locals go out of scope.
        answerer.stop();
        QCOMPARE(askedCheck, checked);
        QCOMPARE(sawSettings, settingsShown);
        QCOMPARE(m_fixture->logRows().size(), logRows);
        // No prompts at all: in these rows the dialog was cancelled, accepted, or given the
        // correct own password.
        QVERIFY2(m_prompts->messages().isEmpty(), qPrintable(m_prompts->texts().join(u'\n')));
    }
};

QTEST_MAIN(TestCheckRight)
#include "test_checkright.moc"
