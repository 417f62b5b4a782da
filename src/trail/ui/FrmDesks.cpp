/*
 * Shows the desks an administrator registered in a read-only four-column grid, marks the row whose
 * public key is this desk's own, and offers to register this desk. The constructor calls
 * showOwnKey before reload, because reload marks the own row by comparing each desk's key with
 * m_ownKey, which showOwnKey fills. After a successful registration both run again in that order.
 * The new key is then read, its row is marked as this desk, and the button is disabled.
 */
#include "FrmDesks.h"

#include "base/Prompt.h"
#include "base/ui/ResultPrompt.h"
#include "trail/Witness.h"
#include "widgets/ui/ScreenFit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace paramconfig;

TFrmDesks::TFrmDesks(const QSqlDatabase& db, QWidget* parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("FrmDesks"));
    setWindowTitle(tr("Desks"));

    // Columns are desk, fingerprint, registration time and registering administrator, filled in
    // that order by reload.
    grdDesks = new QTableWidget(0, 4, this);
    grdDesks->setObjectName(QStringLiteral("grdDesks"));
    grdDesks->setAccessibleName(tr("Registered desks"));
    grdDesks->setHorizontalHeaderLabels(
        {tr("Desk"), tr("Key fingerprint"), tr("Registered (UTC)"), tr("By")});
    grdDesks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdDesks->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdDesks->verticalHeader()->hide();
    // Columns fit their contents and the last one takes the remaining width, so a long
    // administrator name does not squeeze the fingerprint.
    grdDesks->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grdDesks->horizontalHeader()->setStretchLastSection(true);

    lblOwnKey = new QLabel(this);
    lblOwnKey->setObjectName(QStringLiteral("lblOwnKey"));
    lblOwnKey->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblOwnKey->setWordWrap(true);
    showOwnKey();

    btnRegisterDesk = new QPushButton(tr("Register this desk"), this);
    btnRegisterDesk->setObjectName(QStringLiteral("btnRegisterDesk"));
    btnRegisterDesk->setAutoDefault(false);
    auto* btnClose = new QPushButton(tr("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblOwnKey, 1);
    bottom->addWidget(btnRegisterDesk);
    bottom->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grdDesks, 1);
    layout->addLayout(bottom);

    connect(btnRegisterDesk, &QPushButton::clicked, this, &TFrmDesks::btnRegisterDeskClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    reload();
    FitToScreen(this, QSize(760, 360), WindowFrame::Resizable);
}

TFrmDesks::~TFrmDesks() = default;

// Read, not made: a desk makes its key with its first write to the trail,
// or when it is registered.
void TFrmDesks::showOwnKey()
{
    // An empty result means the desk has no key yet; the label then says so instead of showing a
    // fingerprint.
    m_ownKey = ExistingDeskPublicKey();
    lblOwnKey->setText(m_ownKey.isEmpty() ? tr("This desk has no key yet.")
                                          : tr("This desk's key: %1").arg(KeyFingerprint(m_ownKey)));
}

bool TFrmDesks::reload()
{
    QList<WitnessDesk> desks;
    QString error;
    // On a failed read the grid and the button keep what the last successful reload left.
    if (!ReadWitnessDesks(m_db, &desks, &error)) {
        ShowResult(Result::Failure(tr("The desks could not be read."), error), tr("Prompt"), MsgError);
        return false;
    }
    // The row count is set to the new list first. setItem then fills every cell and replaces the
    // item an earlier reload put there.
    grdDesks->setRowCount(int(desks.size()));
    bool registered = false;
    for (int row = 0; row < desks.size(); ++row) {
        const WitnessDesk& desk = desks.at(row);
        // Keys are compared byte for byte; the fingerprint shown is not used to recognise this
        // desk.
        const bool own = desk.publicKey == m_ownKey;
        registered = registered || own;
        const QStringList cells{own ? tr("%1 (this desk)").arg(desk.desk) : desk.desk, desk.fingerprint,
                                desk.registeredUtc, desk.registeredBy};
        for (int column = 0; column < cells.size(); ++column)
            grdDesks->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
    // Registration is offered only while no listed key equals this desk's key.
    btnRegisterDesk->setEnabled(!registered);
    return true;
}

void TFrmDesks::btnRegisterDeskClick()
{
    WitnessDesk desk;
    // The added flag is not requested, so a key registered before and a new registration both end
    // in the same information prompt.
    const Result registered = RegisterThisDesk(m_db, &desk);
    if (!registered.ok) {
        ShowResult(registered, tr("Prompt"), MsgError);
        return;
    }
    // Registering may have made the key just now, so it is read again before reload compares rows
    // against it.
    showOwnKey();
    reload();
    ShowPrompt(tr("This desk is registered; its key's fingerprint is %1.").arg(desk.fingerprint),
               tr("Prompt"), MsgInformation);
}
