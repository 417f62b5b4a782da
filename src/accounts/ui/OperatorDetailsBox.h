#pragma once

// The operators window's detail fields: the operator shown, or the one being added or modified.

#include "accounts/OperatorStore.h"

#include <QGroupBox>

class QComboBox;
class QLabel;
class QLineEdit;

// The fields of one operator ("Operator Information"). Disabled and painted
// like the button face while the window is idle, editable while adding or
// modifying; the ID is never typed, and no password is ever shown. The
// telephone takes digits only, and the administrator "001" keeps its role.
class OperatorDetailsBox : public QGroupBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OperatorDetailsBox)

public:
    // Checks a new password against the lock-out settings of store.
    explicit OperatorDetailsBox(const paramconfig::OperatorStore& store, QWidget* parent = nullptr);
    ~OperatorDetailsBox() override;

    // Shows an operator as stored (not trimmed), the password empty.
    void showOperator(const paramconfig::OperatorRecord& account);
    void clear();
    // Fills the fields for a new operator: the ID proposed, the default
    // password and the operators' role.
    void showNewOperator(const QString& id);
    void clearPassword();
    // Enables the fields and paints them as they can be typed into or not.
    void setEditing(bool editing);
    // Adding: the password is typed. Modifying: it cannot be, and looks so.
    void setPasswordEditable(bool editable);

    // The ID and the name shown, blanks trimmed.
    QString userId() const;
    QString userName() const;
    QString password() const;
    // What the fields hold, trimmed, with the role chosen (0 when none) and
    // the version of the operator last shown.
    paramconfig::OperatorRecord enteredOperator() const;
    // What the fields hold as typed, to tell whether anything was.
    QStringList enteredValues() const;

    // Whether the ID and the name are long enough to be saved; else says
    // which is not and puts the focus there.
    bool idAndNameUsable();
    // Whether the password a new operator is given is one the login can take
    // and as long as the lock-out settings ask; else says why.
    bool passwordUsable();

    void focusUserName();
    // The fields Tab goes through while editing, in order.
    QList<QWidget*> tabChain() const;

    void cbbRoleTypeChange();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    paramconfig::OperatorStore m_store;
    QLineEdit* edt_UserId = nullptr;
    QLineEdit* edt_UserName = nullptr;
    QComboBox* cbbRoleType = nullptr;
    QLineEdit* edt_Mobile = nullptr;
    QLineEdit* edt_PassWord = nullptr;
    QLineEdit* edt_DepId = nullptr;
    QLineEdit* edt_DepName = nullptr;
    QLabel* lblRemark = nullptr;
    qint64 m_rowVersion = 0; // of the operator shown, as read
};
