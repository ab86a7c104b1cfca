#pragma once
// Collects the lines the driver reports through its APDU log function.

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

inline std::mutex g_apduLinesMutex;
inline std::vector<std::string> g_apduLines;

inline void CaptureApduLine(const char *format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard lock(g_apduLinesMutex);
    g_apduLines.emplace_back(text);
}
