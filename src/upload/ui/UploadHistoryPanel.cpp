/*
 * Shows the latest upload history rows of one database in a read-only table, with a status line
 * and an export button beneath it. refresh counts the rows waiting in the local queue, reads the
 * recent history, and then either reports the read error (still adding the queue sentence) or
 * rebuilds the table. showUpload calls refresh first and then replaces the status line when the
 * upload's row was queued or lost. The export asks for a path, writes CSV, logs the export and
 * reports the outcome.
 */
#include "UploadHistoryPanel.h"

#include "base/AppDir.h"
#include "base/Clock.h"
#include "base/FileDialogs.h"
#include "base/Prompt.h"
#include "settings/ui/EditorControls.h"
#include "upload/UploadHistory.h"
#include "upload/UploadQueue.h"
#include "upload/ui/UploadTables.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

using namespace paramconfig;

namespace {

// Rows asked of RecentUploads on each refresh.
constexpr int kHistoryRows = 50;
constexpr int kShortHash = 16;
constexpr int kButtonWidth = 100;
// The columns of the upload history.
enum HistoryColumn {
    // Must follow the order of the header list in the constructor: refresh reaches the hash cell
    // by HistorySha256, the seventh column (index 6).
    HistoryTime,
    HistoryOperator,
    HistoryProfile,
    HistoryTarget,
    HistoryDrive,
    HistoryResult,
    HistorySha256,
    HistoryApproval
};

} // namespace

UploadHistoryPanel::UploadHistoryPanel(const QSqlDatabase& db, QWidget* parent) : QWidget(parent), m_db(db)
{
    setObjectName(QStringLiteral("tsHistory"));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    // In the order of HistoryColumn.
    tblHistory = MakeUploadTable(this, "tblHistory",
                                 {tr("Time"), tr("Operator"), tr("Profile"), tr("Target"), tr("Drive"),
                                  tr("Result"), tr("SHA-256"), tr("Approval")});
    lblHistoryStatus = MakeNamedLabel(this, "lblHistoryStatus", QString());
    lblHistoryStatus->setStyleSheet(QStringLiteral("color: darkred;"));
    auto* btnExportHistory = MakeBarButton(this, "btnExportHistory", tr("Export..."), kButtonWidth);
    layout->addWidget(tblHistory, 0, 0, 1, 2);
    layout->addWidget(lblHistoryStatus, 1, 0);
    layout->addWidget(btnExportHistory, 1, 1);
    layout->setColumnStretch(0, 1);
    connect(btnExportHistory, &QPushButton::clicked, this, &UploadHistoryPanel::btnExportHistoryClick);
}

UploadHistoryPanel::~UploadHistoryPanel() = default;

void UploadHistoryPanel::refresh()
{
    // Counted before the database is read, so the status line still tells what waits when the
    // history cannot be read.
    const int waiting = int(QueuedUploads().size());
    const QString queued =
        waiting == 0 ? QString()
        : waiting == 1
            ? tr("1 upload is kept on this computer until the database takes its history.")
            : tr("%1 uploads are kept on this computer until the database takes their history.").arg(waiting);
    QString error;
    const QList<UploadRecord> records = RecentUploads(m_db, kHistoryRows, &error);
    // On a read error the table keeps the rows of the last good refresh; trimmed() drops the
    // trailing space when nothing is queued.
    if (!error.isEmpty()) {
        lblHistoryStatus->setText(
            (tr("The upload history cannot be read: %1").arg(error) + u' ' + queued).trimmed());
        return;
    }
    lblHistoryStatus->setText(queued);
    // Emptied before refilling, so rows of an earlier refresh never remain below the new ones.
    tblHistory->setRowCount(0);
    for (const UploadRecord& r : records) {
        // For example, a 64-character hex hash shows as its first 16 characters and an ellipsis
        // (U+2026); one of 16 characters or fewer, or an empty one, shows whole.
        const QString hash =
            r.sha256.size() > kShortHash ? r.sha256.left(kShortHash) + QChar(0x2026) : r.sha256;
        AppendUploadRow(tblHistory,
                        {UploadTimeText(r.time),
                         r.userName.isEmpty() ? r.userId : r.userId + QLatin1Char(' ') + r.userName,
                         r.profilePath, r.targetPath, r.driveLabel, r.outcome, hash, r.approval},
                        r.ok);
        // AppendUploadRow gave this cell the shortened text as its tool tip; here it is replaced
        // by the full hash.
        tblHistory->item(tblHistory->rowCount() - 1, HistorySha256)->setToolTip(r.sha256);
    }
}

void UploadHistoryPanel::showUpload(const KeptUpload& kept)
{
    refresh();
    // A recorded row keeps the line refresh wrote; a lost or queued row replaces it, including any
    // queue count or read error shown there.
    if (kept.outcome == KeptUpload::Outcome::Lost)
        lblHistoryStatus->setText(tr("The upload history cannot be written: %1").arg(kept.reason));
    else if (kept.outcome == KeptUpload::Outcome::Queued)
        lblHistoryStatus->setText(
            tr("The database did not take this upload's history (%1); it is kept on this "
               "computer and written when the database takes it.")
                .arg(kept.reason));
}

void UploadHistoryPanel::btnExportHistoryClick()
{
    // The proposed file name carries the local day as ddMMyyyy.
    const QString proposed = DocumentFilePath(
        QStringLiteral("upload-history-%1.csv").arg(NowLocal().toString(QStringLiteral("ddMMyyyy"))));
    const QString path = Dialogs().saveFile(this, tr("Export upload history"), proposed, tr("CSV (*.csv)"),
                                            QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    QString error;
    qint64 rows = 0;
    // rows receives how many rows were written, which is passed on to the export log.
    if (!ExportUploadHistoryCsv(m_db, path, &error, &rows)) {
        ShowPrompt(tr("The upload history could not be exported."), tr("Prompt"), MsgError, error);
        return;
    }
    // A failed log is shown but does not undo the export: the success prompt follows it anyway.
    if (const Result logged = LogUploadHistoryExport(path, rows); !logged.ok)
        ShowPrompt(logged.message, tr("Prompt"), MsgError, logged.reason);
    ShowPrompt(tr("The upload history was exported."), tr("Prompt"), MsgInformation);
}
