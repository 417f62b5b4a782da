/*
 * Builds a group box of five spin boxes bound to the database's LoginPolicy. The constructor fills
 * them from the store, and btnSaveLockoutClick writes them back together with a log row built by
 * LoginLimitsLog. The store is a member copy made from the reference passed in, and both the read
 * and the write go through it. Errors show the fixed text with the store's message appended.
 */
#include "LockoutPolicyBox.h"

#include "accounts/Operator.h"
#include "accounts/OperatorStore.h"
#include "base/Prompt.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

using namespace paramconfig;

LockoutPolicyBox::LockoutPolicyBox(const OperatorStore& store, QWidget* parent)
    : QGroupBox(tr("Sign-in lock-out (all operators)"), parent), m_store(store)
{
    setObjectName(QStringLiteral("grp_Lockout"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 12);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    // Makes one labelled spin box on a new grid row below those already added, with the common
    // policy range, so the order of calls is the order on screen.
    const auto spin = [this, grid](const char* name, const QString& caption, const QString& suffix) {
        auto* box = new QSpinBox(this);
        box->setObjectName(QLatin1String(name));
        box->setRange(kMinLoginPolicyValue, kMaxLoginPolicyValue);
        box->setSuffix(suffix);
        auto* label = new QLabel(caption, this);
        label->setBuddy(box);
        const int line = grid->rowCount();
        grid->addWidget(label, line, 0, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(box, line, 1);
        return box;
    };
    spn_MaxFailedLogins = spin("spn_MaxFailedLogins", tr("Wrong passwords that lock an ID"), {});
    spn_FailureWindowMinutes = spin("spn_FailureWindowMinutes", tr("Counted within"), tr(" min"));
    spn_LockMinutes = spin("spn_LockMinutes", tr("Locked for"), tr(" min"));
    spn_IdleMinutes = spin("spn_IdleMinutes", tr("Sign out after no input for"), tr(" min"));
    spn_MinPasswordLength = spin("spn_MinPasswordLength", tr("Shortest password"), tr(" characters"));
    // The shortest password replaces the common range with 1 up to kLongestPassword.
    spn_MinPasswordLength->setRange(1, kLongestPassword);
    auto* save = new QPushButton(tr("Save lock-out"), this);
    save->setObjectName(QStringLiteral("btnSaveLockout"));
    // Enter in a field does not save behind the administrator's back.
    save->setAutoDefault(false);
    btnSaveLockout = save;
    grid->addWidget(btnSaveLockout, grid->rowCount(), 1, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    connect(btnSaveLockout, &QAbstractButton::clicked, this, &LockoutPolicyBox::btnSaveLockoutClick);

    // The limits live with the accounts, so every operator of a shared database has the same.
    LoginPolicy policy;
    QString error;
    if (!m_store.loginPolicy(&policy, &error))
        ShowPrompt(tr("Error getting the lock-out settings!") + error, tr("Prompt"), MsgError);
    // After a failed read the fields get the default LoginPolicy values; setValue clamps any value
    // outside a box's range.
    spn_MaxFailedLogins->setValue(policy.MaxFailures);
    spn_FailureWindowMinutes->setValue(policy.WindowMinutes);
    spn_LockMinutes->setValue(policy.LockMinutes);
    spn_IdleMinutes->setValue(policy.IdleMinutes);
    spn_MinPasswordLength->setValue(policy.MinPasswordLength);
}

LockoutPolicyBox::~LockoutPolicyBox() = default;

void LockoutPolicyBox::btnSaveLockoutClick()
{
    // A value being typed counts as it stands.
    for (QSpinBox* box : {spn_MaxFailedLogins, spn_FailureWindowMinutes, spn_LockMinutes, spn_IdleMinutes,
                          spn_MinPasswordLength})
        box->interpretText();
    // The initialiser order must follow LoginPolicy's members: failures, window, lock, idle and
    // shortest length, the same order the constructor reads them.
    const LoginPolicy policy{spn_MaxFailedLogins->value(), spn_FailureWindowMinutes->value(),
                             spn_LockMinutes->value(), spn_IdleMinutes->value(),
                             spn_MinPasswordLength->value()};
    QString error;
    // Success is reported only when setLoginPolicy returns true; otherwise its error is shown and
    // the fields keep what was typed.
    if (!m_store.setLoginPolicy(policy, LoginLimitsLog(policy), &error)) {
        ShowPrompt(tr("Failed to save the lock-out settings!") + error, tr("Prompt"), MsgError);
        return;
    }
    ShowPrompt(tr("The lock-out settings have been saved."), tr("Prompt"), MsgInformation);
}
