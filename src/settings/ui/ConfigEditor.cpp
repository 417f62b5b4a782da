/*
 * Builds the configuration editor and moves values between its controls and a TIndicatorSettings.
 * The recording settings and PDF format sit in a left panel, and the temperature and humidity
 * alarm tabs sit on the right. settings() reads every control. load and loadProfile both go
 * through put, which first collapses both alarm sets and hides both tabs, then sets each control
 * so that its own handler (cascade, unit click, delay switch) runs as it would for an operator. A
 * change in any line edit, checkable button or combo box built here is reported through edited.
 * fieldControl maps a SettingsField to its control, so checkedSettings can focus the field a
 * failed validation names.
 */
#include "ConfigEditor.h"

#include "base/Prompt.h"

#include "settings/ui/AlarmRows.h"
#include "settings/ui/EditorControls.h"
#include "widgets/ui/BesideOrBelowLayout.h"
#include "widgets/ui/KeyFilters.h"
#include "widgets/ui/TypingFilters.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace paramconfig;

namespace {

// Picks the row's control for an alarm field kind; every other kind, the threshold included, gets
// the threshold edit.
QWidget* AlarmControl(const AlarmRow& row, SettingsField::Kind kind)
{
    switch (kind) {
    case SettingsField::AlarmTime:
        return row.edtAlarmTime;
    case SettingsField::AlarmDirection:
        return row.rgAlarm;
    case SettingsField::AlarmCondition:
        return row.cbbAlarmCondition;
    default:
        return row.edtAlarmTemperature;
    }
}

// Upper width of the left panel pnl1.
constexpr int kLeftPanelWidth = 615;
// Narrower where that keeps the alarms beside the general settings, so that
// a scroll bar appearing does not send them below.
constexpr int kLeftPanelLeast = 575;
// Fixed width of the time zone list and of the choice groups in the general settings and PDF
// format.
constexpr int kChoiceWidth = 300;

// The parent may be nullptr, as for ts1, ts2 and grbPDFFormat, which get their parent when a tab
// widget or layout takes them.
template <typename T> T* Make(QWidget* parent, const char* name)
{
    T* widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& caption, bool checked)
{
    auto* box = Make<QCheckBox>(parent, name);
    box->setText(caption);
    box->setChecked(checked);
    return box;
}

QLabel* MakeLabel(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// For example, 100 becomes 212 and -100 becomes -148, the limits ApplyTemperatureUnit gives
// Fahrenheit.
double ToFahrenheit(double celsius)
{
    return celsius * 1.8 + 32;
}

// The inverse of ToFahrenheit, so 212 becomes 100 and 32 becomes 0.
double ToCelsius(double fahrenheit)
{
    return (fahrenheit - 32) / 1.8;
}

} // namespace

// The edited connections are made only after every build step, so the initial values set while
// building emit no edited, and only controls that exist by then are covered.
ConfigEditor::ConfigEditor(int alarmAreaHeight, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ConfigEditor"));
    // The alarms beside the general settings, or below them where the window
    // is too narrow for both: the editor then scrolls down, never sideways.
    auto* layout = new BesideOrBelowLayout(this, 8);
    layout->setContentsMargins(0, 0, 0, 0);

    // Kept between kLeftPanelLeast and kLeftPanelWidth; the layout decides where in that range it
    // ends up.
    auto* pnl1 = Make<QWidget>(this, "pnl1");
    pnl1->setMinimumWidth(kLeftPanelLeast);
    pnl1->setMaximumWidth(kLeftPanelWidth);
    auto* left = new QVBoxLayout(pnl1);
    left->setContentsMargins(4, 0, 4, 0);
    left->setSpacing(6);
    left->addWidget(buildGeneralSettings());
    left->addWidget(buildPdfFormat());
    left->addStretch();
    layout->addWidget(pnl1);

    // The same area height goes to both alarm sets.
    layout->addWidget(buildAlarmTabs(alarmAreaHeight));

    // Every value a control holds is part of the configuration: a change of
    // any of them, typed, ticked, chosen or loaded, is an edit.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        connect(edit, &QLineEdit::textChanged, this, &ConfigEditor::edited);
    // Only checkable buttons carry a value through toggled; plain push buttons are left out.
    for (QAbstractButton* button : findChildren<QAbstractButton*>())
        if (button->isCheckable())
            connect(button, &QAbstractButton::toggled, this, &ConfigEditor::edited);
    for (QComboBox* list : findChildren<QComboBox*>())
        connect(list, &QComboBox::currentIndexChanged, this, &ConfigEditor::edited);
}

ConfigEditor::~ConfigEditor() = default;

QWidget* ConfigEditor::buildGeneralSettings()
{
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    grid->setColumnMinimumWidth(0, 160);
    addRecordingRows(box, grid);

    cbbTimeZone = Make<QComboBox>(box, "cbbTimeZone");
    for (int i = 0; i < kTimeZoneCount; ++i)
        cbbTimeZone->addItem(TimeZoneText(i));
    cbbTimeZone->setCurrentIndex(24);
    cbbTimeZone->setFixedWidth(kChoiceWidth);
    cbbTimeZone->setMaxVisibleItems(16);
    ChangeOnlyWhenFocused(cbbTimeZone);
    QLabel* timeZone = MakeLabel(box, tr("Time zone"));
    timeZone->setBuddy(cbbTimeZone);
    grid->addWidget(timeZone, 3, 0);
    grid->addWidget(cbbTimeZone, 3, 1, 1, 2);

    // The label is not the group's buddy, so the group takes the label text as its accessible name
    // instead.
    const auto addChoice = [&](int line, const QString& label, RadioGroup*& group, const char* name,
                               const QStringList& items, int columns, int initial) {
        group = new RadioGroup(QLatin1String(name), items, columns, box);
        group->setItemIndex(initial);
        group->setFixedWidth(kChoiceWidth);
        group->setAccessibleName(label);
        grid->addWidget(MakeLabel(box, label), line, 0);
        grid->addWidget(group, line, 1, 1, 2);
    };
    // With these initial indexes the window starts on Automatic, English and Many.
    addChoice(4, tr("Stop mode"), rgStopMode, "rgStopMode", {tr("Manual"), tr("Automatic")}, 2, 1);
    addChoice(5, tr("Language"), rgLanguage, "rgLanguage", {tr("Russian"), tr("English")}, 2, 1);
    grid->addWidget(MakeLabel(box, tr("Record Type")), 6, 0);
    grid->addWidget(buildRecordType(box), 6, 1, 1, 2);
    // A single choice, "In", is preselected.
    addChoice(7, tr("Probe type"), rgProbeType, "rgProbeType", {tr("In")}, 1, 0);
    addChoice(8, tr("Times of use"), rgTimesOfUse, "rgTimesOfUse", {tr("Single"), tr("Many")}, 2, 1);
    grid->addWidget(MakeLabel(box, tr("Output format")), 9, 0);
    grid->addWidget(buildOutputFormat(box), 9, 1, 1, 2);

    grid->setColumnStretch(2, 1);
    return box;
}

// Table-driven: pointers to members let one loop build and store the three field and spinner
// pairs.
void ConfigEditor::addRecordingRows(QWidget* box, QGridLayout* grid)
{
    struct NumberRow
    {
        QLineEdit* ConfigEditor::*edit;
        const char* editName;
        UpDown* ConfigEditor::*spinner;
        const char* spinnerName;
        KeyRule rule;
        int maxLength;
        int minimum;
        int maximum;
        const char* after;
    };
    // Each maxLength matches the digits of its maximum: 3 for 400, 2 for 99, 3 for 999. QT_TR_NOOP
    // only marks the captions; tr(row.after) translates them where they are used.
    static constexpr NumberRow kRows[] = {
        {&ConfigEditor::edtRecordingDays, "edtRecordingDays", &ConfigEditor::udRecordingDays,
         "udRecordingDays", KeyRule::RecordingDays, 3, 1, 400, QT_TR_NOOP("days (1-400 day)")},
        {&ConfigEditor::edtRecordingInterval, "edtRecordingInterval", &ConfigEditor::udRecordingInterval,
         "udRecordingInterval", KeyRule::RecordingInterval, 2, 1, 99, QT_TR_NOOP("minutes (1-99 min)")},
        {&ConfigEditor::edtDelayedStart, "edtDelayedStart", &ConfigEditor::udDelayedStart, "udDelayedStart",
         KeyRule::Digits, 3, 0, 999, QT_TR_NOOP("minutes (0-999 min)")},
    };
    const QString before[] = {tr("Monitor a maximum of"), tr("Take a reading every")};
    grid->addWidget(MakeLabel(box, before[0]), 0, 0);
    grid->addWidget(MakeLabel(box, before[1]), 1, 0);
    for (int line = 0; line < 3; ++line) {
        const NumberRow& row = kRows[line];
        if (line == 2) { // the delay's switch comes before its field, also for Tab
            chkDelay = MakeCheck(box, "chkDelay", tr("Begin after a delay of"), true);
            grid->addWidget(chkDelay, 2, 0);
        }
        const NumberWithSpinner field = MakeNumberWithSpinner(box, row.editName, row.spinnerName, row.rule,
                                                              row.maxLength, row.minimum, row.maximum, 1);
        this->*row.edit = field.edit;
        this->*row.spinner = field.spinner;
        // Named by the words before and after it, as the operator reads the line.
        const QString name = (line < 2 ? before[line] : chkDelay->text()) + QLatin1Char(' ') + tr(row.after);
        field.edit->setAccessibleName(name);
        field.spinner->setFieldName(name);
        grid->addWidget(field.holder, line, 1);
        grid->addWidget(MakeLabel(box, tr(row.after)), line, 2);
    }
    // Connected after the switch is created ticked, so the handler first runs on a later change,
    // such as the one put makes.
    connect(chkDelay, &QCheckBox::toggled, this, &ConfigEditor::chkDelayClick);
}

// "Record Type": temperature with its unit, and humidity.
QWidget* ConfigEditor::buildRecordType(QWidget* parent)
{
    // Starts ticked for temperature with Celsius chosen and humidity unticked. The unit index is
    // set before itemChanged is connected, so building converts no threshold.
    auto* recordType = new QWidget(parent);
    auto* recordLine = new QHBoxLayout(recordType);
    recordLine->setContentsMargins(0, 0, 0, 0);
    recordLine->setSpacing(10);
    chkTemperature = MakeCheck(recordType, "chkTemperature", tr("Temperature"), true);
    rgUnit = new RadioGroup(QStringLiteral("rgUnit"), {tr("C"), tr("F")}, 2, recordType);
    rgUnit->setItemIndex(0);
    rgUnit->setFixedWidth(110);
    chkHumidity = MakeCheck(recordType, "chkHumidity", tr("Humidity"), false);
    recordLine->addWidget(chkTemperature);
    recordLine->addWidget(rgUnit);
    recordLine->addSpacing(14);
    recordLine->addWidget(chkHumidity);
    recordLine->addStretch();
    // Ticking temperature enables the unit and shows its tab; ticking humidity shows the humidity
    // tab; choosing a unit rewrites the limits and thresholds.
    connect(chkTemperature, &QCheckBox::toggled, this, &ConfigEditor::chkTemperatureClick);
    connect(chkHumidity, &QCheckBox::toggled, this, &ConfigEditor::chkHumidityClick);
    connect(rgUnit, &RadioGroup::itemChanged, this, &ConfigEditor::rgUnitClick);
    return recordType;
}

// "Output format": PDF and CSV.
QWidget* ConfigEditor::buildOutputFormat(QWidget* parent)
{
    auto* formats = new QWidget(parent);
    auto* formatLine = new QHBoxLayout(formats);
    formatLine->setContentsMargins(0, 0, 0, 0);
    formatLine->setSpacing(24);
    // PDF starts ticked and CSV unticked.
    chkPDF = MakeCheck(formats, "chkPDF", tr("PDF"), true);
    chkCSV = MakeCheck(formats, "chkCSV", tr("CSV"), false);
    formatLine->addWidget(chkPDF);
    formatLine->addWidget(chkCSV);
    formatLine->addStretch();
    connect(chkPDF, &QCheckBox::toggled, this, &ConfigEditor::chkPDFClick);
    return formats;
}

// Created without a parent until the left layout adopts it. Its grid lines run Logo, Device, Time
// Format, Url, USB Name, Device ID, Trip description.
QGroupBox* ConfigEditor::buildPdfFormat()
{
    grbPDFFormat = Make<QGroupBox>(nullptr, "grbPDFFormat");
    grbPDFFormat->setTitle(tr("PDF Format"));
    auto* grid = new QGridLayout(grbPDFFormat);
    grid->setContentsMargins(10, 6, 10, 8);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    grid->setColumnMinimumWidth(0, 150);

    int line = 0;
    // The next free entry of m_pdfTexts; the addText calls fill it in the order settings() and
    // put() walk it.
    size_t texts = 0;
    using S = TIndicatorSettings;
    // Builds one switch-and-text line and records its settings members beside its controls, so the
    // six texts share one loop in settings() and put().
    const auto addText = [&](QString S::*text, bool S::*shown, QCheckBox*& check, const char* checkName,
                             const QString& caption, QLineEdit*& edit, const char* editName,
                             const QString& designed, int limit) {
        check = MakeCheck(grbPDFFormat, checkName, caption, false);
        edit = Make<QLineEdit>(grbPDFFormat, editName);
        edit->setAccessibleName(caption);
        edit->setText(designed);
        // The limit binds only what the operator types: the placeholders and a
        // loaded profile may carry longer texts, which must not be cut.
        LimitTyping(edit, limit);
        grid->addWidget(check, line, 0);
        grid->addWidget(edit, line, 1);
        ++line;
        // Pointers to members of TIndicatorSettings paired with the controls that show them.
        m_pdfTexts.at(texts++) = {text, shown, check, edit};
    };
    addText(&S::PdfLogo, &S::PdfShowLogo, chkLogo, "chkLogo", tr("Logo"), edtLogo, "edtLogo",
            QStringLiteral("Brindlecote"), 30);
    addText(&S::PdfDevice, &S::PdfShowDevice, chkDevice, "chkDevice", tr("Device"), edtDevice, "edtDevice",
            QStringLiteral("Nimbo Log1"), 30);

    // The time format is a choice, not a text, so settings() and put() handle it apart from
    // m_pdfTexts.
    chkTimeFormat = MakeCheck(grbPDFFormat, "chkTimeFormat", tr("Time Format"), false);
    rgTimeFormat =
        new RadioGroup(QStringLiteral("rgTimeFormat"), {tr("DD/MM/YY"), tr("MM/DD/YY")}, 2, grbPDFFormat);
    rgTimeFormat->setItemIndex(0);
    // Starts disabled to match its unticked switch, because the switch's handler does not run
    // while building.
    rgTimeFormat->setEnabled(false);
    rgTimeFormat->setFixedWidth(kChoiceWidth);
    grid->addWidget(chkTimeFormat, line, 0);
    grid->addWidget(rgTimeFormat, line, 1);
    ++line;
    connect(chkTimeFormat, &QCheckBox::toggled, this, &ConfigEditor::chkTimeFormatClick);

    addText(&S::PdfUrl, &S::PdfShowUrl, chkUrl, "chkUrl", tr("Url"), edtUrl, "edtUrl",
            QStringLiteral("www.brindlecote.example"), 30);
    addText(&S::PdfUsbName, &S::PdfShowUsbName, chkUsbName, "chkUsbName", tr("USB Name"), edtUsbName,
            "edtUsbName", QStringLiteral("brindlecote"), 12);
    addText(&S::PdfDeviceId, &S::PdfShowDeviceId, chkDeviceID, "chkDeviceID", tr("Device ID"), edtDeviceID,
            "edtDeviceID", QStringLiteral("180500004A"), 10);
    addText(&S::PdfTripDescription, &S::PdfShowTripDescription, chkTripDescription, "chkTripDescription",
            tr("Trip description"), edtTripDescription, "edtTripDescription",
            QStringLiteral("New York to Canada"), 100);
    return grbPDFFormat;
}

// The humidity set takes the temperature set's scroll area as its height reference, so the
// temperature set must be built first.
QWidget* ConfigEditor::buildAlarmTabs(int alarmAreaHeight)
{
    auto* pnl3 = Make<QWidget>(this, "pnl3");
    m_rightColumn = new QVBoxLayout(pnl3);
    m_rightColumn->setContentsMargins(0, 0, 0, 0);
    m_rightColumn->setSpacing(4);

    // The tab widget is named pgc1.
    m_pages = Make<QTabWidget>(pnl3, "pgc1");
    ts1 = Make<QWidget>(nullptr, "ts1");
    ts2 = Make<QWidget>(nullptr, "ts2");
    m_temperature = new AlarmRowSet(SettingsField::Temperature, alarmAreaHeight, nullptr, ts1);
    m_humidity = new AlarmRowSet(SettingsField::Humidity, alarmAreaHeight, m_temperature->scrollArea(), ts2);
    // Each page is filled by its set's scroll area. The filter on that area lets eventFilter
    // resize the panels.
    for (auto [page, set] : {std::pair{ts1, m_temperature}, std::pair{ts2, m_humidity}}) {
        auto* fill = new QVBoxLayout(page);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(set->scrollArea());
        set->scrollArea()->installEventFilter(this);
    }
    m_pages->addTab(ts1, tr("Alarms for temperature"));
    m_pages->addTab(ts2, tr("Alarms for humidity"));
    m_rightColumn->addWidget(m_pages);
    // The stretch keeps the tabs at the top. addBelowTabs inserts panels just above it.
    m_rightColumn->addStretch();
    return pnl3;
}

// Each call lands just above the stretch, so added panels stack under the tabs in call order and
// the stretch stays last.
void ConfigEditor::addBelowTabs(QWidget* panel)
{
    // Goes between the tabs and the closing stretch.
    m_rightColumn->insertWidget(m_rightColumn->count() - 1, panel);
}

// Any set other than Humidity gets the temperature rows.
AlarmRowSet& ConfigEditor::alarms(SettingsField::Set set) const
{
    return set == SettingsField::Humidity ? *m_humidity : *m_temperature;
}

// Lists are filled first, then every time caption is set and both sets collapse to row 1. The
// window opens on the temperature tab with the humidity tab hidden, matching the unticked humidity
// box.
void ConfigEditor::FormShow()
{
    m_temperature->FillAlarmConditions();
    m_humidity->FillAlarmConditions();
    // Captions follow the times from the start, so "(0 Hours)".
    for (AlarmRowSet* set : {m_temperature, m_humidity}) {
        for (int n = 1; n <= AlarmRowSet::kRowCount; ++n)
            set->RefreshAlarmTimeCaption(n);
    }
    m_temperature->CascadeAlarmRows(1, false);
    m_humidity->CascadeAlarmRows(1, false);
    m_pages->setCurrentWidget(ts1);
    m_pages->setTabVisible(m_pages->indexOf(ts2), false);
    // Unless the maker's texts are wanted, four PDF texts are replaced by prompts; these setText
    // calls do emit edited.
    if (!UseMakerDefaultTexts) {
        edtLogo->setText(QStringLiteral("Please write your Logo"));
        edtDevice->setText(QStringLiteral("Please write your Device Name"));
        edtUsbName->setText(QStringLiteral("Please write your USB Name"));
        edtUrl->setText(QLatin1String(kPlaceholderUrl));
    }
}

// The temperature panel is made as wide as its area and at least as tall as it.
void ConfigEditor::FormResize()
{
    QScrollArea* area = m_temperature->scrollArea();
    QWidget* panel = m_temperature->panel();
    panel->resize(area->width(), qMax(panel->height(), area->height()));
    // The humidity panel keeps its height rule but follows the width too, so
    // its rows are never cut off at the right.
    m_humidity->panel()->resize(m_humidity->scrollArea()->width(), m_humidity->panel()->height());
}

// Either area's resize reruns FormResize. The event is still passed on to the base class.
bool ConfigEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize &&
        (watched == m_temperature->scrollArea() || watched == m_humidity->scrollArea()))
        FormResize();
    return QWidget::eventFilter(watched, event);
}

