#pragma once

// The older, temperature-only configuration window.

#include "settings/IndicatorSettings.h"
// Complete: the constructor's default argument makes and destroys one.
#include "upload/RemovableDrives.h"

#include "settings/ui/EditorWindow.h"

#include <memory>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;

class AlarmRowSet;
class UpDown;

// The older, temperature-only configuration window: recording days, interval
// and delay above eight temperature alarm rows, and a bar that writes the
// older settings text as SETTING.txt into a device directory, saves it as a
// profile (settings text and temperature-only workbook) into a folder, and
// loads such a profile back. The rows are the shared alarm rows in the older
// style (see AlarmRowStyle).
class TFrmSysConfig final : public TEditorWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrmSysConfig)

public:
    static constexpr int kAlarmAreaHeight = 389;
    static constexpr int kRecordingPanelHeight = 107;
    static constexpr int kBottomBarHeight = 134;
    static constexpr int kClientWidth = 869;
    static constexpr int kClientHeight = 654;

    // drives: where the plugged-in drives come from; the system's own when
    // none is given.
    explicit TFrmSysConfig(QWidget* parent = nullptr, std::unique_ptr<paramconfig::DriveSource> drives = {});
    ~TFrmSysConfig() override;

    AlarmRowSet& alarms() const { return *m_alarms; }
    // The configuration the controls hold: the recording fields and the
    // temperature alarms; the delay always counts.
    paramconfig::TIndicatorSettings settings() const;

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildRecordingPanel(QWidget* parent);
    QWidget* buildBottomBar();

    void FormResize();
    void btnSelectClick();
    void btnSelectDeviceClick();
    void btnUploadClick();
    void btnSaveClick();
    void btnSaveExcelClick();
    void btn1Click();
    // Puts a profile read over settings() into the controls, as the
    // operator's input would, so their handlers run: each recording field and
    // each rule it changed (the rule switched on, then its values). A
    // profile only sets and switches on, so nothing is switched off here.
    void loadProfile(const paramconfig::TIndicatorSettings& read);

    // The configuration when the older format can hold it; otherwise the
    // field at fault gets the focus, the operator is told and nothing is
    // returned.
    std::optional<paramconfig::TIndicatorSettings> writableSettings();
    void focusField(const paramconfig::SettingsField& field);
    // The folder for a profile, created when the operator agrees; empty when
    // the flow is to end.
    QString profileFolder();

    QLineEdit* edtRecordingDays = nullptr;
    UpDown* udRecordingDays = nullptr;
    QLineEdit* edtRecordingInterval = nullptr;
    UpDown* udRecordingInterval = nullptr;
    QLineEdit* edtDelayedStart = nullptr;
    UpDown* udDelayedStart = nullptr;
    AlarmRowSet* m_alarms = nullptr;
    QLineEdit* edtLoadPath = nullptr;
    QLineEdit* edtDevicePath = nullptr;
    QCheckBox* chkAnyFolder = nullptr;

    std::unique_ptr<paramconfig::DriveSource> m_drives;
    QString m_loadedProfile;                          // the profile the controls came from, if any
    paramconfig::TIndicatorSettings m_loadedSettings; // what the controls held right after loading it
    QString m_loadedSha256;                           // of the profile's bytes right after loading it
};
