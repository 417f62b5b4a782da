/*
 * Drives the upload window with the site setting "only approved profiles" turned on, from the
 * first refused upload of an unsigned profile through signing it to an operator's upload that
 * relies on the approval. init builds a fresh ProgramSetup at a fixed clock, adds the worked
 * example as a profile to sign and stores a logger folder as the remembered device path; each test
 * then signs in and calls reopen for a new window. ScriptedPrompts records every box shown and
 * ScriptedDialogs answers the file dialogs. Outcomes are read from the approval label, from
 * SETTING.txt in the logger folder, from the upload history and from the LogOper rows titled
 * 'Upload refused'. cleanup fails the test if either scripted helper recorded a problem.
 */
#include "GuiTestHelpers.h"
#include "ProgramSetup.h"
#include "ScriptedDialogs.h"
#include "ScriptedDrives.h"
#include "ScriptedPrompts.h"
#include "TestFiles.h"
#include "WorkedExample.h"
#include "accounts/Operator.h"
#include "accounts/ProfileApproval.h"
#include "accounts/ui/FormApproveProfile.h"
#include "accounts/ui/FormManger.h"
#include "base/IniFile.h"
#include "store/DataModule.h"
#include "upload/UploadHistory.h"
#include "upload/ui/UploadToDeviceFrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace paramconfig;

namespace {

// Fixed instant handed to ProgramSetup and to SignProfile, so the time an approval records is the
// same on every run.
const QDateTime kClock(QDate(2026, 12, 13), QTime(9, 30), Qt::UTC);
const QString kLoaded = QStringLiteral("Profile load successed!");
const QString kUploaded = QStringLiteral("Upload successed!");
// Every refusal box begins with this text and then gives its reason, so checks compare this prefix
// plus one reason, or only test the prefix.
const QString kRefusedStart = QStringLiteral("Only approved profiles may be uploaded: ");

} // namespace

