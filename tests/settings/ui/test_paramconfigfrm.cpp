/*
 * Drives the whole parameter configuration window, TParamConfigFrm, through its widgets by object
 * name, the way an operator uses it: typing keys, clicking, turning the wheel and saving. init
 * sets up a fresh ProgramSetup with a fixed clock, a ScriptedPrompts object and a ScriptedDialogs
 * object, then shows and activates a new window; cleanup deletes the window and the setup and
 * fails the test if either script recorded a problem. File dialogs and message boxes are answered
 * from those scripts in the order the answers are queued, and the tests compare what was asked,
 * what was written to disk and what was logged to the program's database.
 */
#include "GuiTestHelpers.h"
#include "LayoutChecks.h"
#include "ProgramSetup.h"
#include "ScriptedDialogs.h"
#include "ScriptedPrompts.h"
#include "TestFiles.h"
#include "WorkedExample.h"
#include "accounts/Operator.h"
#include "accounts/ProfileApproval.h"
#include "base/AppDir.h"
#include "base/Clock.h"
#include "settings/SettingsText.h"
#include "settings/Workbook.h"
#include "settings/ui/AlarmRows.h"
#include "settings/ui/ConfigEditor.h"
#include "settings/ui/EditorControls.h"
#include "settings/ui/ParamConfigFrm.h"
#include "shell/ui/MainWindow.h"
#include "store/DataModule.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace paramconfig;

namespace {

// The text shown for every incomplete save that fails validation; most fault cases expect exactly
// this one message.
const QString kIncomplete =
    QStringLiteral("The parameter is incomplete. Please fill it out and save it again.");

} // namespace

// Each private slot runs on a new window; data functions supply the rows for the slot of the same
// name without the _data suffix.
class TestParamConfigFrm : public QObject
{
    Q_OBJECT

public:
    // How saveAsProfile answers the dialogs and prompts: which file dialog is cancelled or pointed
    // at a folder that does not exist, whether the workbook template is left out, and whether the
    // replace question is accepted or declined.
    enum SaveCase {
        Saved,
        ReplaceAccepted,
        CancelText,
        UnwritableText,
        CancelWorkbook,
        MissingTemplate,
        DeclinedReplace
    };
    // Q_ENUM registers the enum with the meta-object system, so it can be a data column type and
    // QTest can print its names.
    Q_ENUM(SaveCase)
    enum Existing { ExistingText = 1, ExistingBook = 2 };
    // The kinds of incomplete input tried by failedCheckFocusesTheFieldAndExplains, each paired in
    // the data with the control expected to hold the focus afterwards.
    enum Fault {
        BlankDays,
        NoOutputFormat,
        BlankAlarmTime,
        OtherTabInFront,
        HiddenTab,
        NotANumber,
        NothingRecorded
    };
    Q_ENUM(Fault)

private:
    // Finds a child of the window by object name and type; Control fails the test when there is
    // none.
    template <typename T> T* control(const char* name) { return Control<T>(m_window, name); }
    QTabWidget* pages() { return control<QTabWidget>("pgc1"); }
    // The operator clicks into the control: it gets the window's focus.
    void giveFocus(QWidget* widget)
    {
        // MouseFocusReason matches a click. The comparison confirms the focus really landed, which
        // needs the active window that init waited for.
        widget->setFocus(Qt::MouseFocusReason);
        QCOMPARE(m_window->focusWidget(), widget);
    }
    // Index of a page in the tab widget, or -1 when the page is no child of it; the tab checks
    // compare with these indices.
    int tabOf(const char* page) { return pages()->indexOf(control<QWidget>(page)); }
    // What a field shows after the keys are typed into it from `before`, with
    // the first alarm row of each set switched on, as every alarm field needs.
    QString typeInto(const QByteArray& field, const QString& before, const QString& keys)
    {
        // Humidity and both first alarm rows are switched on so that every alarm field the data
        // names is enabled and can take keys.
        control<QCheckBox>("chkHumidity")->setChecked(true);
        control<QCheckBox>("chkAlarm1")->setChecked(true);
        control<QCheckBox>("chkAlarm1_HU")->setChecked(true);
        auto* edit = control<QLineEdit>(field.constData());
        edit->setText(before);
        giveFocus(edit);
        // TypeKeys sends the key script to the window, which passes it to the focused field; names
        // in angle brackets stand for special keys and shortcuts.
        TypeKeys(m_window, keys);
        return edit->text();
    }

    // All four are created in init and deleted in cleanup, so each slot sees fresh scripts and a
    // fresh window.
    ScriptedPrompts* m_prompts = nullptr;
    ProgramSetup* m_setup = nullptr;
    ScriptedDialogs* m_dialogs = nullptr;
    TParamConfigFrm* m_window = nullptr;

private slots:
    void init()
    {
        m_prompts = new ScriptedPrompts;
        m_dialogs = new ScriptedDialogs;
        // The program's database, where a saved profile is logged.
        m_setup = new ProgramSetup(QDateTime(QDate(2025, 12, 9), QTime(10, 30, 0), Qt::LocalTime));
        // Stops the test when the setup could not be built, printing its error.
        QVERIFY2(m_setup->ok(), qPrintable(m_setup->error()));
        // The window is made after the setup, so it starts with the program setup and scripts
        // already in place.
        m_window = new TParamConfigFrm;
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }
    // The window goes before the setup it uses; both scripts are checked only after that, so
    // anything asked while closing counts too.
    void cleanup()
    {
        delete m_window;
        delete m_setup;
        QVERIFY2(m_dialogs->problems().isEmpty(), qPrintable(m_dialogs->problems()));
        QVERIFY2(m_prompts->problems().isEmpty(), qPrintable(m_prompts->problems()));
        delete m_dialogs;
        delete m_prompts;
    }

    // From an alarm tab, Tab goes straight to the first row's switch: no
    // stop in between where nothing shows the focus.
    void tabGoesFromTheAlarmTabToTheFirstRow_data()
    {
        // Each alarm tab paired with the switch of its first row.
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("firstSwitch");
        QTest::newRow("temperature") << "ts1"
                                     << "chkAlarm1";
        QTest::newRow("humidity") << "ts2"
                                  << "chkAlarm1_HU";
    }
    // From the tab bar, the next Tab stop must be the first row's switch and not some control that
    // shows no focus.
    void tabGoesFromTheAlarmTabToTheFirstRow()
    {
        QFETCH(QString, page);
        QFETCH(QString, firstSwitch);
        control<QCheckBox>("chkHumidity")->setChecked(true);
        // The humidity switch is on first, since its tab is hidden otherwise.
        pages()->setCurrentIndex(tabOf(qPrintable(page)));
        QWidget* tabs = pages()->tabBar();
        // TabFocusReason puts the focus where keyboard navigation would.
        tabs->setFocus(Qt::TabFocusReason);
        QCOMPARE(m_window->focusWidget(), tabs);
        TypeKeys(m_window, QStringLiteral("<Tab>"));
        QCOMPARE(m_window->focusWidget(), control<QWidget>(qPrintable(firstSwitch)));
    }

