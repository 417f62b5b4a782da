#pragma once

// The data initialisation window.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// The data initialisation: after two questions, empties the measurement and
// log tables of the SQL Server database on the ODBC connection, showing its
// progress, and tells whether it completed.
class TFrmDataInit : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrmDataInit)

public:
    explicit TFrmDataInit(QWidget* parent = nullptr);
    ~TFrmDataInit() override;

    void BtnClearClick();

private:
    QLabel* lbl1 = nullptr;
    QProgressBar* pb1 = nullptr;
    QPushButton* BtnClear = nullptr;
    QPushButton* btn1 = nullptr;
};
