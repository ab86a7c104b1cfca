/*
 * Runs each function on its own thread, recorded in a list node that the thread marks as done
 * under the mutex. The list matters: its nodes keep their address when others are erased or
 * spliced, so the pointer held by the thread stays valid.
 */
#include "app/worker_group.h"

#include "app/gui_bridge.h"

#include <QCoreApplication>
#include <QThread>

void WorkerGroup::start(std::function<void()> fn)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->done) {
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
    m_workers.emplace_back();
    Worker *w = &m_workers.back();
    w->thread = std::thread([this, w, fn = std::move(fn)] {
        fn();
        std::lock_guard inner(m_mutex);
        w->done = true;
    });
}

void WorkerGroup::joinAll()
{
    std::list<Worker> workers;
    {
        std::lock_guard lock(m_mutex);
        // Moved out so that the lock is free while waiting; a worker needs it to mark itself done.
        // From here running() no longer counts these threads.
        workers.splice(workers.end(), m_workers);
    }
    if (gui::onGuiThread()) {
        const auto allDone = [&] {
            std::lock_guard lock(m_mutex);
            for (const auto &w : workers)
                if (!w.done)
                    return false;
            return true;
        };
        while (!allDone()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(1);
        }
    }
    for (auto &w : workers)
        if (w.thread.joinable())
            w.thread.join();
}

int WorkerGroup::running() const
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const auto &w : m_workers)
        n += w.done ? 0 : 1;
    return n;
}
