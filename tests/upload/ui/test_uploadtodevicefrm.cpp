/*
 * Exercises the upload window as the menu opens it: loading a profile with Select, the round trip
 * of each kind of setting through the editor into SETTING.txt, choosing and remembering the device
 * folder in Config.ini, the checks that keep incomplete or non-recording configurations and
 * non-logger folders from being written, write faults injected at each step of the atomic write,
 * the automatic upload loop driven by plugging scripted or real drives, and the upload history
 * with its local queue for a database that refuses. init builds a fresh ProgramSetup at
 * kFirstClock and opens a window that allows any folder; reopen and openWithDevice rebuild the
 * window so that it rereads Config.ini. Expected bytes come from BuildSettingsText or the worked
 * example with the clock in force, so each comparison checks the window and the writer together.
 * cleanup clears the after-write hook and fails the test on any problem the scripted prompts or
 * dialogs recorded.
 */
#include "GuiTestHelpers.h"
#include "LayoutChecks.h"
#include "LoopLoggers.h"
#include "ProfileTestSupport.h"
#include "ProgramSetup.h"
#include "ScriptedDialogs.h"
#include "ScriptedDrives.h"
#include "ScriptedPrompts.h"
#include "SeededRandom.h"
#include "TestFiles.h"
#include "WorkedExample.h"
#include "accounts/Operator.h"
#include "base/AppDir.h"
#include "base/AtomicFile.h"
#include "base/Clock.h"
#include "base/IniFile.h"
#include "settings/FieldFormats.h"
#include "settings/SettingsText.h"
#include "settings/Workbook.h"
#include "settings/ui/AlarmRows.h"
#include "settings/ui/ConfigEditor.h"
#include "settings/ui/EditorControls.h"
#include "shell/ui/MainWindow.h"
#include "store/AppConfig.h"
#include "store/DataModule.h"
#include "upload/Upload.h"
#include "upload/UploadHistory.h"
#include "upload/UploadQueue.h"
#include "upload/ui/UploadToDeviceFrm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <functional>
#include <memory>

using namespace paramconfig;

using Edit = std::function<void(TIndicatorSettings&)>;

namespace {

// Box texts compared exactly, in the program's own wording.
const QString kLoaded = QStringLiteral("Profile load successed!");
const QString kLoadFailed = QStringLiteral("Profile load failed!");
const QString kUploaded = QStringLiteral("Upload successed!");
const QString kUploadFailed = QStringLiteral("Upload failed!");
const QString kIncomplete =
    QStringLiteral("The parameter is incomplete. Please fill it out and upload again.");
// The title of the folder browser, both when Upload finds no device path and when the device
// Select button is clicked.
const QString kDeviceTitle = QStringLiteral("Please select the Device Directory");
// Default returned by Remembered for an absent key, so that an absent key is distinguishable from
// one stored as an empty string, such as after a cancelled folder browser.
const QString kMissing = QStringLiteral("<missing>");

// Two instants a day apart, so that the time lines of two uploads differ.
const QDateTime kFirstClock(QDate(2025, 12, 9), QTime(9, 30), Qt::UTC);
const QDateTime kSecondClock(QDate(2025, 12, 10), QTime(11, 45, 20), Qt::UTC);

// The lines of a settings text without the time line (which every upload
// writes anew) and the time line alone.
QList<QByteArray> WithoutTimeLine(const QByteArray& bytes)
{
    // Splitting on LF leaves the two CRs at the end of each line and an empty last piece; both are
    // kept, so the comparison still checks the line endings.
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeIf([](const QByteArray& line) { return line.startsWith("time:"); });
    return lines;
}
// Finds the time line of a settings text, so two uploads can be compared on it alone.
QByteArray TimeLine(const QByteArray& bytes)
{
    for (const QByteArray& line : bytes.split('\n')) {
        // Each line ends CR CR LF: "time:X\r\r\n" split on LF gives "time:X\r\r", and chopped(2)
        // leaves "time:X".
        if (line.startsWith("time:"))
            return line.chopped(2); // CR CR
    }
    // No time line gives an empty array, which no expected "time:" line matches, so the test fails
    // visibly.
    return {};
}

// Reads Config.ini afresh on every call, so it shows what the window wrote, not what a window
// cached.
QString Remembered(const QString& key)
{
    return IniFile(AppFilePath(QStringLiteral("Config.ini")))
        .readString(ConfigKeys::PathSection, key, kMissing);
}

// Stores a key before a window opens; windows read Config.ini when they are shown, so the next
// reopen picks it up.
bool Remember(const QString& key, const QString& value)
{
    return WriteConfigString(ConfigKeys::PathSection, key, value);
}

// Hidden and system entries are included, so a temporary file left by a failed atomic write would
// show; only . and .. are left out.
QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// Registers the std::function type so it can be a test data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(Edit)

class TestUploadToDeviceFrm : public QObject
{
    Q_OBJECT

public:
    enum LoadCase {
        Loaded,
        EmptyFile,
        MissingFile,
        BrokenAlarm,
        BrokenDays,
        RandomBytes,
        ControlByte,
        NoSettingsLine,
        Cancelled
    };
    // Registered with the meta-object system so the enum can serve as a test data column.
    Q_ENUM(LoadCase)
    enum Fault { DirectoryRemoved, DirectoryReplacedByFile, DeviceRefuses, DrivePulled, DriveFull };
    Q_ENUM(Fault)
    enum Incomplete { BlankDays, BlankAlarmTime, NoOutputFormat };
    Q_ENUM(Incomplete)

private:
    template <typename T> T* control(const char* name) { return Control<T>(m_window, name); }
    // For names built at run time with arg(); object names here are Latin-1, so the conversion
    // keeps them whole.
    template <typename T> T* control(const QString& name) { return control<T>(name.toLatin1().constData()); }
    QTabWidget* pages() { return control<QTabWidget>("pgc1"); }
    bool tabShown(const char* page)
    {
        // Looks up the page's index in the tab widget, then asks whether that tab is shown.
        return pages()->isTabVisible(pages()->indexOf(control<QWidget>(page)));
    }
    // The settings as the editor holds them now, typed edits included.
    TIndicatorSettings settings() { return m_window->editor()->settings(); }
    QString devicePath() { return control<QLineEdit>("edtDevicePath")->text(); }

    // A fresh window, as the menu opens one: it reads Config.ini when shown.
    // The tests write into temporary folders, which are no logger's drive:
    // the operator allows that on purpose, as they would, unless asked not to.
    void reopen(bool anyFolder = true)
    {
        // Deleting the old window also frees its drive source, which is why m_drives is re-pointed
        // before the move.
        delete m_window;
        auto drives = std::make_unique<ScriptedDrives>();
        m_drives = drives.get();
        m_drives->drives = m_pluggedIn;
        m_window = new TUploadToDeviceFrm(nullptr, std::move(drives));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        if (anyFolder)
            QTest::mouseClick(control<QCheckBox>("chkAnyFolder"), Qt::LeftButton);
        // Confirms the starting state of the box: ticked only when asked, so a window that kept an
        // earlier tick would fail here.
        QCOMPARE(control<QCheckBox>("chkAnyFolder")->isChecked(), anyFolder);
    }
    void loadProfile(const QString& path)
    {
        // Queues the answer and clicks; callers check the resulting boxes themselves.
        m_dialogs->answer(path);
        QTest::mouseClick(control<QPushButton>("btnSelect"), Qt::LeftButton);
    }
    void upload() { QTest::mouseClick(control<QPushButton>("btnUpload"), Qt::LeftButton); }
    // The window with a remembered device directory.
    void openWithDevice(const QString& dir)
    {
        // The path is stored first because the window reads it only when opened.
        QVERIFY(Remember(ConfigKeys::DevicePath, dir));
        reopen();
    }

    // Rows of the upload history, each "target|ok|outcome|sha256|profile".
    QStringList history()
    {
        // Prepending reverses the order RecentUploads returns; the tests expect rows oldest first,
        // as rows[i] is compared with the i-th logger.
        QStringList rows;
        for (const UploadRecord& r : RecentUploads(ZConnection(), 0))
            rows.prepend(QStringList{r.targetPath, r.ok ? QStringLiteral("ok") : QStringLiteral("failed"),
                                     r.outcome, r.sha256, r.profilePath}
                             .join(QLatin1Char('|')));
        return rows;
    }

    // Owned by the test from init to cleanup; they persist across reopen, so requests and prompts
    // from every window of a test accumulate.
    ScriptedPrompts* m_prompts = nullptr;
    ScriptedDialogs* m_dialogs = nullptr;
    ScriptedDrives* m_drives = nullptr; // the open window's
    QList<DriveInfo> m_pluggedIn;       // what the next window finds plugged in
    ProgramSetup* m_setup = nullptr;
    TUploadToDeviceFrm* m_window = nullptr;

private slots:
    // Each test starts with an open window that allows any folder and finds no drives plugged in.
    void init()
    {
        m_prompts = new ScriptedPrompts;
        m_dialogs = new ScriptedDialogs;
        // The program's database, where the uploads are kept.
        m_setup = new ProgramSetup(kFirstClock);
        QVERIFY2(m_setup->ok(), qPrintable(m_setup->error()));
        m_pluggedIn.clear();
        reopen();
    }
    void cleanup()
    {
        delete m_window;
        m_window = nullptr;
        // Clears any hook faultsAfterTheWrite set, so the next test writes without interference.
        SetUploadAfterWriteHook({});
        delete m_setup;
        QVERIFY2(m_dialogs->problems().isEmpty(), qPrintable(m_dialogs->problems()));
        // A problem recorded by a scripted helper, such as a dialog with no queued answer, fails
        // the test here.
        QVERIFY2(m_prompts->problems().isEmpty(), qPrintable(m_prompts->problems()));
        delete m_dialogs;
        delete m_prompts;
    }

