/*
 * Builds the alarm rows of one set, temperature or humidity, and keeps them in step. Each AlarmRow
 * places its controls at fixed positions in its own band of a shared panel. AlarmRowSet owns the
 * rows, the panel and the scroll area that holds it, and wires each row's signals to handlers that
 * find the row again by its number. Checking a row's switch enables that row and the rows above it
 * and shows the next row; unchecking hides and clears the rows after it. After each cascade the
 * panel is resized to the rows showing, and the scroll bar appears only when they do not fit.
 */
#include "AlarmRows.h"

#include "base/Prompt.h"
#include "settings/FieldFormats.h"
#include "settings/ui/EditorControls.h"
#include "widgets/ui/KeyFilters.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStyle>

using namespace paramconfig;

namespace {

// Positions within a row's band; the first line holds the switch, the
// direction and the threshold, the second the time and its condition.
constexpr int kLine1 = 14;
constexpr int kLine2 = 56;
// Height of one line of controls; the radio group is 8 taller and starts 4 higher so that its
// buttons line up with the others.
constexpr int kLineHeight = 26;

// Object name of a row's control: the base, the row number and "_HU" for humidity, so row 3's
// switch is "chkAlarm3", or "chkAlarm3_HU" in the humidity set.
QString Named(const char* base, int number, SettingsField::Set set)
{
    return QLatin1String(base) + QString::number(number) +
           (set == SettingsField::Humidity ? QStringLiteral("_HU") : QString());
}

// The panel becomes the widget's parent and so owns and deletes it; the row only keeps plain
// pointers.
template <typename T> T* Make(QWidget* panel, const QString& name)
{
    T* widget = new T(panel);
    widget->setObjectName(name);
    return widget;
}

} // namespace

// Humidity sets its own captions, unit, minimums and threshold key rule; temperature only sets the
// texts and keeps the AlarmRowStyle defaults for everything else.
AlarmRowStyle AlarmRowStyle::ForSet(SettingsField::Set set)
{
    AlarmRowStyle style;
    if (set == SettingsField::Humidity) {
        style.switchCaption = AlarmRowSet::tr("Enable Alarm %1 for humidity");
        style.rowName = AlarmRowSet::tr("Alarm %1 for humidity");
        style.unitLabel = AlarmRowSet::tr("RH%");
        style.firstMinimum = 0;
        style.minimum = 0;
        style.thresholdRule = KeyRule::HumidityThreshold;
    } else {
        style.switchCaption = AlarmRowSet::tr("Enable Alarm %1 for temperature");
        style.rowName = AlarmRowSet::tr("Alarm %1 for temperature");
        style.unitLabel = AlarmRowSet::tr("C");
    }
    return style;
}

