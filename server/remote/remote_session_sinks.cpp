/*
 * Keeps the two process-wide sinks behind a mutex each, so that installing, removing and fetching
 * one from different threads cannot race on the pointer.
 */
#include "server/remote/remote_session_sinks.h"

#include <mutex>

namespace {

// One installed sink: replaced and read under a lock, handed out as a shared reference.
template <class Sink>
class Installed
{
public:
    void Set(std::shared_ptr<Sink> sink)
    {
        std::lock_guard lock(m_mutex);
        // The previous sink's last reference may be released here with m_mutex held, so its
        // destructor must not call Set or Get on this holder.
        m_sink = std::move(sink);
    }
    std::shared_ptr<Sink> Get()
    {
        std::lock_guard lock(m_mutex);
        return m_sink;
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<Sink> m_sink;
};

Installed<RemoteOwnerSink> g_ownerSink;
Installed<RemoteClientWindow> g_clientWindow;

} // namespace

void SetRemoteOwnerSink(std::shared_ptr<RemoteOwnerSink> sink)
{
    g_ownerSink.Set(std::move(sink));
}

std::shared_ptr<RemoteOwnerSink> GetRemoteOwnerSink()
{
    return g_ownerSink.Get();
}

void SetRemoteClientWindow(std::shared_ptr<RemoteClientWindow> window)
{
    g_clientWindow.Set(std::move(window));
}

std::shared_ptr<RemoteClientWindow> GetRemoteClientWindow()
{
    return g_clientWindow.Get();
}
