/*
 * Builds the small controls the editors share: UpDown arrows that can step a bound edit box,
 * RadioGroup boxes whose button ids are their item positions, a filter that keeps the mouse wheel
 * from changing unfocused controls, and builders for labels, bar buttons, path fields and number
 * fields with spinners. UpDown keeps its limits, step and last position. Each arrow click and each
 * arrow or Page key in its key box goes through step(), which reads the box's text again, moves it
 * by the step, clamps it and writes it back.
 */
#include "EditorControls.h"

#include "base/IniFile.h"
#include "settings/FieldFormats.h"
#include "settings/IndicatorSettings.h"
#include "widgets/ui/KeyFilters.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace paramconfig;

UpDown::UpDown(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_up = new QToolButton(this);
    m_down = new QToolButton(this);
    for (QToolButton* button : {m_up, m_down}) {
        button->setArrowType(button == m_up ? Qt::UpArrow : Qt::DownArrow);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        button->setFixedWidth(16);
        layout->addWidget(button);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { step(StepArrow::Up); });
    connect(m_down, &QToolButton::clicked, this, [this] { step(StepArrow::Down); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize UpDown::sizeHint() const
{
    return {16, 24};
}

void UpDown::setFieldName(const QString& field)
{
    m_up->setAccessibleName(tr("%1: up").arg(field));
    m_down->setAccessibleName(tr("%1: down").arg(field));
}

void UpDown::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
}

void UpDown::setPosition(int position)
{
    m_position = qBound(m_minimum, position, m_maximum);
}

void UpDown::setAssociate(QLineEdit* edit)
{
    m_associate = edit;
    setKeyBox(edit);
}

void UpDown::setKeyBox(QLineEdit* edit)
{
    // The previous box loses the filter, so its keys stop stepping this control once another box
    // or nullptr is given.
    if (m_keyBox)
        m_keyBox->removeEventFilter(this);
    m_keyBox = edit;
    if (m_keyBox)
        m_keyBox->installEventFilter(this);
}

bool UpDown::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses in the served box are handled here; all other events go on to the base
    // filter.
    if (watched != m_keyBox || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Any modifier other than the keypad flag leaves the key to the box, so keypad arrows step but
    // Shift+Up or Ctrl+Up do not.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    int clicks = 0;
    StepArrow arrow = StepArrow::Up;
    switch (key->key()) {
    case Qt::Key_Up:
        clicks = 1;
        break;
    case Qt::Key_Down:
        clicks = 1;
        arrow = StepArrow::Down;
        break;
    case Qt::Key_PageUp:
        clicks = 10;
        break;
    case Qt::Key_PageDown:
        clicks = 10;
        arrow = StepArrow::Down;
        break;
    default:
        return false;
    }
    // A disabled control still takes the key, which then does not reach the box, but no step is
    // made.
    if (isEnabled()) {
        // Each of the ten Page steps emits clicked and rewrites the box. With step 1, range 0 to
        // 100 and the box at 95, Page Up gives 100, not 105.
        for (int i = 0; i < clicks; ++i)
            step(arrow);
    }
    return true;
}

void UpDown::step(StepArrow arrow)
{
    // This is emitted before the bound box is checked, so a free control still reports every
    // click.
    emit clicked(arrow);
    if (!m_associate)
        return;
    // The box may hold anything typed or pasted; a text that is no number
    // steps from the last known position.
    QString digits = m_associate->text();
    // Grouping commas written by this control are removed first, so "1,234" reads as 1234.
    digits.remove(QLatin1Char(','));
    bool ok = false;
    const int typed = TrimBlanks(digits).toInt(&ok);
    // The sum is taken in 64 bits so a typed number near the int limit cannot overflow before
    // clamping. For example, text "abc" with position 7 and Up gives 8, and typed 120 with maximum
    // 100 and Up gives 100.
    const qint64 base = ok ? typed : m_position;
    const qint64 next = base + (arrow == StepArrow::Up ? m_increment : -m_increment);
    m_position = int(qBound(qint64(m_minimum), next, qint64(m_maximum)));
    m_associate->setText(m_thousands ? FormatGroupedWhole(m_position) : QString::number(m_position));
}

RadioGroup::RadioGroup(const QString& name, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(parent), m_buttons(new QButtonGroup(this))
{
    setObjectName(name);
    m_buttons->setObjectName(name + QStringLiteral("_buttons"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 2, 8, 2);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(2);
    // Items per column, rounded up. For example, 5 items in 2 columns gives 3: items 0 to 2 fill
    // column 0 and items 3 and 4 fill column 1.
    const int perColumn = (int(items.size()) + columns - 1) / qMax(columns, 1);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        button->setObjectName(QStringLiteral("%1_%2").arg(name).arg(i));
        // The id is the item's position, which itemIndex, setItemIndex and itemText rely on.
        m_buttons->addButton(button, i);
        grid->addWidget(button, i % perColumn, i / perColumn);
    }
    // A stretching column after the last one keeps the buttons packed to the left.
    grid->setColumnStretch(grid->columnCount(), 1);
    connect(m_buttons, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // idToggled also fires for the button being unchecked, so only the newly checked one emits
        // and a change emits once.
        if (checked)
            emit itemChanged(id);
    });
}

int RadioGroup::itemIndex() const
{
    return m_buttons->checkedId();
}

void RadioGroup::setItemIndex(int index)
{
    // An index with no button changes nothing. Checking a button that is already checked emits
    // nothing either.
    if (QAbstractButton* button = m_buttons->button(index))
        button->setChecked(true);
}

QString RadioGroup::itemText(int index) const
{
    QAbstractButton* button = m_buttons->button(index);
    return button ? button->text() : QString();
}

int RadioGroup::count() const
{
    return int(m_buttons->buttons().size());
}

namespace {

class WheelOnlyWhenFocused final : public QObject
{
public:
    explicit WheelOnlyWhenFocused(QWidget* control) : QObject(control), m_control(control) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Everything except a wheel over this control while it lacks the focus passes through
        // unchanged.
        if (watched != m_control || event->type() != QEvent::Wheel || m_control->hasFocus())
            return false;
        // Refused here, the wheel goes on to the parents: the page scrolls.
        event->ignore();
        return true;
    }

private:
    QWidget* m_control;
};

} // namespace

void ChangeOnlyWhenFocused(QWidget* control)
{
    // Only a policy that includes wheel focus is lowered to StrongFocus, so weaker policies are
    // left as they are.
    if ((control->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
        control->setFocusPolicy(Qt::StrongFocus);
    // The filter is the control's child, so it is deleted together with the control.
    control->installEventFilter(new WheelOnlyWhenFocused(control));
}

QLabel* MakeNamedLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QPushButton* MakeBarButton(QWidget* parent, const char* name, const QString& caption, int minimumWidth)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    // With auto-default off, Enter in a field of the dialog does not press this button.
    button->setAutoDefault(false);
    button->setMinimumWidth(minimumWidth);
    return button;
}

QLineEdit* MakePathField(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    // Disabled, so only the program fills it.
    edit->setEnabled(false);
    return edit;
}

void RememberPath(const QString& key, const QString& value)
{
    QString error;
    // A failed write is only logged, and the caller goes on.
    if (!WriteConfigString(ConfigKeys::PathSection, key, value, &error))
        qWarning("Config.ini: cannot remember %s: %s", qUtf8Printable(key), qUtf8Printable(error));
}

NumberWithSpinner MakeNumberWithSpinner(QWidget* parent, const char* editName, const char* spinnerName,
                                        KeyRule rule, int maxLength, int minimum, int maximum, int initial)
{
    constexpr int kNumberEditWidth = 56;
    NumberWithSpinner field;
    field.holder = new QWidget(parent);
    auto* row = new QHBoxLayout(field.holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    field.edit = new QLineEdit(QString::number(initial), field.holder);
    field.edit->setObjectName(QLatin1String(editName));
    field.edit->setFixedWidth(kNumberEditWidth);
    // 0 or a negative length leaves the edit's default limit in place.
    if (maxLength > 0)
        field.edit->setMaxLength(maxLength);
    InstallKeyFilter(field.edit, rule);
    field.spinner = new UpDown(field.holder);
    field.spinner->setObjectName(QLatin1String(spinnerName));
    // The range must come before setPosition, which clamps to the current limits. With the default
    // 0 to 100, an initial 365 would otherwise be stored as 100.
    field.spinner->setRange(minimum, maximum);
    field.spinner->setAssociate(field.edit);
    field.spinner->setPosition(initial);
    // The spinner takes the edit's height, so its two arrows split that height between them.
    field.spinner->setFixedHeight(field.edit->sizeHint().height());
    row->addWidget(field.edit);
    row->addWidget(field.spinner);
    row->addStretch();
    return field;
}