// Unit 1 is Fahrenheit and any other value is Celsius. The Fahrenheit limits -148 to 212 are -100
// to 100 converted. Only the temperature set changes, and its label is taken from rgUnit's own
// item text.
void ConfigEditor::ApplyTemperatureUnit(int unit)
{
    const bool fahrenheit = unit == 1;
    m_temperature->setUnit(rgUnit->itemText(fahrenheit ? 1 : 0), fahrenheit ? -148 : -100,
                           fahrenheit ? 212 : 100);
}

// Unit 1 converts to Fahrenheit and any other value to Celsius. Every row is converted, hidden
// rows included, so this must run once per actual change of unit.
void ConfigEditor::ConvertAlarmThresholds(int unit)
{
    m_temperature->convertThresholds(unit == 1 ? &ToFahrenheit : &ToCelsius);
}

void ConfigEditor::chkDelayClick(bool checked)
{
    edtDelayedStart->setEnabled(checked);
    udDelayedStart->setEnabled(checked);
}

// Unticking temperature disables the unit and hides its tab.
void ConfigEditor::chkTemperatureClick(bool checked)
{
    rgUnit->setEnabled(checked);
    m_pages->setTabVisible(m_pages->indexOf(ts1), checked);
}

void ConfigEditor::chkHumidityClick(bool checked)
{
    m_pages->setTabVisible(m_pages->indexOf(ts2), checked);
}

