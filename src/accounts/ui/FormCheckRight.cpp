#include "FormCheckRight.h"

#include "accounts/AdminCode.h"
#include "accounts/Operator.h"
#include "accounts/OperatorStore.h"
#include "accounts/ui/OperationLog.h"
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

#include <memory>

using namespace paramconfig;

const QString AdministratorPassword = QStringLiteral("350746");

namespace {

QString Caption()
{
    return TFormCheckRight::tr("系统提示");
}

// Whether the password is the signed-in operator's own, checked against the
// stored hash (the program keeps no password in memory) and counted against
// the sign-in guard as a sign-in is. When it is not, *refusal is the message
// to show and *reason its detail. Nobody has signed in before the login, so
// nothing matches (nor is counted) then.
bool IsOwnPassword(const QString& password, QString* refusal, QString* reason)
{
    using Outcome = SignInResult::Outcome;
    *refusal = TFormCheckRight::tr("请输入正确的密码！");
    const QString id = CurrentOperator().UserId;
    if (id.isEmpty())
        return false;
    const SignInResult check = OperatorStore().checkPassword(id, password, NowUtc());
    *reason = check.reason;
    switch (check.outcome) {
    case Outcome::SignedIn:
        return true;
    case Outcome::NotRecorded:
        *refusal = NotRecordedText(check);
        break;
    case Outcome::Locked:
        *refusal = LockedOutText(id, check.lockedUntil);
        break;
    case Outcome::WrongPassword:
        // The refusal tells the operator; a row the log did not take is passed over here.
        static_cast<void>(LogWrongPassword(check, id, kAdministratorCheck));
        if (check.lockedNow)
            *refusal = LockedOutText(id, check.lockedUntil);
        break;
    case Outcome::UnknownId:
    case Outcome::Failed:
        break;
    }
    return false;
}

} // namespace

CheckRight& CheckRightResult()
{
    static CheckRight result = CheckRight::Nothing;
    return result;
}

TFormCheckRight::TFormCheckRight(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormCheckRight"));
    setWindowTitle(tr("校验权限"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    auto* label = new QLabel(tr("请输入密码"), this);
    label->setObjectName(QStringLiteral("Label1"));
    edt_PSW = new QLineEdit(this);
    edt_PSW->setObjectName(QStringLiteral("edt_PSW"));
    edt_PSW->setEchoMode(QLineEdit::Password);
    edt_PSW->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    edt_PSW->setMinimumWidth(180);
    label->setBuddy(edt_PSW);
    InstallQuoteKeyFilter(edt_PSW);
    edt_PSW->installEventFilter(this);

    btn_OK = new QPushButton(tr("确定"), this);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    btn_Exit = new QPushButton(tr("取消"), this);
    btn_Exit->setObjectName(QStringLiteral("btn_Exit"));
    connect(btn_OK, &QPushButton::clicked, this, &TFormCheckRight::btn_OKClick);
    connect(btn_Exit, &QPushButton::clicked, this, &QDialog::reject);

    auto* field = new QHBoxLayout;
    field->addWidget(label);
    field->addWidget(edt_PSW, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_OK);
    buttons->addWidget(btn_Exit);
    auto* layout = new QVBoxLayout(ScrollingContent(this));
    layout->setContentsMargins(18, 18, 18, 14);
    layout->setSpacing(16);
    layout->addLayout(field);
    layout->addLayout(buttons);
    setTabOrder(edt_PSW, btn_OK);
    setTabOrder(btn_OK, btn_Exit);
    FitToScreen(this, layout->sizeHint());
}

TFormCheckRight::~TFormCheckRight() = default;

void TFormCheckRight::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        CheckRightResult() = CheckRight::Nothing;
        edt_PSW->setFocus();
    }
    QDialog::showEvent(event);
}

void TFormCheckRight::btn_OKClick()
{
    const QString password = TrimAsciiBlanks(edt_PSW->text());
    if (password.isEmpty()) {
        ShowNotice(tr("请输入密码！"), MsgWarning, Caption());
        return;
    }
    CheckRight& result = CheckRightResult();
    result = CheckRight::Nothing;
    QString refusal;
    QString reason; // why the operator's own password could not be checked
    // The code is worked out at every check: a dialog left open past midnight
    // compares with the new day's code.
    if (password == DailyAdminCode()) {
        result = CheckRight::DailyCode;
    } else if (password == AdministratorPassword) {
        result = CheckRight::AdministratorPassword;
        LogOperation(QStringLiteral("校验权限"), QStringLiteral("校验权限"),
                     QStringLiteral("使用管理员密码,修改数据库信息"));
    } else if (IsOwnPassword(password, &refusal, &reason)) {
        result = CheckRight::OwnPassword;
    } else {
        ShowNotice(refusal, MsgWarning, Caption(), reason);
        return;
    }
    accept();
}

bool TFormCheckRight::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edt_PSW && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            btn_OK->click();
            return true;
        case Qt::Key_Up:
            focusPreviousChild();
            return true;
        case Qt::Key_Down:
            focusNextChild();
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool CheckAdministratorRight(int mode)
{
    {
        // Without an owner, destroyed as soon as it has been answered.
        auto dialog = std::make_unique<TFormCheckRight>();
        dialog->exec();
    }
    const CheckRight result = CheckRightResult();
    switch (mode) {
    case 2:
        return result == CheckRight::DailyCode || result == CheckRight::AdministratorPassword;
    case 3:
        return result != CheckRight::Nothing;
    default:
        return result == CheckRight::DailyCode;
    }
}
