/*
 * Emits idle() when a single-shot timer, armed for the period times a shared minute length, runs
 * out. An event filter on the application restarts a running timer on each input event, so only an
 * unbroken quiet stretch fires it; input never starts a stopped timer.
 */
#include "IdleWatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <algorithm>

namespace {

// Shared by all watches and read only in start(); a restart by input reuses the interval the timer
// already has.
std::chrono::milliseconds g_minute = IdleWatch::kMinute;

bool IsInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
        return true;
    default:
        return false;
    }
}

} // namespace

IdleWatch::IdleWatch(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &IdleWatch::idle);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

IdleWatch::~IdleWatch() = default;

void IdleWatch::SetMinuteLength(std::chrono::milliseconds length)
{
    g_minute = length;
}

void IdleWatch::setPeriodMinutes(int minutes)
{
    // Zero or negative counts become one, so the timer never gets a zero interval.
    m_minutes = std::max(1, minutes);
    if (m_timer->isActive())
        start();
}

void IdleWatch::start()
{
    m_timer->start(g_minute * m_minutes);
}

void IdleWatch::stop()
{
    m_timer->stop();
}

bool IdleWatch::isActive() const
{
    return m_timer->isActive();
}

bool IdleWatch::eventFilter(QObject* watched, QEvent* event)
{
    // Only counted afresh, never started: a stopped watch stays stopped.
    if (m_timer->isActive() && IsInput(event->type()))
        m_timer->start();
    return QObject::eventFilter(watched, event);
}