AlarmRow::AlarmRow(QWidget* panel, SettingsField::Set set, int n, const AlarmRowStyle& style) : number(n)
{
    // Row n's band starts kRowHeight * (n - 1) down the panel, so row 1 is at 0 and is the only
    // row without a separator line above it.
    const int top = AlarmRowSet::kRowHeight * (n - 1);
    if (n > 1) {
        bvl = Make<QFrame>(panel, Named("bvl", n, set));
        bvl->setFrameShape(QFrame::HLine);
        bvl->setFrameShadow(QFrame::Sunken);
        // Width 600 holds only until the panel is first resized; stretchSeparators then fits the
        // line to the panel.
        bvl->setGeometry(8, top, 600, 2);
    }

    chkAlarm = Make<QCheckBox>(panel, Named("chkAlarm", n, set));
    chkAlarm->setText(style.switchCaption.arg(n));
    chkAlarm->setGeometry(12, top + kLine1, 230, kLineHeight);

    rgAlarm = new RadioGroup(Named("rgAlarm", n, set), {AlarmRowSet::tr("Above"), AlarmRowSet::tr("Below")},
                             2, panel);
    // Index 0 is "Above"; rule() reads only index 1 as Below.
    rgAlarm->setItemIndex(0);
    rgAlarm->setGeometry(244, top + kLine1 - 4, 172, kLineHeight + 8);

    edtAlarmTemperature = Make<QLineEdit>(panel, Named("edtAlarmTemperature", n, set));
    edtAlarmTemperature->setText(QStringLiteral("0"));
    edtAlarmTemperature->setGeometry(430, top + kLine1, 72, kLineHeight);
    InstallKeyFilter(edtAlarmTemperature, style.thresholdRule);

    udAlarmTemperature = Make<UpDown>(panel, Named("udAlarmTemperature", n, set));
    // Only row 1 uses firstMinimum as its lower bound; the other rows use minimum.
    udAlarmTemperature->setRange(n == 1 ? style.firstMinimum : style.minimum, style.maximum);
    // Not bound (its clicks step the threshold by tenths), but the arrow keys
    // in the threshold step it all the same.
    udAlarmTemperature->setKeyBox(edtAlarmTemperature);
    udAlarmTemperature->setGeometry(502, top + kLine1, 16, kLineHeight);

    lblAlarm = Make<QLabel>(panel, Named("lblAlarm", n, set));
    lblAlarm->setText(style.unitLabel);
    lblAlarm->setGeometry(526, top + kLine1, 40, kLineHeight);

    lblAfter = Make<QLabel>(panel, Named("lblAfter", n, set));
    lblAfter->setText(AlarmRowSet::tr("after"));
    lblAfter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblAfter->setGeometry(12, top + kLine2, 56, kLineHeight);

    edtAlarmTime = Make<QLineEdit>(panel, Named("edtAlarmTime", n, set));
    edtAlarmTime->setText(QStringLiteral("0"));
    edtAlarmTime->setGeometry(74, top + kLine2, 72, kLineHeight);
    InstallKeyFilter(edtAlarmTime, KeyRule::Digits);

    udAlarmTime = Make<UpDown>(panel, Named("udAlarmTime", n, set));
    // Times run from 0 to 10000 and step by 10 minutes; RefreshAlarmTimeCaption changes the step
    // to 1 once the condition is Instantly.
    udAlarmTime->setRange(0, 10000);
    udAlarmTime->setIncrement(10);
    udAlarmTime->setAssociate(edtAlarmTime);
    udAlarmTime->setGeometry(146, top + kLine2, 16, kLineHeight);

    cbbAlarmCondition = Make<QComboBox>(panel, Named("cbbAlarmCondition", n, set));
    cbbAlarmCondition->setGeometry(170, top + kLine2, 226, kLineHeight);
    // Scrolling the alarm list must not choose "Instantly" on the way.
    ChangeOnlyWhenFocused(cbbAlarmCondition);

    lblAlarmTime = Make<QLabel>(panel, Named("lblAlarmTime", n, set));
    // Caption for the starting time "0", shown before any edit refreshes it.
    lblAlarmTime->setText(AlarmRowSet::tr("(0 Minutes)"));
    lblAlarmTime->setGeometry(430, top + kLine2, 170, kLineHeight);

    // Sixteen rows of the same controls: a screen reader names each by its row.
    const QString row = style.rowName.arg(n);
    // Gives names such as "Alarm 2 for temperature: threshold".
    const auto name = [&row](const QString& what) { return AlarmRowSet::tr("%1: %2").arg(row, what); };
    rgAlarm->setAccessibleName(row);
    for (int i = 0; i < rgAlarm->count(); ++i)
        rgAlarm->buttons()->button(i)->setAccessibleName(name(rgAlarm->itemText(i)));
    edtAlarmTemperature->setAccessibleName(name(AlarmRowSet::tr("threshold")));
    // Each up-down takes the accessible name of the field it steps, so both are named alike.
    udAlarmTemperature->setFieldName(edtAlarmTemperature->accessibleName());
    edtAlarmTime->setAccessibleName(name(AlarmRowSet::tr("after")));
    udAlarmTime->setFieldName(edtAlarmTime->accessibleName());
    cbbAlarmCondition->setAccessibleName(name(AlarmRowSet::tr("condition")));
}

QList<QWidget*> AlarmRow::valueControls() const
{
    // Everything but the switch and the separator, so that a row's switch stays usable while its
    // values are disabled.
    return {rgAlarm,      edtAlarmTemperature, udAlarmTemperature, lblAlarm,    lblAfter,
            edtAlarmTime, udAlarmTime,         cbbAlarmCondition,  lblAlarmTime};
}

QList<QWidget*> AlarmRow::shownControls() const
{
    QList<QWidget*> controls = valueControls();
    // Prepended so the separator comes first and the switch second, ahead of the value controls.
    controls.prepend(chkAlarm);
    if (bvl)
        controls.prepend(bvl);
    return controls;
}

void AlarmRow::setShown(bool shown) const
{
    for (QWidget* control : shownControls())
        control->setVisible(shown);
}

void AlarmRow::setValuesEnabled(bool enabled) const
{
    for (QWidget* control : valueControls())
        control->setEnabled(enabled);
}

TAlarmRule AlarmRow::rule() const
{
    TAlarmRule rule;
    rule.Enabled = chkAlarm->isChecked();
    // Any index other than 1 counts as Above, including -1 when no button is chosen.
    rule.Direction = rgAlarm->itemIndex() == 1 ? TAlarmRule::Below : TAlarmRule::Above;
    rule.Threshold = edtAlarmTemperature->text();
    // The condition list must hold Accumulative at 0 and Instantly at 1, as FillAlarmConditions
    // adds them.
    rule.Condition =
        cbbAlarmCondition->currentIndex() == 1 ? TAlarmRule::Instantly : TAlarmRule::Accumulative;
    rule.AlarmTime = edtAlarmTime->text();
    return rule;
}

