/*
 * Drives the password-change window the way an operator would, against a fixture database in which
 * operator 002, Bob, has password bob1 and is signed in. init builds a fresh fixture, prompt
 * recorder and Voluntary window for each test; openWindow swaps in a new window when a test needs
 * the ReplaceDefault purpose. Each test fills the three fields, presses Save by click or keys,
 * then checks the prompts raised, the widget left with focus, the password the store now holds and
 * the rows added to the log. Tests that depend on lock times fix the clock, and cleanup sets it
 * back.
 */
#include "AccountsFixture.h"
#include "GuiTestHelpers.h"
#include "ScriptedPrompts.h"
#include "accounts/OperatorStore.h"
#include "accounts/ui/FrmChangePW.h"
#include "base/Clock.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace paramconfig;

namespace {

const QString kPrompt = QStringLiteral("Prompt");
// The row a successful change writes, with Bob as the stored name.
const QString kLogRow = QStringLiteral("002|Bob|修改密码|修改密码|");
// A wrong old password, logged as at the login.
const QString kWrongOldRow = QStringLiteral("002|Bob|Login failed|Password change|002");

} // namespace

class TestChangePW : public QObject
{
    Q_OBJECT

private:
    AccountsFixture* m_fixture = nullptr;
    ScriptedPrompts* m_prompts = nullptr;
    // Owned by the test: openWindow deletes the previous window before making the next, and
    // cleanup deletes it and sets it back to null.
    TFrmChangePW* m_window = nullptr;

