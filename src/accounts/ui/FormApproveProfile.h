#pragma once

// The signature of a saved profile: the administrator types their password again to approve it.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Names the profile and asks for the signed-in administrator's password;
// "Sign" approves the profile as it is on the disk now (SignProfile) and
// closes, telling the approval. A wrong password is told and counted, and
// the dialog stays for another try; "Cancel" signs nothing.
class TFormApproveProfile final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormApproveProfile)

public:
    // shownSha256: the hash of the profile's bytes as the window loaded them
    // (SignProfile refuses a file changed since); empty for none.
    explicit TFormApproveProfile(const QString& profilePath, const QString& shownSha256 = QString(),
                                 QWidget* parent = nullptr);
    ~TFormApproveProfile() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void btnSignClick();

    QString m_path;
    QString m_shownSha256;
    QLineEdit* edtPassword = nullptr;
    QPushButton* btnSign = nullptr;
};

// Shows the dialog modally for the profile; true once it was signed.
bool ApproveProfile(QWidget* parent, const QString& profilePath, const QString& shownSha256);
