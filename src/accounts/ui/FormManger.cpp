#include "FormManger.h"

#include "accounts/Operator.h"
#include "accounts/OperatorListModel.h"
#include "accounts/OperatorStore.h"
#include "accounts/ProfileApproval.h"
#include "accounts/ui/FrmReason.h"
#include "base/Clock.h"
#include "base/Prompt.h"
#include "base/Text.h"
#include "base/ui/ResultPrompt.h"
#include "store/DataModule.h"
#include "widgets/ui/GridColumns.h"
#include "widgets/ui/QuoteKeyFilter.h"
#include "widgets/ui/ScreenFit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString PromptCaption()
{
    return TFormManger::tr("Prompt");
}

const QString kAdministratorId = QStringLiteral("001");
constexpr int kAdministrators = 0; // role list positions; the stored RoleType is position + 1
constexpr int kOperators = 1;
constexpr int kMobileLength = 13;
constexpr int kLockedColumnWidth = 125;

void Warn(const QString& text)
{
    ShowPrompt(text, PromptCaption(), MsgWarning);
}

// A database failure: our lead-in, then the database's own message.
void ShowDatabaseError(const QString& leadIn, const QString& reason)
{
    ShowPrompt(leadIn + reason, PromptCaption(), MsgError);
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

QToolButton* ToolButton(QWidget* parent, const char* name, const char* caption, QStyle::StandardPixmap icon)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(TFormManger::tr(caption));
    button->setIcon(parent->style()->standardIcon(icon));
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setMinimumWidth(58);
    return button;
}

} // namespace

TFormManger::TFormManger(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormManger"));
    setWindowTitle(tr("Operators Management"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    buildGrid();
    auto* right = new QVBoxLayout;
    right->addWidget(buildToolbar());
    right->addWidget(buildDetails());
    right->addWidget(buildLockout());
    right->addWidget(buildSiteSettings());
    right->addStretch();

    auto* layout = new QHBoxLayout(ScrollingContent(this));
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(12);
    layout->addWidget(Edb_UserM);
    layout->addLayout(right, 1);

    // Idle: the grid and the buttons that act on its row. Adding or
    // modifying: the fields, then Save, Cancel and Exit, and round again (the
    // grid and the idle buttons are disabled then and skipped).
    QWidget* const chain[] = {Edb_UserM,        btn_Add,      btn_modify,  btn_delete, btnUnlock,
                              btnResetPassword, edt_UserName, cbbRoleType, edt_Mobile, edt_PassWord,
                              btn_save,         btn_cancel,   btn_exit};
    for (std::size_t i = 1; i < std::size(chain); ++i)
        setTabOrder(chain[i - 1], chain[i]);

    setEditing(false);
    // Tall enough for the lock-out settings below the fields.
    // Wide enough for the grid with its lock column beside the toolbar.
    FitToScreen(this, QSize(std::max(760 + kLockedColumnWidth, layout->sizeHint().width()),
                            std::max(420, layout->sizeHint().height())));
}

TFormManger::~TFormManger() = default;

void TFormManger::buildGrid()
{
    zqryUser = OperatorStore().createListModel(this);
    zqryUser->setObjectName(QStringLiteral("zqryUser"));
    Edb_UserM = new QTableView(this);
    Edb_UserM->setObjectName(QStringLiteral("Edb_UserM"));
    Edb_UserM->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Edb_UserM->setSelectionBehavior(QAbstractItemView::SelectRows);
    Edb_UserM->setSelectionMode(QAbstractItemView::SingleSelection);
    Edb_UserM->setAlternatingRowColors(true);
    Edb_UserM->verticalHeader()->hide();
    // Rows of one height: the grid then never measures the rows it has not shown.
    Edb_UserM->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Edb_UserM->verticalHeader()->setDefaultSectionSize(Edb_UserM->fontMetrics().height() + 8);
    Edb_UserM->horizontalHeader()->setHighlightSections(false);
    Edb_UserM->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Edb_UserM->setFixedWidth(115 + 200 + kLockedColumnWidth +
                             Edb_UserM->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                             2 * Edb_UserM->frameWidth());

    reloadOperators();
    Edb_UserM->setModel(zqryUser);
    SetupGridColumns(
        Edb_UserM, {QStringLiteral("UserId"), QStringLiteral("UserName"), QStringLiteral("LockedUntil")},
        {tr("Operator ID"), tr("Operator Name"), tr("Locked until")}, {115, 200, kLockedColumnWidth});
    // Every row the user selects, by click or by keyboard, is shown, so the
    // fields always describe the row Delete would remove. Only a selection
    // counts: the grid makes its first row current (unselected) when it gets
    // the focus, and the window opens with no row loaded.
    connect(Edb_UserM->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                if (!selected.isEmpty())
                    loadRow(selected.indexes().first().row());
            });
    connect(Edb_UserM, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            loadRow(index.row());
    });
}

