/*
 * Keeps one process-wide host behind a mutex; callers copy the shared_ptr under the lock and call
 * the host after releasing it, so replacing it cannot destroy it mid-call.
 */
#include "scripting/shell/shell_host.h"

#include <mutex>

namespace {

// A local static is created on first use, whatever the initialisation order.
std::mutex &HostMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ShellHost> &HostSlot()
{
    static std::shared_ptr<ShellHost> host;
    return host;
}

} // namespace

void SetShellHost(std::shared_ptr<ShellHost> host)
{
    std::lock_guard lock(HostMutex());
    HostSlot() = std::move(host);
}

std::shared_ptr<ShellHost> GetShellHost()
{
    std::lock_guard lock(HostMutex());
    return HostSlot();
}

void ShellAppendApduLog(const std::string &text)
{
    if (auto host = GetShellHost())
        host->AppendApduLog(text);
}

void ShellShowConsolePage()
{
    if (auto host = GetShellHost())
        host->ShowConsolePage();
}
