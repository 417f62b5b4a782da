#pragma once

// The upload window's history tab: the latest uploads, what waits on this computer, and the export.

#include <QSqlDatabase>
#include <QWidget>

class QLabel;
class QTableWidget;

namespace paramconfig {
struct KeptUpload;
}

// The latest uploads of every desk, newest first, with a status line that
// says what keeps them from the database: the uploads kept on this computer
// until the database takes their history (upload/UploadQueue.h), a history
// that cannot be read or written. Nothing here stops the next logger with a
// box; only the export, asked for, answers with one.
class UploadHistoryPanel : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadHistoryPanel)

public:
    // Reads and exports the history of db.
    explicit UploadHistoryPanel(const QSqlDatabase& db, QWidget* parent = nullptr);
    ~UploadHistoryPanel() override;

    // Reads the history again.
    void refresh();
    // Reads it again after an upload, whose row the status line follows when
    // the database did not take it.
    void showUpload(const paramconfig::KeptUpload& kept);

    void btnExportHistoryClick();

private:
    QSqlDatabase m_db;
    QTableWidget* tblHistory = nullptr;
    QLabel* lblHistoryStatus = nullptr;
};