    QLineEdit* edit(const char* name) { return Control<QLineEdit>(m_window, name); }
    void fill(const QString& oldPassword, const QString& newPassword, const QString& confirmation)
    {
        edit("edt_OldPW")->setText(oldPassword);
        edit("edt_NewPW")->setText(newPassword);
        edit("edt_ConfirmPW")->setText(confirmation);
    }
    void save() { Control<QPushButton>(m_window, "BitBtn1")->click(); }
    bool passwordIs(const QString& password)
    {
        return m_fixture->passwordIs(QStringLiteral("002"), password);
    }
    void openWindow(TFrmChangePW::Purpose purpose)
    {
        // init already opened a Voluntary window; deleting it first leaves only one change window
        // on screen, so focus and key checks reach the new one.
        delete m_window;
        m_window = new TFrmChangePW(nullptr, purpose);
        m_window->show();
        m_window->activateWindow();
        // Waiting for activation makes the focus the tests read afterwards this window's own.
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }
    // Types into a field as the operator does: focus, select what is there, type.
    void type(const char* field, const QString& text)
    {
        QLineEdit* line = edit(field);
        line->setFocus();
        // Ctrl+A selects whatever the field holds, so the typed text replaces it; an empty text is
        // entered as a Delete of that selection, since typing nothing would leave the old text in
        // place.
        QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(line, Qt::Key_Delete);
        else
            QTest::keyClicks(line, text);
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
        openWindow(TFrmChangePW::Purpose::Voluntary);
    }
    void cleanup()
    {
        // The fixed clock goes back to a null QDateTime before anything is freed, so no test's
        // fixed time reaches the next.
        SetFixedClock(QDateTime());
        delete m_window;
        m_window = nullptr;
        const QString problems = m_prompts->problems();
        delete m_prompts;
        delete m_fixture;
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // Wrong old passwords count against the sign-in guard: this window is no
    // way to guess past the lock.
    void wrongOldPasswordsAreCounted()
    {
        // With the clock at 09:00, the fifth wrong old password locks 002 and the message names
        // 09:15; the sixth try, with the right password bob1, gets the same lock message and
        // changes nothing.
        SetFixedClock(QDateTime(QDate(2025, 6, 2), QTime(9, 0), Qt::LocalTime));
        const QString wrong = QStringLiteral("Old password incorrect!");
        const QString locked = QStringLiteral(
            "Operator ID 002 is locked after too many wrong passwords. Please try again after 09:15!");
        type("edt_NewPW", QStringLiteral("fresh1"));
        type("edt_ConfirmPW", QStringLiteral("fresh1"));
        // New password and confirmation are valid and equal, so each of the five attempts, guess0
        // to guess4, fails only on the old password.
        for (int attempt = 0; attempt < 5; ++attempt) {
            type("edt_OldPW", QStringLiteral("guess%1").arg(attempt));
            QTest::mouseClick(Control<QPushButton>(m_window, "BitBtn1"), Qt::LeftButton);
        }
        type("edt_OldPW", QStringLiteral("bob1"));
        QTest::mouseClick(Control<QPushButton>(m_window, "BitBtn1"), Qt::LeftButton);
        QCOMPARE(m_prompts->texts(), (QStringList{wrong, wrong, wrong, wrong, locked, locked}));
        QVERIFY(passwordIs(QStringLiteral("bob1")));
        // The five wrong guesses each log a wrong-old row, and the refused sixth try logs the lock
        // instead.
        QCOMPARE(m_fixture->logRows(),
                 (QStringList{kWrongOldRow, kWrongOldRow, kWrongOldRow, kWrongOldRow, kWrongOldRow,
                              QStringLiteral("002|Bob|Account locked|Password change|002")}));
        // The lock holds for the login too.
        QCOMPARE(OperatorStore().signIn(QStringLiteral("002"), QStringLiteral("bob1"), NowUtc()).outcome,
                 SignInResult::Outcome::Locked);
    }

    // The checks run in order; the first that fails speaks, nothing is written.
    void checksInOrder_data()
    {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("focus");
        const QString wrongOld = QStringLiteral("Old password incorrect!");
        const QString noNew = QStringLiteral("Please enter the new password!");
        const QString noConfirmation = QStringLiteral("Please enter the new password again!");
        const QString differ =
            QStringLiteral("The new password entered for the two time is inconsistent. Please re-enter it!");
        // The wrong-old rows alone carry flags 16 and leave focus on edt_OldPW; every other
        // refusal here carries 64.
        QTest::newRow("wrong old") << "bob2"
                                   << "x"
                                   << "x" << wrongOld << 16 << "edt_OldPW";
        // The old password is compared with its case: BOB1 does not match bob1.
        QTest::newRow("old in other case") << "BOB1"
                                           << "x"
                                           << "x" << wrongOld << 16 << "edt_OldPW";
        // With all three fields empty the old password is still checked first, so an empty old
        // password is reported as wrong, not the missing new one.
        QTest::newRow("wrong old before empty new") << ""
                                                    << ""
                                                    << "" << wrongOld << 16 << "edt_OldPW";
        QTest::newRow("empty new") << "bob1"
                                   << ""
                                   << "x" << noNew << 64 << "edt_NewPW";
        // Blanks alone count as no new password, so the input is trimmed before the emptiness
        // check.
        QTest::newRow("blank new") << "bob1"
                                   << "   "
                                   << "   " << noNew << 64 << "edt_NewPW";
        // A confirmation of one blank is empty after trimming, and the focus goes to
        // edt_ConfirmPW.
        QTest::newRow("empty confirmation") << "bob1"
                                            << "x"
                                            << " " << noConfirmation << 64 << "edt_ConfirmPW";
        // When the two differ, focus goes back to edt_NewPW, not to the confirmation.
        QTest::newRow("different") << "bob1"
                                   << "abc"
                                   << "abd" << differ << 64 << "edt_NewPW";
        // abc and ABC differ: the comparison keeps case.
        QTest::newRow("different case") << "bob1"
                                        << "abc"
                                        << "ABC" << differ << 64 << "edt_NewPW";
        // Our own checks come after the others.
        const QString initial =
            QStringLiteral("The new password cannot be an initial password. Please choose another one!");
        const QString untypable = QStringLiteral(
            "The new password contains characters that cannot be typed at login. Please choose another one!");
        QTest::newRow("the default password") << "bob1"
                                              << "580264"
                                              << "580264" << initial << 64 << "edt_NewPW";
        // " 472" and "472 " both trim to 472, so they agree and are then refused as an initial
        // password.
        QTest::newRow("the administrator's initial password") << "bob1"
                                                              << " 472"
                                                              << "472 " << initial << 64 << "edt_NewPW";
        const QString tooLong = QStringLiteral(
            "A password has at most 8 characters; the one typed is longer. Please re-enter it!");
        // Nine characters of old password are refused as too long before any comparison, so no
        // wrong-old row is logged and the try is not counted; focus stays on edt_OldPW.
        QTest::newRow("old password longer than 8, not counted") << "bob1bob1x"
                                                                 << "fresh1"
                                                                 << "fresh1" << tooLong << 64 << "edt_OldPW";
        // Five characters fall one short of the minimum of 6 in force when the test sets no login
        // policy.
        QTest::newRow("shorter than the shortest password") << "bob1"
                                                            << "abc12"
                                                            << "abc12"
                                                            << "A password has at least 6 characters. Please "
                                                               "choose a longer one!"
                                                            << 64 << "edt_NewPW";
        // An apostrophe cannot be typed into these fields, so one that arrives by setText, as a
        // paste would, is refused at Save.
        QTest::newRow("pasted apostrophe") << "bob1"
                                           << "it's"
                                           << "it's" << untypable << 64 << "edt_NewPW";
        QTest::newRow("pasted full-width letter") << "bob1"
                                                  << "\uFF41b"
                                                  << "\uFF41b" << untypable << 64 << "edt_NewPW";
    }
    void checksInOrder()
    {
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        QFETCH(int, flags);
        QFETCH(QString, focus);
        fill(oldPassword, newPassword, confirmation);
        save();
        // Exactly one prompt, with the expected text, the caption kPrompt and the row's flags;
        // fill uses setText, so no typing filter touches the values.
        QCOMPARE(m_prompts->take(), (QList<ScriptedPrompts::Message>{{message, kPrompt, flags}}));
        QCOMPARE(m_window->focusWidget()->objectName(), focus);
        // No row stores anything: 002 keeps bob1 whatever the refusal.
        QVERIFY(passwordIs(QStringLiteral("bob1")));
        // Only a wrong old password is logged.
        const bool wrongOld = message == QLatin1String("Old password incorrect!");
        QCOMPARE(m_fixture->logRows(), wrongOld ? QStringList{kWrongOldRow} : QStringList());
    }

    // Typed longer than a password can be, the new password is refused where
    // it is typed, never stored cut to its first eight characters.
    void aNewPasswordLongerThanEightIsRefused()
    {
        type("edt_OldPW", QStringLiteral("bob1"));
        type("edt_NewPW", QStringLiteral("Bravo#2026"));
        type("edt_ConfirmPW", QStringLiteral("Bravo#2026"));
        // All ten characters reach the field: nothing cuts them while typing, so the length check
        // at Save is what refuses them.
        QCOMPARE(edit("edt_NewPW")->text(), QStringLiteral("Bravo#2026"));
        QTest::mouseClick(Control<QPushButton>(m_window, "BitBtn1"), Qt::LeftButton);
        QCOMPARE(m_prompts->texts(),
                 QStringList{QStringLiteral(
                     "A password has at most 8 characters; the one typed is longer. Please re-enter it!")});
        QCOMPARE(m_window->focusWidget(), edit("edt_NewPW"));
        QVERIFY(passwordIs(QStringLiteral("bob1")));
        QCOMPARE(m_fixture->logRows(), QStringList());
    }

    // The shortest password is the one an administrator set for every
    // account, also for the replacement of a default password.
    void theShortestPasswordIsTheAdministrators()
    {
        // The policy raises the minimum to 8 for every account; the ReplaceDefault window then
        // refuses the seven characters of fresh12 and takes the eight of fresh123.
        LoginPolicy policy;
        policy.MinPasswordLength = 8;
        QString error;
        QVERIFY2(OperatorStore().setLoginPolicy(policy, &error), qPrintable(error));
        openWindow(TFrmChangePW::Purpose::ReplaceDefault);
        type("edt_OldPW", QStringLiteral("bob1"));
        type("edt_NewPW", QStringLiteral("fresh12"));
        type("edt_ConfirmPW", QStringLiteral("fresh12"));
        QTest::mouseClick(Control<QPushButton>(m_window, "BitBtn1"), Qt::LeftButton);
        QCOMPARE(
            m_prompts->texts(),
            QStringList{QStringLiteral("A password has at least 8 characters. Please choose a longer one!")});
        QVERIFY(passwordIs(QStringLiteral("bob1")));
        m_prompts->clear();
        type("edt_NewPW", QStringLiteral("fresh123"));
        type("edt_ConfirmPW", QStringLiteral("fresh123"));
        QTest::mouseClick(Control<QPushButton>(m_window, "BitBtn1"), Qt::LeftButton);
        QCOMPARE(m_prompts->texts(), QStringList{QStringLiteral("Password modification succeeded!")});
        QVERIFY(passwordIs(QStringLiteral("fresh123")));
    }

    // The first save changes the password the second one must give as old.
    void saveChangesThePasswordOnce()
    {
        const ScriptedPrompts::Message done{QStringLiteral("Password modification succeeded!"), kPrompt, 64};
        // Blanks around each value are trimmed: "bob1  " matches bob1, and " newpw1" and "newpw1 "
        // agree, storing newpw1.
        fill(QStringLiteral("bob1  "), QStringLiteral(" newpw1"), QStringLiteral("newpw1 "));
        save();
        QCOMPARE(m_prompts->take(), QList{done});
        QVERIFY(passwordIs(QStringLiteral("newpw1")));
        QCOMPARE(m_fixture->logRows(), QStringList{kLogRow});
        QCOMPARE(edit("edt_NewPW")->text(), QStringLiteral(" newpw1")); // the fields are kept

        // The fields still hold "bob1  ", which no longer matches the stored newpw1, so this save
        // fails as a wrong old password and logs that.
        save();
        QCOMPARE(m_prompts->take(),
                 (QList<ScriptedPrompts::Message>{{QStringLiteral("Old password incorrect!"), kPrompt, 16}}));
        QCOMPARE(m_fixture->logRows(), (QStringList{kLogRow, kWrongOldRow}));

        fill(QStringLiteral("newpw1"), QStringLiteral("newpw2"), QStringLiteral("newpw2"));
        save();
        QCOMPARE(m_prompts->take(), QList{done});
        QVERIFY(passwordIs(QStringLiteral("newpw2")));
        QCOMPARE(m_fixture->logRows(), (QStringList{kLogRow, kWrongOldRow, kLogRow}));
    }

    // A failed update is reported, keeps the old password in force and is
    // still logged.
    void failedUpdateIsReportedAndLogged_data()
    {
        QTest::addColumn<QString>("arrange");
        QTest::addColumn<QString>("reason");
        QTest::newRow("refused") << QStringLiteral("create trigger refuse before update on Operators begin "
                                                   "select raise(abort, 'the disk says no'); end")
                                 << QStringLiteral("the disk says no");
        // The row vanishes between the check of the old password and the update.
        QTest::newRow("account gone")
            << QStringLiteral("create trigger vanish before update on Operators begin "
                              "select raise(ignore); end")
            << QStringLiteral("Operator ID 002 does not exist.");
    }
    void failedUpdateIsReportedAndLogged()
    {
        QFETCH(QString, arrange);
        QFETCH(QString, reason);
        // The arranged SQLite trigger fires before any update of Operators: raise(abort) fails the
        // statement with the given message, while raise(ignore) skips the row silently, which the
        // window reports as the account no longer existing.
        QVERIFY(m_fixture->db().exec(arrange));
        fill(QStringLiteral("bob1"), QStringLiteral("newpw1"), QStringLiteral("newpw1"));
        save();
        const auto messages = m_prompts->take();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().text.startsWith(QStringLiteral("Password modification failed!")),
                 qPrintable(messages.first().text));
        QVERIFY2(messages.first().text.contains(reason), qPrintable(messages.first().text));
        QCOMPARE(messages.first().flags, 16);
        QVERIFY(passwordIs(QStringLiteral("bob1")));
        QCOMPARE(m_fixture->logRows(), QStringList{kLogRow});
    }

