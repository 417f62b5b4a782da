#pragma once

// The label print settings window.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The label print settings: the label height and the two print offsets of
// barcode.ini, checked and saved.
class TFrmPrintSet : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrmPrintSet)

public:
    explicit TFrmPrintSet(QWidget* parent = nullptr);
    ~TFrmPrintSet() override;

    void FormShow();
    void btnSaveClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* edtHeight = nullptr;
    QLineEdit* edtXPoint = nullptr;
    QLineEdit* edtYPoint = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btn1 = nullptr;
};
