/*
 * Runs the modal sign-in window: an operator ID, a list of names, a password and two drawn picture
 * buttons. OperatorStore supplies the names and the lookups between ID and name in both
 * directions, and signIn decides each attempt. sbLoginClick sets CurrentOperator on success, while
 * TellRefusedSignIn, shared with the idle lock, logs and explains refusals. When the result
 * demands a password change, the sign-in row is left to the caller, which reads
 * MustChangePassword. eventFilter moves between the fields, signs in on Enter in the password
 * field and looks up the ID when focus leaves it.
 */
#include "LoginForm.h"

#include "accounts/Operator.h"
#include "accounts/OperatorStore.h"
#include "accounts/ui/FormCheckRight.h"
#include "accounts/ui/OperationLog.h"
#include "base/Clock.h"
#include "base/HostAddress.h"
#include "base/Prompt.h"
#include "base/Text.h"
#include "maintenance/ui/DbSetForm.h"
#include "store/AppConfig.h"
#include "widgets/ui/QuoteKeyFilter.h"
#include "widgets/ui/ScreenFit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolButton>
#include <QWindow>

#include <memory>

using namespace paramconfig;

// A clickable picture that grows a little while the pointer is over its middle.
class PictureButton final : public QAbstractButton
{
public:
    PictureButton(const QPixmap& picture, QWidget* parent) : QAbstractButton(parent), m_picture(picture)
    {
        // A stop for Tab after the password; Space presses it.
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
        // Starts at 65 by 64; the first pointer move sets it to 64 by 64 or 70 by 70.
        resize(65, 64);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture is scaled to the button's current size, so growing the button enlarges it.
        p.drawPixmap(rect(), m_picture);
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // The last size stays when the pointer leaves.
        const QPoint pos = event->position().toPoint();
        // Mouse tracking makes this run with no button held. The middle is 6 to 59 on both axes,
        // and the widget grows from its top-left corner. For example, a move to (30, 30) gives 70
        // by 70, and a move to (62, 30) gives 64 by 64.
        const bool inner = pos.x() >= 6 && pos.x() <= 59 && pos.y() >= 6 && pos.y() <= 59;
        resize(inner ? QSize(70, 70) : QSize(64, 64));
        QAbstractButton::mouseMoveEvent(event);
    }

private:
    QPixmap m_picture;
};

namespace {

QString PromptCaption()
{
    return TLoginForm::tr("Prompt");
}

QString NoSuchIdText()
{
    return TLoginForm::tr("Operator ID does not exist. Please re-enter it!");
}

// The trail of failed sign-ins, beside the "Login system" rows (accounts/Operator.h).
const QString& kLoginFailed = kLoginFailedTitle;
// The window's fixed size: the background is painted at this size, and the rows and picture
// buttons are placed in its coordinates.
constexpr QSize kWindowSize(430, 300);
const QString kBlankTitleBar = QStringLiteral(" ");

QPixmap Background()
{
    QPixmap picture(kWindowSize);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, picture.height());
    sky.setColorAt(0, QColor(0x1f, 0x4e, 0x79));
    sky.setColorAt(0.28, QColor(0x2e, 0x75, 0xb6));
    // Two stops 0.0001 apart make a hard edge instead of a blend. 0.28 of the 300-pixel height is
    // 84, the height of the title text's band.
    sky.setColorAt(0.2801, QColor(0xf3, 0xf7, 0xfb));
    sky.setColorAt(1, QColor(0xdc, 0xe8, 0xf4));
    p.fillRect(picture.rect(), sky);
    QFont font = p.font();
    font.setPixelSize(20);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, picture.width(), 84), Qt::AlignCenter,
               TLoginForm::tr("Parameter configuration software"));
    return picture;
}

