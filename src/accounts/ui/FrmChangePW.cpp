/*
 * A modal dialog in which the signed-in operator replaces their own password. Save runs three
 * stages in order: checkOldPassword checks the old password the way a sign-in does,
 * checkNewPassword applies the rules for the new one, and then the store writes it and the change
 * is logged. Every refusal shows a message and, where a field can be corrected, selects that
 * field's text. Opened with Purpose::ReplaceDefault, the dialog shows a bold reason above the
 * fields and closes accepted once a change succeeds. Otherwise it stays open until Exit. The
 * dialog filters the Enter key in the three fields so that Enter moves the focus instead of acting
 * as a default button.
 */
#include "FrmChangePW.h"

#include "accounts/Operator.h"
#include "accounts/OperatorStore.h"
#include "accounts/ui/OperationLog.h"
#include "base/Clock.h"
#include "base/Prompt.h"
#include "base/Text.h"
#include "widgets/ui/QuoteKeyFilter.h"
#include "widgets/ui/ScreenFit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace paramconfig;

namespace {

QString PromptCaption()
{
    return TFrmChangePW::tr("Prompt");
}

// The lead-in of each failure message; the store's own error text is appended after it.
QString FailedText()
{
    return TFrmChangePW::tr("Password modification failed!");
}

void Tell(const QString& text, MsgFlags flags)
{
    ShowPrompt(text, PromptCaption(), flags);
}

// The field to correct, its text selected: what is typed next replaces it.
void Retype(QLineEdit* field)
{
    field->setFocus();
    field->selectAll();
}

// The small user picture at the top left.
QPixmap UserPicture()
{
    QPixmap picture(48, 48);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2e, 0x75, 0xb6));
    p.drawEllipse(QRectF(15, 4, 18, 18));
    // A round head above a half-disc body. drawPie takes angles in sixteenths of a degree, so 0 to
    // 180 * 16 sweeps the upper half of the circle.
    p.drawPie(QRectF(5, 25, 38, 38), 0, 180 * 16);
    return picture;
}

} // namespace

