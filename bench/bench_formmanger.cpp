// The operators window over a table of 10,000 operators: opening it, scrolling
// through the whole grid, and saving a new operator (which reloads the grid
// and brings the new last row into view).
#include "FixtureDatabase.h"
#include "ScriptedPrompts.h"
#include "TestAppDir.h"
#include "accounts/ui/FormManger.h"
#include "base/AppDir.h"
#include "store/AppConfig.h"
#include "store/DataModule.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace paramconfig;

namespace {
// The loop adds ids 2 to 10,000 (9,999 operators), yet the grid is expected to hold 10,000 rows.
constexpr int kOperators = 10000;
}

class BenchFormManger : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestAppDir> m_dir;
    std::unique_ptr<FixtureDatabase> m_db;
    // The counter gives each saved operator a distinct name across repeated iterations.
    int m_added = 0; // the benchmark may run a function more than once

    // Pending events are handled and then grab lays out and paints, so each timing includes the
    // painting of what is visible.
    static void settle(QWidget* window)
    {
        QApplication::processEvents();
        window->grab(); // lays out and paints what is visible
    }

private slots:
    void initTestCase()
    {
        m_dir = std::make_unique<TestAppDir>();
        m_db = std::make_unique<FixtureDatabase>(AppFilePath(QStringLiteral("ParamConfig.db")));
        QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
        QVERIFY(m_db->connection().transaction());
        // Ids are padded to at least three digits: 2 becomes "002", and 1000 stays "1000". One
        // transaction commits all inserts at once.
        for (int i = 2; i <= kOperators; ++i)
            QVERIFY(m_db->addOperator(QString::number(i).rightJustified(3, QLatin1Char('0')),
                                      QStringLiteral("Operator number %1").arg(i), QStringLiteral("pw"), 2));
        QVERIFY(m_db->connection().commit());
        // This is set before ConnectDatabase, which is called with empty strings.
        AppConfig().DBMod = QStringLiteral("2");
        QString error;
        QVERIFY2(ConnectDatabase(QString(), QString(), QString(), QString(), &error), qPrintable(error));
    }
    void cleanupTestCase()
    {
        // The connection closes before the fixture and the directory that holds the database file
        // go.
        CloseDatabase();
        m_db.reset();
        m_dir.reset();
    }

    void open()
    {
        // Each iteration builds, shows and paints a new window, so opening is timed whole.
        QBENCHMARK
        {
            TFormManger window;
            window.show();
            settle(&window);
        }
    }

    void scrollThrough()
    {
        TFormManger window;
        window.show();
        settle(&window);
        auto* grid = window.findChild<QTableView*>(QStringLiteral("Edb_UserM"));
        QList<qint64> pages;
        QElapsedTimer total;
        total.start();
        QScrollBar* bar = grid->verticalScrollBar();
        // The loop keeps paging while the bar is short of its end or the model can still fetch
        // rows, since fetching more raises the maximum.
        while (bar->value() < bar->maximum() || grid->model()->canFetchMore({})) {
            QElapsedTimer page;
            page.start();
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            settle(&window);
            pages << page.nsecsElapsed();
        }
        QCOMPARE(grid->model()->rowCount(), kOperators);
        // After sorting, indexes give the figures: with 200 pages the median is index 100, the
        // 95th percentile index 190, and the slowest the last.
        std::sort(pages.begin(), pages.end());
        qInfo("scrolled through %d rows in %d pages: %.0f ms in all; a page takes %.1f ms (median), "
              "%.1f ms (95th percentile), %.1f ms at most",
              kOperators, int(pages.size()), total.nsecsElapsed() / 1e6, pages.at(pages.size() / 2) / 1e6,
              pages.at(pages.size() * 95 / 100) / 1e6, pages.last() / 1e6);
    }

    void saveNewOperator()
    {
        ScriptedPrompts prompts;
        TFormManger window;
        window.show();
        settle(&window);
        // The prompt's answer is queued before the save click that asks it.
        QBENCHMARK
        {
            window.findChild<QToolButton*>(QStringLiteral("btn_Add"))->click();
            window.findChild<QLineEdit*>(QStringLiteral("edt_UserName"))
                ->setText(QStringLiteral("Benchmark operator %1").arg(++m_added));
            prompts.answer(IdOk);
            window.findChild<QToolButton*>(QStringLiteral("btn_save"))->click();
            settle(&window);
        }
        // Any prompt the script did not expect or answer ends up in problems.
        QVERIFY2(prompts.problems().isEmpty(), qPrintable(prompts.problems()));
    }
};

int main(int argc, char** argv)
{
    // The offscreen platform is used unless the environment names one, and it must be set before
    // QApplication exists.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchFormManger bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_formmanger.moc"
