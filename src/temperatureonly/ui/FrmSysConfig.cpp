/*
 * Builds and runs the temperature-only parameter window: a recording panel of three number fields
 * with spinners, a scrolling set of temperature alarm rows, and a bottom bar with the profile and
 * device paths and the action buttons. FormShow fills the rows and restores the remembered paths.
 * Every action starts from settings(), which reads the controls back into a TIndicatorSettings.
 * Loading reads a profile into a copy and then copies only the differing fields to the controls.
 * Upload and save first pass writableSettings, which checks field widths and focuses the first bad
 * field. The loaded profile's path, settings and hash are kept so that upload approval can tell an
 * unchanged profile from an edited one.
 */
#include "FrmSysConfig.h"

#include "accounts/ProfileApproval.h"
#include "base/AppDir.h"
#include "base/FileDialogs.h"
#include "base/IniFile.h"
#include "base/Prompt.h"
#include "base/ui/ResultPrompt.h"
#include "settings/Workbook.h"
#include "settings/ui/AlarmRows.h"
#include "settings/ui/EditorControls.h"
#include "settings/ui/ProfileSaving.h"
#include "store/DataModule.h"
#include "temperatureonly/TemperatureOnlyProfileReader.h"
#include "temperatureonly/TemperatureOnlyText.h"
#include "upload/RemovableDrives.h"
#include "upload/Upload.h"
#include "upload/UploadHistory.h"
#include "upload/UploadQueue.h"
#include "widgets/ui/KeyFilters.h"
#include "widgets/ui/ScreenFit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace paramconfig;

namespace {

QString PromptCaption()
{
    return TFrmSysConfig::tr("Prompt");
}

QString DeviceBrowserTitle()
{
    return TFrmSysConfig::tr("Please select the Device Directory");
}

QString SaveFailedText()
{
    return TFrmSysConfig::tr("Save failed!");
}

// The minimum width of the label column, and the width of the Select, Close and hidden Excel
// buttons. Upload and Save set their own widths.
constexpr int kLabelWidth = 130;
constexpr int kButtonWidth = 100;

// The rows of this window: temperature only, always in degrees Celsius, the
// first row from -100, the others from 0; the thresholds take any number of
// decimal points, the captions read the time as it is typed, and the
// threshold spinner steps by a tenth whatever its limits.
AlarmRowStyle TemperatureOnlyRowStyle()
{
    AlarmRowStyle style;
    style.switchCaption = TFrmSysConfig::tr("Enable Alarm %1 for temperatures");
    style.rowName = TFrmSysConfig::tr("Alarm %1 for temperatures");
    style.unitLabel = TFrmSysConfig::tr("°C");
    style.firstMinimum = -100;
    style.minimum = 0;
    style.maximum = 100;
    style.thresholdRule = KeyRule::TemperatureAnyPoints;
    style.timeForm = NumberForm::AsEntered;
    style.stepWithinLimits = false;
    return style;
}

} // namespace

// A null drive source falls back to SystemDriveSource, so m_drives is never null after
// construction.
TFrmSysConfig::TFrmSysConfig(QWidget* parent, std::unique_ptr<DriveSource> drives)
    : TEditorWindow(parent), m_drives(drives ? std::move(drives) : std::make_unique<SystemDriveSource>())
{
    setObjectName(QStringLiteral("FrmSysConfig"));
    setWindowTitle(tr("Parameter configuration"));

    // The settings scroll where the screen is too small for them; the bar
    // below stays in view. The designed heights (recording panel, alarm area,
    // bar) leave only the group box's title between them.
    const Frame frame = buildFrame("grp1", 0, 0);
    QGroupBox* grp1 = frame.group;
    QVBoxLayout* inside = frame.inside;
    inside->setSpacing(0);
    inside->addWidget(buildRecordingPanel(grp1));
    m_alarms = new AlarmRowSet(SettingsField::Temperature, kAlarmAreaHeight, nullptr, grp1,
                               TemperatureOnlyRowStyle());
    inside->addWidget(m_alarms->scrollArea());
    inside->addStretch();
    // The window filters the alarm area's events so that eventFilter can resize the row panel
    // whenever the area changes size.
    m_alarms->scrollArea()->installEventFilter(this);
    frame.window->addWidget(ScrollingArea(frame.content), 1);
    frame.window->addWidget(buildBottomBar());

    // The designed size where the screen allows; maximise and restore change it.
    FitToScreen(this, QSize(kClientWidth, kClientHeight), WindowFrame::Resizable);
}

