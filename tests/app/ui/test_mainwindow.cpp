/*
 * Drives the main window through its menu and status bar. Each test builds a fresh window next to
 * a scripted prompt recorder, then checks the menu captions, the clock text in status panel 1, the
 * clock running behind a modal window, and the exit confirmation. Prompt answers are queued on the
 * recorder before the action that asks for them. Cleanup fails the test if the recorder noted any
 * problem, and it resets the clock so no fixed time carries over.
 */
#include "GuiTestHelpers.h"
#include "ScriptedPrompts.h"
#include "app/Clock.h"
#include "app/ui/MainWindow.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The recorder is created before the window, so it is already in place while the window is
        // being built.
        m_prompts = new ScriptedPrompts;
        m_window = new TFrmMain;
    }
    void cleanup()
    {
        // The window is destroyed first, so anything it asks while being torn down is recorded
        // before the recorder's problems are checked.
        delete m_window;
        QVERIFY2(m_prompts->problems().isEmpty(), qPrintable(m_prompts->problems()));
        delete m_prompts;
        // Resets the clock with a null time after every test; clockKeepsTickingWithoutFixedTime
        // expects no fixed time at its start.
        SetFixedClock(QDateTime());
    }

    void menuCaptionsKeepTheirTrailingBlanks()
    {
        // Captions are compared exactly, so trimming their trailing blanks or reordering the menu
        // fails the test.
        const QList<QPair<const char*, QString>> expected = {
            {"Parameterconfiguration1", QStringLiteral("Parameter configuration    ")},
            {"UploadToDevice1", QStringLiteral("Upload To Device    ")},
            {"OperatorsManagement1", QStringLiteral("Operators Management    ")},
            {"Modifypassword1", QStringLiteral("Modify password    ")},
            {"N9", QStringLiteral("Exit system     ")},
        };
        const QList<QAction*> actions = m_window->menuBar()->actions();
        // The size check also rejects any extra top-level action beyond the listed ones.
        QCOMPARE(actions.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(actions[i]->objectName(), QLatin1String(expected[i].first));
            QCOMPARE(actions[i]->text(), expected[i].second);
        }
    }

    void clockShowsFixedTimeInStatusPanel()
    {
        SetFixedClock(QDateTime(QDate(2025, 12, 9), QTime(7, 5, 3), Qt::LocalTime));
        // The expected text puts month before day and pads every field to two digits. The 2500 ms
        // allowance leaves more than two seconds for the panel to pick up the fixed time.
        QTRY_COMPARE_WITH_TIMEOUT(m_window->statusPanel(1)->text(),
                                  QStringLiteral("Current time:  12/09/2025 07:05:03"), 2500);
    }

    void clockPanelFitsItsText()
    {
        SetFixedClock(QDateTime(QDate(2025, 12, 28), QTime(23, 58, 58), Qt::LocalTime));
        QLabel* clock = m_window->statusPanel(1);
        QTRY_VERIFY_WITH_TIMEOUT(!clock->text().isEmpty(), 2500);
        // The label's inner width must cover the rendered text, so a panel sized too narrow for a
        // text made of two-digit fields throughout would clip and fail here.
        QVERIFY(clock->contentsRect().width() >= clock->fontMetrics().horizontalAdvance(clock->text()));
    }

    void clockKeepsTickingWithoutFixedTime()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->statusPanel(1)->text().isEmpty(), 2500);
        const QString first = m_window->statusPanel(1)->text();
        // With no fixed time the text must change within 2.5 s, which catches a clock that stops
        // after its first update.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->statusPanel(1)->text() != first, 2500);
    }

    void clockKeepsTickingBehindAModalWindow()
    {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QLabel* clock = m_window->statusPanel(1);
        QStringList seen;
        bool sawModal = false;
        // Runs inside the modal loop of the window the menu opens.
        QTimer::singleShot(0, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            sawModal = modal != nullptr;
            seen << clock->text();
            // qWait keeps events flowing inside the modal loop for 2.2 s, which is long enough for
            // the seconds field to change if the clock is still updated there.
            QTest::qWait(2200);
            seen << clock->text();
            // Closing the modal window ends its loop, so trigger() below can return.
            if (modal)
                modal->close();
        });
        Control<QAction>(m_window, "Parameterconfiguration1")->trigger();
        // If no modal window opened, trigger() returns before the queued lambda has run, so
        // sawModal is still false here.
        QVERIFY(sawModal);
        QCOMPARE(seen.size(), 2);
        QVERIFY2(seen[0] != seen[1], qPrintable(seen.join(QLatin1String(" / "))));
    }

    void exitAsksAndOnlyOkCloses_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("cancel stays") << int(IdCancel) << false;
        QTest::newRow("ok ends") << int(IdOk) << true;
    }
    void exitAsksAndOnlyOkCloses()
    {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // The answer is queued before the action fires, because the test reads the recorded
        // message right after trigger() returns.
        m_prompts->answer(MsgResult(answer));
        Control<QAction>(m_window, "N9")->trigger();
        QCOMPARE(m_prompts->messages().size(), 1);
        // Text, caption and the flags value must all match the single recorded message.
        QCOMPARE(m_prompts->messages().first(),
                 (ScriptedPrompts::Message{QStringLiteral("Are you sure you want to quit the system?"),
                                           QStringLiteral("Prompt"), 33}));
        // Only an OK answer hides the window; Cancel leaves it visible.
        QCOMPARE(m_window->isVisible(), !closes);
    }

private:
    ScriptedPrompts* m_prompts = nullptr;
    TFrmMain* m_window = nullptr;
};

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