// Hiding the group keeps its values, and settings() still reads them.
void ConfigEditor::chkPDFClick(bool checked)
{
    grbPDFFormat->setVisible(checked);
}

void ConfigEditor::chkTimeFormatClick(bool checked)
{
    rgTimeFormat->setEnabled(checked);
}

// Limits and label come first, then the thresholds are converted into the new unit.
void ConfigEditor::rgUnitClick(int index)
{
    ApplyTemperatureUnit(index);
    ConvertAlarmThresholds(index);
}

// Reads every control as it stands, whether hidden or disabled: the delay text is taken even with
// its switch off, and the PDF texts even with PDF unticked. Texts are copied raw; checkedSettings
// validates them.
TIndicatorSettings ConfigEditor::settings() const
{
    TIndicatorSettings s;
    s.RecordingDays = edtRecordingDays->text();
    s.RecordingInterval = edtRecordingInterval->text();
    s.DelayEnabled = chkDelay->isChecked();
    s.DelayedStart = edtDelayedStart->text();
    s.StopMode = rgStopMode->itemIndex();
    s.Language = rgLanguage->itemIndex();
    s.TemperatureUnit = rgUnit->itemIndex();
    s.ProbeType = rgProbeType->itemIndex();
    s.TimesOfUse = rgTimesOfUse->itemIndex();
    s.OutputPdf = chkPDF->isChecked();
    s.OutputCsv = chkCSV->isChecked();
    for (const PdfTextControls& pdf : m_pdfTexts) {
        s.*pdf.shown = pdf.check->isChecked();
        s.*pdf.text = pdf.edit->text();
    }
    s.PdfShowTimeFormat = chkTimeFormat->isChecked();
    s.PdfTimeFormat = rgTimeFormat->itemIndex();
    s.TimeZoneIndex = cbbTimeZone->currentIndex();
    s.CollectTemperature = chkTemperature->isChecked();
    s.CollectHumidity = chkHumidity->isChecked();
    s.TemperatureAlarms = m_temperature->rules();
    s.HumidityAlarms = m_humidity->rules();
    return s;
}

