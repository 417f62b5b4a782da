/*
 * Drives the login dialog TLoginForm through Qt Test against a SQLite fixture file in a temporary
 * application directory. It checks the names listed, key and focus handling, sign-in results, the
 * prompts shown, the rows written to LogOper and the lock-out rules. init builds a fresh prompt
 * recorder, directory, database and form for every test, and cleanup takes them down in reverse
 * order. Each test shows the form, drives it by setText, clicks, key events or TypeKeys, and
 * compares the prompts that ScriptedPrompts captured (text, caption, flags) with the expected
 * list. Database state is read back through the FixtureDatabase helpers rows, joinedRows and
 * storedPassword.
 */
#include "BusyTimeout.h"
#include "FixtureDatabase.h"
#include "GuiTestHelpers.h"
#include "ScriptedPrompts.h"
#include "TestAppDir.h"
#include "accounts/Operator.h"
#include "accounts/OperatorStore.h"
#include "accounts/PasswordHash.h"
#include "accounts/ui/LoginForm.h"
#include "base/Clock.h"
#include "store/AppConfig.h"
#include "store/DataModule.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QWindow>
#include <QtTest>

#include <unistd.h>

#include <memory>

using namespace paramconfig;

using Message = ScriptedPrompts::Message;

namespace {

// The tests compare whole prompt texts, so any change to the form's wording must be matched here.
const QString kNoSuchId = QStringLiteral("Operator ID does not exist. Please re-enter it!");
const QString kWrongPassword = QStringLiteral("Password error, please re-enter!");

} // namespace

