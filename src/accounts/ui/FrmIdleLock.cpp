/*
 * Shows a modal lock after a period without input and decides how it ends. The current operator
 * can go on once OperatorStore::checkPassword accepts their password. Another operator can sign in
 * through TLoginForm, followed by TFrmChangePW when that login demands a new password. Quit ends
 * the program once confirmed. The dialog closes only through accept() after a sign-in or
 * done(Rejected) after Quit, because reject() does nothing, and callers read OperatorChanged and
 * QuitChosen afterwards. The child windows run through runModal, so a test can drive them in place
 * of exec().
 */
#include "FrmIdleLock.h"

#include "accounts/Operator.h"
#include "accounts/OperatorStore.h"
#include "accounts/ui/FrmChangePW.h"
#include "accounts/ui/LoginForm.h"
#include "base/Clock.h"
#include "base/Prompt.h"
#include "base/Text.h"
#include "widgets/ui/QuoteKeyFilter.h"
#include "widgets/ui/ScreenFit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace paramconfig;

// Passed to LogSignIn when the same operator goes on, so that log row differs from one written at
// the login window.
QString ResumedAfterIdleRemark()
{
    return QStringLiteral("resumed after idle sign-out");
}

// Handed to the login window as its sign-in remark, so a new operator's row names the operator who
// was signed out.
QString SignedInAfterIdleRemark(const QString& previousId)
{
    return QStringLiteral("after the idle sign-out of %1").arg(previousId);
}

TFrmIdleLock::TFrmIdleLock(int idleMinutes, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmIdleLock"));
    setWindowTitle(tr("Signed out"));
    // Without the close-button hint the title bar has no way out; with the empty reject(), only
    // the three buttons remain.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    const SignedInOperator& op = CurrentOperator();
    const QString period =
        idleMinutes == 1 ? tr("No input for a minute") : tr("No input for %1 minutes").arg(idleMinutes);
    lblSignedOut = new QLabel(
        tr("%1: the program's windows are hidden. %2, type your password to go on, or let another operator "
           "sign in.")
            .arg(period, TrimAsciiBlanks(op.UserName)),
        this);
    lblSignedOut->setObjectName(QStringLiteral("lblSignedOut"));
    lblSignedOut->setWordWrap(true);
    edt_PassWord = new QLineEdit(this);
    edt_PassWord->setObjectName(QStringLiteral("edt_PassWord"));
    edt_PassWord->setEchoMode(QLineEdit::Password);
    edt_PassWord->setMaxLength(OperatorLimits::PassWordField);
    InstallQuoteKeyFilter(edt_PassWord);
    edt_PassWord->installEventFilter(this);
    auto* passwordLabel = new QLabel(tr("Password"), this);
    passwordLabel->setBuddy(edt_PassWord);
    btnResume = new QPushButton(tr("Go on"), this);
    btnResume->setObjectName(QStringLiteral("btnResume"));
    // Not auto-default, so Enter in the field cannot press a button; eventFilter sends it to
    // btnResumeClick instead.
    btnResume->setAutoDefault(false);
    btnOtherOperator = new QPushButton(tr("Another operator..."), this);
    btnOtherOperator->setObjectName(QStringLiteral("btnOtherOperator"));
    btnOtherOperator->setAutoDefault(false);
    btnQuit = new QPushButton(tr("Quit"), this);
    btnQuit->setObjectName(QStringLiteral("btnQuit"));
    btnQuit->setAutoDefault(false);
    btnQuit->setToolTip(tr("End the program; an automatic upload stops after the logger it is writing."));
    connect(btnResume, &QAbstractButton::clicked, this, &TFrmIdleLock::btnResumeClick);
    connect(btnQuit, &QAbstractButton::clicked, this, &TFrmIdleLock::btnQuitClick);
    connect(btnOtherOperator, &QAbstractButton::clicked, this, &TFrmIdleLock::btnOtherOperatorClick);

    auto* field = new QHBoxLayout;
    field->addWidget(passwordLabel);
    field->addWidget(edt_PassWord, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnResume);
    buttons->addWidget(btnOtherOperator);
    buttons->addWidget(btnQuit);
    auto* layout = new QVBoxLayout(ScrollingContent(this));
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(lblSignedOut);
    layout->addLayout(field);
    layout->addLayout(buttons);
    edt_PassWord->setFocus();
    FitToScreen(this, QSize(std::max(440, layout->sizeHint().width()), layout->sizeHint().height()));
}

TFrmIdleLock::~TFrmIdleLock() = default;

int TFrmIdleLock::runModal(QDialog& window)
{
    if (m_runModal)
        return m_runModal(window);
    return window.exec();
}

// Escape and every reject() call end here, so btnQuitClick closes with done() instead.
void TFrmIdleLock::reject()
{
    // Only a sign-in ends it.
}

void TFrmIdleLock::btnResumeClick()
{
    const QString id = TrimAsciiBlanks(CurrentOperator().UserId);
    const QString password = TrimAsciiBlanks(edt_PassWord->text());
    // Refused before the store is asked, so an over-long entry is not counted as a wrong password.
    if (PasswordTooLong(password)) {
        ShowPrompt(PasswordTooLongText(), tr("Prompt"), MsgInformation);
        edt_PassWord->setFocus();
        edt_PassWord->selectAll();
        return;
    }
    // Counted as the login counts it: the same guard, the same log rows.
    const SignInResult attempt = OperatorStore().checkPassword(id, password, NowUtc());
    // checkPassword does not replace CurrentOperator. On a refusal, TellRefusedSignIn logs and
    // explains, and the field is selected so the next typing replaces it.
    if (attempt.outcome != SignInResult::Outcome::SignedIn) {
        TellRefusedSignIn(attempt, id);
        edt_PassWord->setFocus();
        edt_PassWord->selectAll();
        return;
    }
    LogSignIn(ResumedAfterIdleRemark());
    accept();
}

void TFrmIdleLock::btnOtherOperatorClick()
{
    // A copy, because a successful login overwrites CurrentOperator and it may have to be put
    // back.
    const SignedInOperator previous = CurrentOperator();
    const QString remark = SignedInAfterIdleRemark(TrimAsciiBlanks(previous.UserId));
    bool replaceDefault = false;
    {
        // Scoped so the login window is gone before the password window opens; MustChangePassword
        // is read while it still exists.
        TLoginForm login(this);
        login.setSignInRemark(remark);
        if (runModal(login) != QDialog::Accepted) {
            edt_PassWord->setFocus();
            return;
        }
        replaceDefault = login.MustChangePassword();
    }
    // TLoginForm skipped LogSignIn because a change was due, so the row with the same remark is
    // written here once the change is accepted.
    if (replaceDefault) {
        TFrmChangePW change(this, TFrmChangePW::Purpose::ReplaceDefault);
        if (runModal(change) != QDialog::Accepted) {
            // Not signed in until the default password is gone: the one before stays locked out.
            CurrentOperator() = previous;
            edt_PassWord->setFocus();
            return;
        }
        LogSignIn(remark);
    }
    m_operatorChanged = true;
    accept();
}

void TFrmIdleLock::btnQuitClick()
{
    // The main window's own question: nobody need sign in to end the program.
    if (ShowPrompt(tr("Are you sure you want to quit the system?"), tr("Prompt"), MsgOkCancelQuestion) !=
        IdOk) {
        edt_PassWord->setFocus();
        return;
    }
    m_quitChosen = true;
    // done() rather than the no-op reject(); the caller tells a quit from a sign-in by QuitChosen.
    done(QDialog::Rejected);
}

bool TFrmIdleLock::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edt_PassWord && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnResumeClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
