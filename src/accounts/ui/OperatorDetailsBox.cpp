#include "OperatorDetailsBox.h"

#include "accounts/Operator.h"
#include "base/Prompt.h"
#include "base/Text.h"
#include "widgets/ui/QuoteKeyFilter.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

using namespace paramconfig;

namespace {

const QString kAdministratorId = QStringLiteral("001");
constexpr int kAdministrators = 0; // role list positions; the stored RoleType is position + 1
constexpr int kOperators = 1;
constexpr int kMobileLength = 13;

void Warn(const QString& text)
{
    ShowPrompt(text, OperatorDetailsBox::tr("Prompt"), MsgWarning);
}

// The length of a name as the operators know it: in the Chinese code page a
// Chinese character takes two bytes, so one of them makes a valid name.
int CodePageLength(const QString& text)
{
    int length = 0;
    for (QChar c : text)
        length += c.unicode() < 0x80 ? 1 : 2;
    return length;
}

// Shows a stored value in full even where it is longer than the typing limit,
// so that writing the field back does not cut it.
void ShowStored(QLineEdit* edit, const QString& text, int limit)
{
    edit->setMaxLength(std::max<int>(limit, int(text.size())));
    edit->setText(text);
}

// Paints a detail control as one that can be typed into (the window colour)
// or not (the button face); a disabled control is never painted as editable.
void ShowEditable(QWidget* control, const QPalette& window, bool editable)
{
    const QColor face = window.color(QPalette::Active, QPalette::Button);
    QPalette colours = control->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Base,
                         editable ? window.color(QPalette::Active, QPalette::Base) : face);
        colours.setColor(group, QPalette::Text,
                         window.color(editable ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    }
    colours.setColor(QPalette::Disabled, QPalette::Base, face);
    control->setPalette(colours);
}

} // namespace