    void keysMoveOnAndDropApostrophes()
    {
        QTest::keyClicks(edit("edt_OldPW"), QStringLiteral("b'ob1"));
        QCOMPARE(edit("edt_OldPW")->text(), QStringLiteral("bob1"));
        // Enter in the old password field moves focus to edt_NewPW, Enter there does nothing, and
        // Enter in the confirmation moves to the Save button, where one more Enter saves.
        QTest::keyClick(edit("edt_OldPW"), Qt::Key_Return);
        QCOMPARE(m_window->focusWidget(), edit("edt_NewPW"));
        QTest::keyClicks(edit("edt_NewPW"), QStringLiteral("newpw3"));
        QTest::keyClick(edit("edt_NewPW"), Qt::Key_Return); // nothing: no save from here
        QVERIFY(m_prompts->messages().isEmpty());
        QTest::keyClicks(edit("edt_ConfirmPW"), QStringLiteral("newpw3"));
        QTest::keyClick(edit("edt_ConfirmPW"), Qt::Key_Return);
        auto* button = Control<QPushButton>(m_window, "BitBtn1");
        QCOMPARE(m_window->focusWidget(), button);
        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(m_prompts->texts(), QStringList{QStringLiteral("Password modification succeeded!")});
        QVERIFY(passwordIs(QStringLiteral("newpw3")));
    }

