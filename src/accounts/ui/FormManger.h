#pragma once

// The operators management window, where administrators add, modify and delete accounts and set the sign-in
// lock-out.

#include "accounts/OperatorStore.h"

#include <QDateTime>
#include <QDialog>

class QAbstractButton;
class QTableView;

class LockoutPolicyBox;
class OperatorDetailsBox;
namespace paramconfig {
class OperatorListModel;
}
class SiteSettingsBox;

// Operators management: the grid of Operators and the detail fields with
// which an administrator adds, modifies and deletes operator accounts. The
// administrator "001" can be neither deleted nor given another role. No
// password is ever shown: the password field offers the default password to a
// new operator and is otherwise empty; while modifying it is read-only, as
// only its owner changes a password. While adding or modifying the grid is
// out of reach, so Tab stays among the fields and the toolbar, and closing
// the window asks before anything typed is thrown away. Below the fields the
// administrator sets the sign-in lock-out that applies to every account of
// the database. The grid shows until when an ID is locked, and "Unlock" ends
// the lock of the row shown early (administrators only, after a question).
class TFormManger : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormManger)

public:
    explicit TFormManger(QWidget* parent = nullptr);
    ~TFormManger() override;

    // What the fields were last opened for (the numbers the window has always
    // used); Cancel and Save leave it as it is.
    enum class Editing { None = 0, Adding = 1, Modifying = 2 };
    Editing EditMode = Editing::None;

    void btn_AddClick();
    void btn_modifyClick();
    void btn_saveClick();
    void btn_deleteClick();
    void btn_cancelClick();
    void btnUnlockClick();
    void btnResetPasswordClick();

    // Escape, "Exit" and the title bar's close button: asks first while
    // something typed has not been saved.
    void reject() override;

private:
    void buildGrid();
    QWidget* buildToolbar();

    // Runs the grid's query again; false (and a message) when it cannot be read.
    bool reloadOperators();
    void loadRow(int row);
    void selectOperator(const QString& userId);
    void clearFields();
    void setEditing(bool editing);
    // Offered to an administrator while not editing: Unlock for a locked row
    // shown, Reset password for another operator's row shown.
    void updateRowActions();
    // Reads the grid again after a change made to an account and shows its row as stored now.
    void showRowAgain(const QString& id);
    bool nameTaken(const QString& name, const QString& exceptUserId, bool* taken);
    // Adds or saves the operator the fields show; *savedId tells the ID it was saved under.
    // A modification is logged with the reason given.
    bool writeOperator(Editing mode, const QString& reason, QString* savedId);

    paramconfig::OperatorStore m_store; // the accounts of this desk's connection, also for the boxes below
    paramconfig::OperatorListModel* zqryUser = nullptr;
    QTableView* Edb_UserM = nullptr;
    QAbstractButton* btn_Add = nullptr;
    QAbstractButton* btn_modify = nullptr;
    QAbstractButton* btn_cancel = nullptr;
    QAbstractButton* btn_save = nullptr;
    QAbstractButton* btn_delete = nullptr;
    QAbstractButton* btn_exit = nullptr;
    QAbstractButton* btnUnlock = nullptr;
    QAbstractButton* btnResetPassword = nullptr;
    OperatorDetailsBox* grp_Top = nullptr;
    LockoutPolicyBox* grp_Lockout = nullptr;
    SiteSettingsBox* grp_SiteSettings = nullptr;
    QStringList m_valuesAtStart;  // the fields as Add or Modify filled them
    QDateTime m_shownLockedUntil; // the lock of the row shown, as the grid was read (UTC)
};