// QTest runs init before and cleanup after every private slot. A slot whose name ends in _data
// supplies the rows for the slot of the same name without the suffix, and that slot then runs once
// per row.
class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Created first and released last in cleanup, after its recorded problems have been
        // checked, so it spans the whole life of the form and the database.
        m_prompts = std::make_unique<ScriptedPrompts>();
        m_dir = std::make_unique<TestAppDir>();
        // ConnectDatabase, called with empty arguments, opens this same file, as
        // emptyDatabaseFileSaysWhy shows by emptying the file and getting a missing-table error.
        m_db = std::make_unique<FixtureDatabase>(m_dir->filePath(QStringLiteral("ParamConfig.db")));
        QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
        // addOperator and addPlainOperator differ in how the password is stored. The plain one,
        // stored with a trailing blank, lets the login rows show that a typed password is trimmed
        // before comparison.
        QVERIFY(m_db->addOperator(QStringLiteral("002"), QStringLiteral("Operator Two"),
                                  QStringLiteral("Secret"), 2));
        QVERIFY(
            m_db->addOperator(QStringLiteral("003"), QStringLiteral("O'Brien"), QStringLiteral("obr"), 2));
        // As an earlier version stored it: the password itself, with a blank.
        QVERIFY(m_db->addPlainOperator(QStringLiteral("004"), QStringLiteral("Trailing"),
                                       QStringLiteral("abc "), 2));
        // Resets every AppConfig field to its defaults first, so no setting from an earlier test
        // carries over. SPWS "0" leaves the ID and password fields empty when the form is shown.
        AppConfig() = TAppConfig();
        AppConfig().DBMod = QStringLiteral("2");
        AppConfig().SPWS = QStringLiteral("0");
        // Cleared so that failing tests can check that UserId stays empty.
        CurrentOperator() = SignedInOperator();
        QString error;
        // Connected only after the fixture rows are written, so the form sees all four operators
        // when it loads its list.
        QVERIFY2(ConnectDatabase(QString(), QString(), QString(), QString(), &error), qPrintable(error));
        // Raw pointer owned by the test. It is deleted in cleanup, and the lock-out tests also
        // delete it and replace it mid-test.
        m_form = new TLoginForm;
    }
    void cleanup()
    {
        // An empty QDateTime undoes any fixed time set by the lock-out tests before the next test
        // runs.
        SetFixedClock(QDateTime());
        // The form goes before CloseDatabase, and the fixture goes before the directory that holds
        // its file: the reverse of the order in init.
        delete m_form;
        CloseDatabase();
        m_db.reset();
        m_dir.reset();
        // Checked after the teardown, so anything the prompt recorder flagged while the form and
        // database closed still fails the test.
        QVERIFY2(m_prompts->problems().isEmpty(), qPrintable(m_prompts->problems()));
        m_prompts.reset();
    }

    // Setting a title first shows that showing the form replaces it with an empty one. The list
    // holds the fixture's four names in ID order 001 to 004, nothing is selected, and with SPWS
    // "0" the ID field stays empty.
    void showListsNamesInIdOrder()
    {
        m_form->setWindowTitle(QStringLiteral("something"));
        showForm();
        QCOMPARE(m_form->windowTitle(), QString());
        // What the title bar shows: blank, not the application's name, which
        // the platform puts in place of an empty title.
        QVERIFY(!m_form->windowHandle()->title().isEmpty());
        // The window handle's title is not empty but trims to empty, so only blanks reach the
        // title bar.
        QCOMPARE(m_form->windowHandle()->title().trimmed(), QString());
        QComboBox* names = nameBox();
        QStringList items;
        for (int i = 0; i < names->count(); ++i)
            items << names->itemText(i);
        QCOMPARE(items, (QStringList{"Administrator", "Operator Two", "O'Brien", "Trailing"}));
        // -1 means no name is chosen until the operator picks one or an ID is entered.
        QCOMPARE(names->currentIndex(), -1);
        QCOMPARE(idEdit()->text(), QString());
        QVERIFY(m_prompts->messages().isEmpty());
    }

    void spwsPrefillsTheAdministrator_data()
    {
        QTest::addColumn<QString>("spws");
        QTest::addColumn<QString>("id");
        // SPWS "1" fills in the administrator's ID 001 together with the default password; "0"
        // leaves both fields empty.
        QTest::newRow("1 pre-fills") << "1"
                                     << "001";
        QTest::newRow("0 leaves empty") << "0"
                                        << "";
    }
    void spwsPrefillsTheAdministrator()
    {
        QFETCH(QString, spws);
        QFETCH(QString, id);
        AppConfig().SPWS = spws;
        showForm();
        QCOMPARE(idEdit()->text(), id);
        // The password field follows the ID field: filled exactly when the ID was filled.
        QCOMPARE(passwordEdit()->text(), id.isEmpty() ? QString() : QStringLiteral("472"));
    }

    void login_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("password");
        // The focus column names the widget that must hold the focus after a refusal; it is empty
        // for successful rows.
        QTest::addColumn<QString>("message"); // empty: the login succeeds
        QTest::addColumn<QString>("focus");
        QTest::newRow("administrator") << "001"
                                       << "472"
                                       << ""
                                       << "";
        // Blanks around the ID are trimmed, so "  001  " finds operator 001. The assertions also
        // compare against id.trimmed().
        QTest::newRow("ID with blanks around") << "  001  "
                                               << "472"
                                               << ""
                                               << "";
        // Trailing blanks on a typed password are dropped before comparing, so this row still
        // counts as the default password and sets MustChangePassword.
        QTest::newRow("password with trailing blanks") << "001"
                                                       << "472   "
                                                       << ""
                                                       << "";
        QTest::newRow("letter case matches") << "002"
                                             << "Secret"
                                             << ""
                                             << "";
        // Passwords are compared with letter case, so a lower-case first letter is refused.
        QTest::newRow("letter case differs") << "002"
                                             << "secret" << kWrongPassword << "edt_PassWord";
        QTest::newRow("wrong password") << "001"
                                        << "473" << kWrongPassword << "edt_PassWord";
        // The typed "abc " is trimmed to "abc" before comparing, and the stored value keeps its
        // blank, so this operator can never sign in with the stored text.
        QTest::newRow("stored trailing blank never matches") << "004"
                                                             << "abc " << kWrongPassword << "edt_PassWord";
        QTest::newRow("unknown ID") << "999"
                                    << "472" << kNoSuchId << "edt_PassWord";
        // An empty ID is treated as unknown; its log remark reads "unknown ID, 0 characters".
        QTest::newRow("empty ID") << ""
                                  << "" << kNoSuchId << "edt_PassWord";
        // The name contains an apostrophe, which must survive both the lookup and the log insert.
        QTest::newRow("name with apostrophe") << "003"
                                              << "obr"
                                              << ""
                                              << "";
    }
    void login()
    {
        QFETCH(QString, id);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        showForm();
        idEdit()->setText(id);
        passwordEdit()->setText(password);
        // click() runs the login handler directly, so the prompts and log rows are already in
        // place on the next line without waiting.
        Control<QAbstractButton>(m_form, "sbLogin")->click();

        if (!message.isEmpty()) {
            // Exactly one prompt, captioned "Prompt", with flags 64.
            QCOMPARE(m_prompts->messages(), (QList<Message>{{message, QStringLiteral("Prompt"), 64}}));
            QVERIFY(m_form->isVisible());
            QCOMPARE(m_form->focusWidget()->objectName(), focus);
            QCOMPARE(CurrentOperator().UserId, QString());
            // The trail of the failed sign-in, with the ID as typed (trimmed)
            // where it is an operator's, else only its length.
            const QString remark = message == kNoSuchId
                                       ? QStringLiteral("unknown ID, %1 characters").arg(id.trimmed().size())
                                       : id.trimmed();
            // Each row is joined with "|", and UserId and UserName are empty on a failure. For ID
            // "999" the remark is "unknown ID, 3 characters"; for a known ID with a wrong password
            // it is the trimmed ID itself.
            QCOMPARE(logRows(), QStringList{QStringLiteral("||Login failed|Login failed|") + remark});
            return;
        }
        QVERIFY(m_prompts->messages().isEmpty());
        QCOMPARE(m_form->result(), int(QDialog::Accepted));
        QVERIFY(!m_form->isVisible());
        // The expected name and role are read from the fixture rather than written into the test,
        // so every row checks against the stored operator.
        const auto expected = m_db->rows(
            QStringLiteral("select UserName, RoleType from Operators where UserId=?"), {id.trimmed()});
        QCOMPARE(expected.size(), 1);
        QCOMPARE(CurrentOperator().UserId, id.trimmed());
        QCOMPARE(CurrentOperator().UserName, expected[0][0].toString());
        QCOMPARE(CurrentOperator().RoleType, expected[0][1].toInt());
        QVERIFY(!CurrentOperator().LocalIP.isEmpty());
        // Only the administrator's default password, after trimming, requires a change; all other
        // successful rows must leave the flag false.
        QCOMPARE(m_form->MustChangePassword(), password.trimmed() == QLatin1String("472"));

        // "OperMem is null" is selected because toString() gives an empty string for both NULL and
        // ''. The last column shows that an empty text was stored, not NULL.
        const auto log = m_db->rows(QStringLiteral(
            "select UserId, UserName, OperTitle, OperType, OperMem, OperMem is null from LogOper"));
        // One who must first replace a default password has not signed in yet.
        if (m_form->MustChangePassword()) {
            // Nothing is logged while a password change is still pending.
            QCOMPARE(log.size(), 0);
            return;
        }
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0][0].toString(), id.trimmed());
        QCOMPARE(log[0][1].toString(), expected[0][0].toString());
        QCOMPARE(log[0][2].toString(), QStringLiteral("Login system"));
        QCOMPARE(log[0][3].toString(), QStringLiteral("Login system"));
        QCOMPARE(log[0][4].toString(), QString());
        QCOMPARE(log[0][5].toInt(), 0);
    }

    // With SPWS "1" both fields are already filled, so Return in the password field alone signs
    // the administrator in.
    void enterInPasswordLogsIn()
    {
        AppConfig().SPWS = QStringLiteral("1");
        showForm();
        QTest::keyClick(passwordEdit(), Qt::Key_Return);
        QCOMPARE(m_form->result(), int(QDialog::Accepted));
        QCOMPARE(CurrentOperator().UserName, QStringLiteral("Administrator"));
    }

    // Only a user action such as the Down key goes through the combo box's activation path. From
    // index 0, Down moves to index 1, "Operator Two", and its ID 002 is filled in; the plain
    // setCurrentIndex calls only position the list.
    void choosingANameFillsTheId()
    {
        showForm();
        QComboBox* names = nameBox();
        names->setCurrentIndex(0);
        QTest::keyClick(names, Qt::Key_Down); // as the operator chooses the next name
        QCOMPARE(names->currentText(), QStringLiteral("Operator Two"));
        QCOMPARE(idEdit()->text(), QStringLiteral("002"));

        names->setCurrentIndex(1);
        QTest::keyClick(names, Qt::Key_Down);
        QCOMPARE(names->currentText(), QStringLiteral("O'Brien"));
        QCOMPARE(idEdit()->text(), QStringLiteral("003"));

        // A different ID typed afterwards changes the name shown when the field is left.
        idEdit()->setFocus();
        // The blanks around 001 are trimmed for the lookup. QTRY_COMPARE is needed because the
        // name is updated when focus leaves the field, after the Tab has been processed.
        idEdit()->setText(QStringLiteral(" 001 "));
        QTest::keyClick(idEdit(), Qt::Key_Tab);
        QTRY_COMPARE(names->currentText(), QStringLiteral("Administrator"));
        QVERIFY(m_prompts->messages().isEmpty());
    }

    // Run twice to show that the focus is put back on the ID each time, so a second Tab repeats
    // the same lookup and the same single message.
    void unknownIdKeepsTheFocus()
    {
        showForm();
        idEdit()->setFocus();
        idEdit()->setText(QStringLiteral("999"));
        for (int attempt = 0; attempt < 2; ++attempt) {
            QTest::keyClick(idEdit(), Qt::Key_Tab);
            QTRY_COMPARE(m_prompts->messages().size(), attempt + 1);
            QCOMPARE(m_prompts->messages().last(), (Message{kNoSuchId, QStringLiteral("Prompt"), 64}));
            QCOMPARE(m_form->focusWidget(), idEdit());
        }
    }

    // The focus order is ID, name, password, wrapping at both ends: Up from the ID goes to the
    // password, and Down from the password goes back to the ID.
    void keysMoveTheFocus_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        QTest::newRow("Enter in ID") << "edt_UserId" << int(Qt::Key_Return) << "edt_UserName";
        QTest::newRow("Down in ID") << "edt_UserId" << int(Qt::Key_Down) << "edt_UserName";
        QTest::newRow("Up in ID wraps") << "edt_UserId" << int(Qt::Key_Up) << "edt_PassWord";
        QTest::newRow("Down in password wraps") << "edt_PassWord" << int(Qt::Key_Down) << "edt_UserId";
        QTest::newRow("Up in password") << "edt_PassWord" << int(Qt::Key_Up) << "edt_UserName";
    }
    void keysMoveTheFocus()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        showForm();
        QWidget* start = m_form->findChild<QWidget*>(from);
        start->setFocus();
        QTest::keyClick(start, Qt::Key(key));
        QCOMPARE(m_form->focusWidget()->objectName(), to);
        QVERIFY(m_form->isVisible());
        QVERIFY(m_prompts->messages().isEmpty());
    }

    // ASCII and full-width apostrophes are dropped as they are typed, so "0'01" leaves "001". A
    // double quote is kept.
    void quoteKeysAreDropped_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("apostrophe in ID") << "edt_UserId"
                                          << "0'01"
                                          << "001";
        QTest::newRow("full-width apostrophe in password") << "edt_PassWord"
                                                           << "4\uFF0772"
                                                           << "472";
        QTest::newRow("double quote passes") << "edt_PassWord"
                                             << "a\"b"
                                             << "a\"b";
    }
    void quoteKeysAreDropped()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        showForm();
        auto* edit = Control<QLineEdit>(m_form, field.toLatin1().constData());
        for (QChar c : typed) {
            // Key code 0 with only the text set makes each character arrive as typed text, which
            // the filter must inspect by content rather than by key code.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
        QCOMPARE(edit->text(), kept);
    }

    // Both pictures start at 65x64. A pointer at (6,59) still counts as the middle and grows the
    // picture to 70x70, while x 5 or y 60 counts as the edge and gives 64x64.
    void pictureGrowsOverItsMiddle_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<QSize>("size");
        QTest::newRow("middle") << QPoint(30, 30) << QSize(70, 70);
        QTest::newRow("inner corner") << QPoint(6, 59) << QSize(70, 70);
        QTest::newRow("left edge") << QPoint(5, 30) << QSize(64, 64);
        QTest::newRow("bottom edge") << QPoint(30, 60) << QSize(64, 64);
    }
    void pictureGrowsOverItsMiddle()
    {
        QFETCH(QPoint, pos);
        QFETCH(QSize, size);
        showForm();
        // The login and cancel pictures must behave the same.
        for (const char* name : {"sbLogin", "sbCancel"}) {
            auto* picture = Control<QWidget>(m_form, name);
            QCOMPARE(picture->size(), QSize(65, 64));
            // A plain move with no buttons held, as a hovering mouse sends.
            QMouseEvent move(QEvent::MouseMove, QPointF(pos), picture->mapToGlobal(QPointF(pos)),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(picture, &move);
            QCOMPARE(picture->size(), size);
        }
    }

    // Escape, a click on the cancel picture, or Space on it once Tab has
    // brought the focus there after the login picture.
    void cancelEndsWithoutLogin_data()
    {
        // Keys are in TypeKeys notation, where <Tab> and <Esc> are named keys. An empty string
        // means the cancel picture is clicked with the mouse instead. Two Tabs from the ID pass
        // the name box and reach the password.
        QTest::addColumn<QString>("keys");
        QTest::newRow("Escape in the ID") << QStringLiteral("002<Esc>");
        QTest::newRow("Escape in the password") << QStringLiteral("002<Tab><Tab>Sec<Esc>");
        QTest::newRow("Space on the cancel picture") << QStringLiteral("002<Tab><Tab>Secret<Tab><Tab> ");
        QTest::newRow("a click on the cancel picture") << QString();
    }
    void cancelEndsWithoutLogin()
    {
        QFETCH(QString, keys);
        showForm();
        if (keys.isEmpty()) {
            QTest::mouseClick(Control<QAbstractButton>(m_form, "sbCancel"), Qt::LeftButton);
        } else {
            // The keys before the space are typed first, then the focus is checked to be on
            // sbCancel, and only then is the space pressed on it. Example: in "...Secret<Tab><Tab>
            // ", the two Tabs go from the password to the login picture and then the cancel
            // picture.
            const qsizetype space = keys.indexOf(QLatin1Char(' '));
            TypeKeys(m_form, keys.left(space < 0 ? keys.size() : space));
            if (space >= 0) {
                QCOMPARE(m_form->focusWidget(), Control<QWidget>(m_form, "sbCancel"));
                TypeKeys(m_form, QStringLiteral(" "));
            }
        }
        QCOMPARE(m_form->result(), int(QDialog::Rejected));
        QVERIFY(!m_form->isVisible());
        QCOMPARE(CurrentOperator().UserId, QString());
        // Leaving the ID on the way out looks nothing up and says nothing.
        QTest::qWait(20);
        QVERIFY(m_prompts->messages().isEmpty());
    }

    // The whole login by keys: Tab from the password to the login picture,
    // which Space presses.
    void loginPictureTakesTheFocus()
    {
        // One Tab from the password lands on the login picture, and Space activates it like a
        // click.
        showForm();
        TypeKeys(m_form, QStringLiteral("002<Tab><Tab>Secret<Tab>"));
        QCOMPARE(m_form->focusWidget(), Control<QWidget>(m_form, "sbLogin"));
        TypeKeys(m_form, QStringLiteral(" "));
        QCOMPARE(m_form->result(), int(QDialog::Accepted));
        QCOMPARE(CurrentOperator().UserId, QStringLiteral("002"));
    }

    // Renaming the table makes every query on Operators fail. The database's reason is appended
    // directly after the program's text, with no separator.
    void databaseFailuresAreReported()
    {
        // The list cannot be read: reported, and no pre-fill.
        AppConfig().SPWS = QStringLiteral("1");
        QVERIFY(m_db->exec(QStringLiteral("alter table Operators rename to Gone")));
        showForm();
        const QString reason = QStringLiteral("the database has no table Operators");
        // take() returns the recorded prompts and empties the list, so the next count starts from
        // zero.
        QCOMPARE(m_prompts->take(), (QList<Message>{{QStringLiteral("Error getting user list!") + reason,
                                                     QStringLiteral("Prompt"), 16}}));
        QCOMPARE(idEdit()->text(), QString());

        // The same failure on leaving the ID field, and on login.
        typeInto(idEdit(), QStringLiteral("001"));
        QTest::keyClick(idEdit(), Qt::Key_Tab);
        // The lookup runs when focus leaves the field, hence the retrying comparison.
        QTRY_COMPARE(m_prompts->messages().size(), 1);
        QCOMPARE(m_prompts->take(),
                 (QList<Message>{{QStringLiteral("Error in getting operator details!") + reason,
                                  QStringLiteral("Prompt"), 16}}));
        Control<QAbstractButton>(m_form, "sbLogin")->click();
        QCOMPARE(m_prompts->take(),
                 (QList<Message>{{QStringLiteral("Error in getting operator details!") + reason,
                                  QStringLiteral("Prompt"), 16}}));
        // No login is possible without the operator table, so the form stays open.
        QVERIFY(m_form->isVisible());
    }

    // An empty file opens as a database without tables; the login says so.
    void emptyDatabaseFileSaysWhy()
    {
        // The form and both connections are closed before the file is overwritten with zero bytes,
        // then reconnected and a new form is built on the empty file.
        delete m_form;
        CloseDatabase();
        m_db.reset();
        QVERIFY(m_dir->writeFile(QStringLiteral("ParamConfig.db"), QByteArray()));
        QString error;
        QVERIFY2(ConnectDatabase(QString(), QString(), QString(), QString(), &error), qPrintable(error));
        m_form = new TLoginForm;
        showForm();
        QCOMPARE(
            m_prompts->take(),
            (QList<Message>{{QStringLiteral("Error getting user list!the database has no table Operators"),
                             QStringLiteral("Prompt"), 16}}));
    }

    // After an unknown ID no name is shown beside it.
    void unknownIdClearsTheName()
    {
        // First shows that a known ID selects its name, so the later -1 proves the name was
        // actively cleared.
        showForm();
        typeInto(idEdit(), QStringLiteral("002"));
        QTest::keyClick(idEdit(), Qt::Key_Tab);
        QTRY_COMPARE(nameBox()->currentText(), QStringLiteral("Operator Two"));
        typeInto(idEdit(), QStringLiteral("999"));
        QTest::keyClick(idEdit(), Qt::Key_Tab);
        QTRY_COMPARE(m_prompts->messages().size(), 1);
        QCOMPARE(nameBox()->currentIndex(), -1);
        QCOMPARE(nameBox()->currentText(), QString());

        // The same on login.
        typeInto(idEdit(), QStringLiteral("002"));
        QTest::keyClick(idEdit(), Qt::Key_Tab);
        QTRY_COMPARE(nameBox()->currentText(), QStringLiteral("Operator Two"));
        idEdit()->setFocus();
        // The ID goes from "002" to "00", an unknown ID. Moving the focus to the password triggers
        // the lookup and the second prompt, which clear() then drops so the login click's prompt
        // is counted alone.
        QTest::keyClick(idEdit(), Qt::Key_Backspace); // "00"
        passwordEdit()->setFocus();
        QTRY_COMPARE(m_prompts->messages().size(), 2);
        m_prompts->clear();
        Control<QAbstractButton>(m_form, "sbLogin")->click();
        QCOMPARE(m_prompts->texts(), QStringList{kNoSuchId});
        QCOMPARE(nameBox()->currentIndex(), -1);
    }

    // After a wrong password the text is selected: typing replaces it.
    void wrongPasswordIsSelected()
    {
        // After the refusal the whole wrong text is selected, so the keys typed next replace it
        // instead of adding to it.
        showForm();
        typeInto(idEdit(), QStringLiteral("002"));
        typeInto(passwordEdit(), QStringLiteral("wrong"));
        QTest::keyClick(passwordEdit(), Qt::Key_Return);
        QTRY_COMPARE(m_prompts->texts(), QStringList{kWrongPassword});
        QCOMPARE(m_form->focusWidget(), passwordEdit());
        QCOMPARE(passwordEdit()->selectedText(), QStringLiteral("wrong"));
        QTest::keyClicks(passwordEdit(), QStringLiteral("Secret"));
        QCOMPARE(passwordEdit()->text(), QStringLiteral("Secret"));
        QTest::keyClick(passwordEdit(), Qt::Key_Return);
        QCOMPARE(m_form->result(), int(QDialog::Accepted));
    }

    // A password longer than any can be is refused as typed, not cut to its
    // first eight characters (which would let a wrong password with the
    // right start in) and not counted against the ID.
    void aPasswordLongerThanEightIsRefusedNotCut()
    {
        // The stored password has 8 characters and the typed one has 10. The field keeps all 10
        // characters, so the refusal must come from the length check and not from the field
        // cutting the text.
        QVERIFY(
            m_db->addOperator(QStringLiteral("005"), QStringLiteral("Bravo"), QStringLiteral("Bravo#20"), 2));
        showForm();
        typeInto(idEdit(), QStringLiteral("005"));
        typeInto(passwordEdit(), QStringLiteral("Bravo#2026"));
        QCOMPARE(passwordEdit()->text(), QStringLiteral("Bravo#2026"));
        QTest::keyClick(passwordEdit(), Qt::Key_Return);
        QTRY_COMPARE(
            m_prompts->texts(),
            QStringList{QStringLiteral(
                "A password has at most 8 characters; the one typed is longer. Please re-enter it!")});
        QVERIFY(m_form->isVisible());
        QCOMPARE(CurrentOperator().UserId, QString());
        QCOMPARE(m_form->focusWidget(), passwordEdit());
        // A refusal for length writes neither a log row nor a LoginFailures row, so it does not
        // count toward a lock.
        QCOMPARE(logRows(), QStringList());
        QCOMPARE(m_db->rows(QStringLiteral("select count(*) from LoginFailures")).first().first().toInt(), 0);
        m_prompts->clear();
        // The sign-in succeeds only because the refused text no longer stands in front of the
        // newly typed keys.
        QTest::keyClicks(passwordEdit(), QStringLiteral("Bravo#20"));
        QTest::keyClick(passwordEdit(), Qt::Key_Return);
        QCOMPARE(m_form->result(), int(QDialog::Accepted));
        QCOMPARE(CurrentOperator().UserId, QStringLiteral("005"));
    }

    // Five wrong passwords within 15 minutes lock the ID; while locked no
    // password is tried, not even the right one. Each failure is on the trail.
    void fifthWrongPasswordLocks()
    {
        // The clock is fixed at 9:00, so the lock message names 09:15, that is 9:00 plus 15
        // minutes.
        SetFixedClock(QDateTime(QDate(2025, 6, 2), QTime(9, 0), Qt::LocalTime));
        showForm();
        typeInto(idEdit(), QStringLiteral("002"));
        // The first four tries each show the wrong-password prompt; the fifth shows the lock
        // prompt instead. The log gets five failure rows followed by one lock row.
        for (int attempt = 1; attempt <= 5; ++attempt) {
            typeInto(passwordEdit(), QStringLiteral("guess%1").arg(attempt));
            QTest::keyClick(passwordEdit(), Qt::Key_Return);
        }
        const Message wrong{kWrongPassword, QStringLiteral("Prompt"), 64};
        const Message locked{
            QStringLiteral(
                "Operator ID 002 is locked after too many wrong passwords. Please try again after 09:15!"),
            QStringLiteral("Prompt"), 64};
        QCOMPARE(m_prompts->take(), (QList<Message>{wrong, wrong, wrong, wrong, locked}));
        const QString failed = QStringLiteral("||Login failed|Login failed|002");
        QCOMPARE(logRows(), (QStringList{failed, failed, failed, failed, failed,
                                         QStringLiteral("||Account locked|Account locked|002")}));
        QCOMPARE(m_form->focusWidget(), passwordEdit());
        // The password field is emptied after the lock.
        QCOMPARE(passwordEdit()->text(), QString());

        // A restart does not help; the right password is not even tried.
        delete m_form;
        m_form = new TLoginForm;
        showForm();
        SetFixedClock(QDateTime(QDate(2025, 6, 2), QTime(9, 14), Qt::LocalTime));
        typeInto(idEdit(), QStringLiteral("002"));
        typeInto(passwordEdit(), QStringLiteral("Secret"));
        QTest::keyClick(passwordEdit(), Qt::Key_Return);
        QCOMPARE(m_prompts->take(), QList<Message>{locked});
        QVERIFY(m_form->isVisible());
        QCOMPARE(logRows().size(), 7);

        // Another operator is not affected; after 15 minutes 002 may try again.
        typeInto(idEdit(), QStringLiteral("003"));
        typeInto(passwordEdit(), QStringLiteral("obr"));
        QTest::keyClick(passwordEdit(), Qt::Key_Return);
        QCOMPARE(m_form->result(), int(QDialog::Accepted));
        delete m_form;
        m_form = new TLoginForm;
        showForm();
        // At exactly 9:15 the lock is over, so it covers only the times before the instant shown
        // in the message.
        SetFixedClock(QDateTime(QDate(2025, 6, 2), QTime(9, 15), Qt::LocalTime));
        typeInto(idEdit(), QStringLiteral("002"));
        typeInto(passwordEdit(), QStringLiteral("Secret"));
        QTest::keyClick(passwordEdit(), Qt::Key_Return);
        QCOMPARE(m_form->result(), int(QDialog::Accepted));
        QVERIFY(m_prompts->messages().isEmpty());
    }

    // After a lock-out the operator types the password again as before: it
    // goes into the password field, and no password reaches the log, neither
    // then nor when one is typed into the ID field by mistake.
    void passwordTypedAgainStaysOutOfTheLog()
    {
        SetFixedClock(QDateTime(QDate(2025, 6, 2), QTime(9, 0), Qt::LocalTime));
        showForm();
        // Two Tabs from the ID pass the name box and reach the password.
        TypeKeys(m_form, QStringLiteral("002<Tab><Tab>"));
        QCOMPARE(m_form->focusWidget(), passwordEdit());
        for (int attempt = 1; attempt <= 5; ++attempt)
            TypeKeys(m_form, QStringLiteral("guess%1<Enter>").arg(attempt));
        QCOMPARE(m_prompts->take().size(), 5);
        QCOMPARE(m_form->focusWidget(), passwordEdit());

        // A try while locked is refused and logged as "Login failed" under ID 002, and the focus
        // stays in the password field.
        TypeKeys(m_form, QStringLiteral("Secret<Enter>"));
        const QStringList told = m_prompts->texts();
        m_prompts->clear();
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(QLatin1String("is locked")), qPrintable(told.first()));
        QCOMPARE(idEdit()->text(), QStringLiteral("002"));
        QCOMPARE(m_form->focusWidget(), passwordEdit());
        QCOMPARE(logRows().last(), QStringLiteral("||Login failed|Login failed|002"));

        // A password typed into the ID field, then the login picture clicked.
        QTest::mouseClick(idEdit(), Qt::LeftButton);
        // Ctrl+A selects the ID so the typed 8-character text replaces it. Because it matches no
        // ID, the log records only its length, "unknown ID, 8 characters".
        TypeKeys(m_form, QStringLiteral("<Ctrl+A>hunter22"));
        QTest::mouseClick(Control<QAbstractButton>(m_form, "sbLogin"), Qt::LeftButton);
        // An unknown ID on login moves the focus to the password, and the prompt appears once even
        // though the ID field then loses focus.
        QCOMPARE(m_prompts->take(), (QList<Message>{{kNoSuchId, QStringLiteral("Prompt"), 64}}));
        QCOMPARE(m_form->focusWidget(), passwordEdit());
        // Said once: the focus leaving the ID does not say it again.
        QTest::qWait(20);
        QVERIFY(m_prompts->messages().isEmpty());
        QCOMPARE(m_form->focusWidget(), passwordEdit());
        QCOMPARE(logRows().last(), QStringLiteral("||Login failed|Login failed|unknown ID, 8 characters"));
        // Neither typed password may appear in any log row.
        for (const QString& row : logRows()) {
            QVERIFY2(!row.contains(QLatin1String("Secret")) && !row.contains(QLatin1String("hunter")),
                     qPrintable(row));
        }
    }

    // The limits are the database's, whatever the user's own Config.ini says.
    void lockLimitsComeFromTheDatabase()
    {
        // The policy row gives a lock after 2 failures within 15 minutes, lasting 60 minutes,
        // while Config.ini asks for 10000 failures and 1 minute. Two wrong tries at 9:00 giving
        // "10:00" proves the database values are used.
        QVERIFY(
            m_db->exec(QStringLiteral("insert into LoginPolicy (Id, MaxFailedLogins, FailureWindowMinutes, "
                                      "LockMinutes) values (1, 2, 15, 60)")));
        QVERIFY(m_dir->writeFile(QStringLiteral("Config.ini"),
                                 "[Security]\r\nMaxFailedLogins=10000\r\nLockMinutes=1\r\n"));
        SetFixedClock(QDateTime(QDate(2025, 6, 2), QTime(9, 0), Qt::LocalTime));
        showForm();
        typeInto(idEdit(), QStringLiteral("002"));
        for (int attempt = 0; attempt < 2; ++attempt) {
            typeInto(passwordEdit(), QStringLiteral("guess"));
            QTest::keyClick(passwordEdit(), Qt::Key_Return);
        }
        QCOMPARE(
            m_prompts->texts().last(),
            QStringLiteral(
                "Operator ID 002 is locked after too many wrong passwords. Please try again after 10:00!"));
    }

    // A password kept as typed by an earlier version is stored hashed at the
    // first sign-in.
    void legacyPasswordIsHashedAtSignIn()
    {
        // Stored plain. After the sign-in the stored value must start with "$argon2id$" and still
        // verify against the same password, and no password change is demanded.
        QVERIFY(m_db->addPlainOperator(QStringLiteral("005"), QStringLiteral("Old Timer"),
                                       QStringLiteral("0ld!"), 2));
        showForm();
        typeInto(idEdit(), QStringLiteral("005"));
        typeInto(passwordEdit(), QStringLiteral("0ld!"));
        QTest::keyClick(passwordEdit(), Qt::Key_Return);
        QCOMPARE(m_form->result(), int(QDialog::Accepted));
        const QString stored = m_db->storedPassword(QStringLiteral("005"));
        QVERIFY2(stored.startsWith(QStringLiteral("$argon2id$")), qPrintable(stored));
        QVERIFY(PasswordHash::Verify(QStringLiteral("0ld!"), stored));
        QVERIFY(!m_form->MustChangePassword());
    }

    // The hash cannot be written (a database that refuses updates): the
    // operator still signs in and is told.
    void upgradeThatCannotBeWrittenIsReported()
    {
        // The trigger aborts every update on Operators with its own text, so the hash upgrade
        // fails while reads still work.
        QVERIFY(m_db->exec(QStringLiteral("create trigger refuse before update on Operators begin "
                                          "select raise(abort, 'read-only medium'); end")));
        QVERIFY(
            m_db->addPlainOperator(QStringLiteral("006"), QStringLiteral("Plain"), QStringLiteral("pl"), 2));
        showForm();
        typeInto(idEdit(), QStringLiteral("006"));
        typeInto(passwordEdit(), QStringLiteral("pl"));
        QTest::keyClick(passwordEdit(), Qt::Key_Return);
        QCOMPARE(m_form->result(), int(QDialog::Accepted));
        const auto messages = m_prompts->take();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().text, QStringLiteral("The account could not be updated at sign-in!"));
        // Unlike the other prompts, this one has flags 48, and its detail field carries the
        // database's reason.
        QCOMPARE(messages.first().flags, 48);
        QVERIFY2(messages.first().detail.contains(QLatin1String("read-only medium")),
                 qPrintable(messages.first().detail));
        QCOMPARE(CurrentOperator().UserId, QStringLiteral("006"));
    }

    void lockedDatabaseIsReportedNotWaitedFor()
    {
        // The returned object is kept in restore until the end of the test. The program is
        // reconnected so that the shortened busy timeout applies to its connection.
        const auto restore = ShortBusyTimeout();
        QString error;
        QVERIFY2(ConnectDatabase(QString(), QString(), QString(), QString(), &error), qPrintable(error));
        showForm();
        idEdit()->setText(QStringLiteral("001"));
        passwordEdit()->setText(QStringLiteral("472"));
        // The fixture's exclusive transaction blocks the program's reads. The click must return
        // with a "locked" error instead of waiting, and the rollback right after it releases the
        // file before the assertions run.
        QVERIFY(m_db->exec(QStringLiteral("begin exclusive")));
        Control<QAbstractButton>(m_form, "sbLogin")->click();
        QVERIFY(m_db->exec(QStringLiteral("rollback")));
        QCOMPARE(m_prompts->messages().size(), 1);
        const Message message = m_prompts->messages().first();
        QVERIFY2(message.text.startsWith(QStringLiteral("Error in getting operator details!")) &&
                     message.text.contains(QLatin1String("locked")),
                 qPrintable(message.text));
        QVERIFY(m_form->isVisible());
        QCOMPARE(CurrentOperator().UserId, QString());
    }

    // A database that cannot be written: every sign-in is refused with the
    // reason, right password or wrong, and none is a free try.
    void unwritableDatabaseRefusesEverySignIn_data()
    {
        // true makes the file read-only; false keeps it writable while the fixture holds a write
        // transaction open, as another program would.
        QTest::addColumn<bool>("readOnlyFile");
        QTest::newRow("read-only file") << true;
        QTest::newRow("write lock held by another program") << false;
    }
    void unwritableDatabaseRefusesEverySignIn()
    {
        QFETCH(bool, readOnlyFile);
        const QString path = m_dir->filePath(QStringLiteral("ParamConfig.db"));
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=50");
        if (readOnlyFile) {
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
            // Root writes whatever the mode says; opened read-only, the
            // program meets the same refusal as anyone else.
            if (geteuid() == 0)
                options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        } else {
            QVERIFY(m_db->exec(QStringLiteral("begin immediate")));
            QVERIFY(m_db->exec(QStringLiteral("insert into LogOper (OperMem) values ('holding')")));
        }
        {
            // The program's connection is reopened with the new options inside a block, so this
            // copy of the handle is released before the form uses the connection. The 50 ms busy
            // timeout keeps each blocked write short.
            QSqlDatabase program = ZConnection();
            program.close();
            program.setConnectOptions(options);
            QVERIFY(program.open());
        }
        showForm();
        typeInto(idEdit(), QStringLiteral("002"));
        // Eight wrong tries and then the right one give nine prompts. None of them is a lock,
        // because no failure can be recorded, and the right password does not get through either.
        for (int attempt = 0; attempt < 8; ++attempt) {
            typeInto(passwordEdit(), QStringLiteral("guess"));
            QTest::keyClick(passwordEdit(), Qt::Key_Return);
        }
        typeInto(passwordEdit(), QStringLiteral("Secret"));
        QTest::keyClick(passwordEdit(), Qt::Key_Return);
        const QList<Message> messages = m_prompts->take();
        QCOMPARE(messages.size(), 9);
        for (const Message& message : messages) {
            // A lock another program holds is told as a busy database, which a later try may pass.
            QCOMPARE(message.text, readOnlyFile ? GuardNotWritableText() : GuardBusyText());
            QCOMPARE(message.flags, 16);
            QVERIFY2(
                message.detail.contains(readOnlyFile ? QLatin1String("readonly") : QLatin1String("locked")),
                qPrintable(message.detail));
        }
        QVERIFY(m_form->isVisible());
        QCOMPARE(CurrentOperator().UserId, QString());

        // Write access is restored first, so the final read of LoginFailures and the teardown can
        // proceed. The rollback also discards the fixture's holding row.
        if (readOnlyFile)
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        else
            QVERIFY(m_db->exec(QStringLiteral("rollback")));
        QCOMPARE(m_db->rows(QStringLiteral("select * from LoginFailures")).size(), 0);
    }

    void failedLogRowStillLogsIn()
    {
        // Without LogOper the log insert fails, but the sign-in itself must still be accepted.
        QVERIFY(m_db->exec(QStringLiteral("drop table LogOper")));
        showForm();
        idEdit()->setText(QStringLiteral("002"));
        passwordEdit()->setText(QStringLiteral("Secret"));
        Control<QAbstractButton>(m_form, "sbLogin")->click();
        QCOMPARE(m_prompts->messages().size(), 1);
        // The database's message follows the program's own in the text.
        const Message shown = m_prompts->messages().first();
        // The prompt begins with the program's fixed text and then carries the database error
        // naming LogOper. Its caption differs from the "Prompt" used elsewhere.
        QVERIFY2(shown.text.startsWith(QStringLiteral("插入日志时失败!")) &&
                     shown.text.contains(QLatin1String("LogOper")),
                 qPrintable(shown.text));
        QCOMPARE(shown.caption, QStringLiteral("提示"));
        QCOMPARE(shown.flags, 16);
        QCOMPARE(m_form->result(), int(QDialog::Accepted));
        QCOMPARE(CurrentOperator().UserId, QStringLiteral("002"));
    }

private:
    // Gives the field the focus, selects what it holds and types the text.
    void typeInto(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        // Selecting all first makes the typed text replace the field's contents rather than add to
        // them.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
    }
    // Rows come in insertion order, each with its columns joined by "|", as the expected strings
    // in the tests show.
    QStringList logRows()
    {
        return m_db->joinedRows(QStringLiteral(
            "select UserId, UserName, OperTitle, OperType, OperMem from LogOper order by rowid"));
    }
    void showForm()
    {
        m_form->show();
        m_form->activateWindow();
        // Key and focus events only act as in use once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(m_form));
    }
    // The widgets are found by object name; the tests compare focus against these same names.
    QLineEdit* idEdit() const { return Control<QLineEdit>(m_form, "edt_UserId"); }
    QLineEdit* passwordEdit() const { return Control<QLineEdit>(m_form, "edt_PassWord"); }
    QComboBox* nameBox() const { return Control<QComboBox>(m_form, "edt_UserName"); }

    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<TestAppDir> m_dir;
    std::unique_ptr<FixtureDatabase> m_db;
    TLoginForm* m_form = nullptr;
};

// Supplies main(), which creates the application object and runs every private slot of TestLogin.
QTEST_MAIN(TestLogin)
#include "test_login.moc"