// The round symbols of the two picture buttons.
QPixmap Symbol(bool login)
{
    // Twice the button's 65 by 64, so smooth scaling draws it down without jagged edges.
    QPixmap picture(130, 128);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = login ? QColor(0x2e, 0x8b, 0x57) : QColor(0xc0, 0x39, 0x2b);
    QRadialGradient fill(QPointF(50, 44), 70);
    fill.setColorAt(0, base.lighter(150));
    fill.setColorAt(1, base);
    p.setBrush(fill);
    p.setPen(QPen(base.darker(130), 4));
    p.drawEllipse(QRectF(8, 8, 114, 112));
    p.setPen(QPen(Qt::white, 13, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (login) {
        QPainterPath tick;
        tick.moveTo(38, 66);
        tick.lineTo(57, 85);
        tick.lineTo(93, 45);
        p.drawPath(tick);
    } else {
        p.drawLine(QPointF(45, 44), QPointF(85, 84));
        p.drawLine(QPointF(85, 44), QPointF(45, 84));
    }
    return picture;
}

// A window-owned error: the fixed text immediately followed by the database's message.
void ShowError(const QString& text, const QString& reason)
{
    // No separator is added, so an empty reason leaves only the fixed text.
    ShowPrompt(text + reason, PromptCaption(), MsgError);
}

} // namespace

TLoginForm::TLoginForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LoginForm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    // The title bar stays blank; a screen reader still says which window this is.
    setAccessibleName(tr("Login"));
    FitToScreen(this, kWindowSize);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setBrush(QPalette::Window, QBrush(Background()));
    setPalette(palette);

    struct Row
    {
        const char* label;
        const char* caption;
        QWidget* field;
    };
    edt_UserId = new QLineEdit(this);
    edt_UserId->setObjectName(QStringLiteral("edt_UserId"));
    edt_UserId->setMaxLength(10);
    edt_UserName = new QComboBox(this);
    edt_UserName->setObjectName(QStringLiteral("edt_UserName"));
    edt_UserName->setEditable(false);
    edt_PassWord = new QLineEdit(this);
    edt_PassWord->setObjectName(QStringLiteral("edt_PassWord"));
    edt_PassWord->setMaxLength(OperatorLimits::PassWordField);
    edt_PassWord->setEchoMode(QLineEdit::Password);
    edt_PassWord->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    // QT_TR_NOOP only marks the captions; tr() in the loop translates them at run time.
    const Row rows[] = {
        {"Label1", QT_TR_NOOP("Operator ID"), edt_UserId},
        {"Label2", QT_TR_NOOP("Operator Name"), edt_UserName},
        {"Label3", QT_TR_NOOP("Password"), edt_PassWord},
    };
    // Rows sit at y 100, 138 and 176, with labels from x 70 and fields from x 180, leaving room
    // for the picture buttons at y 218.
    int y = 100;
    for (const Row& row : rows) {
        auto* label = new QLabel(tr(row.caption), this);
        label->setObjectName(QLatin1String(row.label));
        label->setGeometry(70, y, 110, 26);
        label->setBuddy(row.field);
        row.field->setGeometry(180, y, 180, 26);
        y += 38;
    }
    setTabOrder(edt_UserId, edt_UserName);
    setTabOrder(edt_UserName, edt_PassWord);

    // Only the two line edits get the quote filter and this window's eventFilter; the name list
    // gets neither.
    for (QLineEdit* edit : {edt_UserId, edt_PassWord}) {
        InstallQuoteKeyFilter(edit);
        edit->installEventFilter(this);
    }
    // activated fires only on the user's choice, so filling the list in FormShow triggers no ID
    // lookup.
    connect(edt_UserName, &QComboBox::activated, this, &TLoginForm::edt_UserNameChange);

    sbLogin = new PictureButton(Symbol(true), this);
    sbLogin->setObjectName(QStringLiteral("sbLogin"));
    sbLogin->setToolTip(tr("Login"));
    sbLogin->setAccessibleName(tr("Login"));
    sbLogin->move(135, 218);
    sbCancel = new PictureButton(Symbol(false), this);
    sbCancel->setObjectName(QStringLiteral("sbCancel"));
    sbCancel->setToolTip(tr("Cancel"));
    sbCancel->setAccessibleName(tr("Cancel"));
    sbCancel->move(235, 218);
    setTabOrder(edt_PassWord, sbLogin);
    setTabOrder(sbLogin, sbCancel);
    connect(sbLogin, &QAbstractButton::clicked, this, &TLoginForm::sbLoginClick);
    connect(sbCancel, &QAbstractButton::clicked, this, &TLoginForm::sbCancelClick);

    // A guarded way to the connection settings; never shown.
    btn_1 = new QToolButton(this);
    btn_1->setObjectName(QStringLiteral("btn_1"));
    btn_1->setAutoRaise(true);
    btn_1->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    btn_1->setGeometry(kWindowSize.width() - 30, kWindowSize.height() - 30, 24, 24);
    btn_1->hide();
    connect(btn_1, &QAbstractButton::clicked, this, &TLoginForm::btn_1Click);
}

TLoginForm::~TLoginForm() = default;

void TLoginForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only shows the program itself asks for; a spontaneous show from the window system does not
    // reload the list or reset the fields.
    if (!event->spontaneous())
        FormShow();
}

void TLoginForm::FormShow()
{
    setWindowTitle(QString());
    // The platform puts the application's name into a title bar whose text is
    // empty; a blank keeps it empty.
    if (QWindow* window = windowHandle())
        window->setTitle(kBlankTitleBar);
    // Cleared and refilled on each show. On a read error the list stays empty and the focus is not
    // moved.
    edt_UserName->clear();

    QStringList names;
    QString error;
    if (!OperatorStore().operatorNames(&names, &error)) {
        ShowError(tr("Error getting user list!"), error);
        return;
    }
    edt_UserName->addItems(names);
    // No name is selected until an ID is typed or a name is chosen.
    edt_UserName->setCurrentIndex(-1);

    if (AppConfig().SPWS == QLatin1String("1")) {
        edt_UserId->setText(QStringLiteral("001"));
        edt_PassWord->setText(DeliveredAdministratorPassword);
    }
    edt_UserId->setFocus();
}

void TLoginForm::unknownId()
{
    // No name beside an ID that belongs to nobody.
    edt_UserName->setCurrentIndex(-1);
    ShowPrompt(NoSuchIdText(), PromptCaption(), MsgInformation);
}

