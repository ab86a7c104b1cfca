/*
 * Carries card operations from the GUI thread to a single worker thread and their results back.
 * Run queues a job, WorkerLoop takes jobs in order and Execute performs the steps, going through
 * gui::send whenever widgets or application state are involved. The mutex guards the queue, the
 * pending count, the current owner and the two stop flags, and is not held while a job executes. A
 * job stays counted until its done handler has returned, which is what WaitIdle waits for.
 */
#include "views/card_operation_runner.h"

#include "app/gui_bridge.h"
#include "app/main_frame.h"
#include "app/message_box.h"
#include "app/quorvane_app.h"
#include "engine/operations/card_operations_lock.h"
#include "engine/operations/card_operations_notice.h"
#include "platform/reader/reader_drive.h"
#include "util/log.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cstdint>

namespace views {

namespace {

// Accessed without the mutex, and it does not keep the runner alive.
std::atomic<CardOperationRunner *> g_runner{nullptr};

bool ReaderConnected()
{
    // The lambda writes to this local by reference, so the code relies on gui::send returning only
    // after the lambda has run. A missing application object counts as not connected.
    bool connected = false;
    gui::send([&connected] {
        CQuorvaneApp *app = theApp();
        connected = app && app->m_bReaderConnected != 0;
    });
    return connected;
}

} // namespace

QMessageBox::StandardButton ShowBox(QPointer<QWidget> owner, const QString &text,
                                    const QString &caption, QMessageBox::StandardButtons buttons)
{
    QMessageBox::StandardButton pressed = QMessageBox::NoButton;
    gui::send([&] {
        // The owner is looked up on the GUI thread just before use, so it cannot be destroyed
        // between the test and the call. The main frame stands in for an owner that is gone.
        QWidget *parent = owner.data();
        if (!parent)
            parent = g_pMainFrame;
        pressed = msgbox::Show(parent, text, caption, buttons);
    });
    return pressed;
}

CardOperationRunner::CardOperationRunner()
{
    // Started in the constructor body, when all the members that WorkerLoop uses are initialised.
    m_worker = std::thread([this] { WorkerLoop(); });
}

CardOperationRunner::~CardOperationRunner()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        // Only dropped jobs are subtracted; the worker takes off the running one itself. With one
        // running and three queued, the count goes from 4 to 1.
        m_pending -= static_cast<int>(m_queue.size());
        m_queue.clear();
    }
    m_cv.notify_all();
    // A running operation may be waiting for the GUI thread (a box, a control update).
    if (gui::onGuiThread()) {
        // Joining at once would deadlock if the worker sat in gui::send, so events are handled
        // until the worker reports its end.
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (m_finished)
                    break;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(1);
        }
    }
    if (m_worker.joinable())
        m_worker.join();
    // Clears the current runner only if it is still this one, leaving a successor in place.
    CardOperationRunner *self = this;
    g_runner.compare_exchange_strong(self, nullptr);
}

void CardOperationRunner::Run(QWidget *owner, OperationSteps steps, std::function<int()> work,
                              Done done)
{
    if (steps.consoleFirst)
        ShowConsolePage();
    {
        std::lock_guard lock(m_mutex);
        // Once stopping, the job is dropped silently: neither work nor done is called.
        if (m_stop)
            return;
        m_queue.push_back(Job{QPointer<QWidget>(owner), steps, std::move(work), std::move(done)});
        ++m_pending;
    }
    m_cv.notify_all();
}

// Must not be called from a done handler: that job is still counted while its handler runs, so the
// loop would never end. Jobs queued during the wait prolong it.
void CardOperationRunner::WaitIdle()
{
    while (Pending() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
}

int CardOperationRunner::Pending() const
{
    std::lock_guard lock(m_mutex);
    return m_pending;
}

QPointer<QWidget> CardOperationRunner::CurrentOwner() const
{
    std::lock_guard lock(m_mutex);
    return m_currentOwner;
}

CardOperationRunner *CardOperationRunner::Current()
{
    return g_runner.load();
}

void CardOperationRunner::SetCurrent(CardOperationRunner *runner)
{
    g_runner.store(runner);
}

void CardOperationRunner::WorkerLoop()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            // An empty queue after the wait can only mean stopping, as the destructor sets m_stop
            // and clears the queue under one lock.
            if (m_queue.empty())
                break; // stopping
            job = std::move(m_queue.front());
            m_queue.pop_front();
            m_currentOwner = job.owner;
        }
        Execute(job);
        std::lock_guard lock(m_mutex);
        m_currentOwner = nullptr;
        --m_pending;
    }
    std::lock_guard lock(m_mutex);
    m_finished = true;
}

void CardOperationRunner::Execute(Job &job)
{
    if (job.steps.readerCheck && !ReaderConnected()) {
        ShowBox(job.owner, QStringLiteral("The IC Card Reader not connected yet!"));
        return;
    }
    int result = 0;
    bool noticeShown = false;
    {
        // The reset and the engine call are one card operation for every other card user.
        CardOperationLock lock;
        // Cleared and read back under the same lock, so the flag speaks for this operation alone.
        // A flag left from an earlier one would suppress this operation's failure box.
        ClearOperationNoticeShown();
        if (job.steps.reset) {
            uint8_t atr[kAtrBufferSize] = {};
            uint32_t atrLength = 0;
            const int rc = ResetReaderDrive(1, atr, &atrLength);
            if (rc != 0) {
                OutputLog("ResetReaderDrive failed,%d\r\n", rc);
                ShowBox(job.owner, QStringLiteral("Reset Reader Drive failed!!"));
                return;
            }
        }
        if (job.work)
            result = job.work();
        noticeShown = OperationNoticeShown();
    }
    if (!job.done)
        return;
    // Sent after the card lock is released, so done does not run while the worker holds it. The
    // owner is tested on the GUI thread; one passed as null counts as gone, and done is skipped.
    gui::send([&job, result, noticeShown] {
        if (job.owner)
            job.done(result, noticeShown);
    });
}

} // namespace views
