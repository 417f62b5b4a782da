/*
 * Drives the operator-management window (TFormManger) through simulated clicks and keys against a
 * fixture database, then checks the grid, the editing mode, the messages shown, the stored
 * operators and the log rows. Before each test, init builds a fresh AccountsFixture signed in as
 * the administrator 001, a ScriptedPrompts that records each message and returns queued answers,
 * and a ReasonTyping that types queued keys into reason windows. Questions and reason windows run
 * modally inside the click that raises them, so every answer and reason is queued before that
 * click. Cleanup deletes the window, then fails the test if either helper reports a leftover or
 * missing answer. Tests that fix the clock with SetFixedClock reset it with an invalid QDateTime
 * before their comparisons, because a failing QCOMPARE returns from the test at once.
 */
#include "AccountsFixture.h"
#include "GuiTestHelpers.h"
#include "ScriptedPrompts.h"
#include "accounts/OperatorStore.h"
#include "accounts/ui/FormManger.h"
#include "accounts/ui/FrmReason.h"
#include "base/Clock.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QQueue>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <algorithm>

using namespace paramconfig;

namespace {

// The caption that every expected message in this file carries; ScriptedPrompts::Message compares
// it together with the text and the flags.
const QString kPrompt = QStringLiteral("Prompt");

// Builds the expected form of a refusal: the given text, kPrompt and the flags value 48. Because
// QCOMPARE compares whole messages, a message with other flags fails even when its text matches.
ScriptedPrompts::Message Warning(const QString& text)
{
    return {text, kPrompt, 48};
}
// The expected form of a confirmation question, with the flags value 33. The add, modify and
// discard questions below are matched against it.
ScriptedPrompts::Message Question(const QString& text)
{
    return {text, kPrompt, 33};
}
// The instant the lock tests set the clock to. It is given in UTC so the stored times do not
// depend on the machine's zone; lockEndText converts the end of the lock to local time, as the
// grid shows it.
const QDateTime kLockStart(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC);
// The question asked when the window is closed while typed input is unsaved.
// telephoneEditingKeysPass and closingWhileEditingAsks expect exactly this message.
const ScriptedPrompts::Message kDiscardQuestion = Question(
    QStringLiteral("The operator information entered has not been saved. Close the window and discard it?"));

// Answers the reason windows as a person does, while each runs modally: the
// next one gets the next queued keys typed into its field, and its question
// is recorded. One with nothing queued is a problem, and is sent Escape so
// that the test goes on.
class ReasonTyping final : public QObject
{
public:
    // Polls instead of waiting for a signal. The reason window's own modal event loop runs inside
    // the click, and that loop also services this timer, so answer() runs while the window is
    // open.
    ReasonTyping()
    {
        // A 5 ms interval keeps the wait short. On each tick, answer() returns at once unless a
        // new reason window is on top.
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, this, [this] { answer(); });
        m_poll.start();
    }
    Q_DISABLE_COPY_MOVE(ReasonTyping)

    void type(const QString& keys) { m_scripts.enqueue(keys); }
    // Returns the questions recorded since the last call and empties the list, so a test sees only
    // the windows opened by its own action.
    QStringList takeQuestions() { return std::exchange(m_questions, {}); }
    // Empty only when every queued script was used and no window arrived with an empty queue.
    // Cleanup appends this text to the ScriptedPrompts problems and fails the test if the result
    // is not empty.
    QString problems() const
    {
        QStringList all = m_problems;
        if (!m_scripts.isEmpty())
            all << QStringLiteral("reasons never asked for: %1").arg(QStringList(m_scripts).join(u','));
        return all.join(u'\n');
    }

private:
    // Called on every timer tick. Each reason window is answered at most once, and the scripts are
    // dequeued in the order in which the windows appear.
    void answer()
    {
        // Only a TFrmReason on top counts. A modal message box is left to ScriptedPrompts, and the
        // cast yields null for it.
        auto* window = qobject_cast<TFrmReason*>(QApplication::activeModalWidget());
        // The window stays open over several ticks, and after a refusal it stays open longer, so
        // without this check the next script would be typed into the same window. QPointer becomes
        // null once the window is destroyed, so a later window is answered even at the same
        // address.
        if (!window || window == m_answered)
            return;
        m_answered = window;
        // The question is read before typing, because the Enter in the script may close and
        // destroy the window.
        m_questions << Control<QLabel>(window, "lblQuestion")->text();
        if (m_scripts.isEmpty())
            m_problems << QStringLiteral("a reason was asked for with none queued: ") + m_questions.last();
        // A whole script, such as several Enters with text between them, goes into one window.
        // Escape is used when nothing is queued, so the modal loop ends, the click returns, and
        // the recorded problem fails the test in cleanup.
        TypeKeys(window, m_scripts.isEmpty() ? QStringLiteral("<Esc>") : m_scripts.dequeue());
    }

    QTimer m_poll;
    // One entry per expected reason window, consumed in order by answer().
    QQueue<QString> m_scripts;
    QStringList m_questions;
    // Windows that appeared with no script queued. problems() adds the scripts that were never
    // used.
    QStringList m_problems;
    // The window typed into last, kept so that it is not answered twice.
    QPointer<TFrmReason> m_answered;
};

} // namespace

// QtTest runs each private slot between init and cleanup. The helpers find controls by object name
// through Control, so renaming a widget in the window breaks the lookups here.
class TestFormManger : public QObject
{
    Q_OBJECT

private:
    // Created in init and deleted in cleanup. Every fixture query in a test reads the same
    // database the window uses.
    AccountsFixture* m_fixture = nullptr;
    ScriptedPrompts* m_prompts = nullptr;
    ReasonTyping* m_reasons = nullptr;
    // Owned here. open() replaces it and cleanup deletes it; it is null between tests.
    TFormManger* m_window = nullptr;

    // The keys typed into the next reason window: a reason and Enter by default.
    void giveReason(const QString& keys = QStringLiteral("checked<Enter>")) { m_reasons->type(keys); }