    // The old password is the stored one, wherever it was last changed; the
    // window keeps none of its own.
    void oldPasswordIsTheStoredOne()
    {
        // The stored hash is set directly in the database after the window opened, so a window
        // that had kept its own copy would still accept bob1.
        QVERIFY(m_fixture->db().exec(QStringLiteral("update Operators set PassWord = ? where UserId = '002'"),
                                     {PasswordHash::Hash(QStringLiteral("other1"))}));
        type("edt_OldPW", QStringLiteral("bob1"));
        type("edt_NewPW", QStringLiteral("newpw1"));
        type("edt_ConfirmPW", QStringLiteral("newpw1"));
        save();
        QCOMPARE(m_prompts->take(),
                 (QList<ScriptedPrompts::Message>{{QStringLiteral("Old password incorrect!"), kPrompt, 16}}));
        type("edt_OldPW", QStringLiteral("other1"));
        save();
        QCOMPARE(m_prompts->texts(), QStringList{QStringLiteral("Password modification succeeded!")});
        QVERIFY(passwordIs(QStringLiteral("newpw1")));
        // Stored hashed: the new password cannot be read from the file.
        QVERIFY(!m_fixture->db().storedPassword(QStringLiteral("002")).contains(QLatin1String("newpw1")));
    }

    // Right after signing in with a default password: the window says why,
    // closes once a password of one's own is stored, and can be left only
    // by giving up (which ends the program).
    void replacingTheDefaultPassword()
    {
        // 002's stored password becomes the default 580264, as for an account that has never
        // changed it.
        QVERIFY(m_fixture->db().exec(QStringLiteral("update Operators set PassWord = ? where UserId = '002'"),
                                     {PasswordHash::Hash(QStringLiteral("580264"))}));
        openWindow(TFrmChangePW::Purpose::ReplaceDefault);
        // lblReason exists and shows only in the ReplaceDefault window.
        QVERIFY(Control<QLabel>(m_window, "lblReason")->isVisible());
        type("edt_OldPW", QStringLiteral("580264"));
        QTest::keyClick(edit("edt_OldPW"), Qt::Key_Return);
        // No select-all here: Enter moved the focus into an empty edt_NewPW.
        QTest::keyClicks(edit("edt_NewPW"), QStringLiteral("580264"));
        type("edt_ConfirmPW", QStringLiteral("580264"));
        QTest::keyClick(edit("edt_ConfirmPW"), Qt::Key_Return);
        // The default password given again as the new one is refused as initial, and the window
        // stays open with 580264 still stored.
        QTest::keyClick(Control<QPushButton>(m_window, "BitBtn1"), Qt::Key_Return);
        QCOMPARE(m_prompts->texts(),
                 QStringList{QStringLiteral(
                     "The new password cannot be an initial password. Please choose another one!")});
        m_prompts->clear();
        QVERIFY(m_window->isVisible());
        QVERIFY(passwordIs(QStringLiteral("580264")));

        type("edt_NewPW", QStringLiteral("Mine42"));
        type("edt_ConfirmPW", QStringLiteral("Mine42"));
        QTest::keyClick(edit("edt_ConfirmPW"), Qt::Key_Return);
        QTest::keyClick(Control<QPushButton>(m_window, "BitBtn1"), Qt::Key_Return);
        QCOMPARE(m_prompts->texts(), QStringList{QStringLiteral("Password modification succeeded!")});
        // In ReplaceDefault the success closes the window as Accepted; in Voluntary it stays open.
        QVERIFY(!m_window->isVisible());
        QCOMPARE(m_window->result(), int(QDialog::Accepted));
        QVERIFY(passwordIs(QStringLiteral("Mine42")));
        QCOMPARE(m_fixture->logRows(), QStringList{kLogRow});
    }

