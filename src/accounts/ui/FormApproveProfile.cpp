/*
 * Builds a modal dialog that asks the signed-in user for their password and signs the profile file
 * at the given path through SignProfile. The constructor lays out the profile's description, a
 * password field and the Sign and Cancel buttons. showEvent moves focus into the field.
 * btnSignClick checks the typed text, then calls SignProfile with the stored path and the hash
 * captured at construction, and shows the result. Only a successful signing accepts the dialog; a
 * failure clears the field for another try, and ApproveProfile runs the dialog modally and reports
 * whether it was accepted.
 */
#include "FormApproveProfile.h"

#include "accounts/Operator.h"
#include "accounts/ProfileApproval.h"
#include "base/Clock.h"
#include "base/Prompt.h"
#include "base/Text.h"
#include "base/ui/ResultPrompt.h"
#include "store/DataModule.h"
#include "widgets/ui/QuoteKeyFilter.h"
#include "widgets/ui/ScreenFit.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <memory>

using namespace paramconfig;

namespace {

QString Caption()
{
    return TFormApproveProfile::tr("Approve profile");
}

} // namespace

TFormApproveProfile::TFormApproveProfile(const QString& profilePath, const QString& shownSha256,
                                         QWidget* parent)
    : QDialog(parent), m_path(profilePath), m_shownSha256(shownSha256)
{
    setObjectName(QStringLiteral("FormApproveProfile"));
    setWindowTitle(Caption());
    setModal(true);

    auto* what = new QLabel(tr("You sign this profile as approved, as it is saved now:\n%1\n"
                               "A later change to the file voids the approval.")
                                .arg(QDir::toNativeSeparators(profilePath)),
                            this);
    what->setObjectName(QStringLiteral("lblProfile"));
    what->setWordWrap(true);
    auto* label = new QLabel(tr("Your password"), this);
    label->setObjectName(QStringLiteral("lblPassword"));
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setMaxLength(OperatorLimits::PassWordField);
    edtPassword->setMinimumWidth(180);
    label->setBuddy(edtPassword);
    InstallQuoteKeyFilter(edtPassword);

    btnSign = new QPushButton(tr("Sign"), this);
    btnSign->setObjectName(QStringLiteral("btnSign"));
    btnSign->setDefault(true);
    auto* btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnSign, &QPushButton::clicked, this, &TFormApproveProfile::btnSignClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* field = new QHBoxLayout;
    field->addWidget(label);
    field->addWidget(edtPassword, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSign);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(ScrollingContent(this));
    layout->setContentsMargins(18, 18, 18, 14);
    layout->setSpacing(16);
    layout->addWidget(what);
    layout->addLayout(field);
    layout->addLayout(buttons);
    setTabOrder(edtPassword, btnSign);
    setTabOrder(btnSign, btnCancel);
    FitToScreen(this, layout->sizeHint());
}

TFormApproveProfile::~TFormApproveProfile() = default;

void TFormApproveProfile::showEvent(QShowEvent* event)
{
    // Focus is moved only on a show the program asks for, not when the window system re-shows the
    // dialog, so the user's focus is not taken back.
    if (!event->spontaneous())
        edtPassword->setFocus();
    QDialog::showEvent(event);
}

void TFormApproveProfile::btnSignClick()
{
    // Blanks are trimmed before both checks, and the trimmed text is what SignProfile receives.
    const QString password = TrimAsciiBlanks(edtPassword->text());
    if (password.isEmpty()) {
        ShowNotice(tr("Please enter your password!"), MsgWarning, Caption());
        return;
    }
    // An overlong password is refused before any signing is attempted, and the text is selected so
    // it can be typed over.
    if (PasswordTooLong(password)) {
        ShowNotice(PasswordTooLongText(), MsgWarning, Caption());
        edtPassword->setFocus();
        edtPassword->selectAll();
        return;
    }
    const Result signedNow = SignProfile(ZConnection(), m_path, password, NowUtc(), nullptr, m_shownSha256);
    // The result is always shown: as information when it succeeded, as a warning otherwise.
    ShowResult(signedNow, Caption(), signedNow.ok ? MsgInformation : MsgWarning);
    if (!signedNow.ok) {
        edtPassword->clear();
        edtPassword->setFocus();
        return;
    }
    accept();
}

bool ApproveProfile(QWidget* parent, const QString& profilePath, const QString& shownSha256)
{
    // Destroyed as soon as it has been answered.
    auto dialog = std::make_unique<TFormApproveProfile>(profilePath, shownSha256, parent);
    // Accepted comes only from btnSignClick after a successful signing; Cancel or closing the
    // dialog gives false.
    return dialog->exec() == QDialog::Accepted;
}
