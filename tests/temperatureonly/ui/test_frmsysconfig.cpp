/*
 * Drives the temperature-only parameter configuration window through Qt Test the way an operator
 * would, with clicks, typed keys, spinner buttons and wheel events. The drive list, file dialogs
 * and message prompts are scripted, and each test queues their answers before it acts. For every
 * test, init() builds a fresh program database and window, and cleanup() fails the test when
 * either scripted object recorded a problem. The data-driven cases for upload, save and load pick
 * their setup branches from an enum. They then check the files written, the paths remembered in
 * Config.ini, the prompts shown, and the rows added to the upload history or the operator log.
 */
#include "GuiTestHelpers.h"
#include "ProgramSetup.h"
#include "ScriptedDialogs.h"
#include "ScriptedDrives.h"
#include "ScriptedPrompts.h"
#include "TestFiles.h"
#include "WorkedExample.h"
#include "accounts/Operator.h"
#include "base/AppDir.h"
#include "base/IniFile.h"
#include "settings/SettingsText.h"
#include "settings/Workbook.h"
#include "settings/ui/AlarmRows.h"
#include "settings/ui/EditorControls.h"
#include "store/AppConfig.h"
#include "store/DataModule.h"
#include "temperatureonly/TemperatureOnlyText.h"
#include "temperatureonly/ui/FrmSysConfig.h"
#include "upload/UploadHistory.h"
#include "upload/UploadQueue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSqlQuery>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

using namespace paramconfig;

namespace {

// Caption that every prompt checked in these tests is expected to carry.
const QString kPrompt = QStringLiteral("Prompt");
// Default passed to readString so that an absent key reads back as this marker; comparing against
// it proves a path was never remembered.
const QString kMissing = QStringLiteral("<missing>");
// Title expected on the folder chooser that btnSelectDevice opens.
const QString kDeviceTitle = QStringLiteral("Please select the Device Directory");
// File name expected for the settings text that Save As Profile writes into the chosen folder.
const QString kTextName = QStringLiteral("setting09122025.txt");
// Workbook name expected beside the saved text, and as the bare name proposed by the Save As Excel
// dialog.
const QString kBookName = QStringLiteral("Thermal indicator settings, USER-09122025.xlsx");

// The older format of days 1, interval 10, delay 0, rule 1 above 8
// accumulative 30 and rule 2 below -5.5 instantly 1.
const QByteArray kExampleBytes = "Recording days:001days\r\r\n"
                                 "Recording interval:10min\r\r\n"
                                 "Delayed start:000min\r\r\n"
                                 "Alarm 1:above 08.0(C),Accumulative alarm 030(min)\r\n"
                                 "Alarm 2:below -05.5(C),Instantly 001(time)\r\n";

// Reads a key of the path section of the application's Config.ini; an absent key comes back as
// kMissing.
QString Remembered(const QString& key)
{
    return IniFile(AppFilePath(QStringLiteral("Config.ini")))
        .readString(ConfigKeys::PathSection, key, kMissing);
}

// Lists every entry of dir, hidden and system ones included, but not . and .., so an empty list
// shows that nothing at all was written there.
QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Builds the numbered object names of the alarm rows, for example Row("chkAlarm", 3) gives
// "chkAlarm3".
QByteArray Row(const char* base, int n)
{
    return QByteArray(base) + QByteArray::number(n);
}

} // namespace

// Each private slot is one test or a _data table for one; QtTest runs init() before each test and
// cleanup() after it.
class TestFrmSysConfig : public QObject
{
    Q_OBJECT

public:
    // Selects the setup of upload() and the results it then expects.
    enum UploadCase {
        FirstUse,
        // The device path is remembered in Config.ini and a drive labelled TRIP1 is plugged in at
        // that folder.
        RememberedDevice,
        ChooserCancelled,
        // The remembered device path names a folder that does not exist.
        Unwritable,
        // Row 2's alarm time is retyped as 1000, which the settings file cannot hold.
        TooWide,
        // The "Allow a folder that is not a logger" box is left unchecked.
        NotALogger,
        // The upload history table is dropped before the upload.
        HistoryUnwritable
    };
    // Q_ENUM lets the enum serve as a QTest data column and print by name in failure output.
    Q_ENUM(UploadCase)
    enum SaveCase {
        Saved,
        Cancelled,
        FolderCreated,
        FolderDeclined,
        // A directory is created at the settings text's path, so the text cannot be written there.
        TextFails,
        // The workbook template is not copied into the application folder.
        NoTemplate,
        TextThereReplaced,
        TextThereKept,
        BookThereKept,
        BothThereKept,
        BothThereReplaced
    };
    Q_ENUM(SaveCase)
    enum LoadCase {
        Example,
        NewerFormat,
        // The example's two rules with nothing after them: rules 3 to 8 go unmentioned.
        RulesStopEarly,
        BrokenThreshold,
        NoSettingsText,
        MissingFile,
        LoadCancelled
    };
    Q_ENUM(LoadCase)

private:
    // Finds a child of the current window by object name; open() replaces m_window, so a pointer
    // found before open() must not be used after it.
    template <typename T> T* control(const char* name) { return Control<T>(m_window, name); }
    template <typename T> T* control(const QByteArray& name) { return control<T>(name.constData()); }
    QLineEdit* edit(const QByteArray& name) { return control<QLineEdit>(name); }
    // Clicks the named push button of the current window with the left mouse button.
    void click(const char* button) { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }

