#include "util/log.h"

#include "util/clock.h"
#include "util/hex.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

constexpr size_t kConsoleBuffer = 102400; // at most 102,399 characters per text
constexpr size_t kApduBuffer = 10240;     // at most 10,239 characters, stamp included

std::mutex g_sinkMutex;
std::shared_ptr<LogSink> g_sink;

// One lock per channel: setting the text and handing it to the sink is one step, so the texts of
// different threads never interleave and a thread's texts arrive in the order it wrote them.
std::mutex g_consoleMutex;
std::mutex g_apduMutex;

std::shared_ptr<LogSink> CurrentSink()
{
    std::lock_guard lock(g_sinkMutex);
    return g_sink;
}

// printf into a text of at most limit - 1 characters, behind prefix.
std::string FormatLimited(size_t limit, const std::string &prefix, const char *format, va_list args)
{
    std::string text = prefix;
    if (text.size() >= limit - 1) {
        text.resize(limit - 1);
        return text;
    }
    size_t room = limit - text.size(); // bytes left, terminator included
    char small[1024];
    va_list copy;
    va_copy(copy, args);
    int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0)
        return text;
    if (static_cast<size_t>(needed) < sizeof small) {
        text.append(small, std::min(static_cast<size_t>(needed), room - 1));
        return text;
    }
    std::vector<char> big(std::min(static_cast<size_t>(needed) + 1, room));
    std::vsnprintf(big.data(), big.size(), format, args);
    text.append(big.data(), big.size() - 1);
    return text;
}

void Deliver(LogChannel channel, std::mutex &channelMutex, const std::string &text)
{
    std::lock_guard lock(channelMutex);
    std::shared_ptr<LogSink> sink = CurrentSink();
    if (sink)
        sink->Write(channel, text);
}

thread_local ConsoleCapture *t_capture = nullptr;

} // namespace

void CaptureConsoleText(const std::string &text)
{
    for (ConsoleCapture *c = t_capture; c != nullptr; c = c->m_outer)
        c->m_text += text;
}

ConsoleCapture::ConsoleCapture() : m_outer(t_capture)
{
    t_capture = this;
}

ConsoleCapture::~ConsoleCapture()
{
    t_capture = m_outer;
}

std::string ConsoleCapture::LastLine() const
{
    size_t end = m_text.size();
    while (end > 0) {
        const size_t start = m_text.find_last_of("\r\n", end - 1);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        const std::string line = m_text.substr(from, end - from);
        if (line.find_first_not_of(" \t") != std::string::npos)
            return line;
        if (start == std::string::npos)
            break;
        end = start;
    }
    return {};
}

void SetLogSink(std::shared_ptr<LogSink> sink)
{
    // Taking both channel locks makes the change wait for texts being delivered to the old sink.
    std::scoped_lock channels(g_consoleMutex, g_apduMutex);
    std::lock_guard lock(g_sinkMutex);
    g_sink = std::move(sink);
}

void OutputLog(const char *format, ...)
{
    if (!CurrentSink() && t_capture == nullptr)
        return;
    va_list args;
    va_start(args, format);
    std::string text = FormatLimited(kConsoleBuffer, std::string(), format, args);
    va_end(args);
    CaptureConsoleText(text);
    Deliver(LogChannel::Console, g_consoleMutex, text);
}

void ApduLogCallback(const char *format, ...)
{
    if (!CurrentSink())
        return;
    LocalTime t = GetLocalTime();
    char stamp[100];
    std::snprintf(stamp, sizeof stamp, "%02u-%02u-%02u %02u:%02u:%02u:%02u ", t.year, t.month,
                  t.day, t.hour, t.minute, t.second, t.milliseconds);
    va_list args;
    va_start(args, format);
    std::string text = FormatLimited(kApduBuffer, stamp, format, args);
    va_end(args);
    Deliver(LogChannel::Apdu, g_apduMutex, text);
}

void OutputHexLog(const char *label, const uint8_t *bytes, int length)
{
    std::string hex;
    BytesToHexStdString(bytes, length, hex);
    OutputLog("%s%s", label != nullptr ? label : "", hex.c_str());
}

void OutputHex(const uint8_t *bytes, int length)
{
    if (length <= 0)
        return;
    std::string hex;
    BytesToHexStdString(bytes, length, hex);
    OutputLog("%s", hex.c_str());
}
