#pragma once

// The small controls the editors are built from: up-down arrows bound to an edit box and their builders.

#include "widgets/KeyRules.h"

#include <QGroupBox>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// Which arrow of an up-down control a click or key stands for.
enum class StepArrow { Down, Up };

// A small up-down control: two arrow buttons. Free, it only reports clicks;
// bound to an edit box, a click also writes the box's number plus or minus
// the step, kept within the limits. The edit box keeps whatever is typed into
// it; the control reads the box's text anew at every click. In the box the
// control serves (its bound box, or the one given to setKeyBox), Up and Down
// do exactly what a click on the arrows does, and Page Up and Page Down what
// ten clicks do.
class UpDown final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpDown)

public:
    explicit UpDown(QWidget* parent = nullptr);

    void setRange(int minimum, int maximum);
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    void setIncrement(int step) { m_increment = step; }
    int increment() const { return m_increment; }
    // Written numbers from 1000 on carry a grouping comma (on by default).
    void setThousands(bool on) { m_thousands = on; }

    // Binds the control to an edit box; nullptr makes it free again. The
    // box's arrow keys then step the control.
    void setAssociate(QLineEdit* edit);
    QLineEdit* associate() const { return m_associate; }

    // The last number read or written; used when the box's text is no number.
    int position() const { return m_position; }
    void setPosition(int position);

    // What a click on an arrow does.
    void step(StepArrow arrow);

    // The edit box whose arrow and Page keys step the control (for a free
    // control beside a box; a bound control uses its bound box).
    void setKeyBox(QLineEdit* edit);

    // Names the arrows after the field they step, for screen readers.
    void setFieldName(const QString& field);

    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

    QSize sizeHint() const override;

signals:
    // Every click, before a bound box is written.
    void clicked(StepArrow arrow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    QLineEdit* m_associate = nullptr;
    QLineEdit* m_keyBox = nullptr;
    int m_minimum = 0;
    int m_maximum = 100;
    int m_increment = 1;
    int m_position = 0;
    bool m_thousands = true;
};

// A framed group of radio buttons, the items laid out in the given number of
// columns. The buttons are named <group>_0, <group>_1, ... so that a caller
// can click them like an operator; setItemIndex checks one by program and
// runs itemChanged exactly as a click does.
class RadioGroup final : public QGroupBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RadioGroup)

public:
    explicit RadioGroup(const QString& name = QString(), const QStringList& items = {}, int columns = 1,
                        QWidget* parent = nullptr);

    int itemIndex() const;
    void setItemIndex(int index);
    QString itemText(int index) const;
    int count() const;
    QButtonGroup* buttons() const { return m_buttons; }

signals:
    // The newly checked item, after any change of the checked item.
    void itemChanged(int index);

private:
    QButtonGroup* m_buttons = nullptr;
};

// Makes a control that the mouse wheel would change (a drop-down list) change
// only by deliberate input: the wheel over it while it does not have the
// focus scrolls the page around it instead, and the wheel no longer gives it
// the focus. Clicks and keys work as before.
void ChangeOnlyWhenFocused(QWidget* control);

// The bottom bars of the editor windows: a named label, a push button that
// Enter in a field does not press, and a display-only path field that the
// window's flows fill and the operator cannot type into.
QLabel* MakeNamedLabel(QWidget* parent, const char* name, const QString& text);
QPushButton* MakeBarButton(QWidget* parent, const char* name, const QString& caption, int minimumWidth);
QLineEdit* MakePathField(QWidget* parent, const char* name);

// Remembers a path in Config.ini [Path]. One that cannot be stored costs only
// the convenience of seeing it next time: the failure is logged and the flow
// goes on.
void RememberPath(const QString& key, const QString& value);

// A number field beside its bound spinner, as the recording rows have them:
// the field (editName) filtered by the rule, at most maxLength characters
// (0: no limit), starting at initial; the spinner (spinnerName) with its
// limits. holder carries both, side by side.
struct NumberWithSpinner
{
    QWidget* holder = nullptr;
    QLineEdit* edit = nullptr;
    UpDown* spinner = nullptr;
};
NumberWithSpinner MakeNumberWithSpinner(QWidget* parent, const char* editName, const char* spinnerName,
                                        paramconfig::KeyRule rule, int maxLength, int minimum, int maximum,
                                        int initial);
