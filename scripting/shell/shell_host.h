#pragma once
// What the command shell asks of the program around it: the APDU Controller pane's log, the Output
// pane's Console page and the pane's command line (for shell files). The application installs one
// host; without a host these requests are dropped (tests, the fuzz target).
//
// Threads: the shell calls the host on the thread that runs a line (a worker); a host returns
// without waiting for the GUI thread, except ExecuteCommandLine, which returns when the line has
// run. SetShellHost may be called from any thread; a host stays alive while a call into it runs.

#include <memory>
#include <string>

class ShellHost
{
public:
    virtual ~ShellHost() = default;
    // Appends text (with its own line ends) to the APDU Controller pane's log.
    virtual void AppendApduLog(const std::string &text) = 0;
    // Brings the Output pane's Console page to the front.
    virtual void ShowConsolePage() = 0;
    // Runs one line exactly as if the user had typed it in the pane; returns when it has run.
    virtual void ExecuteCommandLine(const std::string &line) = 0;
};

// Installs the host (nullptr removes it).
void SetShellHost(std::shared_ptr<ShellHost> host);
std::shared_ptr<ShellHost> GetShellHost();

// Shorthands that do nothing without a host.
void ShellAppendApduLog(const std::string &text);
void ShellShowConsolePage();
