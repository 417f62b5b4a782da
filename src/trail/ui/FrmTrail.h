#pragma once

// The trail window: the log and the upload history as one list an
// administrator filters, reads row by row and exports.

#include "trail/Trail.h"

#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace paramconfig {
class TrailModel;
}

// Opened by administrators only (the main window offers it to no one else).
// The filters (period, operator, kind, search) apply when Enter is pressed or
// "Search" clicked; the list reads its rows as it scrolls; the detail pane
// shows every field of the selected row. Both exports write the rows the
// filters typed select and are logged.
class TFrmTrail final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrmTrail)

public:
    explicit TFrmTrail(QWidget* parent = nullptr);
    ~TFrmTrail() override;

private:
    QWidget* buildFilters();
    // The typed filters as a filter; nullopt, after telling what is wrong
    // with the field, which then has the focus, when a date cannot be read.
    std::optional<paramconfig::TrailFilter> typedFilter();
    void btnSearchClick();
    void btnDesksClick();
    void btnVerifyClick();
    void btnExportCsvClick();
    void btnExportPdfClick();
    void showDetail();
    void showCount();
    void onReadFailed(const paramconfig::Result& result);

    // The program's database, whose trail the window reads, checks and exports.
    QSqlDatabase m_db;
    QLineEdit* edtFrom = nullptr;
    QLineEdit* edtTo = nullptr;
    QComboBox* cbOperator = nullptr;
    QComboBox* cbKind = nullptr;
    QLineEdit* edtSearch = nullptr;
    QPushButton* btnSearch = nullptr;
    QTableView* grdTrail = nullptr;
    QPlainTextEdit* txtDetail = nullptr;
    QLabel* lblStatus = nullptr;
    paramconfig::TrailModel* m_model = nullptr;
};
