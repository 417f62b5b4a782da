/*
 * Builds a box with a site-name row and an "only approved profiles" check box, reads both settings
 * from the database in the constructor, and stores each one separately through the settings calls.
 * The name is stored only when "Save name" is clicked and is then read back, so the field shows
 * the name as the database now holds it. The check box is stored the moment it toggles. A failed
 * store puts the box back without running the handler again. A failed read is reported in a prompt
 * and leaves the field empty or the box unchecked.
 */
#include "SiteSettingsBox.h"

#include "accounts/ProfileApproval.h"
#include "base/Prompt.h"
#include "base/ui/ResultPrompt.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace paramconfig;

SiteSettingsBox::SiteSettingsBox(const QSqlDatabase& db, QWidget* parent)
    : QGroupBox(tr("Site settings (all desks)"), parent), m_db(db)
{
    setObjectName(QStringLiteral("grp_SiteSettings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    // The name the trail's reports print at their head.
    auto* nameRow = new QHBoxLayout;
    auto* nameLabel = new QLabel(tr("Site name"), this);
    edtSiteName = new QLineEdit(this);
    edtSiteName->setObjectName(QStringLiteral("edtSiteName"));
    edtSiteName->setAccessibleName(tr("Site name"));
    edtSiteName->setMaxLength(kLongestSiteName);
    nameLabel->setBuddy(edtSiteName);
    btnSaveSiteName = new QPushButton(tr("Save name"), this);
    btnSaveSiteName->setObjectName(QStringLiteral("btnSaveSiteName"));
    btnSaveSiteName->setAutoDefault(false);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(edtSiteName, 1);
    nameRow->addWidget(btnSaveSiteName);
    layout->addLayout(nameRow);
    QString siteName;
    QString nameError;
    // A failed read is reported, but the box is still built, with the name left empty.
    if (!SiteNameSetting(m_db, &siteName, &nameError))
        ShowPrompt(tr("Error getting the site settings!") + nameError, tr("Prompt"), MsgError);
    edtSiteName->setText(siteName);
    connect(btnSaveSiteName, &QAbstractButton::clicked, this, &SiteSettingsBox::btnSaveSiteNameClick);
    chkOnlyApproved = new QCheckBox(tr("Only approved profiles"), this);
    chkOnlyApproved->setObjectName(QStringLiteral("chkOnlyApproved"));
    chkOnlyApproved->setToolTip(tr("On: a profile reaches a logger only when an administrator has signed "
                                   "it as approved, and only as it was signed."));
    layout->addWidget(chkOnlyApproved);
    // Kept with the accounts, so that every desk of a shared database follows it.
    bool on = false;
    QString error;
    if (!OnlyApprovedProfiles(m_db, &on, &error))
        ShowPrompt(tr("Error getting the site settings!") + error, tr("Prompt"), MsgError);
    chkOnlyApproved->setChecked(on);
    // Connected only after the stored value is set, so showing the setting read from the database
    // does not write it straight back.
    connect(chkOnlyApproved, &QCheckBox::toggled, this, &SiteSettingsBox::chkOnlyApprovedToggled);
}

SiteSettingsBox::~SiteSettingsBox() = default;

void SiteSettingsBox::chkOnlyApprovedToggled(bool on)
{
    const Result saved = SetOnlyApprovedProfiles(m_db, on);
    if (!saved.ok) {
        // Blocks toggled while undoing the click. Without it, the undo would call this handler
        // again and store the old value a second time. Example: the operator checks the box (on is
        // true) and the store fails, so the box is unchecked silently and only the error is shown.
        const QSignalBlocker quiet(chkOnlyApproved);
        chkOnlyApproved->setChecked(!on);
        ShowResult(saved, tr("Prompt"), MsgError);
    }
}

void SiteSettingsBox::btnSaveSiteNameClick()
{
    const Result saved = SetSiteName(m_db, edtSiteName->text());
    if (!saved.ok) {
        ShowResult(saved, tr("Prompt"), MsgError);
        return;
    }
    QString stored;
    QString error;
    // Reads the name back so the field shows exactly what the database now holds. If the read
    // fails, the typed text stays and success is still reported, because the store itself
    // succeeded.
    if (SiteNameSetting(m_db, &stored, &error))
        edtSiteName->setText(stored);
    ShowPrompt(tr("The site name has been saved."), tr("Prompt"), MsgInformation);
}
