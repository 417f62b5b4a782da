#pragma once

// The operators window's box of sign-in limits: the lock-out after wrong passwords, the idle sign-out
// and the shortest password.

#include "accounts/OperatorStore.h"

#include <QGroupBox>

class QAbstractButton;
class QSpinBox;

// Shows the sign-in limits the database holds for every account and stores
// what the administrator types when "Save lock-out" is clicked (with a log
// row). A limit that cannot be read is said, and its field shows the default.
class LockoutPolicyBox : public QGroupBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LockoutPolicyBox)

public:
    // Reads and stores the limits through store.
    explicit LockoutPolicyBox(const paramconfig::OperatorStore& store, QWidget* parent = nullptr);
    ~LockoutPolicyBox() override;

    void btnSaveLockoutClick();

private:
    paramconfig::OperatorStore m_store;
    QSpinBox* spn_MaxFailedLogins = nullptr;
    QSpinBox* spn_MinPasswordLength = nullptr;
    QSpinBox* spn_FailureWindowMinutes = nullptr;
    QSpinBox* spn_LockMinutes = nullptr;
    QSpinBox* spn_IdleMinutes = nullptr;
    QAbstractButton* btnSaveLockout = nullptr;
};
