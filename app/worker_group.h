#pragma once
// Threads that cannot outlive their owner: start() runs a function on a new thread; the
// destructor (or joinAll) waits for every thread still running. Finished threads are reaped on the
// next start(). Thread-safe. Waiting on the GUI thread keeps handling its events, so a worker
// that waits for the GUI (gui::send, the busy popup) can finish.

#include <functional>
#include <list>
#include <mutex>
#include <thread>

class WorkerGroup
{
public:
    WorkerGroup() = default;
    WorkerGroup(const WorkerGroup &) = delete;
    WorkerGroup &operator=(const WorkerGroup &) = delete;
    ~WorkerGroup() { joinAll(); }

    void start(std::function<void()> fn);
    void joinAll();
    // Number of threads still running.
    int running() const;

private:
    struct Worker
    {
        std::thread thread;
        bool done = false;
    };
    mutable std::mutex m_mutex;
    std::list<Worker> m_workers;
};