    // Opens the window on the database as it is now.
    void open()
    {
        // Deleting the earlier instance first means each call reads the database as it stands now,
        // so the reopen checks see stored values rather than stale ones. delete on a null pointer
        // does nothing.
        delete m_window;
        m_window = new TFormManger;
        m_window->show();
    }
    // Opens it as the user sees it: shown, active, the grid with the focus.
    void openActive()
    {
        open();
        m_window->activateWindow();
        // Key events and focus checks need an active window. If the wait times out, QVERIFY
        // records the failure and returns only from this helper, so the calling test carries on.
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        grid()->setFocus();
        // The grid must hold the focus here. Several tests start typing or pressing Down from this
        // state.
        QCOMPARE(m_window->focusWidget(), grid());
    }
    // The focus leaves the grid and comes back, as when a message box closes.
    void refocusGrid()
    {
        // Moving the focus to another widget and back delivers a fresh focus-in to the grid, which
        // is what happens when a message box closes.
        Control<QToolButton>(m_window, "btn_Add")->setFocus();
        grid()->setFocus();
    }
    QLineEdit* edit(const char* name) { return Control<QLineEdit>(m_window, name); }
    QComboBox* role() { return Control<QComboBox>(m_window, "cbbRoleType"); }
    QTableView* grid() { return Control<QTableView>(m_window, "Edb_UserM"); }
    // QAbstractButton::click runs the button's action without moving the focus, unlike mouseClick
    // below.
    void click(const char* button) { Control<QToolButton>(m_window, button)->click(); }
    // A click of the mouse, as on the screen.
    void mouseClick(const char* button)
    {
        // Press and release events also move the focus to the button, so the focus checks and
        // later keystrokes behave as on screen.
        QTest::mouseClick(Control<QToolButton>(m_window, button), Qt::LeftButton);
    }
    void mouseClickRow(int row)
    {
        // Aims at column 1 of the row. visualRect is in viewport coordinates, so the click goes to
        // the viewport, not to the view.
        const QRect cell = grid()->visualRect(grid()->model()->index(row, 1));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    }
    QString focusName()
    {
        // Empty when no widget has the focus, for instance after the window has closed.
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }
    bool enabled(const char* button) { return Control<QToolButton>(m_window, button)->isEnabled(); }
    // The editing mode is read from whether the grp_Top group is enabled.
    bool editing() { return Control<QGroupBox>(m_window, "grp_Top")->isEnabled(); }
    // Makes a row of the grid the current one, as a click on it does.
    void selectRow(int row) { grid()->setCurrentIndex(grid()->model()->index(row, 0)); }
    // Reads the display text of a cell. An unlocked operator's "Locked until" cell (column 2)
    // gives an empty string.
    QString gridText(int row, int column) { return grid()->model()->index(row, column).data().toString(); }
    // Each ID gets the name "Operator <id>", the password "pw<id>" and the role 2. A refused
    // insert fails with the database's error text.
    void addOperators(const QStringList& ids)
    {
        for (const QString& id : ids)
            QVERIFY2(m_fixture->db().addOperator(id, QStringLiteral("Operator ") + id,
                                                 QStringLiteral("pw") + id, 2),
                     qPrintable(m_fixture->db().error()));
    }

private slots:
    // Runs before each test. The fixture's own error is checked before anything uses the database.
    void init()
    {
        m_fixture = new AccountsFixture;
        QVERIFY2(m_fixture->error().isEmpty(), qPrintable(m_fixture->error()));
        // Every test starts signed in as 001 with role 1; unlockIsForOtherAdministrators signs in
        // as someone else part-way through.
        m_fixture->signIn(QStringLiteral("001"), QStringLiteral("Administrator"), 1);
        m_prompts = new ScriptedPrompts;
        // Both helpers are new per test, so queued answers, scripts and problems never carry over
        // to the next test.
        m_reasons = new ReasonTyping;
    }
    void cleanup()
    {
        // The window is deleted before the helpers' problems are read. The problems are copied out
        // before the helpers are deleted, because their lists go with them.
        delete m_window;
        m_window = nullptr;
        const QString problems = m_prompts->problems() + m_reasons->problems();
        delete m_reasons;
        delete m_prompts;
        delete m_fixture;
        // Checked last, because a failing QVERIFY2 returns at once and would otherwise leave the
        // helpers and the fixture undeleted.
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // The administrator sets the lock-out of every account here: the window
    // shows the database's limits and stores what is typed.
    void lockoutIsSetInTheWindow()
    {
        // Replaces whatever policy the fixture created with one known row. No IdleMinutes is
        // given, so the window must fall back to its default for that field.
        QVERIFY(m_fixture->db().exec(QStringLiteral("delete from LoginPolicy")));
        QVERIFY(m_fixture->db().exec(
            QStringLiteral("insert into LoginPolicy (Id, MaxFailedLogins, FailureWindowMinutes, LockMinutes) "
                           "values (1, 4, 20, 30)")));
        openActive();
        auto* failures = Control<QSpinBox>(m_window, "spn_MaxFailedLogins");
        auto* window = Control<QSpinBox>(m_window, "spn_FailureWindowMinutes");
        auto* lock = Control<QSpinBox>(m_window, "spn_LockMinutes");
        auto* idle = Control<QSpinBox>(m_window, "spn_IdleMinutes");
        auto* shortest = Control<QSpinBox>(m_window, "spn_MinPasswordLength");
        // In sight as the window opens, not scrolled out of it.
        auto* save = Control<QPushButton>(m_window, "btnSaveLockout");
        // Maps the save button's bottom-right corner into window coordinates and requires it
        // inside the window's rectangle.
        QVERIFY(m_window->rect().contains(save->mapTo(m_window, save->rect().bottomRight())));
        // A row from before the idle period was kept has its default.
        QCOMPARE(
            (QList<int>{failures->value(), window->value(), lock->value(), idle->value(), shortest->value()}),
            (QList<int>{4, 20, 30, 15, 6}));

        // Typed over the selection, as a person does after a triple click.
        const auto typeInto = [](QSpinBox* box, const QString& text) {
            // The click gives the spin box the focus. Ctrl+A then selects its whole text, so the
            // digits typed next replace the value instead of adding to it.
            QTest::mouseClick(box, Qt::LeftButton);
            QVERIFY(box->hasFocus());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(QApplication::focusWidget(), text);
        };
        // Each field is typed into separately, and the window's limits are not touched until the
        // save below.
        typeInto(failures, QStringLiteral("3"));
        typeInto(lock, QStringLiteral("120"));
        typeInto(idle, QStringLiteral("5"));
        typeInto(shortest, QStringLiteral("8"));
        // The largest the field takes, whatever more is typed.
        typeInto(window, QStringLiteral("99999"));
        // A single save stores all five values and shows the flags value 64 message.
        QTest::mouseClick(Control<QPushButton>(m_window, "btnSaveLockout"), Qt::LeftButton);
        QCOMPARE(m_prompts->take(),
                 (QList<ScriptedPrompts::Message>{
                     {QStringLiteral("The lock-out settings have been saved."), kPrompt, 64}}));
        // The typed 99999 is stored as 9999, capped by the field. MinPasswordLength is not in
        // LoginPolicy and is checked in SiteSettings below.
        QCOMPARE(
            m_fixture->db().rows(QStringLiteral(
                "select MaxFailedLogins, FailureWindowMinutes, LockMinutes, IdleMinutes from LoginPolicy")),
            (QList<QVariantList>{{3, 9999, 120, 5}}));
        // A single log row lists every field as old -> new in a fixed order, with the capped 9999
        // and not the typed 99999.
        QCOMPARE(m_fixture->logRows(),
                 QStringList{QStringLiteral("001|Administrator|Sign-in limits saved|Sign-in limits saved|"
                                            "MaxFailedLogins: 4 -> 3, FailureWindowMinutes: 20 -> 9999, "
                                            "LockMinutes: 30 -> 120, IdleMinutes: 15 -> 5, "
                                            "MinPasswordLength: 6 -> 8")});
        QCOMPARE(m_fixture->db().rows(
                     QStringLiteral("select Value from SiteSettings where Name = 'MinPasswordLength'")),
                 (QList<QVariantList>{{QStringLiteral("8")}}));

        // Reopened, the window shows what was stored.
        openActive();
        // A fresh window reads these values back from the database.
        QCOMPARE(Control<QSpinBox>(m_window, "spn_LockMinutes")->value(), 120);
        QCOMPARE(Control<QSpinBox>(m_window, "spn_IdleMinutes")->value(), 5);
        QCOMPARE(Control<QSpinBox>(m_window, "spn_MinPasswordLength")->value(), 8);
    }

    // The site's name the trail's reports print is typed here, saved with a
    // log row, and shown again; a name with a hidden control character pasted
    // in (one that reverses the text after it) is refused with the reason and
    // leaves the stored one as it was.
    void siteNameIsSetInTheWindow()
    {
        openActive();
        auto* name = edit("edtSiteName");
        // No site name is stored at the start, so the field opens empty.
        QCOMPARE(name->text(), QString());
        QTest::mouseClick(name, Qt::LeftButton);
        QVERIFY(name->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("North Depot"));
        QTest::mouseClick(Control<QPushButton>(m_window, "btnSaveSiteName"), Qt::LeftButton);
        QCOMPARE(m_prompts->take(), (QList<ScriptedPrompts::Message>{
                                        {QStringLiteral("The site name has been saved."), kPrompt, 64}}));
        // Both the old and the new name appear in quotes in the log; the old one is empty.
        QCOMPARE(m_fixture->logRows(),
                 QStringList{QStringLiteral(R"(001|Administrator|Site setting changed|Site setting changed|)"
                                            R"(Site name: "" -> "North Depot")")});

        // The clipboard text holds the character named in the comment above between two words. It
        // is pasted with Ctrl+A then Ctrl+V, so it replaces the saved name.
        QApplication::clipboard()->setText(QStringLiteral("South") + QChar(0x202e) + QStringLiteral("topeD"));
        QTest::mouseClick(name, Qt::LeftButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
        QTest::mouseClick(Control<QPushButton>(m_window, "btnSaveSiteName"), Qt::LeftButton);
        // Only one message is expected, and its text is matched just on "control characters", so
        // the exact wording may change.
        const QList<ScriptedPrompts::Message> refused = m_prompts->take();
        QCOMPARE(refused.size(), 1);
        QVERIFY2(refused.first().text.contains(QStringLiteral("control characters")),
                 qPrintable(refused.first().text));
        // Still only the first save's log row: the refused save writes nothing.
        QCOMPARE(m_fixture->logRows().size(), 1);

        // A reopened window shows the stored name, not the refused one.
        openActive();
        QCOMPARE(edit("edtSiteName")->text(), QStringLiteral("North Depot"));
    }

    void gridListsOperatorsInIdOrder()
    {
        // Inserted as 003 before 002, so the ascending order shown must come from the window's own
        // sorting.
        addOperators({QStringLiteral("003"), QStringLiteral("002")});
        open();
        QAbstractItemModel* model = grid()->model();
        QCOMPARE(model->columnCount(), 3);
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Operator ID"));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Operator Name"));
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Locked until"));
        // Fixed widths: 115 + 200 + 125 = 440 pixels, which must fit in the viewport as checked
        // next.
        QCOMPARE(grid()->columnWidth(0), 115);
        QCOMPARE(grid()->columnWidth(1), 200);
        QCOMPARE(grid()->columnWidth(2), 125);
        // Every column in sight, no horizontal scrolling.
        QVERIFY(grid()->horizontalHeader()->length() <= grid()->viewport()->width());
        // Column 1 is centred; only row 0's alignment role is checked.
        QCOMPARE(model->index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter);
        // Three rows: the fixture's 001 plus the two added.
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(gridText(0, 0), QStringLiteral("001"));
        QCOMPARE(gridText(1, 0), QStringLiteral("002"));
        QCOMPARE(gridText(2, 1), QStringLiteral("Operator 003"));
        // Neither the view nor the model allows editing, so a double-click cannot change a cell.
        QCOMPARE(grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));
        // The hint names the same default password that Add offers.
        QCOMPARE(Control<QLabel>(m_window, "lblRemark")->text(),
                 QStringLiteral("Hint: the default password is 580264"));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Operators Management"));
        // Opening on a readable table shows no message.
        QVERIFY(m_prompts->messages().isEmpty());
    }

    // Switching between idle and editing flips the two groups of buttons together.
    void presentationsFollowTheMode()
    {
        open();
        // When idle, Add, Modify and Delete are enabled and Cancel and Save are not; while editing
        // it is the reverse. Exit stays enabled in both modes, and the ID field is never enabled.
        const auto expectIdle = [this](bool idle) {
            QCOMPARE(editing(), !idle);
            for (const char* name : {"btn_Add", "btn_modify", "btn_delete"})
                QVERIFY2(enabled(name) == idle, name);
            for (const char* name : {"btn_cancel", "btn_save"})
                QVERIFY2(enabled(name) == !idle, name);
            QVERIFY(enabled("btn_exit"));
            QVERIFY(!edit("edt_UserId")->isEnabled());
        };
        expectIdle(true);
        QCOMPARE(m_window->EditMode, TFormManger::Editing::None);
        click("btn_Add");
        expectIdle(false);
        QCOMPARE(m_window->EditMode, TFormManger::Editing::Adding);
        // Cancel returns to idle and clears every field. The role box is left with no choice at
        // all (-1), not at its first entry.
        click("btn_cancel");
        expectIdle(true);
        for (const char* name : {"edt_UserId", "edt_UserName", "edt_Mobile", "edt_PassWord"})
            QVERIFY2(edit(name)->text().isEmpty(), name);
        QCOMPARE(role()->currentIndex(), -1);
        // Modify switches the mode even with no row loaded; modifyWithoutRowAsksForAnId covers the
        // save that follows.
        click("btn_modify");
        expectIdle(false);
        QCOMPARE(m_window->EditMode, TFormManger::Editing::Modifying);
        // In Modify the password field is read-only, so the stored password cannot be replaced
        // here.
        QVERIFY(edit("edt_PassWord")->isReadOnly());
    }

    // The proposed ID is one above the highest existing ID, kept at three digits with leading
    // zeros: 009 gives 010. It grows past three digits when needed: 999 gives 1000. "only the
    // administrator" starts from the fixture's 001 alone.
    void addProposesTheNextId_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("only the administrator") << QStringList{} << QStringLiteral("002");
        QTest::newRow("after 003") << QStringList{QStringLiteral("002"), QStringLiteral("003")}
                                   << QStringLiteral("004");
        QTest::newRow("after 009") << QStringList{QStringLiteral("009")} << QStringLiteral("010");
        QTest::newRow("after 999") << QStringList{QStringLiteral("999"), QStringLiteral("100")}
                                   << QStringLiteral("1000");
    }
    void addProposesTheNextId()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, proposed);
        // The fixture's 001 is always present in addition to these IDs.
        addOperators(existing);
        open();
        // After a Modify the password field was disabled; Add offers it again.
        click("btn_modify");
        click("btn_cancel");
        click("btn_Add");
        QCOMPARE(edit("edt_UserId")->text(), proposed);
        // Add fills in the default password 580264 and leaves it editable.
        QCOMPARE(edit("edt_PassWord")->text(), QStringLiteral("580264"));
        QVERIFY(!edit("edt_PassWord")->isReadOnly());
        QCOMPARE(role()->currentText(), QStringLiteral("Operators"));
        QVERIFY(edit("edt_UserName")->text().isEmpty());
    }

    // Names are stored, found and shown as typed (trimmed), whatever they contain.
    void addStoresTheOperator_data()
    {
        // "case differs from existing" is accepted, while saveRefusesBadInput refuses
        // "Administrator", so the duplicate-name check tells upper and lower case apart. The
        // one-character Chinese name is stored, while " A " is refused there.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain") << QStringLiteral("Bob") << QStringLiteral("Bob");
        QTest::newRow("blanks around") << QStringLiteral("  Bob Lee ") << QStringLiteral("Bob Lee");
        QTest::newRow("apostrophe") << QStringLiteral("O'Brien") << QStringLiteral("O'Brien");
        QTest::newRow("quotes and accents")
            << QStringLiteral("Zoë \"Z\" Ångström") << QStringLiteral("Zoë \"Z\" Ångström");
        QTest::newRow("one Chinese character") << QStringLiteral("张") << QStringLiteral("张");
        QTest::newRow("case differs from existing")
            << QStringLiteral("administrator") << QStringLiteral("administrator");
    }
    void addStoresTheOperator()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        open();
        click("btn_Add");
        // keyClicks goes through the telephone field's key filter, which takes only digits.
        QTest::keyClicks(edit("edt_Mobile"), QStringLiteral("13800138000"));
        // setText skips key handling, so every character of the name reaches the field as given.
        edit("edt_UserName")->setText(typed);
        // Queued before the click: the confirmation runs modally inside it and takes OK from here.
        m_prompts->answer(IdOk);
        click("btn_save");
        // The confirmation names the trimmed name, and the add asks no reason, so only this single
        // question appears.
        QCOMPARE(
            m_prompts->take(),
            QList{Question(QStringLiteral("Are you sure you want to add operator information to the name ") +
                           stored + u'?')});
        // Fixture rows read id|name|mobile|role. 001 has an empty mobile, and the new operator
        // gets ID 002 and role 2.
        QCOMPARE(m_fixture->operators(), (QStringList{QStringLiteral("001|Administrator||1"),
                                                      QStringLiteral("002|%1|13800138000|2").arg(stored)}));
        QVERIFY(m_fixture->passwordIs(QStringLiteral("002"), QStringLiteral("580264")));
        QVERIFY(!editing());
        // The grid shows the new row as its current one, and the fields that row.
        QCOMPARE(grid()->currentIndex().row(), 1);
        QCOMPARE(gridText(1, 1), stored);
        QCOMPARE(edit("edt_UserName")->text(), stored);
        // The fields show the new row, but the password field stays empty.
        QCOMPARE(edit("edt_PassWord")->text(), QString()); // never shown
        QCOMPARE(grid()->columnWidth(0), 115);
        // Logged with the ID it got and every detail given (no password).
        QString quoted = stored;
        // The log doubles any double quote inside a value. For example, Zoë "Z" Ångström is
        // written as Zoë ""Z"" Ångström between the outer quotes.
        quoted.replace(u'"', QStringLiteral("\"\""));
        QCOMPARE(m_fixture->logRows(),
                 QStringList{
                     QStringLiteral("001|Administrator|Operator added|Operator added|002; UserName: \"%1\", "
                                    "DepId: \"\", DepName: \"\", Mobile: \"13800138000\", RoleType: 2")
                         .arg(quoted)});
    }

    // Each refusal comes before any confirmation is asked. The name is trimmed before both the
    // length check and the duplicate check, so " A " is too short and " Administrator  " is a
    // duplicate.
    void saveRefusesBadInput_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty name") << QString() << QStringLiteral("Please enter the correct operator name!");
        QTest::newRow("one letter") << QStringLiteral(" A ")
                                    << QStringLiteral("Please enter the correct operator name!");
        QTest::newRow("name taken")
            << QStringLiteral("Administrator")
            << QStringLiteral("The operator name is repeated. Please change it to another operator name!");
        QTest::newRow("name taken, blanks around")
            << QStringLiteral(" Administrator  ")
            << QStringLiteral("The operator name is repeated. Please change it to another operator name!");
    }
    void saveRefusesBadInput()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        open();
        click("btn_Add");
        edit("edt_UserName")->setText(name);
        click("btn_save");
        // No answer is queued, because the refusal comes before the confirmation; a queued but
        // unused answer would be reported in cleanup.
        QCOMPARE(m_prompts->take(), QList{Warning(message)});
        QVERIFY(editing());
        // Still only the administrator: nothing was inserted.
        QCOMPARE(m_fixture->operators().size(), 1);
    }

    // With no row loaded the ID field is empty, so saving refuses with the ID message before the
    // name is checked against anything.
    void modifyWithoutRowAsksForAnId()
    {
        open();
        click("btn_modify");
        edit("edt_UserName")->setText(QStringLiteral("Nobody"));
        click("btn_save");
        QCOMPARE(m_prompts->take(), QList{Warning(QStringLiteral("Please enter the correct operator ID!"))});
        QVERIFY(editing());
    }

    // Runs the same cancel path for the add question and for the modify question.
    void cancelledConfirmationWritesNothing_data()
    {
        QTest::addColumn<bool>("adding");
        QTest::newRow("add") << true;
        QTest::newRow("modify") << false;
    }
    void cancelledConfirmationWritesNothing()
    {
        QFETCH(bool, adding);
        addOperators({QStringLiteral("002")});
        const QStringList before = m_fixture->operators();
        open();
        if (adding) {
            click("btn_Add");
        } else {
            // Modify needs a loaded row, here 002.
            selectRow(1);
            click("btn_modify");
        }
        edit("edt_UserName")->setText(QStringLiteral("Changed Name"));
        // No reason is queued, because Cancel stops before the reason window; a queued reason
        // would be reported as never asked for.
        m_prompts->answer(IdCancel);
        click("btn_save");
        QCOMPARE(m_prompts->take().size(), 1);
        QCOMPARE(m_fixture->operators(), before);
        // Editing ends even though nothing was written.
        QVERIFY(!editing());
        // The entered values stay visible.
        QCOMPARE(edit("edt_UserName")->text(), QStringLiteral("Changed Name"));
    }

    // Modify writes everything but the password, which it neither shows nor touches.
    void modifyKeepsTheStoredPassword_data()
    {
        // "hashed" stores the password through addOperator; the other row stores it with
        // addPlainOperator. storedPassword reads the raw stored value so the two can be compared
        // byte for byte.
        QTest::addColumn<bool>("hashed");
        QTest::newRow("hashed") << true;
        QTest::newRow("as an earlier version stored it") << false;
    }
    void modifyKeepsTheStoredPassword()
    {
        QFETCH(bool, hashed);
        const QString password = QStringLiteral("secret12");
        FixtureDatabase& db = m_fixture->db();
        QVERIFY(hashed ? db.addOperator(QStringLiteral("002"), QStringLiteral("Bob"), password, 2)
                       : db.addPlainOperator(QStringLiteral("002"), QStringLiteral("Bob"), password, 2));
        const QString stored = db.storedPassword(QStringLiteral("002"));
        open();
        selectRow(1);
        // Loading a row never fills in the password.
        QCOMPARE(edit("edt_PassWord")->text(), QString());
        click("btn_modify");
        QVERIFY(edit("edt_PassWord")->isReadOnly());
        QCOMPARE(edit("edt_PassWord")->text(), QString());
        edit("edt_UserName")->setText(QStringLiteral("Robert"));
        QTest::keyClicks(edit("edt_Mobile"), QStringLiteral("555"));
        // Index 0 is "Administrators", which is stored as role 1, as the expected row below shows.
        role()->setCurrentIndex(0);
        m_prompts->answer(IdOk);
        // Modify asks for a reason after the confirmation, so both an answer and a script are
        // queued.
        giveReason();
        click("btn_save");
        // The reason window is not a ScriptedPrompts message, so only the confirmation is
        // recorded.
        QCOMPARE(m_prompts->take(),
                 QList{Question(
                     QStringLiteral("Are you sure you want to modify operator information with ID 002?"))});
        QCOMPARE(m_fixture->operators().at(1), QStringLiteral("002|Robert|555|1"));
        // Unchanged in both rows, including the value stored as plain text.
        QCOMPARE(db.storedPassword(QStringLiteral("002")), stored);
        QVERIFY(!editing());
    }

    void modifyRefusesAnotherOperatorsName()
    {
        // Two operators, so 003 can try to take 002's name.
        QVERIFY(m_fixture->db().addOperator(QStringLiteral("002"), QStringLiteral("Bob"), QStringLiteral("b"),
                                            2));
        QVERIFY(m_fixture->db().addOperator(QStringLiteral("003"), QStringLiteral("Carol"),
                                            QStringLiteral("c"), 2));
        open();
        selectRow(2);
        click("btn_modify");
        edit("edt_UserName")->setText(QStringLiteral("Bob"));
        click("btn_save");
        // The refusal keeps the window in editing mode with the typed name.
        QCOMPARE(m_prompts->take(),
                 QList{Warning(QStringLiteral(
                     "The operator name is repeated. Please change it to another operator name!"))});
        QVERIFY(editing());
        // Its own name is no obstacle.
        edit("edt_UserName")->setText(QStringLiteral("Carol"));
        QTest::keyClicks(edit("edt_Mobile"), QStringLiteral("1"));
        m_prompts->answer(IdOk);
        giveReason();
        click("btn_save");
        // Only the confirmation this time, and the row is written with the new mobile.
        QCOMPARE(m_prompts->take().size(), 1);
        QCOMPARE(m_fixture->operators().at(2), QStringLiteral("003|Carol|1|2"));
    }

    void modifyOfAVanishedOperatorStaysEditing()
    {
        addOperators({QStringLiteral("002")});
        open();
        selectRow(1);
        click("btn_modify");
        // Deleted directly in the database after Modify began, so the window still holds the row.
        QVERIFY(m_fixture->db().exec(QStringLiteral("delete from Operators where UserId = '002'")));
        m_prompts->answer(IdOk);
        giveReason();
        click("btn_save");
        const auto messages = m_prompts->take();
        // Two messages: the confirmation, then the warning that the row is gone. The reason is
        // still asked for, because cleanup would otherwise report the queued script as unused.
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.last(), Warning(QStringLiteral("The operator with ID 002 no longer exists!")));
        QVERIFY(editing());
        // Nothing was inserted in place of the vanished row.
        QCOMPARE(m_fixture->operators().size(), 1);
    }

    // Saved at another desk while it was edited here: not written over; told,
    // and shown as it is now.
    void modifyOfAnOperatorSavedElsewhereReloadsIt()
    {
        addOperators({QStringLiteral("002")});
        openActive();
        mouseClickRow(1);
        mouseClick("btn_modify");
        // Clicking Modify puts the focus on the name field, so " here" is appended to the loaded
        // name.
        QCOMPARE(focusName(), QStringLiteral("edt_UserName"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" here"));
        // Changes the name and also raises RowVersion, as a save made at another desk would.
        QVERIFY(m_fixture->db().exec(QStringLiteral("update Operators set UserName = 'Renamed elsewhere', "
                                                    "RowVersion = RowVersion + 1 where UserId = '002'")));
        m_prompts->answer(IdOk);
        giveReason();
        mouseClick("btn_save");
        const auto messages = m_prompts->take();
        QCOMPARE(messages.size(), 2);
        // OperatorChangedText gives the first sentence, and the window appends the sentence that
        // tells the user to repeat the change.
        QCOMPARE(messages.last().text,
                 OperatorChangedText(QStringLiteral("002")) +
                     QStringLiteral(" Its information as it is now is shown; please make "
                                    "your change again."));
        // The other desk's name survives, and " here" is not written.
        QCOMPARE(m_fixture->operators().value(1), QStringLiteral("002|Renamed elsewhere||2"));
        // The fields now show the row as stored, and the editing mode has ended.
        QCOMPARE(edit("edt_UserName")->text(), QStringLiteral("Renamed elsewhere"));
        QVERIFY(!editing());
    }

    // Another desk added an operator under the ID proposed here: this one
    // gets the next ID, and the grid shows it.
    void addOfAnIdTakenMeanwhileTakesTheNext()
    {
        openActive();
        mouseClick("btn_Add");
        // After Add the focus is on the name field, so the keys typed next become the name.
        QCOMPARE(edit("edt_UserId")->text(), QStringLiteral("002"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("New one"));
        // Takes 002 directly in the database after the window proposed it.
        addOperators({QStringLiteral("002")});
        m_prompts->answer(IdOk);
        mouseClick("btn_save");
        // Only the confirmation: the window takes the next free ID without a message.
        QCOMPARE(m_prompts->take().size(), 1);
        QCOMPARE(m_fixture->operators().value(2), QStringLiteral("003|New one||2"));
        // The ID field shows the ID actually stored.
        QCOMPARE(edit("edt_UserId")->text(), QStringLiteral("003"));
    }

    void administratorCanBeNeitherDeletedNorDemoted()
    {
        open();
        selectRow(0);
        QCOMPARE(edit("edt_UserId")->text(), QStringLiteral("001"));
        click("btn_delete");
        // The refusal comes before any confirmation, so no answer is queued.
        QCOMPARE(m_prompts->take(), QList{Warning(QStringLiteral("Administrator cannot be deleted!"))});

        click("btn_modify");
        QCOMPARE(role()->currentText(), QStringLiteral("Administrators"));
        QTest::keyClick(role(), Qt::Key_Down); // the operator's own choice of "Operators"
        // The warning comes as soon as the choice changes, and the box goes back to
        // "Administrators".
        QCOMPARE(m_prompts->take(),
                 QList{Warning(QStringLiteral("The Administrator authority cannot be modified!"))});
        QCOMPARE(role()->currentText(), QStringLiteral("Administrators"));
        // The save still goes through the confirmation and the reason, but the stored row is
        // unchanged.
        m_prompts->answer(IdOk);
        giveReason();
        click("btn_save");
        QCOMPARE(m_prompts->take().size(), 1);
        QCOMPARE(m_fixture->operators(), QStringList{QStringLiteral("001|Administrator||1")});
    }

    void otherOperatorsMayChangeRole()
    {
        addOperators({QStringLiteral("002")});
        open();
        selectRow(1);
        click("btn_modify");
        // One step up from "Operators" gives "Administrators", with no warning for a
        // non-administrator.
        QTest::keyClick(role(), Qt::Key_Up);
        QCOMPARE(role()->currentText(), QStringLiteral("Administrators"));
        QVERIFY(m_prompts->messages().isEmpty());
    }

    // Keyboard moves in the grid load the row, so Delete asks about and
    // removes the row the fields show.
    void deleteRemovesTheRowShown_data()
    {
        // Answers are stored as int, and MsgResult converts them back when queued.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("remaining");
        QTest::newRow("ok") << int(IdOk) << QStringList{QStringLiteral("001"), QStringLiteral("003")};
        QTest::newRow("cancel") << int(IdCancel)
                                << QStringList{QStringLiteral("001"), QStringLiteral("002"),
                                               QStringLiteral("003")};
    }
    void deleteRemovesTheRowShown()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, remaining);
        addOperators({QStringLiteral("002"), QStringLiteral("003")});
        open();
        selectRow(0);
        // Down moves the current row from 0 to 1, and that move alone loads row 1 into the fields.
        QTest::keyClick(grid(), Qt::Key_Down);
        QCOMPARE(edit("edt_UserId")->text(), QStringLiteral("002"));
        QCOMPARE(edit("edt_UserName")->text(), QStringLiteral("Operator 002"));
        m_prompts->answer(MsgResult(answer));
        // Only OK goes on to the reason window; with Cancel a queued script would be reported as
        // unused.
        if (answer == IdOk)
            giveReason();
        click("btn_delete");
        // Cancel is the default: a key meant for the reason never deletes.
        QCOMPARE(
            m_prompts->take(),
            (QList<ScriptedPrompts::Message>{
                {QStringLiteral("Are you sure you want to delete the operator whose name is Operator 002?"),
                 kPrompt, 289}}));
        // Takes the ID, the first field of each id|name|mobile|role row.
        QStringList ids;
        for (const QString& row : m_fixture->operators())
            ids << row.section(QLatin1Char('|'), 0, 0);
        QCOMPARE(ids, remaining);
        QCOMPARE(grid()->model()->rowCount(), remaining.size());
        // After a delete the fields are cleared; after Cancel they still show 002.
        QCOMPARE(edit("edt_UserId")->text().isEmpty(), answer == IdOk);
    }

