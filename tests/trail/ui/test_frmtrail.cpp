// The trail window driven as an administrator uses it: filters typed and
// applied with Enter, the list read on as it scrolls, a row clicked for its
// detail, a date that is none told, and both exports chosen through the
// dialogs, each logged; the PDF read back as text.
#include "GuiTestHelpers.h"
#include "ProgramSetup.h"
#include "ScriptedDialogs.h"
#include "ScriptedPrompts.h"
#include "accounts/Operator.h"
#include "accounts/OperatorStore.h"
#include "store/DataModule.h"
#include "trail/Trail.h"
#include "trail/Witness.h"
#include "trail/ui/FrmDesks.h"
#include "trail/ui/FrmTrail.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

using namespace paramconfig;

namespace {

// Handed to ProgramSetup as the time the program reads. The PDF test expects its "Printed" line to
// show exactly this time.
const QDateTime kClock(QDate(2026, 3, 10), QTime(12, 0));
// With the other three seeded rows the trail holds 453 rows. At the 200 shown on opening, that
// takes three reads: 200, 200, then 53.
constexpr int kSignIns = 450; // more than two pages of the list

// -layout keeps the printed columns roughly in place, and "-" sends the text to standard output.
// The wait is up to 60 seconds.
QString PdfText(const QString& path)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // A timeout or nonzero exit is returned as text instead of failing the test. The callers'
    // contains checks then fail and print it with the error output.
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0)
        return QStringLiteral("pdftotext failed: ") + QString::fromUtf8(pdftotext.readAllStandardError());
    // Ligatures ("ﬁ") as the letters they join.
    return QString::fromUtf8(pdftotext.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

} // namespace

// init and cleanup run around each test and each data row, so every test starts on a fresh
// database with freshly seeded rows and a newly opened window.
class TestFrmTrail : public QObject
{
    Q_OBJECT

