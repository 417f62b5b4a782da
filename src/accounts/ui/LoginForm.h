#pragma once

// The login window of the start-up sequence.

#include "accounts/OperatorStore.h"

#include <QDialog>

class QComboBox;
class QDateTime;
class QLabel;
class QLineEdit;
class QToolButton;

class PictureButton;

// The login window of the start-up sequence. Ends with Accepted only after a
// successful login, with CurrentOperator filled and the "Login system" row
// logged; not logged yet when the operator must first replace a default
// password (MustChangePassword), which the caller logs once that is done.
// Wrong passwords are counted: too many lock the ID for a while (the limits
// the database holds); a sign-in whose failure cannot be counted is refused.
// Every failed sign-in leaves a "Login failed" row, every lock an "Account
// locked" row, with the ID as the remark; an ID no operator has is not
// written, only its length. After a failed sign-in the focus is in the
// password field with its text selected.
class TLoginForm : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TLoginForm)

public:
    explicit TLoginForm(QWidget* parent = nullptr);
    ~TLoginForm() override;

    void FormShow();
    void edt_UserIdExit();
    void edt_UserNameChange();
    void sbLoginClick();
    void sbCancelClick();
    void btn_1Click();

    // After Accepted: the operator signed in with a default password and must
    // choose another before going on.
    bool MustChangePassword() const { return m_mustChangePassword; }
    // The remark of the "Login system" row this window logs (empty by default).
    void setSignInRemark(const QString& remark) { m_signInRemark = remark; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void unknownId();
    void retypePassword();

    QLineEdit* edt_UserId = nullptr;
    QComboBox* edt_UserName = nullptr;
    QLineEdit* edt_PassWord = nullptr;
    PictureButton* sbLogin = nullptr;
    PictureButton* sbCancel = nullptr;
    QToolButton* btn_1 = nullptr;
    bool m_mustChangePassword = false;
    QString m_unknownAtSignIn; // the last ID a sign-in found no operator for
    QString m_signInRemark;
};

// Logs the sign-in of CurrentOperator ("Login system"), with a remark where
// it is more than the start of the program (after an idle sign-out).
void LogSignIn(const QString& remark = QString());

// Tells why a password check of `id` did not sign in, as the login does,
// and logs the failed sign-in ("Login failed") and a lock it brought
// ("Account locked"); nothing for SignedIn.
void TellRefusedSignIn(const paramconfig::SignInResult& attempt, const QString& id);