private:
    // Five wrong passwords for the ID at the clock's "now".
    void lockOut(const QString& id)
    {
        // Five wrong sign-ins at NowUtc. The tests fix the clock first, so the lock starts at
        // kLockStart and ends at the time lockEndText gives.
        OperatorStore store;
        for (int i = 0; i < 5; ++i)
            store.signIn(id, QStringLiteral("guess"), NowUtc());
    }
    QString lockEndText() const
    {
        // The lock ends 15 minutes after kLockStart, so 10:00 UTC gives 10:15 UTC, printed in
        // local time as yyyy-MM-dd HH:mm to match the grid.
        return kLockStart.addSecs(15 * 60).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    bool unlockEnabled() { return Control<QToolButton>(m_window, "btnUnlock")->isEnabled(); }

private slots:
    // A locked ID is marked in the grid with the end of its lock; the
    // administrator clicks its row, then Unlock, and answers the question.
    // Yes ends the lock (logged in the administrator's name), No leaves it.
    void unlockFromTheGrid_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << int(IdYes);
        QTest::newRow("no") << int(IdNo);
    }
    void unlockFromTheGrid()
    {
        QFETCH(int, answer);
        // The lock is set at kLockStart. The clock then moves 5 minutes on, so 10 minutes of the
        // lock remain when the window opens.
        SetFixedClock(kLockStart);
        addOperators({QStringLiteral("002"), QStringLiteral("003")});
        lockOut(QStringLiteral("002"));
        SetFixedClock(kLockStart.addSecs(5 * 60));
        openActive();
        // Only 002 is marked; 001 and 003 have empty cells.
        QCOMPARE(gridText(0, 2), QString());
        QCOMPARE(gridText(1, 2), lockEndText());
        QCOMPARE(gridText(2, 2), QString());
        // Disabled with no row loaded and for an unlocked row alike.
        QVERIFY(!unlockEnabled());
        mouseClickRow(2);
        QVERIFY(!unlockEnabled());
        mouseClickRow(1);
        QCOMPARE(edit("edt_UserId")->text(), QStringLiteral("002"));
        QVERIFY(unlockEnabled());
        // Not while adding: the fields then hold the new operator.
        mouseClick("btn_Add");
        QVERIFY(!unlockEnabled());
        mouseClick("btn_cancel");
        // Row 0 and then row 1 makes row 1 current again through a change of row, loading it after
        // Cancel.
        mouseClickRow(0);
        mouseClickRow(1);
        QVERIFY(unlockEnabled());

        m_prompts->answer(MsgResult(answer));
        if (answer == IdYes)
            giveReason(QStringLiteral("called the help desk<Enter>"));
        mouseClick("btnUnlock");
        // The question names the lock's end as the grid shows it, with the flags value 36.
        const auto question = ScriptedPrompts::Message(
            QStringLiteral("Operator ID 002 is locked until %1. Unlock it now?").arg(lockEndText()), kPrompt,
            36);
        const bool yes = answer == IdYes;
        if (yes)
            QCOMPARE(m_prompts->take(),
                     (QList<ScriptedPrompts::Message>{
                         question, {QStringLiteral("Operator ID 002 is unlocked."), kPrompt, 64}}));
        else
            QCOMPARE(m_prompts->take(), QList{question});
        // Yes clears the mark at once; No leaves it.
        QCOMPARE(gridText(1, 2), yes ? QString() : lockEndText());
        QCOMPARE(edit("edt_UserId")->text(), QStringLiteral("002"));
        // The button stays enabled only while the loaded row is still locked.
        QCOMPARE(unlockEnabled(), !yes);
        QCOMPARE(m_fixture->logRows(),
                 yes ? QStringList{QStringLiteral("001|Administrator|Account unlocked|Account unlocked|002; "
                                                  "reason: \"called the help desk\"")}
                     : QStringList());
        // Signs in at the still-fixed clock, 5 minutes into the lock. The clock is reset before
        // the comparison, so a failed comparison cannot leave it fixed.
        const SignInResult signIn =
            OperatorStore().signIn(QStringLiteral("002"), QStringLiteral("pw002"), NowUtc());
        SetFixedClock(QDateTime());
        QCOMPARE(signIn.outcome, yes ? SignInResult::Outcome::SignedIn : SignInResult::Outcome::Locked);
    }

    // An operator forgot the password: the administrator clicks the row, then
    // Reset password, answers the question and gives a reason. The account
    // has the default password again (its holder must choose another at the
    // next sign-in), its lock is gone, and the log keeps who, whom and why.
    // No, or no reason, changes nothing; the administrator's own row offers
    // no reset, and the default password is not shown while modifying.
    void resetAForgottenPassword_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("reason"); // typed into the reason window; empty: not asked
        QTest::newRow("yes") << int(IdYes) << QStringLiteral("forgot it<Enter>");
        QTest::newRow("no") << int(IdNo) << QString();
        // Yes followed by Escape in the reason window: the question was answered, but nothing is
        // done.
        QTest::newRow("no reason") << int(IdYes) << QStringLiteral("<Esc>");
    }
    void resetAForgottenPassword()
    {
        QFETCH(int, answer);
        QFETCH(QString, reason);
        SetFixedClock(kLockStart);
        addOperators({QStringLiteral("002")});
        lockOut(QStringLiteral("002"));
        SetFixedClock(kLockStart.addSecs(5 * 60));
        openActive();
        // Held as a pointer, so the button's state can be read repeatedly as the rows and modes
        // change.
        const auto* reset = Control<QToolButton>(m_window, "btnResetPassword");
        QVERIFY(!reset->isEnabled());
        mouseClickRow(0); // the administrator's own
        QVERIFY(!reset->isEnabled());
        mouseClickRow(1);
        QVERIFY(reset->isEnabled());
        // Disabled while modifying, and the hint with the default password is hidden.
        mouseClick("btn_modify");
        QVERIFY(!reset->isEnabled());
        QVERIFY(!Control<QLabel>(m_window, "lblRemark")->isVisible());
        mouseClick("btn_cancel");
        // Cancel again, then row 1 is loaded by a click before the reset.
        mouseClickRow(1);

        m_prompts->answer(MsgResult(answer));
        if (!reason.isEmpty())
            giveReason(reason);
        mouseClick("btnResetPassword");
        // Only a script ending in Enter gives a reason. The "no" row has no script, and the "no
        // reason" row ends with Escape.
        const bool done = reason.endsWith(QLatin1String("<Enter>"));
        const QList<ScriptedPrompts::Message> messages = m_prompts->take();
        // Only the first message is compared: the question, with the flags value 292.
        QCOMPARE(
            messages.first(),
            ScriptedPrompts::Message(QStringLiteral("Give operator ID 002 the default password 580264 again? "
                                                    "Its holder must choose a new password at the next "
                                                    "sign-in."),
                                     kPrompt, 292));
        QCOMPARE(m_fixture->logRows(),
                 done ? QStringList{QStringLiteral(
                            "001|Administrator|Password reset|Password reset|002; reason: \"forgot it\"")}
                      : QStringList());
        // A done reset also clears the lock mark; otherwise the lock still has 10 minutes to run.
        QCOMPARE(gridText(1, 2), done ? QString() : lockEndText());
        // Both passwords are tried at the still-fixed clock. If the default password signed in,
        // the old one must then fail as wrong, not as locked.
        const SignInResult withDefault =
            OperatorStore().signIn(QStringLiteral("002"), DefaultOperatorPassword, NowUtc());
        const SignInResult withOld =
            OperatorStore().signIn(QStringLiteral("002"), QStringLiteral("pw002"), NowUtc());
        SetFixedClock(QDateTime());
        if (done) {
            QCOMPARE(withDefault.outcome, SignInResult::Outcome::SignedIn);
            QVERIFY(withDefault.mustChangePassword);
            QCOMPARE(withOld.outcome, SignInResult::Outcome::WrongPassword);
        } else {
            // With no reset, the lock refuses even the default password.
            QCOMPARE(withDefault.outcome, SignInResult::Outcome::Locked);
        }
    }

    // The lock ran out while the window was open: the administrator is told,
    // nothing is logged, and the mark goes.
    void unlockOfALockThatRanOut()
    {
        SetFixedClock(kLockStart);
        addOperators({QStringLiteral("002")});
        lockOut(QStringLiteral("002"));
        // The window opens at kLockStart itself, so row 1 is locked and Unlock is enabled.
        openActive();
        mouseClickRow(1);
        QVERIFY(unlockEnabled());
        // 16 minutes after the start is one minute past the 15-minute lock.
        SetFixedClock(kLockStart.addSecs(16 * 60));
        m_prompts->answer(IdYes);
        // The reason is asked for before the lock is found gone, because cleanup would otherwise
        // report this script as never used.
        giveReason();
        mouseClick("btnUnlock");
        SetFixedClock(QDateTime());
        QCOMPARE(m_prompts->take().last(),
                 ScriptedPrompts::Message(
                     QStringLiteral("Operator ID 002 is no longer locked: there is nothing to unlock."),
                     kPrompt, 64));
        // The mark goes and the button is disabled, without a log row.
        QCOMPARE(gridText(1, 2), QString());
        QVERIFY(!unlockEnabled());
        QVERIFY(m_fixture->logRows().isEmpty());
    }

    // Only an administrator may unlock, and not the ID signed in: a lock set
    // on it meanwhile (wrong passwords typed elsewhere) is ended by another
    // administrator, or by time.
    void unlockIsForOtherAdministrators()
    {
        SetFixedClock(kLockStart);
        addOperators({QStringLiteral("002")});
        // Both IDs are locked, so the own-ID check is tested against a row that really is locked.
        lockOut(QStringLiteral("001"));
        lockOut(QStringLiteral("002"));
        // Signed in as 002 with role 2, Unlock stays disabled even on a locked row.
        m_fixture->signIn(QStringLiteral("002"), QStringLiteral("Operator 002"), 2);
        openActive();
        mouseClickRow(0);
        QVERIFY(!unlockEnabled());
        // The window is destroyed before the sign-in changes, and the next open reads the new
        // signed-in operator.
        delete m_window;
        m_window = nullptr;

        m_fixture->signIn(QStringLiteral("001"), QStringLiteral("Administrator"), 1);
        openActive();
        mouseClickRow(0);
        QVERIFY(unlockEnabled());
        // No answer or reason is queued: the refusal, with the flags value 16, comes before any
        // question.
        mouseClick("btnUnlock");
        SetFixedClock(QDateTime());
        QCOMPARE(
            m_prompts->take(),
            QList{ScriptedPrompts::Message(
                QStringLiteral("You cannot unlock your own operator ID. Another administrator can unlock "
                               "it, or it unlocks itself when the lock runs out."),
                kPrompt, 16)});
        // 001's lock mark remains.
        QCOMPARE(gridText(0, 2), lockEndText());
        QVERIFY(m_fixture->logRows().isEmpty());
    }

    // Modify, Delete and Unlock ask why, as the last step before anything is
    // written; the reason goes into the log row, with Modify's changed
    // fields. No reason (Escape) writes nothing; blanks are refused and the
    // window stays for a reason.
    void changesAskForAReason_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("keys");   // typed into the reason window
        QTest::addColumn<QString>("remark"); // of the log row; empty: nothing written
        QTest::addColumn<int>("refusals");   // "Please enter the reason" shown
        // In a modify row the remark carries the reason first, then each changed field as old ->
        // new; the role is not listed because it is unchanged.
        QTest::newRow("modify") << "modify"
                                << "new phone<Enter>"
                                << R"(002; reason: "new phone"; UserName: "Operator 002" -> "Robert", )"
                                   R"(Mobile: "" -> "555")"
                                << 0;
        // The first Enter with nothing typed and the second with three blanks are each refused,
        // which gives 2 refusals, before "promoted".
        QTest::newRow("modify, blanks first") << "modify"
                                              << "<Enter>   <Enter>promoted<Enter>"
                                              << R"(002; reason: "promoted"; UserName: "Operator 002" -> )"
                                                 R"("Robert", Mobile: "" -> "555")"
                                              << 2;
        QTest::newRow("modify, no reason") << "modify"
                                           << "<Esc>"
                                           << "" << 0;
        QTest::newRow("delete") << "delete"
                                << "left the company<Enter>"
                                << R"(002; reason: "left the company")" << 0;
        // One refusal for the blank, then Escape: nothing is written.
        QTest::newRow("delete, blank") << "delete"
                                       << " <Enter><Esc>"
                                       << "" << 1;
        QTest::newRow("unlock") << "unlock"
                                << "forgot<Enter>"
                                << R"(002; reason: "forgot")" << 0;
        QTest::newRow("unlock, no reason") << "unlock"
                                           << "<Esc>"
                                           << "" << 0;
    }
    void changesAskForAReason()
    {
        QFETCH(QString, action);
        QFETCH(QString, keys);
        QFETCH(QString, remark);
        QFETCH(int, refusals);
        // The lock is set at kLockStart and the clock moves 60 seconds on, so 002 is locked and
        // Unlock is possible whatever the action.
        SetFixedClock(kLockStart);
        addOperators({QStringLiteral("002")});
        lockOut(QStringLiteral("002"));
        SetFixedClock(kLockStart.addSecs(60));
        const QStringList before = m_fixture->operators();
        openActive();
        mouseClickRow(1);
        const bool modify = action == QLatin1String("modify");
        if (modify) {
            mouseClick("btn_modify");
            // Ctrl+A selects the loaded name for replacement. The two Tabs pass the role box, as
            // in the tab order checked below, and land in the mobile field.
            TypeKeys(m_window, QStringLiteral("<Ctrl+A>Robert<Tab><Tab>555"));
        }
        // Unlock's question is answered Yes; the Modify and Delete questions are answered OK.
        m_prompts->answer(action == QLatin1String("unlock") ? IdYes : IdOk);
        giveReason(keys);
        mouseClick(modify ? "btn_save" : action == QLatin1String("delete") ? "btn_delete" : "btnUnlock");
        SetFixedClock(QDateTime());
        const QString question = modify ? QStringLiteral("Why is the operator with ID 002 modified?")
                                 : action == QLatin1String("delete")
                                     ? QStringLiteral("Why is the operator with ID 002 deleted?")
                                     : QStringLiteral("Why is operator ID 002 unlocked?");
        // Exactly one reason window per action, even with refusals: the same window stays open for
        // the next try.
        QCOMPARE(m_reasons->takeQuestions(), QStringList{question});
        const QList<ScriptedPrompts::Message> messages = m_prompts->take();
        // The refusals are counted among all the messages, which also hold the confirmation.
        QCOMPARE(messages.count(Warning(QStringLiteral("Please enter the reason for this change!"))),
                 refusals);
        const QStringList log = m_fixture->logRows();
        if (remark.isEmpty()) {
            QCOMPARE(log, QStringList());
            QCOMPARE(m_fixture->operators(), before);
            // The lock mark remains, so the unlock did not happen.
            QCOMPARE(gridText(1, 2), lockEndText()); // still locked
            // What was typed for a modification stays, to be saved with a reason.
            QCOMPARE(editing(), modify);
            if (modify)
                QCOMPARE(edit("edt_UserName")->text(), QStringLiteral("Robert"));
            return;
        }
        const QString title = modify                              ? QStringLiteral("Operator modified")
                              : action == QLatin1String("delete") ? QStringLiteral("Operator deleted")
                                                                  : QStringLiteral("Account unlocked");
        // The title appears in two fields of the log row, followed by the remark.
        QCOMPARE(log, QStringList{QStringLiteral("001|Administrator|%1|%1|%2").arg(title, remark)});
        QVERIFY(!editing());
        if (modify)
            QCOMPARE(m_fixture->operators().at(1), QStringLiteral("002|Robert|555|2"));
        else if (action == QLatin1String("delete"))
            QCOMPARE(m_fixture->operators().size(), 1);
        else
            QCOMPARE(gridText(1, 2), QString());
    }

    // The window opens with no row loaded, although the grid, taking the
    // focus, marks its first row as current.
    void deleteWithoutRowAsksForOne()
    {
        addOperators({QStringLiteral("002")});
        openActive();
        // The grid takes the focus when it opens, but no row is loaded into the fields.
        for (const char* name : {"edt_UserId", "edt_UserName", "edt_Mobile", "edt_PassWord"})
            QVERIFY2(edit(name)->text().isEmpty(), name);
        QCOMPARE(role()->currentIndex(), -1);
        // The current row alone is not enough: Delete refuses with nothing loaded.
        click("btn_delete");
        QCOMPARE(m_prompts->take(), QList{Warning(QStringLiteral("Please select the operator to delete!"))});
        QCOMPARE(m_fixture->operators().size(), 2);
    }

    // After a delete the fields stay empty, also once the focus returns to the grid.
    void deleteLeavesTheFieldsEmpty()
    {
        addOperators({QStringLiteral("002"), QStringLiteral("003")});
        openActive();
        // The focus is on the grid after openActive, so Down moves from row 0 to row 1 and loads
        // 002.
        QTest::keyClick(grid(), Qt::Key_Down);
        QCOMPARE(edit("edt_UserId")->text(), QStringLiteral("002"));
        m_prompts->answer(IdOk);
        giveReason();
        click("btn_delete");
        // The confirmation only; the reason window is not recorded here.
        QCOMPARE(m_prompts->take().size(), 1);
        // Back in the window once the reason window has closed.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        refocusGrid();
        for (const char* name : {"edt_UserId", "edt_UserName", "edt_Mobile"})
            QVERIFY2(edit(name)->text().isEmpty(), name);
        // Delete refuses again, so the refocused grid did not reload a row.
        click("btn_delete");
        QCOMPARE(m_prompts->take(), QList{Warning(QStringLiteral("Please select the operator to delete!"))});
        // Moving on with the keyboard loads rows again.
        QTest::keyClick(grid(), Qt::Key_Down);
        QCOMPARE(edit("edt_UserId")->text(), QStringLiteral("003"));
    }

    // The telephone filter judges typed characters only: editing and moving
    // keys do their usual work.
    void telephoneEditingKeysPass_data()
    {
        QTest::addColumn<QList<int>>("keys"); // after typing 123 with the cursor at the end
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("focus"); // empty: the window has closed
        QTest::newRow("Backspace") << QList<int>{Qt::Key_Backspace} << "12"
                                   << "edt_Mobile";
        QTest::newRow("Left, Delete") << QList<int>{Qt::Key_Left, Qt::Key_Delete} << "12"
                                      << "edt_Mobile";
        QTest::newRow("Home, digit") << QList<int>{Qt::Key_Home, Qt::Key_9} << "9123"
                                     << "edt_Mobile";
        QTest::newRow("Home, letter dropped") << QList<int>{Qt::Key_Home, Qt::Key_X} << "123"
                                              << "edt_Mobile";
        // Ctrl+A is packed into one int with toCombined, and the test unpacks it with
        // fromCombined.
        QTest::newRow("select all, digit")
            << QList<int>{(Qt::ControlModifier | Qt::Key_A).toCombined(), Qt::Key_5} << "5"
            << "edt_Mobile";
        QTest::newRow("Tab leaves") << QList<int>{Qt::Key_Tab} << "123"
                                    << "edt_PassWord";
        QTest::newRow("Shift+Tab leaves")
            << QList<int>{(Qt::ShiftModifier | Qt::Key_Backtab).toCombined()} << "123"
            << "cbbRoleType";
        // Escape asks whether to discard "123", and OK closes the window.
        QTest::newRow("Escape closes, once confirmed") << QList<int>{Qt::Key_Escape} << "123"
                                                       << "";
    }
    void telephoneEditingKeysPass()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, text);
        QFETCH(QString, focus);
        openActive();
        click("btn_Add");
        QLineEdit* mobile = edit("edt_Mobile");
        // The focus is put into the field so that each later key goes to the widget holding the
        // focus, as on screen.
        mobile->setFocus();
        QTest::keyClicks(mobile, QStringLiteral("123"));
        for (int key : keys) {
            const auto combination = QKeyCombination::fromCombined(key);
            // OK is queued just before Escape, the only key here that asks something.
            if (combination.key() == Qt::Key_Escape)
                m_prompts->answer(IdOk);
            // Sent to whatever holds the focus at that moment, so Tab and Shift+Tab really move on
            // before any next key.
            QTest::keyClick(QApplication::focusWidget(), combination.key(), combination.keyboardModifiers());
        }
        QCOMPARE(mobile->text(), text);
        if (focus.isEmpty()) {
            // The window asked the discard question and then hid.
            QCOMPARE(m_prompts->take(), QList{kDiscardQuestion});
            QVERIFY(!m_window->isVisible());
            return;
        }
        QVERIFY(m_window->isVisible());
        // Tab from the mobile field reaches the password field, and Shift+Tab reaches the role
        // box.
        QCOMPARE(m_window->focusWidget()->objectName(), focus);
    }

    // A new operator's password: typed as at the login (apostrophe and
    // full-width forms dropped), and one the login could not take is refused.
    void newPasswordIsOneTheLoginTakes_data()
    {
        QTest::addColumn<QString>("keys");    // typed over the offered default
        QTest::addColumn<QString>("pasted");  // then pasted in place of it all, if any
        QTest::addColumn<QString>("message"); // empty: saved
        QTest::addColumn<QString>("stored");
        // The refusal for pasted text that has a character which cannot be typed at the login.
        const QString untypable = QStringLiteral(
            "The password contains characters that cannot be typed at login. Please enter another password!");
        // Nothing typed or pasted: the offered 580264 is saved.
        QTest::newRow("default kept") << QString() << QString() << QString() << "580264";
        QTest::newRow("apostrophe key dropped") << "ab'cdef" << QString() << QString() << "abcdef";
        QTest::newRow("full-width key dropped") << "x\uFF07yzzzz" << QString() << QString() << "xyzzzz";
        // Five characters, one short of the shortest password of 6.
        QTest::newRow("shorter than the shortest password")
            << "abc12" << QString()
            << QStringLiteral("A password has at least 6 characters. Please choose a longer one!") << "";
        // Nine characters: refused, not cut to 8.
        QTest::newRow("longer than any password, not cut")
            << "abcdefghi" << QString()
            << QStringLiteral(
                   "A password has at most 8 characters; the one typed is longer. Please re-enter it!")
            << "";
        QTest::newRow("pasted apostrophe") << QString() << "it's" << untypable << "";
        QTest::newRow("pasted full-width letters") << QString() << "\uFF41\uFF42" << untypable << "";
        // A single blank pasted over everything counts as no password at all.
        QTest::newRow("emptied") << QString() << " "
                                 << "Please enter the password!"
                                 << "";
    }
    void newPasswordIsOneTheLoginTakes()
    {
        QFETCH(QString, keys);
        QFETCH(QString, pasted);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        openActive();
        click("btn_Add");
        QTest::keyClicks(edit("edt_UserName"), QStringLiteral("Carol"));
        QLineEdit* password = edit("edt_PassWord");
        password->setFocus();
        if (!keys.isEmpty()) {
            // Ctrl+A selects the offered default so that the keys replace it.
            QTest::keyClick(password, Qt::Key_A, Qt::ControlModifier);
            for (QChar c : keys) // one key per character, as an input method delivers them
                QTest::sendKeyEvent(QTest::KeyAction::Click, password, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
        if (!pasted.isEmpty()) {
            // selectAll and insert skip key events, so only the save-time check can refuse these
            // characters.
            password->selectAll();
            password->insert(pasted);
        }
        // OK only where the save gets as far as the confirmation.
        if (message.isEmpty())
            m_prompts->answer(IdOk);
        click("btn_save");
        if (!message.isEmpty()) {
            QCOMPARE(m_prompts->take(), QList{Warning(message)});
            QVERIFY(editing());
            // After a refusal the focus goes back to the password field for another try.
            QCOMPARE(m_window->focusWidget(), password);
            QCOMPARE(m_fixture->operators().size(), 1);
            return;
        }
        QCOMPARE(m_prompts->take().size(), 1);
        // passwordIs checks the password actually stored, after the dropped keys, against the
        // expected text.
        QVERIFY(m_fixture->passwordIs(QStringLiteral("002"), stored));
    }

    // While modifying, the password cannot be typed and looks so; a click on
    // it and typing puts nothing into another field.
    void modifyPasswordTakesNoTyping()
    {
        QVERIFY(m_fixture->db().addOperator(QStringLiteral("002"), QStringLiteral("Ann Meyer"),
                                            QStringLiteral("ann1"), 2));
        const QString stored = m_fixture->db().storedPassword(QStringLiteral("002"));
        openActive();
        mouseClickRow(1);
        QCOMPARE(edit("edt_UserName")->text(), QStringLiteral("Ann Meyer"));
        mouseClick("btn_modify");
        QCOMPARE(focusName(), QStringLiteral("edt_UserName"));
        QLineEdit* password = edit("edt_PassWord");
        // The Button colour of the window palette is the look of a field that cannot be typed
        // into.
        const QColor face = m_window->palette().color(QPalette::Button);
        // The read-only password field and the ID field share that base, while the editable name
        // field differs.
        QCOMPARE(password->palette().color(QPalette::Base), face);
        QVERIFY(edit("edt_UserName")->palette().color(QPalette::Base) != face);
        QCOMPARE(edit("edt_UserId")->palette().color(QPalette::Base), face);

        // The click lands on the read-only password, so the keys typed next reach neither the
        // password nor the name field.
        QTest::mouseClick(password, Qt::LeftButton);
        TypeKeys(m_window, QStringLiteral("abc12345"));
        QCOMPARE(edit("edt_UserName")->text(), QStringLiteral("Ann Meyer"));
        QCOMPARE(password->text(), QString());
        m_prompts->answer(IdOk);
        giveReason();
        mouseClick("btn_save");
        QCOMPARE(m_prompts->take().size(), 1);
        // Saved unchanged: an empty mobile, and the stored password compared raw below.
        QCOMPARE(m_fixture->operators().at(1), QStringLiteral("002|Ann Meyer||2"));
        QCOMPARE(m_fixture->db().storedPassword(QStringLiteral("002")), stored);

        // Add makes it a field to type into again.
        mouseClick("btn_Add");
        // After Add the password field loses the read-only look, and typed text reaches it.
        QVERIFY(password->palette().color(QPalette::Base) != face);
        password->setFocus();
        TypeKeys(m_window, QStringLiteral("<Ctrl+A>xy9"));
        QCOMPARE(password->text(), QStringLiteral("xy9"));
    }

    // While adding or modifying, Tab and Shift+Tab go round the fields and
    // the buttons that finish the editing; the grid, whose rows would replace
    // what was typed, is out of reach.
    void tabStaysInTheEditArea_data()
    {
        QTest::addColumn<bool>("adding");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QStringList>("round"); // the focus after each key, from the name field
        // Adding includes edt_PassWord; modifying skips it, because the field is read-only then.
        // After btn_exit the round goes back to edt_UserName.
        const QStringList adding{"cbbRoleType", "edt_Mobile", "edt_PassWord", "btn_save",
                                 "btn_cancel",  "btn_exit",   "edt_UserName"};
        const QStringList modifying{"cbbRoleType", "edt_Mobile", "btn_save",
                                    "btn_cancel",  "btn_exit",   "edt_UserName"};
        // Builds the Shift+Tab order: drops the final edt_UserName, reverses the rest and appends
        // edt_UserName again. For modifying this gives btn_exit, btn_cancel, btn_save, edt_Mobile,
        // cbbRoleType, edt_UserName.
        const auto backwards = [](QStringList round) {
            round.removeLast();
            std::reverse(round.begin(), round.end());
            return round << QStringLiteral("edt_UserName");
        };
        QTest::newRow("adding, Tab") << true << true << adding;
        QTest::newRow("adding, Shift+Tab") << true << false << backwards(adding);
        QTest::newRow("modifying, Tab") << false << true << modifying;
        QTest::newRow("modifying, Shift+Tab") << false << false << backwards(modifying);
    }
    void tabStaysInTheEditArea()
    {
        QFETCH(bool, adding);
        QFETCH(bool, forward);
        QFETCH(QStringList, round);
        addOperators({QStringLiteral("002")});
        openActive();
        // Modify needs a loaded row, so row 1 (002) is clicked first.
        if (!adding)
            mouseClickRow(1);
        mouseClick(adding ? "btn_Add" : "btn_modify");
        // Ctrl+A replaces whatever the name field holds: "Operator 002" when modifying, the empty
        // field when adding.
        TypeKeys(m_window, QStringLiteral("<Ctrl+A>Ann Meyer"));
        // Two full rounds show that the order wraps and repeats.
        for (int pass = 0; pass < 2; ++pass) {
            for (const QString& expected : round) {
                QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                                forward ? Qt::NoModifier : Qt::ShiftModifier);
                QCOMPARE(focusName(), expected);
            }
        }
        QVERIFY(editing());
        QCOMPARE(edit("edt_UserName")->text(), QStringLiteral("Ann Meyer"));
        // A click on the grid changes nothing either.
        mouseClickRow(0);
        QVERIFY(editing());
        QCOMPARE(edit("edt_UserName")->text(), QStringLiteral("Ann Meyer"));
        // Save is reached by Tab and pressed with the space bar.
        while (focusName() != QLatin1String("btn_save"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Add asks only the confirmation; Modify also asks a reason.
        m_prompts->answer(IdOk);
        if (!adding)
            giveReason();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(m_prompts->take().size(), 1);
        // Adding gets 003 because 002 exists; modifying keeps 002.
        QVERIFY(m_fixture->operators().contains(
            QStringLiteral("%1|Ann Meyer||2").arg(adding ? QStringLiteral("003") : QStringLiteral("002"))));
    }

    // The log names operators by ID: a deleted operator's ID is not given to the next one.
    void deletedOperatorsIdIsNotGivenAgain()
    {
        openActive();
        mouseClick("btn_Add");
        QCOMPARE(edit("edt_UserId")->text(), QStringLiteral("002"));
        TypeKeys(m_window, QStringLiteral("Carol"));
        m_prompts->answer(IdOk);
        mouseClick("btn_save");
        // After the save the new row is current and loaded, so Delete acts on it.
        QCOMPARE(grid()->currentIndex().row(), 1);
        m_prompts->answer(IdOk);
        giveReason();
        mouseClick("btn_delete");
        // The add's confirmation and the delete's confirmation.
        QCOMPARE(m_prompts->take().size(), 2);
        QCOMPARE(m_fixture->operators().size(), 1);

        mouseClick("btn_Add");
        // 003, not 002, although 002 is free again.
        QCOMPARE(edit("edt_UserId")->text(), QStringLiteral("003"));
        // Also when the window is opened again.
        open();
        click("btn_Add");
        QCOMPARE(edit("edt_UserId")->text(), QStringLiteral("003"));
    }

    // Closing the window while something typed is unsaved asks first.
    void closingWhileEditingAsks_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<int>("answer"); // 0: not asked
        // Three ways of closing times three cases: nine rows.
        for (const char* how : {"Exit", "Escape", "title bar"}) {
            QTest::addRow("%s, typed, OK", how) << QString::fromLatin1(how) << true << int(IdOk);
            QTest::addRow("%s, typed, Cancel", how) << QString::fromLatin1(how) << true << int(IdCancel);
            QTest::addRow("%s, nothing typed", how) << QString::fromLatin1(how) << false << 0;
        }
    }
    void closingWhileEditingAsks()
    {
        QFETCH(QString, how);
        QFETCH(bool, typed);
        QFETCH(int, answer);
        openActive();
        mouseClick("btn_Add");
        if (typed)
            TypeKeys(m_window, QStringLiteral("Ann"));
        // A zero answer queues nothing, and any question would then find no answer.
        if (answer)
            m_prompts->answer(MsgResult(answer));
        if (how == QLatin1String("Exit"))
            mouseClick("btn_exit");
        else if (how == QLatin1String("Escape"))
            TypeKeys(m_window, QStringLiteral("<Esc>"));
        else
            m_window->close();
        QCOMPARE(m_prompts->take(), answer ? QList{kDiscardQuestion} : QList<ScriptedPrompts::Message>{});
        // The window closes unless the question was cancelled; with nothing typed it closes
        // without asking.
        const bool closed = answer != IdCancel;
        QCOMPARE(m_window->isVisible(), !closed);
        if (!closed) {
            // After Cancel the window stays in editing mode and keeps the typed name.
            QVERIFY(editing());
            QCOMPARE(edit("edt_UserName")->text(), QStringLiteral("Ann"));
        }
    }

    void telephoneTakesDigitsOnly()
    {
        open();
        click("btn_Add");
        QLineEdit* mobile = edit("edt_Mobile");
        // Only the digits 1, 2, 3 and 4 are kept; the letter, blank, plus and minus are dropped.
        QTest::keyClicks(mobile, QStringLiteral("1a2 +3-4"));
        QCOMPARE(mobile->text(), QStringLiteral("1234"));
        QTest::keyClick(mobile, Qt::Key_Backspace);
        QCOMPARE(mobile->text(), QStringLiteral("123"));
        // The pasted "+86" is refused as a whole, and not even its digits are kept.
        mobile->insert(QStringLiteral("+86")); // pasted text
        QCOMPARE(mobile->text(), QStringLiteral("123"));
        // 3 digits plus 11 typed would make 14; the field stops at 13, so the last 4 is dropped.
        QTest::keyClicks(mobile, QStringLiteral("45678901234"));
        QCOMPARE(mobile->text(), QStringLiteral("1234567890123"));
    }

    // A statement the database refuses: its message is shown, the window stays
    // usable and the table keeps its rows.
    void databaseRefusalIsShown_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("leadIn");
        QTest::addColumn<bool>("stillEditing");
        QTest::newRow("insert") << QStringLiteral("before insert") << QStringLiteral("add")
                                << QStringLiteral("Failed to save the operator information!") << true;
        QTest::newRow("update") << QStringLiteral("before update") << QStringLiteral("modify")
                                << QStringLiteral("Failed to save the operator information!") << true;
        QTest::newRow("delete") << QStringLiteral("before delete") << QStringLiteral("delete")
                                << QStringLiteral("Failed to delete the operator!") << false;
    }
    void databaseRefusalIsShown()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, action);
        QFETCH(QString, leadIn);
        QFETCH(bool, stillEditing);
        addOperators({QStringLiteral("002")});
        // A trigger that aborts every statement of the given kind on Operators with a known
        // message, so the window's report can be recognised.
        QVERIFY(m_fixture->db().exec(QStringLiteral("create trigger refuse %1 on Operators begin "
                                                    "select raise(abort, 'the disk says no'); end")
                                         .arg(trigger)));
        const QStringList before = m_fixture->operators();
        open();
        // Row 1 is loaded in every case; for "add" the Add click then replaces the fields.
        selectRow(1);
        if (action == QLatin1String("add"))
            click("btn_Add");
        else if (action == QLatin1String("modify"))
            click("btn_modify");
        edit("edt_UserName")->setText(QStringLiteral("New Name"));
        m_prompts->answer(IdOk);
        // Modify and delete ask a reason; add does not.
        if (action != QLatin1String("add"))
            giveReason();
        click(action == QLatin1String("delete") ? "btn_delete" : "btn_save");
        const auto messages = m_prompts->take();
        // The confirmation, then the failure, which carries the database's message after the
        // lead-in.
        QCOMPARE(messages.size(), 2);
        QVERIFY2(messages.last().text.startsWith(leadIn), qPrintable(messages.last().text));
        QVERIFY2(messages.last().text.contains(QStringLiteral("the disk says no")),
                 qPrintable(messages.last().text));
        QCOMPARE(messages.last().caption, kPrompt);
        QCOMPARE(messages.last().flags, 16);
        QCOMPARE(m_fixture->operators(), before);
        // After a failed add or modify the window stays in editing mode with its input; after a
        // failed delete it does not.
        QCOMPARE(editing(), stillEditing);
        QCOMPARE(grid()->model()->rowCount(), 2);
    }

    void unreadableTableIsReported()
    {
        // With the table renamed, the window's query for the operator list fails when it opens.
        QVERIFY(m_fixture->db().exec(QStringLiteral("alter table Operators rename to Gone")));
        open();
        const auto messages = m_prompts->take();
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.first().text.startsWith(QStringLiteral("Error getting user list!")));
        QCOMPARE(messages.first().flags, 16);
        // The message keeps the lead-in and uses the flags value 16, and the grid is left empty.
        QCOMPARE(grid()->model()->rowCount(), 0);
        // With no row loaded and an empty grid, Delete shows nothing at all.
        click("btn_delete"); // nothing to delete, nothing asked
        QVERIFY(m_prompts->messages().isEmpty());
    }
};

// Creates the QApplication the widgets need and runs every private slot. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestFormManger)
#include "test_formmanger.moc"