OperatorDetailsBox::OperatorDetailsBox(const OperatorStore& store, QWidget* parent)
    : QGroupBox(tr("Operator Information"), parent), m_store(store)
{
    setObjectName(QStringLiteral("grp_Top"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 12);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);

    const auto edit = [this](const char* name) {
        auto* field = new QLineEdit(this);
        field->setObjectName(QLatin1String(name));
        return field;
    };
    edt_UserId = edit("edt_UserId");
    edt_UserId->setEnabled(false); // IDs are proposed, never typed
    edt_UserName = edit("edt_UserName");
    cbbRoleType = new QComboBox(this);
    cbbRoleType->setObjectName(QStringLiteral("cbbRoleType"));
    cbbRoleType->addItems({tr("Administrators"), tr("Operators")});
    cbbRoleType->setCurrentIndex(-1);
    edt_Mobile = edit("edt_Mobile");
    edt_Mobile->setMaxLength(kMobileLength);
    edt_Mobile->installEventFilter(this);
    // Pasted text passes no key filter.
    edt_Mobile->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edt_Mobile));
    edt_PassWord = edit("edt_PassWord");
    edt_PassWord->setMaxLength(OperatorLimits::PassWordField);
    // Only what the login's password field lets through.
    InstallQuoteKeyFilter(edt_PassWord);
    edt_PassWord->setEchoMode(QLineEdit::Password);
    edt_PassWord->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    edt_DepId = edit("edt_DepId");
    edt_DepName = edit("edt_DepName");

    struct Row
    {
        const char* label;
        QString caption;
        QWidget* field;
    };
    const Row rows[] = {
        {"Label1", tr("Operator ID"), edt_UserId}, {"Label2", tr("Operator Name"), edt_UserName},
        {"Label7", tr("Authority"), cbbRoleType},  {"Label6", tr("Telephone"), edt_Mobile},
        {"Label5", tr("Password"), edt_PassWord},  {"Label3", tr("部门编号"), edt_DepId},
        {"Label4", tr("部门名称"), edt_DepName},
    };
    int line = 0;
    for (const Row& row : rows) {
        auto* label = new QLabel(row.caption, this);
        label->setObjectName(QLatin1String(row.label));
        label->setBuddy(row.field);
        grid->addWidget(label, line, 0, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(row.field, line, 1);
        // The department fields are kept with the row but not shown.
        if (row.field == edt_DepId || row.field == edt_DepName) {
            label->hide();
            row.field->hide();
        }
        ++line;
    }

    lblRemark = new QLabel(tr("Hint: the default password is %1").arg(DefaultOperatorPassword), this);
    lblRemark->setObjectName(QStringLiteral("lblRemark"));
    QPalette red = lblRemark->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    red.setColor(QPalette::Disabled, QPalette::WindowText, Qt::red);
    lblRemark->setPalette(red);
    // Hidden while modifying without the form moving.
    QSizePolicy keepPlace = lblRemark->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    lblRemark->setSizePolicy(keepPlace);
    grid->addWidget(lblRemark, line, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    connect(cbbRoleType, &QComboBox::activated, this, &OperatorDetailsBox::cbbRoleTypeChange);
}

OperatorDetailsBox::~OperatorDetailsBox() = default;

void OperatorDetailsBox::showOperator(const OperatorRecord& account)
{
    m_rowVersion = account.RowVersion;
    edt_UserId->setText(account.UserId);
    edt_UserName->setText(account.UserName);
    edt_DepId->setText(account.DepId);
    edt_DepName->setText(account.DepName);
    ShowStored(edt_Mobile, account.Mobile, kMobileLength);
    const int role = account.RoleType;
    cbbRoleType->setCurrentIndex(role == 1 || role == 2 ? role - 1 : -1);
    edt_PassWord->clear();
}

void OperatorDetailsBox::clear()
{
    for (QLineEdit* field : {edt_UserId, edt_UserName, edt_DepId, edt_DepName, edt_Mobile, edt_PassWord})
        field->clear();
    edt_Mobile->setMaxLength(kMobileLength);
    cbbRoleType->setCurrentIndex(-1);
}

void OperatorDetailsBox::showNewOperator(const QString& id)
{
    edt_UserId->setText(id);
    edt_PassWord->setText(DefaultOperatorPassword);
    cbbRoleType->setCurrentIndex(kOperators);
}

void OperatorDetailsBox::clearPassword()
{
    edt_PassWord->clear();
}

void OperatorDetailsBox::setEditing(bool editing)
{
    // Idle fields look like the button face, editable ones like a window;
    // the ID and, while modifying, the password stay like the button face.
    for (QWidget* control : std::initializer_list<QWidget*>{edt_UserId, edt_UserName, edt_DepId, edt_DepName,
                                                            edt_PassWord, edt_Mobile, cbbRoleType}) {
        const auto* line = qobject_cast<QLineEdit*>(control);
        ShowEditable(control, palette(),
                     editing && control->isEnabledTo(this) && !(line && line->isReadOnly()));
    }
    setEnabled(editing);
}

void OperatorDetailsBox::setPasswordEditable(bool editable)
{
    // Read-only rather than disabled: a click on it takes the focus, so what
    // is typed next goes nowhere instead of into the field that had it.
    edt_PassWord->setReadOnly(!editable);
    edt_PassWord->setFocusPolicy(editable ? Qt::StrongFocus : Qt::ClickFocus);
    edt_PassWord->setPlaceholderText(editable ? QString() : tr("Changed by its operator only"));
    // The default password is said only where it is given: to a new operator.
    lblRemark->setVisible(editable);
}

QString OperatorDetailsBox::userId() const
{
    return TrimAsciiBlanks(edt_UserId->text());
}

QString OperatorDetailsBox::userName() const
{
    return TrimAsciiBlanks(edt_UserName->text());
}

QString OperatorDetailsBox::password() const
{
    return TrimAsciiBlanks(edt_PassWord->text());
}

OperatorRecord OperatorDetailsBox::enteredOperator() const
{
    OperatorRecord account;
    account.UserId = userId();
    account.UserName = userName();
    account.DepName = TrimAsciiBlanks(edt_DepName->text());
    account.DepId = TrimAsciiBlanks(edt_DepId->text());
    account.Mobile = TrimAsciiBlanks(edt_Mobile->text());
    account.RoleType = cbbRoleType->currentIndex() + 1; // 0 when no role is chosen
    account.RowVersion = m_rowVersion;
    return account;
}

QStringList OperatorDetailsBox::enteredValues() const
{
    return {edt_UserName->text(), edt_Mobile->text(),  edt_PassWord->text(),
            edt_DepId->text(),    edt_DepName->text(), QString::number(cbbRoleType->currentIndex())};
}

bool OperatorDetailsBox::idAndNameUsable()
{
    if (userId().size() < 2) {
        Warn(tr("Please enter the correct operator ID!"));
        edt_UserId->setFocus();
        return false;
    }
    if (CodePageLength(userName()) < 2) {
        Warn(tr("Please enter the correct operator name!"));
        edt_UserName->setFocus();
        return false;
    }
    return true;
}

bool OperatorDetailsBox::passwordUsable()
{
    const QString password = this->password();
    const auto refuse = [this](const QString& text) {
        Warn(text);
        edt_PassWord->setFocus();
        return false;
    };
    // An account whose password the login cannot take could never sign in.
    if (!PasswordCanBeTyped(password))
        return refuse(password.isEmpty()
                          ? tr("Please enter the password!")
                          : tr("The password contains characters that cannot be typed at login. "
                               "Please enter another password!"));
    // An initial password is replaced at the first sign-in; any other must
    // be as long as a password chosen later.
    if (IsDefaultPassword(password))
        return true;
    LoginPolicy policy;
    QString error;
    if (!m_store.loginPolicy(&policy, &error)) {
        ShowPrompt(tr("Error getting the lock-out settings!") + error, tr("Prompt"), MsgError);
        return false;
    }
    const QString problem = PasswordLengthProblem(password, policy);
    return problem.isEmpty() || refuse(problem);
}

void OperatorDetailsBox::focusUserName()
{
    edt_UserName->setFocus();
}

QList<QWidget*> OperatorDetailsBox::tabChain() const
{
    return {edt_UserName, cbbRoleType, edt_Mobile, edt_PassWord};
}

void OperatorDetailsBox::cbbRoleTypeChange()
{
    if (userId() != kAdministratorId)
        return;
    Warn(tr("The Administrator authority cannot be modified!"));
    cbbRoleType->setCurrentIndex(kAdministrators);
}

bool OperatorDetailsBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edt_Mobile && event->type() == QEvent::KeyPress) {
        // Digits only among the characters typed. Keys that type no character
        // of their own (Backspace, Delete, Tab, Enter, Escape, arrows) and
        // shortcuts (select all, copy, paste, undo...) edit or move and pass
        // untouched; the validator keeps pasted text to digits.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return QGroupBox::eventFilter(watched, event);
        const QString typed = key->text();
        for (const QChar c : typed) {
            if (c.category() != QChar::Other_Control && !(c >= u'0' && c <= u'9'))
                return true;
        }
    }
    return QGroupBox::eventFilter(watched, event);
}
