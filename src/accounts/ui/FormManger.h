#pragma once

// The operators management window, where administrators add, modify and delete accounts and set the sign-in
// lock-out.

#include <QDateTime>
#include <QDialog>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class OperatorListModel;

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
    void cbbRoleTypeChange();
    void btnSaveLockoutClick();
    // Stores "only approved profiles" for every desk of the database at once
    // (and logs it); a setting that cannot be stored is shown as it still is.
    void chkOnlyApprovedToggled(bool on);
    // Stores the site's name the trail's reports print (and logs it).
    void btnSaveSiteNameClick();
    void btnUnlockClick();
    void btnResetPasswordClick();

    // Escape, "Exit" and the title bar's close button: asks first while
    // something typed has not been saved.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildGrid();
    QWidget* buildToolbar();
    QGroupBox* buildDetails();
    QGroupBox* buildLockout();
    QGroupBox* buildSiteSettings();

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
    // Adding: the password is typed. Modifying: it cannot be, and looks so.
    void setPasswordEditable(bool editable);
    // What the detail fields hold, to tell whether anything was typed.
    QStringList enteredValues() const;
    bool nameTaken(const QString& name, const QString& exceptUserId, bool* taken);
    // Whether the password a new operator is given is one the login can take (else says why).
    bool passwordUsable();
    // Adds or saves the operator the fields show; *savedId tells the ID it was saved under.
    // A modification is logged with the reason given.
    bool writeOperator(Editing mode, const QString& reason, QString* savedId);

    OperatorListModel* zqryUser = nullptr;
    QTableView* Edb_UserM = nullptr;
    QAbstractButton* btn_Add = nullptr;
    QAbstractButton* btn_modify = nullptr;
    QAbstractButton* btn_cancel = nullptr;
    QAbstractButton* btn_save = nullptr;
    QAbstractButton* btn_delete = nullptr;
    QAbstractButton* btn_exit = nullptr;
    QAbstractButton* btnUnlock = nullptr;
    QAbstractButton* btnResetPassword = nullptr;
    QGroupBox* grp_Top = nullptr;
    QLineEdit* edt_UserId = nullptr;
    QLineEdit* edt_UserName = nullptr;
    QComboBox* cbbRoleType = nullptr;
    QLineEdit* edt_Mobile = nullptr;
    QLineEdit* edt_PassWord = nullptr;
    QLineEdit* edt_DepId = nullptr;
    QLineEdit* edt_DepName = nullptr;
    QLabel* lblRemark = nullptr;
    QGroupBox* grp_Lockout = nullptr;
    QSpinBox* spn_MaxFailedLogins = nullptr;
    QSpinBox* spn_MinPasswordLength = nullptr;
    QSpinBox* spn_FailureWindowMinutes = nullptr;
    QSpinBox* spn_LockMinutes = nullptr;
    QSpinBox* spn_IdleMinutes = nullptr;
    QAbstractButton* btnSaveLockout = nullptr;
    QGroupBox* grp_SiteSettings = nullptr;
    QCheckBox* chkOnlyApproved = nullptr;
    QLineEdit* edtSiteName = nullptr;
    QPushButton* btnSaveSiteName = nullptr;
    QStringList m_valuesAtStart;  // the fields as Add or Modify filled them
    QDateTime m_shownLockedUntil; // the lock of the row shown, as the grid was read (UTC)
    qint64 m_rowVersion = 0;      // of the operator the fields show, as read
};
