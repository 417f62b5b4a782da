/*
 * Checks the main window's menus, its clock panel and its exit question. init and cleanup give
 * each test a new window and a new prompt script, delete the window before the script's problems
 * are checked, and return the clock to real time. The clock tests shorten Timer1 to 50 ms and fix
 * the time, sometimes from inside a modal loop. The menu-handler rows connect to a fixture
 * database and close whatever modal window opens from a zero-delay timer that fires inside that
 * window's loop.
 */
#include "FixtureDatabase.h"
#include "GuiTestHelpers.h"
#include "ScriptedPrompts.h"
#include "TestAppDir.h"
#include "base/Clock.h"
#include "shell/ui/MainWindow.h"
#include "store/AppConfig.h"
#include "store/DataModule.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace paramconfig;

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Created before the window, so prompts the window raises go to the script.
        m_prompts = new ScriptedPrompts;
        m_window = new TFrmMain;
    }
    void cleanup()
    {
        // Deleted before the check, so the problems cover the window's whole life, closing
        // included.
        delete m_window;
        QVERIFY2(m_prompts->problems().isEmpty(), qPrintable(m_prompts->problems()));
        delete m_prompts;
        // A null QDateTime returns the clock to real time, as clockKeepsTickingWithoutFixedTime
        // relies on.
        SetFixedClock(QDateTime());
    }

    void menuCaptionsKeepTheirTrailingBlanks()
    {
        // The blanks are part of the captions: four for most entries, five for N9.
        const QList<QPair<const char*, QString>> expected = {
            {"Parameterconfiguration1", QStringLiteral("Parameter configuration    ")},
            {"UploadToDevice1", QStringLiteral("Upload To Device    ")},
            {"OperatorsManagement1", QStringLiteral("Operators Management    ")},
            {"AuditTrail1", QStringLiteral("Audit trail    ")},
            {"Modifypassword1", QStringLiteral("Modify password    ")},
            {"N9", QStringLiteral("Exit system     ")},
        };
        QList<QAction*> actions = m_window->menuBar()->actions();
        // The three hidden menus are dropped, which leaves the six compared below.
        actions.removeIf([](QAction* action) { return !action->isVisible(); });
        QCOMPARE(actions.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(actions[i]->objectName(), QLatin1String(expected[i].first));
            QCOMPARE(actions[i]->text(), expected[i].second);
        }
    }

    // The operator presses Alt and walks the menu bar with the arrows: the
    // entry Enter would open shows highlighted, and only that one.
    void menuBarShowsTheEntryTheKeysReach()
    {
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QMenuBar* bar = m_window->menuBar();
        QList<QAction*> entries = bar->actions();
        entries.removeIf([](QAction* action) { return !action->isVisible(); });
        QVERIFY(entries.size() >= 2);
        // How many of the entry's pixels have the highlight's colour.
        const auto highlighted = [bar](QAction* entry) {
            // Counts pixels of exactly the palette's highlight colour; an 80 by 20 entry needs
            // more than 400 of them.
            const QImage shot = bar->grab().toImage();
            const QColor highlight = bar->palette().color(QPalette::Highlight);
            const QRect place = bar->actionGeometry(entry);
            int count = 0;
            for (int y = place.top(); y <= place.bottom(); ++y) {
                for (int x = place.left(); x <= place.right(); ++x)
                    count += shot.pixelColor(x, y) == highlight ? 1 : 0;
            }
            return count > place.width() * place.height() / 4;
        };
        QVERIFY(!highlighted(entries[0]));

        const auto press = [this](Qt::Key key) {
            // The key goes wherever the focus is, as a real keypress would, and to the window when
            // nothing has the focus.
            QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : m_window;
            QTest::keyClick(focused, key);
        };
        // Alt alone activates the first visible entry without opening its menu.
        press(Qt::Key_Alt);
        QCOMPARE(bar->activeAction(), entries[0]);
        QVERIFY(highlighted(entries[0]));
        QVERIFY(!highlighted(entries[1]));
        press(Qt::Key_Right);
        QCOMPARE(bar->activeAction(), entries[1]);
        QVERIFY(highlighted(entries[1]));
        QVERIFY(!highlighted(entries[0]));
        press(Qt::Key_Escape);
        // Escape leaves no active entry and removes the highlight.
        QCOMPARE(bar->activeAction(), nullptr);
        QVERIFY(!highlighted(entries[1]));
    }

    // Three hidden menus come first, each with its entries; inside them only
    // N4 is hidden as well.
    void hiddenMenusAsTheTableGivesThem()
    {
        struct Entry
        {
            const char* name;
            QString caption;
            bool shown;
        };
        const QList<QPair<Entry, QList<Entry>>> menus = {
            {{"N1", QStringLiteral("系统设置"), false},
             {{"N16", QStringLiteral("串口设置"), true},
              {"N17", QStringLiteral("静态参数设置"), true},
              {"N5", QStringLiteral("动态参数设置"), true},
              {"N2", QStringLiteral("用户管理"), true},
              {"N3", QStringLiteral("修改密码"), true}}},
            {{"N7", QStringLiteral("检测检验"), false},
             {{"N8", QStringLiteral("静态检测"), true},
              {"N14", QStringLiteral("动态检验"), true},
              {"N4", QStringLiteral("动态检验——内测"), false}}},
            {{"N11", QStringLiteral("数据查询"), false},
             {{"N12", QStringLiteral("静态检测报表查询"), true},
              {"N18", QStringLiteral("动态测试报表查询"), true}}},
        };
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        const QList<QAction*> top = m_window->menuBar()->actions();
        // 9 = the three hidden menus plus the six visible entries.
        QCOMPARE(top.size(), 9);
        for (int i = 0; i < menus.size(); ++i) {
            const Entry& holder = menus[i].first;
            QCOMPARE(top[i]->objectName(), QLatin1String(holder.name));
            QCOMPARE(top[i]->text(), holder.caption);
            QVERIFY(!top[i]->isVisible());
            QVERIFY(top[i]->menu());
            const QList<QAction*> entries = top[i]->menu()->actions();
            QCOMPARE(entries.size(), menus[i].second.size());
            for (int j = 0; j < entries.size(); ++j) {
                const Entry& entry = menus[i].second[j];
                QCOMPARE(entries[j]->objectName(), QLatin1String(entry.name));
                QCOMPARE(entries[j]->text(), entry.caption);
                QCOMPARE(entries[j]->isVisible(), entry.shown);
            }
        }
        // Nothing on screen leads to them.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(m_window->menuBar()->actionGeometry(top[i]), QRect());
    }

    // Each handler shows a fresh window modally and destroys it when it
    // closes; the entries without a handler open nothing.
    void hiddenEntriesAndUnboundHandlers_data()
    {
        QTest::addColumn<QString>("entry"); // an action's name, or a handler
        QTest::addColumn<QString>("opens"); // class of the modal window, empty: none
        QTest::newRow("N2") << "N2"
                            << "TFormManger";
        QTest::newRow("N3") << "N3"
                            << "TFrmChangePW";
        QTest::newRow("N6Click") << "N6Click"
                                 << "TFrmDataInit";
        QTest::newRow("N15Click") << "N15Click"
                                  << "TFrmPrintSet";
        QTest::newRow("N16") << "N16"
                             << "TFrmSysConfig";
        // Entries with no handler: triggering them must open no modal window.
        for (const char* name : {"N17", "N5", "N8", "N14", "N4", "N12", "N18"})
            QTest::newRow(name) << name << QString();
    }
    void hiddenEntriesAndUnboundHandlers()
    {
        QFETCH(QString, entry);
        QFETCH(QString, opens);
        TestAppDir dir;
        FixtureDatabase db(dir.filePath(QStringLiteral("ParamConfig.db")));
        QVERIFY2(db.ok(), qPrintable(db.error()));
        // DBMod is set before connecting; the empty arguments are passed as the test gives them.
        AppConfig().DBMod = QStringLiteral("2");
        QVERIFY(ConnectDatabase(QString(), QString(), QString(), QString()));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));

        std::function<void()> run;
        // N6Click and N15Click have no action in the table and are called on the window directly.
        if (entry == QLatin1String("N6Click"))
            run = [this] { m_window->N6Click(); };
        else if (entry == QLatin1String("N15Click"))
            run = [this] { m_window->N15Click(); };
        else
            run = [this, entry] { Control<QAction>(m_window, qPrintable(entry))->trigger(); };

        // Run twice: the second run must show a new window, since the first was destroyed.
        for (int opening = 0; opening < 2; ++opening) {
            QString seen;
            QPointer<QWidget> window;
            // Fires inside the modal loop that run() starts; when no window opens it fires during
            // qWait below, finds none and leaves seen empty.
            QTimer::singleShot(0, this, [&] {
                if (QWidget* modal = QApplication::activeModalWidget()) {
                    seen = QLatin1String(modal->metaObject()->className());
                    window = modal;
                    modal->close();
                }
            });
            run();
            // Lets a pending timer run and deferred deletions happen before the checks.
            QTest::qWait(20);
            QCOMPARE(seen, opens);
            // The QPointer is null once the closed window has been deleted.
            QVERIFY(window.isNull()); // destroyed once closed
        }
        // Closed while the fixture database and its directory still exist.
        CloseDatabase();
    }

    void clockShowsFixedTimeInStatusPanel()
    {
        tickOften();
        SetFixedClock(QDateTime(QDate(2025, 12, 9), QTime(7, 5, 3), Qt::LocalTime));
        // The text is month/day/year with a 24-hour time; QTRY waits up to 2.5 s for a tick.
        QTRY_COMPARE_WITH_TIMEOUT(m_window->statusPanel(1)->text(),
                                  QStringLiteral("Current time:  12/09/2025 07:05:03"), 2500);
    }

    void clockPanelFitsItsText()
    {
        tickOften();
        SetFixedClock(QDateTime(QDate(2025, 12, 28), QTime(23, 58, 58), Qt::LocalTime));
        QLabel* clock = m_window->statusPanel(1);
        QTRY_VERIFY_WITH_TIMEOUT(!clock->text().isEmpty(), 2500);
        // The panel's content width must hold the whole text in the panel's own font.
        QVERIFY(clock->contentsRect().width() >= clock->fontMetrics().horizontalAdvance(clock->text()));
    }

    // Without a fixed time the clock shows the real time, at its pace of
    // once a second (here ticking more often, to not wait the second out).
    void clockKeepsTickingWithoutFixedTime()
    {
        auto* timer = Control<QTimer>(m_window, "Timer1");
        QVERIFY(timer->isActive());
        QVERIFY(!timer->isSingleShot());
        // Checked before tickOften changes it: the real pace is one tick a second.
        QCOMPARE(timer->intervalAsDuration(), std::chrono::milliseconds(1000));
        tickOften();
        QLabel* clock = m_window->statusPanel(1);
        // The second may turn between the tick and either reading.
        const auto showsNow = [clock] {
            const QDateTime after = QDateTime::currentDateTime();
            return clock->text() == StatusClockText(after) ||
                   clock->text() == StatusClockText(after.addSecs(-1));
        };
        QTRY_VERIFY_WITH_TIMEOUT(showsNow(), 2500);
        // Once more after a tick that found something else to show.
        SetFixedClock(QDateTime(QDate(2025, 12, 9), QTime(7, 5, 3), Qt::LocalTime));
        QTRY_COMPARE_WITH_TIMEOUT(clock->text(), QStringLiteral("Current time:  12/09/2025 07:05:03"), 2500);
        SetFixedClock(QDateTime());
        QTRY_VERIFY_WITH_TIMEOUT(showsNow(), 2500);
    }

    void clockKeepsTickingBehindAModalWindow()
    {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        tickOften();
        QLabel* clock = m_window->statusPanel(1);
        const QDateTime later(QDate(2025, 12, 9), QTime(7, 5, 3), Qt::LocalTime);
        bool sawModal = false;
        bool ticked = false;
        // Runs inside the modal loop of the window the menu opens.
        QTimer::singleShot(0, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            sawModal = modal != nullptr;
            SetFixedClock(later);
            ticked = QTest::qWaitFor([&] { return clock->text() == StatusClockText(later); }, 2500);
            if (modal)
                modal->close();
        });
        // trigger() does not return until the modal window closes, so both flags are set by then.
        Control<QAction>(m_window, "Parameterconfiguration1")->trigger();
        QVERIFY(sawModal);
        QVERIFY2(ticked, qPrintable(clock->text()));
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
        // Queued before the trigger, because the question is asked during it.
        m_prompts->answer(MsgResult(answer));
        Control<QAction>(m_window, "N9")->trigger();
        QCOMPARE(m_prompts->messages().size(), 1);
        QCOMPARE(m_prompts->messages().first(),
                 (ScriptedPrompts::Message{QStringLiteral("Are you sure you want to quit the system?"),
                                           QStringLiteral("Prompt"), 33}));
        // Only Ok hides the window; Cancel leaves it shown.
        QCOMPARE(m_window->isVisible(), !closes);
    }

private:
    // Owned by the test: created in init and deleted in cleanup.
    ScriptedPrompts* m_prompts = nullptr;
    // The clock ticks every 50 ms instead of every second, for the tests
    // that only look at what a tick shows.
    void tickOften() { Control<QTimer>(m_window, "Timer1")->setInterval(50); }

    TFrmMain* m_window = nullptr;
};

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
