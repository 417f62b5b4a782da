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

namespace {

// Long enough for a sentence; the log row keeps it whole.
constexpr int kReasonLength = 200;

} // namespace

TFrmReason::TFrmReason(const QString& question, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmReason"));
    setWindowTitle(tr("Reason for the change"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    lblQuestion = new QLabel(question, this);
    lblQuestion->setObjectName(QStringLiteral("lblQuestion"));
    lblQuestion->setWordWrap(true);
    edt_Reason = new QLineEdit(this);
    edt_Reason->setObjectName(QStringLiteral("edt_Reason"));
    edt_Reason->setMaxLength(kReasonLength);
    edt_Reason->setPlaceholderText(tr("Kept in the operation log"));
    lblQuestion->setBuddy(edt_Reason);
    btn_ReasonOk = new QPushButton(tr("OK"), this);
    btn_ReasonOk->setObjectName(QStringLiteral("btn_ReasonOk"));
    btn_ReasonOk->setDefault(true);
    btn_ReasonCancel = new QPushButton(tr("Cancel"), this);
    btn_ReasonCancel->setObjectName(QStringLiteral("btn_ReasonCancel"));
    btn_ReasonCancel->setAutoDefault(false);
    connect(btn_ReasonOk, &QAbstractButton::clicked, this, &TFrmReason::accept);
    connect(btn_ReasonCancel, &QAbstractButton::clicked, this, &TFrmReason::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_ReasonOk);
    buttons->addWidget(btn_ReasonCancel);
    auto* layout = new QVBoxLayout(ScrollingContent(this));
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    layout->addWidget(lblQuestion);
    layout->addWidget(edt_Reason);
    layout->addLayout(buttons);
    edt_Reason->setFocus();
    FitToScreen(this, QSize(std::max(420, layout->sizeHint().width()), layout->sizeHint().height()));
}

TFrmReason::~TFrmReason() = default;

QString TFrmReason::reason() const
{
    return TrimAsciiBlanks(edt_Reason->text());
}

void TFrmReason::accept()
{
    if (reason().isEmpty()) {
        ShowPrompt(ReasonMissingText(), tr("Prompt"), MsgWarning);
        edt_Reason->setFocus();
        return;
    }
    QDialog::accept();
}

std::optional<QString> AskReason(QWidget* parent, const QString& question)
{
    TFrmReason window(question, parent);
    if (window.exec() != QDialog::Accepted)
        return std::nullopt;
    return window.reason();
}
