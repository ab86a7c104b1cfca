#pragma once
// Local time for log stamps and messages, with a replaceable source so tests can fix the clock.

#include <functional>

struct LocalTime {
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milliseconds = 0;
};

using LocalTimeSource = std::function<LocalTime()>;

// The current local time from the installed source (the system clock by default).
LocalTime GetLocalTime();
// Installs a source; an empty function restores the system clock. Not for use while other threads
// read the time.
void SetLocalTimeSource(LocalTimeSource source);

// "%02u" x 7 of year, month, day, hour, minute, second, milliseconds, no separators: 16 or 17
// characters. out needs 18 bytes; returns out.
char *GetLocalTimeStamp(char *out);