    void opensWithTheRememberedPaths_data()
    {
        QTest::addColumn<bool>("remembered");
        QTest::newRow("first use") << false;
        QTest::newRow("both remembered") << true;
    }
    void opensWithTheRememberedPaths()
    {
        // Each row runs the same checks, once with nothing in Config.ini and once with a profile
        // and a device path stored there.
        QFETCH(bool, remembered);
        // A remembered profile is loaded into the controls at once, as "Select"
        // would, but without the success message.
        TIndicatorSettings saved;
        saved.RecordingDays = QStringLiteral("90");
        saved.CollectHumidity = true;
        saved.TemperatureAlarms[0] = Rule(1, QStringLiteral("-18.0"), 0, QStringLiteral("30"));
        const QString profile =
            remembered ? m_setup->files().filePath(QStringLiteral("setting09122025.txt")) : QString();
        const QString device = remembered ? QStringLiteral("/media/logger") : QString();
        if (remembered) {
            // The profile file is built from saved at the first clock, so loading it must give
            // back saved exactly.
            QVERIFY(WriteBytes(profile, BuildSettingsText(saved, kFirstClock)));
            QVERIFY(Remember(ConfigKeys::LastProfilePath, profile));
            QVERIFY(Remember(ConfigKeys::DevicePath, device));
        }
        reopen();
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Upload To Device"));
        // The window opens at its designed client size.
        QCOMPARE(m_window->size(),
                 QSize(TUploadToDeviceFrm::kClientWidth, TUploadToDeviceFrm::kClientHeight));
        QCOMPARE(control<QGroupBox>("grbgrp1")->title(), QStringLiteral("Parameter configuration"));
        // With nothing remembered the editor holds default settings; with a profile remembered it
        // holds saved field for field.
        QCOMPARE(settings(), remembered ? saved : TIndicatorSettings());
        QCOMPARE(control<QLineEdit>("edtLoadPath")->text(), profile);
        QCOMPARE(devicePath(), device);
        // Display only: the operator cannot type a path.
        QVERIFY(!control<QLineEdit>("edtLoadPath")->isEnabled());
        QVERIFY(!control<QLineEdit>("edtDevicePath")->isEnabled());
        QCOMPARE(control<QLabel>("lbl6")->text(), QStringLiteral("Profile file Path"));
        QCOMPARE(control<QLabel>("lbl7")->text(), QStringLiteral("Device Path"));
        QCOMPARE(control<QPushButton>("btnSelect")->text(), QStringLiteral("Select"));
        QCOMPARE(control<QPushButton>("btnSelectDevice")->text(), QStringLiteral("Select"));
        QCOMPARE(control<QPushButton>("btnUpload")->text(), QStringLiteral("Upload To Device"));
        QCOMPARE(control<QPushButton>("btn1")->text(), QStringLiteral("Close"));
        // Both switches of ours start off at every opening.
        QVERIFY(!control<QCheckBox>("chkAutoUpload")->isChecked());
        // This window saves neither a profile nor a workbook.
        for (QPushButton* button : m_window->findChildren<QPushButton*>())
            QVERIFY2(!button->isVisible() || !button->text().startsWith(QLatin1String("Save")),
                     qPrintable(button->text()));
        // A remembered profile loads silently: no box and no file dialog.
        QVERIFY(m_prompts->messages().isEmpty());
        QVERIFY(m_dialogs->requests().isEmpty());

        // What the window shows is what it uploads.
        if (remembered) {
            const QString logger = m_setup->files().filePath(QStringLiteral("logger"));
            QVERIFY(QDir().mkpath(logger));
            QVERIFY(Remember(ConfigKeys::DevicePath, logger));
            reopen();
            upload();
            QCOMPARE(m_prompts->texts(), QStringList{kUploaded});
            QCOMPARE(ReadAll(logger + QStringLiteral("/SETTING.txt")), BuildSettingsText(saved, kFirstClock));
            // The history row ends with the profile path and no " (changed)" suffix, since nothing
            // was edited.
            QVERIFY(history().last().endsWith(QLatin1Char('|') + profile));
        }
    }