// The upload window under the site setting "only approved profiles", driven
// as an administrator and an operator use it.
class TestApprovedUpload : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScriptedPrompts> m_prompts;
    // The scripted prompts and dialogs outlive each window and are reset only in cleanup, after
    // their recorded problems have been checked.
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<ProgramSetup> m_setup;
    TUploadToDeviceFrm* m_window = nullptr;
    // Points into the drive source the current window owns; reopen re-points it, and it must not
    // be used once that window is deleted.
    ScriptedDrives* m_drives = nullptr;
    // The path AddProfileToSign returns in init; loadProfile answers the file dialog with it, and
    // the refusal log rows begin with it.
    QString m_profile;
    // The folder init stores as the remembered device path; SETTING.txt appearing in it is what
    // written() treats as an upload that went through.
    QString m_logger;

    template <typename T> T* control(const char* name) { return Control<T>(m_window, name); }

    // Replaces the window with a new one that gets its own drive source, so each sign-in is seen
    // by a window opened after it.
    void reopen()
    {
        delete m_window;
        auto drives = std::make_unique<ScriptedDrives>();
        // Taken before the move, because afterwards the unique_ptr is empty and the window holds
        // the only owner.
        m_drives = drives.get();
        m_window = new TUploadToDeviceFrm(nullptr, std::move(drives));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // Ticked because the logger folder is an ordinary folder, not the root of a drive; without
        // it the window refuses to write there.
        QTest::mouseClick(control<QCheckBox>("chkAnyFolder"), Qt::LeftButton);
    }
    void loadProfile()
    {
        // Queues the profile path as the answer to the next open-file dialog, which the Select
        // click then opens.
        m_dialogs->answer(m_profile);
        QTest::mouseClick(control<QPushButton>("btnSelect"), Qt::LeftButton);
        // Exactly the load-success box is expected; clearing it lets the next take() or texts()
        // see only what follows.
        QCOMPARE(m_prompts->texts(), QStringList{kLoaded});
        m_prompts->clear();
    }
    // Clicks "Upload To Device" and hands back the one box it showed.
    ScriptedPrompts::Message upload()
    {
        QTest::mouseClick(control<QPushButton>("btnUpload"), Qt::LeftButton);
        const QList<ScriptedPrompts::Message> shown = m_prompts->take();
        // Anything but one box is a failure: qFail records it, and the empty message returned
        // makes the caller's comparisons fail as well, so the list is never read past its end.
        if (shown.size() != 1) {
            QTest::qFail("not one box shown", __FILE__, __LINE__);
            return {QString(), QString(), 0};
        }
        return shown.first();
    }
    // Clicks "Approve Profile..." and types each password into the dialog in
    // turn, Enter after each, as long as the dialog stays open.
    bool approve(const QStringList& passwords)
    {
        bool seen = false;
        // The approval dialog is modal, so the click below does not return while it is open; this
        // call, queued with zero delay, runs inside the dialog's event loop and types into it.
        QTimer::singleShot(0, this, [passwords, &seen] {
            auto* dialog = qobject_cast<TFormApproveProfile*>(QApplication::activeModalWidget());
            // No approval dialog active when the queued call runs leaves seen false, which the
            // caller's QVERIFY reports.
            if (!dialog)
                return;
            seen = true;
            for (const QString& password : passwords) {
                // A closed dialog means an earlier password was accepted, so the remaining ones
                // are not typed.
                if (!dialog->isVisible())
                    break;
                TypeKeys(dialog, password + QStringLiteral("<Enter>"));
            }
            // Still open after the last password means none was accepted; Cancel ends the modal
            // loop so the click returns and the test does not hang.
            if (dialog->isVisible())
                Control<QPushButton>(dialog, "btnCancel")->click();
        });
        // Returns only after the dialog is closed, so by then the queued call has already run and
        // set seen.
        QTest::mouseClick(control<QPushButton>("btnApprove"), Qt::LeftButton);
        return seen;
    }
    QString approvalShown() { return control<QLabel>("lblApproval")->text(); }
    bool written() const { return QFile::exists(QDir(m_logger).filePath(QStringLiteral("SETTING.txt"))); }
    // Each row comes back as one string; the checks below expect the user id, a '|', then the
    // OperMem text starting with the profile path.
    QStringList refusalsLogged()
    {
        return m_setup->database().joinedRows(
            QStringLiteral("select UserId, OperMem from LogOper where OperTitle = 'Upload refused'"));
    }

