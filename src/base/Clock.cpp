/*
 * Answers "now" from the system clock, or from the instant stored by SetFixedClock while that
 * instant is valid, converted to UTC or local time.
 */
#include "Clock.h"

namespace paramconfig {

namespace {
QDateTime g_fixed;
}

QDateTime NowUtc()
{
    return g_fixed.isValid() ? g_fixed.toUTC() : QDateTime::currentDateTimeUtc();
}

QDateTime NowLocal()
{
    return g_fixed.isValid() ? g_fixed.toLocalTime() : QDateTime::currentDateTime();
}

void SetFixedClock(const QDateTime& instant)
{
    g_fixed = instant;
}

} // namespace paramconfig
