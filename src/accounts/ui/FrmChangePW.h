#pragma once

// The password change window of the signed-in operator.

#include <QDialog>

class QLineEdit;
class QPushButton;

// The logged-in operator's own password change. The old password is checked
// against the stored one, the new one is stored hashed and becomes the old one
// for the next change; every attempt that reaches the update is logged.
// A new password must be one the login can take, and not a default password.
class TFrmChangePW : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrmChangePW)

public:
    enum class Purpose {
        Voluntary,     // from the menu; stays open after a change
        ReplaceDefault // right after signing in with a default (or no) password; closes
                       // (Accepted) once the password has been changed
    };

    explicit TFrmChangePW(QWidget* parent = nullptr, Purpose purpose = Purpose::Voluntary);
    ~TFrmChangePW() override;

    void BitBtn1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool checkOldPassword();
    bool checkNewPassword(const QString& newPassword, const QString& confirmation);

    Purpose m_purpose;
    QLineEdit* edt_OldPW = nullptr;
    QLineEdit* edt_NewPW = nullptr;
    QLineEdit* edt_ConfirmPW = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
};
