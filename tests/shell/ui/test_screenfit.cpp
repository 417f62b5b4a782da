#include "../../accounts/ui/AccountsFixture.h"
#include "GuiTestHelpers.h"
#include "ScriptedPrompts.h"
#include "accounts/ui/FormCheckRight.h"
#include "accounts/ui/FormManger.h"
#include "accounts/ui/FrmChangePW.h"
#include "accounts/ui/FrmIdleLock.h"
#include "accounts/ui/FrmReason.h"
#include "accounts/ui/LoginForm.h"
#include "maintenance/ui/ConnectingForm.h"
#include "maintenance/ui/DbSetForm.h"
#include "maintenance/ui/FrmDataInit.h"
#include "maintenance/ui/FrmPrintSet.h"
#include "settings/ui/AlarmRows.h"
#include "settings/ui/ParamConfigFrm.h"
#include "shell/ui/MainWindow.h"
#include "store/DataModule.h"
#include "temperatureonly/ui/FrmSysConfig.h"
#include "trail/ui/FrmDesks.h"
#include "upload/ui/UploadToDeviceFrm.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <functional>
#include <memory>

using namespace paramconfig;

// Every window on the screen it opens on. The test runs on several offscreen
// screens and scale factors (see tests/shell/CMakeLists.txt): each window must
// lie inside the screen's available area, open at its designed size where
// that fits and at the largest size that fits where it does not, and let the
// operator reach every control, scrolling where the window is smaller than
// its content.
class TestScreenFit : public QObject
{
    Q_OBJECT

public:
    using Factory = std::function<QWidget*(QWidget* mainWindow)>;

private:
    // The scroll areas round a control, innermost first.
    static QList<QScrollArea*> ScrollAreasAround(QWidget* control, QWidget* window)
    {
        QList<QScrollArea*> areas;
        for (QWidget* w = control->parentWidget(); w && w != window; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w))
                areas << area;
        }
        return areas;
    }

    // Scrolls the area, as the operator does with its scroll bars, until the
    // whole control shows (as far as the area is large enough for it).
    static void ScrollToShow(QScrollArea* area, QWidget* control)
    {
        const QRect r(control->mapTo(area->widget(), QPoint(0, 0)), control->size());
        const QSize view = area->viewport()->size();
        const auto show = [](QScrollBar* bar, int first, int last, int visible) {
            if (last - first + 1 <= visible)
                bar->setValue(qBound(last + 1 - visible, bar->value(), first));
        };
        show(area->horizontalScrollBar(), r.left(), r.right(), view.width());
        show(area->verticalScrollBar(), r.top(), r.bottom(), view.height());
    }

    // Whether the operator can bring the whole control into view: inside
    // every viewport round it and inside the window.
    static bool Reachable(QWidget* control, QWidget* window)
    {
        const QList<QScrollArea*> areas = ScrollAreasAround(control, window);
        for (QScrollArea* area : areas)
            ScrollToShow(area, control);
        const QRect own = control->rect();
        for (QScrollArea* area : areas) {
            const QRect inViewport(control->mapTo(area->viewport(), QPoint(0, 0)), own.size());
            if (!area->viewport()->rect().contains(inViewport))
                return false;
        }
        return window->rect().contains(QRect(control->mapTo(window, QPoint(0, 0)), own.size()));
    }

    static QList<QWidget*> OperatorControls(QWidget* window)
    {
        QList<QWidget*> controls;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(window) || qobject_cast<QComboBox*>(w->parentWidget()))
                continue;
            if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                qobject_cast<QComboBox*>(w))
                controls << w;
        }
        return controls;
    }

    // Whether the whole control shows now, without scrolling: inside every
    // viewport round it (or filling it, where the control is the larger) and
    // inside the window.
    static bool Shown(QWidget* control, QWidget* window)
    {
        const QRect place(control->mapTo(window, QPoint(0, 0)), control->size());
        QRect visible = place;
        for (QScrollArea* area : ScrollAreasAround(control, window)) {
            const QRect view(area->viewport()->mapTo(window, QPoint(0, 0)), area->viewport()->size());
            if ((place & view).size() != place.size().boundedTo(view.size()))
                return false;
            visible &= view;
        }
        return window->rect().contains(visible);
    }

    // What has to show with a focused control: an alarm threshold's arrows
    // and unit beside it.
    static QList<QWidget*> ShownWith(QWidget* control)
    {
        QList<QWidget*> together{control};
        const QString name = control->objectName();
        const QString threshold = QStringLiteral("edtAlarmTemperature");
        if (name.startsWith(threshold)) {
            const QString row = name.mid(threshold.size());
            for (const QString& companion :
                 {QStringLiteral("udAlarmTemperature"), QStringLiteral("lblAlarm")})
                together << Control<QWidget>(control->parentWidget(), qPrintable(companion + row));
        }
        return together;
    }

    // Captions that do not show whole: a button, box or one-line label
    // narrower than its text needs, and menu bar entries put behind the
    // bar's extension button.
    static QStringList CutCaptions(QWidget* window)
    {
        QStringList cut;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(window))
                continue;
            QString caption;
            if (auto* button = qobject_cast<QAbstractButton*>(w))
                caption = button->text();
            else if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap())
                caption = label->text();
            if (!caption.trimmed().isEmpty() && w->width() < w->sizeHint().width())
                cut << QStringLiteral("%1 \"%2\" %3 < %4")
                           .arg(w->objectName(), caption)
                           .arg(w->width())
                           .arg(w->sizeHint().width());
        }
        for (QMenuBar* bar : window->findChildren<QMenuBar*>()) {
            for (QAction* entry : bar->actions()) {
                if (entry->isVisible() && bar->actionGeometry(entry).isNull())
                    cut << QStringLiteral("menu entry \"%1\" behind the extension").arg(entry->text());
            }
        }
        return cut;
    }

    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<AccountsFixture> m_fixture;
    std::unique_ptr<TFrmMain> m_main;