TFrmSysConfig::~TFrmSysConfig() = default;

QWidget* TFrmSysConfig::buildRecordingPanel(QWidget* parent)
{
    auto* pnl1 = new QWidget(parent);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    pnl1->setFixedHeight(kRecordingPanelHeight);
    auto* grid = new QGridLayout(pnl1);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    grid->setColumnMinimumWidth(0, 160);

    struct NumberRow
    {
        const char* label;
        QLineEdit* TFrmSysConfig::*edit;
        const char* editName;
        UpDown* TFrmSysConfig::*spinner;
        const char* spinnerName;
        int minimum;
        int maximum;
        int initial;
        const char* after;
    };
    // The spinner ranges and starting values are days 1 to 999 from 1, interval 1 to 99 from 1,
    // and delay 0 to 999 from 0. These limits match the text's field widths of 3, 2 and 3.
    static constexpr NumberRow kRows[] = {
        {QT_TR_NOOP("Monitor a maximum of"), &TFrmSysConfig::edtRecordingDays, "edtRecordingDays",
         &TFrmSysConfig::udRecordingDays, "udRecordingDays", 1, 999, 1, QT_TR_NOOP("days")},
        {QT_TR_NOOP("Take a reading every"), &TFrmSysConfig::edtRecordingInterval, "edtRecordingInterval",
         &TFrmSysConfig::udRecordingInterval, "udRecordingInterval", 1, 99, 1, QT_TR_NOOP("minutes")},
        {QT_TR_NOOP("Begin after a delay of"), &TFrmSysConfig::edtDelayedStart, "edtDelayedStart",
         &TFrmSysConfig::udDelayedStart, "udDelayedStart", 0, 999, 0, QT_TR_NOOP("minutes")},
    };
    int line = 0;
    for (const NumberRow& row : kRows) {
        // No character limit: any digit may be typed anywhere.
        const NumberWithSpinner field = MakeNumberWithSpinner(
            pnl1, row.editName, row.spinnerName, KeyRule::Digits, 0, row.minimum, row.maximum, row.initial);
        // Pointers to members let one loop fill edtRecordingDays, udRecordingDays and the matching
        // pairs for the other two rows.
        this->*row.edit = field.edit;
        this->*row.spinner = field.spinner;
        // Named by the words before and after it, as the operator reads the line.
        field.edit->setAccessibleName(tr(row.label) + QLatin1Char(' ') + tr(row.after));
        field.spinner->setFieldName(field.edit->accessibleName());
        grid->addWidget(new QLabel(tr(row.label), pnl1), line, 0);
        grid->addWidget(field.holder, line, 1);
        grid->addWidget(new QLabel(tr(row.after), pnl1), line, 2);
        ++line;
    }
    grid->setColumnStretch(2, 1);
    return pnl1;
}