private slots:
    // An administrator tabs along the buttons in the order they stand.
    void tabFollowsTheButtons()
    {
        // Sign-in level 1 is the level at which btnApprove is shown (level 2 hides it, as the
        // round test checks), so the tab order includes it.
        SignInAs(QStringLiteral("003"), QStringLiteral("Quinn"), 1);
        reopen();
        // Key presses reach the focus widget of the active window only, so the window must be
        // active before Tab is typed.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        control<QCheckBox>("chkAnyFolder")->setFocus(Qt::TabFocusReason);
        QStringList order;
        // Three Tabs from chkAnyFolder must reach approve, upload and close in that order; a
        // change to the layout's order changes this list.
        for (int press = 0; press < 3; ++press) {
            TypeKeys(m_window, QStringLiteral("<Tab>"));
            order << m_window->focusWidget()->objectName();
        }
        QCOMPARE(order, (QStringList{"btnApprove", "btnUpload", "btn1"}));
    }

    void init()
    {
        m_prompts = std::make_unique<ScriptedPrompts>();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        // The fixed clock makes approval times and written files repeat across runs; a setup that
        // failed stops the test with its error text.
        m_setup = std::make_unique<ProgramSetup>(kClock);
        QVERIFY2(m_setup->ok(), qPrintable(m_setup->error()));
        m_profile = AddProfileToSign(*m_setup, WorkedExampleBytes());
        QVERIFY(!m_profile.isEmpty());
        m_logger = m_setup->files().filePath(QStringLiteral("logger"));
        QVERIFY(QDir().mkpath(m_logger));
        // Written before any window exists; windows read the remembered device path when they
        // open, so every reopen in these tests targets m_logger.
        QVERIFY(WriteConfigString(ConfigKeys::PathSection, ConfigKeys::DevicePath, m_logger));
    }
    void cleanup()
    {
        // The window goes first, then the setup, and only then are the scripted helpers checked,
        // so anything the window did while closing is included.
        delete m_window;
        m_window = nullptr;
        m_setup.reset();
        QVERIFY2(m_dialogs->problems().isEmpty(), qPrintable(m_dialogs->problems()));
        QVERIFY2(m_prompts->problems().isEmpty(), qPrintable(m_prompts->problems()));
        m_dialogs.reset();
        m_prompts.reset();
    }

    // The whole round: the setting set in the operators window, an upload of
    // an unsigned profile refused, the profile signed (a wrong password first),
    // the upload then relying on that approval, and a change voiding it.
    void anAdministratorApprovesAndTheUploadReliesOnIt()
    {
        SignInAs(QStringLiteral("003"), QStringLiteral("Quinn"), 1);
        {
            // Scoped so the operators window is destroyed before the setting is read back from the
            // database through OnlyApprovedProfiles.
            TFormManger operators;
            operators.show();
            QVERIFY(QTest::qWaitForWindowExposed(&operators));
            auto* box = Control<QCheckBox>(&operators, "chkOnlyApproved");
            QVERIFY(!box->isChecked());
            // On its box: the line is wider than the box and its caption.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            QVERIFY(box->isChecked());
        }
        bool on = false;
        QString error;
        // Reads the stored setting; a true result with on set proves the tick in the operators
        // window reached the database.
        QVERIFY(OnlyApprovedProfiles(ZConnection(), &on, &error));
        QVERIFY(on);

        reopen();
        // At sign-in level 1 the approve button is visible.
        QVERIFY(control<QPushButton>("btnApprove")->isVisible());
        loadProfile();
        // Told before an upload is tried.
        QCOMPARE(approvalShown(),
                 QStringLiteral("Approval: none; this profile is not approved. Only approved "
                                "profiles may be uploaded."));
        ScriptedPrompts::Message shown = upload();
        QCOMPARE(shown.text, kRefusedStart + QStringLiteral("this profile is not approved."));
        // The refusal box's flags are compared as the window passed them to the prompt, and
        // nothing reached the logger folder.
        QCOMPARE(shown.flags, 48);
        QVERIFY(!written());

        // The wrong password first keeps the dialog open with its own box, then the right one
        // signs; both boxes are recorded in that order.
        QVERIFY(approve({QStringLiteral("guess1"), kApproverPassword}));
        const QList<ScriptedPrompts::Message> told = m_prompts->take();
        QCOMPARE(told.size(), 2);
        QCOMPARE(told[0].text, QStringLiteral("Wrong password: the profile was not signed."));
        // Approval #1 because it is the first approval in this fresh database.
        QVERIFY2(told[1].text.startsWith(QLatin1String("The profile is approved (#1 approved by 003 Quinn")),
                 qPrintable(told[1].text));
        // The wrong password in the approval dialog adds no row to LoginFailures.
        QCOMPARE(m_setup->database()
                     .rows(QStringLiteral("select count(*) from LoginFailures"))
                     .first()
                     .first()
                     .toInt(),
                 0);
        QVERIFY2(approvalShown().startsWith(QLatin1String("Approval: #1 approved by 003 Quinn")),
                 qPrintable(approvalShown()));

        // An operator now uploads it; the row names the approval.
        SignInAs(QStringLiteral("002"), QStringLiteral("Jane"), 2);
        reopen();
        // At level 2 the approve button is hidden, while the label still shows the approval made
        // by 003.
        QVERIFY(!control<QPushButton>("btnApprove")->isVisible());
        loadProfile();
        QVERIFY2(approvalShown().startsWith(QLatin1String("Approval: #1 approved by 003 Quinn")),
                 qPrintable(approvalShown()));
        QCOMPARE(upload().text, kUploaded);
        QVERIFY(written());
        const QList<UploadRecord> rows = RecentUploads(ZConnection(), 0);
        QCOMPARE(rows.size(), 1);
        // The history row stores the id of the approval the upload relied on.
        QCOMPARE(rows.first().approvalId, 1);
        auto* history = control<QTableWidget>("tblHistory");
        // Column 7 of the history table shows that approval as text.
        QVERIFY2(history->item(0, 7)->text().startsWith(QLatin1String("#1 approved by 003 Quinn")),
                 qPrintable(history->item(0, 7)->text()));

        // Typed into the editor: no longer the approved configuration.
        auto* days = control<QLineEdit>("edtRecordingDays");
        days->setFocus(Qt::MouseFocusReason);
        // End then Backspace removes the last digit of the recording days (90 in the worked
        // example, leaving 9), so the configuration is no longer the approved one.
        TypeKeys(m_window, QStringLiteral("<End><BS>"));
        shown = upload();
        QVERIFY2(
            shown.text.contains(QLatin1String("the configuration was changed after the profile was loaded")),
            qPrintable(shown.text));
        QVERIFY2(approvalShown().startsWith(QLatin1String("Approval: none for this configuration")),
                 qPrintable(approvalShown()));
        // Nor is the automatic upload started with it.
        QTest::mouseClick(control<QCheckBox>("chkAutoUpload"), Qt::LeftButton);
        // The refused tick leaves the box unchecked and shows a box beginning with the refusal
        // text; take() also empties the list for what follows.
        QVERIFY(!control<QCheckBox>("chkAutoUpload")->isChecked());
        QVERIFY(m_prompts->take().first().text.startsWith(kRefusedStart));
        days->setFocus(Qt::MouseFocusReason);
        // Typing 0 turns 9 back into 90, the loaded value, so the next refusals are about the file
        // alone.
        TypeKeys(m_window, QStringLiteral("<End>0"));

        // The file changed on the disk after it was loaded, then loaded again.
        QVERIFY(WriteBytes(m_profile, WorkedExampleBytes().replace("New York", "Boston")));
        QVERIFY2(upload().text.contains(QLatin1String("profile file was changed after it was loaded")),
                 qPrintable(m_prompts->texts().join(u'\n')));
        QVERIFY2(approvalShown().startsWith(QLatin1String("Approval: unknown; the profile file was changed")),
                 qPrintable(approvalShown()));
        // Loading again accepts the new file, but its content is not what was signed, so the
        // approval no longer applies.
        loadProfile();
        QVERIFY2(approvalShown().startsWith(
                     QLatin1String("Approval: none; the profile was changed after it was approved.")),
                 qPrintable(approvalShown()));
        QVERIFY(upload().text.contains(QLatin1String("changed after it was approved")));

        QCOMPARE(RecentUploads(ZConnection(), 0).size(), 1);
        const QStringList logged = refusalsLogged();
        QCOMPARE(logged.size(), 5); // the first refusal, the edit, the watch, the file twice
        // The first refusal was made by 003 before signing and every later one by 002.
        QVERIFY(logged.first().startsWith(QStringLiteral("003|") + m_profile));
        QVERIFY(logged.last().startsWith(QStringLiteral("002|") + m_profile));
    }

    // The line follows each edit as it is made, before any upload is tried:
    // a typed value or a ticked box leaves no approval, and stepping back to
    // the loaded values brings it back.
    void theApprovalLineFollowsEveryEdit()
    {
        SignInAs(QStringLiteral("003"), QStringLiteral("Quinn"), 1);
        // The setting and the signature are made directly through the accounts functions, so the
        // test starts from an approved profile without opening the operator windows.
        QVERIFY(SetOnlyApprovedProfiles(ZConnection(), true).ok);
        ProfileApproval made;
        // SignProfile fills made with the new approval, whose id the history is compared with in
        // the automatic upload test.
        QVERIFY(SignProfile(ZConnection(), m_profile, kApproverPassword, kClock, &made).ok);
        SignInAs(QStringLiteral("002"), QStringLiteral("Jane"), 2);
        reopen();
        loadProfile();
        const QString approved = approvalShown();
        QVERIFY2(approved.startsWith(QLatin1String("Approval: #1 approved by 003 Quinn")),
                 qPrintable(approved));
        const QString edited = QStringLiteral("Approval: none for this configuration");

        auto* interval = control<QLineEdit>("edtRecordingInterval");
        // The click gives the field focus, since TypeKeys sends to the window's focus widget.
        QTest::mouseClick(interval, Qt::LeftButton);
        QCOMPARE(m_window->focusWidget(), interval);
        // The interval goes from 10 to empty to 20, and the label changes while typing, before any
        // upload.
        TypeKeys(m_window, QStringLiteral("<End><BS><BS>20"));
        QCOMPARE(interval->text(), QStringLiteral("20"));
        QVERIFY2(approvalShown().startsWith(edited), qPrintable(approvalShown()));
        // Back to 10, the label is again exactly the approved text: the configuration is compared
        // by value, not by whether an edit happened.
        TypeKeys(m_window, QStringLiteral("<BS><BS>10"));
        QCOMPARE(approvalShown(), approved);

        auto* csv = control<QCheckBox>("chkCSV");
        // Clicked near the left edge so the box itself is hit; the first click turns CSV off, the
        // second turns it back on.
        QTest::mouseClick(csv, Qt::LeftButton, {}, QPoint(8, csv->height() / 2));
        QVERIFY(!csv->isChecked());
        QVERIFY2(approvalShown().startsWith(edited), qPrintable(approvalShown()));
        QTest::mouseClick(csv, Qt::LeftButton, {}, QPoint(8, csv->height() / 2));
        QCOMPARE(approvalShown(), approved);

        // Nothing was uploaded or refused on the way.
        QVERIFY(m_prompts->messages().isEmpty());
        // Label changes alone log no refusals; only a refused upload is logged.
        QVERIFY(refusalsLogged().isEmpty());
        QVERIFY(!written());
    }

    // With an approved profile the automatic upload starts and every logger's
    // row names the approval.
    void theAutomaticUploadReliesOnTheApprovalItStartedWith()
    {
        SignInAs(QStringLiteral("003"), QStringLiteral("Quinn"), 1);
        QVERIFY(SetOnlyApprovedProfiles(ZConnection(), true).ok);
        ProfileApproval made;
        QVERIFY(SignProfile(ZConnection(), m_profile, kApproverPassword, kClock, &made).ok);
        SignInAs(QStringLiteral("002"), QStringLiteral("Jane"), 2);
        reopen();
        loadProfile();
        QTest::mouseClick(control<QCheckBox>("chkAutoUpload"), Qt::LeftButton);
        QVERIFY(control<QCheckBox>("chkAutoUpload")->isChecked());
        // Plugging the logger folder as a drive makes the running loop write to it, and the
        // history row carries the id of the approval made above.
        m_drives->plug(ScriptedDrives::Drive(m_logger, QStringLiteral("/dev/sdc1"), QStringLiteral("LOG1")));
        QVERIFY(written());
        QCOMPARE(RecentUploads(ZConnection(), 0).first().approvalId, made.id);
        // Unticking stops the loop; no box was shown at any point.
        QTest::mouseClick(control<QCheckBox>("chkAutoUpload"), Qt::LeftButton);
        QVERIFY(m_prompts->messages().isEmpty());
    }

    // Off (the default), nothing changes for an operator: an unsigned or
    // edited profile uploads, relying on no approval.
    void withTheSettingOffEveryProfileUploads()
    {
        SignInAs(QStringLiteral("002"), QStringLiteral("Jane"), 2);
        reopen();
        loadProfile();
        // With the setting off the label still reports no approval, but without the sentence about
        // approved profiles.
        QCOMPARE(approvalShown(), QStringLiteral("Approval: none; this profile is not approved."));
        QCOMPARE(upload().text, kUploaded);
        // Approval id 0 in the history row: the upload relied on no approval.
        QCOMPARE(RecentUploads(ZConnection(), 0).first().approvalId, 0);
        QVERIFY(refusalsLogged().isEmpty());
    }
};

// Builds the QApplication the widgets need and runs each private slot between init and cleanup;
// the moc include is needed because the Q_OBJECT class is defined in this file.
QTEST_MAIN(TestApprovedUpload)
#include "test_approvedupload.moc"
