#pragma once

// The desks whose keys sign the trail's heads: the registered ones with
// each key's fingerprint, this desk's own fingerprint, and registering it.

#include <QDialog>
#include <QSqlDatabase>

class QLabel;
class QPushButton;
class QTableWidget;

// Opened from the trail window (administrators only). "Register this desk"
// registers the key of the desk the window runs on, logged; a fingerprint
// is compared with the one `paramconfig-cli trail desks` prints at the desk.
class TFrmDesks final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrmDesks)

public:
    explicit TFrmDesks(const QSqlDatabase& db, QWidget* parent = nullptr);
    ~TFrmDesks() override;

private:
    void btnRegisterDeskClick();
    void showOwnKey();
    // Reads the registered desks again; false, after telling why, when they cannot be read.
    bool reload();

    QSqlDatabase m_db;
    QByteArray m_ownKey;
    QTableWidget* grdDesks = nullptr;
    QLabel* lblOwnKey = nullptr;
    QPushButton* btnRegisterDesk = nullptr;
};
