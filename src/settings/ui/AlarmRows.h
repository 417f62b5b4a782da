#pragma once

// The eight alarm rows of a temperature or humidity set, as the editors show them.

#include "settings/FieldFormats.h"
#include "settings/IndicatorSettings.h"
#include "widgets/KeyRules.h"

#include <QObject>
#include <QString>
#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QScrollArea;
class QWidget;

class RadioGroup;
class UpDown;
enum class StepArrow;

// How the rows of a set look and behave. The configuration windows give each
// set its own style (ForSet); the older temperature-only window differs from
// the temperature set only here.
struct AlarmRowStyle
{
    QString switchCaption; // "%1" stands for the row number
    QString rowName;       // likewise; what a screen reader names the row's controls after
    QString unitLabel;     // until a unit change rewrites it
    // The threshold spinner's limits: row 1, the rows after it.
    int firstMinimum = -100;
    int minimum = -100;
    int maximum = 100;
    paramconfig::KeyRule thresholdRule = paramconfig::KeyRule::TemperatureThreshold;
    // How the time caption reads the time text.
    paramconfig::NumberForm timeForm = paramconfig::NumberForm::Filtered;
    // Off: a threshold spinner click adds or takes 0.1 whatever its limits.
    bool stepWithinLimits = true;

    static AlarmRowStyle ForSet(paramconfig::SettingsField::Set set);
};

// The controls of one alarm row, placed in its 96-pixel band of the set's
// panel. Names carry the row number and, for humidity, the suffix "_HU".
struct AlarmRow
{
    AlarmRow(QWidget* panel, paramconfig::SettingsField::Set set, int number, const AlarmRowStyle& style);

    int number = 0;
    QFrame* bvl = nullptr; // rows 2 to 8 only
    QCheckBox* chkAlarm = nullptr;
    RadioGroup* rgAlarm = nullptr;
    QLineEdit* edtAlarmTemperature = nullptr;
    UpDown* udAlarmTemperature = nullptr;
    QLabel* lblAlarm = nullptr;
    QLabel* lblAfter = nullptr;
    QLineEdit* edtAlarmTime = nullptr;
    UpDown* udAlarmTime = nullptr;
    QComboBox* cbbAlarmCondition = nullptr;
    QLabel* lblAlarmTime = nullptr;

    QList<QWidget*> valueControls() const;
    QList<QWidget*> shownControls() const;
    void setShown(bool shown) const;
    void setValuesEnabled(bool enabled) const;

    paramconfig::TAlarmRule rule() const;
};

// One alarm set: eight rows on the panel inside the tab's scroll area. Rows
// appear one after another as the row above is switched on; the panel grows
// with the visible rows and the scroll bar appears only when they no longer
// fit. Every behaviour runs from the controls' own signals, so a caller that
// ticks a switch or types a time gets exactly what an operator gets.
class AlarmRowSet final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AlarmRowSet)

public:
    static constexpr int kRowCount = 8;
    static constexpr int kRowHeight = 96;
    static constexpr int kFirstRowHeight = 100;
    // The width the rows need on the panel.
    static constexpr int kPanelWidth = 620;

    // Builds the scroll area (named scrlbxAlarm or scrlbxAlarm_HU) with its
    // panel and rows. The panels of both sets are sized against the height of
    // heightReference, the temperature set's scroll area (nullptr: this set's own).
    AlarmRowSet(paramconfig::SettingsField::Set set, int areaHeight, QScrollArea* heightReference,
                QWidget* parent, const AlarmRowStyle& style);
    AlarmRowSet(paramconfig::SettingsField::Set set, int areaHeight, QScrollArea* heightReference,
                QWidget* parent)
        : AlarmRowSet(set, areaHeight, heightReference, parent, AlarmRowStyle::ForSet(set))
    {
    }
    ~AlarmRowSet() override;

    paramconfig::SettingsField::Set set() const { return m_set; }
    QScrollArea* scrollArea() const { return m_scrollArea; }
    QWidget* panel() const { return m_panel; }
    const AlarmRow& row(int number) const { return *m_rows.at(number - 1); }

    // Refills every condition list without running its change handler.
    void FillAlarmConditions();
    // Shows and enables rows below a switched-on row, or hides and switches
    // off the rows below a switched-off one; then sizes the panel.
    void CascadeAlarmRows(int number, bool on);
    // The caption beside the row's time, and the step of its time spinner.
    void RefreshAlarmTimeCaption(int number);
    // One click on the threshold spinner: 0.1 up or down, within the limits
    // unless the style says otherwise.
    void StepAlarmThreshold(int number, StepArrow arrow);

    // Unit label text and threshold spinner limits of every row.
    void setUnit(const QString& label, int minimum, int maximum);
    // Rewrites every row's threshold (visible or not) through the conversion.
    // Texts that are no number are left as they are and reported one by one.
    void convertThresholds(double (*convert)(double));

    paramconfig::AlarmRules rules() const;
    int visibleRows() const;

private:
    void conditionChosen(int number, int index);
    void sizePanel(int visibleRows);
    void stretchSeparators();
    bool eventFilter(QObject* watched, QEvent* event) override;

    paramconfig::SettingsField::Set m_set;
    AlarmRowStyle m_style;
    QScrollArea* m_scrollArea = nullptr;
    QScrollArea* m_heightReference = nullptr;
    QWidget* m_panel = nullptr;
    std::array<std::unique_ptr<AlarmRow>, kRowCount> m_rows;
};
