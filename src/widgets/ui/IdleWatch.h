#pragma once

// Tells when the program has had no input for a while.

#include <QObject>

#include <chrono>

class QTimer;

// Watches every input the application gets (keys, mouse buttons, movement
// and wheel, touch and tablet), through an event filter on the application,
// and emits idle() once none came for the period set. Stopped, it waits for
// nothing; start() counts the period afresh, as does every input.
class IdleWatch : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IdleWatch)

public:
    explicit IdleWatch(QObject* parent = nullptr);
    ~IdleWatch() override;

    // The period in minutes (at least one).
    void setPeriodMinutes(int minutes);
    int periodMinutes() const { return m_minutes; }
    void start();
    void stop();
    bool isActive() const;

    // The length of a minute for the watches started from now on: a real
    // minute, unless a test that waits for idle() shortens it.
    static void SetMinuteLength(std::chrono::milliseconds length);
    static constexpr std::chrono::milliseconds kMinute{60000};

signals:
    void idle();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer* m_timer = nullptr;
    int m_minutes = 15;
};