    // After a refusal the field to correct has the focus with its text
    // selected: what the operator types next replaces it.
    void refusalSelectsTheFieldToRetype_data()
    {
        QTest::addColumn<QString>("keys"); // from the old password field to the Save button
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("retyped");
        // The keys start in edt_OldPW, which has the focus when the window opens, and the final
        // Enter presses Save after the one that leaves the confirmation.
        QTest::newRow("old password wrong") << "580265<Enter>Mine42<Tab>Mine42<Enter><Enter>"
                                            << "edt_OldPW"
                                            << "580264";
        QTest::newRow("new passwords differ") << "580264<Enter>Mine42<Tab>Mine43<Enter><Enter>"
                                              << "edt_NewPW"
                                              << "Mine43";
        // 472 is refused as initial, and the retyped Mine42 replaces it in edt_NewPW.
        QTest::newRow("an initial password") << "580264<Enter>472<Tab>472<Enter><Enter>"
                                             << "edt_NewPW"
                                             << "Mine42";
    }
    void refusalSelectsTheFieldToRetype()
    {
        QFETCH(QString, keys);
        QFETCH(QString, focus);
        QFETCH(QString, retyped);
        // Each row starts from an account on the default password, in a ReplaceDefault window.
        QVERIFY(m_fixture->db().exec(QStringLiteral("update Operators set PassWord = ? where UserId = '002'"),
                                     {PasswordHash::Hash(QStringLiteral("580264"))}));
        openWindow(TFrmChangePW::Purpose::ReplaceDefault);
        QCOMPARE(m_window->focusWidget(), edit("edt_OldPW"));
        TypeKeys(m_window, keys);
        QCOMPARE(m_prompts->take().size(), 1);
        QCOMPARE(m_window->focusWidget()->objectName(), focus);
        TypeKeys(m_window, retyped);
        // The text equals the retyped value alone only if the refusal selected the whole old
        // content, so the keys replaced it rather than adding to it.
        QCOMPARE(edit(qPrintable(focus))->text(), retyped);
    }