    // A fresh window, finding m_pluggedIn plugged in.
    void open()
    {
        // The old window goes first, so that name lookups can only find controls of the new one.
        delete m_window;
        // The window takes the drive list, and m_pluggedIn is copied at this moment, so a test
        // sets m_pluggedIn before calling open().
        auto drives = std::make_unique<ScriptedDrives>();
        drives->drives = m_pluggedIn;
        m_window = new TFrmSysConfig(nullptr, std::move(drives));
        m_window->show();
        // Waiting for the window to be exposed and then active makes sure that focus and typed
        // keys reach it.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }
    // Rows of the upload history, oldest first, each
    // "user|target|drive|ok|outcome|sha256|profile".
    static QStringList History()
    {
        // Prepending reverses the order in which RecentUploads returns the records, which gives
        // oldest first. The user column is the id and the name joined by a space.
        QStringList rows;
        for (const UploadRecord& r : RecentUploads(ZConnection(), 0))
            rows.prepend(QStringList{r.userId + QLatin1Char(' ') + r.userName, r.targetPath, r.driveLabel,
                                     r.ok ? QStringLiteral("ok") : QStringLiteral("failed"), r.outcome,
                                     r.sha256, r.profilePath}
                             .join(QLatin1Char('|')));
        return rows;
    }
    // The operator clicks into the field, selects what is there and types.
    void type(const QByteArray& field, const QString& keys)
    {
        // Focus is given with the mouse reason and then confirmed, so a field that refuses focus
        // fails here instead of silently dropping keys.
        QLineEdit* box = edit(field);
        box->setFocus(Qt::MouseFocusReason);
        QCOMPARE(m_window->focusWidget(), box);
        // Ctrl+A selects the current text so the keys replace it: a days field holding "1" and
        // typed "7" reads "7", not "17".
        TypeKeys(m_window, QStringLiteral("<Ctrl+A>") + keys);
    }
    // Each row as the operator sees it: shown or not, and its time caption.
    QStringList rowsShown()
    {
        QStringList rows;
        // One entry per row, AlarmRowSet::kRowCount in all: the check box's visibility followed by
        // the row's time caption, for example "1 (0 Hours)".
        for (int n = 1; n <= AlarmRowSet::kRowCount; ++n)
            rows << QStringLiteral("%1 %2")
                        .arg(control<QCheckBox>(Row("chkAlarm", n))->isVisible())
                        .arg(control<QLabel>(Row("lblAlarmTime", n))->text());
        return rows;
    }
    // Chooses an item of a row's condition list with the keyboard.
    void chooseCondition(int n, int index)
    {
        // Down is pressed to reach index 1 and Up for any other index, so this expects the list to
        // start at the other item; the QCOMPARE fails the test if the key left it elsewhere.
        auto* list = control<QComboBox>(Row("cbbAlarmCondition", n));
        list->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(list, index == 1 ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(list->currentIndex(), index);
    }
    // Days 1, interval 10, delay 0; rule 1 above 8 accumulative 30, rule 2
    // below -5.5 instantly 1: typed and clicked as an operator does.
    void enterExample()
    {
        // Each field is typed, not set, so the window's key filters and change handlers run as
        // they do for an operator.
        type("edtRecordingDays", QStringLiteral("1"));
        type("edtRecordingInterval", QStringLiteral("10"));
        type("edtDelayedStart", QStringLiteral("0"));
        // Checking row 1 also shows row 2, which is why chkAlarm2 can be clicked next.
        QTest::mouseClick(control<QCheckBox>("chkAlarm1"), Qt::LeftButton);
        type("edtAlarmTemperature1", QStringLiteral("8"));
        type("edtAlarmTime1", QStringLiteral("30"));
        QTest::mouseClick(control<QCheckBox>("chkAlarm2"), Qt::LeftButton);
        // Chooses row 2's second direction button, which the settings read back as direction 1,
        // the below direction.
        QTest::mouseClick(control<QAbstractButton>("rgAlarm2_1"), Qt::LeftButton);
        type("edtAlarmTemperature2", QStringLiteral("-5.5"));
        // Row 2's time is never typed: choosing Instantly puts "1" in the time field, as the next
        // check confirms.
        chooseCondition(2, 1);
        QCOMPARE(edit("edtAlarmTime2")->text(), QStringLiteral("1"));
    }

    ScriptedPrompts* m_prompts = nullptr;
    ScriptedDialogs* m_dialogs = nullptr;
    ProgramSetup* m_setup = nullptr;
    QList<DriveInfo> m_pluggedIn; // what the next window finds plugged in
    // Owned by the test; deleted by open() and by cleanup().
    TFrmSysConfig* m_window = nullptr;

private slots:
    void init()
    {
        m_prompts = new ScriptedPrompts;
        // Both scripted objects outlive the window and are checked in cleanup() for anything left
        // unmet.
        m_dialogs = new ScriptedDialogs;
        // The program's database, where the uploads are kept.
        m_setup = new ProgramSetup(QDateTime(QDate(2025, 12, 9), QTime(10, 30), Qt::LocalTime));
        QVERIFY2(m_setup->ok(), qPrintable(m_setup->error()));
        // Cleared so that no drive from an earlier test is plugged into this test's first window.
        m_pluggedIn.clear();
        open();
    }
    void cleanup()
    {
        // The window is deleted before the program setup, so it never outlives the database it
        // uses.
        delete m_window;
        m_window = nullptr;
        delete m_setup;
        // Any problem text a scripted object gathered during the test fails it here, reported with
        // that text.
        QVERIFY2(m_dialogs->problems().isEmpty(), qPrintable(m_dialogs->problems()));
        QVERIFY2(m_prompts->problems().isEmpty(), qPrintable(m_prompts->problems()));
        delete m_dialogs;
        delete m_prompts;
    }

    void opensAsDesigned()
    {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Parameter configuration"));
        // Pixel sizes of the window, of its two panels and of the alarm scroll area as designed;
        // scrollBarFromTheFifthRow relies on the 389.
        QCOMPARE(m_window->size(), QSize(869, 654));
        QCOMPARE(control<QGroupBox>("grp1")->title(), QStringLiteral("Parameter configuration"));
        QCOMPARE(control<QWidget>("pnl1")->height(), 107);
        QCOMPARE(control<QWidget>("pnl2")->height(), 134);
        QCOMPARE(control<QScrollArea>("scrlbxAlarm")->height(), 389);
        // The window has no tab widget.
        QVERIFY(m_window->findChildren<QTabWidget*>().isEmpty());
        QVERIFY(m_prompts->messages().isEmpty());

        // Each numeric field with its starting text, the limits of its spinner and that spinner's
        // associated field.
        const struct
        {
            const char* field;
            const char* spinner;
            const char* text;
            int minimum;
            int maximum;
        } numbers[] = {{"edtRecordingDays", "udRecordingDays", "1", 1, 999},
                       {"edtRecordingInterval", "udRecordingInterval", "1", 1, 99},
                       {"edtDelayedStart", "udDelayedStart", "0", 0, 999}};
        for (const auto& number : numbers) {
            QCOMPARE(edit(number.field)->text(), QLatin1String(number.text));
            QCOMPARE(control<UpDown>(number.spinner)->minimum(), number.minimum);
            QCOMPARE(control<UpDown>(number.spinner)->maximum(), number.maximum);
            QCOMPARE(control<UpDown>(number.spinner)->associate(), edit(number.field));
        }
        QStringList labels;
        // Gathers the text of every label in the window, so the checks below do not depend on
        // which panel holds a label.
        for (QLabel* label : m_window->findChildren<QLabel*>())
            labels << label->text();
        for (const char* text : {"Monitor a maximum of", "days", "Take a reading every", "minutes",
                                 "Begin after a delay of", "Profile file Path", "Device Path"})
            QVERIFY2(labels.contains(QLatin1String(text)), text);

        // Eight alarm rows: only row 1's threshold spinner goes below 0, down to -100, and only
        // row 1's check box is visible at first.
        for (int n = 1; n <= 8; ++n) {
            QCOMPARE(control<QCheckBox>(Row("chkAlarm", n))->text(),
                     QStringLiteral("Enable Alarm %1 for temperatures").arg(n));
            QCOMPARE(control<QLabel>(Row("lblAlarm", n))->text(), QStringLiteral("°C"));
            QCOMPARE(control<UpDown>(Row("udAlarmTemperature", n))->minimum(), n == 1 ? -100 : 0);
            QCOMPARE(control<UpDown>(Row("udAlarmTemperature", n))->maximum(), 100);
            QCOMPARE(control<QLabel>(Row("lblAlarmTime", n))->text(), QStringLiteral("(0 Hours)"));
            QCOMPARE(control<QComboBox>(Row("cbbAlarmCondition", n))->itemText(1),
                     QStringLiteral("Instantly"));
            QCOMPARE(control<QCheckBox>(Row("chkAlarm", n))->isVisible(), n == 1);
        }
        // A row's threshold field stays disabled until the row is switched on.
        QVERIFY(!edit("edtAlarmTemperature1")->isEnabled());

        const QList<std::pair<const char*, const char*>> buttons = {{"btnSelect", "Select"},
                                                                    {"btnSelectDevice", "Select"},
                                                                    {"btnUpload", "Upload To Device"},
                                                                    {"btnSave", "Save As Profile"},
                                                                    {"btn1", "Close"},
                                                                    {"btnSaveExcel", "Save As Excel"}};
        for (const auto& [name, caption] : buttons) {
            QCOMPARE(control<QPushButton>(name)->text(), QLatin1String(caption));
            // Every button is visible except btnSaveExcel, which exists but stays hidden.
            QCOMPARE(control<QPushButton>(name)->isVisible(), QByteArray(name) != "btnSaveExcel");
        }
        // Both path fields only display a path: they are disabled and start empty.
        for (const char* path : {"edtLoadPath", "edtDevicePath"}) {
            QVERIFY(!edit(path)->isEnabled());
            QVERIFY(edit(path)->text().isEmpty());
        }
    }

    void opensWithTheRememberedPaths()
    {
        // Written before open(), because the window reads the remembered paths when it is built.
        QVERIFY(WriteConfigString(ConfigKeys::PathSection, ConfigKeys::LastProfilePath,
                                  QStringLiteral("/p/a.txt")));
        QVERIFY(WriteConfigString(ConfigKeys::PathSection, ConfigKeys::DevicePath,
                                  QStringLiteral("/media/LOGGER")));
        open();
        QCOMPARE(edit("edtLoadPath")->text(), QStringLiteral("/p/a.txt"));
        QCOMPARE(edit("edtDevicePath")->text(), QStringLiteral("/media/LOGGER"));
        // Shown, not loaded.
        QCOMPARE(edit("edtRecordingDays")->text(), QStringLiteral("1"));
        QVERIFY(m_prompts->messages().isEmpty());
    }

    // Typed keys as a person types them; editing keys always reach the field.
    void keyFilters_data()
    {
        // Each row names a field, sets its text, types keys at the end and gives the text expected
        // afterwards.
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("after");
        const auto row = [](const char* name, const char* field, const char* before, const char* keys,
                            const char* after) {
            QTest::newRow(name) << QByteArray(field) << QString::fromLatin1(before)
                                << QString::fromLatin1(keys) << QString::fromLatin1(after);
        };
        // Days and interval take digits only, with no limit on their length and a leading zero
        // kept; a minus is dropped from the delay.
        row("days: zero first", "edtRecordingDays", "", "0", "0");
        row("days: no limit of characters", "edtRecordingDays", "", "12345", "12345");
        row("days: letter", "edtRecordingDays", "1", "a", "1");
        // Home then Delete removes the first digit, so "12" becomes "2".
        row("days: delete", "edtRecordingDays", "12", "<Home><Del>", "2");
        row("interval: zero first", "edtRecordingInterval", "", "05", "05");
        row("interval: three digits", "edtRecordingInterval", "", "100", "100");
        row("delay: minus", "edtDelayedStart", "", "-1", "1");
        // The threshold takes digits, any number of points and minus signs in any place, but no
        // letters.
        row("threshold: a second point", "edtAlarmTemperature1", "", "1.2.3", "1.2.3");
        row("threshold: minus signs anywhere", "edtAlarmTemperature1", "", "-1-", "-1-");
        row("threshold: letter", "edtAlarmTemperature1", "5", "e", "5");
        // The time takes digits only: from "1.5-x2" only "152" remains.
        row("time: digits only", "edtAlarmTime1", "", "1.5-x2", "152");
        // Escape inside the field neither clears it nor closes the window; the 3 typed after it is
        // still appended.
        row("time: escape", "edtAlarmTime1", "12", "<End><Esc>3", "123");
    }
    void keyFilters()
    {
        QFETCH(QByteArray, field);
        QFETCH(QString, before);
        QFETCH(QString, keys);
        QFETCH(QString, after);
        // Row 1 is switched on first, because its threshold and time fields are disabled
        // otherwise.
        QTest::mouseClick(control<QCheckBox>("chkAlarm1"), Qt::LeftButton);
        QLineEdit* box = edit(field);
        box->setText(before);
        box->setFocus(Qt::MouseFocusReason);
        // Puts the cursor at the end without selecting anything, so the keys append to the
        // starting text.
        box->end(false);
        TypeKeys(m_window, keys);
        QCOMPARE(box->text(), after);
        // No key of a row closes the window, Escape included.
        QVERIFY(m_window->isVisible());
    }

    // The threshold spinner steps by a tenth whatever its limits and value;
    // a text that is no number makes the click do nothing.
    void thresholdStepsWithoutLimits_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("after");
        // Stepping may leave the spinner's range: row 1 goes from 100 to 100.1 and from -100 to
        // -100.1, while row 2, whose minimum is 0, goes from 0 to -0.1.
        QTest::newRow("row 1 up at its limit") << 1 << "100" << true << "100.1";
        QTest::newRow("row 1 down at its limit") << 1 << "-100" << false << "-100.1";
        QTest::newRow("row 2 down below its limit") << 2 << "0" << false << "-0.1";
        QTest::newRow("typed beyond the limit") << 2 << "150" << true << "150.1";
        QTest::newRow("from 0 up") << 1 << "0" << true << "0.1";
        // A text that is no number, such as "1.2.3" or an empty field, is left as it is.
        QTest::newRow("two points") << 1 << "1.2.3" << true << "1.2.3";
        QTest::newRow("empty") << 2 << "" << false << "";
    }
    void thresholdStepsWithoutLimits()
    {
        QFETCH(int, row);
        QFETCH(QString, before);
        QFETCH(bool, up);
        QFETCH(QString, after);
        // Switching row 1 on reveals row 2, and checking row 2 enables its fields as well.
        QTest::mouseClick(control<QCheckBox>("chkAlarm1"), Qt::LeftButton);
        QTest::mouseClick(control<QCheckBox>("chkAlarm2"), Qt::LeftButton);
        edit(Row("edtAlarmTemperature", row))->setText(before);
        auto* spinner = control<UpDown>(Row("udAlarmTemperature", row));
        QTest::mouseClick(up ? spinner->upButton() : spinner->downButton(), Qt::LeftButton);
        QCOMPARE(edit(Row("edtAlarmTemperature", row))->text(), after);
        // Even a click on a text that is no number shows no prompt.
        QVERIFY(m_prompts->messages().isEmpty());
    }

    // The caption reads the time as it stands: the spinner's grouped 1,000 is
    // no whole number, so the caption stays and the operator is told.
    void timeCaptionReadsTheTimeAsTyped()
    {
        // The caption follows each typed value: 120 minutes is a whole number of hours and reads
        // "(2 Hours)", while 990 does not divide by 60 and stays "(990 Minutes)".
        QTest::mouseClick(control<QCheckBox>("chkAlarm1"), Qt::LeftButton);
        auto* caption = control<QLabel>("lblAlarmTime1");
        type("edtAlarmTime1", QStringLiteral("120"));
        QCOMPARE(caption->text(), QStringLiteral("(2 Hours)"));
        type("edtAlarmTime1", QStringLiteral("990"));
        QCOMPARE(caption->text(), QStringLiteral("(990 Minutes)"));
        QVERIFY(m_prompts->messages().isEmpty());

        // Stepping up from 990 makes the spinner write the grouped text "1,000" into the field.
        QTest::mouseClick(control<UpDown>("udAlarmTime1")->upButton(), Qt::LeftButton);

        QCOMPARE(edit("edtAlarmTime1")->text(), QStringLiteral("1,000"));
        QCOMPARE(caption->text(), QStringLiteral("(990 Minutes)"));
        // The caption handler cannot read "1,000" as a whole number, so one prompt shows with
        // flags 16 and the caption keeps its last value.
        QCOMPARE(m_prompts->take(),
                 (QList<ScriptedPrompts::Message>{
                     {QStringLiteral("'1,000' is not a valid whole number."), kPrompt, 16}}));
        // Backspace deletes the whole selected text, and an empty time clears the caption.
        type("edtAlarmTime1", QStringLiteral("<BS>"));
        QCOMPARE(caption->text(), QString());
        // Choosing Instantly makes the caption count times instead of minutes.
        chooseCondition(1, 1);
        QCOMPARE(caption->text(), QStringLiteral("(1 Time)"));
    }

    // With the designed 389 pixels the scroll bar comes with the fifth row.
    void scrollBarFromTheFifthRow()
    {
        auto* area = control<QScrollArea>("scrlbxAlarm");
        // Checking rows 1 to 4 one by one leaves one more row visible each time, because the next
        // row appears unchecked.
        for (int on = 1; on <= 4; ++on) {
            QTest::mouseClick(control<QCheckBox>(Row("chkAlarm", on)), Qt::LeftButton);
            const int visible = on + 1;
            QCOMPARE(m_window->alarms().visibleRows(), visible);
            // Four visible rows need 100 + 96 × 3 = 388 pixels, which fits in 389, so no scroll
            // bar shows. Five need 484, so the bar is on and the inner panel grows to 484.
            const bool scrolls = 100 + 96 * (visible - 1) > 389;
            QCOMPARE(area->verticalScrollBarPolicy(),
                     scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            QCOMPARE(control<QWidget>("pnlAlarm")->height(), scrolls ? 484 : 389);
        }
    }

    // Up and Down step a field as its spinner does; the wheel over a list
    // without the focus changes nothing.
    void keysAndWheel()
    {
        // With the field focused, each Up steps the value by one as the spinner would: 41 becomes
        // 43.
        type("edtRecordingDays", QStringLiteral("41<Up><Up>"));
        QCOMPARE(edit("edtRecordingDays")->text(), QStringLiteral("43"));
        QTest::mouseClick(control<QCheckBox>("chkAlarm1"), Qt::LeftButton);
        auto* list = control<QComboBox>("cbbAlarmCondition1");
        // The focus is moved off the condition list before the wheel turns over it.
        edit("edtRecordingDays")->setFocus(Qt::MouseFocusReason);
        WheelOver(list, -1);
        QCOMPARE(list->currentIndex(), 0);
        // The list stays at index 0, and row 1's time keeps "0" because no condition change
        // reached it.
        QCOMPARE(edit("edtAlarmTime1")->text(), QStringLiteral("0"));
    }

    // The upload goes the upload window's way: a folder that is no logger's
    // drive only when allowed, and every upload kept in the history under the
    // signed-in operator.
    void upload_data()
    {
        // Only the case column; upload() derives every expected result from it.
        QTest::addColumn<UploadCase>("uploadCase");
        QTest::newRow("first use: the chooser") << FirstUse;
        QTest::newRow("remembered device") << RememberedDevice;
        QTest::newRow("chooser cancelled") << ChooserCancelled;
        QTest::newRow("device folder gone") << Unwritable;
        QTest::newRow("a time the format cannot hold") << TooWide;
        QTest::newRow("a folder that is no logger") << NotALogger;
        QTest::newRow("history cannot be written") << HistoryUnwritable;
    }
    void upload()
    {
        QFETCH(UploadCase, uploadCase);
        // The test's files folder serves as the device folder; "gone" is a path inside it that is
        // never created.
        const QString device = m_setup->files().path();
        const QString gone = m_setup->files().filePath(QStringLiteral("gone"));
        // Every case except first use and a cancelled chooser remembers a device path and reopens
        // the window so that it reads the path; the Unwritable case remembers the missing folder.
        if (uploadCase != FirstUse && uploadCase != ChooserCancelled) {
            QVERIFY(WriteConfigString(ConfigKeys::PathSection, ConfigKeys::DevicePath,
                                      uploadCase == Unwritable ? gone : device));
            // Only the remembered-device case plugs in a drive at that folder, with the label
            // TRIP1 the history should record.
            if (uploadCase == RememberedDevice)
                m_pluggedIn = {
                    ScriptedDrives::Drive(device, QStringLiteral("/dev/sdb1"), QStringLiteral("TRIP1"))};
            open();
        }
        // On first use no path is remembered, so the upload asks for a folder and gets the device
        // folder.
        if (uploadCase == FirstUse)
            m_dialogs->answer(device);
        if (uploadCase == ChooserCancelled)
            m_dialogs->cancelNext();
        enterExample();
        // Replaces row 2's time after enterExample has set it to "1".
        if (uploadCase == TooWide)
            type("edtAlarmTime2", QStringLiteral("1000"));
        // The test's folders are no logger's drive: allowed on purpose.
        auto* anyFolder = control<QCheckBox>("chkAnyFolder");
        QCOMPARE(anyFolder->text(), QStringLiteral("Allow a folder that is not a logger"));
        QVERIFY(!anyFolder->isChecked());
        if (uploadCase != NotALogger)
            QTest::mouseClick(anyFolder, Qt::LeftButton);
        QCOMPARE(anyFolder->isChecked(), uploadCase != NotALogger);
        // Without the table, writing the history record fails after the settings file was written.
        if (uploadCase == HistoryUnwritable)
            QSqlQuery(ZConnection()).exec(QStringLiteral("drop table UploadHistory"));

        click("btnUpload");

        // The upload writes SETTING.txt into the device folder, and its hash is that of the
        // example's expected bytes.
        const QString target = m_setup->files().filePath(QStringLiteral("SETTING.txt"));
        const QString sha256 =
            QString::fromLatin1(QCryptographicHash::hash(kExampleBytes, QCryptographicHash::Sha256).toHex());
        // Expected user column for the operator signed in during these tests, whose id is 002.
        const QString jane = QStringLiteral("002 Jane");
        switch (uploadCase) {
        case FirstUse:
        case RememberedDevice: {
            // The chooser opens only when no path is remembered, and success shows no prompt.
            QCOMPARE(m_dialogs->requests().size(), uploadCase == FirstUse ? 1 : 0);
            QVERIFY(m_prompts->messages().isEmpty()); // no message after success
            QCOMPARE(ReadAll(target), kExampleBytes);
            QCOMPARE(Entries(device), QStringList{QStringLiteral("SETTING.txt")});
            QCOMPARE(edit("edtDevicePath")->text(), device);
            QCOMPARE(Remembered(ConfigKeys::DevicePath), device);
            // Only a plugged-in drive gives a label; no profile was loaded, so the profile column
            // stays empty.
            const QString drive = uploadCase == RememberedDevice ? QStringLiteral("TRIP1") : QString();
            const QStringList row = {
                jane, target, drive, QStringLiteral("ok"), QStringLiteral("configured"), sha256, QString()};
            QCOMPARE(History(), QStringList(row.join(QLatin1Char('|'))));
            break;
        }
        case ChooserCancelled:
            // After the chooser is cancelled nothing is written or remembered and no history row
            // is added.
            QCOMPARE(m_dialogs->requests().size(), 1);
            QVERIFY(m_prompts->messages().isEmpty());
            QVERIFY(Entries(device).isEmpty());
            QCOMPARE(Remembered(ConfigKeys::DevicePath), kMissing);
            QVERIFY(History().isEmpty());
            break;
        case Unwritable:
        case NotALogger: {
            const QList<ScriptedPrompts::Message> shown = m_prompts->take();
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].text, QStringLiteral("Save failed!"));
            QCOMPARE(shown[0].caption, kPrompt);
            // Both refusals show one "Save failed!" prompt whose detail gives the reason, and the
            // remembered path stays as it was.
            QCOMPARE(shown[0].flags, 64);
            const QString why = uploadCase == Unwritable ? QStringLiteral("does not exist")
                                                         : QStringLiteral("not the root of a drive");
            QVERIFY2(shown[0].detail.contains(why), qPrintable(shown[0].detail));
            QCOMPARE(Remembered(ConfigKeys::DevicePath), uploadCase == Unwritable ? gone : device);
            QVERIFY(Entries(device).isEmpty());
            // Nothing was built for a folder refused before the write.
            const QString failedTarget =
                uploadCase == Unwritable ? gone + QStringLiteral("/SETTING.txt") : target;
            // The failed row takes the prompt's detail as its outcome.
            const QString hash = uploadCase == Unwritable ? sha256 : QString();
            const QStringList row = {jane, failedTarget, QString(), QStringLiteral("failed"), shown[0].detail,
                                     hash, QString()};
            QCOMPARE(History(), QStringList(row.join(QLatin1Char('|'))));
            break;
        }
        case TooWide:
            // An alarm time above 999 is refused before any write, with one prompt naming the
            // alarm and the value.
            QCOMPARE(m_prompts->texts(), QStringList{QStringLiteral(
                                             "The alarm time of alarm 2 \"1000\" cannot be written: the "
                                             "settings file holds whole numbers from 0 to 999 there. Please "
                                             "correct it.")});
            // After the prompt, the focus is on the field that has to be corrected.
            QCOMPARE(m_window->focusWidget(), edit("edtAlarmTime2"));
            QVERIFY(Entries(device).isEmpty());
            QVERIFY(History().isEmpty());
            break;
        case HistoryUnwritable: {
            // Written; the operator learns that its row waits on this computer.
            QCOMPARE(ReadAll(target), kExampleBytes);
            const QList<ScriptedPrompts::Message> shown = m_prompts->take();
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].text,
                     QStringLiteral("The database did not take this upload's history; it is kept "
                                    "on this computer and written when the database takes it."));
            QVERIFY2(shown[0].detail.contains(QLatin1String("UploadHistory")), qPrintable(shown[0].detail));
            QCOMPARE(shown[0].flags, 64);
            // The record the database refused waits in the local queue with the same target and
            // hash.
            const QList<UploadRecord> queued = QueuedUploads();
            QCOMPARE(queued.size(), 1);
            QCOMPARE(queued[0].targetPath, target);
            QCOMPARE(queued[0].sha256, sha256);
            break;
        }
        }
        // No upload outcome closes the window.
        QVERIFY(m_window->isVisible());
    }

    // Choosing the device directory shows it; only an upload remembers it.
    void selectDeviceDoesNotRememberIt()
    {
        // The first choice is answered, so the field shows the folder; the second is cancelled and
        // leaves the field as it was.
        m_dialogs->answer(m_setup->files().path());
        click("btnSelectDevice");
        QCOMPARE(m_dialogs->requests().first().kind, FileDialogs::Request::ChooseFolder);
        QCOMPARE(m_dialogs->requests().first().title, kDeviceTitle);
        QCOMPARE(edit("edtDevicePath")->text(), m_setup->files().path());
        m_dialogs->cancelNext();
        click("btnSelectDevice");
        QCOMPARE(edit("edtDevicePath")->text(), m_setup->files().path());
        // Choosing a folder alone never writes DevicePath into Config.ini.
        QCOMPARE(Remembered(ConfigKeys::DevicePath), kMissing);
        QVERIFY(m_prompts->messages().isEmpty());
    }

    void saveAsProfile_data()
    {
        // For each case: the prompt texts in order, and whether the settings text and the workbook
        // are written.
        QTest::addColumn<SaveCase>("saveCase");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("textWritten");
        QTest::addColumn<bool>("bookWritten");
        const QString saved = QStringLiteral("Save successed!");
        // The placeholders are filled by saveAsProfile: %1 with the folder, %2 with the one path
        // already there, %3 with the workbook path.
        const QString create = QStringLiteral("The folder \"%1\" does not exist. Do you want to create it?");
        QTest::newRow("saved") << Saved << QStringList{saved} << true << true;
        QTest::newRow("cancelled") << Cancelled << QStringList() << false << false;
        QTest::newRow("new folder created") << FolderCreated << QStringList{create, saved} << true << true;
        QTest::newRow("new folder declined") << FolderDeclined << QStringList{create} << false << false;
        // One question for whatever is there, before anything is written;
        // No writes neither file.
        const QString one =
            QStringLiteral("A file named '%2'already exists in this location. Do you want to replace it?");
        const QString both = QStringLiteral(
            "Files named '%2' and '%3' already exist in this location. Do you want to replace them?");
        // The directory in the text's place counts as a file already there; after Yes the write
        // fails.
        QTest::newRow("text not writable")
            << TextFails << QStringList{one, QStringLiteral("Save failed!")} << false << false;
        QTest::newRow("profile there, replaced")
            << TextThereReplaced << QStringList{one, saved} << true << true;
        QTest::newRow("profile there, kept") << TextThereKept << QStringList{one} << false << false;
        QTest::newRow("workbook there, kept") << BookThereKept << QStringList{one} << false << false;
        QTest::newRow("both there, kept") << BothThereKept << QStringList{both} << false << false;
        QTest::newRow("both there, replaced")
            << BothThereReplaced << QStringList{both, saved} << true << true;
        // Without the template the settings text is still written, but the workbook is not.
        QTest::newRow("no workbook template")
            << NoTemplate
            << QStringList{QStringLiteral(
                   "Unable to connect to Microsoft Excel. Please see if EXCEL is installed.")}
            << true << false;
    }
    void saveAsProfile()
    {
        QFETCH(SaveCase, saveCase);
        QFETCH(QStringList, messages);
        QFETCH(bool, textWritten);
        QFETCH(bool, bookWritten);
        // Every case except NoTemplate copies the workbook template from the build into the
        // application folder.
        if (saveCase != NoTemplate)
            QVERIFY(m_setup->appDir().copyFromBuild(QString::fromLatin1(kWorkbookTemplateName)));
        QString folder = m_setup->files().path();
        // A nested folder that does not exist yet, so the window asks whether to create it.
        if (saveCase == FolderCreated || saveCase == FolderDeclined)
            folder = m_setup->files().filePath(QStringLiteral("profiles/new"));
        // mkpath makes a directory with the settings text's name inside the folder, which the file
        // write then cannot replace.
        if (saveCase == TextFails) // a folder where the file is to go
            QVERIFY(QDir(folder).mkpath(kTextName));
        const QString text = QDir(folder).filePath(kTextName);
        const QString book = QDir(folder).filePath(kBookName);
        const QByteArray old("written before");
        // These cases find a file there before saving: the text, the workbook or both, each
        // holding "written before".
        const bool textThere = saveCase == TextThereReplaced || saveCase == TextThereKept ||
                               saveCase == BothThereKept || saveCase == BothThereReplaced;
        const bool bookThere =
            saveCase == BookThereKept || saveCase == BothThereKept || saveCase == BothThereReplaced;
        if (textThere)
            QVERIFY(WriteBytes(text, old));
        if (bookThere)
            QVERIFY(WriteBytes(book, old));
        // In BookThereKept only the workbook is there, so %2 names the workbook; when the text is
        // there or in the way, %2 names the text.
        for (QString& m : messages)
            m.replace(QLatin1String("%1"), folder)
                .replace(QLatin1String("%2"), textThere || saveCase == TextFails ? text : book)
                .replace(QLatin1String("%3"), book);
        // One answer is queued for each question the window is expected to ask, in the order the
        // questions come.
        if (saveCase == TextFails || saveCase == TextThereReplaced || saveCase == BothThereReplaced)
            m_prompts->answer(IdYes);
        if (saveCase == TextThereKept || saveCase == BookThereKept || saveCase == BothThereKept)
            m_prompts->answer(IdNo);
        if (saveCase == FolderCreated)
            m_prompts->answer(IdYes);
        if (saveCase == FolderDeclined)
            m_prompts->answer(IdNo);
        // The folder chooser is cancelled, or answered with the folder.
        if (saveCase == Cancelled)
            m_dialogs->cancelNext();
        else
            m_dialogs->answer(folder);
        enterExample();

        click("btnSave");

        // The prompts must match exactly, in number, text and order.
        QCOMPARE(m_prompts->texts(), messages);
        for (const ScriptedPrompts::Message& m : m_prompts->messages()) {
            QCOMPARE(m.caption, kPrompt);
            if (m.text == QLatin1String("Save successed!") || m.text == QLatin1String("Save failed!"))
                QCOMPARE(m.flags, 64);
            // A replace question carries flags 292; per the comment below, No is its default.
            if (m.text.contains(QLatin1String("Do you want to replace")))
                QCOMPARE(m.flags, 292); // No the default
        }
        QCOMPARE(m_dialogs->requests().size(), 1);
        QCOMPARE(m_dialogs->requests().first().kind, FileDialogs::Request::ChooseFolder);
        // The text exists only if it was written or was already there; it then holds the example's
        // bytes or the old bytes.
        QCOMPARE(QFileInfo(text).isFile(), textWritten || textThere);
        QCOMPARE(ReadAll(text), textWritten ? kExampleBytes : textThere ? old : QByteArray());
        QCOMPARE(QFile::exists(book), bookWritten || bookThere);
        if (bookThere && !bookWritten)
            QCOMPARE(ReadAll(book), old);
        // A saved workbook must equal, byte for byte, one written straight from the window's
        // current settings in the temperature-only variant.
        if (bookWritten) {
            // The temperature-only workbook of what the window holds.
            const QString expected = m_setup->files().filePath(QStringLiteral("expected.xlsx"));
            QVERIFY(
                WriteSettingsWorkbook(m_window->settings(), expected, WorkbookVariant::TemperatureOnly).ok);
            QCOMPARE(ReadAll(book), ReadAll(expected));
        }
        // Declining the new folder creates none of it, not even the parent "profiles" folder.
        if (saveCase == FolderDeclined)
            QVERIFY(!QFile::exists(m_setup->files().filePath(QStringLiteral("profiles"))));
        QVERIFY(m_window->isVisible());
        // A written settings text is logged with the SHA-256 of what was written.
        const auto logged = m_setup->database().rows(
            QStringLiteral("select UserId, OperMem from LogOper where OperTitle = 'Profile saved'"));
        QCOMPARE(logged.size(), textWritten ? 1 : 0);
        if (textWritten) {
            const QString remark = logged[0][1].toString();
            QCOMPARE(logged[0][0].toString(), QStringLiteral("002"));
            // The remark starts with the text's path and the SHA-256 of its bytes, and it names
            // the workbook and its hash only when the workbook was written.
            QVERIFY2(remark.startsWith(
                         QStringLiteral("%1; settings SHA-256 %2")
                             .arg(text, QString::fromLatin1(QCryptographicHash::hash(
                                                                kExampleBytes, QCryptographicHash::Sha256)
                                                                .toHex()))),
                     qPrintable(remark));
            QCOMPARE(remark.contains(QStringLiteral("; workbook %1; workbook SHA-256 ").arg(book)),
                     bookWritten);
        }
    }

    // "Save As Excel" is never shown, but its handler works: a bare proposed
    // name, the temperature-only workbook, no check and no message.
    void saveAsExcelThroughTheHiddenButton()
    {
        // The workbook needs the template, so it is copied first.
        QVERIFY(m_setup->appDir().copyFromBuild(QString::fromLatin1(kWorkbookTemplateName)));
        const QString book = m_setup->files().filePath(QStringLiteral("book.xlsx"));
        m_dialogs->answer(book);
        // 5000 is above the days spinner's maximum of 999, yet this handler neither checks it nor
        // prompts.
        type("edtRecordingDays", QStringLiteral("5000")); // not checked here

        // Called through click() because the button is hidden and cannot be reached with the
        // mouse.
        control<QPushButton>("btnSaveExcel")->click();

        QCOMPARE(m_dialogs->requests().size(), 1);
        const FileDialogs::Request& request = m_dialogs->requests().first();
        QCOMPARE(request.kind, FileDialogs::Request::SaveFile);
        QCOMPARE(request.proposedPath, kBookName);
        QCOMPARE(request.defaultSuffix, QStringLiteral("xlsx"));
        QVERIFY(m_prompts->messages().isEmpty());
        // A workbook in xlsx form is a zip archive, so its first bytes are "PK".
        QVERIFY(ReadAll(book).startsWith("PK"));

        // A cancelled second save writes nothing, so only the first workbook is in the folder.
        m_dialogs->cancelNext();
        control<QPushButton>("btnSaveExcel")->click();
        QCOMPARE(Entries(m_setup->files().path()), QStringList{QStringLiteral("book.xlsx")});
        QVERIFY(m_prompts->messages().isEmpty());
    }

    // With "only approved profiles" on, this window too writes only a
    // profile loaded unchanged and approved as it stands.
    void onlyAnApprovedProfileIsUploaded()
    {
        // Turns the site setting on before the window opens, together with a remembered device
        // folder that exists.
        QVERIFY(m_setup->database().exec(
            QStringLiteral("insert into SiteSettings (Name, Value) values ('OnlyApprovedProfiles', '1')")));
        const QString device = m_setup->files().filePath(QStringLiteral("logger"));
        QVERIFY(QDir().mkpath(device));
        QVERIFY(WriteConfigString(ConfigKeys::PathSection, ConfigKeys::DevicePath, device));
        open();
        // The test's folder is no logger's drive, so such a folder is allowed.
        QTest::mouseClick(control<QCheckBox>("chkAnyFolder"), Qt::LeftButton);
        const QString path = m_setup->files().filePath(QStringLiteral("profile.txt"));
        QVERIFY(WriteBytes(path, kExampleBytes));
        // Loads the example as a profile; the one prompt taken is the load's own message.
        m_dialogs->answer(path);
        click("btnSelect");
        QCOMPARE(m_prompts->take().size(), 1);

        // The loaded profile has no approval yet, so the upload is refused with flags 48 and
        // nothing is written.
        click("btnUpload");
        QList<ScriptedPrompts::Message> shown = m_prompts->take();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text,
                 QStringLiteral("Only approved profiles may be uploaded: this profile is not approved."));
        QCOMPARE(shown[0].flags, 48);
        QVERIFY(Entries(device).isEmpty());

        const QString sha256 =
            QString::fromLatin1(QCryptographicHash::hash(kExampleBytes, QCryptographicHash::Sha256).toHex());
        // Approves the profile by its path and the hash of its bytes, which gives approval id 1.
        QVERIFY(m_setup->database().exec(
            QStringLiteral(
                "insert into ProfileApprovals (SignerId, SignerName, SignedAt, SignedUtc, Meaning, "
                "ProfilePath, Sha256) values ('001', 'Administrator', '2025-12-09 10:00:00', "
                "'2025-12-09T09:00:00Z', 'approved', ?, ?)"),
            {path, sha256}));
        // Edited after loading: not the approved configuration.
        type("edtRecordingDays", QStringLiteral("2"));
        // Days is now 2, so the settings differ from the approved configuration, and the upload is
        // refused again.
        click("btnUpload");
        shown = m_prompts->take();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown[0].text.contains(QLatin1String("changed after the profile was loaded")));
        // Setting days back to 1 matches the loaded, approved settings, so the upload goes through
        // silently and its record carries approval id 1.
        type("edtRecordingDays", QStringLiteral("1"));
        click("btnUpload");
        QVERIFY(m_prompts->messages().isEmpty());
        QCOMPARE(Entries(device), QStringList{QStringLiteral("SETTING.txt")});
        QCOMPARE(RecentUploads(ZConnection(), 0).first().approvalId, 1);
        // Each of the two refusals wrote one "Upload refused" row to the operator log.
        QCOMPARE(m_setup->database()
                     .rows(QStringLiteral("select count(*) from LogOper where OperTitle = 'Upload refused'"))
                     .first()
                     .first()
                     .toInt(),
                 2);
    }

    void loadProfile_data()
    {
        // Only the case column; loadProfile() derives every expected result from it.
        QTest::addColumn<LoadCase>("loadCase");
        QTest::newRow("the example") << Example;
        QTest::newRow("a profile of the newer window") << NewerFormat;
        QTest::newRow("rules stop after rule 2") << RulesStopEarly;
        QTest::newRow("a threshold that is no number") << BrokenThreshold;
        QTest::newRow("a letter of three lines") << NoSettingsText;
        QTest::newRow("a missing file") << MissingFile;
        QTest::newRow("cancelled") << LoadCancelled;
    }
    void loadProfile()
    {
        QFETCH(LoadCase, loadCase);
        // Rows 1 to 5 on with values of their own, days 7.
        type("edtRecordingDays", QStringLiteral("7"));
        for (int n = 1; n <= 5; ++n) {
            QTest::mouseClick(control<QCheckBox>(Row("chkAlarm", n)), Qt::LeftButton);
            type(Row("edtAlarmTemperature", n), QString::number(10 + n));
            type(Row("edtAlarmTime", n), QString::number(60 * n));
        }
        const TIndicatorSettings before = m_window->settings();
        const QStringList rowsBefore = rowsShown();
        const QString path = m_setup->files().filePath(QStringLiteral("profile.txt"));
        QByteArray file = kExampleBytes;
        // The newer format's bytes count as loaded for the message and the path field, yet the
        // checks below expect the settings and rows unchanged.
        if (loadCase == NewerFormat)
            file = WorkedExampleBytes();
        if (loadCase == BrokenThreshold)
            file.replace("-05.5", "-O5.5");
        if (loadCase == NoSettingsText)
            file = "Dear Ms Quinn,\r\nthe figures for May\r\nare attached.\r\n";
        // The missing-file case writes nothing at the path the dialog returns.
        if (loadCase != MissingFile)
            QVERIFY(WriteBytes(path, file));
        if (loadCase == LoadCancelled)
            m_dialogs->cancelNext();
        else
            m_dialogs->answer(path);

        click("btnSelect");

        // Exactly one open dialog, filtered to profile texts.
        QCOMPARE(m_dialogs->requests().size(), 1);
        const FileDialogs::Request& request = m_dialogs->requests().first();
        QCOMPARE(request.kind, FileDialogs::Request::OpenFile);
        QCOMPARE(request.filter, QStringLiteral("Profile(*.txt)"));
        QCOMPARE(request.defaultSuffix, QStringLiteral("txt"));
        // A cancelled load shows nothing, remembers nothing and changes no setting.
        if (loadCase == LoadCancelled) {
            QVERIFY(m_prompts->messages().isEmpty());
            QVERIFY(edit("edtLoadPath")->text().isEmpty());
            QCOMPARE(Remembered(ConfigKeys::LastProfilePath), kMissing);
            QCOMPARE(m_window->settings(), before);
            return;
        }
        // Remembered before reading, loaded or not; the field names only a
        // profile the controls came from.
        const bool loads = loadCase == Example || loadCase == NewerFormat || loadCase == RulesStopEarly;
        // The path is remembered in every answered case, even when the load fails.
        QCOMPARE(Remembered(ConfigKeys::LastProfilePath), path);
        QCOMPARE(edit("edtLoadPath")->text(), loads ? path : QString());
        const QList<ScriptedPrompts::Message> shown = m_prompts->take();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text,
                 loads ? QStringLiteral("Profile load successed!") : QStringLiteral("Profile load failed!"));
        QCOMPARE(shown[0].caption, kPrompt);
        QCOMPARE(shown[0].flags, 64);
        // A failed load's prompt carries a detail, and a successful one has none.
        QCOMPARE(shown[0].detail.isEmpty(), loads);

        const TIndicatorSettings after = m_window->settings();
        if (loadCase == MissingFile)
            QCOMPARE(shown[0].detail, QStringLiteral("The file \"%1\" does not exist.").arg(path));
        if (loadCase == BrokenThreshold)
            QCOMPARE(shown[0].detail, QStringLiteral("Line 5 of the profile cannot be read: the "
                                                     "threshold of alarm 2 is not a number."));
        if (loadCase == NoSettingsText)
            QCOMPARE(shown[0].detail,
                     QStringLiteral("Not one line of the file is a line of a settings text."));
        // Every failed load and the newer format leave both the settings and the rows shown
        // exactly as they were.
        if (loadCase == NewerFormat || !loads) {
            // A profile failing half-way, after rule 1, changes nothing either.
            QCOMPARE(after, before);
            QCOMPARE(rowsShown(), rowsBefore);
            return;
        }
        // The file's padded fields come back plain: "08.0" becomes "8.0", "-05.5" becomes "-5.5"
        // and "030" becomes "30", which reads "(30 Minutes)".
        QCOMPARE(after.RecordingDays, QStringLiteral("1"));
        QCOMPARE(after.RecordingInterval, QStringLiteral("10"));
        QCOMPARE(after.DelayedStart, QStringLiteral("0"));
        const TAlarmRule& first = after.TemperatureAlarms[0];
        QVERIFY(first.Enabled);
        QCOMPARE(first.Direction, 0);
        QCOMPARE(first.Threshold, QStringLiteral("8.0"));
        QCOMPARE(first.Condition, 0);
        QCOMPARE(first.AlarmTime, QStringLiteral("30"));
        QCOMPARE(control<QLabel>("lblAlarmTime1")->text(), QStringLiteral("(30 Minutes)"));
        // Rule 2 reads back as direction 1, Instantly as condition 1, and its count of 1 as the
        // caption "(1 Time)".
        const TAlarmRule& second = after.TemperatureAlarms[1];
        QVERIFY(second.Enabled);
        QCOMPARE(second.Direction, 1);
        QCOMPARE(second.Threshold, QStringLiteral("-5.5"));
        QCOMPARE(second.Condition, 1);
        QCOMPARE(second.AlarmTime, QStringLiteral("1"));
        QCOMPARE(control<QLabel>("lblAlarmTime2")->text(), QStringLiteral("(1 Time)"));
        // Rows the file does not mention keep their switches and values.
        for (int n = 3; n <= 5; ++n) {
            QCOMPARE(after.TemperatureAlarms[size_t(n - 1)], before.TemperatureAlarms[size_t(n - 1)]);
            QVERIFY(control<QCheckBox>(Row("chkAlarm", n))->isChecked());
        }
    }

    // Maximising widens the temperature alarm panel to its scroll area;
    // restoring brings the designed size back.
    void maximiseAndRestore() { CheckMaximiseAndRestore(m_window); }

    // Escape in a field leaves the window open; only the Close button hides it, without any
    // prompt.
    void escapeKeepsAndCloseCloses()
    {
        edit("edtRecordingDays")->setFocus(Qt::MouseFocusReason);
        TypeKeys(m_window, QStringLiteral("<Esc>"));
        QVERIFY(m_window->isVisible());
        click("btn1");
        QVERIFY(!m_window->isVisible());
        QVERIFY(m_prompts->messages().isEmpty());
    }
};

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this source file.
QTEST_MAIN(TestFrmSysConfig)
#include "test_frmsysconfig.moc"
