#include "FormManger.h"

#include "accounts/Operator.h"
#include "accounts/OperatorListModel.h"
#include "accounts/OperatorStore.h"
#include "accounts/ui/FrmReason.h"
#include "accounts/ui/LockoutPolicyBox.h"
#include "accounts/ui/OperatorDetailsBox.h"
#include "accounts/ui/SiteSettingsBox.h"
#include "base/Clock.h"
#include "base/Prompt.h"
#include "base/Text.h"
#include "base/ui/ResultPrompt.h"
#include "store/DataModule.h"
#include "widgets/ui/GridColumns.h"
#include "widgets/ui/ScreenFit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace paramconfig;

namespace {

QString PromptCaption()
{
    return TFormManger::tr("Prompt");
}

const QString kAdministratorId = QStringLiteral("001");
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
    grp_Top = new OperatorDetailsBox(m_store, this);
    right->addWidget(grp_Top);
    // Saved on their own, apart from the operator the fields show.
    grp_Lockout = new LockoutPolicyBox(m_store, this);
    grp_SiteSettings = new SiteSettingsBox(ZConnection(), this);
    right->addWidget(grp_Lockout);
    right->addWidget(grp_SiteSettings);
    right->addStretch();

    auto* layout = new QHBoxLayout(ScrollingContent(this));
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(12);
    layout->addWidget(Edb_UserM);
    layout->addLayout(right, 1);

    // Idle: the grid and the buttons that act on its row. Adding or
    // modifying: the fields, then Save, Cancel and Exit, and round again (the
    // grid and the idle buttons are disabled then and skipped).
    const QList<QWidget*> chain =
        QList<QWidget*>{Edb_UserM, btn_Add, btn_modify, btn_delete, btnUnlock, btnResetPassword} +
        grp_Top->tabChain() + QList<QWidget*>{btn_save, btn_cancel, btn_exit};
    for (qsizetype i = 1; i < chain.size(); ++i)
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
    zqryUser = m_store.createListModel(this);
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
    grp_Top->showOperator(zqryUser->operatorAt(row));
    m_shownLockedUntil = zqryUser->lockedUntilAt(row);
    setEditing(false);
}

void TFormManger::selectOperator(const QString& userId)
{
    // The row's place in the grid's order, so that only the rows before it are fetched.
    int row = -1;
    if (!m_store.rowOfOperator(userId, &row, nullptr) || row < 0)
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
    grp_Top->clear();
    m_shownLockedUntil = QDateTime();
    updateRowActions();
}

void TFormManger::setEditing(bool editing)
{
    grp_Top->setEditing(editing);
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
    const QString id = grp_Top->userId();
    btnResetPassword->setEnabled(administrator && !id.isEmpty() &&
                                 id != TrimAsciiBlanks(CurrentOperator().UserId));
}

void TFormManger::btnResetPasswordClick()
{
    const QString id = grp_Top->userId();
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
    const Result result = ResetOperatorPassword(id, *reason, m_store);
    ShowResult(result, PromptCaption(), result.ok ? MsgInformation : MsgError);
    // The row as it is now: a lock the reset ended is no longer shown.
    showRowAgain(id);
}

void TFormManger::btnUnlockClick()
{
    const QString id = grp_Top->userId();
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
    const Result result = UnlockOperator(id, reason, NowUtc(), m_store);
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

void TFormManger::reject()
{
    if (grp_Top->isEnabled() && grp_Top->enteredValues() != m_valuesAtStart &&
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
    grp_Top->setPasswordEditable(true);
    setEditing(true);
    EditMode = Editing::Adding;
    QString id;
    QString error;
    if (!m_store.nextOperatorId(&id, &error))
        ShowDatabaseError(tr("Error getting the next operator ID!"), error);
    grp_Top->showNewOperator(id);
    m_valuesAtStart = grp_Top->enteredValues();
    grp_Top->focusUserName();
}

void TFormManger::btn_modifyClick()
{
    // Passwords are changed by their owners only, and never shown.
    grp_Top->clearPassword();
    grp_Top->setPasswordEditable(false);
    setEditing(true);
    EditMode = Editing::Modifying;
    m_valuesAtStart = grp_Top->enteredValues();
    grp_Top->focusUserName();
}

void TFormManger::btn_cancelClick()
{
    clearFields();
    setEditing(false);
}

bool TFormManger::nameTaken(const QString& name, const QString& exceptUserId, bool* taken)
{
    QString error;
    if (!m_store.nameTaken(name, exceptUserId, taken, &error)) {
        ShowDatabaseError(tr("Error getting user list!"), error);
        return false;
    }
    return true;
}

void TFormManger::btn_saveClick()
{
    const QString id = grp_Top->userId();
    const QString name = grp_Top->userName();
    if (!grp_Top->idAndNameUsable())
        return;
    const bool adding = EditMode == Editing::Adding;
    // No two operators share a name: the login finds operators by name. A
    // modified operator may keep its own.
    bool taken = false;
    if (!nameTaken(name, adding ? QString() : id, &taken))
        return;
    if (taken) {
        Warn(tr("The operator name is repeated. Please change it to another operator name!"));
        grp_Top->focusUserName();
        return;
    }
    if (adding && !grp_Top->passwordUsable())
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
    const OperatorRecord account = grp_Top->enteredOperator();
    QString error;
    bool found = true;
    bool changed = false;
    // Another desk may take the proposed ID first: the account then gets the next one.
    const bool written =
        mode == Editing::Adding
            ? m_store.addOperator(account, grp_Top->password(), AccountAddedLog(), &error, savedId)
            : m_store.updateOperator(account, AccountChangeLog(kOperatorModifiedTitle, reason, account),
                                     &found, &changed, &error);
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
    const QString id = grp_Top->userId();
    if (id.isEmpty()) {
        Warn(tr("Please select the operator to delete!"));
        return;
    }
    if (id == kAdministratorId) {
        Warn(tr("Administrator cannot be deleted!"));
        return;
    }
    if (ShowPrompt(
            tr("Are you sure you want to delete the operator whose name is %1?").arg(grp_Top->userName()),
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
    if (!m_store.deleteOperator(id, AccountChangeLog(kOperatorDeletedTitle, *reason), &found, &error)) {
        ShowDatabaseError(tr("Failed to delete the operator!"), error);
        return;
    }
    if (!found)
        Warn(tr("The operator with ID %1 no longer exists!").arg(id));
    reloadOperators();
    clearFields();
    setEditing(false);
}