QWidget* TFrmSysConfig::buildBottomBar()
{
    auto* pnl2 = new QWidget(this);
    pnl2->setObjectName(QStringLiteral("pnl2"));
    pnl2->setFixedHeight(kBottomBarHeight);
    auto* grid = new QGridLayout(pnl2);
    grid->setContentsMargins(12, 8, 12, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->setColumnMinimumWidth(0, kLabelWidth);

    auto* lbl6 = MakeNamedLabel(pnl2, "lbl6", tr("Profile file Path"));
    grid->addWidget(lbl6, 0, 0);
    edtLoadPath = MakePathField(pnl2, "edtLoadPath");
    lbl6->setBuddy(edtLoadPath);
    auto* btnSelect = MakeBarButton(pnl2, "btnSelect", tr("Select"), kButtonWidth);
    btnSelect->setAccessibleName(tr("Select the profile file"));
    grid->addWidget(edtLoadPath, 0, 1);
    grid->addWidget(btnSelect, 0, 2);

    auto* lbl7 = MakeNamedLabel(pnl2, "lbl7", tr("Device Path"));
    grid->addWidget(lbl7, 1, 0);
    edtDevicePath = MakePathField(pnl2, "edtDevicePath");
    lbl7->setBuddy(edtDevicePath);
    auto* btnSelectDevice = MakeBarButton(pnl2, "btnSelectDevice", tr("Select"), kButtonWidth);
    btnSelectDevice->setAccessibleName(tr("Select the device path"));
    grid->addWidget(edtDevicePath, 1, 1);
    grid->addWidget(btnSelectDevice, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* btnUpload = MakeBarButton(pnl2, "btnUpload", tr("Upload To Device"), 140);
    auto* btnSave = MakeBarButton(pnl2, "btnSave", tr("Save As Profile"), 130);
    auto* btn1 = MakeBarButton(pnl2, "btn1", tr("Close"), kButtonWidth);
    // Carried but never shown: the workbook comes with the profile.
    auto* btnSaveExcel = MakeBarButton(pnl2, "btnSaveExcel", tr("Save As Excel"), kButtonWidth);
    btnSaveExcel->hide();
    // Its state is read at each upload to choose between a logger drive and any folder as the
    // target.
    chkAnyFolder = new QCheckBox(tr("Allow a folder that is not a logger"), pnl2);
    chkAnyFolder->setObjectName(QStringLiteral("chkAnyFolder"));
    chkAnyFolder->setToolTip(tr("Off: the device path must be the root of a plugged-in drive, so that "
                                "a missing logger is never mistaken for one."));
    buttons->addWidget(chkAnyFolder);
    buttons->addStretch();
    buttons->addWidget(btnUpload);
    buttons->addWidget(btnSave);
    buttons->addWidget(btn1);
    grid->addLayout(buttons, 2, 0, 1, 3);
    grid->setColumnStretch(1, 1);

    connect(btnSelect, &QPushButton::clicked, this, &TFrmSysConfig::btnSelectClick);
    connect(btnSelectDevice, &QPushButton::clicked, this, &TFrmSysConfig::btnSelectDeviceClick);
    connect(btnUpload, &QPushButton::clicked, this, &TFrmSysConfig::btnUploadClick);
    connect(btnSave, &QPushButton::clicked, this, &TFrmSysConfig::btnSaveClick);
    // The Excel button stays connected even though it is hidden.
    connect(btnSaveExcel, &QPushButton::clicked, this, &TFrmSysConfig::btnSaveExcelClick);
    connect(btn1, &QPushButton::clicked, this, &TFrmSysConfig::btn1Click);
    return pnl2;
}

bool TFrmSysConfig::eventFilter(QObject* watched, QEvent* event)
{
    // Only resizes of the alarm scroll area are handled here, and every event still goes on to the
    // base filter.
    if (watched == m_alarms->scrollArea() && event->type() == QEvent::Resize)
        FormResize();
    return TEditorWindow::eventFilter(watched, event);
}

void TFrmSysConfig::FormShow()
{
    // The condition lists are filled first, then each row's time caption is refreshed, and then
    // the rows are cascaded starting from row 1.
    m_alarms->FillAlarmConditions();
    // Captions follow the times from the start, so "(0 Hours)".
    for (int n = 1; n <= AlarmRowSet::kRowCount; ++n)
        m_alarms->RefreshAlarmTimeCaption(n);
    m_alarms->CascadeAlarmRows(1, false);
    // Both paths come from the Path section of Config.ini. The profile path is the one
    // btnSelectClick and RememberPath store there.
    edtLoadPath->setText(ReadConfigString(ConfigKeys::PathSection, ConfigKeys::LastProfilePath));
    edtDevicePath->setText(ReadConfigString(ConfigKeys::PathSection, ConfigKeys::DevicePath));
}

void TFrmSysConfig::FormResize()
{
    QScrollArea* area = m_alarms->scrollArea();
    QWidget* panel = m_alarms->panel();
    // The panel keeps the area's width and is never made shorter than the area. A panel that is
    // taller than the area keeps its height and scrolls.
    panel->resize(area->width(), qMax(panel->height(), area->height()));
}

TIndicatorSettings TFrmSysConfig::settings() const
{
    // Built fresh on each call. Delay is always on, temperature is always collected, and the unit
    // is 0; the text itself always writes (C) whatever the unit.
    TIndicatorSettings s;
    s.RecordingDays = edtRecordingDays->text();
    s.RecordingInterval = edtRecordingInterval->text();
    s.DelayEnabled = true;
    s.DelayedStart = edtDelayedStart->text();
    s.CollectTemperature = true;
    s.TemperatureUnit = 0;
    s.TemperatureAlarms = m_alarms->rules();
    return s;
}

std::optional<TIndicatorSettings> TFrmSysConfig::writableSettings()
{
    // Returns the settings only when the width check passes. Otherwise it focuses the field named
    // in the failure, shows the message and returns nothing, so both upload and save stop.
    const TIndicatorSettings current = settings();
    const ValidationResult check = CheckTemperatureOnlySettings(current);
    if (check.ok)
        return current;
    focusField(check.field);
    ShowPrompt(check.message, PromptCaption(), MsgInformation);
    return std::nullopt;
}

void TFrmSysConfig::focusField(const SettingsField& field)
{
    QWidget* control = nullptr;
    switch (field.kind) {
    case SettingsField::RecordingDays:
        control = edtRecordingDays;
        break;
    case SettingsField::RecordingInterval:
        control = edtRecordingInterval;
        break;
    case SettingsField::DelayedStart:
        control = edtDelayedStart;
        break;
    case SettingsField::AlarmTime:
        // The number is used as a row number; a value outside 1 to kRowCount focuses nothing.
        if (field.rule >= 1 && field.rule <= AlarmRowSet::kRowCount) {
            control = m_alarms->row(field.rule).edtAlarmTime;
            m_alarms->scrollArea()->ensureWidgetVisible(control);
        }
        break;
    default:
        break;
    }
    // A hidden or disabled control is not given focus.
    if (control && control->isVisible() && control->isEnabled())
        control->setFocus(Qt::OtherFocusReason);
}

void TFrmSysConfig::btnSelectClick()
{
    const QString path = Dialogs().openFile(this, tr("Open"), tr("Profile(*.txt)"), QStringLiteral("txt"));
    // An empty path means the dialog was cancelled, so nothing is remembered or loaded.
    if (path.isEmpty())
        return;
    const QString chosen = QDir::toNativeSeparators(path);
    // Remembered first, so that even a profile that fails to load is offered next time.
    RememberPath(ConfigKeys::LastProfilePath, chosen);
    TIndicatorSettings read;
    // The read starts from the current controls, so anything the file does not mention keeps its
    // shown value. read is filled only on success.
    const Result result = ReadTemperatureOnlyProfileWhole(chosen, settings(), &read);
    if (result.ok)
        loadProfile(read);
    // A profile that does not load leaves the controls as they were, so the
    // field and the history go on naming the profile they came from.
    if (result.ok) {
        edtLoadPath->setText(chosen);
        // Upload approval later compares against the path, the settings as now shown, and the
        // file's hash. The hash is cleared first so that a failed hash leaves it empty, since
        // ProfileSha256's result is ignored.
        m_loadedProfile = chosen;
        m_loadedSettings = settings();
        m_loadedSha256.clear();
        static_cast<void>(ProfileSha256(chosen, &m_loadedSha256));
    }
    // The result is shown whether the load succeeded or failed.
    ShowResult(result, PromptCaption(), MsgInformation);
}

void TFrmSysConfig::loadProfile(const TIndicatorSettings& read)
{
    // Only values that differ from the controls are written, so controls that already agree are
    // left untouched.
    const TIndicatorSettings shown = settings();
    for (const auto& [field, edit] : {std::pair{&TIndicatorSettings::RecordingDays, edtRecordingDays},
                                      std::pair{&TIndicatorSettings::RecordingInterval, edtRecordingInterval},
                                      std::pair{&TIndicatorSettings::DelayedStart, edtDelayedStart}}) {
        if (read.*field != shown.*field)
            edit->setText(read.*field);
    }
    for (int n = 1; n <= AlarmRowSet::kRowCount; ++n) {
        const auto i = static_cast<size_t>(n - 1);
        const TAlarmRule& rule = read.TemperatureAlarms[i];
        // Rows equal to the shown rule are skipped. The reader starts from the shown settings and
        // switches on every rule it reads, so any differing row is one the file set.
        if (rule == shown.TemperatureAlarms[i])
            continue;
        const AlarmRow& row = m_alarms->row(n);
        // As the operator's tick: the rows below follow.
        row.chkAlarm->setChecked(true);
        // Direction and Condition are used directly as indexes into the radio group and the
        // condition list.
        row.rgAlarm->setItemIndex(rule.Direction);
        row.edtAlarmTemperature->setText(rule.Threshold);
        // The list's change handler runs only on the operator's choice.
        row.cbbAlarmCondition->setCurrentIndex(rule.Condition);
        row.edtAlarmTime->setText(rule.AlarmTime);
        // Also when the text stays the same but the condition changed.
        m_alarms->RefreshAlarmTimeCaption(n);
    }
}

void TFrmSysConfig::btnSelectDeviceClick()
{
    const QString folder = Dialogs().chooseFolder(this, DeviceBrowserTitle());
    // A cancelled dialog leaves the device path as it was.
    if (!folder.isEmpty())
        edtDevicePath->setText(QDir::toNativeSeparators(folder));
}

void TFrmSysConfig::btnUploadClick()
{
    const std::optional<TIndicatorSettings> settings = writableSettings();
    if (!settings)
        return;
    // An empty device path opens the same folder dialog as the device Select button.
    if (edtDevicePath->text().isEmpty())
        btnSelectDeviceClick();
    // No directory chosen: nothing to write to.
    if (edtDevicePath->text().isEmpty())
        return;
    // The device path is remembered before approval and writing, so it is kept even when the
    // upload is refused or fails.
    RememberPath(ConfigKeys::DevicePath, edtDevicePath->text());

    // Under "only approved profiles", only a profile loaded unchanged and signed as it stands.
    const UploadApproval approved =
        ApproveUpload(ZConnection(), m_loadedProfile, *settings != m_loadedSettings, m_loadedSha256);
    if (!approved.ok) {
        ShowResult(approved, PromptCaption(), MsgWarning);
        return;
    }
    const QString directory = edtDevicePath->text();
    // The bytes are built once from the checked settings, and the lambda captures them by
    // reference, so the write sends exactly the text that passed the check.
    const QByteArray bytes = BuildTemperatureOnlySettingsText(*settings);
    const UploadTarget target =
        chkAnyFolder->isChecked() ? UploadTarget::AnyFolder : UploadTarget::LoggerDrive;
    // The drive found at the directory is passed both to the write and to the history record.
    const DriveInfo drive = DriveAt(*m_drives, directory);
    const RecordedUpload done = RecordedWrite(
        ZConnection(),
        [&](const BeforeUploadWrite& before) { return UploadBytes(bytes, directory, target, drive, before); },
        drive, UploadedProfile(m_loadedProfile, m_loadedSettings, *settings),
        approved.approval ? approved.approval->id : 0);
    const UploadOutcome& outcome = done.outcome;
    const KeptUpload& kept = done.kept;
    // A failed write is logged and shown, and the history outcome below is still reported.
    if (!outcome.ok) {
        qWarning("Writing the settings text %s failed: %s", qUtf8Printable(outcome.target),
                 qUtf8Printable(outcome.reason));
        ShowPrompt(SaveFailedText(), PromptCaption(), MsgInformation, outcome.reason);
    }
    // This window has no history of its own to show it in; an upload that
    // is not kept in the database must not pass unnoticed.
    if (kept.outcome == KeptUpload::Outcome::Queued)
        ShowPrompt(tr("The database did not take this upload's history; it is kept on this computer and "
                      "written when the database takes it."),
                   PromptCaption(), MsgInformation, kept.reason);
    else if (kept.outcome == KeptUpload::Outcome::Lost)
        ShowPrompt(tr("The upload history cannot be written: %1").arg(kept.reason), PromptCaption(),
                   MsgWarning);
}

// Returns the chosen folder with a trailing separator. It returns empty when the operator cancels,
// declines to create a missing folder, or creation fails, and every caller stops on empty.
QString TFrmSysConfig::profileFolder()
{
    const QString chosen =
        Dialogs().chooseFolder(this, tr("Please select the Profile Directory"), DocumentFolder());
    if (chosen.isEmpty())
        return {};
    QString folder = QDir::toNativeSeparators(chosen);
    if (!QFileInfo(folder).isDir()) {
        if (ShowPrompt(tr("The folder \"%1\" does not exist. Do you want to create it?").arg(folder),
                       PromptCaption(), MsgYesNoQuestion) != IdYes)
            return {};
        if (!QDir().mkpath(folder)) {
            ShowPrompt(SaveFailedText(), PromptCaption(), MsgInformation,
                       tr("The folder \"%1\" could not be created.").arg(folder));
            return {};
        }
    }
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    return folder;
}

void TFrmSysConfig::btnSaveClick()
{
    const std::optional<TIndicatorSettings> settings = writableSettings();
    if (!settings)
        return;
    const QString folder = profileFolder();
    if (folder.isEmpty())
        return;

    // The text file and the workbook share one stamp, and ConfirmReplacing asks once about both
    // names.
    const QString date = FileDateStamp();
    const QString textPath = folder + QStringLiteral("setting") + date + QStringLiteral(".txt");
    const QString bookPath =
        folder + QStringLiteral("Thermal indicator settings, USER-") + date + QStringLiteral(".xlsx");
    // As the newer window: one question for whatever is there, before
    // either file is written.
    if (!ConfirmReplacing(textPath, bookPath))
        return;
    // A failed text write returns before the workbook is attempted, so no workbook is made without
    // its text.
    if (const Result text = WriteTemperatureOnlySettingsText(*settings, textPath); !text.ok) {
        ShowResult(text, PromptCaption(), MsgInformation);
        return;
    }
    const bool book = SaveWorkbook(*settings, bookPath, WorkbookVariant::TemperatureOnly);
    // The log records the workbook path only when the workbook was saved. The success message
    // appears only when both files were written.
    LogProfileSaved(textPath, book ? bookPath : QString());
    if (book)
        ShowPrompt(tr("Save successed!"), PromptCaption(), MsgInformation);
}

void TFrmSysConfig::btnSaveExcelClick()
{
    // Saves the workbook alone from the shown settings without going through writableSettings. It
    // is reachable only through the hidden button's signal.
    SaveAsExcel(this, settings(), WorkbookVariant::TemperatureOnly);
}

void TFrmSysConfig::btn1Click()
{
    close();
}
