/*
 * Drives the eight alarm rows of the temperature and humidity sets of a ConfigEditor through their
 * own widgets, found by object name, and checks what each row shows, enables, keeps and captions.
 * Every test slot gets a fresh editor from init, opened with a scroll area height of 547 and the
 * humidity switch on, and cleanup deletes it and then fails the test if the ScriptedPrompts object
 * recorded any problem. The private helpers build row control names with RowName and ask the
 * editor's AlarmRow objects which controls count as shown and which as values. Prompts raised by
 * the editor are captured by ScriptedPrompts and compared as text, caption and flags.
 */
#include "GuiTestHelpers.h"
#include "ScriptedPrompts.h"
#include "settings/ui/AlarmRows.h"
#include "settings/ui/ConfigEditor.h"
#include "settings/ui/EditorControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

using namespace paramconfig;

// Registers the set enum with the meta-type system so that QTest::addColumn and QFETCH can carry
// it as a data column.
Q_DECLARE_METATYPE(SettingsField::Set)

namespace {

// Builds a row control's object name from its base, the row number and the set:
// RowName("chkAlarm", 3, Humidity) gives "chkAlarm3_HU" and RowName("chkAlarm", 3, Temperature)
// gives "chkAlarm3". Every per-row lookup below goes through this one naming rule.
QByteArray RowName(const char* base, int n, SettingsField::Set set)
{
    return QByteArray(base) + QByteArray::number(n) + (set == SettingsField::Humidity ? "_HU" : "");
}

} // namespace

// The alarm rows of both sets, driven through their controls as an operator
// (or the profile reader) drives them.
class TestAlarmRows : public QObject
{
    Q_OBJECT

private:
    // Opens a new editor whose alarm scroll areas have the given height. The scroll-bar test calls
    // it a second time within one test to try another height.
    void open(int areaHeight)
    {
        // Drops the editor made by init (or by an earlier open), so only one editor lives at a
        // time; deleting a null pointer on the first call does nothing.
        delete m_editor;
        m_editor = new ConfigEditor(areaHeight);
        m_editor->show();
        // The wait makes the editor's widgets shown, so that the visibility checks in the tests
        // compare real states.
        QVERIFY(QTest::qWaitForWindowExposed(m_editor));
        m_editor->FormShow();
        // The humidity rows are driven too; their tab must be there.
        Control<QCheckBox>(m_editor, "chkHumidity")->setChecked(true);
    }

    // Looks up one control of row n by its base name; Control fails the test when no child of that
    // name and type exists, so a lookup doubles as a check that the row has the control.
    template <typename T> T* row(const char* base, int n, SettingsField::Set set = SettingsField::Temperature)
    {
        return Control<T>(m_editor, RowName(base, n, set).constData());
    }
    QCheckBox* check(int n, SettingsField::Set set = SettingsField::Temperature)
    {
        return row<QCheckBox>("chkAlarm", n, set);
    }
    QLineEdit* time(int n, SettingsField::Set set = SettingsField::Temperature)
    {
        return row<QLineEdit>("edtAlarmTime", n, set);
    }
    QLineEdit* threshold(int n, SettingsField::Set set = SettingsField::Temperature)
    {
        return row<QLineEdit>("edtAlarmTemperature", n, set);
    }
    QLabel* caption(int n, SettingsField::Set set = SettingsField::Temperature)
    {
        return row<QLabel>("lblAlarmTime", n, set);
    }
    // The panel is the widget inside the set's scroll area that holds the rows; its height is what
    // grows with the number of visible rows.
    QWidget* panel(SettingsField::Set set)
    {
        return Control<QWidget>(m_editor, set == SettingsField::Humidity ? "pnlAlarm_HU" : "pnlAlarm");
    }
    QScrollArea* area(SettingsField::Set set)
    {
        return Control<QScrollArea>(m_editor,
                                    set == SettingsField::Humidity ? "scrlbxAlarm_HU" : "scrlbxAlarm");
    }
    // Shown: the switch and every value control stand on the panel.
    bool shown(int n, SettingsField::Set set)
    {
        // isVisibleTo asks about visibility relative to the panel only, so the answer does not
        // depend on which tab is in front or where the scroll area is scrolled.
        const AlarmRow& r = m_editor->alarms(set).row(n);
        for (QWidget* control : r.shownControls()) {
            if (!control->isVisibleTo(panel(set)))
                return false;
        }
        return true;
    }
    // Not the negation of shown: shown needs every listed control visible and hidden needs none,
    // so a row with only some controls visible fails both checks.
    bool hidden(int n, SettingsField::Set set)
    {
        for (QWidget* control : m_editor->alarms(set).row(n).shownControls()) {
            if (control->isVisibleTo(panel(set)))
                return false;
        }
        return true;
    }
    // Enablement is judged on valueControls, the controls that a row's switch governs. An empty
    // list would pass both this and valuesDisabled.
    bool valuesEnabled(int n, SettingsField::Set set)
    {
        const QList<QWidget*> values = m_editor->alarms(set).row(n).valueControls();
        return std::all_of(values.begin(), values.end(), [](QWidget* w) { return w->isEnabled(); });
    }
    bool valuesDisabled(int n, SettingsField::Set set)
    {
        const QList<QWidget*> values = m_editor->alarms(set).row(n).valueControls();
        return std::none_of(values.begin(), values.end(), [](QWidget* w) { return w->isEnabled(); });
    }
    // Clicks the arrow button itself rather than calling a step function, so the spinner's own
    // click handling and the field it is bound to are both exercised.
    void click(UpDown* spinner, bool up)
    {
        QTest::mouseClick(up ? spinner->upButton() : spinner->downButton(), Qt::LeftButton);
    }
    // Switches rows on in order from 1. Each switch shows the next row, so turning on rows 1 to k
    // leaves k + 1 rows visible, or 8 when k is 8.
    void switchOn(int rows, SettingsField::Set set = SettingsField::Temperature)
    {
        for (int n = 1; n <= rows; ++n)
            check(n, set)->setChecked(true);
    }

