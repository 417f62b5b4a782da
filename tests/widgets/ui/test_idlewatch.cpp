#include "widgets/ui/IdleWatch.h"

#include <QApplication>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

// The watch counts the period from the last input; once it has told, it
// stays stopped whatever comes in until it is started again.
class TestIdleWatch : public QObject
{
    Q_OBJECT

private slots:
    void init() { IdleWatch::SetMinuteLength(std::chrono::milliseconds(60)); }
    void cleanup() { IdleWatch::SetMinuteLength(IdleWatch::kMinute); }

    void inputPutsIdleOff_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("key") << "key";
        QTest::newRow("mouse button") << "click";
        QTest::newRow("mouse movement") << "move";
        QTest::newRow("wheel") << "wheel";
    }
    void inputPutsIdleOff()
    {
        QFETCH(QString, input);
        QWidget window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        IdleWatch watch;
        QSignalSpy idle(&watch, &IdleWatch::idle);
        watch.setPeriodMinutes(1);
        watch.start();
        const QPointF inside(10, 10);
        const auto give = [&] {
            if (input == QLatin1String("key")) {
                QTest::keyClick(&window, Qt::Key_A);
            } else if (input == QLatin1String("click")) {
                QTest::mouseClick(&window, Qt::LeftButton);
            } else if (input == QLatin1String("move")) {
                QMouseEvent move(QEvent::MouseMove, inside, window.mapToGlobal(inside), Qt::NoButton,
                                 Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(&window, &move);
            } else {
                QWheelEvent wheel(inside, window.mapToGlobal(inside), QPoint(), QPoint(0, 120), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(&window, &wheel);
            }
        };
        // Twice two thirds of the period, each followed by input (no event
        // is handled meanwhile): the period has passed since the start, not
        // since the last input.
        for (int i = 0; i < 2; ++i) {
            QTest::qSleep(40);
            give();
        }
        QCoreApplication::processEvents();
        QCOMPARE(idle.count(), 0);
        QVERIFY(idle.wait(2000));
        QCOMPARE(idle.count(), 1);
        give();
        QTest::qWait(150);
        QCOMPARE(idle.count(), 1);
        QVERIFY(!watch.isActive());
    }
};

QTEST_MAIN(TestIdleWatch)
#include "test_idlewatch.moc"
