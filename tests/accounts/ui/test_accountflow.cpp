// An operator's life as the windows see it: added by the administrator,
// signing in with the default password, changing it, signing in with the new
// one, and locked out once deleted.
#include "AccountsFixture.h"
#include "GuiTestHelpers.h"
#include "ScriptedPrompts.h"
#include "accounts/ui/FormManger.h"
#include "accounts/ui/FrmChangePW.h"
#include "accounts/ui/FrmReason.h"
#include "accounts/ui/LoginForm.h"
#include "shell/ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace paramconfig;

class TestAccountFlow : public QObject
{
    Q_OBJECT

private:
    // Created in init and deleted in cleanup for every test and data row, so no database rows or
    // recorded prompts carry over from one row to the next.
    AccountsFixture* m_fixture = nullptr;
    ScriptedPrompts* m_prompts = nullptr;

    // A login at the next start: true when the window closes signed in.
    bool signIn(const QString& id, const QString& password)
    {
        // Clearing the signed-in operator first means a refused sign-in cannot pass on the
        // strength of an earlier one.
        CurrentOperator() = SignedInOperator{}; // a new start of the program
        TLoginForm login;
        login.show();
        Control<QLineEdit>(&login, "edt_UserId")->setText(id);
        Control<QLineEdit>(&login, "edt_PassWord")->setText(password);
        QTest::keyClick(Control<QLineEdit>(&login, "edt_PassWord"), Qt::Key_Return);
        // Both conditions are needed: a window that closes by being rejected is hidden too, but
        // that is a failed sign-in.
        return !login.isVisible() && login.result() == QDialog::Accepted;
    }

private slots:
    void init()
    {
        m_fixture = new AccountsFixture;
        QVERIFY2(m_fixture->error().isEmpty(), qPrintable(m_fixture->error()));
        m_prompts = new ScriptedPrompts;
    }
    void cleanup()
    {
        const QString problems = m_prompts->problems();
        delete m_prompts;
        delete m_fixture;
        // The problems are read before the prompts object goes, but checked only after both
        // objects are freed, because a failing QVERIFY2 returns at once and would otherwise leave
        // them behind.
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void addedOperatorSignsInChangesPasswordAndIsDeleted_data()
    {
        // Besides a plain name, one with an apostrophe and one in Chinese characters must come
        // through saving, signing in, the log row and the grid unchanged.
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("Carol");
        QTest::newRow("apostrophe") << QStringLiteral("D'Arcy");
        QTest::newRow("Chinese") << QStringLiteral("王小明");
    }
    void addedOperatorSignsInChangesPasswordAndIsDeleted()
    {
        QFETCH(QString, name);
        QVERIFY(signIn(QStringLiteral("001"), QStringLiteral("472")));
        {
            TFormManger manager;
            manager.show();
            Control<QToolButton>(&manager, "btn_Add")->click();
            Control<QLineEdit>(&manager, "edt_UserName")->setText(name);
            // One IdOk answer is queued for the single prompt that saving raises; the take below
            // checks that exactly one came and empties the record for the checks after it.
            m_prompts->answer(IdOk);
            Control<QToolButton>(&manager, "btn_save")->click();
        }
        QCOMPARE(m_prompts->take().size(), 1);

        // The next start.
        QVERIFY(signIn(QStringLiteral("002"), QStringLiteral("580264")));
        QCOMPARE(CurrentOperator().UserName, name);
        QCOMPARE(CurrentOperator().RoleType, 2);
        {
            TFrmChangePW change;
            change.show();
            Control<QLineEdit>(&change, "edt_OldPW")->setText(QStringLiteral("580264"));
            Control<QLineEdit>(&change, "edt_NewPW")->setText(QStringLiteral("n3wpass"));
            Control<QLineEdit>(&change, "edt_ConfirmPW")->setText(QStringLiteral("n3wpass"));
            Control<QPushButton>(&change, "BitBtn1")->click();
        }
        QCOMPARE(m_prompts->texts(), QStringList{QStringLiteral("Password modification succeeded!")});
        m_prompts->clear();
        // The log names the operator as stored.
        QCOMPARE(m_fixture->logRows().last(), QStringLiteral("002|%1|修改密码|修改密码|").arg(name));

        // Once changed, the default password is refused with a prompt, which is cleared so the
        // following checks see only their own.
        QVERIFY(!signIn(QStringLiteral("002"), QStringLiteral("580264")));
        QCOMPARE(m_prompts->texts(), QStringList{QStringLiteral("Password error, please re-enter!")});
        m_prompts->clear();
        QVERIFY(signIn(QStringLiteral("002"), QStringLiteral("n3wpass")));

        QVERIFY(signIn(QStringLiteral("001"), QStringLiteral("472")));
        {
            TFormManger manager;
            manager.show();
            auto* grid = Control<QTableView>(&manager, "Edb_UserM");
            // The added operator is the row at index 1, after the one at index 0; selecting it
            // must load its name into edt_UserName before the delete is tried.
            grid->setCurrentIndex(grid->model()->index(1, 0));
            QCOMPARE(Control<QLineEdit>(&manager, "edt_UserName")->text(), name);
            m_prompts->answer(IdOk);
            // The reason, typed into the window that asks for it.
            bool asked = false;
            // The delete click opens the reason window and does not return until it closes, so the
            // reply is typed from this timer, which fires inside that window's event loop; asked
            // proves the window was there.
            QTimer::singleShot(0, this, [&asked] {
                if (auto* reason = qobject_cast<TFrmReason*>(QApplication::activeModalWidget())) {
                    asked = true;
                    TypeKeys(reason, QStringLiteral("left<Enter>"));
                }
            });
            Control<QToolButton>(&manager, "btn_delete")->click();
            QVERIFY(asked);
        }
        m_prompts->clear();
        // The prompt names the ID as unknown, not the password as wrong: the account itself is
        // gone.
        QVERIFY(!signIn(QStringLiteral("002"), QStringLiteral("n3wpass")));
        QCOMPARE(m_prompts->texts(),
                 QStringList{QStringLiteral("Operator ID does not exist. Please re-enter it!")});
    }

    // Each opening is a fresh window, gone once it closes.
    void menuEntriesOpenTheirWindows_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("window");
        QTest::newRow("operators") << QStringLiteral("OperatorsManagement1") << QStringLiteral("FormManger");
        QTest::newRow("password") << QStringLiteral("Modifypassword1") << QStringLiteral("FrmChangePW");
        QTest::newRow("trail") << QStringLiteral("AuditTrail1") << QStringLiteral("FrmTrail");
    }
    void menuEntriesOpenTheirWindows()
    {
        QFETCH(QString, entry);
        QFETCH(QString, window);
        QVERIFY(signIn(QStringLiteral("001"), QStringLiteral("472")));
        TFrmMain main;
        // A QPointer turns null when its dialog is destroyed, so both being null at the end shows
        // each rejected window was deleted, not only hidden.
        QList<QPointer<QDialog>> opened;
        for (int run = 0; run < 2; ++run) {
            // The timer is armed before each trigger so that, whether or not the entry blocks in
            // its window, the lambda rejects every visible dialog with the expected object name.
            QTimer::singleShot(0, &main, [&] {
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    auto* dialog = qobject_cast<QDialog*>(widget);
                    if (dialog && dialog->isVisible() && dialog->objectName() == window) {
                        opened << dialog;
                        dialog->reject();
                    }
                }
            });
            Control<QAction>(&main, qPrintable(entry))->trigger();
        }
        QCOMPARE(opened.size(), 2);
        QVERIFY(opened.at(0).isNull() && opened.at(1).isNull());
    }
};

QTEST_MAIN(TestAccountFlow)
#include "test_accountflow.moc"
