#include "UploadToDeviceFrm.h"

#include "accounts/Operator.h"
#include "accounts/ProfileApproval.h"
#include "accounts/ui/FormApproveProfile.h"
#include "base/FileDialogs.h"
#include "base/IniFile.h"
#include "base/Prompt.h"
#include "base/ui/ResultPrompt.h"
#include "settings/ProfileReader.h"
#include "settings/ui/ConfigEditor.h"
#include "settings/ui/EditorControls.h"
#include "settings/ui/ProfileSaving.h"
#include "store/DataModule.h"
#include "upload/AutoUploadSession.h"
#include "upload/Upload.h"
#include "upload/UploadHistory.h"
#include "upload/UploadQueue.h"
#include "upload/ui/UploadHistoryPanel.h"
#include "upload/ui/UploadTables.h"
#include "widgets/ui/BesideOrBelowLayout.h"
#include "widgets/ui/ScreenFit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace paramconfig;

namespace {

QString PromptCaption()
{
    return TUploadToDeviceFrm::tr("Prompt");
}

QString DeviceBrowserTitle()
{
    return TUploadToDeviceFrm::tr("Please select the Device Directory");
}

QString IncompleteText()
{
    return TUploadToDeviceFrm::tr("The parameter is incomplete. Please fill it out and upload again.");
}

constexpr int kLabelWidth = 130;
constexpr int kButtonWidth = 100;
constexpr int kUploadsPanelHeight = 150;
constexpr int kUploadsPanelMinimum = 90;

} // namespace

TUploadToDeviceFrm::TUploadToDeviceFrm(QWidget* parent, std::unique_ptr<DriveSource> drives)
    : TEditorWindow(parent), m_db(ZConnection()),
      m_drives(drives ? std::move(drives) : std::make_unique<SystemDriveSource>())
{
    setObjectName(QStringLiteral("UploadToDeviceFrm"));
    setWindowTitle(tr("Upload To Device"));
    m_autoUpload = new AutoUploadSession(*m_drives, this);

    // The editor scrolls where the screen is too small for it; the uploads
    // panel shares the height with it, and the bar with the paths and the
    // buttons below them stays in view, so an upload is always one click.
    const Frame frame = buildFrame("grbgrp1", 0, 0);
    grbgrp1 = frame.group;
    m_editor = new ConfigEditor(kAlarmAreaHeight, grbgrp1);
    frame.inside->addWidget(m_editor);

    // The operator decides how much room the uploads panel takes.
    m_split = new QSplitter(Qt::Vertical, this);
    m_split->setObjectName(QStringLiteral("splUploads"));
    m_split->setChildrenCollapsible(false);
    m_split->addWidget(ScrollingArea(frame.content));
    m_split->addWidget(buildUploadsPanel());
    m_split->setStretchFactor(0, 1);
    m_split->setStretchFactor(1, 0);
    frame.window->addWidget(m_split, 1);
    frame.window->addWidget(buildBottomBar());

    connect(m_drives.get(), &DriveSource::changed, this, &TUploadToDeviceFrm::refreshDrives);
    connect(m_autoUpload, &AutoUploadSession::loggerUploaded, this, &TUploadToDeviceFrm::onLoggerUploaded);
    connect(m_editor, &ConfigEditor::edited, this, &TUploadToDeviceFrm::onConfigurationEdited);

    // The designed size where the screen allows; maximise and restore change it.
    FitToScreen(this, QSize(kClientWidth, kClientHeight), WindowFrame::Resizable);
}

TUploadToDeviceFrm::~TUploadToDeviceFrm() = default;

