#pragma once

// The splash that opens the database connection at start-up.

#include <QDialog>

#include <chrono>

class QLabel;
class QTimer;

class Spinner;

// The splash shown while the database connection opens at start-up. One
// second after it is shown (the connect delay) it connects (blocking),
// records the outcome in ConnectOk and closes.
class TConnectingForm : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TConnectingForm)

public:
    explicit TConnectingForm(QWidget* parent = nullptr);
    ~TConnectingForm() override;

    bool ConnectOk = false;
    // Why the connection failed, in the database layer's words; empty when it worked.
    QString ConnectError;

    // The timer's tick: connect with the values of Config.ini and close.
    void Timer1Timer();

    // The connect delay of the splashes made from now on; one second unless
    // a test that does not look at the splash shortens it.
    static void SetConnectDelay(std::chrono::milliseconds delay);
    static constexpr std::chrono::milliseconds kConnectDelay{1000};

protected:
    void showEvent(QShowEvent* event) override;
    // The splash has no keys: Escape must not close it before the
    // connection has been tried.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_label = nullptr;
    Spinner* m_animation = nullptr;
    QTimer* m_timer = nullptr;
};