TFrmChangePW::TFrmChangePW(QWidget* parent, Purpose purpose) : QDialog(parent), m_purpose(purpose)
{
    setObjectName(QStringLiteral("FrmChangePW"));
    setWindowTitle(tr("Modify Password"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(UserPicture());

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    struct Row
    {
        const char* label;
        const char* caption;
        const char* edit;
    };
    // QT_TR_NOOP only marks the captions for translation; the loop below translates each one with
    // tr() when it creates the label.
    const Row rows[] = {
        {"Label3", QT_TR_NOOP("Old Password"), "edt_OldPW"},
        {"Label4", QT_TR_NOOP("New Password"), "edt_NewPW"},
        {"Label5", QT_TR_NOOP("Comfirm New Password"), "edt_ConfirmPW"},
    };
    QLineEdit* edits[3] = {};
    for (int i = 0; i < 3; ++i) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(rows[i].edit));
        // Each field accepts at most OperatorLimits::PassWordField characters, so a longer text
        // cannot be typed in at all.
        edit->setMaxLength(OperatorLimits::PassWordField);
        edit->setEchoMode(QLineEdit::Password);
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
        InstallQuoteKeyFilter(edit);
        // This dialog's eventFilter receives the keys of each field, so it can handle Enter there.
        edit->installEventFilter(this);
        auto* label = new QLabel(tr(rows[i].caption), this);
        label->setObjectName(QLatin1String(rows[i].label));
        label->setBuddy(edit);
        grid->addWidget(label, i, 0, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(edit, i, 1);
        edits[i] = edit;
    }
    edt_OldPW = edits[0];
    edt_NewPW = edits[1];
    edt_ConfirmPW = edits[2];
    grid->setColumnMinimumWidth(1, 170);

    BitBtn1 = new QPushButton(tr("Save"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    BitBtn2 = new QPushButton(tr("Exit"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    // Enter presses the focused button only, never a default one from a field.
    for (QPushButton* button : {BitBtn1, BitBtn2}) {
        button->setDefault(false);
        button->setMinimumWidth(90);
    }
    connect(BitBtn1, &QPushButton::clicked, this, &TFrmChangePW::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addSpacing(8);
    top->addLayout(grid, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(ScrollingContent(this));
    layout->setContentsMargins(16, 16, 16, 14);
    layout->setSpacing(16);
    // The explanation sits above the picture and the fields, and it appears only when the dialog
    // is forcing a replacement.
    if (purpose == Purpose::ReplaceDefault) {
        auto* reason = new QLabel(tr("You signed in with an initial or empty password. Please "
                                     "choose a password of your own to continue."),
                                  this);
        reason->setObjectName(QStringLiteral("lblReason"));
        reason->setWordWrap(true);
        QFont bold = reason->font();
        bold.setBold(true);
        reason->setFont(bold);
        layout->addWidget(reason);
    }
    layout->addLayout(top);
    layout->addLayout(buttons);

    setTabOrder(edt_OldPW, edt_NewPW);
    setTabOrder(edt_NewPW, edt_ConfirmPW);
    setTabOrder(edt_ConfirmPW, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    edt_OldPW->setFocus();
    FitToScreen(this, layout->sizeHint());
}

TFrmChangePW::~TFrmChangePW() = default;

bool TFrmChangePW::checkOldPassword()
{
    using Outcome = SignInResult::Outcome;
    // Counted as a sign-in is: this window is no way round the lock.
    const QString id = CurrentOperator().UserId;
    // Blanks are trimmed here, and the length is refused before the store is asked, so an overlong
    // text never reaches checkPassword.
    const QString oldPassword = TrimAsciiBlanks(edt_OldPW->text());
    if (PasswordTooLong(oldPassword)) {
        Tell(PasswordTooLongText(), MsgInformation);
        Retype(edt_OldPW);
        return false;
    }
    // Failed, NotRecorded and Locked return at once and leave the field as it is. WrongPassword
    // and UnknownId fall through to Retype so the old password can be typed again.
    const SignInResult check = OperatorStore().checkPassword(id, oldPassword, NowUtc());
    switch (check.outcome) {
    case Outcome::SignedIn:
        return true;
    case Outcome::Failed:
        Tell(FailedText() + check.reason, MsgError);
        return false;
    case Outcome::NotRecorded:
        ShowPrompt(NotRecordedText(check), PromptCaption(), MsgError, check.reason);
        return false;
    case Outcome::Locked:
        Tell(LockedOutText(id, check.lockedUntil), MsgError);
        return false;
    case Outcome::WrongPassword:
        // A failure to log the wrong attempt is reported on its own, before the usual message. If
        // this attempt is the one that locked the ID, the lock message is shown instead of
        // "incorrect".
        if (const Result logged = LogWrongPassword(check, id, kPasswordChangeCheck); !logged.ok)
            ShowPrompt(logged.message + logged.reason, PromptCaption(), MsgError);
        Tell(check.lockedNow ? LockedOutText(id, check.lockedUntil) : tr("Old password incorrect!"),
             MsgError);
        break;
    case Outcome::UnknownId:
        // An unknown ID gets the same message as a wrong password.
        Tell(tr("Old password incorrect!"), MsgError);
        break;
    }
    Retype(edt_OldPW);
    return false;
}

bool TFrmChangePW::checkNewPassword(const QString& newPassword, const QString& confirmation)
{
    // Each check returns through refuse, which shows the text, selects the field to correct, and
    // yields false.
    const auto refuse = [](const QString& text, QLineEdit* field) {
        Tell(text, MsgInformation);
        Retype(field);
        return false;
    };
    if (newPassword.isEmpty())
        return refuse(tr("Please enter the new password!"), edt_NewPW);
    if (confirmation.isEmpty())
        return refuse(tr("Please enter the new password again!"), edt_ConfirmPW);
    // The check order matters: missing new password, missing confirmation, mismatch, untypeable
    // characters, initial password, then the policy length. A mismatch sends the focus back to the
    // new password field, not the confirmation.
    if (newPassword != confirmation)
        return refuse(tr("The new password entered for the two time is inconsistent. Please re-enter it!"),
                      edt_NewPW);
    // A pasted text passes no key filter.
    if (!PasswordCanBeTyped(newPassword))
        return refuse(tr("The new password contains characters that cannot be typed at login. "
                         "Please choose another one!"),
                      edt_NewPW);
    // Everyone knows the initial passwords.
    if (IsDefaultPassword(newPassword))
        return refuse(tr("The new password cannot be an initial password. Please choose another one!"),
                      edt_NewPW);
    // As long as an administrator asks, and never cut to fit.
    LoginPolicy policy;
    QString error;
    // The policy is read at each Save. If it cannot be read, nothing is retyped and the fields
    // keep their text.
    if (!OperatorStore().loginPolicy(&policy, &error)) {
        Tell(FailedText() + error, MsgError);
        return false;
    }
    if (const QString problem = PasswordLengthProblem(newPassword, policy); !problem.isEmpty())
        return refuse(problem, edt_NewPW);
    return true;
}

void TFrmChangePW::BitBtn1Click()
{
    if (!checkOldPassword())
        return;
    // Both texts are trimmed before they are compared, so "abc " and "abc" count as the same
    // password.
    const QString newPassword = TrimAsciiBlanks(edt_NewPW->text());
    if (!checkNewPassword(newPassword, TrimAsciiBlanks(edt_ConfirmPW->text())))
        return;

    QString error;
    const bool changed = OperatorStore().setPassword(CurrentOperator().UserId, newPassword, &error);
    if (changed)
        Tell(tr("Password modification succeeded!"), MsgInformation);
    else
        Tell(FailedText() + error, MsgError);
    // The operation is logged whether the change succeeded or failed.
    LogOperation(QStringLiteral("修改密码"), QStringLiteral("修改密码"), QString());
    // In the ordinary purpose the dialog stays open after a success, and only Exit closes it.
    if (changed && m_purpose == Purpose::ReplaceDefault)
        accept();
}

bool TFrmChangePW::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // Enter in the old password field moves to the new password field. In the confirmation
        // field it only moves the focus to Save; it does not click it.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == edt_OldPW)
                edt_NewPW->setFocus();
            else if (watched == edt_ConfirmPW)
                BitBtn1->setFocus();
            // In the new password field Enter does nothing.
            if (watched == edt_OldPW || watched == edt_NewPW || watched == edt_ConfirmPW)
                return true;
        }
    }
    // Keys other than Enter, and every event of the buttons, go on to QDialog as usual.
    return QDialog::eventFilter(watched, event);
}
