#pragma once

// The configuration editor shared by the parameter configuration and upload windows.

#include "settings/IndicatorSettings.h"
#include "settings/ProfileReader.h"

#include <QWidget>

#include <array>
#include <optional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;

class AlarmRowSet;
class RadioGroup;
class UpDown;

// The editing part shared by the configuration windows: the general settings
// and the PDF header texts on the left, the two alarm tabs on the right (below
// them where the window is too narrow for both side by side). All
// behaviour runs from the controls' own signals, so whatever ticks, selects or
// types through the controls gets exactly what an operator gets. A
// configuration comes in through the same controls, one way for a profile
// (loadProfile) and a record (load). The window around it adds its own
// buttons and calls FormShow when it is first shown.
class ConfigEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConfigEditor)

public:
    // Off: the Logo, Device, Url and USB Name fields receive their
    // placeholder texts at every opening instead of the maker's texts.
    static constexpr bool UseMakerDefaultTexts = false;

    // alarmAreaHeight: the height of both alarm scroll areas (547 in the
    // parameter configuration window, 411 in the upload window).
    explicit ConfigEditor(int alarmAreaHeight, QWidget* parent = nullptr);
    ~ConfigEditor() override;

    // The start-up steps of an opening window: condition lists, time
    // captions, both sets collapsed to row 1, humidity tab hidden,
    // placeholder texts.
    void FormShow();
    // Fits the temperature alarm panel to its scroll area.
    void FormResize();

    // The configuration held by the controls.
    paramconfig::TIndicatorSettings settings() const;
    // Puts a profile read over settings() into the controls as the operator's
    // clicks would, so their handlers run: the rules it lists switched on in
    // order with their values; the other rules keep what they show, which a
    // change of unit converts as the unit's own click does. The temperature
    // alarm tab shows only when the profile lists the temperature alarms.
    void loadProfile(const paramconfig::ProfileSettings& profile);
    // Puts a whole record into the controls the same way: only the alarm
    // chain (rules 1 to n, all on) is switched on; later rules get their
    // values with their rows off (WithAlarmChainOnly).
    void load(const paramconfig::TIndicatorSettings& settings);

    // The control that edits a field (nullptr for None).
    QWidget* fieldControl(const paramconfig::SettingsField& field) const;
    // Brings the field's tab forward and focuses the control when it is
    // visible and enabled.
    void focusField(const paramconfig::SettingsField& field);
    // The configuration when it passes the check before a write. Otherwise
    // the field at fault gets the focus, the operator is told (the check's own
    // message, or incompleteMessage) and nothing is returned.
    std::optional<paramconfig::TIndicatorSettings> checkedSettings(const QString& incompleteMessage);

    AlarmRowSet& alarms(paramconfig::SettingsField::Set set) const;
    QTabWidget* pages() const { return m_pages; }
    // Places a panel under the alarm tabs (the upload window's bottom panel).
    void addBelowTabs(QWidget* panel);

    // Unit labels and threshold limits of the temperature rows (0 C, 1 F).
    void ApplyTemperatureUnit(int unit);
    // Every temperature threshold rewritten in the newly selected unit.
    void ConvertAlarmThresholds(int unit);

signals:
    // After any control's value changed (several times while a record is
    // loaded): settings() may now be different.
    void edited();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct PdfTextControls
    {
        QString paramconfig::TIndicatorSettings::*text = nullptr;
        bool paramconfig::TIndicatorSettings::*shown = nullptr;
        QCheckBox* check = nullptr;
        QLineEdit* edit = nullptr;
    };

    // Which alarm rows get the record's values: those it switches on (a
    // profile), or all of them (a whole record).
    enum class RuleValues { SwitchedOn, All };
    // The one way a configuration reaches the controls, in the order a
    // profile's lines come.
    void put(const paramconfig::TIndicatorSettings& s, bool temperatureAlarmsShown, RuleValues values);
    void setTabShown(QWidget* page, bool shown);

    QWidget* buildGeneralSettings();
    void addRecordingRows(QWidget* box, QGridLayout* grid);
    QWidget* buildRecordType(QWidget* parent);
    QWidget* buildOutputFormat(QWidget* parent);
    QGroupBox* buildPdfFormat();
    QWidget* buildAlarmTabs(int alarmAreaHeight);

    void chkDelayClick(bool checked);
    void chkTemperatureClick(bool checked);
    void chkHumidityClick(bool checked);
    void chkPDFClick(bool checked);
    void chkTimeFormatClick(bool checked);
    void rgUnitClick(int index);

    QLineEdit* edtRecordingDays = nullptr;
    UpDown* udRecordingDays = nullptr;
    QLineEdit* edtRecordingInterval = nullptr;
    UpDown* udRecordingInterval = nullptr;
    QCheckBox* chkDelay = nullptr;
    QLineEdit* edtDelayedStart = nullptr;
    UpDown* udDelayedStart = nullptr;
    QComboBox* cbbTimeZone = nullptr;
    RadioGroup* rgStopMode = nullptr;
    RadioGroup* rgLanguage = nullptr;
    QCheckBox* chkTemperature = nullptr;
    RadioGroup* rgUnit = nullptr;
    QCheckBox* chkHumidity = nullptr;
    RadioGroup* rgProbeType = nullptr;
    RadioGroup* rgTimesOfUse = nullptr;
    QCheckBox* chkPDF = nullptr;
    QCheckBox* chkCSV = nullptr;

    QGroupBox* grbPDFFormat = nullptr;
    QCheckBox* chkLogo = nullptr;
    QLineEdit* edtLogo = nullptr;
    QCheckBox* chkDevice = nullptr;
    QLineEdit* edtDevice = nullptr;
    QCheckBox* chkTimeFormat = nullptr;
    RadioGroup* rgTimeFormat = nullptr;
    QCheckBox* chkUrl = nullptr;
    QLineEdit* edtUrl = nullptr;
    QCheckBox* chkUsbName = nullptr;
    QLineEdit* edtUsbName = nullptr;
    QCheckBox* chkDeviceID = nullptr;
    QLineEdit* edtDeviceID = nullptr;
    QCheckBox* chkTripDescription = nullptr;
    QLineEdit* edtTripDescription = nullptr;
    // The six text items, in the order of the group box.
    std::array<PdfTextControls, 6> m_pdfTexts{};

    QTabWidget* m_pages = nullptr;
    QWidget* ts1 = nullptr;
    QWidget* ts2 = nullptr;
    QVBoxLayout* m_rightColumn = nullptr;
    AlarmRowSet* m_temperature = nullptr;
    AlarmRowSet* m_humidity = nullptr;
};
