#pragma once

// The small window that asks why an account is changed.

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks the administrator for the reason of a change to an account (Modify,
// Delete, Unlock), which the log row keeps. OK with nothing but blanks typed
// says so and stays open; Cancel (or Escape) gives no reason and the change
// is not made.
class TFrmReason : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrmReason)

public:
    explicit TFrmReason(const QString& question, QWidget* parent = nullptr);
    ~TFrmReason() override;

    // The reason typed, blanks trimmed.
    QString reason() const;

    void accept() override;

private:
    QLabel* lblQuestion = nullptr;
    QLineEdit* edtReason = nullptr;
    QPushButton* btnReasonOk = nullptr;
    QPushButton* btnReasonCancel = nullptr;
};

// Shows the window modally; the reason given, or nullopt when cancelled.
std::optional<QString> AskReason(QWidget* parent, const QString& question);