    // Starts null so the first open can delete it unconditionally.
    ConfigEditor* m_editor = nullptr;
    ScriptedPrompts* m_prompts = nullptr;

private slots:
    // A new ScriptedPrompts object is made before the editor opens, so any prompt the editor
    // raises from its first moment is captured. 547 is the area height that most expected panel
    // heights below are derived from.
    void init()
    {
        m_prompts = new ScriptedPrompts;
        open(547);
    }
    // The editor is deleted before the prompt check, so prompts raised while it is torn down are
    // counted too.
    void cleanup()
    {
        delete m_editor;
        m_editor = nullptr;
        QVERIFY2(m_prompts->problems().isEmpty(), qPrintable(m_prompts->problems()));
        delete m_prompts;
    }

    // One row per set; the switching test reuses these rows by calling this function.
    void opensWithRowOneOfEachSet_data()
    {
        QTest::addColumn<SettingsField::Set>("set");
        QTest::newRow("temperature") << SettingsField::Temperature;
        QTest::newRow("humidity") << SettingsField::Humidity;
    }
    // Checks each of the eight rows as the editor opens: captions naming the row and the set, the
    // switch off, "Above" chosen, zero threshold and time, the unit label, the two conditions with
    // the first chosen, the "(0 Hours)" caption and both spinners present.
    void opensWithRowOneOfEachSet()
    {
        QFETCH(SettingsField::Set, set);
        const bool humidity = set == SettingsField::Humidity;
        for (int n = 1; n <= 8; ++n) {
            QCOMPARE(check(n, set)->text(),
                     QStringLiteral("Enable Alarm %1 for %2")
                         .arg(n)
                         .arg(humidity ? QStringLiteral("humidity") : QStringLiteral("temperature")));
            QVERIFY(!check(n, set)->isChecked());
            // The direction group's first button is found by the group's own name plus "_0", so
            // the check covers how the group names its buttons as well as their texts.
            auto* direction = row<RadioGroup>("rgAlarm", n, set);
            QCOMPARE(direction->itemIndex(), 0);
            QCOMPARE(
                Control<QRadioButton>(direction, (RowName("rgAlarm", n, set) + "_0").constData())->text(),
                QStringLiteral("Above"));
            QCOMPARE(direction->itemText(1), QStringLiteral("Below"));
            QCOMPARE(threshold(n, set)->text(), QStringLiteral("0"));
            QCOMPARE(row<QLabel>("lblAlarm", n, set)->text(),
                     humidity ? QStringLiteral("RH%") : QStringLiteral("C"));
            QCOMPARE(row<QLabel>("lblAfter", n, set)->text(), QStringLiteral("after"));
            QCOMPARE(time(n, set)->text(), QStringLiteral("0"));
            auto* condition = row<QComboBox>("cbbAlarmCondition", n, set);
            QCOMPARE(condition->count(), 2);
            QCOMPARE(condition->itemText(0), QStringLiteral("Accumulative alarm readings"));
            QCOMPARE(condition->itemText(1), QStringLiteral("Instantly"));
            QCOMPARE(condition->currentIndex(), 0);
            QCOMPARE(caption(n, set)->text(), QStringLiteral("(0 Hours)"));
            row<UpDown>("udAlarmTemperature", n, set);
            row<UpDown>("udAlarmTime", n, set);
            // Each row after the first has a separating frame named "bvl" plus its number; row 1
            // has none.
            QCOMPARE(m_editor->findChild<QFrame*>(QString::fromLatin1(RowName("bvl", n, set))) != nullptr,
                     n > 1);
        }
        // Only row 1 is on view as the editor opens, and its value controls stay disabled until
        // its switch is on.
        QVERIFY(shown(1, set));
        QVERIFY(valuesDisabled(1, set));
        for (int n = 2; n <= 8; ++n)
            QVERIFY2(hidden(n, set), qPrintable(QString::number(n)));
        // With a single row the panel takes exactly the area height, and no scroll bar is allowed.
        QCOMPARE(panel(set)->height(), 547);
        QCOMPARE(area(set)->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    void switchingOnShowsTheNextRow_data() { opensWithRowOneOfEachSet_data(); }
    // Switches the rows on one at a time and checks after each switch that the switched row's
    // values are enabled, the next row appears switched off with disabled values, and the rows
    // after it stay hidden.
    void switchingOnShowsTheNextRow()
    {
        QFETCH(SettingsField::Set, set);
        for (int n = 1; n <= 8; ++n) {
            check(n, set)->setChecked(true);
            QVERIFY(valuesEnabled(n, set));
            if (n < 8) {
                QVERIFY(shown(n + 1, set));
                QVERIFY(!check(n + 1, set)->isChecked());
                QVERIFY(valuesDisabled(n + 1, set));
            }
            for (int k = n + 2; k <= 8; ++k)
                QVERIFY(hidden(k, set));
            // The next row becomes visible, except after row 8, where there is no next row, so
            // visible stops at 8.
            const int visible = qMin(n + 1, 8);
            QCOMPARE(m_editor->alarms(set).visibleRows(), visible);
            // The panel needs 100 for the first row and 96 for each further row, but never less
            // than the area height. With 6 visible rows that is 100 + 96 * 5 = 580, above 547;
            // with 4 visible rows it is 388, so the panel stays at 547.
            QCOMPARE(panel(set)->height(), qMax(547, 100 + 96 * (visible - 1)));
        }
    }

    // Turning one switch off turns off every row below it and hides them, while the values typed
    // into those rows are kept for when they come back.
    void switchingRowTwoOffCollapsesTheRowsBelow()
    {
        switchOn(5);
        row<RadioGroup>("rgAlarm", 3)->setItemIndex(1);
        threshold(3)->setText(QStringLiteral("12.5"));
        // The condition list starts on its first item, so one Down key chooses the second item,
        // "Instantly".
        QTest::keyClick(row<QComboBox>("cbbAlarmCondition", 3), Qt::Key_Down); // Instantly
        time(3)->setText(QStringLiteral("4"));

        // Row 2 stays on view because row 1 is still on; only rows 3 to 8 disappear.
        check(2)->setChecked(false);
        QVERIFY(check(1)->isChecked());
        QVERIFY(valuesEnabled(1, SettingsField::Temperature));
        QVERIFY(shown(2, SettingsField::Temperature));
        for (int n = 2; n <= 8; ++n) {
            QVERIFY(!check(n)->isChecked());
            QVERIFY(valuesDisabled(n, SettingsField::Temperature));
        }
        for (int n = 3; n <= 8; ++n)
            QVERIFY(hidden(n, SettingsField::Temperature));
        // Only two rows remain visible, 100 + 96 = 196, so the panel falls back to the area height
        // of 547.
        QCOMPARE(panel(SettingsField::Temperature)->height(), 547);

        // Switching row 2 back on shows row 3 again but does not switch row 3 on.
        check(2)->setChecked(true);
        QVERIFY(shown(3, SettingsField::Temperature));
        QVERIFY(!check(3)->isChecked());
        // The row's rule is read from the AlarmRow, not from the widgets, so this proves that the
        // direction, threshold, condition and time survived the collapse in the row's own state.
        const TAlarmRule kept = m_editor->alarms(SettingsField::Temperature).row(3).rule();
        QCOMPARE(kept.Direction, int(TAlarmRule::Below));
        QCOMPARE(kept.Threshold, QStringLiteral("12.5"));
        QCOMPARE(kept.Condition, int(TAlarmRule::Instantly));
        QCOMPARE(kept.AlarmTime, QStringLiteral("4"));
        // With the condition "Instantly" the time is a count and the caption reads "Times", not
        // minutes or hours.
        QCOMPARE(caption(3)->text(), QStringLiteral("(4 Times)"));
        // Nothing of the humidity set moved.
        QVERIFY(hidden(2, SettingsField::Humidity));
    }

    // Row 8 has no row after it, so switching it off only disables its values; a row is hidden
    // only when the row above it is switched off.
    void switchingOffTheLastRows()
    {
        switchOn(8);
        // All 8 rows visible: 100 + 96 * 7 = 772.
        QCOMPARE(panel(SettingsField::Temperature)->height(), 772);
        check(8)->setChecked(false);
        QCOMPARE(m_editor->alarms(SettingsField::Temperature).visibleRows(), 8);
        QVERIFY(shown(8, SettingsField::Temperature));
        QVERIFY(valuesDisabled(8, SettingsField::Temperature));
        QCOMPARE(panel(SettingsField::Temperature)->height(), 772);
        // Switching row 7 off hides row 8, leaving 7 rows: 100 + 96 * 6 = 676.
        check(7)->setChecked(false);
        QVERIFY(hidden(8, SettingsField::Temperature));
        QCOMPARE(m_editor->alarms(SettingsField::Temperature).visibleRows(), 7);
        QCOMPARE(panel(SettingsField::Temperature)->height(), 676);
    }

    // Each row names an area height, how many switches are on, whether a scroll bar must show and
    // the panel height expected. Switching on k rows shows k + 1 rows, so the panel height is
    // max(area, 100 + 96 * k).
    void scrollBarOnlyWhenTheRowsOverflow_data()
    {
        QTest::addColumn<int>("areaHeight");
        QTest::addColumn<SettingsField::Set>("set");
        QTest::addColumn<int>("rowsOn");
        QTest::addColumn<bool>("scrolls");
        QTest::addColumn<int>("panelHeight");
        QTest::newRow("547, five rows fit") << 547 << SettingsField::Temperature << 4 << false << 547;
        // Five switches show 6 rows, 100 + 96 * 5 = 580, which is more than 547, so the panel is
        // taller than its area and the bar is switched on.
        QTest::newRow("547, six rows scroll") << 547 << SettingsField::Temperature << 5 << true << 580;
        QTest::newRow("547, humidity six rows") << 547 << SettingsField::Humidity << 5 << true << 580;
        QTest::newRow("411, four rows fit") << 411 << SettingsField::Temperature << 3 << false << 411;
        // With an area of 411, four switches show 5 rows, 100 + 96 * 4 = 484, above 411, so the
        // bar appears; three switches show 4 rows, 388, so the panel stays at 411.
        QTest::newRow("411, five rows scroll") << 411 << SettingsField::Temperature << 4 << true << 484;
        QTest::newRow("411, humidity five rows") << 411 << SettingsField::Humidity << 4 << true << 484;
    }
    // The scroll bar policy is either always on or always off; the test expects "on" exactly when
    // the panel is taller than its area.
    void scrollBarOnlyWhenTheRowsOverflow()
    {
        QFETCH(int, areaHeight);
        QFETCH(SettingsField::Set, set);
        QFETCH(int, rowsOn);
        QFETCH(bool, scrolls);
        QFETCH(int, panelHeight);
        // Reopens the editor with this row's area height, replacing the one init opened at 547.
        open(areaHeight);
        switchOn(rowsOn, set);
        QCOMPARE(panel(set)->height(), panelHeight);
        QCOMPARE(area(set)->verticalScrollBarPolicy(),
                 scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        // And back: switching row 1 off leaves one row and no scroll bar.
        check(1, set)->setChecked(false);
        QCOMPARE(panel(set)->height(), areaHeight);
        QCOMPARE(area(set)->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    // The caption under the alarm time reads minutes unless the number is a whole count of hours,
    // in which case it reads hours; under "Instantly" it reads a count of times. Text that is
    // blank or only spaces gives an empty caption.
    void timeCaption_data()
    {
        QTest::addColumn<SettingsField::Set>("set");
        QTest::addColumn<bool>("instantly");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const auto T = SettingsField::Temperature;
        QTest::newRow("90 minutes") << T << false << QStringLiteral("90") << QStringLiteral("(90 Minutes)");
        // 120 is divisible by 60, so the caption shows 120 / 60 = 2 hours; 90 is not, so it stays
        // in minutes.
        QTest::newRow("120 is two hours")
            << T << false << QStringLiteral("120") << QStringLiteral("(2 Hours)");
        QTest::newRow("0 hours") << T << false << QStringLiteral("0") << QStringLiteral("(0 Hours)");
        // The time field's thousands separator is read back: "1,010" is 1010, which is not
        // divisible by 60, and the caption keeps the grouping.
        QTest::newRow("grouped") << T << false << QStringLiteral("1,010")
                                 << QStringLiteral("(1,010 Minutes)");
        // The caption is computed from the number, not from the text: "0120" is 120, which gives 2
        // hours.
        QTest::newRow("leading zero, hours computed")
            << T << false << QStringLiteral("0120") << QStringLiteral("(2 Hours)");
        QTest::newRow("empty") << T << false << QString() << QString();
        QTest::newRow("blanks") << T << false << QStringLiteral("  ") << QString();
        // "Time" is used for 0 and 1 alike and "Times" from 2 upwards.
        QTest::newRow("1 time") << T << true << QStringLiteral("1") << QStringLiteral("(1 Time)");
        QTest::newRow("0 time") << T << true << QStringLiteral("0") << QStringLiteral("(0 Time)");
        QTest::newRow("3 times") << T << true << QStringLiteral("3") << QStringLiteral("(3 Times)");
        // Humidity rows use the same rule: 60 is one whole hour, and the caption keeps the plural
        // "Hours".
        QTest::newRow("humidity 60") << SettingsField::Humidity << false << QStringLiteral("60")
                                     << QStringLiteral("(1 Hours)");
    }
    // Sets the time text of row 1 in the chosen set and reads the caption of that row.
    void timeCaption()
    {
        QFETCH(SettingsField::Set, set);
        QFETCH(bool, instantly);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The row is switched on first so its time field is enabled, as an operator would find it.
        check(1, set)->setChecked(true);
        if (instantly)
            QTest::keyClick(row<QComboBox>("cbbAlarmCondition", 1, set), Qt::Key_Down);
        time(1, set)->setText(text);
        QCOMPARE(caption(1, set)->text(), expected);
        // The other set's row of the same number keeps its own caption.
        const auto other =
            set == SettingsField::Humidity ? SettingsField::Temperature : SettingsField::Humidity;
        // The caption of the other set's row 1 still shows its opening text, so a caption change
        // never crosses sets.
        QCOMPARE(caption(1, other)->text(), QStringLiteral("(0 Hours)"));
    }

    // The caption follows typed keys as well as setText.
    void typedTimeRefreshesTheCaption()
    {
        check(1)->setChecked(true);
        // clear empties the opening "0" so that the typed digits form "90" rather than being added
        // to that 0.
        time(1)->clear();
        QTest::keyClicks(time(1), QStringLiteral("90"));
        QCOMPARE(caption(1)->text(), QStringLiteral("(90 Minutes)"));
    }

    // Choosing "Instantly" overwrites the time with 1 and the spinner then steps by 1; choosing
    // the accumulative condition again keeps the time and restores the step of 10.
    void instantlySetsTheTimeToOneAndStepsByOne()
    {
        check(1)->setChecked(true);
        auto* condition = row<QComboBox>("cbbAlarmCondition", 1);
        auto* spinner = row<UpDown>("udAlarmTime", 1);
        time(1)->setText(QStringLiteral("90"));

        QTest::keyClick(condition, Qt::Key_Down);
        QCOMPARE(condition->currentIndex(), 1);
        QCOMPARE(time(1)->text(), QStringLiteral("1"));
        QCOMPARE(caption(1)->text(), QStringLiteral("(1 Time)"));
        click(spinner, true);
        QCOMPARE(time(1)->text(), QStringLiteral("2"));
        QCOMPARE(caption(1)->text(), QStringLiteral("(2 Times)"));

        // Moving back to the first condition leaves the 2 in the field, and the caption reads
        // minutes again.
        QTest::keyClick(condition, Qt::Key_Up);
        QCOMPARE(time(1)->text(), QStringLiteral("2"));
        QCOMPARE(caption(1)->text(), QStringLiteral("(2 Minutes)"));
        click(spinner, true);
        // The step is back to 10: 2 + 10 = 12.
        QCOMPARE(time(1)->text(), QStringLiteral("12"));
    }

    // Only the condition change made through the list by an operator rewrites the time;
    // setCurrentIndex from code leaves the typed 30 alone.
    void conditionSetByProgramKeepsTheTime()
    {
        // The profile reader sets the condition without the change handler.
        check(1)->setChecked(true);
        time(1)->setText(QStringLiteral("30"));
        row<QComboBox>("cbbAlarmCondition", 1)->setCurrentIndex(1);
        QCOMPARE(time(1)->text(), QStringLiteral("30"));
    }

    // The time spinner steps by 10 between 0 and 10000, writes the result with thousands grouping,
    // reads grouped text back, and clamps both at the limits and when the typed text lies beyond
    // the maximum.
    void timeSpinner_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("expectedCaption");
        QTest::newRow("grouped from 1000")
            << QStringLiteral("1000") << true << QStringLiteral("1,010") << QStringLiteral("(1,010 Minutes)");
        QTest::newRow("reads its grouping back")
            << QStringLiteral("1,010") << false << QStringLiteral("1,000")
            << QStringLiteral("(1,000 Minutes)");
        // 9995 + 10 = 10005, clamped to the maximum of 10000 and written grouped as "10,000".
        QTest::newRow("kept at the maximum") << QStringLiteral("9995") << true << QStringLiteral("10,000")
                                             << QStringLiteral("(10,000 Minutes)");
        QTest::newRow("kept at zero")
            << QStringLiteral("0") << false << QStringLiteral("0") << QStringLiteral("(0 Hours)");
        // A typed value above the maximum is brought down to the maximum by any click, here a
        // click down from 20000.
        QTest::newRow("typed beyond the maximum")
            << QStringLiteral("20000") << false << QStringLiteral("10,000")
            << QStringLiteral("(10,000 Minutes)");
    }
    // Every row starts from the accumulative condition, so the step is 10 throughout.
    void timeSpinner()
    {
        QFETCH(QString, start);
        QFETCH(bool, up);
        QFETCH(QString, expected);
        QFETCH(QString, expectedCaption);
        check(1)->setChecked(true);
        time(1)->setText(start);
        click(row<UpDown>("udAlarmTime", 1), up);
        QCOMPARE(time(1)->text(), expected);
        QCOMPARE(caption(1)->text(), expectedCaption);
    }

    // Each row's text cannot be read as a whole number: letters, a fraction, and 99999999999,
    // which is larger than the largest 32-bit signed integer.
    void timeThatIsNoWholeNumberIsReported_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("letters") << QStringLiteral("abc");
        QTest::newRow("fraction") << QStringLiteral("1.5");
        QTest::newRow("beyond 32 bits") << QStringLiteral("99999999999");
    }
    // A time that cannot be read is reported once with a message, and the caption keeps the value
    // of the last readable time.
    void timeThatIsNoWholeNumberIsReported()
    {
        QFETCH(QString, text);
        check(1)->setChecked(true);
        time(1)->setText(QStringLiteral("90"));
        // setText stands for a paste, which passes no key filter, so the text reaches the field's
        // change handling as it is.
        time(1)->setText(text); // pasted
        // The message quotes the text exactly as it stood, in single quotes, with caption "Prompt"
        // and flags 16; a second prompt or a different wording fails the comparison.
        QCOMPARE(m_prompts->messages(),
                 (QList<ScriptedPrompts::Message>{
                     {QLatin1Char('\'') + text + QStringLiteral("' is not a valid whole number."),
                      QStringLiteral("Prompt"), 16}}));
        QCOMPARE(caption(1)->text(), QStringLiteral("(90 Minutes)"));
    }

    // The threshold spinner steps by 0.1 and writes one decimal. In Celsius it runs from -100 to
    // 100, in Fahrenheit up to 212, and a humidity threshold starts at 0. A click at a limit, or
    // on a typed value beyond the limits, or on text that is no number, leaves the text exactly as
    // typed.
    void thresholdSpinner_data()
    {
        QTest::addColumn<SettingsField::Set>("set");
        QTest::addColumn<bool>("fahrenheit");
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("expected");
        const auto T = SettingsField::Temperature;
        const auto H = SettingsField::Humidity;
        QTest::newRow("0 up") << T << false << QStringLiteral("0") << true << QStringLiteral("0.1");
        QTest::newRow("0 down") << T << false << QStringLiteral("0") << false << QStringLiteral("-0.1");
        // Already at the maximum, a click up leaves the text untouched; "100.0" stays "100.0" and,
        // in the humidity row below, "100" stays "100".
        QTest::newRow("C maximum up")
            << T << false << QStringLiteral("100.0") << true << QStringLiteral("100.0");
        QTest::newRow("C maximum down")
            << T << false << QStringLiteral("100") << false << QStringLiteral("99.9");
        QTest::newRow("C minimum down")
            << T << false << QStringLiteral("-100") << false << QStringLiteral("-100");
        // 99.99 + 0.1 = 100.09 passes the maximum, so the value is clamped to 100 and written as
        // "100.0".
        QTest::newRow("stops at the maximum")
            << T << false << QStringLiteral("99.99") << true << QStringLiteral("100.0");
        // 150 is beyond the Celsius range, so neither a click up nor a click down changes it.
        QTest::newRow("typed 150 C up")
            << T << false << QStringLiteral("150") << true << QStringLiteral("150");
        QTest::newRow("typed 150 C down")
            << T << false << QStringLiteral("150") << false << QStringLiteral("150");
        QTest::newRow("F maximum up")
            << T << true << QStringLiteral("212.0") << true << QStringLiteral("212.0");
        // In Fahrenheit 150 lies within the range, so the click steps it to 150.1.
        QTest::newRow("150 in F") << T << true << QStringLiteral("150") << true << QStringLiteral("150.1");
        // A lone minus sign is no number; the click leaves it as it is and raises no prompt.
        QTest::newRow("not a number") << T << false << QStringLiteral("-") << true << QStringLiteral("-");
        QTest::newRow("humidity 0 down") << H << false << QStringLiteral("0") << false << QStringLiteral("0");
        QTest::newRow("humidity 0 up") << H << false << QStringLiteral("0") << true << QStringLiteral("0.1");
        QTest::newRow("humidity 100 up")
            << H << false << QStringLiteral("100") << true << QStringLiteral("100");
    }
    // With the Fahrenheit flag, the unit group is switched to its second item before the row is
    // touched, so the Fahrenheit range applies to the clicks.
    void thresholdSpinner()
    {
        QFETCH(SettingsField::Set, set);
        QFETCH(bool, fahrenheit);
        QFETCH(QString, start);
        QFETCH(bool, up);
        QFETCH(QString, expected);
        if (fahrenheit)
            Control<RadioGroup>(m_editor, "rgUnit")->setItemIndex(1);
        check(1, set)->setChecked(true);
        threshold(1, set)->setText(start);
        click(row<UpDown>("udAlarmTemperature", 1, set), up);
        QCOMPARE(threshold(1, set)->text(), expected);
        // No prompt at all may come from a click, even on the text that is no number.
        QVERIFY(m_prompts->messages().isEmpty());
    }

    // Switching the unit converts every temperature threshold, F = C * 9 / 5 + 32, writes one
    // decimal with grouping, and moves the unit label and the spinner range with it. The humidity
    // thresholds are left alone.
    void unitChangeConvertsEveryTemperatureRow()
    {
        // Only row 1 is visible: the hidden rows are converted all the same.
        const QStringList celsius = {QStringLiteral("0"),    QStringLiteral("100"),  QStringLiteral("-40"),
                                     QStringLiteral("-100"), QStringLiteral("12.5"), QStringLiteral("0.1"),
                                     QStringLiteral("36.6"), QStringLiteral("1000")};
        // Worked values: 12.5 C is 12.5 * 1.8 + 32 = 54.5 F; 36.6 C is 97.88, rounded to 97.9;
        // 1000 C is 1832, written "1,832.0".
        const QStringList fahrenheit = {QStringLiteral("32.0"),  QStringLiteral("212.0"),
                                        QStringLiteral("-40.0"), QStringLiteral("-148.0"),
                                        QStringLiteral("54.5"),  QStringLiteral("32.2"),
                                        QStringLiteral("97.9"),  QStringLiteral("1,832.0")};
        // Converting back reads the rounded Fahrenheit texts, so 97.9 F gives 36.61 C, shown as
        // 36.6, and grouped "1,832.0" is read as 1832.
        const QStringList back = {QStringLiteral("0.0"),    QStringLiteral("100.0"),  QStringLiteral("-40.0"),
                                  QStringLiteral("-100.0"), QStringLiteral("12.5"),   QStringLiteral("0.1"),
                                  QStringLiteral("36.6"),   QStringLiteral("1,000.0")};
        for (int n = 1; n <= 8; ++n)
            threshold(n)->setText(celsius[n - 1]);
        threshold(1, SettingsField::Humidity)->setText(QStringLiteral("55"));

        // A click on the second unit button of the group is the operator's route; the programmatic
        // setItemIndex below is checked to take the same path.
        QTest::mouseClick(Control<QRadioButton>(m_editor, "rgUnit_1"), Qt::LeftButton);
        for (int n = 1; n <= 8; ++n) {
            QCOMPARE(threshold(n)->text(), fahrenheit[n - 1]);
            QCOMPARE(row<QLabel>("lblAlarm", n)->text(), QStringLiteral("F"));
            // The spinner range follows the unit: -100 C and 100 C convert to -148 F and 212 F.
            QCOMPARE(row<UpDown>("udAlarmTemperature", n)->minimum(), -148);
            QCOMPARE(row<UpDown>("udAlarmTemperature", n)->maximum(), 212);
        }

        // A change by program runs the same handler.
        Control<RadioGroup>(m_editor, "rgUnit")->setItemIndex(0);
        for (int n = 1; n <= 8; ++n) {
            QCOMPARE(threshold(n)->text(), back[n - 1]);
            QCOMPARE(row<QLabel>("lblAlarm", n)->text(), QStringLiteral("C"));
            QCOMPARE(row<UpDown>("udAlarmTemperature", n)->minimum(), -100);
            QCOMPARE(row<UpDown>("udAlarmTemperature", n)->maximum(), 100);
        }

        // Humidity is never touched.
        QCOMPARE(threshold(1, SettingsField::Humidity)->text(), QStringLiteral("55"));
        QCOMPARE(row<QLabel>("lblAlarm", 1, SettingsField::Humidity)->text(), QStringLiteral("RH%"));
        QCOMPARE(row<UpDown>("udAlarmTemperature", 1, SettingsField::Humidity)->minimum(), 0);
        QVERIFY(m_prompts->messages().isEmpty());
    }

    // Every conversion rounds to one decimal, so a round trip can move the value: 32.1 F is 0.0556
    // C, shown as 0.1, and 0.1 C is 32.18 F, shown as 32.2.
    void roundingAcrossUnitChangesMovesByATenth()
    {
        auto* unit = Control<RadioGroup>(m_editor, "rgUnit");
        unit->setItemIndex(1);
        threshold(1)->setText(QStringLiteral("32.1"));
        unit->setItemIndex(0);
        QCOMPARE(threshold(1)->text(), QStringLiteral("0.1"));
        unit->setItemIndex(1);
        QCOMPARE(threshold(1)->text(), QStringLiteral("32.2"));
    }

    // Thresholds that cannot be read as numbers are reported one by one in row order and left as
    // typed, while every other row is converted.
    void unitChangeReportsThresholdsThatAreNoNumber()
    {
        for (int n = 1; n <= 8; ++n)
            threshold(n)->setText(QStringLiteral("10"));
        threshold(3)->setText(QStringLiteral("-"));
        threshold(6)->clear();
        Control<RadioGroup>(m_editor, "rgUnit")->setItemIndex(1);
        // Row 3 holds a minus sign and row 6 is empty, so two prompts appear in that order, each
        // quoting the text, with caption "Prompt" and flags 16.
        QCOMPARE(m_prompts->messages(),
                 (QList<ScriptedPrompts::Message>{
                     {QStringLiteral("'-' is not a valid number."), QStringLiteral("Prompt"), 16},
                     {QStringLiteral("'' is not a valid number."), QStringLiteral("Prompt"), 16}}));
        // Every readable threshold is in the new unit; the unreadable ones stay as typed.
        for (int n : {1, 2, 4, 5, 7, 8})
            QCOMPARE(threshold(n)->text(), QStringLiteral("50.0"));
        // 10 C converts to 50.0 F in the readable rows; the unreadable texts stay as they were,
        // yet their unit label switches with the others.
        QCOMPARE(threshold(3)->text(), QStringLiteral("-"));
        QCOMPARE(threshold(6)->text(), QString());
        QCOMPARE(row<QLabel>("lblAlarm", 3)->text(), QStringLiteral("F"));
    }

    // Resizing the editor widens the scroll area; the panel follows the area's width but keeps its
    // height, as only one row is visible.
    void panelTakesTheWidthOfItsScrollArea()
    {
        m_editor->resize(m_editor->width() + 200, m_editor->height() + 100);
        // QTRY_COMPARE waits, because the panel takes its new width only after the layout reacts
        // to the resize events.
        QTRY_COMPARE(panel(SettingsField::Temperature)->width(), area(SettingsField::Temperature)->width());
        QCOMPARE(panel(SettingsField::Temperature)->height(), 547);
    }
};

// Creates the application object and runs every private slot of the class as a test, with init and
// cleanup around each one.
QTEST_MAIN(TestAlarmRows)
#include "test_alarmrows.moc"
