#pragma once

// The administrator check: the password asked before a maintenance action, and what it accepted.

#include <QDialog>

class QLineEdit;
class QPushButton;

// What the last administrator check accepted; the numbers are those the
// check has always been known by. Reset each time the dialog is shown.
enum class CheckRight {
    Nothing = 0,               // cancelled, closed or not answered
    DailyCode = 1,             // the code of the day
    AdministratorPassword = 2, // the fixed administrator password
    OwnPassword = 3,           // the logged-in operator's own password
};
CheckRight& CheckRightResult();

// The fixed administrator password.
extern const QString AdministratorPassword;

// Asks for a password before a maintenance action; closes once a password of
// one of the three kinds is given (see CheckRightResult).
class TFormCheckRight : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormCheckRight)

public:
    explicit TFormCheckRight(QWidget* parent = nullptr);
    ~TFormCheckRight() override;

    void btn_OKClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edt_PSW = nullptr;
    QPushButton* btn_OK = nullptr;
    QPushButton* btn_Exit = nullptr;
};

// Shows the check modally and tells whether it passed for the mode:
//   2: the code of the day or the fixed administrator password;
//   3: any of the three kinds;
//   any other mode: the code of the day only.
bool CheckAdministratorRight(int mode);
