#include "server/remote/remote_session_sinks.h"

#include <mutex>

namespace {

std::mutex g_sinkMutex;
std::shared_ptr<RemoteOwnerSink> g_ownerSink;
std::shared_ptr<RemoteClientWindow> g_clientWindow;

} // namespace

void SetRemoteOwnerSink(std::shared_ptr<RemoteOwnerSink> sink)
{
    std::lock_guard lock(g_sinkMutex);
    g_ownerSink = std::move(sink);
}

std::shared_ptr<RemoteOwnerSink> GetRemoteOwnerSink()
{
    std::lock_guard lock(g_sinkMutex);
    return g_ownerSink;
}

void SetRemoteClientWindow(std::shared_ptr<RemoteClientWindow> window)
{
    std::lock_guard lock(g_sinkMutex);
    g_clientWindow = std::move(window);
}

std::shared_ptr<RemoteClientWindow> GetRemoteClientWindow()
{
    std::lock_guard lock(g_sinkMutex);
    return g_clientWindow;
}