QWidget* TFormManger::buildToolbar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    btn_Add =
        ToolButton(bar, "btn_Add", QT_TRANSLATE_NOOP("TFormManger", "Add"), QStyle::SP_FileDialogNewFolder);
    btn_modify = ToolButton(bar, "btn_modify", QT_TRANSLATE_NOOP("TFormManger", "Modify"),
                            QStyle::SP_FileDialogDetailedView);
    btn_cancel = ToolButton(bar, "btn_cancel", QT_TRANSLATE_NOOP("TFormManger", "Cancel"),
                            QStyle::SP_DialogCancelButton);
    btn_save =
        ToolButton(bar, "btn_save", QT_TRANSLATE_NOOP("TFormManger", "Save"), QStyle::SP_DialogSaveButton);
    btn_delete =
        ToolButton(bar, "btn_delete", QT_TRANSLATE_NOOP("TFormManger", "Delete"), QStyle::SP_TrashIcon);
    btn_exit =
        ToolButton(bar, "btn_exit", QT_TRANSLATE_NOOP("TFormManger", "Exit"), QStyle::SP_DialogCloseButton);
    btnUnlock = ToolButton(bar, "btnUnlock", QT_TRANSLATE_NOOP("TFormManger", "Unlock"),
                           QStyle::SP_DialogResetButton);
    btnUnlock->setToolTip(tr("End the lock of the operator ID shown"));
    btnResetPassword = ToolButton(bar, "btnResetPassword", QT_TRANSLATE_NOOP("TFormManger", "Reset password"),
                                  QStyle::SP_BrowserReload);
    btnResetPassword->setToolTip(
        tr("Give the operator shown the default password back, for a forgotten one"));
    // Its caption is the longest: never squeezed below it on a narrow screen.
    btnResetPassword->setMinimumWidth(btnResetPassword->sizeHint().width());
    for (QAbstractButton* button :
         {btn_Add, btn_modify, btn_cancel, btn_save, btn_delete, btnUnlock, btnResetPassword, btn_exit})
        row->addWidget(button);
    row->addStretch();

    connect(btn_Add, &QAbstractButton::clicked, this, &TFormManger::btn_AddClick);
    connect(btn_modify, &QAbstractButton::clicked, this, &TFormManger::btn_modifyClick);
    connect(btn_cancel, &QAbstractButton::clicked, this, &TFormManger::btn_cancelClick);
    connect(btn_save, &QAbstractButton::clicked, this, &TFormManger::btn_saveClick);
    connect(btn_delete, &QAbstractButton::clicked, this, &TFormManger::btn_deleteClick);
    connect(btnUnlock, &QAbstractButton::clicked, this, &TFormManger::btnUnlockClick);
    connect(btnResetPassword, &QAbstractButton::clicked, this, &TFormManger::btnResetPasswordClick);
    connect(btn_exit, &QAbstractButton::clicked, this, &QDialog::reject);
    return bar;
}

QGroupBox* TFormManger::buildDetails()
{
    grp_Top = new QGroupBox(tr("Operator Information"), this);
    grp_Top->setObjectName(QStringLiteral("grp_Top"));
    auto* grid = new QGridLayout(grp_Top);
    grid->setContentsMargins(16, 16, 16, 12);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);

    const auto edit = [this](const char* name) {
        auto* field = new QLineEdit(grp_Top);
        field->setObjectName(QLatin1String(name));
        return field;
    };
    edt_UserId = edit("edt_UserId");
    edt_UserId->setEnabled(false); // IDs are proposed, never typed
    edt_UserName = edit("edt_UserName");
    cbbRoleType = new QComboBox(grp_Top);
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
        auto* label = new QLabel(row.caption, grp_Top);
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

    lblRemark = new QLabel(tr("Hint: the default password is %1").arg(DefaultOperatorPassword), grp_Top);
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

    connect(cbbRoleType, &QComboBox::activated, this, &TFormManger::cbbRoleTypeChange);
    return grp_Top;
}