    // The window's title, size, lists, tabs, states and texts as it opens, with the settings equal
    // to a default-constructed TIndicatorSettings.
    void opensWithTheDefaults()
    {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Parameter configuration"));
        QCOMPARE(m_window->size(), QSize(1296, 654));
        // Every control holds the record's default, the placeholders included.
        QCOMPARE(m_window->editor()->settings(), TIndicatorSettings());

        auto* zones = control<QComboBox>("cbbTimeZone");
        // 49 time zones from UTC-12 to UTC+12; the first item's text has a space before the minus
        // that the last one lacks.
        QCOMPARE(zones->count(), 49);
        QCOMPARE(zones->currentText(), QStringLiteral("(UTC+00:00)"));
        QCOMPARE(zones->itemText(0), QStringLiteral("(UTC -12:00)"));
        QCOMPARE(zones->itemText(48), QStringLiteral("(UTC+12:00)"));
        QCOMPARE(control<RadioGroup>("rgStopMode")->itemText(1), QStringLiteral("Automatic"));
        QCOMPARE(control<RadioGroup>("rgLanguage")->itemText(1), QStringLiteral("English"));
        QCOMPARE(control<RadioGroup>("rgProbeType")->count(), 1);
        QCOMPARE(control<RadioGroup>("rgTimesOfUse")->itemText(1), QStringLiteral("Many"));

        QCOMPARE(pages()->currentIndex(), tabOf("ts1"));
        QCOMPARE(pages()->tabText(tabOf("ts1")), QStringLiteral("Alarms for temperature"));
        QCOMPARE(pages()->tabText(tabOf("ts2")), QStringLiteral("Alarms for humidity"));
        // Only the temperature tab is on view: humidity starts switched off.
        QVERIFY(pages()->isTabVisible(tabOf("ts1")));
        QVERIFY(!pages()->isTabVisible(tabOf("ts2")));
        QVERIFY(control<QGroupBox>("grbPDFFormat")->isVisible());
        QVERIFY(!control<RadioGroup>("rgTimeFormat")->isEnabled());
        QVERIFY(control<RadioGroup>("rgUnit")->isEnabled());
        QVERIFY(control<QLineEdit>("edtDelayedStart")->isEnabled());
        QVERIFY(control<QCheckBox>("chkAlarm1")->isVisible());
        // Row 1 shows its switch, but its threshold stays disabled until that switch is on; row 2
        // is not shown at all.
        QVERIFY(!control<QLineEdit>("edtAlarmTemperature1")->isEnabled());
        QVERIFY(!control<QCheckBox>("chkAlarm2")->isVisible());
        QCOMPARE(control<QLabel>("lblAlarmTime1")->text(), QStringLiteral("(0 Hours)"));
        QCOMPARE(control<QPushButton>("btnSave")->text(), QStringLiteral("Save As Profile"));
        QCOMPARE(control<QPushButton>("btn1")->text(), QStringLiteral("Close"));

        // Collects every label text of the window so each expected caption below is found wherever
        // it sits.
        QStringList labels;
        for (QLabel* label : m_window->findChildren<QLabel*>())
            labels << label->text();
        for (const char* text : {"Monitor a maximum of", "days (1-400 day)", "Take a reading every",
                                 "minutes (1-99 min)", "minutes (0-999 min)", "Time zone", "Stop mode",
                                 "Language", "Record Type", "Probe type", "Times of use", "Output format"})
            QVERIFY2(labels.contains(QLatin1String(text)), text);
        QVERIFY(m_prompts->messages().isEmpty());
    }

    // Every rule with the keys a person uses: typed characters are judged,
    // editing and navigation keys and shortcuts always reach the field, and
    // Escape never closes the window.
    void keyFilters_data()
    {
        // Each row names a field, the text before, a key script and the text after. Typed
        // characters are judged on the text they would leave, and refused keys leave the field
        // unchanged.
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("keys"); // see TypeKeys
        QTest::addColumn<QString>("after");
        const QString none;
        // Gives each row a short call that fixes the column order.
        const auto row = [](const char* name, const char* field, const QString& before, const QString& keys,
                            const QString& after) {
            QTest::newRow(name) << QByteArray(field) << before << keys << after;
        };
        // Recording days run from 1 to 400 and take no leading zero.
        const char* days = "edtRecordingDays";
        row("days: no leading zero", days, none, "0", none);
        row("days: first digit", days, none, "4", "4");
        // "40" then 0 gives 400, the maximum; "40" then 1 would give 401, and "41" then 0 would
        // give 410, both above 400, so those keys are refused.
        row("days: 40 takes 0", days, "40", "0", "400");
        row("days: 40 refuses 1", days, "40", "1", "40");
        row("days: nothing after 41", days, "41", "0", "41");
        row("days: 4 takes 1", days, "4", "1", "41");
        // Each key judged on the text it leaves: the selection replaced, at the caret.
        row("days: 400 selected, 5", days, "400", "<Ctrl+A>5", "5");
        row("days: 120 selected, 30", days, "120", "<Ctrl+A>30", "30");
        row("days: 400 selected, backspace", days, "400", "<Ctrl+A><BS>", none);
        // A 0 over the whole selection would leave "0", a leading zero, so the key is refused and
        // the 12 stays.
        row("days: zero over whole selection", days, "12", "<Ctrl+A>0", "12");
        row("days: letter", days, "1", "a", "1");
        // With the caret at the start, 9 before 10 would make 910, too many days; 3 makes 310,
        // which is valid.
        row("days: 910 is too many", days, "10", "<Home>9", "10");
        row("days: 310 typed before the 10", days, "10", "<Home>3", "310");
        row("days: no leading zero before 10", days, "10", "<Home>0", "10");
        row("days: delete", days, "12", "<Home><Del>", "2");
        row("days: delete the selection", days, "400", "<Ctrl+A><Del>", none);
        row("days: arrows", days, "12", "<Left><Left><Right><Del>5", "15");
        row("days: cut", days, "123", "<Ctrl+A><Ctrl+X>7", "7");
        // Undo reaches the field: the 5 typed after 1 is taken back.
        row("days: undo", days, "1", "5<Ctrl+Z>", "1");
        // The interval is 1 to 99 minutes: at most two characters and no leading zero.
        const char* interval = "edtRecordingInterval";
        row("interval: no leading zero", interval, none, "0", none);
        // A zero typed after a space would still be a leading zero of the number, so it is
        // refused.
        row("interval: zero after blanks", interval, " ", "0", " ");
        row("interval: zero over whole selection", interval, "5", "<Ctrl+A>0", "5");
        row("interval: a digit over whole selection", interval, "5", "<Ctrl+A>7", "7");
        row("interval: 10", interval, none, "10", "10");
        // A third character is refused, whatever its value.
        row("interval: two characters", interval, "10", "5", "10");
        row("interval: letter", interval, "1", "x", "1");
        row("interval: delete before the caret", interval, "15", "<End><Left><Del>", "1");
        // The delayed start allows 0 to 999: a first 0 is accepted, and a fourth character is not.
        const char* delay = "edtDelayedStart";
        row("delay: zero first", delay, none, "0", "0");
        row("delay: letter", delay, none, "x", none);
        row("delay: three characters", delay, "999", "9", "999");
        row("delay: home, delete, end, digit", delay, "123", "<Home><Del><End>4", "234");
        // Escape neither closes the window nor stops the next key: the 3 typed after it is still
        // added.
        row("delay: escape", delay, "12", "<Esc>3", "123");
        // The alarm time filter takes any number of digits and refuses signs and points.
        const char* time = "edtAlarmTime1";
        row("time: digits of any length", time, "100000", "1", "1000001");
        row("time: minus", time, "5", "-", "5");
        row("time: point", time, "5", ".", "5");
        row("time: delete", time, "120", "<Home><Del>", "20");
        // Copy and paste work inside the field: the copied 12 is pasted after itself, giving 1212.
        row("time: copy and paste", time, "12", "<Ctrl+A><Ctrl+C><End><Ctrl+V>", "1212");
        row("humidity time: letter", "edtAlarmTime1_HU", "5", "k", "5");
        row("humidity time: delete", "edtAlarmTime1_HU", "50", "<Home><Del>", "0");
        // The temperature threshold takes a minus and one point, and only digits otherwise.
        const char* threshold = "edtAlarmTemperature1";
        row("threshold: -12.5", threshold, none, "-12.5", "-12.5");
        row("threshold: second point", threshold, "-12.5", ".", "-12.5");
        // The minus key is accepted after a digit too, leaving "5-".
        row("threshold: minus anywhere", threshold, "5", "-", "5-");
        row("threshold: letter", threshold, "1", "e", "1");
        row("threshold: over the whole text", threshold, "-12.5", "<Ctrl+A>3.5", "3.5");
        row("threshold: delete", threshold, "-12.5", "<Home><Del>", "12.5");
        // The humidity threshold takes no minus, at most two digits before the point, one point,
        // and decimals after it, so 100 cannot be typed.
        const char* humidity = "edtAlarmTemperature1_HU";
        row("humidity: no minus", humidity, none, "-", none);
        row("humidity: 99.95", humidity, none, "99.95", "99.95");
        row("humidity: no third digit", humidity, "99", "9", "99");
        row("humidity: 100 cannot be typed", humidity, "10", "0", "10");
        row("humidity: point after two digits", humidity, "10", ".5", "10.5");
        row("humidity: second point", humidity, "9.5", ".", "9.5");
        // Over a selection, each key is judged on the text it leaves, so 99.95 can replace 10 one
        // key at a time.
        row("humidity: 99.95 over the whole 10", humidity, "10", "<Ctrl+A>99.95", "99.95");
        row("humidity: the last digit replaced", humidity, "15", "<End><BS>7", "17");
        row("humidity: delete", humidity, "85", "<Home><Del>", "5");
    }
    // The window must still be open after every key script, Escape included.
    void keyFilters()
    {
        QFETCH(QByteArray, field);
        QFETCH(QString, before);
        QFETCH(QString, keys);
        QFETCH(QString, after);
        QCOMPARE(typeInto(field, before, keys), after);
        QVERIFY(m_window->isVisible());
    }