    void givingUpTheReplacement_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Exit") << QStringLiteral("exit");
        QTest::newRow("Escape") << QStringLiteral("escape");
    }
    void givingUpTheReplacement()
    {
        QFETCH(QString, how);
        openWindow(TFrmChangePW::Purpose::ReplaceDefault);
        // BitBtn2 or Escape both reject the window without any prompt.
        if (how == QLatin1String("exit"))
            Control<QPushButton>(m_window, "BitBtn2")->click();
        else
            QTest::keyClick(edit("edt_OldPW"), Qt::Key_Escape);
        QVERIFY(!m_window->isVisible());
        QCOMPARE(m_window->result(), int(QDialog::Rejected));
        QVERIFY(m_prompts->messages().isEmpty());
    }

    // The menu's window says nothing of initial passwords and stays open.
    void voluntaryChangeStaysOpen()
    {
        // findChild finds nothing: the Voluntary window does not create the label at all, rather
        // than hiding it.
        QVERIFY(!m_window->findChild<QLabel*>(QStringLiteral("lblReason")));
        fill(QStringLiteral("bob1"), QStringLiteral("newpw1"), QStringLiteral("newpw1"));
        save();
        QCOMPARE(m_prompts->texts(), QStringList{QStringLiteral("Password modification succeeded!")});
        QVERIFY(m_window->isVisible());
    }
};

QTEST_MAIN(TestChangePW)
#include "test_changepw.moc"
