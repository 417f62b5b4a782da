#pragma once

// The window that asks for the password again after the program sat idle.

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// Shown over the program's hidden windows after a period without input: the
// signed-in operator types their password to go on ("Login system" logged
// with the remark "resumed after idle sign-out"), or another operator signs
// in through the login window, logged as a sign-in after the idle sign-out of
// the operator before (and, with a default password, only once it has been
// replaced). A wrong password counts as at the login and may lock the ID;
// then only another operator gets in. "Quit" ends the program instead, once
// confirmed (QuitChosen). The window cannot be closed otherwise: Escape and
// the title bar's close button do nothing.
class TFrmIdleLock : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrmIdleLock)

public:
    explicit TFrmIdleLock(int idleMinutes, QWidget* parent = nullptr);
    ~TFrmIdleLock() override;

    void btnResumeClick();
    void btnOtherOperatorClick();
    void btnQuitClick();

    // After Accepted: whether another operator signed in (CurrentOperator changed).
    bool OperatorChanged() const { return m_operatorChanged; }
    // Whether it ended because the program is to quit (confirmed at the lock).
    bool QuitChosen() const { return m_quitChosen; }

    // Runs the login and password windows this one opens; exec() unless a
    // test drives them itself.
    using ModalRunner = std::function<int(QDialog&)>;
    void setModalRunner(ModalRunner runner) { m_runModal = std::move(runner); }

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int runModal(QDialog& window);

    QLabel* lblSignedOut = nullptr;
    QLineEdit* edt_PassWord = nullptr;
    QPushButton* btnResume = nullptr;
    QPushButton* btnOtherOperator = nullptr;
    QPushButton* btnQuit = nullptr;
    bool m_operatorChanged = false;
    bool m_quitChosen = false;
    ModalRunner m_runModal;
};

// The remark of the "Login system" row of a sign-in at the idle lock.
QString ResumedAfterIdleRemark();
QString SignedInAfterIdleRemark(const QString& previousId);