QWidget* TUploadToDeviceFrm::buildBottomBar()
{
    auto* pnl2 = new QWidget(this);
    pnl2->setObjectName(QStringLiteral("pnl2"));
    auto* grid = new QGridLayout(pnl2);
    grid->setContentsMargins(12, 6, 12, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->setColumnMinimumWidth(0, kLabelWidth);

    auto* lbl6 = MakeNamedLabel(pnl2, "lbl6", tr("Profile file Path"));
    grid->addWidget(lbl6, 0, 0);
    edtLoadPath = MakePathField(pnl2, "edtLoadPath");
    lbl6->setBuddy(edtLoadPath);
    btnSelect = MakeBarButton(pnl2, "btnSelect", tr("Select"), kButtonWidth);
    btnSelect->setAccessibleName(tr("Select the profile file"));
    grid->addWidget(edtLoadPath, 0, 1, 1, 2);
    grid->addWidget(btnSelect, 0, 3);

    auto* lbl7 = MakeNamedLabel(pnl2, "lbl7", tr("Device Path"));
    grid->addWidget(lbl7, 1, 0);
    edtDevicePath = MakePathField(pnl2, "edtDevicePath");
    lbl7->setBuddy(edtDevicePath);
    cbbDrives = new QComboBox(pnl2);
    cbbDrives->setObjectName(QStringLiteral("cbbDrives"));
    cbbDrives->setToolTip(tr("The loggers plugged in now: choosing one makes it the device path."));
    cbbDrives->setAccessibleName(tr("Loggers plugged in"));
    cbbDrives->setMinimumContentsLength(24);
    cbbDrives->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    btnSelectDevice = MakeBarButton(pnl2, "btnSelectDevice", tr("Select"), kButtonWidth);
    btnSelectDevice->setAccessibleName(tr("Select the device path"));
    grid->addWidget(edtDevicePath, 1, 1);
    grid->addWidget(cbbDrives, 1, 2);
    grid->addWidget(btnSelectDevice, 1, 3);

    // The two boxes beside the buttons where the width allows, above them
    // where it does not (a small screen at a high scale): never cut.
    auto* line = new QWidget(pnl2);
    line->setObjectName(QStringLiteral("pnlBoxesAndButtons"));
    auto* lineLayout = new BesideOrBelowLayout(line, 6);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    auto* boxes = new QWidget(line);
    auto* boxLine = new QHBoxLayout(boxes);
    boxLine->setContentsMargins(0, 0, 0, 0);
    boxLine->setSpacing(16);
    auto* buttons = new QWidget(line);
    auto* buttonLine = new QHBoxLayout(buttons);
    buttonLine->setContentsMargins(0, 0, 0, 0);
    buttonLine->setSpacing(16);
    chkAutoUpload = new QCheckBox(tr("Upload each logger as it is plugged in"), boxes);
    chkAutoUpload->setObjectName(QStringLiteral("chkAutoUpload"));
    chkAnyFolder = new QCheckBox(tr("Allow a folder that is not a logger"), boxes);
    chkAnyFolder->setObjectName(QStringLiteral("chkAnyFolder"));
    chkAnyFolder->setToolTip(tr("Off: the device path must be the root of a plugged-in drive, so that "
                                "a missing logger is never mistaken for one."));
    // Made in the order they stand, which is the order Tab takes them in.
    // For administrators only (FormShow).
    btnApprove = MakeBarButton(buttons, "btnApprove", tr("Approve Profile..."), 140);
    btnApprove->setToolTip(tr("Sign the loaded profile as approved, with your password."));
    btnUpload = MakeBarButton(buttons, "btnUpload", tr("Upload To Device"), 140);
    auto* btn1 = MakeBarButton(buttons, "btn1", tr("Close"), kButtonWidth);
    boxLine->addWidget(chkAutoUpload);
    boxLine->addWidget(chkAnyFolder);
    boxLine->addStretch();
    buttonLine->addStretch();
    buttonLine->addWidget(btnApprove);
    buttonLine->addWidget(btnUpload);
    buttonLine->addWidget(btn1);
    lineLayout->addWidget(boxes);
    lineLayout->addWidget(buttons);
    grid->addWidget(line, 2, 0, 1, 4);
    // Wrapped, so that a long approval never widens the window.
    lblApproval = MakeNamedLabel(pnl2, "lblApproval", QString());
    lblApproval->setWordWrap(true);
    lblApproval->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(lblApproval, 3, 0, 1, 4);
    // Carried but never shown: this window neither saves a profile nor a
    // workbook; a workbook from here would be the temperature-only one.
    auto* btnSave = MakeBarButton(pnl2, "btnSave", tr("Save As Profile"), kButtonWidth);
    auto* btnSaveExcel = MakeBarButton(pnl2, "btnSaveExcel", tr("Save As Excel"), kButtonWidth);
    btnSave->hide();
    btnSaveExcel->hide();
    grid->setColumnStretch(1, 1);

    connect(btnSelect, &QPushButton::clicked, this, &TUploadToDeviceFrm::btnSelectClick);
    connect(btnSelectDevice, &QPushButton::clicked, this, &TUploadToDeviceFrm::btnSelectDeviceClick);
    connect(cbbDrives, &QComboBox::activated, this, &TUploadToDeviceFrm::cbbDrivesActivated);
    connect(chkAutoUpload, &QCheckBox::toggled, this, &TUploadToDeviceFrm::chkAutoUploadToggled);
    connect(btnUpload, &QPushButton::clicked, this, &TUploadToDeviceFrm::btnUploadClick);
    connect(btnApprove, &QPushButton::clicked, this, &TUploadToDeviceFrm::btnApproveClick);
    connect(btn1, &QPushButton::clicked, this, &TUploadToDeviceFrm::btn1Click);
    connect(btnSave, &QPushButton::clicked, this, &TUploadToDeviceFrm::btnSaveClick);
    connect(btnSaveExcel, &QPushButton::clicked, this, &TUploadToDeviceFrm::btnSaveExcelClick);
    return pnl2;
}

QWidget* TUploadToDeviceFrm::buildUploadsPanel()
{
    pgcUploads = new QTabWidget;
    pgcUploads->setObjectName(QStringLiteral("pgcUploads"));
    pgcUploads->setMinimumHeight(kUploadsPanelMinimum);

    auto* automatic = new QWidget;
    automatic->setObjectName(QStringLiteral("tsAutoLog"));
    auto* autoLayout = new QVBoxLayout(automatic);
    autoLayout->setContentsMargins(4, 4, 4, 4);
    lblAutoCount = MakeNamedLabel(automatic, "lblAutoCount", QString());
    tblAutoLog =
        MakeUploadTable(automatic, "tblAutoLog", {tr("Time"), tr("Drive"), tr("Mount point"), tr("Result")});
    autoLayout->addWidget(lblAutoCount);
    autoLayout->addWidget(tblAutoLog, 1);
    pgcUploads->addTab(automatic, tr("Loggers plugged in"));

    m_history = new UploadHistoryPanel(m_db);
    pgcUploads->addTab(m_history, tr("Upload history"));
    return pgcUploads;
}

void TUploadToDeviceFrm::FormShow()
{
    // The panel at its designed height, the editor above it the rest.
    m_split->setSizes({qMax(0, m_split->height() - kUploadsPanelHeight), kUploadsPanelHeight});
    m_editor->FormShow();
    const QString profile = ReadConfigString(ConfigKeys::PathSection, ConfigKeys::LastProfilePath);
    edtDevicePath->setText(ReadConfigString(ConfigKeys::PathSection, ConfigKeys::DevicePath));
    lblAutoCount->setText(tr("Automatic upload is off."));
    btnApprove->setVisible(CurrentOperator().RoleType == 1);
    refreshDrives();
    // Rows kept on this computer while the database did not take them; what
    // still waits is told in the history's status line.
    static_cast<void>(SendQueuedUploads(m_db));
    m_history->refresh();
    if (!profile.isEmpty())
        loadRememberedProfile(profile);
    if (m_loadedProfile.isEmpty())
        showApproval();
}

void TUploadToDeviceFrm::loadRememberedProfile(const QString& path)
{
    // The same whole-or-nothing load as "Select", without its message on success.
    ProfileSettings profile;
    const Result result = ReadProfileWhole(path, m_editor->settings(), &profile);
    if (result.ok) {
        m_editor->loadProfile(profile);
        edtLoadPath->setText(path);
        markLoaded(path);
        return;
    }
    // Not shown as loaded, and not offered again at the next opening.
    edtLoadPath->clear();
    RememberPath(ConfigKeys::LastProfilePath, QString());
    ShowResult(result, PromptCaption(), MsgInformation);
}

void TUploadToDeviceFrm::btnSelectClick()
{
    const QString path = Dialogs().openFile(this, tr("Open"), tr("Profile(*.txt)"), QStringLiteral("txt"));
    if (path.isEmpty())
        return;
    const QString chosen = QDir::toNativeSeparators(path);
    // Remembered first, so that even a profile that fails to load is offered next time.
    RememberPath(ConfigKeys::LastProfilePath, chosen);
    ProfileSettings profile;
    const Result result = ReadProfileWhole(chosen, m_editor->settings(), &profile);
    // A profile that does not load leaves the controls as they were, so the
    // field goes on naming the profile they came from.
    if (result.ok) {
        m_editor->loadProfile(profile);
        edtLoadPath->setText(chosen);
        markLoaded(chosen);
    }
    ShowResult(result, PromptCaption(), MsgInformation);
}

void TUploadToDeviceFrm::markLoaded(const QString& path)
{
    m_loadedProfile = path;
    m_loadedSettings = m_editor->settings();
    // The bytes just read, so that a file changed on the disk after loading
    // is not taken for the approved one (a file that cannot be hashed has none).
    m_loadedSha256.clear();
    static_cast<void>(ProfileSha256(path, &m_loadedSha256));
    showApproval();
}

void TUploadToDeviceFrm::showApproval(bool changed)
{
    m_approvalShowsEdited = changed;
    const ApprovalStanding standing = ProfileApprovalStanding(m_db, m_loadedProfile, changed, m_loadedSha256);
    lblApproval->setText(standing.describe());
    const bool refused = standing.required && standing.status != ApprovalStanding::Status::Approved;
    lblApproval->setStyleSheet(refused ? QStringLiteral("color: darkred;") : QString());
}

void TUploadToDeviceFrm::onConfigurationEdited()
{
    // Without a profile the line says so whatever the controls hold. The
    // approval is looked up again only where the answer can differ.
    if (m_loadedProfile.isEmpty())
        return;
    const bool changed = m_editor->settings() != m_loadedSettings;
    if (changed != m_approvalShowsEdited)
        showApproval(changed);
}

bool TUploadToDeviceFrm::uploadAllowed(const TIndicatorSettings& settings, qint64* approvalId)
{
    const bool changed = settings != m_loadedSettings;
    const UploadApproval approved = ApproveUpload(m_db, m_loadedProfile, changed, m_loadedSha256);
    showApproval(changed);
    if (!approved.ok) {
        ShowResult(approved, PromptCaption(), MsgWarning);
        return false;
    }
    *approvalId = approved.approval ? approved.approval->id : 0;
    return true;
}

void TUploadToDeviceFrm::btnApproveClick()
{
    if (m_loadedProfile.isEmpty()) {
        ShowPrompt(tr("Please select a saved profile first: the profile file is what is approved."),
                   PromptCaption(), MsgInformation);
        return;
    }
    if (m_editor->settings() != m_loadedSettings) {
        ShowPrompt(tr("The configuration was changed after the profile was loaded. The profile file is what "
                      "is approved: save the change as a profile and load it, or load the profile again."),
                   PromptCaption(), MsgInformation);
        return;
    }
    if (ApproveProfile(this, m_loadedProfile, m_loadedSha256))
        showApproval();
}

void TUploadToDeviceFrm::chooseDeviceDirectory()
{
    const QString folder = Dialogs().chooseFolder(this, DeviceBrowserTitle());
    if (!folder.isEmpty())
        edtDevicePath->setText(QDir::toNativeSeparators(folder));
    RememberPath(ConfigKeys::DevicePath, edtDevicePath->text());
}

void TUploadToDeviceFrm::btnSelectDeviceClick()
{
    chooseDeviceDirectory();
}

void TUploadToDeviceFrm::refreshDrives()
{
    m_driveList = m_drives->removableDrives();
    cbbDrives->clear();
    cbbDrives->addItem(m_driveList.isEmpty() ? tr("No logger plugged in")
                                             : tr("Plugged in: %1").arg(m_driveList.size()));
    int current = 0;
    for (const DriveInfo& drive : m_driveList) {
        cbbDrives->addItem(drive.displayName(), drive.mountPoint);
        if (QDir::cleanPath(drive.mountPoint) == QDir::cleanPath(edtDevicePath->text()))
            current = cbbDrives->count() - 1;
    }
    cbbDrives->setCurrentIndex(current);
}

void TUploadToDeviceFrm::cbbDrivesActivated(int index)
{
    if (index < 1 || index > m_driveList.size())
        return;
    edtDevicePath->setText(m_driveList[index - 1].mountPoint);
    RememberPath(ConfigKeys::DevicePath, edtDevicePath->text());
}

UploadTarget TUploadToDeviceFrm::uploadTarget() const
{
    return chkAnyFolder->isChecked() ? UploadTarget::AnyFolder : UploadTarget::LoggerDrive;
}

void TUploadToDeviceFrm::btnUploadClick()
{
    const std::optional<TIndicatorSettings> settings = m_editor->checkedSettings(IncompleteText());
    if (!settings)
        return;

    if (edtDevicePath->text().isEmpty())
        chooseDeviceDirectory();
    // No directory chosen: nothing to write to, and the operator knows why.
    if (edtDevicePath->text().isEmpty())
        return;

    qint64 approvalId = 0;
    if (!uploadAllowed(*settings, &approvalId))
        return;
    const QString directory = edtDevicePath->text();
    const UploadOutcome outcome =
        uploadAndRecord(*settings, directory, DriveAt(*m_drives, directory), approvalId).outcome;
    // "Upload successed!" only once the file reads back as written.
    ShowPrompt(outcome.ok ? tr("Upload successed!") : tr("Upload failed!"), PromptCaption(), MsgInformation,
               outcome.reason);
}

void TUploadToDeviceFrm::chkAutoUploadToggled(bool on)
{
    if (!on) {
        m_autoUpload->stop();
        lockForAutoUpload(false);
        lblAutoCount->setText(tr("Automatic upload is off. Configured: %1, failed: %2.")
                                  .arg(m_autoUpload->configured())
                                  .arg(m_autoUpload->failed()));
        return;
    }
    const std::optional<TIndicatorSettings> settings = m_editor->checkedSettings(IncompleteText());
    qint64 approvalId = 0;
    if (!settings || !uploadAllowed(*settings, &approvalId)) {
        chkAutoUpload->setChecked(false);
        return;
    }
    tblAutoLog->setRowCount(0);
    lockForAutoUpload(true);
    pgcUploads->setCurrentIndex(0);
    lblAutoCount->setText(tr("Waiting for loggers. Configured: 0, failed: 0."));
    // Every logger gets exactly what the window shows now; the controls are
    // locked until the box is cleared, so what is shown stays what is written.
    // Uploaded in the name of the one who started it, also after another
    // operator signed in at the idle lock.
    m_autoUpload->start(m_db, {*settings, uploadTarget(),
                               UploadedProfile(m_loadedProfile, m_loadedSettings, *settings), approvalId,
                               CurrentOperator()});
}

void TUploadToDeviceFrm::lockForAutoUpload(bool locked)
{
    for (QWidget* w : std::initializer_list<QWidget*>{grbgrp1, btnSelect, btnSelectDevice, cbbDrives,
                                                      chkAnyFolder, btnUpload})
        w->setEnabled(!locked);
}

void TUploadToDeviceFrm::onLoggerUploaded(const AutoUploadedLogger& logger)
{
    m_history->showUpload(logger.done.kept);
    AppendUploadRow(
        tblAutoLog,
        {UploadTimeText(logger.time), logger.drive.displayName(), logger.drive.mountPoint, logger.result()},
        logger.done.outcome.ok);
    tblAutoLog->scrollToBottom();
    QString count =
        tr("Waiting for loggers. Configured: %1, failed: %2.").arg(logger.configured).arg(logger.failed);
    // No box while loggers are plugged in one after another: a line says it.
    if (logger.done.kept.outcome == KeptUpload::Outcome::Queued)
        count += u' ' + tr("The last upload's history is kept on this computer until the database takes it.");
    else if (logger.done.kept.outcome == KeptUpload::Outcome::Lost)
        count += u' ' + tr("The last upload's history could not be kept.");
    lblAutoCount->setText(count);
}

RecordedUpload TUploadToDeviceFrm::uploadAndRecord(const TIndicatorSettings& settings,
                                                   const QString& directory, const DriveInfo& drive,
                                                   qint64 approvalId)
{
    const RecordedUpload done =
        UploadAndRecord(m_db, settings, directory, uploadTarget(), drive,
                        UploadedProfile(m_loadedProfile, m_loadedSettings, settings), approvalId);
    m_history->showUpload(done.kept);
    return done;
}

void TUploadToDeviceFrm::btnSaveClick()
{
    SaveEditorAsProfile(this, *m_editor,
                        tr("The parameter is incomplete. Please fill it out and save it again."),
                        WorkbookVariant::TemperatureOnly);
}

void TUploadToDeviceFrm::btnSaveExcelClick()
{
    SaveAsExcel(this, m_editor->settings(), WorkbookVariant::TemperatureOnly);
}

void TUploadToDeviceFrm::btn1Click()
{
    close();
}

void TUploadToDeviceFrm::closeEvent(QCloseEvent* event)
{
    // Closing stops the automatic upload; loggers plugged in afterwards would
    // silently stay unconfigured, so the operator decides.
    if (chkAutoUpload->isChecked()) {
        if (ShowPrompt(tr("Automatic upload is on. Stop it and close the window?"), PromptCaption(),
                       MsgYesNoQuestion) != IdYes) {
            event->ignore();
            return;
        }
        chkAutoUpload->setChecked(false);
    }
    TEditorWindow::closeEvent(event);
}
