#pragma once
// The workers of one window: each runs on the window's own WorkerGroup and hands its result back
// through the reply it is given, which runs the result on the GUI thread only while the window is
// open. Close() (called when the window closes, and by the destructor) drops every result from
// then on and waits for the workers, so nothing touches a closed window and no worker outlives it;
// workers started after Close serve the window shown again. Start, Close and Running are called on
// the GUI thread; a reply from the worker.

#include "app/worker_group.h"

#include <atomic>
#include <functional>
#include <memory>

class WindowWorkers
{
public:
    // Queues apply for the GUI thread; dropped once the window has closed.
    using Reply = std::function<void(std::function<void()> apply)>;

    WindowWorkers() = default;
    WindowWorkers(const WindowWorkers &) = delete;
    WindowWorkers &operator=(const WindowWorkers &) = delete;
    ~WindowWorkers() { Close(); }

    void Start(std::function<void(const Reply &reply)> work);
    void Close();
    int Running() const { return m_group.running(); }

private:
    std::shared_ptr<std::atomic<bool>> m_open = std::make_shared<std::atomic<bool>>(true);
    WorkerGroup m_group;
};