// The temperature tab shows as the profile lists it, and only the rules that are switched on take
// their values.
void ConfigEditor::loadProfile(const ProfileSettings& profile)
{
    put(profile.settings, profile.temperatureAlarmsListed, RuleValues::SwitchedOn);
}

// The values pass through WithAlarmChainOnly first. The temperature tab follows
// CollectTemperature, and every rule's values are written, switched on or not.
void ConfigEditor::load(const TIndicatorSettings& settings)
{
    const TIndicatorSettings s = WithAlarmChainOnly(settings);
    put(s, s.CollectTemperature, RuleValues::All);
}

void ConfigEditor::setTabShown(QWidget* page, bool shown)
{
    m_pages->setTabVisible(m_pages->indexOf(page), shown);
}

void ConfigEditor::put(const TIndicatorSettings& s, bool temperatureAlarmsShown, RuleValues values)
{
    // The alarm part first: both sets collapsed to an unticked row 1 (unticking
    // runs the cascade itself; an unticked row 1 still collapses whatever is
    // shown below it), both tabs hidden, the first in front, no humidity.
    for (AlarmRowSet* rows : {m_temperature, m_humidity}) {
        QCheckBox* first = rows->row(1).chkAlarm;
        if (first->isChecked())
            first->setChecked(false);
        else
            rows->CascadeAlarmRows(1, false);
    }
    m_pages->setCurrentWidget(ts1);
    setTabShown(ts1, false);
    setTabShown(ts2, false);
    chkHumidity->setChecked(false);

    // The radio groups and boxes below are set one by one, so each one's handler runs only where
    // its value changes.
    rgStopMode->setItemIndex(s.StopMode);
    rgLanguage->setItemIndex(s.Language);
    chkTemperature->setChecked(s.CollectTemperature);
    // Another unit runs the unit's click handler: labels, limits and the
    // conversion of every threshold shown, before the rules' own arrive.
    rgUnit->setItemIndex(s.TemperatureUnit);
    // Called directly because setting the same unit runs no click handler, yet the labels and
    // limits must still match it.
    ApplyTemperatureUnit(rgUnit->itemIndex());
    // "In" is the only probe the windows offer.
    rgProbeType->setItemIndex(0);
    rgTimesOfUse->setItemIndex(s.TimesOfUse);
    chkPDF->setChecked(s.OutputPdf);
    chkCSV->setChecked(s.OutputCsv);
    for (const PdfTextControls& pdf : m_pdfTexts) {
        pdf.check->setChecked(s.*pdf.shown);
        pdf.edit->setText(s.*pdf.text);
    }
    chkTimeFormat->setChecked(s.PdfShowTimeFormat);
    // Set directly because the switch's handler does not run when its state stays the same.
    rgTimeFormat->setEnabled(s.PdfShowTimeFormat);
    rgTimeFormat->setItemIndex(s.PdfTimeFormat);
    cbbTimeZone->setCurrentIndex(s.TimeZoneIndex);
    edtRecordingDays->setText(s.RecordingDays);
    edtRecordingInterval->setText(s.RecordingInterval);
    // The text is written before the switch, so a switch left off then disables a field that
    // already holds the loaded value.
    edtDelayedStart->setText(s.DelayedStart);
    // The switch's handler enables or disables the field and its spinner.
    chkDelay->setChecked(s.DelayEnabled);

    // Ticking temperature above showed its tab; the tabs show what is listed.
    setTabShown(ts1, false);
    setTabShown(ts2, false);
    if (temperatureAlarmsShown) {
        // When the box is already ticked its handler does not run again.
        chkTemperature->setChecked(true);
        rgUnit->setEnabled(true);
        setTabShown(ts1, true);
    }
    if (s.CollectHumidity) {
        chkHumidity->setChecked(true);
        setTabShown(ts2, true);
    }
    // Rows are walked from 1 to 8, so each ticked row has already shown the next one. For example,
    // with rules 1 and 2 on and 3 off, row 3 appears unticked; in All mode it gets its values, in
    // SwitchedOn mode it keeps the ones it had.
    for (const auto& [rows, rules] :
         {std::pair{m_temperature, &s.TemperatureAlarms}, std::pair{m_humidity, &s.HumidityAlarms}}) {
        for (int n = 1; n <= AlarmRowSet::kRowCount; ++n) {
            const TAlarmRule& rule = (*rules)[size_t(n - 1)];
            if (rule.Enabled) {
                // As when the operator ticks it: the cascade shows the next row.
                QCheckBox* check = rows->row(n).chkAlarm;
                if (check->isChecked())
                    rows->CascadeAlarmRows(n, true);
                else
                    check->setChecked(true);
            } else if (values == RuleValues::SwitchedOn) {
                continue;
            }
            const AlarmRow& row = rows->row(n);
            row.rgAlarm->setItemIndex(rule.Direction);
            row.edtAlarmTemperature->setText(rule.Threshold);
            // The list reacts only to the operator's choice, so "Instantly"
            // does not replace the time here; the time that follows sets the
            // caption, also when its text stays the same.
            row.cbbAlarmCondition->setCurrentIndex(rule.Condition);
            // An unchanged text emits no textChanged, so the caption is refreshed directly.
            if (row.edtAlarmTime->text() == rule.AlarmTime)
                rows->RefreshAlarmTimeCaption(n);
            else
                row.edtAlarmTime->setText(rule.AlarmTime);
        }
    }
}