private slots:
    void init()
    {
        m_prompts = std::make_unique<ScriptedPrompts>();
        m_fixture = std::make_unique<AccountsFixture>();
        QVERIFY2(m_fixture->error().isEmpty(), qPrintable(m_fixture->error()));
        m_fixture->signIn(QStringLiteral("001"), QStringLiteral("Administrator"), 1);
        // The other windows open over the main window, as in the program.
        m_main = std::make_unique<TFrmMain>();
        m_main->setGeometry(m_main->screen()->availableGeometry());
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    }
    void cleanup()
    {
        m_main.reset();
        m_fixture.reset();
        QVERIFY2(m_prompts->problems().isEmpty(), qPrintable(m_prompts->problems()));
        m_prompts.reset();
    }

    void everyWindowFitsItsScreen_data()
    {
        QTest::addColumn<Factory>("open");
        QTest::addColumn<QSize>("designed"); // empty: what the content asks for
        QTest::newRow("main window") << Factory([](QWidget*) { return new TFrmMain; }) << QSize(1024, 700);
        QTest::newRow("parameter configuration")
            << Factory([](QWidget* main) { return new TParamConfigFrm(main); }) << QSize(1296, 654);
        QTest::newRow("upload to device")
            << Factory([](QWidget* main) { return new TUploadToDeviceFrm(main); })
            << QSize(TUploadToDeviceFrm::kClientWidth, TUploadToDeviceFrm::kClientHeight);
        QTest::newRow("older parameter configuration")
            << Factory([](QWidget* main) { return new TFrmSysConfig(main); }) << QSize(869, 654);
        QTest::newRow("login") << Factory([](QWidget*) { return new TLoginForm; }) << QSize(430, 300);
        QTest::newRow("operators management")
            << Factory([](QWidget*) { return new TFormManger; }) << QSize(1019, 657);
        QTest::newRow("password change") << Factory([](QWidget*) { return new TFrmChangePW; }) << QSize();
        QTest::newRow("administrator check")
            << Factory([](QWidget*) { return new TFormCheckRight; }) << QSize();
        QTest::newRow("connection settings") << Factory([](QWidget*) { return new TDbSetForm; }) << QSize();
        QTest::newRow("connecting splash")
            << Factory([](QWidget*) { return new TConnectingForm; }) << QSize();
        QTest::newRow("reason for a change") << Factory([](QWidget*) {
            return new TFrmReason(QStringLiteral("Why is operator ID 002 unlocked?"));
        }) << QSize();
        QTest::newRow("idle lock") << Factory([](QWidget*) { return new TFrmIdleLock(15); }) << QSize();
        QTest::newRow("desks") << Factory([](QWidget* main) { return new TFrmDesks(ZConnection(), main); })
                               << QSize(760, 360);
    }
    void everyWindowFitsItsScreen()
    {
        QFETCH(Factory, open);
        QFETCH(QSize, designed);
        std::unique_ptr<QWidget> window(open(m_main.get()));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        const QRect available = window->screen()->availableGeometry();
        QVERIFY2(available.contains(window->frameGeometry()),
                 qPrintable(QStringLiteral("window %1,%2 %3x%4 on %5x%6")
                                .arg(window->frameGeometry().x())
                                .arg(window->frameGeometry().y())
                                .arg(window->frameGeometry().width())
                                .arg(window->frameGeometry().height())
                                .arg(available.width())
                                .arg(available.height())));
        if (designed.isValid()) {
            // As designed where that fits; filling the area in the direction
            // where it does not.
            const QSize frame = window->frameGeometry().size() - window->geometry().size();
            const QSize expected = designed.boundedTo(available.size() - frame);
            QCOMPARE(window->size(), expected);
        }
        // At its designed size a window shows everything without scrolling.
        if (!designed.isValid() || window->size() == designed) {
            for (QScrollArea* area : window->findChildren<QScrollArea*>()) {
                if (area->objectName().startsWith(QLatin1String("scrlbxAlarm")))
                    continue; // the alarm list scrolls by design
                QVERIFY(!area->horizontalScrollBar()->isVisible());
                QVERIFY(!area->verticalScrollBar()->isVisible());
            }
        }
        QStringList unreachable;
        for (QWidget* control : OperatorControls(window.get())) {
            if (!Reachable(control, window.get()))
                unreachable << control->objectName() + QLatin1Char(' ') +
                                   QString::fromLatin1(control->metaObject()->className());
        }
        QVERIFY2(unreachable.isEmpty(), qPrintable(unreachable.join(QStringLiteral(", "))));
        const QStringList cut = CutCaptions(window.get());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
    }

    void aPressNearTheEdgeMovesNothing_data()
    {
        QTest::addColumn<Factory>("open");
        QTest::newRow("parameter configuration")
            << Factory([](QWidget* main) { return new TParamConfigFrm(main); });
        QTest::newRow("upload to device")
            << Factory([](QWidget* main) { return new TUploadToDeviceFrm(main); });
    }
    // The operator clicks a box that shows whole just above the lower edge of
    // the scrolled editor. The press gives it the focus but moves nothing, so
    // the release lands on the same place of the box and ticks it; only the
    // keyboard's focus scrolls a control into view (editorsScrollOnlyUpAndDown).
    void aPressNearTheEdgeMovesNothing()
    {
        QFETCH(Factory, open);
        std::unique_ptr<QWidget> window(open(m_main.get()));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window.get());

        auto* box = Control<QCheckBox>(window.get(), "chkTripDescription");
        QVERIFY(box->isEnabled() && !box->isChecked());
        const QList<QScrollArea*> areas = ScrollAreasAround(box, window.get());
        QVERIFY(!areas.isEmpty());
        QScrollArea* editor = areas.last();
        // A window low enough for the editor to scroll, as on a small screen.
        const int lower = editor->viewport()->height() - 200;
        if (lower > 0)
            window->resize(window->width(), window->height() - lower);
        QScrollBar* bar = editor->verticalScrollBar();
        const int top = box->mapTo(editor->widget(), QPoint(0, 0)).y();
        const int value = top + box->height() + 4 - editor->viewport()->height();
        QTRY_VERIFY(bar->maximum() >= value);
        QVERIFY(value > 0);
        bar->setValue(value);
        QVERIFY(Shown(box, window.get()));

        // As the mouse delivers it: the press to the control under the
        // pointer, the release to that control too, where the pointer's
        // place in the window then lies in it.
        const QPoint place = box->mapTo(window.get(), QPoint(8, box->height() / 2));
        QWidget* pressed = window->childAt(place);
        QCOMPARE(pressed, box);
        QTest::mousePress(pressed, Qt::LeftButton, {}, pressed->mapFrom(window.get(), place));
        QCOMPARE(bar->value(), value);
        QCOMPARE(window->focusWidget(), box);
        QTest::mouseRelease(pressed, Qt::LeftButton, {}, pressed->mapFrom(window.get(), place));
        QVERIFY(box->isChecked());
        QCOMPARE(bar->value(), value);
    }

    void editorsScrollOnlyUpAndDown_data()
    {
        QTest::addColumn<Factory>("open");
        QTest::newRow("parameter configuration")
            << Factory([](QWidget* main) { return new TParamConfigFrm(main); });
        QTest::newRow("upload to device")
            << Factory([](QWidget* main) { return new TUploadToDeviceFrm(main); });
        QTest::newRow("older parameter configuration")
            << Factory([](QWidget* main) { return new TFrmSysConfig(main); });
    }
    // The operator tabs through the whole editor, switching on every alarm
    // row on the way (Space on its switch shows the next row), round and back
    // to where the focus started: every control shows whole when it has the
    // focus, scrolled into view where needed, also from the buttons below
    // the editor into it. Nothing ever needs scrolling sideways: where the
    // window is too narrow for the alarms beside the general settings, they
    // go below them.
    void editorsScrollOnlyUpAndDown()
    {
        QFETCH(Factory, open);
        std::unique_ptr<QWidget> window(open(m_main.get()));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Active for the application too (not only for the platform), so
        // that the focus moves as it does for an operator.
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window.get());

        // A window narrower than an alarm row with the frames round it (1366
        // by 768 at 200 %) cannot help scrolling sideways.
        const bool roomForARow = window->width() >= AlarmRowSet::kPanelWidth + 80;
        // The scroll areas that scroll sideways, by the group they show.
        const auto sideways = [&window] {
            QStringList areas;
            for (QScrollArea* area : window->findChildren<QScrollArea*>()) {
                if (!area->horizontalScrollBar()->isVisible())
                    continue;
                const auto* group = area->widget()->findChild<QWidget*>();
                areas << QStringLiteral("area of %1").arg(group ? group->objectName() : QString());
            }
            return areas;
        };
        if (roomForARow)
            QVERIFY2(sideways().isEmpty(), qPrintable(sideways().join(QStringLiteral(", "))));

        // The first Tab gives the first control the focus.
        TypeKeys(window.get(), QStringLiteral("<Tab>"));
        QWidget* start = window->focusWidget();
        QVERIFY(start);
        QStringList hidden;
        QStringList visited;
        bool switchedOn = false; // in this round
        for (int press = 0; press < 1000; ++press) {
            TypeKeys(window.get(), QStringLiteral("<Tab>"));
            QWidget* focused = window->focusWidget();
            QVERIFY(focused);
            visited << focused->objectName();
            for (QWidget* control : ShownWith(focused)) {
                if (!Shown(control, window.get()))
                    hidden << control->objectName() + QStringLiteral(" (focus on ") + focused->objectName() +
                                  QLatin1Char(')');
            }
            auto* alarmSwitch = qobject_cast<QCheckBox*>(focused);
            if (alarmSwitch && alarmSwitch->objectName().startsWith(QLatin1String("chkAlarm")) &&
                !alarmSwitch->isChecked()) {
                TypeKeys(window.get(), QStringLiteral(" "));
                QVERIFY(alarmSwitch->isChecked());
                switchedOn = true;
            }
            if (focused == start) {
                if (!switchedOn)
                    break;
                switchedOn = false;
            }
        }
        QCOMPARE(window->focusWidget(), start);
        // The walk went through every row of the alarms, to the last.
        QVERIFY2(visited.contains(QLatin1String("edtAlarmTemperature8")), qPrintable(visited.join(u' ')));
        QVERIFY2(visited.contains(QLatin1String("edtRecordingDays")), qPrintable(visited.join(u' ')));
        QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(QStringLiteral(", "))));
        if (roomForARow)
            QVERIFY2(sideways().isEmpty(), qPrintable(sideways().join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(TestScreenFit)
#include "test_screenfit.moc"