AlarmRowSet::AlarmRowSet(SettingsField::Set set, int areaHeight, QScrollArea* heightReference,
                         QWidget* parent, const AlarmRowStyle& style)
    : QObject(parent), m_set(set), m_style(style)
{
    const bool humidity = set == SettingsField::Humidity;
    m_scrollArea = new QScrollArea(parent);
    m_scrollArea->setObjectName(humidity ? QStringLiteral("scrlbxAlarm_HU") : QStringLiteral("scrlbxAlarm"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    // No stop of its own for Tab, where nothing would show the focus: from
    // the tab the focus goes to the first row.
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setWidgetResizable(false);
    m_scrollArea->setFixedHeight(areaHeight);
    // The rows have fixed places; the area never gets narrower than they
    // need beside its scroll bar (it has no horizontal one).
    m_scrollArea->setMinimumWidth(kPanelWidth +
                                  m_scrollArea->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // Without a reference the scroll area measures the height that is available to itself.
    m_heightReference = heightReference ? heightReference : m_scrollArea;

    // Has no parent until setWidget reparents it into the scroll area.
    m_panel = new QWidget;
    m_panel->setObjectName(humidity ? QStringLiteral("pnlAlarm_HU") : QStringLiteral("pnlAlarm"));
    m_panel->resize(kPanelWidth, areaHeight);
    for (int n = 1; n <= kRowCount; ++n)
        m_rows[n - 1] = std::make_unique<AlarmRow>(m_panel, set, n, m_style);
    m_scrollArea->setWidget(m_panel);
    // Only resizes of the panel matter: they stretch the separators to its new width.
    m_panel->installEventFilter(this);

    for (const auto& row : m_rows) {
        const int n = row->number;
        // Each handler captures the row number rather than the row, so that the handler can look
        // up and change rows other than its own.
        connect(row->chkAlarm, &QCheckBox::toggled, this, [this, n](bool on) { CascadeAlarmRows(n, on); });
        connect(row->udAlarmTemperature, &UpDown::clicked, this,
                [this, n](StepArrow arrow) { StepAlarmThreshold(n, arrow); });
        connect(row->edtAlarmTime, &QLineEdit::textChanged, this, [this, n] { RefreshAlarmTimeCaption(n); });
        // activated: only the operator's choice runs the change handler.
        connect(row->cbbAlarmCondition, &QComboBox::activated, this,
                [this, n](int index) { conditionChosen(n, index); });
    }
}

AlarmRowSet::~AlarmRowSet() = default;

void AlarmRowSet::FillAlarmConditions()
{
    // Clearing first means a second call does not double the items; each row goes back to
    // Accumulative.
    for (const auto& row : m_rows) {
        row->cbbAlarmCondition->clear();
        row->cbbAlarmCondition->addItem(AlarmRowSet::tr("Accumulative alarm readings"));
        row->cbbAlarmCondition->addItem(AlarmRowSet::tr("Instantly"));
        row->cbbAlarmCondition->setCurrentIndex(0);
    }
}

// Example: checking row 3 shows rows 2 to 4, enables rows 1 to 3 and sizes the panel for 4 rows.
// Unchecking row 3 instead hides, unchecks and disables rows 4 to the last, disables row 3 and
// sizes the panel for 3 rows. Numbers outside the rows are ignored.
void AlarmRowSet::CascadeAlarmRows(int n, bool on)
{
    if (n < 1 || n > kRowCount)
        return;
    int visible = n;
    if (on) {
        for (int k = 1; k <= qMin(n, kRowCount - 1); ++k) {
            row(k + 1).setShown(true);
            row(k).setValuesEnabled(true);
        }
        // The loop stops one short of the last row, so checking the last row enables it here.
        if (n == kRowCount)
            row(kRowCount).setValuesEnabled(true);
        visible = qMin(n + 1, kRowCount);
    } else {
        // Covers n equal to the last row, where the loop below does not run.
        row(kRowCount).setValuesEnabled(false);
        // Switching a row off that was on runs its own cascade first; what
        // this outer call leaves is the result.
        for (int k = kRowCount; k >= n + 1; --k) {
            row(k).setShown(false);
            row(k).chkAlarm->setChecked(false);
            row(k).setValuesEnabled(false);
            row(k - 1).chkAlarm->setChecked(false);
            row(k - 1).setValuesEnabled(false);
        }
    }
    sizePanel(visible);
}

void AlarmRowSet::sizePanel(int visibleRows)
{
    // The first band has its own height and every further row adds kRowHeight. The panel is never
    // shorter than the reference height, so it always fills the area.
    const int needed = kFirstRowHeight + kRowHeight * (visibleRows - 1);
    const int available = m_heightReference->height();
    const bool scrolls = needed > available;
    m_panel->resize(m_panel->width(), scrolls ? needed : available);
    m_scrollArea->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void AlarmRowSet::RefreshAlarmTimeCaption(int n)
{
    const AlarmRow& r = row(n);
    const QString time = r.edtAlarmTime->text();
    // A blank time clears the caption and leaves the step as it was.
    if (IsBlank(time)) {
        r.lblAlarmTime->clear();
        return;
    }
    const int condition = r.cbbAlarmCondition->currentIndex() == 1 ? 1 : 0;
    const std::optional<QString> caption = AlarmTimeCaption(time, condition, m_style.timeForm);
    if (!caption) {
        // An unreadable time leaves both the caption and the step unchanged.
        ShowPrompt(NotAWholeNumberMessage(time), AlarmRowSet::tr("Prompt"), MsgError);
        return;
    }
    // Instantly counts times, so the time steps by 1; minutes step by 10.
    r.udAlarmTime->setIncrement(condition == 1 ? 1 : 10);
    r.lblAlarmTime->setText(*caption);
}

void AlarmRowSet::conditionChosen(int n, int index)
{
    // Choosing Instantly starts the count at 1; the refresh below also covers choosing
    // Accumulative, where the text is left as it stands.
    if (index == 1)
        row(n).edtAlarmTime->setText(QStringLiteral("1"));
    RefreshAlarmTimeCaption(n);
}

void AlarmRowSet::StepAlarmThreshold(int n, StepArrow arrow)
{
    const bool up = arrow == StepArrow::Up;
    const AlarmRow& r = row(n);
    // An unreadable threshold makes the click do nothing and shows no message.
    const std::optional<double> value = ReadFixedNumber(r.edtAlarmTemperature->text());
    if (!value)
        return;
    if (!m_style.stepWithinLimits) {
        // Without limits the step is a bare tenth, even past the up-down's range.
        r.edtAlarmTemperature->setText(FormatAlarmThreshold(*value + (up ? 0.1 : -0.1)));
        return;
    }
    const double minimum = r.udAlarmTemperature->minimum();
    const double maximum = r.udAlarmTemperature->maximum();
    double next = 0;
    // With limits 0 and 100: 99.95 stepped up gives 100.05, held at 100; at 100 an up step does
    // nothing, and a typed 120 takes no step in either direction.
    if (up && minimum <= *value && *value < maximum)
        next = *value + 0.1;
    else if (!up && minimum < *value && *value <= maximum)
        next = *value - 0.1;
    else
        return; // at a limit, or typed beyond one
    // A step from just below a limit stops at the limit instead of passing it.
    r.edtAlarmTemperature->setText(FormatAlarmThreshold(qBound(minimum, next, maximum)));
}

// The range applies to every row, row 1 included, so firstMinimum no longer counts afterwards.
void AlarmRowSet::setUnit(const QString& label, int minimum, int maximum)
{
    for (const auto& row : m_rows) {
        row->lblAlarm->setText(label);
        row->udAlarmTemperature->setRange(minimum, maximum);
    }
}

// Every readable threshold is converted and reformatted; an unreadable one brings up an error and
// stays as typed.
void AlarmRowSet::convertThresholds(double (*convert)(double))
{
    for (const auto& row : m_rows) {
        const QString text = row->edtAlarmTemperature->text();
        const std::optional<double> value = ReadFixedNumber(text);
        if (!value) {
            // Going on keeps every readable threshold in the unit now shown.
            ShowPrompt(NotANumberMessage(text), AlarmRowSet::tr("Prompt"), MsgError);
            continue;
        }
        row->edtAlarmTemperature->setText(FormatAlarmThreshold(convert(*value)));
    }
}

AlarmRules AlarmRowSet::rules() const
{
    AlarmRules set;
    // Slot i of the set holds the rule of row i + 1, hidden rows included.
    for (int i = 0; i < kRowCount; ++i)
        set[i] = m_rows[i]->rule();
    return set;
}

int AlarmRowSet::visibleRows() const
{
    int count = 0;
    for (const auto& row : m_rows)
        count += row->chkAlarm->isHidden() ? 0 : 1;
    return count;
}

bool AlarmRowSet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panel && event->type() == QEvent::Resize)
        stretchSeparators();
    return QObject::eventFilter(watched, event);
}

void AlarmRowSet::stretchSeparators()
{
    for (const auto& row : m_rows) {
        // Row 1 has no separator; the width leaves an 8-pixel margin on each side of the panel.
        if (row->bvl)
            row->bvl->setGeometry(8, row->bvl->y(), m_panel->width() - 16, row->bvl->height());
    }
}
