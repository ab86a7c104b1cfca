/*
 * Supplies the local time in parts and as a compact stamp, from either an installed source or the
 * system clock. GetLocalTimeStamp goes through GetLocalTime, so a replaced source also changes the
 * stamps.
 */
#include "util/clock.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

std::mutex g_sourceMutex;
LocalTimeSource g_source;

LocalTime SystemLocalTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    localtime_r(&now.tv_sec, &parts);
    LocalTime t;
    // tm counts years from 1900 and months from 0.
    t.year = static_cast<unsigned>(parts.tm_year + 1900);
    t.month = static_cast<unsigned>(parts.tm_mon + 1);
    t.day = static_cast<unsigned>(parts.tm_mday);
    t.hour = static_cast<unsigned>(parts.tm_hour);
    t.minute = static_cast<unsigned>(parts.tm_min);
    t.second = static_cast<unsigned>(parts.tm_sec);
    t.milliseconds = static_cast<unsigned>(now.tv_nsec / 1000000);
    return t;
}

} // namespace

LocalTime GetLocalTime()
{
    LocalTimeSource source;
    {
        // The source is copied under the lock and called after it is released; a source that calls
        // back into these functions would otherwise deadlock.
        std::lock_guard lock(g_sourceMutex);
        source = g_source;
    }
    return source ? source() : SystemLocalTime();
}

void SetLocalTimeSource(LocalTimeSource source)
{
    std::lock_guard lock(g_sourceMutex);
    g_source = std::move(source);
}

char *GetLocalTimeStamp(char *out)
{
    LocalTime t = GetLocalTime();
    std::snprintf(out, 18, "%02u%02u%02u%02u%02u%02u%02u", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.milliseconds);
    return out;
}
