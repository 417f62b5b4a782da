// The trail window over 1,000,000 trail rows (900,000 log rows, 100,000
// uploads), on SQLite and on a private PostgreSQL server: opening it to its
// first screen, with and without filters, and scrolling down page by page as
// the list reads on.
#include "EngineDatabase.h"
#include "trail/ui/FrmTrail.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace paramconfig;

namespace {
// Together with kUploads this makes 1,000,000 trail rows.
constexpr int kLogRows = 900000;
constexpr int kUploads = 100000;
constexpr int kScrollPages = 200;

// Runs pending events, then grabs the window so layout and painting of the visible rows happen
// before a timer is read.
void Settle(QWidget* window)
{
    QApplication::processEvents();
    window->grab(); // lays out and paints what is visible
}

// Takes the list by value so sorting leaves the caller's copy alone; with 7 runs the median is
// index 3 and the 95th percentile index 6 (665 / 100), the slowest; with 200 pages they are index
// 100 and 190.
QString Percentiles(QList<qint64> times)
{
    std::sort(times.begin(), times.end());
    return QStringLiteral("median %1 ms, 95th percentile %2 ms, at most %3 ms")
        .arg(times.at(times.size() / 2) / 1e6, 0, 'f', 1)
        .arg(times.at(times.size() * 95 / 100) / 1e6, 0, 'f', 1)
        .arg(times.last() / 1e6, 0, 'f', 1);
}
} // namespace

class BenchTrail : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<EnginePair> m_engines;

    // The rows made by the database itself: one log row every 150 seconds
    // from 2020 on, by 50 operators, every 97th a failed sign-in, a lock or a
    // password change; an upload every 1,350 seconds.
    static bool fill(FixtureDatabase& db, bool server)
    {
        // Both forms yield i from 0 to n - 1: generate_series on PostgreSQL, a recursive query on
        // SQLite.
        const QString numbers =
            server ? QStringLiteral("select generate_series(0, %1 - 1) as i")
                   : QStringLiteral(
                         "with recursive n(i) as (select 0 union all select i + 1 from n where i < %1 - 1) "
                         "select i from n");
        // %1 is left open for the step in seconds: 150 for log rows, 1350 for uploads, so log row
        // i = 2 falls 300 seconds after the start.
        const QString time =
            server ? QStringLiteral("to_char(timestamp '2020-01-01' + i * interval '%1 seconds', "
                                    "'YYYY-MM-DD HH24:MI:SS')")
                   : QStringLiteral("strftime('%Y-%m-%d %H:%M:%S', 1577836800 + i * %1, 'unixepoch')");
        // 2 + i % 50 gives operators 2 to 51, padded to three digits: i = 15 gives 17, so "017",
        // the operator the filters below search for.
        const QString id = QStringLiteral("lpad(cast(2 + i % 50 as text), 3, '0')");
        // Without lpad, SQLite prefixes two zeros and keeps the last three characters: '0017'
        // becomes '017'.
        const QString sqliteId = QStringLiteral("substr('00' || (2 + i % 50), -3, 3)");
        // Only rows with i % 97 = 0 get an unusual title, chosen by i % 3: i = 0 gives 'Login
        // failed', i = 97 'Account locked', i = 194 the third title.
        const QString title = QStringLiteral(
            "case when i % 97 = 0 then case i % 3 when 0 then 'Login failed' when 1 then 'Account locked' "
            "else '修改密码' end else 'Login system' end");
        const QString who = server ? id : sqliteId;
        // The title fills both OperTitle and OperType; the uploads are inserted only if the log
        // rows went in, and the fixed prefix plus i gives each upload its own Sha256.
        return db.exec(QStringLiteral(
                           "insert into LogOper(UserId, UserName, OperTitle, OperType, OperMem, OperTime) "
                           "select %1, 'Operator ' || %1, %2, %2, '', %3 from (%4) as n")
                           .arg(who, title, time.arg(150), numbers.arg(kLogRows))) &&
               db.exec(QStringLiteral(
                           "insert into UploadHistory(UploadTime, UserId, UserName, TargetPath, DriveLabel, "
                           "FsId, ProfilePath, Ok, Outcome, Sha256) select %1, %2, 'Operator ' || %2, "
                           "'/media/op/LOGGER/SETTING.txt', 'LOGGER', '1234-ABCD', '/home/op/setting.txt', "
                           "1, 'configured', 'feedc0de' || i from (%3) as n")
                           .arg(time.arg(1350), who, numbers.arg(kUploads)));
    }

    // The program's connection on the engine of the row.
    void connect()
    {
        // The engine comes from the global rows that initTestCase_data adds.
        QFETCH_GLOBAL(Engine, engine);
        QString error;
        QVERIFY2(m_engines->connectProgram(engine, &error), qPrintable(error));
    }

    // Opens the window, applies what `filter` types and returns the time to
    // the first screen, over several runs.
    void measureOpen(const char* what, const std::function<void(QWidget*)>& filter)
    {
        QFETCH_GLOBAL(Engine, engine);
        QList<qint64> times;
        // Each of the seven runs builds a new window, so every time includes constructing it.
        for (int run = 0; run < 7; ++run) {
            QElapsedTimer timer;
            timer.start();
            TFrmTrail window;
            window.show();
            // An empty function means the whole trail: no filter typed and no search clicked.
            if (filter) {
                filter(&window);
                window.findChild<QPushButton*>(QStringLiteral("btnSearch"))->click();
            }
            // Settled before the timer is read, so the time covers painting the first screen.
            Settle(&window);
            times << timer.nsecsElapsed();
            // Checked after the time is taken, so counting the rows is not measured.
            QVERIFY(window.findChild<QTableView*>(QStringLiteral("grdTrail"))->model()->rowCount() > 0);
        }
        qInfo("%s, %s: first screen in %s", qPrintable(EngineName(engine)), what,
              qPrintable(Percentiles(times)));
    }