    ScriptedPrompts* m_prompts = nullptr;
    // Answers the window's file dialogs: answer(path) gives the next dialog a path, and
    // cancelNext() cancels it.
    ScriptedDialogs* m_dialogs = nullptr;
    // Holds the database and files for one test, built with the fixed clock. It is deleted in
    // cleanup, after the window that reads from it.
    ProgramSetup* m_setup = nullptr;
    TFrmTrail* m_window = nullptr;

private slots:
    // Stops the whole run at once if pdftotext cannot be found, since the report tests read their
    // PDFs back through it.
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                 "pdftotext is not installed (Debian package poppler-utils)");
    }

    // The scripted dialogs and prompts exist before the setup and the window. All rows are seeded
    // and committed before the window is made, because it reads its first page when it opens.
    void init()
    {
        m_prompts = new ScriptedPrompts;
        m_dialogs = new ScriptedDialogs;
        m_setup = new ProgramSetup(kClock);
        QVERIFY2(m_setup->ok(), qPrintable(m_setup->error()));
        // Jane's sign-ins, one a minute from 1 March on; a failed one and a
        // lock of 003 on 2 March; an upload on 3 March.
        const QDateTime first(QDate(2026, 3, 1), QTime(0, 0));
        // The 450 sign-ins and the other rows go in one transaction, committed before the window
        // is created.
        QVERIFY(m_setup->database().connection().transaction());
        for (int i = 0; i < kSignIns; ++i) {
            // Sign-in i is stamped i minutes after the first: i = 0 gives 00:00:00 and i = 449
            // gives 07:29:00 of that day. The format matches the timestamps the tests compare.
            QVERIFY(m_setup->database().exec(
                QStringLiteral("insert into LogOper(UserId, UserName, OperTitle, OperType, "
                               "OperMem, OperTime) values('002', 'Jane', ?, ?, '', ?)"),
                {kLoginSystemTitle, kLoginSystemTitle,
                 first.addSecs(60 * i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}));
        }
        // A failed sign-in of operator 003 on the second day.
        QVERIFY(m_setup->database().exec(
            QStringLiteral("insert into LogOper(UserId, UserName, OperTitle, OperType, OperMem, "
                           "OperTime) values('003', 'Li', ?, ?, '003', '2026-03-02 08:00:00')"),
            {kLoginFailedTitle, kLoginFailedTitle}));
        // The lock comes five seconds after the failed sign-in. It is the only row the typed
        // filter test finds, and the PDF test expects its time and "Account locked".
        QVERIFY(m_setup->database().exec(
            QStringLiteral("insert into LogOper(UserId, UserName, OperTitle, OperType, OperMem, "
                           "OperTime) values('003', 'Li', ?, ?, '003', '2026-03-02 08:00:05')"),
            {kAccountLockedTitle, kAccountLockedTitle}));
        // The only UploadHistory row. Its fields are what the detail and the PDF are expected to
        // show.
        QVERIFY(m_setup->database().exec(QStringLiteral(
            "insert into UploadHistory(UploadTime, UserId, UserName, TargetPath, DriveLabel, FsId, "
            "ProfilePath, Ok, Outcome, Sha256) values('2026-03-03 09:30:00', '003', 'Li', "
            "'/media/LOGGER/SETTING.txt', 'LOGGER', '1234-ABCD', '/home/li/setting03032026.txt', 1, "
            "'configured', 'feedc0de')")));
        // As an earlier version wrote them, before the chain began.
        QVERIFY(m_setup->database().recordRowsBeforeChain());
        QVERIFY(m_setup->database().connection().commit());
        // The window is created only after the commit, so its first read sees every seeded row.
        m_window = new TFrmTrail;
        m_window->show();
        m_window->activateWindow();
        // Waiting until the window is active makes sure the keys typed by TypeKeys reach it.
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

    // The window is deleted before the setup it reads from. Dialogs and prompts are checked last,
    // so anything they report, during the test or while the window closes, fails the test.
    void cleanup()
    {
        delete m_window;
        m_window = nullptr;
        delete m_setup;
        QVERIFY2(m_dialogs->problems().isEmpty(), qPrintable(m_dialogs->problems()));
        delete m_dialogs;
        QVERIFY2(m_prompts->problems().isEmpty(), qPrintable(m_prompts->problems()));
        delete m_prompts;
    }

    // Newest first, one page read at opening, the rest as the list is scrolled
    // to its end with the keyboard.
    void opensOnTheNewestAndReadsOnAsScrolled()
    {
        auto* grid = Control<QTableView>(m_window, "grdTrail");
        // Only the first page, 200 rows, is read when the window opens.
        QCOMPARE(grid->model()->rowCount(), 200);
        // The upload has the latest timestamp of all seeded rows, so newest-first order puts it at
        // the top.
        QCOMPARE(grid->model()->index(0, 1).data().toString(), TrailKindName(TrailKind::Upload));
        QVERIFY(
            Control<QLabel>(m_window, "lblStatus")->text().contains(QStringLiteral("more as you scroll")));
        grid->setFocus();
        // Each Ctrl+End press goes to the end of what is loaded, which makes the list read on.
        // Reaching 453 rows takes two more reads, and the loop allows up to five presses before
        // the count is checked.
        for (int i = 0; i < 5 && grid->model()->rowCount() < kSignIns + 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
            // Lets the window handle the key and load more rows before the row count is checked
            // again.
            QApplication::processEvents();
        }
        QCOMPARE(grid->model()->rowCount(), kSignIns + 3);
        // The last row, at index 452, is the oldest: sign-in i = 0.
        QCOMPARE(grid->model()->index(kSignIns + 2, 0).data().toString(),
                 QStringLiteral("2026-03-01 00:00:00"));
        // Once every row is loaded, the status shows the bare count instead of the hint to scroll.
        QCOMPARE(Control<QLabel>(m_window, "lblStatus")->text(), QStringLiteral("%1 rows").arg(kSignIns + 3));
    }

    // Filters typed into their fields, Enter applies them; a click on a row
    // shows every field of it.
    void typedFiltersAndTheDetail()
    {
        Control<QLineEdit>(m_window, "edtFrom")->setFocus();
        // <Tab> moves from the from field to the next one. Both dates are the same day, so the
        // period is that single day.
        TypeKeys(m_window, QStringLiteral("2026-03-02<Tab>2026-03-02"));
        Control<QComboBox>(m_window, "cbOperator")->setFocus();
        // Typing the ID into the operator combo box selects operator 003.
        TypeKeys(m_window, QStringLiteral("003"));
        Control<QLineEdit>(m_window, "edtSearch")->setFocus();
        // Enter applies all the filters at once. Of operator 003's three rows, only the lock is
        // both on that day and matches "locked".
        TypeKeys(m_window, QStringLiteral("locked<Enter>"));
        auto* grid = Control<QTableView>(m_window, "grdTrail");
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(grid->model()->index(0, 1).data().toString(), TrailKindName(TrailKind::Lock));

        // The kind chosen with the keyboard: the locked ID is no upload.
        Control<QComboBox>(m_window, "cbKind")->setFocus();
        // QComboBox keyboard search picks the first item starting with the typed letter, here
        // Unlock. The "p" typed next extends the search to "Up", which is Upload.
        TypeKeys(m_window, QStringLiteral("U"));
        QCOMPARE(Control<QComboBox>(m_window, "cbKind")->currentText(), TrailKindName(TrailKind::Unlock));
        TypeKeys(m_window, QStringLiteral("p"));
        QCOMPARE(Control<QComboBox>(m_window, "cbKind")->currentText(), TrailKindName(TrailKind::Upload));
        Control<QLineEdit>(m_window, "edtFrom")->setFocus();
        // Clears the from date, tabs on, and clears the next date, so the period becomes open at
        // both ends.
        TypeKeys(m_window, QStringLiteral("<Ctrl+A><Del><Tab><Ctrl+A><Del>"));
        Control<QLineEdit>(m_window, "edtSearch")->setFocus();
        // Replaces "locked" with "ABCD". Of the upload row's fields, only FsId 1234-ABCD contains
        // it, so the row is still found through that field.
        TypeKeys(m_window, QStringLiteral("<Ctrl+A>ABCD<Enter>"));
        QCOMPARE(grid->model()->rowCount(), 1);

        const QRect cell = grid->visualRect(grid->model()->index(0, 3));
        // Clicking the centre of column 3 in the only row selects it and fills the detail box.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        const QString detail = Control<QPlainTextEdit>(m_window, "txtDetail")->toPlainText();
        for (const char* line :
             {"Table: UploadHistory", "TargetPath: /media/LOGGER/SETTING.txt", "DriveLabel: LOGGER",
              "FsId: 1234-ABCD", "ProfilePath: /home/li/setting03032026.txt", "Sha256: feedc0de", "Ok: 1"})
            QVERIFY2(detail.contains(QLatin1String(line)), qPrintable(detail));
    }

    // A date that is none is told, with the field keeping what was typed and
    // the list what it showed.
    void aDateThatIsNoneIsTold_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // The format is right, but no such day exists.
        QTest::newRow("no such day") << QStringLiteral("2026-02-30")
                                     << QStringLiteral(
                                            "\"2026-02-30\" is not a date. Type it as year-month-day, "
                                            "e.g. 2026-03-01.");
        // A real day written day-first is refused as well, with the same message.
        QTest::newRow("day first") << QStringLiteral("01.03.2026")
                                   << QStringLiteral(
                                          "\"01.03.2026\" is not a date. Type it as year-month-day, "
                                          "e.g. 2026-03-01.");
        // <Tab> moves to the second date field. Both dates are valid, but the second comes before
        // the first.
        QTest::newRow("ends before it starts") << QStringLiteral("2026-03-05<Tab>2026-03-04")
                                               << QStringLiteral("The period ends before it starts.");
    }
    void aDateThatIsNoneIsTold()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        auto* from = Control<QLineEdit>(m_window, "edtFrom");
        from->setFocus();
        // Enter tries to apply the typed dates.
        TypeKeys(m_window, typed + QStringLiteral("<Enter>"));
        // Exactly one message is shown, with this text.
        QCOMPARE(m_prompts->texts(), QStringList{message});
        // The list still holds the 200 rows it showed on opening.
        QCOMPARE(Control<QTableView>(m_window, "grdTrail")->model()->rowCount(), 200);
        // typed.left(10) is the first date only, so for the row with <Tab> only the from field's
        // text is checked.
        QVERIFY(from->text().startsWith(typed.left(10)));
        // Focus stays in a date field; for the reversed period it may be the to field.
        QVERIFY(m_window->focusWidget() == from ||
                m_window->focusWidget() == Control<QLineEdit>(m_window, "edtTo"));
        m_prompts->clear();
    }

    // Both exports write what the typed filters select, say how many rows,
    // and are logged; a cancelled dialog writes and logs nothing.
    void exportsAreWrittenAndLogged()
    {
        // With operator 003 only, three rows are selected: the failed sign-in, the lock and the
        // upload.
        Control<QComboBox>(m_window, "cbOperator")->setFocus();
        TypeKeys(m_window, QStringLiteral("003"));

        // The cancelled CSV dialog must neither show a message nor, as the log query below
        // confirms, record an export.
        m_dialogs->cancelNext();
        Control<QPushButton>(m_window, "btnExportCsv")->click();
        QVERIFY(m_prompts->messages().isEmpty());

        const QString csv = m_setup->files().filePath(QStringLiteral("trail.csv"));
        m_dialogs->answer(csv);
        Control<QPushButton>(m_window, "btnExportCsv")->click();
        // After the cancel, this is the only message.
        QCOMPARE(m_prompts->texts(), QStringList{QStringLiteral("The trail was exported: 3 rows.")});
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Four CR LF line ends: one for each of the three rows and one more.
        QCOMPARE(file.readAll().count("\r\n"), 4);

        const QString pdf = m_setup->files().filePath(QStringLiteral("trail.pdf"));
        m_dialogs->answer(pdf);
        Control<QPushButton>(m_window, "btnExportPdf")->click();
        // last() is used because the CSV export's message is already recorded.
        QCOMPARE(m_prompts->texts().last(), QStringLiteral("The trail report was written: 3 rows."));
        const QString text = PdfText(pdf);
        // The path is checked in two pieces, so the report may break its cell between them.
        for (const char* expected :
             {"Audit trail", "Period: any to any; Operator: 003; Kind: any; Search: any",
              "Verification: verified, every row follows its chain; head value: LogOper",
              "Printed 2026-03-10 12:00:00", "2026-03-02 08:00:05", "Account locked", "/media/LOGGER/",
              "SETTING.txt", "SHA-256 feedc0de", "Page 1 of 1"})
            QVERIFY2(text.contains(QLatin1String(expected)),
                     qPrintable(expected + QStringLiteral("\n") + text));
        // Three rows fit on one page, so no second page exists.
        QVERIFY(!text.contains(QLatin1String("Page 2")));

        const QList<QVariantList> logged = m_setup->database().rows(
            QStringLiteral("select OperType, OperMem from LogOper where OperTitle = ? order by rowid"),
            {kTrailExportedTitle});
        // Only two exports are logged, since the cancelled one is not.
        QCOMPARE(logged.size(), 2);
        QCOMPARE(logged[0][0].toString(), QStringLiteral("CSV"));
        // The CSV log remark is the file path, the filters as the report states them, and the row
        // count.
        QCOMPARE(logged[0][1].toString(),
                 csv + QStringLiteral("; Period: any to any; Operator: 003; Kind: any; "
                                      "Search: any; 3 rows"));
        QCOMPARE(logged[1][0].toString(), QStringLiteral("PDF"));
        QVERIFY(logged[1][1].toString().startsWith(pdf + QLatin1Char(';')));
    }

    // Every page of a long report carries the head and its number.
    // Verify checks both chains from their anchors: rows written by the
    // program follow, and one changed outside it is told with its place.
    void verifyTellsWhereTheTrailWasChanged()
    {
        // The two rows are appended through OperatorStore, as the program writes them, so they
        // take part in the chain that Verify checks.
        OperatorStore store(m_setup->database().connection());
        QString error;
        for (const char* remark : {"first", "second"}) {
            LogEntry entry;
            entry.UserId = QStringLiteral("002");
            entry.UserName = QStringLiteral("Jane");
            entry.OperTitle = kLoginSystemTitle;
            entry.OperType = kLoginSystemTitle;
            entry.OperMem = QLatin1String(remark);
            entry.OperTime = QStringLiteral("2026-03-04 10:00:00");
            QVERIFY2(store.appendLog(entry, &error), qPrintable(error));
        }
        auto* verify = Control<QPushButton>(m_window, "btnVerify");
        QTest::mouseClick(verify, Qt::LeftButton);
        QCOMPARE(m_prompts->texts(),
                 QStringList{QStringLiteral("The trail is verified, every row follows its chain.")});
        // The detail of the last message must contain "LogOper 2 " after two rows were appended
        // through the store.
        QVERIFY2(m_prompts->messages().last().detail.contains(QLatin1String("LogOper 2 ")),
                 qPrintable(m_prompts->messages().last().detail));

        // The first appended row is changed by direct SQL, outside the store, so Verify must now
        // fail.
        QVERIFY(m_setup->database().exec(
            QStringLiteral("update LogOper set OperMem = 'changed' where OperMem = 'first'")));
        QTest::mouseClick(verify, Qt::LeftButton);
        QVERIFY2(m_prompts->texts().last().startsWith(QLatin1String("The trail is NOT verified")),
                 qPrintable(m_prompts->texts().last()));
        QVERIFY2(m_prompts->texts().last().contains(QLatin1String("1")),
                 qPrintable(m_prompts->texts().last()));
    }

    void everyPageOfTheReportHasItsHead()
    {
        // No filters are set, so the report holds all 453 rows.
        const QString pdf = m_setup->files().filePath(QStringLiteral("all.pdf"));
        m_dialogs->answer(pdf);
        Control<QPushButton>(m_window, "btnExportPdf")->click();
        QCOMPARE(m_prompts->texts(),
                 QStringList{QStringLiteral("The trail report was written: %1 rows.").arg(kSignIns + 3)});
        // pdftotext ends each page with a form feed, so splitting on it gives one string per page.
        // SkipEmptyParts drops the empty piece after the last one.
        const QStringList pages = PdfText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        // 453 rows take more than three pages.
        QVERIFY2(pages.size() > 3, qPrintable(QString::number(pages.size())));
        for (qsizetype i = 0; i < pages.size(); ++i) {
            QVERIFY(pages[i].contains(QLatin1String("Verification: verified, every row follows its chain")));
            QVERIFY(pages[i].contains(QLatin1String("Period: any to any")));
            // Each page must state its own number out of the total count of pages.
            QVERIFY2(pages[i].contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages.size())),
                     qPrintable(pages[i]));
        }
        // Newest first means the oldest sign-in ends the report.
        QVERIFY(pages.last().contains(QLatin1String("2026-03-01 00:00:00")));
        // No desk has signed a head of this trail yet.
        QVERIFY2(pages.first().contains(QLatin1String("Heads signed by the desks: none on record")),
                 qPrintable(pages.first()));
    }

    // The heads the desks signed, on the first page only: a paper copy is a
    // witness too.
    void reportPrintsTheSignedHeads()
    {
        // Only UserId and OperTitle are set. The row is appended through the store so the chain
        // has a head to witness.
        LogEntry entry;
        entry.UserId = QStringLiteral("002");
        entry.OperTitle = kLoginSystemTitle;
        QString error;
        QVERIFY2(OperatorStore(m_setup->database().connection()).appendLog(entry, &error), qPrintable(error));
        QList<WitnessedHead> heads;
        // Witnessing must succeed and yield exactly one signed head, whose key and chain value the
        // report is expected to print.
        const Result witnessed = WitnessTrail(m_setup->database().connection(), &heads);
        QVERIFY2(witnessed.ok, qPrintable(witnessed.reason));
        QCOMPARE(heads.size(), 1);
        const QString pdf = m_setup->files().filePath(QStringLiteral("signed.pdf"));
        m_dialogs->answer(pdf);
        Control<QPushButton>(m_window, "btnExportPdf")->click();
        const QStringList pages = PdfText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        // At least two pages are needed to show that the heads appear on the first page only.
        QVERIFY(pages.size() > 1);
        const QString fingerprint = KeyFingerprint(heads.first().publicKey);
        // "(not registered)" is expected because this desk's key is registered only in the desks
        // test. simplified() collapses the layout's runs of blanks so each expected phrase is
        // matched as one string. The chain value is compared on its first 20 characters.
        for (const QString& expected :
             {QStringLiteral("Heads signed by the desks"), fingerprint, QStringLiteral("(not registered)"),
              QStringLiteral("LogOper 1 ") + heads.first().chain.left(20)})
            QVERIFY2(pages.first().simplified().contains(expected),
                     qPrintable(expected + u'\n' + pages.first()));
        QVERIFY(!pages.at(1).contains(fingerprint));
    }

    // The desks list: this desk registered by an administrator with a
    // click, once, logged; its row and the key shown agree.
    void desksAreListedAndThisOneRegistered()
    {
        // Signs in as operator 001 before the desks window opens. The registration is then shown
        // and logged under that ID, as the checks on column 3 and the log below expect.
        SignInAs(QStringLiteral("001"), QStringLiteral("Administrator"), 1);
        TFrmDesks desks(m_setup->database().connection(), m_window);
        desks.show();
        desks.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&desks));
        auto* grid = Control<QTableWidget>(&desks, "grdDesks");
        auto* registerDesk = Control<QPushButton>(&desks, "btnRegisterDesk");
        // No desk is listed until the click.
        QCOMPARE(grid->rowCount(), 0);
        QCOMPARE(Control<QLabel>(&desks, "lblOwnKey")->text(), QStringLiteral("This desk has no key yet."));
        QTest::mouseClick(registerDesk, Qt::LeftButton);
        QCOMPARE(grid->rowCount(), 1);
        // Column 1 holds the fingerprint, which the label, the message and the log remark must all
        // repeat.
        const QString fingerprint = grid->item(0, 1)->text();
        QCOMPARE(Control<QLabel>(&desks, "lblOwnKey")->text(),
                 QStringLiteral("This desk's key: ") + fingerprint);
        QVERIFY(grid->item(0, 0)->text().endsWith(QLatin1String("(this desk)")));
        QCOMPARE(grid->item(0, 3)->text(), QStringLiteral("001"));
        // The button is disabled after one registration, so the desk cannot be registered twice.
        QVERIFY(!registerDesk->isEnabled());
        QCOMPARE(
            m_prompts->texts(),
            QStringList{
                QStringLiteral("This desk is registered; its key's fingerprint is %1.").arg(fingerprint)});
        const QList<QVariantList> logged = m_setup->database().rows(
            QStringLiteral("select UserId, OperMem from LogOper where OperTitle = 'Desk registered'"));
        // The registration is logged exactly once, with a remark ending in the fingerprint shown.
        QCOMPARE(logged.size(), 1);
        QVERIFY(logged.first().value(1).toString().endsWith(fingerprint));
    }
};

QTEST_MAIN(TestFrmTrail)
#include "test_frmtrail.moc"