void TLoginForm::edt_UserIdExit()
{
    const QString id = TrimAsciiBlanks(edt_UserId->text());
    // Not told twice: the sign-in has just said so and put the focus in the password field.
    if (id.isEmpty() || id == m_unknownAtSignIn)
        return;
    std::optional<OperatorRecord> account;
    QString error;
    if (!OperatorStore().findOperator(id, &account, &error)) {
        ShowError(tr("Error in getting operator details!"), error);
        return;
    }
    if (!account) {
        unknownId();
        edt_UserId->setFocus();
        return;
    }
    const QString name = TrimAsciiBlanks(account->UserName);
    // findText gives -1 when the list lacks the name, which clears the selection instead of
    // showing another name.
    edt_UserName->setCurrentIndex(edt_UserName->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void TLoginForm::edt_UserNameChange()
{
    QString id;
    QString error;
    if (!OperatorStore().findIdByName(TrimAsciiBlanks(edt_UserName->currentText()), &id, &error)) {
        ShowError(tr("Error getting user list!"), error);
        return;
    }
    // An empty id leaves the ID field as it was.
    if (!id.isEmpty())
        edt_UserId->setText(id);
}

void TLoginForm::sbLoginClick()
{
    using Outcome = SignInResult::Outcome;
    const QString id = TrimAsciiBlanks(edt_UserId->text());
    const QString password = TrimAsciiBlanks(edt_PassWord->text());
    // No password is that long: refused as typed, not counted against the ID.
    if (PasswordTooLong(password)) {
        ShowPrompt(PasswordTooLongText(), PromptCaption(), MsgInformation);
        retypePassword();
        return;
    }
    const SignInResult attempt = OperatorStore().signIn(id, password, NowUtc());
    // UnknownId is handled here rather than in TellRefusedSignIn so the ID is remembered in
    // m_unknownAtSignIn. That stops edt_UserIdExit from repeating the prompt when focus leaves the
    // ID field.
    switch (attempt.outcome) {
    case Outcome::UnknownId:
        LogOperation(kLoginFailed, kLoginFailed, FailedSignInRemark(id, false));
        m_unknownAtSignIn = id;
        unknownId();
        retypePassword();
        return;
    case Outcome::Locked:
    case Outcome::WrongPassword:
        // An ID that is locked, or was locked by this attempt, loses its typed password; a plain
        // wrong password stays, selected for retyping.
        if (attempt.outcome == Outcome::Locked || attempt.lockedNow)
            edt_PassWord->clear();
        [[fallthrough]];
    case Outcome::Failed:
    case Outcome::NotRecorded:
        TellRefusedSignIn(attempt, id);
        retypePassword();
        return;
    case Outcome::SignedIn:
        break;
    }
    CurrentOperator() = OperatorFromRecord(attempt.record);
    // A reason alongside SignedIn is only a warning; the sign-in still completes.
    if (!attempt.reason.isEmpty())
        ShowPrompt(tr("The account could not be updated at sign-in!"), PromptCaption(), MsgWarning,
                   attempt.reason);
    m_mustChangePassword = attempt.mustChangePassword;

    // One who must first choose a password has signed in once that is done (the caller logs it then).
    if (!m_mustChangePassword)
        LogSignIn(m_signInRemark);
    // Cut to OperatorLimits::LocalIP characters.
    CurrentOperator().LocalIP = GetLocalIpAddress(QString()).left(OperatorLimits::LocalIP);
    accept();
}

void TellRefusedSignIn(const SignInResult& attempt, const QString& id)
{
    using Outcome = SignInResult::Outcome;
    // Only SignedIn returns silently. Every refusal shows a prompt, and Locked, WrongPassword and
    // UnknownId also write a failed sign-in row.
    switch (attempt.outcome) {
    case Outcome::Failed:
        ShowError(TLoginForm::tr("Error in getting operator details!"), attempt.reason);
        return;
    case Outcome::NotRecorded:
        // Refused: a try that cannot be counted is never made. Nothing is
        // logged either, as the database takes no row.
        ShowPrompt(NotRecordedText(attempt), PromptCaption(), MsgError, attempt.reason);
        return;
    case Outcome::Locked:
        LogOperation(kLoginFailed, kLoginFailed, FailedSignInRemark(id, true), id);
        ShowPrompt(LockedOutText(id, attempt.lockedUntil), PromptCaption(), MsgInformation);
        return;
    case Outcome::WrongPassword:
        LogOperation(kLoginFailed, kLoginFailed, FailedSignInRemark(id, true), id);
        if (attempt.lockedNow) {
            // The attempt that locks the ID writes two rows, the failed sign-in and the lock, and
            // the message says until when the lock lasts.
            LogOperation(kAccountLockedTitle, kAccountLockedTitle, FailedSignInRemark(id, true), id);
            ShowPrompt(LockedOutText(id, attempt.lockedUntil), PromptCaption(), MsgInformation);
            return;
        }
        ShowPrompt(TLoginForm::tr("Password error, please re-enter!"), PromptCaption(), MsgInformation);
        return;
    case Outcome::UnknownId:
        LogOperation(kLoginFailed, kLoginFailed, FailedSignInRemark(id, false));
        ShowPrompt(NoSuchIdText(), PromptCaption(), MsgInformation);
        return;
    case Outcome::SignedIn:
        return;
    }
}

void TLoginForm::retypePassword()
{
    // The focus stays where the password is typed, and typing replaces it:
    // an operator who types it again as before never types it into the ID.
    edt_PassWord->setFocus();
    edt_PassWord->selectAll();
}

void LogSignIn(const QString& remark)
{
    LogOperation(kLoginSystemTitle, kLoginSystemTitle, remark);
}

void TLoginForm::sbCancelClick()
{
    reject();
}

void TLoginForm::btn_1Click()
{
    if (AppConfig().SPWS == QLatin1String("0") && !CheckAdministratorRight(2))
        return;
    auto settings = std::make_unique<TDbSetForm>();
    settings->exec();
}

bool TLoginForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edt_UserId && event->type() == QEvent::FocusOut) {
        // Leaving the field for another control; not the window losing focus
        // (a message box, another program) nor the window closing.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // These two reasons mean the window or a popup took the focus, not another field; the
        // isVisible check skips the focus loss while the window hides.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && isVisible()) {
            // After the focus change has finished, so the lookup may move the focus back.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Checked again because the window may have closed before the queued call
                    // runs.
                    if (isVisible())
                        edt_UserIdExit();
                },
                Qt::QueuedConnection);
        }
    }
    if (event->type() == QEvent::KeyPress && (watched == edt_UserId || watched == edt_PassWord)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter signs in from the password field; from the ID field it moves on, which
            // triggers the ID lookup through the focus-out above.
            if (watched == edt_PassWord)
                sbLoginClick();
            else
                focusNextChild();
            return true;
        case Qt::Key_Down:
        case Qt::Key_Up: {
            // The arrows go round the three fields; only Tab goes on to the pictures.
            const QList<QWidget*> fields{edt_UserId, edt_UserName, edt_PassWord};
            const qsizetype step = key->key() == Qt::Key_Down ? 1 : -1;
            const qsizetype at = fields.indexOf(static_cast<QWidget*>(watched));
            // Adding the size keeps the index from going negative: Up in the ID field gives (0 - 1
            // + 3) % 3 = 2, the password field, and Down there gives (2 + 1 + 3) % 3 = 0.
            fields.at((at + step + fields.size()) % fields.size())->setFocus(Qt::TabFocusReason);
            return true;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