// None and any unlisted kind give nullptr. The alarm kinds use field.rule as the row number and
// field.set to pick the set.
QWidget* ConfigEditor::fieldControl(const SettingsField& field) const
{
    switch (field.kind) {
    case SettingsField::None:
        return nullptr;
    case SettingsField::RecordingDays:
        return edtRecordingDays;
    case SettingsField::RecordingInterval:
        return edtRecordingInterval;
    case SettingsField::DelayedStart:
        return edtDelayedStart;
    case SettingsField::PdfLogo:
        return edtLogo;
    case SettingsField::PdfDevice:
        return edtDevice;
    case SettingsField::PdfUrl:
        return edtUrl;
    case SettingsField::PdfUsbName:
        return edtUsbName;
    case SettingsField::PdfDeviceId:
        return edtDeviceID;
    case SettingsField::PdfTripDescription:
        return edtTripDescription;
    case SettingsField::StopMode:
        return rgStopMode;
    case SettingsField::Language:
        return rgLanguage;
    case SettingsField::TemperatureUnit:
        return rgUnit;
    case SettingsField::ProbeType:
        return rgProbeType;
    case SettingsField::TimesOfUse:
        return rgTimesOfUse;
    case SettingsField::PdfTimeFormat:
        return rgTimeFormat;
    case SettingsField::TimeZone:
        return cbbTimeZone;
    case SettingsField::RecordType:
        return chkTemperature;
    case SettingsField::AlarmThreshold:
    case SettingsField::AlarmTime:
    case SettingsField::AlarmDirection:
    case SettingsField::AlarmCondition:
        // For example, a rule of 0 or 9 gives nullptr, while rule 3 of the humidity set with
        // AlarmTime gives that row's time edit.
        if (field.rule < 1 || field.rule > AlarmRowSet::kRowCount)
            return nullptr;
        return AlarmControl(alarms(field.set).row(field.rule), field.kind);
    }
    return nullptr;
}