    // Escape is the one key that would lose typed work; wherever the focus
    // is, the window stays open.
    void escapeNeverClosesTheWindow_data()
    {
        // One row per control type that can hold the focus: fields, a check box, a list, a button,
        // and an alarm row's time field.
        QTest::addColumn<QByteArray>("focused");
        for (const char* name : {"edtRecordingDays", "edtDelayedStart", "edtLogo", "chkPDF", "cbbTimeZone",
                                 "btnSave", "edtAlarmTime1"})
            QTest::newRow(name) << QByteArray(name);
    }
    // Typed work sits in a field before Escape is pressed; the window must stay open with its
    // result still 0 and the text unchanged.
    void escapeNeverClosesTheWindow()
    {
        QFETCH(QByteArray, focused);
        control<QCheckBox>("chkAlarm1")->setChecked(true);
        control<QLineEdit>("edtTripDescription")->setText(QStringLiteral("Typed work"));
        giveFocus(control<QWidget>(focused.constData()));
        TypeKeys(m_window, QStringLiteral("<Esc>"));
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_window->result(), 0);
        QCOMPARE(control<QLineEdit>("edtTripDescription")->text(), QStringLiteral("Typed work"));
    }

    // A paste skips the key filter, so a negative time reaches the field and the caption shows it
    // as minutes.
    void pastedTextIsNotFiltered()
    {
        control<QCheckBox>("chkAlarm1")->setChecked(true);
        // The clipboard is set directly, so what is pasted does not depend on what the test
        // machine held before.
        QGuiApplication::clipboard()->setText(QStringLiteral("-7"));
        auto* time = control<QLineEdit>("edtAlarmTime1");
        time->clear();
        QTest::keyClick(time, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(time->text(), QStringLiteral("-7"));
        QCOMPARE(control<QLabel>("lblAlarmTime1")->text(), QStringLiteral("(-7 Minutes)"));
    }

    // The limit holds for every key, whatever the order, however fast they
    // come; texts the window puts in stay whole and can still be shortened.
    void textLimitsBindOnlyWhatIsTyped_data()
    {
        // Each row selects the field's text, types the keys and expects the text left under the
        // field's length limit: 30 for logo, device and URL, 12 for the USB name, 10 for the
        // device ID and 100 for the trip description.
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("after");
        const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRST");
        QString hundredSeven;
        // 107 letters cycling through a to z, seven beyond the trip description's limit.
        for (int i = 0; i < 107; ++i)
            hundredSeven += QChar(u'a' + i % 26);
        // This text is longer than the 12-character limit of the USB name field; the window puts
        // it in itself, so it stays whole.
        const QString placeholder = QStringLiteral("Please write your USB Name");
        const auto row = [](const char* name, const char* field, const QString& keys, const QString& after) {
            QTest::newRow(name) << QByteArray(field) << keys << after;
        };
        // 35 x's typed into a 30-character field leave 30.
        row("logo", "edtLogo", "<Ctrl+A>" + QString(35, u'x'), QString(30, u'x'));
        row("device", "edtDevice", "<Ctrl+A>" + letters + letters, letters + letters.left(10));
        row("url", "edtUrl", "<Ctrl+A>" + letters + letters, letters + letters.left(10));
        row("usb name", "edtUsbName", "<Ctrl+A>" + letters, letters.left(12));
        row("device id, twenty letters", "edtDeviceID", "<Ctrl+A>" + letters, letters.left(10));
        // Once the field is full, a key typed at the front is refused as well as one at the end.
        row("device id, more at the front", "edtDeviceID", "<Ctrl+A>" + letters.left(10) + "<Home>XY",
            letters.left(10));
        row("device id, in the middle", "edtDeviceID", "<Ctrl+A>" + letters.left(10) + "<Left><Left>XY",
            letters.left(10));
        // Backspace frees one place: X takes it and Y is refused.
        row("device id, one deleted and two typed", "edtDeviceID", "<Ctrl+A>" + letters.left(10) + "<BS>XY",
            letters.left(9) + u'X');
        // Deleting the first letter frees one place, which Z takes at the front.
        row("device id, one replaced", "edtDeviceID", "<Ctrl+A>" + letters.left(10) + "<Home><Del>Z",
            u'Z' + letters.mid(1, 9));
        row("trip description", "edtTripDescription", "<Ctrl+A>" + hundredSeven, hundredSeven.left(100));
        // Over the limit already, the field refuses another letter but allows backspace, and after
        // one backspace its 25 characters are still above 12, so the x is refused too.
        row("usb name placeholder refuses more", "edtUsbName", "<End>x", placeholder);
        row("usb name placeholder shortened", "edtUsbName", "<End><BS>", placeholder.chopped(1));
        row("usb name placeholder, a letter replaced", "edtUsbName", "<End><BS>x", placeholder.chopped(1));
    }
    // The text before the keys is whatever the window put in, so every row's key script starts
    // with Ctrl+A except the USB name rows, which act on the window's own text.
    void textLimitsBindOnlyWhatIsTyped()
    {
        QFETCH(QByteArray, field);
        QFETCH(QString, keys);
        QFETCH(QString, after);
        auto* edit = control<QLineEdit>(field.constData());
        giveFocus(edit);
        TypeKeys(m_window, keys);
        QCOMPARE(edit->text(), after);
    }

    // An input method commits whole words; a paste brings a whole text. Both
    // are cut to the room the limit leaves.
    void textLimitsHoldForCommitsAndPastes()
    {
        // An input method commit carries a whole string; the field keeps only as many characters
        // as its limit leaves room for.
        auto* id = control<QLineEdit>("edtDeviceID");
        giveFocus(id);
        TypeKeys(m_window, QStringLiteral("<Ctrl+A>"));
        // A bare QInputMethodEvent with a commit string stands for an input method finishing a
        // word.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("ABCDEFGHIJKLMNO"));
        QApplication::sendEvent(id, &commit);
        QCOMPARE(id->text(), QStringLiteral("ABCDEFGHIJ"));
        // The field already holds its 10 characters, so a further commit adds nothing.
        QInputMethodEvent more;
        more.setCommitString(QStringLiteral("KL"));
        QApplication::sendEvent(id, &more);
        QCOMPARE(id->text(), QStringLiteral("ABCDEFGHIJ"));

        // A paste of 40 w's into the 30-character URL field is cut to 30; a second paste into the
        // full field adds nothing.
        auto* url = control<QLineEdit>("edtUrl");
        QGuiApplication::clipboard()->setText(QString(40, u'w'));
        giveFocus(url);
        TypeKeys(m_window, QStringLiteral("<Ctrl+A><Ctrl+V>"));
        QCOMPARE(url->text(), QString(30, u'w'));
        TypeKeys(m_window, QStringLiteral("<Home><Ctrl+V>"));
        QCOMPARE(url->text(), QString(30, u'w'));
    }

    // Up and Down (ten steps for the Page keys) do what a click on the
    // field's spinner does, through the same limits and steps.
    void arrowKeysStepLikeTheSpinner_data()
    {
        // Up and Down step the field once, Page Up and Page Down ten times, through the same
        // limits and steps as a click on the bound spinner.
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("after");
        const auto row = [](const char* name, const char* field, const QString& start, const QString& keys,
                            const QString& after) {
            QTest::newRow(name) << QByteArray(field) << start << keys << after;
        };
        row("days up", "edtRecordingDays", "1", "<Up>", "2");
        // Ten steps of 1 from 1 give 11.
        row("days page up", "edtRecordingDays", "1", "<PgUp>", "11");
        row("days at 400", "edtRecordingDays", "400", "<Up>", "400");
        row("days at 1", "edtRecordingDays", "1", "<Down>", "1");
        // Ten steps down from 5 stop at the minimum of 1.
        row("days page down near 1", "edtRecordingDays", "5", "<PgDn>", "1");
        row("interval at 99", "edtRecordingInterval", "99", "<Up>", "99");
        row("interval down", "edtRecordingInterval", "10", "<Down><Down>", "8");
        row("delay to 0", "edtDelayedStart", "1", "<Down>", "0");
        row("delay at 999", "edtDelayedStart", "998", "<Up><Up>", "999");
        // Two steps of 10 from 0 give 20; the next row shows 990 + 10 written with grouping as
        // "1,000".
        row("alarm time by tens", "edtAlarmTime1", "0", "<Up><Up>", "20");
        row("alarm time grouped", "edtAlarmTime1", "990", "<Up>", "1,000");
        row("alarm time at 0", "edtAlarmTime1", "0", "<Down>", "0");
        // Ten steps of 10 down from 100 reach 0 exactly.
        row("humidity alarm time", "edtAlarmTime1_HU", "100", "<PgDn>", "0");
        row("threshold up", "edtAlarmTemperature1", "0", "<Up>", "0.1");
        row("threshold down", "edtAlarmTemperature1", "0", "<Down>", "-0.1");
        // Ten steps of 0.1 give 1.0, written with one decimal.
        row("threshold page up", "edtAlarmTemperature1", "0", "<PgUp>", "1.0");
        row("threshold at 100", "edtAlarmTemperature1", "100", "<Up>", "100");
        // Arrow keys, like clicks, leave a threshold typed beyond the range untouched.
        row("threshold typed beyond", "edtAlarmTemperature1", "150", "<Down>", "150");
        row("threshold not a number", "edtAlarmTemperature1", "-", "<Up>", "-");
        row("humidity threshold at 0", "edtAlarmTemperature1_HU", "0", "<Down>", "0");
        // Ten steps of 0.1 from 99.5 would pass 100, so the value is clamped and written "100.0".
        row("humidity threshold near 100", "edtAlarmTemperature1_HU", "99.5", "<PgUp>", "100.0");
    }
    // typeInto sets the start text, focuses the field and sends the keys.
    void arrowKeysStepLikeTheSpinner()
    {
        QFETCH(QByteArray, field);
        QFETCH(QString, start);
        QFETCH(QString, keys);
        QFETCH(QString, after);
        QCOMPARE(typeInto(field, start, keys), after);
    }

    // After "Instantly" is chosen with the keyboard, the arrow keys on the time field step by 1,
    // and a click on the spinner does the same.
    void arrowKeysFollowTheAlarmCondition()
    {
        control<QCheckBox>("chkAlarm1")->setChecked(true);
        auto* condition = control<QComboBox>("cbbAlarmCondition1");
        giveFocus(condition);
        TypeKeys(m_window, QStringLiteral("<Down>")); // the operator chooses "Instantly"
        QCOMPARE(condition->currentIndex(), 1);
        auto* time = control<QLineEdit>("edtAlarmTime1");
        // Choosing "Instantly" overwrites the time with 1, so two Up keys give 3.
        QCOMPARE(time->text(), QStringLiteral("1"));
        giveFocus(time);
        TypeKeys(m_window, QStringLiteral("<Up><Up>"));
        QCOMPARE(time->text(), QStringLiteral("3"));
        QCOMPARE(control<QLabel>("lblAlarmTime1")->text(), QStringLiteral("(3 Times)"));
        // The click on the arrow gives the same.
        QTest::mouseClick(control<UpDown>("udAlarmTime1")->upButton(), Qt::LeftButton);
        QCOMPARE(time->text(), QStringLiteral("4"));
    }

    // Pointing at a value and turning the wheel scrolls the page; only a
    // control that has the focus takes the wheel.
    void wheelScrollsThePageInsteadOfChangingValues()
    {
        // All eight rows on, so the temperature panel is taller than its area and the page can
        // scroll.
        for (int n = 1; n <= 8; ++n)
            control<QCheckBox>(QByteArray("chkAlarm" + QByteArray::number(n)).constData())->setChecked(true);
        control<QLineEdit>("edtAlarmTime3")->setText(QStringLiteral("90"));
        giveFocus(control<QLineEdit>("edtRecordingDays"));
        // The settings are read before any wheel turn; afterwards they must be equal, proving that
        // no wheel turn changed a value.
        const TIndicatorSettings before = m_window->editor()->settings();
        auto* scroll = control<QScrollArea>("scrlbxAlarm")->verticalScrollBar();
        QCOMPARE(scroll->value(), 0);

        // WheelOver turns the wheel over a control that has no focus; a negative turn scrolls the
        // page down, so the bar's value grows from 0.
        WheelOver(control<QComboBox>("cbbAlarmCondition3"), -3);
        QVERIFY(scroll->value() > 0);
        const int scrolled = scroll->value();
        // Direction group, time spinner and threshold spinner of row 4 each pass the wheel on to
        // the page too.
        WheelOver(control<QWidget>("rgAlarm4"), -3);
        WheelOver(control<QWidget>("udAlarmTime4"), -3);
        WheelOver(control<QWidget>("udAlarmTemperature4"), -3);
        QVERIFY(scroll->value() > scrolled);
        // Controls outside the scroll area also refuse the wheel while unfocused: the time zone
        // list, the stop mode and the unit.
        WheelOver(control<QComboBox>("cbbTimeZone"), 2);
        WheelOver(control<QWidget>("rgStopMode"), 2);
        WheelOver(control<QWidget>("rgUnit"), -2);

        QCOMPARE(m_window->editor()->settings(), before);
        QCOMPARE(control<QLabel>("lblAlarmTime3")->text(), QStringLiteral("(90 Minutes)"));
        // No wheel turn moved the focus away from the recording days field.
        QCOMPARE(m_window->focusWidget(), control<QWidget>("edtRecordingDays"));

        // A list with the focus is the operator's deliberate choice.
        auto* zone = control<QComboBox>("cbbTimeZone");
        // Once the list has the focus, one turn moves it one item below the default, to the index
        // that the Down key gives in timeZoneChangesNothingElse.
        giveFocus(zone);
        WheelOver(zone, -1);
        QCOMPARE(zone->currentIndex(), 25);
    }

    // Each row names a spinner, the field it is bound to, the start text, the direction, and the
    // text expected after one click.
    void boundSpinners_data()
    {
        QTest::addColumn<QByteArray>("spinner");
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("after");
        QTest::newRow("days up") << QByteArray("udRecordingDays") << QByteArray("edtRecordingDays")
                                 << QStringLiteral("1") << true << QStringLiteral("2");
        QTest::newRow("days at 400") << QByteArray("udRecordingDays") << QByteArray("edtRecordingDays")
                                     << QStringLiteral("400") << true << QStringLiteral("400");
        QTest::newRow("days at 1") << QByteArray("udRecordingDays") << QByteArray("edtRecordingDays")
                                   << QStringLiteral("1") << false << QStringLiteral("1");
        QTest::newRow("interval at 99")
            << QByteArray("udRecordingInterval") << QByteArray("edtRecordingInterval") << QStringLiteral("99")
            << true << QStringLiteral("99");
        QTest::newRow("delay to 0") << QByteArray("udDelayedStart") << QByteArray("edtDelayedStart")
                                    << QStringLiteral("1") << false << QStringLiteral("0");
        QTest::newRow("delay at 999") << QByteArray("udDelayedStart") << QByteArray("edtDelayedStart")
                                      << QStringLiteral("998") << true << QStringLiteral("999");
    }
    // The click goes to the spinner's arrow button, and the bound field's text is read back.
    void boundSpinners()
    {
        QFETCH(QByteArray, spinner);
        QFETCH(QByteArray, field);
        QFETCH(QString, start);
        QFETCH(bool, up);
        QFETCH(QString, after);
        auto* updown = control<UpDown>(spinner.constData());
        control<QLineEdit>(field.constData())->setText(start);
        QTest::mouseClick(up ? updown->upButton() : updown->downButton(), Qt::LeftButton);
        QCOMPARE(control<QLineEdit>(field.constData())->text(), after);
    }

    // Switches change which controls are visible and enabled, never the values: after all the
    // toggling, the settings equal the defaults apart from the two switches whose state is part of
    // the record.
    void switchesGovernTheirControls()
    {
        auto* temperature = control<QCheckBox>("chkTemperature");
        auto* humidity = control<QCheckBox>("chkHumidity");
        temperature->setChecked(false);
        // With temperature off, its tab hides and the unit choice is disabled.
        QVERIFY(!pages()->isTabVisible(tabOf("ts1")));
        QVERIFY(!control<RadioGroup>("rgUnit")->isEnabled());
        QVERIFY(!control<QWidget>("scrlbxAlarm")->isVisible());
        humidity->setChecked(true);
        QVERIFY(pages()->isTabVisible(tabOf("ts2")));
        // Switching humidity on shows its tab and brings it to the front.
        QCOMPARE(pages()->currentIndex(), tabOf("ts2"));
        humidity->setChecked(false);
        QVERIFY(!pages()->isTabVisible(tabOf("ts1")));
        QVERIFY(!pages()->isTabVisible(tabOf("ts2")));
        QVERIFY(!control<QWidget>("scrlbxAlarm_HU")->isVisible());
        temperature->setChecked(true);
        QVERIFY(pages()->isTabVisible(tabOf("ts1")));
        QVERIFY(control<RadioGroup>("rgUnit")->isEnabled());

        control<QCheckBox>("chkPDF")->setChecked(false);
        QVERIFY(!control<QGroupBox>("grbPDFFormat")->isVisible());
        control<QCheckBox>("chkPDF")->setChecked(true);
        QVERIFY(control<QGroupBox>("grbPDFFormat")->isVisible());

        control<QCheckBox>("chkTimeFormat")->setChecked(true);
        QVERIFY(control<RadioGroup>("rgTimeFormat")->isEnabled());
        control<QCheckBox>("chkDelay")->setChecked(false);
        QVERIFY(!control<QLineEdit>("edtDelayedStart")->isEnabled());
        QVERIFY(!control<UpDown>("udDelayedStart")->isEnabled());
        // The switches change states, never values.
        TIndicatorSettings expected;
        // The time-format and delay switches are themselves fields of the settings, so their new
        // states are expected there.
        expected.PdfShowTimeFormat = true;
        expected.DelayEnabled = false;
        QCOMPARE(m_window->editor()->settings(), expected);
    }

    // Moving the time zone changes only TimeZoneIndex; the alarm time and its caption keep what
    // was typed.
    void timeZoneChangesNothingElse()
    {
        control<QCheckBox>("chkAlarm1")->setChecked(true);
        control<QLineEdit>("edtAlarmTime1")->setText(QStringLiteral("90"));
        TIndicatorSettings expected = m_window->editor()->settings();
        QTest::keyClick(control<QComboBox>("cbbTimeZone"), Qt::Key_Down);
        // The default zone index plus one, from the single Down key.
        expected.TimeZoneIndex = 25;
        QCOMPARE(m_window->editor()->settings(), expected);
        QCOMPARE(control<QLabel>("lblAlarmTime1")->text(), QStringLiteral("(90 Minutes)"));
    }

    // load sets every control from a record, and settings reads the same record back unchanged.
    void loadPutsARecordIntoTheControls()
    {
        TIndicatorSettings s;
        s.RecordingDays = QStringLiteral("90");
        s.TemperatureUnit = 1;
        s.OutputCsv = true;
        s.PdfShowUrl = true;
        s.PdfUrl = QStringLiteral("www.example.org");
        s.TimeZoneIndex = 40;
        s.CollectHumidity = true;
        s.TemperatureAlarms[0] = {true, TAlarmRule::Below, QStringLiteral("-4.5"), TAlarmRule::Instantly,
                                  QStringLiteral("3")};
        s.TemperatureAlarms[1] = {true, TAlarmRule::Above, QStringLiteral("46.0"), TAlarmRule::Accumulative,
                                  QStringLiteral("120")};
        s.HumidityAlarms[0] = {true, TAlarmRule::Above, QStringLiteral("80"), TAlarmRule::Accumulative,
                               QStringLiteral("0")};
        // The record turns on two temperature rows and one humidity row, so loading must also show
        // the rows those switches reveal.
        m_window->editor()->load(s);
        QCOMPARE(m_window->editor()->settings(), s);
        // TemperatureUnit 1 makes the unit label "F", and the loaded captions follow each row's
        // condition: 3 under "Instantly" is "3 Times", 120 accumulative is "2 Hours".
        QCOMPARE(control<QLabel>("lblAlarm1")->text(), QStringLiteral("F"));
        QCOMPARE(control<QLabel>("lblAlarmTime1")->text(), QStringLiteral("(3 Times)"));
        QCOMPARE(control<QLabel>("lblAlarmTime2")->text(), QStringLiteral("(2 Hours)"));
        // Row 2 is on, so row 3 is on view; humidity is collected, so its tab shows.
        QVERIFY(control<QCheckBox>("chkAlarm3")->isVisible());
        QVERIFY(pages()->isTabVisible(tabOf("ts2")));
    }

    // Each fault paired with the control that must hold the focus after the failed save; an empty
    // name means the focus stays on the Save button.
    void failedCheckFocusesTheFieldAndExplains_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QByteArray>("focused"); // empty: focus stays
        QTest::newRow("blank days") << BlankDays << QByteArray("edtRecordingDays");
        QTest::newRow("no output format") << NoOutputFormat << QByteArray();
        QTest::newRow("blank alarm time") << BlankAlarmTime << QByteArray("edtAlarmTime1");
        QTest::newRow("humidity tab in front") << OtherTabInFront << QByteArray("edtAlarmTemperature1");
        QTest::newRow("temperature tab hidden") << HiddenTab << QByteArray();
        QTest::newRow("pasted letters") << NotANumber << QByteArray("edtRecordingInterval");
        // The temperature switch is expected to take the focus when neither kind of recording is
        // chosen.
        QTest::newRow("neither temperature nor humidity") << NothingRecorded << QByteArray("chkTemperature");
    }
    // Builds one fault, clicks Save, and checks the messages shown, where the focus went, which
    // tab is in front, and that no file dialog was opened.
    void failedCheckFocusesTheFieldAndExplains()
    {
        QFETCH(Fault, fault);
        QFETCH(QByteArray, focused);
        // Most faults give the single incomplete-parameter message; the cases below add to it or
        // replace it.
        QStringList expected = {kIncomplete};
        switch (fault) {
        case BlankDays:
            control<QLineEdit>("edtRecordingDays")->setText(QStringLiteral("  "));
            break;
        case NoOutputFormat:
            control<QCheckBox>("chkPDF")->setChecked(false);
            // Without any output format, a message about the formats comes first and the
            // incomplete message follows.
            expected.prepend(QStringLiteral("Please choose at least one output format!"));
            break;
        case BlankAlarmTime:
            control<QCheckBox>("chkAlarm1")->setChecked(true);
            control<QLineEdit>("edtAlarmTime1")->clear();
            break;
        case OtherTabInFront:
            control<QCheckBox>("chkAlarm1")->setChecked(true);
            control<QLineEdit>("edtAlarmTemperature1")->clear();
            control<QCheckBox>("chkHumidity")->setChecked(true);
            pages()->setCurrentIndex(tabOf("ts2"));
            break;
        case HiddenTab:
            control<QCheckBox>("chkAlarm1")->setChecked(true);
            control<QLineEdit>("edtAlarmTemperature1")->clear();
            control<QCheckBox>("chkTemperature")->setChecked(false);
            break;
        case NotANumber:
            control<QLineEdit>("edtRecordingInterval")->setText(QStringLiteral("ab"));
            // For a text that is no number, the expected message comes from the validator run on
            // the same settings, so this case does not fix the wording.
            expected = {ValidateSettings(m_window->editor()->settings(), OutputFormatRule::Required).message};
            QVERIFY(!expected.first().isEmpty());
            break;
        case NothingRecorded:
            // Humidity is off as the window opens; the operator unticks Temperature.
            QTest::mouseClick(control<QCheckBox>("chkTemperature"), Qt::LeftButton);
            QVERIFY(!control<QCheckBox>("chkTemperature")->isChecked());
            expected = {QStringLiteral("Please choose at least one record type: Temperature or Humidity!")};
            break;
        }
        // The focus starts on Save, so an empty focused name means it stays there.
        control<QPushButton>("btnSave")->setFocus();
        QWidget* before = m_window->focusWidget();

        QTest::mouseClick(control<QPushButton>("btnSave"), Qt::LeftButton);

        QCOMPARE(m_prompts->texts(), expected);
        QCOMPARE(m_prompts->messages().last().caption, QStringLiteral("Prompt"));
        QCOMPARE(m_prompts->messages().last().flags, 64);
        // When a field is named, the focus must land on it, even on another tab.
        QCOMPARE(m_window->focusWidget(), focused.isEmpty() ? before : control<QWidget>(focused.constData()));
        if (fault == OtherTabInFront)
            QCOMPARE(pages()->currentIndex(), tabOf("ts1"));
        QVERIFY(m_dialogs->requests().isEmpty());
    }

    // Each row names how saveAsProfile is answered, which files exist beforehand, the prompts
    // expected, whether the text and the workbook are written, and how many file dialogs are
    // opened.
    void saveAsProfile_data()
    {
        QTest::addColumn<SaveCase>("saveCase");
        // The flags ExistingText and ExistingBook are bits 1 and 2, so both can be set at once.
        QTest::addColumn<int>("existing");         // ExistingText | ExistingBook, before the click
        QTest::addColumn<QStringList>("messages"); // {text} and {book} stand for the two paths
        QTest::addColumn<bool>("textWritten");
        QTest::addColumn<bool>("bookWritten");
        QTest::addColumn<int>("dialogs");
        const QString saved = QStringLiteral("Save successed!");
        const QString replaceText = QStringLiteral("A file named '{text}'already exists in this location. "
                                                   "Do you want to replace it?");
        const QString replaceBook = QStringLiteral("A file named '{book}'already exists in this location. "
                                                   "Do you want to replace it?");
        const QString replaceBoth = QStringLiteral("Files named '{text}' and '{book}' already exist in this "
                                                   "location. Do you want to replace them?");
        const int text = ExistingText;
        const int book = ExistingBook;
        // A plain save opens two file dialogs, one for the text and one for the workbook, and then
        // reports success.
        QTest::newRow("saved") << Saved << 0 << QStringList{saved} << true << true << 2;
        QTest::newRow("workbook there, replace accepted")
            << ReplaceAccepted << book << QStringList{replaceBook, saved} << true << true << 2;
        // Asked before anything is written: No leaves the files as they were.
        QTest::newRow("workbook there, replace declined")
            << DeclinedReplace << book << QStringList{replaceBook} << false << false << 2;
        QTest::newRow("profile there, replace declined")
            << DeclinedReplace << text << QStringList{replaceText} << false << false << 2;
        QTest::newRow("profile there, replace accepted")
            << ReplaceAccepted << text << QStringList{replaceText, saved} << true << true << 2;
        QTest::newRow("both there, one question, accepted")
            << ReplaceAccepted << (text | book) << QStringList{replaceBoth, saved} << true << true << 2;
        QTest::newRow("both there, one question, declined")
            << DeclinedReplace << (text | book) << QStringList{replaceBoth} << false << false << 2;
        // Cancelling the first dialog ends the flow at once: no second dialog, no prompt, no file.
        QTest::newRow("text dialog cancelled") << CancelText << 0 << QStringList() << false << false << 1;
        QTest::newRow("text not writable")
            << UnwritableText << 0 << QStringList{QStringLiteral("Save failed!")} << false << false << 2;
        // Both names are chosen before anything is written.
        QTest::newRow("workbook dialog cancelled")
            << CancelWorkbook << 0 << QStringList() << false << false << 2;
        // Without the workbook template, the text is still written but the workbook is not, and
        // the failure is reported.
        QTest::newRow("template missing")
            << MissingTemplate << 0
            << QStringList{QStringLiteral(
                   "Unable to connect to Microsoft Excel. Please see if EXCEL is installed.")}
            << true << false << 2;
    }
    // Saving over an approved profile asks with No as the default and says
    // that the approval would no longer hold; No keeps the file as signed.
    void replacingAnApprovedProfileSaysWhatIsLost()
    {
        // The workbook template is copied into the program's directory so that the save can reach
        // the replace question.
        QVERIFY(m_setup->appDir().copyFromBuild(QString::fromLatin1(kWorkbookTemplateName)));
        // Adds a profile and signs it; the signed file's path is then chosen as the save target.
        const QString profile = AddProfileToSign(*m_setup, WorkedExampleBytes());
        QVERIFY(!profile.isEmpty());
        SignInAs(QStringLiteral("003"), QStringLiteral("Quinn"), 1);
        ProfileApproval made;
        // A signed approval is made and kept in made so its description can be looked for in the
        // question.
        QVERIFY(SignProfile(ZConnection(), profile, kApproverPassword, NowUtc(), &made).ok);
        // The two file names are queued in the order the save asks for them, then a No for the
        // replace question.
        m_dialogs->answer(profile);
        m_dialogs->answer(m_setup->files().filePath(QStringLiteral("book.xlsx")));
        m_prompts->answer(IdNo);
        control<QCheckBox>("chkAlarm1")->setChecked(true);
        QTest::mouseClick(control<QPushButton>("btnSave"), Qt::LeftButton);
        const QList<ScriptedPrompts::Message> asked = m_prompts->take();
        QCOMPARE(asked.size(), 1);
        // The flags match those that saveAsProfile expects for its replace questions.
        QCOMPARE(asked.first().flags, 292);
        QVERIFY2(asked.first().text.contains(
                     QStringLiteral("is approved (%1); replaced, it is no longer approved.")
                         .arg(DescribeApproval(made))),
                 qPrintable(asked.first().text));
        // After No, the signed profile holds exactly the bytes it was signed with.
        QCOMPARE(ReadAll(profile), WorkedExampleBytes());
        // Signs out again so that the signed-in operator does not outlast this slot.
        SignInAs(QString(), QString(), 0);
    }

    // Prepares the files and answers for one case, changes a few controls, clicks Save, and then
    // checks the prompts, the dialog requests, the written files and the log row.
    void saveAsProfile()
    {
        QFETCH(SaveCase, saveCase);
        QFETCH(int, existing);
        QFETCH(QStringList, messages);
        QFETCH(bool, textWritten);
        QFETCH(bool, bookWritten);
        QFETCH(int, dialogs);
        // Every case except MissingTemplate needs the template in the program's directory.
        if (saveCase != MissingTemplate)
            QVERIFY(m_setup->appDir().copyFromBuild(QString::fromLatin1(kWorkbookTemplateName)));
        QTemporaryDir out;
        const QString textPath = out.filePath(QStringLiteral("profile.txt"));
        const QString bookPath = out.filePath(QStringLiteral("profile.xlsx"));
        // Known old contents, so that a file left alone can be told apart from one written again.
        const QByteArray oldText("an older profile");
        const QByteArray oldBook("an older workbook");
        if (existing & ExistingText)
            QVERIFY(WriteBytes(textPath, oldText));
        if (existing & ExistingBook)
            QVERIFY(WriteBytes(bookPath, oldBook));
        // The placeholders in the expected messages become the real temporary paths.
        for (QString& m : messages)
            m.replace(QLatin1String("{text}"), textPath).replace(QLatin1String("{book}"), bookPath);
        // Prompt answers are queued before the click; the replace question takes the first one.
        if (saveCase == ReplaceAccepted)
            m_prompts->answer(IdYes);
        if (saveCase == DeclinedReplace)
            m_prompts->answer(IdNo);
        // Answers for the two file dialogs in the order they are asked: text first, workbook
        // second.
        switch (saveCase) {
        case CancelText:
            m_dialogs->cancelNext();
            break;
        case UnwritableText:
            // A name inside a folder that does not exist makes the text unwritable.
            m_dialogs->answer(out.filePath(QStringLiteral("no such folder/profile.txt")));
            m_dialogs->answer(bookPath);
            break;
        case CancelWorkbook:
            m_dialogs->answer(textPath);
            m_dialogs->cancelNext();
            break;
        default:
            m_dialogs->answer(textPath);
            m_dialogs->answer(bookPath);
        }
        // Something beyond the defaults, so that the file shows the controls were read.
        control<QCheckBox>("chkAlarm1")->setChecked(true);
        // Threshold 8 and a grouped time of 1,000 differ from the defaults, so the written file
        // shows that the controls were read.
        control<QLineEdit>("edtAlarmTemperature1")->setText(QStringLiteral("8"));
        control<QLineEdit>("edtAlarmTime1")->setText(QStringLiteral("1,000"));
        // The settings are read before the click; the text written must equal BuildSettingsText of
        // exactly these.
        const TIndicatorSettings settings = m_window->editor()->settings();

        QTest::mouseClick(control<QPushButton>("btnSave"), Qt::LeftButton);

        QCOMPARE(m_prompts->texts(), messages);
        for (const ScriptedPrompts::Message& m : m_prompts->messages()) {
            QCOMPARE(m.caption, QStringLiteral("Prompt"));
            if (m.text == QLatin1String("Save successed!"))
                QCOMPARE(m.flags, 64);
            if (m.text.contains(QLatin1String("replace")))
                QCOMPARE(m.flags, 292); // No is the default
            // A failure keeps the program's text and says why in its detail.
            const bool failure =
                m.text == QLatin1String("Save failed!") || m.text.startsWith(QLatin1String("Unable"));
            // Only failure messages carry a detail; every other prompt has an empty detail.
            QCOMPARE(m.detail.isEmpty(), !failure);
        }
        if (saveCase == UnwritableText)
            QVERIFY2(m_prompts->messages().last().detail.contains(
                         QLatin1String("no such folder\" does not exist")),
                     qPrintable(m_prompts->messages().last().detail));
        // With the template missing, the detail names the template and ends by saying which of the
        // two files was written.
        if (saveCase == MissingTemplate) {
            // Only the workbook failed: the message says what was written.
            const QString detail = m_prompts->messages().last().detail;
            QVERIFY2(detail.contains(QLatin1String("workbook template")), qPrintable(detail));
            QVERIFY2(
                detail.endsWith(QStringLiteral("The settings text \"%1\" was written; the workbook was not.")
                                    .arg(textPath)),
                qPrintable(detail));
        }
        // The dialog requests are compared as the window made them; the first always asks for the
        // text with the suffix txt and no filter.
        QCOMPARE(m_dialogs->requests().size(), dialogs);
        const FileDialogs::Request& first = m_dialogs->requests().first();
        QCOMPARE(first.kind, FileDialogs::Request::SaveFile);
        // The proposed name carries the day, month and year of the clock fixed in init, and lies
        // in the program's directory.
        QCOMPARE(first.proposedPath, AppFilePath(QStringLiteral("setting09122025.txt")));
        QCOMPARE(first.defaultSuffix, QStringLiteral("txt"));
        QVERIFY(first.filter.isEmpty());
        // The second request exists only when the first dialog was not cancelled.
        if (dialogs == 2) {
            const FileDialogs::Request& second = m_dialogs->requests().at(1);
            QCOMPARE(second.kind, FileDialogs::Request::SaveFile);
            QCOMPARE(second.proposedPath,
                     AppFilePath(QStringLiteral("Thermal indicator settings, USER-09122025.xlsx")));
            QCOMPARE(second.defaultSuffix, QStringLiteral("xlsx"));
        }

        // Each file is either written in full, left with its old bytes, or absent.
        if (textWritten)
            QCOMPARE(ReadAll(textPath), BuildSettingsText(settings, NowUtc()));
        else if (existing & ExistingText)
            QCOMPARE(ReadAll(textPath), oldText);
        else
            QVERIFY(!QFile::exists(textPath));
        // A workbook is a zip archive, so it must begin with the zip signature "PK".
        if (bookWritten)
            QVERIFY(ReadAll(bookPath).startsWith("PK")); // a zip archive, as every workbook is
        else if (existing & ExistingBook)
            QCOMPARE(ReadAll(bookPath), oldBook);
        else
            QVERIFY(!QFile::exists(bookPath));
        QVERIFY(m_window->isVisible());

        // A written settings text is logged for the operator with the SHA-256 of
        // both files as written; the workbook only when it was written.
        const auto sha = [](const QString& path) {
            return QString::fromLatin1(
                QCryptographicHash::hash(ReadAll(path), QCryptographicHash::Sha256).toHex());
        };
        // The remark logged holds the text's path and its SHA-256, followed by the workbook's path
        // and its SHA-256 only when the workbook was written.
        QString remark = QStringLiteral("%1; settings SHA-256 %2").arg(textPath, sha(textPath));
        if (bookWritten)
            remark += QStringLiteral("; workbook %1; workbook SHA-256 %2").arg(bookPath, sha(bookPath));
        // Only rows titled "Profile saved" are read, so other log rows made by the setup do not
        // matter.
        const auto logged = m_setup->database().rows(QStringLiteral(
            "select UserId, OperTitle, OperMem from LogOper where OperTitle = 'Profile saved'"));
        QList<QVariantList> expected;
        // One row when the text was written, none otherwise; "002" is the user id the setup leaves
        // signed in.
        if (textWritten)
            expected << QVariantList{QStringLiteral("002"), kProfileSavedTitle, remark};
        QCOMPARE(logged, expected);
    }

    // Installed, the application directory is the user's data folder: new
    // profiles and workbooks are proposed in the documents folder instead.
    void installedProposesTheDocumentsFolder()
    {
        // A temporary home with a Documents folder stands in as the user's home.
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Documents")));
        // The old values are kept so they can be restored after the click.
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfigHome = qgetenv("XDG_CONFIG_HOME");
        const bool hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("HOME", home.path().toUtf8());
        // No user-dirs.dirs there: the documents folder is HOME/Documents.
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
        // PerUser mode makes the window propose paths in the documents folder rather than in the
        // program's directory.
        SetAppDirectory(m_setup->appDir().path(), AppDirMode::PerUser);
        QTemporaryDir out;
        m_dialogs->answer(out.filePath(QStringLiteral("profile.txt")));
        // The text name is answered, and the workbook dialog is cancelled, so nothing is written;
        // only the proposals are checked.
        m_dialogs->cancelNext();

        QTest::mouseClick(control<QPushButton>("btnSave"), Qt::LeftButton);

        // The environment is restored before any comparison, so a failed comparison cannot leave
        // HOME or XDG_CONFIG_HOME changed for the next slot.
        qputenv("HOME", oldHome);
        if (hadConfigHome)
            qputenv("XDG_CONFIG_HOME", oldConfigHome);
        else
            qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(m_dialogs->requests().size(), 2);
        // JoinNative with an empty name gives the folder path with its trailing separator, so the
        // file names can be added to it directly.
        const QString documents = JoinNative(home.filePath(QStringLiteral("Documents")), QString());
        QCOMPARE(m_dialogs->requests().at(0).proposedPath, documents + QStringLiteral("setting09122025.txt"));
        QCOMPARE(m_dialogs->requests().at(1).proposedPath,
                 documents + QStringLiteral("Thermal indicator settings, USER-09122025.xlsx"));
    }

    // The program's own files are never replaced by a profile: a message, the
    // file as it was, and the flow ends there.
    void saveOntoProgramFilesIsRefused_data()
    {
        // Each row names which dialog gets the program's file name, the name typed, and the name
        // the message must give.
        QTest::addColumn<bool>("asWorkbook");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("ownName");
        const QString templateName = QString::fromLatin1(kWorkbookTemplateName);
        QTest::newRow("text onto Config.ini") << false << "Config.ini"
                                              << "Config.ini";
        QTest::newRow("text onto the database") << false << "ParamConfig.db"
                                                << "ParamConfig.db";
        QTest::newRow("text onto the template") << false << templateName << templateName;
        QTest::newRow("workbook onto the template") << true << templateName << templateName;
        // The name is matched regardless of case: "CONFIG.INI" is refused, and the message names
        // the file as "Config.ini".
        QTest::newRow("workbook onto Config.ini in other case") << true << "CONFIG.INI"
                                                                << "Config.ini";
    }
    // Answering a file dialog with one of the program's own files must end the save with one
    // refusal prompt and change nothing in the program's directory.
    void saveOntoProgramFilesIsRefused()
    {
        QFETCH(bool, asWorkbook);
        QFETCH(QString, fileName);
        QFETCH(QString, ownName);
        // The template and two own files with known contents are put in place, so each row's
        // target exists.
        QVERIFY(m_setup->appDir().copyFromBuild(QString::fromLatin1(kWorkbookTemplateName)));
        for (const char* own : {"Config.ini", "ParamConfig.db"})
            QVERIFY(m_setup->appDir().writeFile(QString::fromLatin1(own), QByteArray("own file ") + own));
        // A snapshot of every file in the program's directory, name and bytes, taken before the
        // click.
        QMap<QString, QByteArray> before;
        for (const QString& name : DirEntries(m_setup->appDir().path()))
            before.insert(name, ReadAll(m_setup->appDir().filePath(name)));
        QTemporaryDir out;
        // For a workbook row, the text dialog gets an ordinary name first, so the refusal comes at
        // the second dialog.
        if (asWorkbook)
            m_dialogs->answer(out.filePath(QStringLiteral("profile.txt")));
        m_dialogs->answer(AppFilePath(fileName));

        QTest::mouseClick(control<QPushButton>("btnSave"), Qt::LeftButton);

        // A single message naming the file, with caption "Prompt" and flags 48.
        const ScriptedPrompts::Message refused{
            QStringLiteral("\"%1\" is one of this program's own files and cannot be replaced. "
                           "Please choose another name.")
                .arg(ownName),
            QStringLiteral("Prompt"), 48};
        QCOMPARE(m_prompts->messages(), QList<ScriptedPrompts::Message>{refused});
        // No further dialog opens after the refusal.
        QCOMPARE(m_dialogs->requests().size(), asWorkbook ? 2 : 1);
        // Refused before anything is written, the profile's text included.
        QVERIFY(!QFile::exists(out.filePath(QStringLiteral("profile.txt"))));
        // The directory holds the same names as before, and each file holds its old bytes.
        QCOMPARE(DirEntries(m_setup->appDir().path()), QStringList(before.keys()));
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY2(ReadAll(m_setup->appDir().filePath(it.key())) == it.value(), qPrintable(it.key()));
    }

    // The profile path row and "Save As Excel" are carried but never shown.
    // Nothing uses the path row; "Save As Excel" writes the full workbook
    // under a confirmed name, checking nothing and reporting no success.
    void neverShownControls()
    {
        // These controls exist with their captions, yet none is visible.
        QCOMPARE(control<QLabel>("lbl6")->text(), QStringLiteral("Profile file Path"));
        QVERIFY(!control<QLineEdit>("edtLoadPath")->isEnabled());
        QCOMPARE(control<QPushButton>("btnSelect")->text(), QStringLiteral("Select"));
        QCOMPARE(control<QPushButton>("btnSaveExcel")->text(), QStringLiteral("Save As Excel"));
        for (const char* name : {"lbl6", "edtLoadPath", "btnSelect", "btnSaveExcel"})
            QVERIFY2(!control<QWidget>(name)->isVisible(), name);

        // Clicking the hidden Select button opens no dialog and shows no prompt.
        control<QPushButton>("btnSelect")->click();
        QVERIFY(m_dialogs->requests().isEmpty());
        QVERIFY(m_prompts->messages().isEmpty());
    }

    // Each row says whether a workbook exists already and how the replace question is answered; 0
    // means no question is expected.
    void saveAsExcel_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<int>("answer"); // to the replace question; 0: none asked
        QTest::newRow("new file") << false << 0;
        QTest::newRow("replace accepted") << true << int(IdYes);
        QTest::newRow("replace declined") << true << int(IdNo);
    }
    // "Save As Excel" asks for one file name, asks about replacing when the file exists, and
    // writes the full workbook even from incomplete settings.
    void saveAsExcel()
    {
        QFETCH(bool, existing);
        QFETCH(int, answer);
        QVERIFY(m_setup->appDir().copyFromBuild(QString::fromLatin1(kWorkbookTemplateName)));
        QTemporaryDir out;
        const QString book = out.filePath(QStringLiteral("book.xlsx"));
        if (existing)
            QVERIFY(WriteBytes(book, "an older workbook"));
        // Queues the answer to the replace question only when one is expected.
        if (answer != 0)
            m_prompts->answer(MsgResult(answer));
        m_dialogs->answer(book);
        // Incomplete, and still written: this button checks nothing.
        control<QLineEdit>("edtRecordingDays")->clear();
        control<QCheckBox>("chkAlarm1")->setChecked(true);
        control<QLineEdit>("edtAlarmTime1")->setText(QStringLiteral("90"));

        control<QPushButton>("btnSaveExcel")->click();

        QCOMPARE(m_dialogs->requests().size(), 1);
        const FileDialogs::Request& request = m_dialogs->requests().first();
        QCOMPARE(request.kind, FileDialogs::Request::SaveFile);
        // Unlike Save As Profile, the proposed name has no folder.
        QCOMPARE(request.proposedPath, QStringLiteral("Thermal indicator settings, USER-09122025.xlsx"));
        QCOMPARE(request.defaultSuffix, QStringLiteral("xlsx"));
        QCOMPARE(m_prompts->messages().size(), existing ? 1 : 0);
        const QString expected = out.filePath(QStringLiteral("expected.xlsx"));
        // The expected workbook is written from the same settings with WorkbookVariant::Full; the
        // written file must equal it byte for byte.
        QVERIFY(WriteSettingsWorkbook(m_window->editor()->settings(), expected, WorkbookVariant::Full).ok);
        // A declined replace keeps the old bytes; otherwise the file holds the new workbook.
        QCOMPARE(ReadAll(book), answer == IdNo ? QByteArray("an older workbook") : ReadAll(expected));
    }

    // The main window's menu action opens the parameter window modally and frees it after it
    // closes.
    void menuEntryOpensTheWindow()
    {
        TFrmMain main;
        QString opened;
        // The modal run ends from inside: close whatever window it opened.
        QTimer::singleShot(0, this, [&opened] {
            // The zero-delay timer runs inside the modal event loop the action starts; closing the
            // modal widget ends that loop so trigger returns.
            if (QWidget* modal = QApplication::activeModalWidget()) {
                if (qobject_cast<TParamConfigFrm*>(modal))
                    opened = modal->windowTitle();
                modal->close();
            }
        });
        // trigger returns only after the modal window has been closed.
        Control<QAction>(&main, "Parameterconfiguration1")->trigger();
        QCOMPARE(opened, QStringLiteral("Parameter configuration"));
        // No parameter window remains as a child of the main window after closing.
        QVERIFY(main.findChildren<TParamConfigFrm*>().isEmpty()); // freed after closing
    }

    // Maximising widens the temperature alarm panel to its scroll area;
    // restoring brings the designed size back.
    void maximiseAndRestore() { CheckMaximiseAndRestore(m_window); }

    // The Close button hides the window without any prompt.
    void closeButtonClosesTheWindow()
    {
        QTest::mouseClick(control<QPushButton>("btn1"), Qt::LeftButton);
        QVERIFY(!m_window->isVisible());
        QVERIFY(m_prompts->messages().isEmpty());
    }

    // Every caption fits its control and lies within the window, nothing overlaps outside the
    // scroll areas, and within each alarm panel the rows neither overlap nor reach under the
    // scroll bar.
    void layoutShowsEveryTextWhole()
    {
        // Both alarm tabs in use, the second one in front, with a scroll bar.
        control<QCheckBox>("chkHumidity")->setChecked(true);
        for (int n = 1; n <= 8; ++n)
            control<QCheckBox>(QByteArray("chkAlarm" + QByteArray::number(n)).constData())->setChecked(true);
        // When PARAM_SCREENSHOT_DIR is set, the window is grabbed into that folder for looking at
        // by eye.
        const QString shots = qEnvironmentVariable("PARAM_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            m_window->grab().save(shots + QStringLiteral("/paramconfig.png"));

        // Outside the scroll areas nothing overlaps, and every caption fits.
        QList<QWidget*> fixed;
        // The controls outside the tab widget are checked for overlaps together; the rows inside
        // the tabs are checked per panel below.
        for (QWidget* w : VisibleControls(m_window)) {
            if (!control<QWidget>("pgc1")->isAncestorOf(w))
                fixed << w;
        }
        QCOMPARE(Overlaps(m_window, fixed), QStringList());
        for (QWidget* w : fixed) {
            // Line edits, spinners and lists are left out of the width check; every other control
            // must be at least as wide as its size hint.
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<UpDown*>(w) || qobject_cast<QComboBox*>(w))
                continue;
            QVERIFY2(w->width() >= w->sizeHint().width(),
                     qPrintable(w->objectName() + QLatin1Char(' ') + w->property("text").toString()));
            // The control's rectangle in window coordinates must lie inside the window.
            const QRect inWindow(w->mapTo(m_window, QPoint(0, 0)), w->size());
            QVERIFY2(m_window->rect().contains(inWindow), qPrintable(w->objectName()));
        }

        // Within a set, rows do not overlap and fit beside the scroll bar.
        for (const char* area : {"scrlbxAlarm", "scrlbxAlarm_HU"}) {
            auto* scroll = control<QScrollArea>(area);
            // Brings the area's tab to the front so its controls are laid out and visible.
            pages()->setCurrentWidget(scroll->parentWidget());
            // The scroll area keeps its whole designed height on the tab.
            QCOMPARE(scroll->height(), TParamConfigFrm::kAlarmAreaHeight);
            // The scroll area must lie wholly inside its tab page.
            QVERIFY(scroll->parentWidget()->rect().contains(scroll->geometry()));
            const QList<QWidget*> rows = VisibleControls(scroll->widget());
            QCOMPARE(Overlaps(scroll->widget(), rows), QStringList());
            for (QWidget* w : rows) {
                const QRect onPanel(w->mapTo(scroll->widget(), QPoint(0, 0)), w->size());
                // Each row control must end left of the viewport's right edge, which leaves room
                // for the scroll bar.
                QVERIFY2(onPanel.right() < scroll->viewport()->width(), qPrintable(w->objectName()));
                if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<UpDown*>(w) && !qobject_cast<QComboBox*>(w))
                    QVERIFY2(w->width() >= w->sizeHint().width(), qPrintable(w->objectName()));
            }
        }
        if (!shots.isEmpty())
            m_window->grab().save(shots + QStringLiteral("/paramconfig_humidity.png"));
    }
};

// Creates the application object and runs every private slot of the class as a test, with init and
// cleanup around each one.
QTEST_MAIN(TestParamConfigFrm)
#include "test_paramconfigfrm.moc"