    // A remembered profile that can no longer be loaded is neither shown nor
    // half-loaded: the defaults stay, the path goes, and the operator is told
    // once why.
    void rememberedProfileThatFailsIsNotShown_data()
    {
        // An empty value means the file is never written, so the remembered path points at
        // nothing.
        QTest::addColumn<QByteArray>("bytes"); // empty: the file is gone
        QTest::addColumn<QString>("why");
        QTest::newRow("gone") << QByteArray() << QStringLiteral("does not exist");
        // Removing the unit mark from alarm 2's threshold breaks one line in the middle of an
        // otherwise valid file.
        QTest::newRow("broken half-way")
            << WorkedExampleBytes().replace("Alarm 2:below 02.0(C),", "Alarm 2:below 02.0")
            << QStringLiteral("Line 18 of the profile cannot be read");
        // The bytes hold a control character, which the reader rejects with its code in the
        // detail.
        QTest::newRow("an image") << QByteArray("\x89PNG\r\n\x1a\n")
                                  << QStringLiteral("control character 0x1A");
        QTest::newRow("no settings line")
            << QByteArray("notes\r\n")
            << QStringLiteral("Not one line of the file is a line of a settings text.");
    }
    void rememberedProfileThatFailsIsNotShown()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, why);
        const QString profile = m_setup->files().filePath(QStringLiteral("setting09122025.txt"));
        // Only rows with bytes create the file; the "gone" row leaves the path pointing at
        // nothing.
        if (!bytes.isEmpty())
            QVERIFY(WriteBytes(profile, bytes));
        QVERIFY(Remember(ConfigKeys::LastProfilePath, profile));
        reopen();
        const QList<ScriptedPrompts::Message> shown = m_prompts->take();
        // Exactly one box, with the failure's cause in its detail, not in its main text.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, kLoadFailed);
        QCOMPARE(shown.first().flags, 64);
        QVERIFY2(shown.first().detail.contains(why), qPrintable(shown.first().detail));
        // Neither the path nor any value from the broken file is kept: the defaults stay.
        QCOMPARE(control<QLineEdit>("edtLoadPath")->text(), QString());
        QCOMPARE(settings(), TIndicatorSettings());
        // The next opening does not try again.
        QCOMPARE(Remembered(ConfigKeys::LastProfilePath), QString());
        reopen();
        QVERIFY(m_prompts->messages().isEmpty());
    }

    void workedExampleLoadsAndUploadsTheSameFile()
    {
        const QByteArray example = WorkedExampleBytes();
        // Size and line count pin the worked example, so a change to its bytes fails here before
        // the comparisons below.
        QCOMPARE(example.size(), 635);
        QCOMPARE(example.count('\n'), 21);
        const QString profile = m_setup->files().filePath(QStringLiteral("setting09122025.txt"));
        QVERIFY(WriteBytes(profile, example));

        loadProfile(profile);

        // One success box with its caption and flags, and nothing else.
        QCOMPARE(m_prompts->take(),
                 (QList<ScriptedPrompts::Message>{{kLoaded, QStringLiteral("Prompt"), 64}}));
        const FileDialogs::Request& request = m_dialogs->requests().first();
        QCOMPARE(request.kind, FileDialogs::Request::OpenFile);
        QCOMPARE(request.filter, QStringLiteral("Profile(*.txt)"));
        QCOMPARE(request.defaultSuffix, QStringLiteral("txt"));
        // The open dialog proposes no path, filters on profile text files and adds txt when no
        // suffix is typed.
        QVERIFY(request.proposedPath.isEmpty());
        QCOMPARE(control<QLineEdit>("edtLoadPath")->text(), profile);
        // A successful load stores the path as the last profile in Config.ini.
        QCOMPARE(Remembered(ConfigKeys::LastProfilePath), profile);

        TIndicatorSettings expected;
        expected.RecordingDays = QStringLiteral("90");
        expected.RecordingInterval = QStringLiteral("10");
        expected.DelayedStart = QStringLiteral("30");
        expected.OutputCsv = true;
        expected.PdfShowLogo = true;
        expected.PdfShowTimeFormat = true;
        expected.PdfShowDeviceId = true;
        expected.PdfShowTripDescription = true;
        expected.TimeZoneIndex = 40;
        expected.CollectHumidity = true;
        expected.TemperatureAlarms[0] = Rule(0, QStringLiteral("8.0"), 0, QStringLiteral("30"));
        expected.TemperatureAlarms[1] = Rule(1, QStringLiteral("2.0"), 0, QStringLiteral("60"));
        expected.TemperatureAlarms[2] = Rule(0, QStringLiteral("25.0"), 1, QStringLiteral("1"));
        expected.HumidityAlarms[0] = Rule(0, QStringLiteral("80.0"), 0, QStringLiteral("120"));
        // SettingsDifferences names each field that differs, so a failure lists them instead of
        // only saying the structs differ.
        const QStringList diff = SettingsDifferences(settings(), expected);
        QVERIFY2(diff.isEmpty(), qPrintable(diff.join(QLatin1Char('\n'))));

        // What the handlers made of it: rule 4 shown but off, captions, tabs.
        QVERIFY(control<QCheckBox>("chkAlarm4")->isVisible());
        QVERIFY(!control<QCheckBox>("chkAlarm4")->isChecked());
        QVERIFY(!control<QLineEdit>("edtAlarmTemperature4")->isEnabled());
        QVERIFY(!control<QCheckBox>("chkAlarm5")->isVisible());
        QVERIFY(control<QLineEdit>("edtAlarmTemperature3")->isEnabled());
        // With a Rule's third argument 0 the time is minutes, shown as hours when whole: 30 stays
        // 30 Minutes, 60 becomes 1 Hours and 120 becomes 2 Hours; with 1 it is a count, so 1
        // becomes 1 Time.
        QCOMPARE(control<QLabel>("lblAlarmTime1")->text(), QStringLiteral("(30 Minutes)"));
        QCOMPARE(control<QLabel>("lblAlarmTime2")->text(), QStringLiteral("(1 Hours)"));
        QCOMPARE(control<QLabel>("lblAlarmTime3")->text(), QStringLiteral("(1 Time)"));
        QCOMPARE(control<QLabel>("lblAlarmTime1_HU")->text(), QStringLiteral("(2 Hours)"));
        // Both the temperature and humidity pages are shown because the file collects both, and
        // the temperature page is the current one.
        QVERIFY(tabShown("ts1"));
        QVERIFY(tabShown("ts2"));
        QCOMPARE(pages()->currentWidget(), control<QWidget>("ts1"));
        QVERIFY(control<RadioGroup>("rgTimeFormat")->isEnabled());
        QVERIFY(control<QLineEdit>("edtDelayedStart")->isEnabled());

        // Uploading it again gives the same file but for the time of this upload.
        SetFixedClock(kSecondClock);
        openWithDevice(m_setup->files().path());
        loadProfile(profile);
        upload();
        QCOMPARE(m_prompts->texts(), (QStringList{kLoaded, kUploaded}));
        QCOMPARE(ReadAll(m_setup->files().filePath(QStringLiteral("SETTING.txt"))),
                 WorkedExampleBytes("time:" + LoggerTimeText(kSecondClock, 40).toLatin1()));
    }

    void roundTripThroughTheWindow_data()
    {
        QTest::addColumn<Edit>("edit");
        // Every row holds an Edit applied to default settings, so each row differs from the
        // defaults only in what it names.
        const auto row = [](const char* name, Edit edit) { QTest::newRow(name) << edit; };
        row("defaults", [](TIndicatorSettings&) {});
        row("all PDF items", [](TIndicatorSettings& s) {
            s.OutputCsv = true;
            s.PdfShowLogo = s.PdfShowDevice = s.PdfShowTimeFormat = s.PdfShowUrl = true;
            s.PdfShowUsbName = s.PdfShowDeviceId = s.PdfShowTripDescription = true;
            s.PdfLogo = QStringLiteral("Cold Chain Ltd");
            s.PdfDevice = QStringLiteral("Reefer 12");
            s.PdfTimeFormat = 1;
            s.PdfUrl = QStringLiteral("www.example.org/track");
            s.PdfUsbName = QStringLiteral("LOGGER-7");
            s.PdfDeviceId = QStringLiteral("ZX-0099");
            s.PdfTripDescription = QStringLiteral("Rotterdam to Genoa, pallets 1-12: keep at 2-8 C.");
        });
        row("header texts longer than can be typed", [](TIndicatorSettings& s) {
            // A profile edited by hand: loading must not cut what typing could not enter.
            s.PdfShowLogo = s.PdfShowDeviceId = s.PdfShowTripDescription = true;
            s.PdfLogo = QStringLiteral("Cold Chain Logistics International Ltd.");
            s.PdfDeviceId = QStringLiteral("LOGGER-000123456");
            s.PdfTripDescription = QString(120, QLatin1Char('t'));
        });
        row("PDF only, no header texts", [](TIndicatorSettings& s) { s.OutputCsv = false; });
        row("CSV only", [](TIndicatorSettings& s) {
            s.OutputPdf = false;
            s.OutputCsv = true;
            s.PdfShowLogo = true; // does not count while PDF is off
        });
        row("humidity only", [](TIndicatorSettings& s) {
            s.CollectTemperature = false;
            s.CollectHumidity = true;
            s.HumidityAlarms[0] = Rule(1, QStringLiteral("35.5"), 1, QStringLiteral("4"));
            s.HumidityAlarms[1] = Rule(0, QStringLiteral("99.9"), 0, QStringLiteral("90"));
        });
        row("eight rules in both sets", [](TIndicatorSettings& s) {
            s.CollectHumidity = true;
            // Temperature thresholds run -40.0, -22.5, … up to 82.5 in steps of 17.5, with times
            // 0, 250, … 1750; humidity thresholds run 10.0 up to 87.7 in steps of 11.1.
            for (int i = 0; i < 8; ++i) {
                s.TemperatureAlarms[i] = Rule(i % 2, QString::number(-40 + 17.5 * i, 'f', 1), (i / 2) % 2,
                                              QString::number(i * 250));
                s.HumidityAlarms[i] =
                    Rule((i + 1) % 2, QString::number(10 + 11.1 * i, 'f', 1), i % 2, QString::number(i + 1));
            }
            // The eighth rule's time carries a thousands separator, as does 1,440 in the
            // Fahrenheit row, so the separator is checked to survive the round trip.
            s.TemperatureAlarms[7].AlarmTime = QStringLiteral("10,000");
        });
        row("unit F", [](TIndicatorSettings& s) {
            s.TemperatureUnit = 1;
            s.TemperatureAlarms[0] = Rule(0, QStringLiteral("212.0"), 0, QStringLiteral("60"));
            s.TemperatureAlarms[1] = Rule(1, QStringLiteral("-148.0"), 1, QStringLiteral("2"));
            s.TemperatureAlarms[2] = Rule(0, QStringLiteral("46.4"), 0, QStringLiteral("1,440"));
        });
        // One row per zone index, named by the zone's own text; these indices include the first
        // one and three adjacent ones.
        for (const int zone : {0, 23, 24, 25, 48}) {
            const QByteArray name = "time zone " + TimeZoneText(zone).toLatin1();
            QTest::newRow(name.constData())
                << Edit([zone](TIndicatorSettings& s) { s.TimeZoneIndex = zone; });
        }
        row("manual stop, Russian, single use", [](TIndicatorSettings& s) {
            s.StopMode = 0;
            s.Language = 0;
            s.TimesOfUse = 0;
        });
        // The row's name states the expectation: a delay of 0 loads back with the delay off, and
        // the round trip keeps what the window writes.
        row("delay on with 0 (comes back off)",
            [](TIndicatorSettings& s) { s.DelayedStart = QStringLiteral("0"); });
        row("no delay", [](TIndicatorSettings& s) {
            s.DelayEnabled = false;
            s.DelayedStart = QStringLiteral("45");
        });
        row("largest numbers", [](TIndicatorSettings& s) {
            s.RecordingDays = QStringLiteral("400");
            s.RecordingInterval = QStringLiteral("99");
            s.DelayedStart = QStringLiteral("999");
        });
    }
    // One settings value goes through the window twice: into a first folder from the editor, then
    // loaded from that file and uploaded to a second folder at a later time.
    void roundTripThroughTheWindow()
    {
        QFETCH(Edit, edit);
        TIndicatorSettings s;
        edit(s);
        QTemporaryDir first;
        QTemporaryDir second;

        openWithDevice(first.path());
        // Loaded straight into the editor, with no file and no box, so the first upload writes s
        // exactly as BuildSettingsText does at the first clock.
        m_window->editor()->load(s);
        upload();
        const QByteArray written = ReadAll(first.filePath(QStringLiteral("SETTING.txt")));
        QCOMPARE(written, BuildSettingsText(s, kFirstClock));

        SetFixedClock(kSecondClock);
        openWithDevice(second.path());
        // The file just written is loaded as a profile, which proves the window reads back every
        // line it writes.
        loadProfile(first.filePath(QStringLiteral("SETTING.txt")));
        upload();
        const QByteArray again = ReadAll(second.filePath(QStringLiteral("SETTING.txt")));

        // The first upload had no load box, hence an upload, a load and another upload.
        QCOMPARE(m_prompts->texts(), (QStringList{kUploaded, kLoaded, kUploaded}));
        // All lines but the time line match, and the time line shows the second clock in the row's
        // own time zone.
        QCOMPARE(WithoutTimeLine(again), WithoutTimeLine(written));
        QCOMPARE(TimeLine(again), "time:" + LoggerTimeText(kSecondClock, s.TimeZoneIndex).toLatin1());
    }

    void fahrenheitProfileConvertsWhatIsShownFirst_data()
    {
        // Threshold of alarm row 5, which the file does not mention, so the window must convert it
        // to the file's unit itself.
        QTest::addColumn<QString>("hiddenThreshold"); // row 5, not in the file
        QTest::addColumn<QString>("converted");
        QTest::addColumn<QStringList>("messages");
        // 10 °C becomes 10 × 9 / 5 + 32 = 50.0 °F.
        QTest::newRow("number") << QStringLiteral("10") << QStringLiteral("50.0") << QStringList{kLoaded};
        // Only pasting puts such a text there; it is named, not silently kept
        // in the wrong unit.
        QTest::newRow("pasted letters") << QStringLiteral("abc") << QStringLiteral("abc")
                                        << QStringList{NotANumberMessage(QStringLiteral("abc")), kLoaded};
    }
    void fahrenheitProfileConvertsWhatIsShownFirst()
    {
        QFETCH(QString, hiddenThreshold);
        QFETCH(QString, converted);
        QFETCH(QStringList, messages);
        TIndicatorSettings f;
        f.TemperatureUnit = 1;
        f.TemperatureAlarms[0] = Rule(0, QStringLiteral("46.4"), 0, QStringLiteral("30"));
        f.TemperatureAlarms[1] = Rule(1, QStringLiteral("35.6"), 1, QStringLiteral("3"));
        const QString profile = m_setup->files().filePath(QStringLiteral("f.txt"));
        QVERIFY(WriteBytes(profile, BuildSettingsText(f, kFirstClock)));
        // Thresholds already in the window, in C.
        control<QLineEdit>("edtAlarmTemperature1")->setText(QStringLiteral("100"));
        control<QLineEdit>("edtAlarmTemperature5")->setText(hiddenThreshold);

        loadProfile(profile);

        QCOMPARE(m_prompts->texts(), messages);
        // Unit F is selected and every temperature row's unit label follows.
        QCOMPARE(control<RadioGroup>("rgUnit")->itemIndex(), 1);
        for (int n = 1; n <= 8; ++n)
            QCOMPARE(control<QLabel>(QStringLiteral("lblAlarm%1").arg(n))->text(), QStringLiteral("F"));
        // The threshold spinner range becomes -148 to 212 °F, the Fahrenheit values of -100 and
        // 100 °C (-100 × 1.8 + 32 and 100 × 1.8 + 32).
        QCOMPARE(control<UpDown>("udAlarmTemperature1")->minimum(), -148);
        QCOMPARE(control<UpDown>("udAlarmTemperature1")->maximum(), 212);
        // The file's thresholds as written; the one it leaves out converted.
        QCOMPARE(control<QLineEdit>("edtAlarmTemperature1")->text(), QStringLiteral("46.4"));
        QCOMPARE(control<QLineEdit>("edtAlarmTemperature2")->text(), QStringLiteral("35.6"));
        // A number is converted; text that is not a number is left as it was, named in a box of
        // its own before the load box.
        QCOMPARE(control<QLineEdit>("edtAlarmTemperature5")->text(), converted);
        QCOMPARE(control<QLabel>("lblAlarmTime2")->text(), QStringLiteral("(3 Times)"));
        // Humidity rows keep their own unit label.
        QCOMPARE(control<QLabel>("lblAlarm1_HU")->text(), QStringLiteral("RH%"));
    }

    // "Select" loads a profile whole or not at all. A window in use (an
    // earlier profile, then the operator's own changes) meets each kind of
    // file; after a failure the editor and the path field hold exactly what
    // they held, and "Upload To Device" writes that.
    void loadOutcomes_data()
    {
        QTest::addColumn<LoadCase>("loadCase");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("why"); // the failure's detail
        // An empty file holds no faulty line, so it counts as loaded; every other broken file
        // fails with a detail naming its cause.
        QTest::newRow("empty file") << EmptyFile << QStringList{kLoaded} << QString();
        QTest::newRow("missing file")
            << MissingFile << QStringList{kLoadFailed} << QStringLiteral("typed name.txt\" does not exist.");
        QTest::newRow("alarm line cut short")
            << BrokenAlarm << QStringList{kLoadFailed}
            << QStringLiteral(
                   "Line 18 of the profile cannot be read: the threshold of temperature alarm 2 has no "
                   "unit mark.");
        QTest::newRow("days not a number")
            << BrokenDays << QStringList{kLoadFailed}
            << QStringLiteral("Line 13 of the profile cannot be read: the number of recording days is not a "
                              "whole number.");
        QTest::newRow("random bytes")
            << RandomBytes << QStringList{kLoadFailed} << QStringLiteral(", which no settings text holds.");
        QTest::newRow("a NUL byte after the last alarm")
            << ControlByte << QStringList{kLoadFailed}
            << QStringLiteral("Line 22 of the profile cannot be read: it holds the control character 0x00, "
                              "which no settings text holds.");
        QTest::newRow("text without one settings line")
            << NoSettingsLine << QStringList{kLoadFailed}
            << QStringLiteral("Not one line of the file is a line of a settings text.");
        // A cancelled dialog shows no box at all.
        QTest::newRow("dialog cancelled") << Cancelled << QStringList() << QString();
    }
    void loadOutcomes()
    {
        QFETCH(LoadCase, loadCase);
        QFETCH(QStringList, messages);
        QFETCH(QString, why);
        // The earlier profile is remembered, so the new window opens with it loaded, as a window
        // already in use would be.
        const QString earlier = m_setup->files().filePath(QStringLiteral("earlier.txt"));
        QVERIFY(WriteBytes(earlier, BuildSettingsText(TIndicatorSettings(), kFirstClock)));
        QVERIFY(Remember(ConfigKeys::LastProfilePath, earlier));
        QTemporaryDir device;
        openWithDevice(device.path());
        // A window in use: alarms on in both sets, other days typed.
        QTest::mouseClick(control<QCheckBox>("chkHumidity"), Qt::LeftButton);
        QTest::mouseClick(control<QCheckBox>("chkAlarm1"), Qt::LeftButton);
        QTest::mouseClick(control<QCheckBox>("chkAlarm2"), Qt::LeftButton);
        // The humidity page is made current so that its alarm box is visible and can be clicked.
        pages()->setCurrentIndex(pages()->indexOf(control<QWidget>("ts2")));
        QTest::mouseClick(control<QCheckBox>("chkAlarm1_HU"), Qt::LeftButton);
        auto* days = control<QLineEdit>("edtRecordingDays");
        days->setFocus(Qt::MouseFocusReason);
        // The days field is selected whole before the key, so the 5 replaces the old value instead
        // of joining it.
        days->selectAll();
        QTest::keyClick(days, Qt::Key_5);
        // Snapshot of the window in use; every failure case must leave the editor equal to it.
        const TIndicatorSettings before = settings();
        QCOMPARE(before.RecordingDays, QStringLiteral("5"));
        QVERIFY(before.CollectHumidity);
        QVERIFY(before.TemperatureAlarms[1].Enabled);
        QVERIFY(before.HumidityAlarms[0].Enabled);

        QString profile = m_setup->files().filePath(QStringLiteral("profile.txt"));
        switch (loadCase) {
        case EmptyFile:
            QVERIFY(WriteBytes(profile, QByteArray()));
            break;
        case MissingFile:
            profile = m_setup->files().filePath(QStringLiteral("typed name.txt"));
            break;
        case BrokenAlarm:
            QVERIFY(WriteBytes(profile,
                               WorkedExampleBytes().replace("Alarm 2:below 02.0(C),", "Alarm 2:below 02.0")));
            break;
        case BrokenDays:
            QVERIFY(WriteBytes(
                profile, WorkedExampleBytes().replace("Recording days:090days", "Recording days:9x9days")));
            break;
        case RandomBytes: {
            // A fixed seed gives the same 3000 bytes on every run, so a failure can be repeated.
            SeededRandom random(18);
            QByteArray bytes(3000, '\0');
            for (char& c : bytes)
                c = char(random.below(256));
            QVERIFY(WriteBytes(profile, bytes));
            break;
        }
        case ControlByte:
            // Every line the reader needs is fine; the fault is after them.
            QVERIFY(WriteBytes(profile, WorkedExampleBytes() + QByteArray("trailing\0text\r\n", 15)));
            break;
        case NoSettingsLine:
            QVERIFY(WriteBytes(profile, "Dear customer,\r\nplease find the settings attached.\r\n"));
            break;
        default:
            break;
        }
        // Cancelled queues a cancel; every other case answers with the path, even when that file
        // does not exist.
        if (loadCase == Cancelled)
            m_dialogs->cancelNext();
        else
            m_dialogs->answer(profile);
        QTest::mouseClick(control<QPushButton>("btnSelect"), Qt::LeftButton);

        QCOMPARE(m_prompts->texts(), messages);
        for (const ScriptedPrompts::Message& m : m_prompts->messages()) {
            QCOMPARE(m.flags, 64);
            // Each box has the same flags; the detail ends with the expected cause, or is empty
            // when none is expected.
            QVERIFY2(why.isEmpty() ? m.detail.isEmpty() : m.detail.endsWith(why), qPrintable(m.detail));
        }
        m_prompts->clear();
        // Only the empty file replaces the window's content; every other case must leave it as
        // before.
        const bool loaded = loadCase == EmptyFile;
        QCOMPARE(control<QLineEdit>("edtLoadPath")->text(), loaded ? profile : earlier);
        // Remembered even when it fails, as the program always has.
        QCOMPARE(Remembered(ConfigKeys::LastProfilePath), loadCase == Cancelled ? earlier : profile);

        // The empty file carries no settings lines, so the alarm part is reset, temperature is
        // switched off and the humidity page hidden.
        if (loaded) {
            // Nothing recognised: the alarm part reset, temperature switched off.
            QVERIFY(!control<QCheckBox>("chkTemperature")->isChecked());
            QVERIFY(!control<RadioGroup>("rgUnit")->isEnabled());
            QVERIFY(!control<QCheckBox>("chkHumidity")->isChecked());
            QVERIFY(!tabShown("ts1"));
            QVERIFY(!tabShown("ts2"));
            QVERIFY(!control<QCheckBox>("chkAlarm1")->isChecked());
            QVERIFY(!control<QCheckBox>("chkAlarm2")->isVisible());
            QCOMPARE(m_window->editor()->alarms(SettingsField::Temperature).visibleRows(), 1);
            // The days field keeps the 5 typed earlier, since the empty file has no days line to
            // replace it.
            QCOMPARE(days->text(), QStringLiteral("5"));
            // A logger that records nothing is never written.
            upload();
            QCOMPARE(m_prompts->texts(),
                     QStringList{
                         QStringLiteral("Please choose at least one record type: Temperature or Humidity!")});
            QCOMPARE(Entries(device.path()), QStringList());
            return;
        }
        // Exactly what the window held, as the operator left it.
        QCOMPARE(settings(), before);
        QVERIFY(control<QCheckBox>("chkAlarm2")->isChecked());
        QCOMPARE(m_window->editor()->alarms(SettingsField::Temperature).visibleRows(), 3);
        QVERIFY(tabShown("ts1"));
        QVERIFY(tabShown("ts2"));
        // The failed load changed nothing, so the upload writes the window's state from before the
        // attempt.
        upload();
        QCOMPARE(m_prompts->texts(), QStringList{kUploaded});
        QCOMPARE(ReadAll(QDir(device.path()).filePath(QStringLiteral("SETTING.txt"))),
                 BuildSettingsText(before, kFirstClock));
    }

    void firstUseAsksForTheDeviceAndRemembersIt()
    {
        // A fresh setup has no Config.ini, so nothing points at a device yet.
        QVERIFY(!QFile::exists(AppFilePath(QStringLiteral("Config.ini"))));
        QVERIFY(devicePath().isEmpty());
        control<QLineEdit>("edtRecordingDays")->setText(QStringLiteral("30"));
        m_dialogs->answer(m_setup->files().path());

        // With no device path the upload first opens the folder browser; its answer becomes the
        // target.
        upload();

        QCOMPARE(m_dialogs->requests().size(), 1);
        QCOMPARE(m_dialogs->requests().first().kind, FileDialogs::Request::ChooseFolder);
        QCOMPARE(m_dialogs->requests().first().title, kDeviceTitle);
        QVERIFY(m_dialogs->requests().first().proposedPath.isEmpty());
        QCOMPARE(m_prompts->take(),
                 (QList<ScriptedPrompts::Message>{{kUploaded, QStringLiteral("Prompt"), 64}}));
        const QString target = m_setup->files().filePath(QStringLiteral("SETTING.txt"));
        // The written file matches the window's settings, the days typed above included.
        QCOMPARE(ReadAll(target), BuildSettingsText(settings(), kFirstClock));
        QCOMPARE(devicePath(), m_setup->files().path());
        // The chosen folder is both shown in the field and stored in Config.ini.
        QCOMPARE(Remembered(ConfigKeys::DevicePath), m_setup->files().path());

        // The next opening shows it and writes at once.
        reopen();
        QCOMPARE(devicePath(), m_setup->files().path());
        control<QLineEdit>("edtRecordingDays")->setText(QStringLiteral("31"));
        upload();
        // Still one request in total: the reopened window writes to the remembered folder without
        // asking.
        QCOMPARE(m_dialogs->requests().size(), 1);
        QCOMPARE(m_prompts->texts(), QStringList{kUploaded});
        QCOMPARE(ReadAll(target), BuildSettingsText(settings(), kFirstClock));
        // The window stays as it was, for the next logger.
        QVERIFY(m_window->isVisible());
        QCOMPARE(settings().RecordingDays, QStringLiteral("31"));
    }

    void cancelledFolderBrowserOnUploadWritesNothing()
    {
        m_dialogs->cancelNext();
        upload();
        QCOMPARE(m_dialogs->requests().size(), 1);
        QVERIFY(m_prompts->messages().isEmpty());
        // A cancelled browser leaves the path empty and writes nothing.
        QVERIFY(devicePath().isEmpty());
        // The empty choice is remembered as such, as after any use of the browser.
        QCOMPARE(Remembered(ConfigKeys::DevicePath), QString());
        QCOMPARE(Entries(m_setup->files().path()), QStringList());
    }

    void selectDevice_data()
    {
        QTest::addColumn<QString>("before"); // remembered, shown at opening
        QTest::addColumn<bool>("choose");
        QTest::newRow("chosen") << QStringLiteral("/media/old logger") << true;
        QTest::newRow("cancelled keeps the path") << QStringLiteral("/media/old logger") << false;
        QTest::newRow("cancelled, nothing remembered") << QString() << false;
    }
    void selectDevice()
    {
        // Before is the path stored before opening; choose decides whether the browser is answered
        // or cancelled.
        QFETCH(QString, before);
        QFETCH(bool, choose);
        if (!before.isEmpty())
            openWithDevice(before);
        if (choose)
            m_dialogs->answer(m_setup->files().path());
        else
            m_dialogs->cancelNext();

        QTest::mouseClick(control<QPushButton>("btnSelectDevice"), Qt::LeftButton);

        QCOMPARE(m_dialogs->requests().first().kind, FileDialogs::Request::ChooseFolder);
        QCOMPARE(m_dialogs->requests().first().title, kDeviceTitle);
        // Choosing replaces both the shown and the stored path; cancelling keeps whatever was
        // there, including nothing.
        const QString expected = choose ? m_setup->files().path() : before;
        QCOMPARE(devicePath(), expected);
        QCOMPARE(Remembered(ConfigKeys::DevicePath), expected);
        QVERIFY(m_prompts->messages().isEmpty());
        // Selecting a device writes no file into it.
        QCOMPARE(Entries(m_setup->files().path()), QStringList());
    }

    void driveRootWithItsSeparator()
    {
        // A path ending in a separator, as a drive root is written.
        const QString root = m_setup->files().path() + QLatin1Char('/');
        openWithDevice(root);
        QCOMPARE(devicePath(), root);
        upload();
        QCOMPARE(m_prompts->texts(), QStringList{kUploaded});
        // The file lands in the folder itself, with nothing else beside it.
        QCOMPARE(Entries(m_setup->files().path()), QStringList{QStringLiteral("SETTING.txt")});
        QCOMPARE(ReadAll(m_setup->files().filePath(QStringLiteral("SETTING.txt"))),
                 BuildSettingsText(settings(), kFirstClock));
        // The path is stored exactly as given, trailing separator and all.
        QCOMPARE(Remembered(ConfigKeys::DevicePath), root);
    }

    void incompleteConfigurationIsNeverWritten_data()
    {
        QTest::addColumn<Incomplete>("fault");
        QTest::addColumn<bool>("deviceKnown");
        // The widget expected to have focus after the refusal; an empty value means focus stays on
        // the Upload button.
        QTest::addColumn<QByteArray>("focused"); // empty: focus stays where it was
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("blank days, device remembered")
            << BlankDays << true << QByteArray("edtRecordingDays") << QStringList{kIncomplete};
        QTest::newRow("blank alarm time, no device yet")
            << BlankAlarmTime << false << QByteArray("edtAlarmTime1") << QStringList{kIncomplete};
        QTest::newRow("no output format")
            << NoOutputFormat << true << QByteArray()
            << QStringList{QStringLiteral("Please choose at least one output format!"), kIncomplete};
    }
    void incompleteConfigurationIsNeverWritten()
    {
        QFETCH(Incomplete, fault);
        QFETCH(bool, deviceKnown);
        QFETCH(QByteArray, focused);
        QFETCH(QStringList, messages);
        const QString ini = AppFilePath(QStringLiteral("Config.ini"));
        // Without a device stored no Config.ini exists, and the refused upload must not create
        // one.
        if (deviceKnown)
            openWithDevice(m_setup->files().path());
        // The file's bytes before the attempt, compared afterwards so that the refusal is shown to
        // leave Config.ini untouched.
        const QByteArray iniBefore = ReadAll(ini);
        switch (fault) {
        case BlankDays:
            control<QLineEdit>("edtRecordingDays")->clear();
            break;
        case BlankAlarmTime:
            // Set programmatically so the alarm row is on but its time field is blank.
            control<QCheckBox>("chkAlarm1")->setChecked(true);
            control<QLineEdit>("edtAlarmTime1")->clear();
            break;
        case NoOutputFormat:
            control<QCheckBox>("chkPDF")->setChecked(false);
            break;
        }
        // Focus is put on the button first, so a move of focus afterwards comes from the refusal.
        control<QPushButton>("btnUpload")->setFocus();
        QWidget* before = m_window->focusWidget();

        upload();

        QCOMPARE(m_prompts->texts(), messages);
        QCOMPARE(m_prompts->messages().last().caption, QStringLiteral("Prompt"));
        QCOMPARE(m_prompts->messages().last().flags, 64);
        // Blank days and blank alarm time move focus to the blank field; a missing format leaves
        // focus on the button.
        QCOMPARE(m_window->focusWidget(), focused.isEmpty() ? before : control<QWidget>(focused.constData()));
        // The refusal comes before any folder browser, even when no device is known.
        QVERIFY(m_dialogs->requests().isEmpty());
        QCOMPARE(Entries(m_setup->files().path()), QStringList());
        QCOMPARE(QFile::exists(ini), deviceKnown);
        QCOMPARE(ReadAll(ini), iniBefore);
    }

    void writeFaults_data()
    {
        QTest::addColumn<Fault>("fault");
        // Each detail holds the system's text for the injected error, after "could not be written"
        // where the write itself fails.
        QTest::addColumn<QString>("why"); // what the message's detail says
        QTest::newRow("directory removed")
            << DirectoryRemoved << QStringLiteral("check that the drive is still connected");
        QTest::newRow("directory replaced by a file")
            << DirectoryReplacedByFile << QStringLiteral("is a file, not a folder");
        // A device that fails as it is written, whoever runs the program (the
        // superuser writes into a read-only folder; the settings text's own
        // test shows what a really read-only folder is told).
        QTest::newRow("device refuses the file")
            << DeviceRefuses << QStringLiteral("could not be written: Permission denied");
        QTest::newRow("drive pulled before the rename")
            << DrivePulled << QStringLiteral("could not be written: Input/output error");
        QTest::newRow("drive full") << DriveFull << QStringLiteral("could not be written: File too large");
    }
    void writeFaults()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, why);
        const QString device = m_setup->files().filePath(QStringLiteral("logger"));
        const QString target = device + QStringLiteral("/SETTING.txt");
        // The file left from an earlier trip; after an injected fault it must still be there,
        // unchanged and alone in the folder.
        const QByteArray old("settings of the last trip\r\n");
        QVERIFY(QDir().mkpath(device));
        QVERIFY(WriteBytes(target, old));
        openWithDevice(device);
        // A changed alarm makes the new file differ from the default, so the final retry is shown
        // to write these values.
        control<QCheckBox>("chkAlarm1")->setChecked(true);
        control<QLineEdit>("edtAlarmTemperature1")->setText(QStringLiteral("-18"));
        const TIndicatorSettings before = settings();

        switch (fault) {
        case DirectoryRemoved:
            QVERIFY(QDir(device).removeRecursively());
            break;
        case DirectoryReplacedByFile:
            QVERIFY(QDir(device).removeRecursively());
            // A plain file now stands where the device folder was.
            QVERIFY(WriteBytes(device, "not a directory"));
            break;
        case DeviceRefuses:
            // Each injected fault fails the named step of the next atomic write of SETTING.txt
            // with the given errno.
            FailNextAtomicWrite(AtomicWriteStep::Open, EACCES, QStringLiteral("SETTING.txt"));
            break;
        case DrivePulled:
            FailNextAtomicWrite(AtomicWriteStep::Rename, EIO, QStringLiteral("SETTING.txt"));
            break;
        case DriveFull:
            // The logger's drive alone is full: the computer's disk takes the
            // note of the upload made before the device is written.
            FailNextAtomicWrite(AtomicWriteStep::Write, EFBIG, QStringLiteral("SETTING.txt"));
            break;
        }

        upload();

        const QList<ScriptedPrompts::Message> shown = m_prompts->take();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, kUploadFailed);
        QCOMPARE(shown.first().caption, QStringLiteral("Prompt"));
        QCOMPARE(shown.first().flags, 64);
        // The message stays the program's own; the detail says why.
        QVERIFY2(shown.first().detail.contains(why), qPrintable(shown.first().detail));
        // Both folder cases leave no folder to look into, so the old file's survival is checked
        // only for the injected faults.
        if (fault != DirectoryRemoved && fault != DirectoryReplacedByFile) {
            QCOMPARE(ReadAll(target), old);
            QCOMPARE(Entries(device), QStringList{QStringLiteral("SETTING.txt")});
        }
        // The window keeps everything for another try.
        QVERIFY(m_window->isVisible());
        QCOMPARE(settings(), before);
        QCOMPARE(devicePath(), device);
        QCOMPARE(Remembered(ConfigKeys::DevicePath), device);
        QVERIFY(m_dialogs->requests().isEmpty());

        // The logger back in place, the same click succeeds.
        if (QFileInfo(device).isFile())
            QVERIFY(QFile::remove(device));
        QVERIFY(QDir().mkpath(device));
        // The same click now succeeds and writes the values held since before the fault.
        upload();
        QCOMPARE(m_prompts->texts(), QStringList{kUploaded});
        QCOMPARE(ReadAll(target), BuildSettingsText(before, kFirstClock));
    }

    void menuEntryOpensTheWindow()
    {
        TFrmMain main;
        QString opened;
        QString device;
        QVERIFY(Remember(ConfigKeys::DevicePath, m_setup->files().path()));
        // The modal run ends from inside: close whatever window it opened.
        QTimer::singleShot(0, this, [&opened, &device] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                if (qobject_cast<TUploadToDeviceFrm*>(modal)) {
                    opened = modal->windowTitle();
                    device = Control<QLineEdit>(modal, "edtDevicePath")->text();
                }
                // Any modal window is closed, so an unexpected one cannot hold up the test.
                modal->close();
            }
        });
        Control<QAction>(&main, "UploadToDevice1")->trigger();
        QCOMPARE(opened, QStringLiteral("Upload To Device"));
        QCOMPARE(device, m_setup->files().path());
        // No upload window is left as a child of the main window after it closes.
        QVERIFY(main.findChildren<TUploadToDeviceFrm*>().isEmpty()); // freed after closing
    }

    void escapeDoesNotCloseTheWindow()
    {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        // Escape is sent with focus in an edit, a check box and a button; the window stays visible
        // in each case.
        for (const char* name : {"edtRecordingDays", "chkPDF", "btnUpload"}) {
            control<QWidget>(name)->setFocus(Qt::MouseFocusReason);
            QCOMPARE(m_window->focusWidget(), control<QWidget>(name));
            TypeKeys(m_window, QStringLiteral("<Esc>"));
            QVERIFY2(m_window->isVisible(), name);
        }
    }

    // Maximising widens the temperature alarm panel to its scroll area and
    // keeps the bottom panel under the tabs; restoring brings the designed
    // size back.
    void maximiseAndRestore()
    {
        // The helper's checks cannot stop this function, so a failure it recorded is looked up
        // here and the test returns early.
        CheckMaximiseAndRestore(m_window);
        if (QTest::currentTestFailed())
            return;
        m_window->showMaximized();
        QTRY_VERIFY(m_window->isMaximized());
        // Maximised, the pnl2 panel is wider than 300 pixels.
        QVERIFY(control<QWidget>("pnl2")->width() > 300);
        m_window->showNormal();
    }

    // "Save As Profile" and "Save As Excel" are carried but never shown; they
    // save the temperature-only workbook.
    void neverShownSaveButtons_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<bool>("complete");
        QTest::newRow("save as profile") << QByteArray("btnSave") << true;
        QTest::newRow("save as profile, incomplete") << QByteArray("btnSave") << false;
        QTest::newRow("save as excel, unchecked") << QByteArray("btnSaveExcel") << false;
    }
    void neverShownSaveButtons()
    {
        QFETCH(QByteArray, button);
        QFETCH(bool, complete);
        auto* save = control<QPushButton>(button.constData());
        QCOMPARE(save->text(),
                 button == "btnSave" ? QStringLiteral("Save As Profile") : QStringLiteral("Save As Excel"));
        QVERIFY(!save->isVisible());
        // The workbook template is copied into the program folder, since both buttons write a
        // workbook from it.
        QVERIFY(m_setup->appDir().copyFromBuild(QString::fromLatin1(kWorkbookTemplateName)));
        const QString text = m_setup->files().filePath(QStringLiteral("profile.txt"));
        const QString book = m_setup->files().filePath(QStringLiteral("profile.xlsx"));
        const bool profile = button == "btnSave";
        // A complete profile save asks for the text file and then for the workbook; an incomplete
        // one asks for nothing.
        if (profile && complete)
            m_dialogs->answer(text);
        // The Excel button asks for the workbook path alone.
        if (complete || !profile)
            m_dialogs->answer(book);
        control<QCheckBox>("chkAlarm1")->setChecked(true);
        control<QLineEdit>("edtAlarmTemperature1")->setText(QStringLiteral("-18"));
        control<QLineEdit>("edtAlarmTime1")->setText(QStringLiteral("120"));
        control<QCheckBox>("chkHumidity")->setChecked(true);
        control<QCheckBox>("chkAlarm1_HU")->setChecked(true);
        // The Excel row clears the days as well, and its workbook is still written with no box:
        // the completeness check here belongs to the profile save.
        if (!complete)
            control<QLineEdit>("edtRecordingDays")->clear();

        // click() works on the hidden button, where a mouse click would not.
        save->click();

        if (profile && !complete) {
            QCOMPARE(m_prompts->texts(),
                     QStringList{QStringLiteral(
                         "The parameter is incomplete. Please fill it out and save it again.")});
            QVERIFY(m_dialogs->requests().isEmpty());
            QCOMPARE(Entries(m_setup->files().path()), QStringList());
            return;
        }
        QCOMPARE(m_prompts->texts(),
                 profile ? QStringList{QStringLiteral("Save successed!")} : QStringList());
        // The workbook's proposed name is the same in both rows; after a profile save it comes as
        // a full document path, for the Excel button as the name alone.
        QCOMPARE(m_dialogs->requests().last().proposedPath,
                 profile ? DocumentFilePath(QStringLiteral("Thermal indicator settings, USER-09122025.xlsx"))
                         : QStringLiteral("Thermal indicator settings, USER-09122025.xlsx"));
        if (profile) {
            QCOMPARE(m_dialogs->requests().first().proposedPath,
                     DocumentFilePath(QStringLiteral("setting09122025.txt")));
            QCOMPARE(ReadAll(text), BuildSettingsText(settings(), kFirstClock));
        }
        const QString expected = m_setup->files().filePath(QStringLiteral("expected.xlsx"));
        // The workbook is expected to be the temperature-only one even though humidity is ticked,
        // compared byte for byte with one written directly.
        QVERIFY(WriteSettingsWorkbook(settings(), expected, WorkbookVariant::TemperatureOnly).ok);
        QCOMPARE(ReadAll(book), ReadAll(expected));
    }

    void closeButtonClosesTheWindow()
    {
        QTest::mouseClick(control<QPushButton>("btn1"), Qt::LeftButton);
        // Close hides the window without any box.
        QVERIFY(!m_window->isVisible());
        QVERIFY(m_prompts->messages().isEmpty());
    }

    // The bar with the paths and the buttons spans the window under the
    // editor and the uploads panel, and never scrolls away.
    void layoutKeepsTheBarInView()
    {
        openWithDevice(QStringLiteral("/media/logger/"));
        control<QCheckBox>("chkHumidity")->setChecked(true);
        auto* area = control<QScrollArea>("scrlbxAlarm");
        // The lower alarm scroll area has its designed height.
        QCOMPARE(area->height(), TUploadToDeviceFrm::kAlarmAreaHeight);
        // Four rows fit into the lower scroll area, five need the scroll bar.
        for (int n = 1; n <= 3; ++n)
            control<QCheckBox>(QStringLiteral("chkAlarm%1").arg(n))->setChecked(true);
        QVERIFY(!area->verticalScrollBar()->isVisible());
        control<QCheckBox>("chkAlarm4")->setChecked(true);
        QVERIFY(area->verticalScrollBar()->isVisible());

        // Saving a screenshot is optional, done only when the environment variable names a folder.
        const QString shots = qEnvironmentVariable("PARAM_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            m_window->grab().save(shots + QStringLiteral("/uploadtodevice.png"));

        auto* pnl2 = control<QWidget>("pnl2");
        auto* uploads = control<QWidget>("pgcUploads");
        // Rectangles in the window's coordinates, so widgets with different parents can be
        // compared.
        const auto rectOf = [this](QWidget* w) { return QRect(w->mapTo(m_window, QPoint(0, 0)), w->size()); };
        QVERIFY(rectOf(pnl2).top() >= rectOf(uploads).bottom());
        QCOMPARE(pnl2->width(), m_window->width());
        // The editor above them, in its own scrolling area.
        QScrollArea* editorArea = nullptr;
        // Walks up from the editor group to the first scroll area that holds it.
        for (QWidget* w = control<QWidget>("grbgrp1"); w && !editorArea; w = w->parentWidget())
            editorArea = qobject_cast<QScrollArea*>(w);
        QVERIFY(editorArea);
        QVERIFY(rectOf(uploads).top() >= rectOf(editorArea).bottom());
        QCOMPARE(rectOf(control<QWidget>("pnl1")).width(), 615);

        QList<QWidget*> fixed;
        for (QWidget* w : VisibleControls(m_window)) {
            if (pnl2->isAncestorOf(w))
                fixed << w;
        }
        // At least ten visible controls in the bar; none overlap, each lies inside the window and,
        // apart from the stretchable fields, is no narrower than its size hint.
        QVERIFY(fixed.size() >= 10);
        QCOMPARE(Overlaps(m_window, fixed), QStringList());
        for (QWidget* w : fixed) {
            QVERIFY2(m_window->rect().contains(rectOf(w)), qPrintable(w->objectName()));
            if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<UpDown*>(w) && !qobject_cast<QComboBox*>(w))
                QVERIFY2(w->width() >= w->sizeHint().width(), qPrintable(w->objectName()));
        }
        // The path fields take the width the bar leaves them.
        QVERIFY(control<QLineEdit>("edtDevicePath")->width() > 300);
    }

    // Without the operator's say-so, only the root of a drive of its own is a
    // logger: a folder on this computer's disk (a mount point with nothing
    // mounted, a folder left behind) is refused and nothing is written there.
    void aFolderThatIsNoLoggerIsRefused_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("why");
        // A folder that exists but is no drive root, and one that does not exist at all.
        QTest::newRow("empty mount point") << true << QStringLiteral("not the root of a drive");
        QTest::newRow("logger's folder gone") << false << QStringLiteral("does not exist");
    }
    void aFolderThatIsNoLoggerIsRefused()
    {
        QFETCH(bool, exists);
        QFETCH(QString, why);
        const QString device = m_setup->files().filePath(QStringLiteral("LOGGER"));
        if (exists)
            QVERIFY(QDir().mkpath(device));
        QVERIFY(Remember(ConfigKeys::DevicePath, device));
        // The folder box is left unticked, so the window applies its logger check.
        reopen(false);

        upload();

        const QList<ScriptedPrompts::Message> shown = m_prompts->take();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, kUploadFailed);
        QVERIFY2(shown.first().detail.contains(why), qPrintable(shown.first().detail));
        // The refused upload never creates the folder.
        QCOMPARE(QFileInfo::exists(device), exists); // never created
        if (exists)
            QCOMPARE(Entries(device), QStringList());
        // A refused upload is still recorded: target, failed, the box's detail, no checksum and no
        // profile.
        QCOMPARE(history(), QStringList{device + QStringLiteral("/SETTING.txt|failed|") +
                                        shown.first().detail + QStringLiteral("||")});

        // Ticked on purpose, the same folder is written.
        if (exists) {
            // The tick allows this folder, and the same upload now writes it.
            QTest::mouseClick(control<QCheckBox>("chkAnyFolder"), Qt::LeftButton);
            upload();
            QCOMPARE(m_prompts->texts(), QStringList{kUploaded});
            QCOMPARE(Entries(device), QStringList{QStringLiteral("SETTING.txt")});
        }
    }

    // The root of a filesystem that is no removable or USB drive (here a
    // tmpfs, as a disk image mounted by a program would be) is no logger
    // either: refused unless the operator allows a folder, written once the
    // system counts a drive there. Needs a real mount (the superuser).
    void aMountThatIsNoDriveIsRefused()
    {
        const QString device = m_setup->files().filePath(QStringLiteral("IMAGE"));
        QVERIFY(QDir().mkpath(device));
        // True only for a normal exit with code 0 within ten seconds.
        const auto run = [](const QString& program, const QStringList& arguments) {
            QProcess process;
            process.start(program, arguments);
            return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
                   process.exitCode() == 0;
        };
        // Mounting needs root, so without it the test is skipped.
        if (!run(QStringLiteral("mount"),
                 {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                  QStringLiteral("size=1m"), QStringLiteral("tmpfs"), device}))
            QSKIP("Mounting a filesystem is not permitted on this machine (needs root).");
        // Its destructor runs umount on every way out of the test, QVERIFY's early return
        // included.
        struct Unmount
        {
            std::function<void()> undo;
            ~Unmount() { undo(); }
        } unmount{[&] { run(QStringLiteral("umount"), {device}); }};
        QVERIFY(Remember(ConfigKeys::DevicePath, device));
        // Unticked: the filesystem root is refused because the scripted drive source does not list
        // it.
        reopen(false);

        upload();
        const QList<ScriptedPrompts::Message> shown = m_prompts->take();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, kUploadFailed);
        QVERIFY2(shown.first().detail.contains(QLatin1String("not of a removable or USB drive")),
                 qPrintable(shown.first().detail));
        QCOMPARE(Entries(device), QStringList());

        // Once the drive source reports a drive at that path, the same upload writes there.
        m_drives->plug(ScriptedDrives::Drive(device, QStringLiteral("/dev/sdb1")));
        upload();
        QCOMPARE(m_prompts->texts(), QStringList{kUploaded});
        QCOMPARE(Entries(device), QStringList{QStringLiteral("SETTING.txt")});
    }

    // A drive pulled out once the file is in place, or one that keeps other
    // bytes, is never reported as configured.
    void faultsAfterTheWrite_data()
    {
        QTest::addColumn<bool>("pulledOut");
        QTest::addColumn<QString>("why");
        // The hook removes the file, so the check after writing finds none; the other row
        // overwrites it, so the check reads bytes other than those written.
        QTest::newRow("drive pulled out") << true << QStringLiteral("No such file");
        QTest::newRow("drive keeps other bytes") << false << QStringLiteral("other bytes than were written");
    }
    void faultsAfterTheWrite()
    {
        QFETCH(bool, pulledOut);
        QFETCH(QString, why);
        openWithDevice(m_setup->files().path());
        // The hook runs after the file is written and before it is checked, so each row's fault
        // falls between the two.
        SetUploadAfterWriteHook([pulledOut](const QString& target) {
            if (pulledOut)
                QFile::remove(target);
            else
                WriteBytes(target, "Stop mode:automatic\r\r\n");
        });
        upload();
        const QList<ScriptedPrompts::Message> shown = m_prompts->take();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, kUploadFailed);
        QVERIFY2(shown.first().detail.contains(why), qPrintable(shown.first().detail));
        // The history records the failure.
        QVERIFY(history().last().contains(QStringLiteral("|failed|")));
    }

    // The plugged-in drives are offered by name; choosing one makes it the
    // device path, remembered as a folder chosen in the browser is.
    void chooseAPluggedInDrive()
    {
        m_pluggedIn = {ScriptedDrives::Drive(QStringLiteral("/media/op/TRIP1"), QStringLiteral("/dev/sdb1"),
                                             QStringLiteral("TRIP1"))};
        reopen();
        auto* list = control<QComboBox>("cbbDrives");
        // One item besides the single drive plugged in.
        QCOMPARE(list->count(), 2);
        QVERIFY(list->itemText(1).startsWith(QStringLiteral("TRIP1")));
        // A drive plugged in while the window is open joins the list.
        m_drives->plug(ScriptedDrives::Drive(m_setup->files().path(), QStringLiteral("/dev/sdc1"),
                                             QStringLiteral("TRIP2")));
        QCOMPARE(list->count(), 3);

        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down); // the keys that choose an item, as in any list
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        // QTRY waits because the path may be updated only after the choice is handled.
        QTRY_COMPARE(devicePath(), m_setup->files().path());
        QCOMPARE(Remembered(ConfigKeys::DevicePath), m_setup->files().path());
        // The chosen drive is now the target of a plain upload.
        upload();
        QCOMPARE(m_prompts->texts(), QStringList{kUploaded});
    }

    // The loop a stack of loggers waits for: tick once, then plug in and take
    // out. Three loggers, the second gone before it could be written.
    void automaticUploadConfiguresEachNewLogger()
    {
        // This drive is plugged in before the tick and must never be written.
        const QString already = m_setup->files().filePath(QStringLiteral("already"));
        QVERIFY(QDir().mkpath(already));
        m_pluggedIn = {ScriptedDrives::Drive(already, QStringLiteral("/dev/sdb1"), QStringLiteral("OLD"))};
        reopen();
        control<QLineEdit>("edtRecordingDays")->setText(QStringLiteral("45"));
        const TIndicatorSettings shown = settings();

        QTest::mouseClick(control<QCheckBox>("chkAutoUpload"), Qt::LeftButton);
        QVERIFY(control<QCheckBox>("chkAutoUpload")->isChecked());
        // What is shown is what is written: the editor is locked meanwhile.
        QVERIFY(!control<QWidget>("grbgrp1")->isEnabled());
        QVERIFY(!control<QPushButton>("btnUpload")->isEnabled());

        QStringList loggers;
        for (const char* name : {"one", "two", "three"}) {
            loggers << m_setup->files().filePath(QLatin1String(name));
            // The second logger's folder is never created, so its write fails.
            if (qstrcmp(name, "two") != 0)
                QVERIFY(QDir().mkpath(loggers.last()));
        }
        for (int i = 0; i < 3; ++i) {
            // Each logger is plugged a minute after the one before, so every written file has its
            // own time line.
            SetFixedClock(kFirstClock.addSecs(60 * i));
            m_drives->plug(ScriptedDrives::Drive(loggers[i], QStringLiteral("/dev/sd%1").arg(QChar('c' + i)),
                                                 QStringLiteral("LOG%1").arg(i + 1)));
        }

        // No box: the outcome is listed in the window.
        QVERIFY(m_prompts->messages().isEmpty());
        auto* log = control<QTableWidget>("tblAutoLog");
        QCOMPARE(log->rowCount(), 3);
        // Column 3 holds the outcome and column 2 the target folder.
        QCOMPARE(log->item(0, 3)->text(), QStringLiteral("configured"));
        QVERIFY(log->item(1, 3)->text().contains(QStringLiteral("does not exist")));
        QCOMPARE(log->item(2, 3)->text(), QStringLiteral("configured"));
        QCOMPARE(log->item(2, 2)->text(), loggers[2]);
        // The count label reports two configured and one failed.
        QVERIFY(control<QLabel>("lblAutoCount")->text().contains(QStringLiteral("Configured: 2, failed: 1")));
        // The drive that was there before the box was ticked is untouched.
        QCOMPARE(Entries(already), QStringList());

        // Each file exact, each history row with the checksum of its bytes.
        const QStringList rows = history();
        QCOMPARE(rows.size(), 3);
        for (int i : {0, 2}) {
            const QByteArray bytes = ReadAll(loggers[i] + QStringLiteral("/SETTING.txt"));
            // Each file is built with the clock set when its drive was plugged: the first clock
            // plus 60 × i seconds.
            QCOMPARE(bytes, BuildSettingsText(shown, kFirstClock.addSecs(60 * i)));
            const QString sha =
                QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
            // A configured row has the checksum of the bytes actually on the drive and an empty
            // profile, since no profile was loaded.
            QCOMPARE(rows[i],
                     loggers[i] + QStringLiteral("/SETTING.txt|ok|configured|") + sha + QLatin1Char('|'));
        }
        QVERIFY(rows[1].contains(QStringLiteral("|failed|")));
        QCOMPARE(control<QTableWidget>("tblHistory")->rowCount(), 3);

        // Off again: no more writes, the editor back in the operator's hands.
        QTest::mouseClick(control<QCheckBox>("chkAutoUpload"), Qt::LeftButton);
        QVERIFY(control<QWidget>("grbgrp1")->isEnabled());
        const QString later = m_setup->files().filePath(QStringLiteral("later"));
        QVERIFY(QDir().mkpath(later));
        // Plugged in after the tick is removed, this drive stays empty and the log gains no row.
        m_drives->plug(ScriptedDrives::Drive(later, QStringLiteral("/dev/sdg1")));
        QCOMPARE(Entries(later), QStringList());
        QCOMPARE(log->rowCount(), 3);
    }

    // Another operator signs in at the idle lock while loggers are being
    // configured: the automatic upload goes on in the name of the one who
    // started it; an upload by hand names the one signed in.
    void automaticUploadStaysInItsStartersName()
    {
        // The operator is set directly, with no sign-in; only the id and name differ between the
        // two.
        CurrentOperator() = SignedInOperator{2, QStringLiteral("002"), QStringLiteral("Ann"), {}, {}, {}};
        reopen();
        control<QLineEdit>("edtRecordingDays")->setText(QStringLiteral("45"));
        QTest::mouseClick(control<QCheckBox>("chkAutoUpload"), Qt::LeftButton);
        QVERIFY(control<QCheckBox>("chkAutoUpload")->isChecked());
        // The operator changes while the loop runs.
        CurrentOperator() = SignedInOperator{2, QStringLiteral("003"), QStringLiteral("Bob"), {}, {}, {}};
        const QString logger = m_setup->files().filePath(QStringLiteral("logger"));
        QVERIFY(QDir().mkpath(logger));
        m_drives->plug(ScriptedDrives::Drive(logger, QStringLiteral("/dev/sdc1"), QStringLiteral("LOG1")));
        // The loop is stopped; the device path is then set by code, since the field does not
        // accept typing.
        QTest::mouseClick(control<QCheckBox>("chkAutoUpload"), Qt::LeftButton);
        control<QLineEdit>("edtDevicePath")->setText(logger);
        upload();
        QCOMPARE(m_prompts->take().size(), 1);
        QStringList names;
        for (const UploadRecord& r : RecentUploads(ZConnection(), 0))
            names.prepend(r.userId + u'|' + r.userName);
        // Oldest first: the automatic upload in the name of 002, who started it, and the upload by
        // hand in the name of 003, who is signed in now.
        QCOMPARE(names, (QStringList{QStringLiteral("002|Ann"), QStringLiteral("003|Bob")}));
    }

    // Loggers keep being configured while the database takes no statement:
    // their history rows wait on this computer, a line says so (no box), and
    // the first logger after the database is back sends them first, once.
    void automaticUploadKeepsTheHistoryWhileTheDatabaseRefuses()
    {
        reopen();
        QTest::mouseClick(control<QCheckBox>("chkAutoUpload"), Qt::LeftButton);
        QVERIFY(control<QCheckBox>("chkAutoUpload")->isChecked());
        QVERIFY(QSqlQuery(ZConnection()).exec(QStringLiteral("pragma query_only = 1")));
        QStringList loggers;
        for (int i = 0; i < 3; ++i) {
            loggers << m_setup->files().filePath(QStringLiteral("logger%1").arg(i));
            QVERIFY(QDir().mkpath(loggers.last()));
        }
        const auto plug = [this, &loggers](int i) {
            m_drives->plug(ScriptedDrives::Drive(loggers[i], QStringLiteral("/dev/sd%1").arg(QChar('c' + i)),
                                                 QStringLiteral("LOG%1").arg(i + 1)));
        };
        plug(0);
        plug(1);
        QVERIFY(m_prompts->messages().isEmpty());
        // The loggers are still configured; only the history is held back.
        QCOMPARE(control<QTableWidget>("tblAutoLog")->item(1, 3)->text(), QStringLiteral("configured"));
        QCOMPARE(control<QLabel>("lblAutoCount")->text(),
                 QStringLiteral("Waiting for loggers. Configured: 2, failed: 0. The last upload's history is "
                                "kept on this computer until the database takes it."));
        QVERIFY2(control<QLabel>("lblHistoryStatus")
                     ->text()
                     .startsWith(QStringLiteral("The database did not take this upload's history (")),
                 qPrintable(control<QLabel>("lblHistoryStatus")->text()));
        QVERIFY(history().isEmpty());
        // Both rows wait in the local queue, not in the database.
        QCOMPARE(QueuedUploads().size(), 2);

        QVERIFY(QSqlQuery(ZConnection()).exec(QStringLiteral("pragma query_only = 0")));
        // With writes allowed again, the next logger sends the queued rows first, so the history
        // holds all three in the order they were plugged.
        plug(2);
        QVERIFY(m_prompts->messages().isEmpty());
        const QStringList rows = history();
        QCOMPARE(rows.size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(rows[i].startsWith(loggers[i] + QStringLiteral("/SETTING.txt|ok|configured|")),
                     qPrintable(rows[i]));
        QVERIFY(QueuedUploads().isEmpty());
        QCOMPARE(control<QLabel>("lblAutoCount")->text(),
                 QStringLiteral("Waiting for loggers. Configured: 3, failed: 0."));
        QCOMPARE(control<QLabel>("lblHistoryStatus")->text(), QString());
        QCOMPARE(control<QTableWidget>("tblHistory")->rowCount(), 3);
        // The loop is stopped so no drive is watched while cleanup runs.
        QTest::mouseClick(control<QCheckBox>("chkAutoUpload"), Qt::LeftButton);
    }

    // Opening the window sends what waits; what the database still refuses
    // is counted in the history's status line.
    void openingTheWindowSendsTheQueue_data()
    {
        QTest::addColumn<bool>("databaseBack");
        QTest::newRow("database back") << true;
        QTest::newRow("still refused") << false;
    }
    void openingTheWindowSendsTheQueue()
    {
        QFETCH(bool, databaseBack);
        QVERIFY(QSqlQuery(ZConnection()).exec(QStringLiteral("pragma query_only = 1")));
        const QString device = m_setup->files().filePath(QStringLiteral("logger"));
        QVERIFY(QDir().mkpath(device));
        openWithDevice(device);
        upload();
        // A hand upload succeeds even though its history row goes to the queue.
        QCOMPARE(m_prompts->take(), (QList<ScriptedPrompts::Message>{{QStringLiteral("Upload successed!"),
                                                                      QStringLiteral("Prompt"), 64}}));
        QCOMPARE(QueuedUploads().size(), 1);
        // Set to null so that reopen's delete does not free the window a second time.
        delete m_window;
        m_window = nullptr;

        if (databaseBack)
            QVERIFY(QSqlQuery(ZConnection()).exec(QStringLiteral("pragma query_only = 0")));
        reopen();
        // Opening sends the queue when the database takes it; otherwise the row stays queued and
        // the status line counts it.
        QCOMPARE(history().size(), databaseBack ? 1 : 0);
        QCOMPARE(control<QTableWidget>("tblHistory")->rowCount(), databaseBack ? 1 : 0);
        QCOMPARE(QueuedUploads().size(), databaseBack ? 0 : 1);
        QCOMPARE(control<QLabel>("lblHistoryStatus")->text(),
                 databaseBack
                     ? QString()
                     : QStringLiteral("1 upload is kept on this computer until the database takes its "
                                      "history."));
        QVERIFY(m_prompts->messages().isEmpty());
    }

    void automaticUploadNeedsACompleteConfiguration()
    {
        // Blank days make the configuration incomplete.
        control<QLineEdit>("edtRecordingDays")->clear();
        QTest::mouseClick(control<QCheckBox>("chkAutoUpload"), Qt::LeftButton);
        QCOMPARE(m_prompts->texts(), QStringList{kIncomplete});
        // The tick is refused: the box stays off, the editor stays enabled, and a drive plugged in
        // afterwards is not written.
        QVERIFY(!control<QCheckBox>("chkAutoUpload")->isChecked());
        QVERIFY(control<QWidget>("grbgrp1")->isEnabled());
        const QString logger = m_setup->files().filePath(QStringLiteral("logger"));
        QVERIFY(QDir().mkpath(logger));
        m_drives->plug(ScriptedDrives::Drive(logger, QStringLiteral("/dev/sdb1")));
        QCOMPARE(Entries(logger), QStringList());
    }

    void automaticUploadRefusesAConfigurationThatRecordsNothing()
    {
        // With temperature off and humidity off by default, nothing would be recorded.
        QTest::mouseClick(control<QCheckBox>("chkTemperature"), Qt::LeftButton);
        QVERIFY(!control<QCheckBox>("chkTemperature")->isChecked());
        QTest::mouseClick(control<QCheckBox>("chkAutoUpload"), Qt::LeftButton);
        QCOMPARE(
            m_prompts->texts(),
            QStringList{QStringLiteral("Please choose at least one record type: Temperature or Humidity!")});
        QVERIFY(!control<QCheckBox>("chkAutoUpload")->isChecked());
        // The refusal moves focus to the temperature box.
        QCOMPARE(m_window->focusWidget(), control<QWidget>("chkTemperature"));
        const QString logger = m_setup->files().filePath(QStringLiteral("logger"));
        QVERIFY(QDir().mkpath(logger));
        m_drives->plug(ScriptedDrives::Drive(logger, QStringLiteral("/dev/sdb1")));
        QCOMPARE(Entries(logger), QStringList());
    }

    // Closing the window would stop the automatic upload: the operator is
    // asked. No keeps the window and the loop; Yes stops the loop and closes.
    void closingDuringAutomaticUploadAsks()
    {
        const QString question = QStringLiteral("Automatic upload is on. Stop it and close the window?");
        QTest::mouseClick(control<QCheckBox>("chkAutoUpload"), Qt::LeftButton);
        QVERIFY(control<QCheckBox>("chkAutoUpload")->isChecked());

        // No is queued as the answer to the question Close asks.
        m_prompts->answer(IdNo);
        QTest::mouseClick(control<QPushButton>("btn1"), Qt::LeftButton);
        QCOMPARE(m_prompts->take(),
                 (QList<ScriptedPrompts::Message>{{question, QStringLiteral("Prompt"), 36}}));
        QVERIFY(m_window->isVisible());
        QVERIFY(control<QCheckBox>("chkAutoUpload")->isChecked());
        const QString first = m_setup->files().filePath(QStringLiteral("first"));
        QVERIFY(QDir().mkpath(first));
        // Still running after No: a drive plugged in is written.
        m_drives->plug(ScriptedDrives::Drive(first, QStringLiteral("/dev/sdb1")));
        QCOMPARE(Entries(first), QStringList{QStringLiteral("SETTING.txt")});

        // The frame's close box asks the same.
        m_prompts->answer(IdYes);
        // close() returns true because Yes allows it; the loop stops and the box is unticked.
        QVERIFY(m_window->close());
        QCOMPARE(m_prompts->texts(), QStringList{question});
        QVERIFY(!m_window->isVisible());
        QVERIFY(!control<QCheckBox>("chkAutoUpload")->isChecked());
        const QString second = m_setup->files().filePath(QStringLiteral("second"));
        QVERIFY(QDir().mkpath(second));
        m_drives->plug(ScriptedDrives::Drive(second, QStringLiteral("/dev/sdc1")));
        // No loop runs after closing, so the second drive stays empty.
        QCOMPARE(Entries(second), QStringList());

        // Without the automatic upload the window closes at once.
        m_prompts->clear();
        // Shown again with the loop off, the window closes without asking.
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTest::mouseClick(control<QPushButton>("btn1"), Qt::LeftButton);
        QVERIFY(!m_window->isVisible());
        QVERIFY(m_prompts->messages().isEmpty());
    }

    // The history names the profile the upload came from, and says so when
    // the operator changed the configuration after loading it.
    void historyTellsAChangedProfile_data()
    {
        // Key codes pressed in the days field after loading.
        QTest::addColumn<QList<int>>("keys"); // pressed in the days field after loading
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("changed");
        QTest::newRow("as loaded") << QList<int>() << false << false;
        QTest::newRow("Up in the days field") << QList<int>{Qt::Key_Up} << false << true;
        // Up then Down brings 30 back, and the row is not marked changed: the window compares
        // values, not keystrokes.
        QTest::newRow("Up and Down again") << QList<int>{Qt::Key_Up, Qt::Key_Down} << false << false;
        QTest::newRow("Up, automatic upload") << QList<int>{Qt::Key_Up} << true << true;
        QTest::newRow("as loaded, automatic upload") << QList<int>() << true << false;
    }
    void historyTellsAChangedProfile()
    {
        QFETCH(QList<int>, keys);
        QFETCH(bool, automatic);
        QFETCH(bool, changed);
        const QString logger = m_setup->files().filePath(QStringLiteral("logger"));
        QVERIFY(QDir().mkpath(logger));
        openWithDevice(logger);
        const QString profile = m_setup->files().filePath(QStringLiteral("trip1.txt"));
        TIndicatorSettings trip;
        trip.RecordingDays = QStringLiteral("30");
        QVERIFY(WriteBytes(profile, BuildSettingsText(trip, kFirstClock)));
        loadProfile(profile);
        QCOMPARE(m_prompts->texts(), QStringList{kLoaded});
        m_prompts->clear();

        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        auto* days = control<QLineEdit>("edtRecordingDays");
        QTest::mouseClick(days, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), days);
        // Keys go to whichever widget has focus, the days field as checked above.
        for (const int key : keys)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        // One key raises 30 to 31; none, or Up and Down, leave 30.
        QCOMPARE(days->text(), keys.size() == 1 ? QStringLiteral("31") : QStringLiteral("30"));

        if (automatic) {
            QTest::mouseClick(control<QCheckBox>("chkAutoUpload"), Qt::LeftButton);
            QVERIFY(control<QCheckBox>("chkAutoUpload")->isChecked());
            // The loop writes to the same folder the hand upload would, and is stopped straight
            // after.
            m_drives->plug(ScriptedDrives::Drive(logger, QStringLiteral("/dev/sdb1")));
            QTest::mouseClick(control<QCheckBox>("chkAutoUpload"), Qt::LeftButton);
        } else {
            upload();
            QCOMPARE(m_prompts->texts(), QStringList{kUploaded});
        }

        const QByteArray bytes = ReadAll(logger + QStringLiteral("/SETTING.txt"));
        const QString sha =
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        // A changed configuration is named by the profile path with " (changed)" after it.
        const QString named = changed ? profile + QStringLiteral(" (changed)") : profile;
        QCOMPARE(history(), QStringList{logger + QStringLiteral("/SETTING.txt|ok|configured|") + sha +
                                        QLatin1Char('|') + named});
        // The history tab shows it beside the target.
        auto* table = control<QTableWidget>("tblHistory");
        QCOMPARE(table->rowCount(), 1);
        QStringList shown;
        // Each column is paired with its header text, so the check does not depend on column
        // order.
        for (int column = 0; column < table->columnCount(); ++column)
            shown << table->horizontalHeaderItem(column)->text() + QLatin1Char('=') +
                         table->item(0, column)->text();
        QVERIFY2(shown.contains(QStringLiteral("Profile=") + named), qPrintable(shown.join(u'|')));
        QVERIFY2(shown.contains(QStringLiteral("Target=") + logger + QStringLiteral("/SETTING.txt")),
                 qPrintable(shown.join(u'|')));
    }

    // The same loop with real drives: three FAT filesystems mounted one after
    // another, seen through the system's mount table, checked as loggers and
    // written without a click.
    void threeMountedLoggersInARow()
    {
        LoopLoggers loggers(3);
        // Without drives that can really be mounted, the test is skipped with the reason.
        if (!loggers.ready())
            QSKIP(
                qPrintable(QStringLiteral("Real drives cannot be mounted here (%1); the loop is covered with "
                                          "scripted drives above.")
                               .arg(loggers.error())));
        delete m_window;
        // The window is built with the system's drive source, limited to the loop's paths, in
        // place of the scripted one.
        m_window = new TUploadToDeviceFrm(nullptr, std::make_unique<SystemDriveSource>(loggers.paths()));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // This window was not made by reopen, so the folder box stays unticked and each drive must
        // pass the logger check.
        QVERIFY(!control<QCheckBox>("chkAnyFolder")->isChecked()); // loggers only
        control<QLineEdit>("edtRecordingInterval")->setText(QStringLiteral("5"));
        const TIndicatorSettings shown = settings();
        QTest::mouseClick(control<QCheckBox>("chkAutoUpload"), Qt::LeftButton);

        auto* log = control<QTableWidget>("tblAutoLog");
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(loggers.plug(i), qPrintable(loggers.error()));
            // QTRY waits until the mount is seen and the row appears.
            QTRY_COMPARE(log->rowCount(), i + 1);
            QCOMPARE(log->item(i, 3)->text(), QStringLiteral("configured"));
            QVERIFY(log->item(i, 1)->text().startsWith(loggers.label(i)));
            const QByteArray bytes = ReadAll(loggers.mountPoint(i) + QStringLiteral("/SETTING.txt"));
            // All three files carry the same clock, so their bytes are identical and one checksum
            // matches every row.
            QCOMPARE(bytes, BuildSettingsText(shown, kFirstClock));
            // Taken out before the next one is plugged.
            loggers.unplug(i);
        }
        QVERIFY(m_prompts->messages().isEmpty());
        const QList<UploadRecord> rows = RecentUploads(ZConnection(), 0);
        QCOMPARE(rows.size(), 3);
        const QByteArray sha =
            QCryptographicHash::hash(BuildSettingsText(shown, kFirstClock), QCryptographicHash::Sha256)
                .toHex();
        for (const UploadRecord& r : rows) {
            QVERIFY(r.ok);
            QCOMPARE(r.sha256.toLatin1(), sha);
            QVERIFY(r.driveLabel.startsWith(QStringLiteral("LOG")));
        }
    }

    void historyExportsThroughTheFileDialog()
    {
        openWithDevice(m_setup->files().path());
        upload();
        QCOMPARE(m_prompts->take().size(), 1);
        const QString csv = m_setup->files().filePath(QStringLiteral("history.csv"));
        // The path answers the save dialog the export button opens.
        m_dialogs->answer(csv);
        QTest::mouseClick(control<QPushButton>("btnExportHistory"), Qt::LeftButton);
        QCOMPARE(m_dialogs->requests().last().kind, FileDialogs::Request::SaveFile);
        QCOMPARE(m_prompts->texts(), QStringList{QStringLiteral("The upload history was exported.")});
        const QByteArray bytes = ReadAll(csv);
        // The CSV row holds the operator's id and name, then the target path, and the outcome
        // configured.
        QVERIFY(bytes.contains("002,Jane," + m_setup->files().path().toUtf8() + "/SETTING.txt"));
        QVERIFY(bytes.contains(",configured,"));
    }
};

// Builds the QApplication and runs each private slot between init and cleanup; the moc include is
// needed because the Q_OBJECT class is defined in this file.
QTEST_MAIN(TestUploadToDeviceFrm)
#include "test_uploadtodevicefrm.moc"