// Returns the settings when they pass. Otherwise the invalid field is focused and nothing is
// returned. For incomplete settings that carry a message, the validation's message shows before
// the focus and the caller's incompleteMessage after it; for other failures only the validation's
// message shows.
std::optional<TIndicatorSettings> ConfigEditor::checkedSettings(const QString& incompleteMessage)
{
    TIndicatorSettings current = settings();
    // Both windows require an output format: a logger set to no report loses the trip's record.
    const ValidationResult check = ValidateSettings(current, OutputFormatRule::Required);
    if (check.ok)
        return current;
    const QString caption = tr("Prompt");
    if (!check.message.isEmpty() && check.incomplete)
        ShowPrompt(check.message, caption, MsgInformation);
    focusField(check.field);
    ShowPrompt(check.incomplete ? incompleteMessage : check.message, caption, MsgInformation);
    return std::nullopt;
}

// A control that is hidden or disabled, such as one on a hidden tab or the delay field with its
// switch off, is not focused, but the caller's prompt still shows.
void ConfigEditor::focusField(const SettingsField& field)
{
    QWidget* control = fieldControl(field);
    if (!control)
        return;
    // fieldControl has already returned nullptr for alarm rows outside 1 to 8.
    if (field.rule > 0) { // a field of an alarm row
        // A field on a tab that is shown but not in front is brought forward.
        QWidget* page = field.set == SettingsField::Humidity ? ts2 : ts1;
        const int index = m_pages->indexOf(page);
        if (m_pages->isTabVisible(index)) {
            m_pages->setCurrentIndex(index);
            // Scrolls the set's area until the control is in view, since the lower rows may sit
            // below the visible part of the panel.
            alarms(field.set).scrollArea()->ensureWidgetVisible(control);
        }
    }
    if (control->isVisible() && control->isEnabled())
        control->setFocus(Qt::OtherFocusReason);
}
