/*
 * Runs one line through a shell and gathers its outcome in a single value, and records what a
 * shell asks of its host. A test sets the recording host, lets the code under test call it, and
 * then reads back the log text, the page count and the lines. One mutex guards all three, so calls
 * may come from another thread while the test reads.
 */
#pragma once
// What the shell tests share: one line run through a shell with its outputs, and a host that
// records what the shell asks of the panes.

#include "scripting/shell/card_command_shell.h"
#include "scripting/shell/shell_host.h"

#include <mutex>
#include <string>
#include <vector>

namespace shelltest {

struct LineResult
{
    uint32_t result = 0;
    ShellAction action = ShellAction::None;
    std::string apdu;
    uint32_t count = 0;
    std::string error;
};

// The outputs start from the defaults in LineResult, so a field the shell leaves alone reads as
// None, 0 or empty.
inline LineResult Execute(CardCommandShell &shell, const std::string &line)
{
    LineResult r;
    r.result = shell.ExecuteLine(line, r.action, r.apdu, r.count, r.error);
    return r;
}

class RecordingHost : public ShellHost
{
public:
    void AppendApduLog(const std::string &text) override
    {
        std::lock_guard lock(m_mutex);
        m_apduLog += text;
    }
    void ShowConsolePage() override
    {
        std::lock_guard lock(m_mutex);
        ++m_consoleShown;
    }
    void ExecuteCommandLine(const std::string &line) override
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(line);
    }
    std::string ApduLog() const
    {
        std::lock_guard lock(m_mutex);
        return m_apduLog;
    }
    int ConsoleShown() const
    {
        std::lock_guard lock(m_mutex);
        return m_consoleShown;
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    // Mutable because the const readers lock it too; they return copies, which stay valid after
    // the lock is released.
    mutable std::mutex m_mutex;
    std::string m_apduLog;
    int m_consoleShown = 0;
    std::vector<std::string> m_lines;
};

} // namespace shelltest
