#pragma once
// A sink that keeps every text in memory, for tests. Install it with LogCapture::Install().

#include "util/log.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class LogCapture : public LogSink
{
public:
    // Creates a capture and installs it as the process's sink; the destructor of the returned
    // guard's owner does not uninstall it, call SetLogSink(nullptr) when done.
    static std::shared_ptr<LogCapture> Install();

    void Write(LogChannel channel, const std::string &text) override;

    std::string Console() const;                  // all console texts joined
    std::string Apdu() const;                     // all APDU texts joined
    std::vector<std::string> ConsoleTexts() const; // one entry per OutputLog call
    std::vector<std::string> ApduTexts() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_console;
    std::vector<std::string> m_apdu;
};
