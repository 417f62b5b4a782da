/*
 * Asks for a reason in a modal window and returns it through AskReason, or nullopt when the window
 * is cancelled or closed. OK is the default button, so Enter in the field also goes through the
 * overridden accept(). That accept() keeps the window open until something other than blanks has
 * been typed.
 */
#include "FrmReason.h"

#include "accounts/Operator.h"
#include "base/Prompt.h"
#include "base/Text.h"
#include "widgets/ui/ScreenFit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace paramconfig;

namespace {

// Long enough for a sentence; the log row keeps it whole.
constexpr int kReasonLength = 200;

} // namespace

TFrmReason::TFrmReason(const QString& question, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmReason"));
    setWindowTitle(tr("Reason for the change"));
    // The close-button hint gives the title bar a close button, which rejects like Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    lblQuestion = new QLabel(question, this);
    lblQuestion->setObjectName(QStringLiteral("lblQuestion"));
    lblQuestion->setWordWrap(true);
    edtReason = new QLineEdit(this);
    edtReason->setObjectName(QStringLiteral("edtReason"));
    edtReason->setMaxLength(kReasonLength);
    edtReason->setPlaceholderText(tr("Kept in the operation log"));
    lblQuestion->setBuddy(edtReason);
    btnReasonOk = new QPushButton(tr("OK"), this);
    btnReasonOk->setObjectName(QStringLiteral("btnReasonOk"));
    btnReasonOk->setDefault(true);
    btnReasonCancel = new QPushButton(tr("Cancel"), this);
    btnReasonCancel->setObjectName(QStringLiteral("btnReasonCancel"));
    btnReasonCancel->setAutoDefault(false);
    connect(btnReasonOk, &QAbstractButton::clicked, this, &TFrmReason::accept);
    connect(btnReasonCancel, &QAbstractButton::clicked, this, &TFrmReason::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnReasonOk);
    buttons->addWidget(btnReasonCancel);
    auto* layout = new QVBoxLayout(ScrollingContent(this));
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    layout->addWidget(lblQuestion);
    layout->addWidget(edtReason);
    layout->addLayout(buttons);
    edtReason->setFocus();
    FitToScreen(this, QSize(std::max(420, layout->sizeHint().width()), layout->sizeHint().height()));
}

TFrmReason::~TFrmReason() = default;

QString TFrmReason::reason() const
{
    // Trimmed on each read, so accept() and AskReason see the same value; a field of only blanks
    // reads as empty.
    return TrimAsciiBlanks(edtReason->text());
}

void TFrmReason::accept()
{
    // Only blanks typed: the prompt shows and the window stays open, so AskReason never returns an
    // empty reason.
    if (reason().isEmpty()) {
        ShowPrompt(ReasonMissingText(), tr("Prompt"), MsgWarning);
        edtReason->setFocus();
        return;
    }
    QDialog::accept();
}

std::optional<QString> AskReason(QWidget* parent, const QString& question)
{
    TFrmReason window(question, parent);
    // Rejected covers Cancel, Escape and the close button alike.
    if (window.exec() != QDialog::Accepted)
        return std::nullopt;
    return window.reason();
}