private slots:
    void initTestCase_data() { AddEngineRows(); }

    void initTestCase()
    {
        m_engines = std::make_unique<EnginePair>(QStringLiteral("bench"));
        QVERIFY2(m_engines->ok(), qPrintable(m_engines->error()));
        QElapsedTimer filling;
        filling.start();
        FixtureDatabase& sqlite = m_engines->fixture(Engine::Sqlite);
        QVERIFY2(fill(sqlite, false), qPrintable(sqlite.error()));
        FixtureDatabase& server = m_engines->fixture(Engine::PostgreSql);
        // A million rows take longer than a desk's statements may.
        QVERIFY(QSqlQuery(server.connection()).exec(QStringLiteral("set statement_timeout = 0")));
        QVERIFY2(fill(server, true), qPrintable(server.error()));
        // Refreshes the server's planner statistics after the bulk inserts, so the window's
        // queries are planned on the real table sizes.
        QVERIFY(QSqlQuery(server.connection()).exec(QStringLiteral("analyze")));
        qInfo("laid out %d log rows and %d uploads on both engines in %.1f s", kLogRows, kUploads,
              filling.elapsed() / 1000.0);
    }
    void cleanupTestCase() { m_engines.reset(); }

    void open()
    {
        connect();
        measureOpen("the whole trail", {});
    }

    void openFiltered()
    {
        connect();
        measureOpen("one operator", [](QWidget* window) {
            window->findChild<QComboBox*>(QStringLiteral("cbOperator"))->setEditText(QStringLiteral("017"));
        });
        measureOpen("uploads only", [](QWidget* window) {
            auto* kind = window->findChild<QComboBox*>(QStringLiteral("cbKind"));
            kind->setCurrentIndex(kind->findText(QStringLiteral("Upload")));
        });
        measureOpen("failed sign-ins", [](QWidget* window) {
            auto* kind = window->findChild<QComboBox*>(QStringLiteral("cbKind"));
            kind->setCurrentIndex(kind->findText(QStringLiteral("Failed sign-in")));
        });
        measureOpen("one week, one operator", [](QWidget* window) {
            window->findChild<QLineEdit*>(QStringLiteral("edtFrom"))->setText(QStringLiteral("2021-03-01"));
            window->findChild<QLineEdit*>(QStringLiteral("edtTo"))->setText(QStringLiteral("2021-03-07"));
            window->findChild<QComboBox*>(QStringLiteral("cbOperator"))->setEditText(QStringLiteral("017"));
        });
        // Matches the UserName made by fill as 'Operator ' followed by the padded id.
        measureOpen("a text found in recent rows", [](QWidget* window) {
            window->findChild<QLineEdit*>(QStringLiteral("edtSearch"))
                ->setText(QStringLiteral("Operator 017"));
        });
    }

    void scrollDown()
    {
        QFETCH_GLOBAL(Engine, engine);
        connect();
        TFrmTrail window;
        window.show();
        // The first screen is settled before timing starts, so only page steps are measured.
        Settle(&window);
        auto* grid = window.findChild<QTableView*>(QStringLiteral("grdTrail"));
        QScrollBar* bar = grid->verticalScrollBar();
        QList<qint64> pages;
        QElapsedTimer total;
        total.start();
        for (int i = 0; i < kScrollPages; ++i) {
            QElapsedTimer page;
            page.start();
            // Each step moves one page; the rowCount printed after the loop shows how many rows
            // the model had read by then.
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            Settle(&window);
            pages << page.nsecsElapsed();
        }
        qInfo("%s: scrolled %d screens (%d rows read) in %.0f ms: a screen takes %s",
              qPrintable(EngineName(engine)), kScrollPages, grid->model()->rowCount(),
              total.nsecsElapsed() / 1e6, qPrintable(Percentiles(pages)));
    }
};

int main(int argc, char** argv)
{
    // Widgets can be shown and grabbed without a display; a platform already set in the
    // environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchTrail bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_trailwindow.moc"
