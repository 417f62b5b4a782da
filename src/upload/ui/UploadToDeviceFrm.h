#pragma once

// The upload to device window: loading a profile, choosing a logger and writing SETTING.txt, by hand or as
// each logger is plugged in.

#include "settings/IndicatorSettings.h"
#include "upload/RemovableDrives.h"
#include "upload/UploadQueue.h"

#include "settings/ui/EditorWindow.h"

#include <QSqlDatabase>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTableWidget;
class QTabWidget;

namespace paramconfig {
class AutoUploadSession;
}
class ConfigEditor;
class UploadHistoryPanel;
namespace paramconfig {
struct AutoUploadedLogger;
}
namespace paramconfig {
struct UploadOutcome;
}
namespace paramconfig {
enum class UploadTarget;
}

// The upload window: the shared editor above a bar that stays in view. The
// bar loads a saved profile into the editor, chooses the logger's directory
// (by folder or from the plugged-in drives) and writes SETTING.txt into it;
// both paths are remembered in Config.ini, and the window stays open for
// the next logger. With "Upload each logger as it is plugged in" every new
// drive gets the configuration without a click, the outcome listed in the
// window. Every upload is kept in the upload history.
class TUploadToDeviceFrm final : public TEditorWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TUploadToDeviceFrm)

public:
    static constexpr int kAlarmAreaHeight = 411;
    static constexpr int kClientWidth = 1303;
    // The designed editor, with the uploads panel and the bar below it.
    static constexpr int kClientHeight = 870;

    // drives: where the plugged-in drives come from; the system's own when
    // none is given.
    explicit TUploadToDeviceFrm(QWidget* parent = nullptr,
                                std::unique_ptr<paramconfig::DriveSource> drives = {});
    ~TUploadToDeviceFrm() override;

    ConfigEditor* editor() const { return m_editor; }

protected:
    void FormShow() override;
    // Asks before closing while the automatic upload is on: Yes stops it and
    // closes, No keeps both.
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildBottomBar();
    QWidget* buildUploadsPanel();

    void btnSelectClick();
    void btnSelectDeviceClick();
    void btnUploadClick();
    void btn1Click();
    // Never shown: a profile with the temperature-only workbook, and that
    // workbook alone.
    void btnSaveClick();
    void btnSaveExcelClick();
    void cbbDrivesActivated(int index);
    void chkAutoUploadToggled(bool on);
    // An administrator signs the loaded profile as approved (TFormApproveProfile).
    void btnApproveClick();
    // Whether the configuration about to be uploaded may be, under the site
    // setting "only approved profiles" (ApproveUpload); a refusal is shown.
    // *approvalId names the approval the upload relies on (0 for none).
    bool uploadAllowed(const paramconfig::TIndicatorSettings& settings, qint64* approvalId);
    // Shows where the loaded profile stands with its approval; `changed`: the
    // configuration to upload is no longer what was loaded.
    void showApproval(bool changed = false);
    // The approval line follows every edit: an edited configuration has no
    // approval, and stepping back to the loaded values brings it back.
    void onConfigurationEdited();

    // The remembered profile, loaded whole or not at all, without a message
    // on success: the window never shows a profile its controls do not hold.
    void loadRememberedProfile(const QString& path);
    // The folder browser; a chosen folder goes into edtDevicePath. Whatever
    // the field then holds is remembered as the device path.
    void chooseDeviceDirectory();
    void refreshDrives();
    // One logger of the automatic upload: listed, counted, its history shown.
    void onLoggerUploaded(const paramconfig::AutoUploadedLogger& logger);
    // Uploads to the directory and keeps the upload in the history
    // (UploadAndRecord): in the database, else on this computer until the
    // database takes it (UploadQueue.h). Either, and a row that could not be
    // kept, is told in the history's status line, never in a box that would
    // stop the next logger.
    paramconfig::RecordedUpload uploadAndRecord(const paramconfig::TIndicatorSettings& settings,
                                                const QString& directory, const paramconfig::DriveInfo& drive,
                                                qint64 approvalId);
    // The controls now hold the profile at path, as loaded.
    void markLoaded(const QString& path);
    paramconfig::UploadTarget uploadTarget() const;
    void lockForAutoUpload(bool locked);

    // The program's database, where the uploads, their history and the
    // approvals are kept; the history panel and the automatic upload get it.
    QSqlDatabase m_db;
    ConfigEditor* m_editor = nullptr;
    QGroupBox* grbgrp1 = nullptr;
    QLineEdit* edtLoadPath = nullptr;
    QPushButton* btnSelect = nullptr;
    QLineEdit* edtDevicePath = nullptr;
    QPushButton* btnSelectDevice = nullptr;
    QComboBox* cbbDrives = nullptr;
    QCheckBox* chkAnyFolder = nullptr;
    QCheckBox* chkAutoUpload = nullptr;
    QPushButton* btnUpload = nullptr;
    QPushButton* btnApprove = nullptr;
    QSplitter* m_split = nullptr;
    QTabWidget* pgcUploads = nullptr;
    QTableWidget* tblAutoLog = nullptr;
    QLabel* lblAutoCount = nullptr;
    QLabel* lblApproval = nullptr; // the loaded profile's approval
    UploadHistoryPanel* m_history = nullptr;

    std::unique_ptr<paramconfig::DriveSource> m_drives;
    paramconfig::AutoUploadSession* m_autoUpload = nullptr;
    QList<paramconfig::DriveInfo> m_driveList;        // as listed in cbbDrives, after its first item
    QString m_loadedProfile;                          // the profile the controls came from, if any
    paramconfig::TIndicatorSettings m_loadedSettings; // what the controls held right after loading it
    QString m_loadedSha256;                           // of the profile's bytes right after loading it
    bool m_approvalShowsEdited = false; // the approval line was shown for an edited configuration
};
