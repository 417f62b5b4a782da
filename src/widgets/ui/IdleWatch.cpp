#include "IdleWatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <algorithm>

namespace {

std::chrono::milliseconds g_minute = TIdleWatch::kMinute;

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

TIdleWatch::TIdleWatch(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &TIdleWatch::idle);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

TIdleWatch::~TIdleWatch() = default;

void TIdleWatch::SetMinuteLength(std::chrono::milliseconds length)
{
    g_minute = length;
}

void TIdleWatch::setPeriodMinutes(int minutes)
{
    m_minutes = std::max(1, minutes);
    if (m_timer->isActive())
        start();
}

void TIdleWatch::start()
{
    m_timer->start(g_minute * m_minutes);
}

void TIdleWatch::stop()
{
    m_timer->stop();
}

bool TIdleWatch::isActive() const
{
    return m_timer->isActive();
}

bool TIdleWatch::eventFilter(QObject* watched, QEvent* event)
{
    // Only counted afresh, never started: a stopped watch stays stopped.
    if (m_timer->isActive() && IsInput(event->type()))
        m_timer->start();
    return QObject::eventFilter(watched, event);
}
