/*
 * Collects log texts in two lists, one per channel. Write and the readers take the same mutex, and
 * the readers return copies, so a test can look at the texts while other threads still log.
 */
#include "util/log_capture.h"

std::shared_ptr<LogCapture> LogCapture::Install()
{
    auto capture = std::make_shared<LogCapture>();
    // The logger shares ownership, so the capture outlives the caller's pointer until another sink
    // is set.
    SetLogSink(capture);
    return capture;
}

void LogCapture::Write(LogChannel channel, const std::string &text)
{
    std::lock_guard lock(m_mutex);
    (channel == LogChannel::Console ? m_console : m_apdu).push_back(text);
}

std::string LogCapture::Console() const
{
    std::lock_guard lock(m_mutex);
    std::string all;
    for (const auto &text : m_console)
        all += text;
    return all;
}

std::string LogCapture::Apdu() const
{
    std::lock_guard lock(m_mutex);
    std::string all;
    for (const auto &text : m_apdu)
        all += text;
    return all;
}

std::vector<std::string> LogCapture::ConsoleTexts() const
{
    std::lock_guard lock(m_mutex);
    return m_console;
}

std::vector<std::string> LogCapture::ApduTexts() const
{
    std::lock_guard lock(m_mutex);
    return m_apdu;
}

void LogCapture::Clear()
{
    std::lock_guard lock(m_mutex);
    m_console.clear();
    m_apdu.clear();
}