QGroupBox* TFormManger::buildLockout()
{
    grp_Lockout = new QGroupBox(tr("Sign-in lock-out (all operators)"), this);
    grp_Lockout->setObjectName(QStringLiteral("grp_Lockout"));
    auto* grid = new QGridLayout(grp_Lockout);
    grid->setContentsMargins(16, 16, 16, 12);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    const auto spin = [this, grid](const char* name, const QString& caption, const QString& suffix) {
        auto* box = new QSpinBox(grp_Lockout);
        box->setObjectName(QLatin1String(name));
        box->setRange(kMinLoginPolicyValue, kMaxLoginPolicyValue);
        box->setSuffix(suffix);
        auto* label = new QLabel(caption, grp_Lockout);
        label->setBuddy(box);
        const int line = grid->rowCount();
        grid->addWidget(label, line, 0, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(box, line, 1);
        return box;
    };
    spn_MaxFailedLogins = spin("spn_MaxFailedLogins", tr("Wrong passwords that lock an ID"), {});
    spn_FailureWindowMinutes = spin("spn_FailureWindowMinutes", tr("Counted within"), tr(" min"));
    spn_LockMinutes = spin("spn_LockMinutes", tr("Locked for"), tr(" min"));
    spn_IdleMinutes = spin("spn_IdleMinutes", tr("Sign out after no input for"), tr(" min"));
    spn_MinPasswordLength = spin("spn_MinPasswordLength", tr("Shortest password"), tr(" characters"));
    spn_MinPasswordLength->setRange(1, kLongestPassword);
    auto* save = new QPushButton(tr("Save lock-out"), grp_Lockout);
    save->setObjectName(QStringLiteral("btnSaveLockout"));
    // Enter in a field does not save behind the administrator's back.
    save->setAutoDefault(false);
    btnSaveLockout = save;
    grid->addWidget(btnSaveLockout, grid->rowCount(), 1, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    connect(btnSaveLockout, &QAbstractButton::clicked, this, &TFormManger::btnSaveLockoutClick);

    // The limits live with the accounts, so every operator of a shared database has the same.
    LoginPolicy policy;
    QString error;
    if (!OperatorStore().loginPolicy(&policy, &error))
        ShowDatabaseError(tr("Error getting the lock-out settings!"), error);
    spn_MaxFailedLogins->setValue(policy.MaxFailures);
    spn_FailureWindowMinutes->setValue(policy.WindowMinutes);
    spn_LockMinutes->setValue(policy.LockMinutes);
    spn_IdleMinutes->setValue(policy.IdleMinutes);
    spn_MinPasswordLength->setValue(policy.MinPasswordLength);
    return grp_Lockout;
}

QGroupBox* TFormManger::buildSiteSettings()
{
    grp_SiteSettings = new QGroupBox(tr("Site settings (all desks)"), this);
    QGroupBox* group = grp_SiteSettings;
    group->setObjectName(QStringLiteral("grp_SiteSettings"));
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(16, 16, 16, 12);
    // The name the trail's reports print at their head.
    auto* nameRow = new QHBoxLayout;
    auto* nameLabel = new QLabel(tr("Site name"), group);
    edtSiteName = new QLineEdit(group);
    edtSiteName->setObjectName(QStringLiteral("edtSiteName"));
    edtSiteName->setAccessibleName(tr("Site name"));
    edtSiteName->setMaxLength(kLongestSiteName);
    nameLabel->setBuddy(edtSiteName);
    btnSaveSiteName = new QPushButton(tr("Save name"), group);
    btnSaveSiteName->setObjectName(QStringLiteral("btnSaveSiteName"));
    btnSaveSiteName->setAutoDefault(false);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(edtSiteName, 1);
    nameRow->addWidget(btnSaveSiteName);
    layout->addLayout(nameRow);
    QString siteName;
    QString nameError;
    if (!SiteNameSetting(ZConnection(), &siteName, &nameError))
        ShowDatabaseError(tr("Error getting the site settings!"), nameError);
    edtSiteName->setText(siteName);
    connect(btnSaveSiteName, &QAbstractButton::clicked, this, &TFormManger::btnSaveSiteNameClick);
    chkOnlyApproved = new QCheckBox(tr("Only approved profiles"), group);
    chkOnlyApproved->setObjectName(QStringLiteral("chkOnlyApproved"));
    chkOnlyApproved->setToolTip(tr("On: a profile reaches a logger only when an administrator has signed "
                                   "it as approved, and only as it was signed."));
    layout->addWidget(chkOnlyApproved);
    // Kept with the accounts, so that every desk of a shared database follows it.
    bool on = false;
    QString error;
    if (!OnlyApprovedProfiles(ZConnection(), &on, &error))
        ShowDatabaseError(tr("Error getting the site settings!"), error);
    chkOnlyApproved->setChecked(on);
    connect(chkOnlyApproved, &QCheckBox::toggled, this, &TFormManger::chkOnlyApprovedToggled);
    return group;
}

void TFormManger::chkOnlyApprovedToggled(bool on)
{
    const Result saved = SetOnlyApprovedProfiles(ZConnection(), on);
    if (!saved.ok) {
        const QSignalBlocker quiet(chkOnlyApproved);
        chkOnlyApproved->setChecked(!on);
        ShowResult(saved, PromptCaption(), MsgError);
    }
}

void TFormManger::btnSaveSiteNameClick()
{
    const Result saved = SetSiteName(ZConnection(), edtSiteName->text());
    if (!saved.ok) {
        ShowResult(saved, PromptCaption(), MsgError);
        return;
    }
    QString stored;
    QString error;
    if (SiteNameSetting(ZConnection(), &stored, &error))
        edtSiteName->setText(stored);
    ShowPrompt(tr("The site name has been saved."), PromptCaption(), MsgInformation);
}

void TFormManger::btnSaveLockoutClick()
{
    // A value being typed counts as it stands.
    for (QSpinBox* box : {spn_MaxFailedLogins, spn_FailureWindowMinutes, spn_LockMinutes, spn_IdleMinutes,
                          spn_MinPasswordLength})
        box->interpretText();
    const LoginPolicy policy{spn_MaxFailedLogins->value(), spn_FailureWindowMinutes->value(),
                             spn_LockMinutes->value(), spn_IdleMinutes->value(),
                             spn_MinPasswordLength->value()};
    QString error;
    if (!OperatorStore().setLoginPolicy(policy, LoginLimitsLog(policy), &error)) {
        ShowDatabaseError(tr("Failed to save the lock-out settings!"), error);
        return;
    }
    ShowPrompt(tr("The lock-out settings have been saved."), PromptCaption(), MsgInformation);
}

bool TFormManger::reloadOperators()
{
    QString error;
    if (!zqryUser->reload(&error)) {
        ShowDatabaseError(tr("Error getting user list!"), error);
        return false;
    }
    return true;
}

void TFormManger::loadRow(int row)
{
    if (row < 0 || row >= zqryUser->rowCount())
        return;
    const OperatorRecord account = zqryUser->operatorAt(row);
    m_rowVersion = account.RowVersion;
    // As stored, not trimmed.
    edt_UserId->setText(account.UserId);
    edt_UserName->setText(account.UserName);
    edt_DepId->setText(account.DepId);
    edt_DepName->setText(account.DepName);
    ShowStored(edt_Mobile, account.Mobile, kMobileLength);
    const int role = account.RoleType;
    cbbRoleType->setCurrentIndex(role == 1 || role == 2 ? role - 1 : -1);
    // Passwords are never shown.
    edt_PassWord->clear();
    m_shownLockedUntil = zqryUser->lockedUntilAt(row);
    setEditing(false);
}

void TFormManger::selectOperator(const QString& userId)
{
    // The row's place in the grid's order, so that only the rows before it are fetched.
    int row = -1;
    if (!OperatorStore().rowOfOperator(userId, &row, nullptr) || row < 0)
        return;
    while (zqryUser->rowCount() <= row && zqryUser->canFetchMore())
        zqryUser->fetchMore();
    const QModelIndex index = zqryUser->index(row, 0);
    if (!index.isValid() || TrimAsciiBlanks(zqryUser->operatorAt(row).UserId) != userId)
        return;
    Edb_UserM->setCurrentIndex(index);
    Edb_UserM->scrollTo(index);
}

void TFormManger::clearFields()
{
    for (QLineEdit* field : {edt_UserId, edt_UserName, edt_DepId, edt_DepName, edt_Mobile, edt_PassWord})
        field->clear();
    edt_Mobile->setMaxLength(kMobileLength);
    cbbRoleType->setCurrentIndex(-1);
    m_shownLockedUntil = QDateTime();
    updateRowActions();
}

void TFormManger::setEditing(bool editing)
{
    // Idle fields look like the button face, editable ones like a window;
    // the ID and, while modifying, the password stay like the button face.
    for (QWidget* control : std::initializer_list<QWidget*>{edt_UserId, edt_UserName, edt_DepId, edt_DepName,
                                                            edt_PassWord, edt_Mobile, cbbRoleType}) {
        const auto* line = qobject_cast<QLineEdit*>(control);
        ShowEditable(control, palette(),
                     editing && control->isEnabledTo(grp_Top) && !(line && line->isReadOnly()));
    }
    grp_Top->setEnabled(editing);
    // A row chosen in the grid would replace what is being typed; the
    // lock-out settings are saved on their own and stay out of Tab's way.
    Edb_UserM->setEnabled(!editing);
    grp_Lockout->setEnabled(!editing);
    grp_SiteSettings->setEnabled(!editing);
    btn_Add->setEnabled(!editing);
    btn_modify->setEnabled(!editing);
    btn_delete->setEnabled(!editing);
    btn_cancel->setEnabled(editing);
    btn_save->setEnabled(editing);
    updateRowActions();
}

void TFormManger::updateRowActions()
{
    const bool administrator = !grp_Top->isEnabled() && CurrentOperator().RoleType == 1;
    btnUnlock->setEnabled(administrator && m_shownLockedUntil.isValid());
    const QString id = TrimAsciiBlanks(edt_UserId->text());
    btnResetPassword->setEnabled(administrator && !id.isEmpty() &&
                                 id != TrimAsciiBlanks(CurrentOperator().UserId));
}

void TFormManger::btnResetPasswordClick()
{
    const QString id = TrimAsciiBlanks(edt_UserId->text());
    if (id.isEmpty() || id == TrimAsciiBlanks(CurrentOperator().UserId))
        return;
    if (ShowPrompt(tr("Give operator ID %1 the default password %2 again? Its holder must choose a new "
                      "password at the next sign-in.")
                       .arg(id, DefaultOperatorPassword),
                   PromptCaption(), MsgYesNoRisky) != IdYes)
        return;
    const std::optional<QString> reason =
        AskReason(this, tr("Why is the password of operator ID %1 reset?").arg(id));
    if (!reason)
        return;
    const Result result = ResetOperatorPassword(id, *reason);
    ShowResult(result, PromptCaption(), result.ok ? MsgInformation : MsgError);
    // The row as it is now: a lock the reset ended is no longer shown.
    showRowAgain(id);
}

void TFormManger::btnUnlockClick()
{
    const QString id = TrimAsciiBlanks(edt_UserId->text());
    if (id.isEmpty() || !m_shownLockedUntil.isValid())
        return;
    // The signed-in administrator's own ID is refused without a question.
    if (id != TrimAsciiBlanks(CurrentOperator().UserId) &&
        ShowPrompt(
            tr("Operator ID %1 is locked until %2. Unlock it now?")
                .arg(id, m_shownLockedUntil.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
            PromptCaption(), MsgYesNoQuestion) != IdYes)
        return;
    // Refused for the administrator's own ID before any reason is asked.
    QString reason;
    if (id != TrimAsciiBlanks(CurrentOperator().UserId)) {
        const std::optional<QString> given = AskReason(this, tr("Why is operator ID %1 unlocked?").arg(id));
        if (!given)
            return;
        reason = *given;
    }
    const Result result = UnlockOperator(id, reason, NowUtc());
    ShowResult(result, PromptCaption(), result.ok ? MsgInformation : MsgError);
    // The marks as they are now, whatever came of it (the lock may have run
    // out, or been set again, meanwhile); the same row stays shown.
    showRowAgain(id);
}

void TFormManger::showRowAgain(const QString& id)
{
    m_shownLockedUntil = QDateTime();
    if (reloadOperators())
        selectOperator(id);
    const QModelIndex shown = Edb_UserM->currentIndex();
    if (shown.isValid() && TrimAsciiBlanks(zqryUser->operatorAt(shown.row()).UserId) == id)
        loadRow(shown.row());
    updateRowActions();
}

void TFormManger::setPasswordEditable(bool editable)
{
    // Read-only rather than disabled: a click on it takes the focus, so what
    // is typed next goes nowhere instead of into the field that had it.
    edt_PassWord->setReadOnly(!editable);
    edt_PassWord->setFocusPolicy(editable ? Qt::StrongFocus : Qt::ClickFocus);
    edt_PassWord->setPlaceholderText(editable ? QString() : tr("Changed by its operator only"));
    // The default password is said only where it is given: to a new operator.
    lblRemark->setVisible(editable);
}

QStringList TFormManger::enteredValues() const
{
    return {edt_UserName->text(), edt_Mobile->text(),  edt_PassWord->text(),
            edt_DepId->text(),    edt_DepName->text(), QString::number(cbbRoleType->currentIndex())};
}

void TFormManger::reject()
{
    if (grp_Top->isEnabled() && enteredValues() != m_valuesAtStart &&
        ShowPrompt(tr("The operator information entered has not been saved. Close the window "
                      "and discard it?"),
                   PromptCaption(), MsgOkCancelQuestion) != IdOk)
        return;
    QDialog::reject();
}

void TFormManger::btn_AddClick()
{
    clearFields();
    // A new operator always gets an editable default password.
    setPasswordEditable(true);
    setEditing(true);
    EditMode = Editing::Adding;
    QString id;
    QString error;
    if (!OperatorStore().nextOperatorId(&id, &error))
        ShowDatabaseError(tr("Error getting the next operator ID!"), error);
    edt_UserId->setText(id);
    edt_PassWord->setText(DefaultOperatorPassword);
    cbbRoleType->setCurrentIndex(kOperators);
    m_valuesAtStart = enteredValues();
    edt_UserName->setFocus();
}

void TFormManger::btn_modifyClick()
{
    // Passwords are changed by their owners only, and never shown.
    edt_PassWord->clear();
    setPasswordEditable(false);
    setEditing(true);
    EditMode = Editing::Modifying;
    m_valuesAtStart = enteredValues();
    edt_UserName->setFocus();
}

void TFormManger::btn_cancelClick()
{
    clearFields();
    setEditing(false);
}

void TFormManger::cbbRoleTypeChange()
{
    if (TrimAsciiBlanks(edt_UserId->text()) != kAdministratorId)
        return;
    Warn(tr("The Administrator authority cannot be modified!"));
    cbbRoleType->setCurrentIndex(kAdministrators);
}

bool TFormManger::nameTaken(const QString& name, const QString& exceptUserId, bool* taken)
{
    QString error;
    if (!OperatorStore().nameTaken(name, exceptUserId, taken, &error)) {
        ShowDatabaseError(tr("Error getting user list!"), error);
        return false;
    }
    return true;
}

bool TFormManger::passwordUsable()
{
    const QString password = TrimAsciiBlanks(edt_PassWord->text());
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
    if (!OperatorStore().loginPolicy(&policy, &error)) {
        ShowDatabaseError(tr("Error getting the lock-out settings!"), error);
        return false;
    }
    const QString problem = PasswordLengthProblem(password, policy);
    return problem.isEmpty() || refuse(problem);
}

void TFormManger::btn_saveClick()
{
    const QString id = TrimAsciiBlanks(edt_UserId->text());
    const QString name = TrimAsciiBlanks(edt_UserName->text());
    if (id.size() < 2) {
        Warn(tr("Please enter the correct operator ID!"));
        edt_UserId->setFocus();
        return;
    }
    if (CodePageLength(name) < 2) {
        Warn(tr("Please enter the correct operator name!"));
        edt_UserName->setFocus();
        return;
    }
    const bool adding = EditMode == Editing::Adding;
    // No two operators share a name: the login finds operators by name. A
    // modified operator may keep its own.
    bool taken = false;
    if (!nameTaken(name, adding ? QString() : id, &taken))
        return;
    if (taken) {
        Warn(tr("The operator name is repeated. Please change it to another operator name!"));
        edt_UserName->setFocus();
        return;
    }
    if (adding && !passwordUsable())
        return;
    const QString question =
        adding ? tr("Are you sure you want to add operator information to the name %1?").arg(name)
               : tr("Are you sure you want to modify operator information with ID %1?").arg(id);
    if (ShowPrompt(question, PromptCaption(), MsgOkCancelQuestion) != IdOk) {
        setEditing(false);
        return;
    }
    // A modification is made for a reason the log keeps; without one
    // nothing is written and what was typed stays.
    QString reason;
    if (!adding) {
        const std::optional<QString> given =
            AskReason(this, tr("Why is the operator with ID %1 modified?").arg(id));
        if (!given)
            return;
        reason = *given;
    }
    QString savedId = id;
    if (!writeOperator(EditMode, reason, &savedId))
        return;
    if (reloadOperators())
        selectOperator(savedId);
    setEditing(false);
}

bool TFormManger::writeOperator(Editing mode, const QString& reason, QString* savedId)
{
    OperatorRecord account;
    account.UserId = TrimAsciiBlanks(edt_UserId->text());
    account.UserName = TrimAsciiBlanks(edt_UserName->text());
    account.DepName = TrimAsciiBlanks(edt_DepName->text());
    account.DepId = TrimAsciiBlanks(edt_DepId->text());
    account.Mobile = TrimAsciiBlanks(edt_Mobile->text());
    account.RoleType = cbbRoleType->currentIndex() + 1; // 0 when no role is chosen
    account.RowVersion = m_rowVersion;
    OperatorStore store;
    QString error;
    bool found = true;
    bool changed = false;
    // Another desk may take the proposed ID first: the account then gets the next one.
    const bool written =
        mode == Editing::Adding
            ? store.addOperator(account, TrimAsciiBlanks(edt_PassWord->text()), AccountAddedLog(), &error,
                                savedId)
            : store.updateOperator(account, AccountChangeLog(kOperatorModifiedTitle, reason, account), &found,
                                   &changed, &error);
    if (!written) {
        ShowDatabaseError(tr("Failed to save the operator information!"), error);
        return false;
    }
    if (!found) {
        // Deleted since it was loaded; stay editing so nothing typed is lost.
        Warn(tr("The operator with ID %1 no longer exists!").arg(account.UserId));
        return false;
    }
    if (changed) {
        // Saved at another desk since it was read: shown again as it is now,
        // so that the change is made on what is stored, not written over it.
        Warn(OperatorChangedText(account.UserId) + u' ' +
             tr("Its information as it is now is shown; please make your change again."));
        if (reloadOperators())
            selectOperator(account.UserId);
        return false;
    }
    return true;
}

void TFormManger::btn_deleteClick()
{
    if (zqryUser->rowCount() == 0)
        return;
    const QString id = TrimAsciiBlanks(edt_UserId->text());
    if (id.isEmpty()) {
        Warn(tr("Please select the operator to delete!"));
        return;
    }
    if (id == kAdministratorId) {
        Warn(tr("Administrator cannot be deleted!"));
        return;
    }
    if (ShowPrompt(tr("Are you sure you want to delete the operator whose name is %1?")
                       .arg(TrimAsciiBlanks(edt_UserName->text())),
                   PromptCaption(), MsgOkCancelRisky) != IdOk)
        return;
    const std::optional<QString> reason =
        AskReason(this, tr("Why is the operator with ID %1 deleted?").arg(id));
    if (!reason)
        return;
    // The row the fields show, which is the grid's selected row; deleted and
    // logged with the reason in one step.
    QString error;
    bool found = false;
    if (!OperatorStore().deleteOperator(id, AccountChangeLog(kOperatorDeletedTitle, *reason), &found,
                                        &error)) {
        ShowDatabaseError(tr("Failed to delete the operator!"), error);
        return;
    }
    if (!found)
        Warn(tr("The operator with ID %1 no longer exists!").arg(id));
    reloadOperators();
    clearFields();
    setEditing(false);
}

bool TFormManger::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edt_Mobile && event->type() == QEvent::KeyPress) {
        // Digits only among the characters typed. Keys that type no character
        // of their own (Backspace, Delete, Tab, Enter, Escape, arrows) and
        // shortcuts (select all, copy, paste, undo...) edit or move and pass
        // untouched; the validator keeps pasted text to digits.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return QDialog::eventFilter(watched, event);
        const QString typed = key->text();
        for (const QChar c : typed) {
            if (c.category() != QChar::Other_Control && !(c >= u'0' && c <= u'9'))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
