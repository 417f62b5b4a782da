#pragma once

// The operators window's box of settings every desk of the database shares: the site's name and
// whether only approved profiles reach a logger.

#include <QGroupBox>
#include <QSqlDatabase>

class QCheckBox;
class QLineEdit;
class QPushButton;

// Shows the site settings as the database holds them and stores each change
// on its own (and logs it): the name on "Save name", the check box as it is
// toggled. A setting that cannot be stored is said and shown as it still is.
class SiteSettingsBox : public QGroupBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SiteSettingsBox)

public:
    // Reads and writes the settings through db.
    explicit SiteSettingsBox(const QSqlDatabase& db, QWidget* parent = nullptr);
    ~SiteSettingsBox() override;

    // Stores "only approved profiles" for every desk of the database at once.
    void chkOnlyApprovedToggled(bool on);
    // Stores the site's name the trail's reports print.
    void btnSaveSiteNameClick();

private:
    QSqlDatabase m_db;
    QCheckBox* chkOnlyApproved = nullptr;
    QLineEdit* edtSiteName = nullptr;
    QPushButton* btnSaveSiteName = nullptr;
};
