/*
 * Runs card operations one by one on a single worker thread and brings their boxes and results
 * back to the GUI thread. Enqueue adds a job under m_mutex and wakes WorkerLoop, which takes the
 * oldest job and passes it to Execute. m_pending covers queued and running jobs, so WaitIdle can
 * poll it while events keep flowing. The destructor drops queued jobs, then waits for the running
 * one.
 */
#include "app/card_operation_runner.h"

#include "app/gui_bridge.h"
#include "app/main_frame.h"
#include "app/message_box.h"
#include "engine/operations/card_operations_lock.h"
#include "engine/operations/card_operations_notice.h"
#include "platform/reader/reader_drive.h"
#include "util/log.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdint>

QMessageBox::StandardButton ShowBox(QPointer<QWidget> owner, const QString &text,
                                    const QString &caption, QMessageBox::StandardButtons buttons)
{
    QMessageBox::StandardButton pressed = QMessageBox::NoButton;
    // The lambda writes to pressed by reference, so this relies on send returning only after the
    // box has closed.
    gui::send([&] {
        QWidget *parent = owner.data();
        if (!parent)
            parent = g_pMainFrame;
        pressed = msgbox::Show(parent, text, caption, buttons);
    });
    return pressed;
}

CardOperationRunner::CardOperationRunner(std::function<bool()> readerConnected)
    : m_readerConnected(std::move(readerConnected))
{
    m_worker = std::thread([this] { WorkerLoop(); });
}

CardOperationRunner::~CardOperationRunner()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        // Dropped jobs leave the count here: with one running and two queued, m_pending goes from
        // 3 to 1, and the worker removes the last.
        m_pending -= static_cast<int>(m_queue.size());
        m_queue.clear();
    }
    m_cv.notify_all();
    // A running operation may be waiting for the GUI thread (a box, a control update).
    if (gui::onGuiThread()) {
        // Joining straight away would deadlock if the operation is waiting for this thread, so
        // events are handled until the worker sets m_finished.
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
}

void CardOperationRunner::Enqueue(Job job)
{
    if (job.steps.consoleFirst)
        ShowConsolePage();
    {
        std::lock_guard lock(m_mutex);
        if (m_stop)
            return;
        m_queue.push_back(std::move(job));
        ++m_pending;
    }
    m_cv.notify_all();
}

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

void CardOperationRunner::WorkerLoop()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            // The wait ends with an empty queue only when stopping.
            if (m_queue.empty())
                break; // stopping
            job = std::move(m_queue.front());
            m_queue.pop_front();
            m_currentOwner = job.owner;
        }
        Execute(job);
        std::lock_guard lock(m_mutex);
        m_currentOwner = nullptr;
        // Counted down after Execute returns, so an idle runner has also finished the done
        // callback.
        --m_pending;
    }
    std::lock_guard lock(m_mutex);
    m_finished = true;
}

void CardOperationRunner::Execute(Job &job)
{
    // An unset test counts as not connected.
    if (job.steps.readerCheck && !(m_readerConnected && m_readerConnected())) {
        ShowBox(job.owner, QStringLiteral("The IC Card Reader not connected yet!"));
        return;
    }
    bool noticeShown = false;
    {
        // The reset and the engine call are one card operation for every other card user.
        CardOperationLock lock;
        ClearOperationNoticeShown();
        if (job.steps.reset) {
            uint8_t atr[kAtrBufferSize] = {};
            uint32_t atrLength = 0;
            // A failed reset ends the job without calling work or done; its box is shown while the
            // card lock is still held.
            const int rc = ResetReaderDrive(1, atr, &atrLength);
            if (rc != 0) {
                OutputLog("ResetReaderDrive failed,%d\r\n", rc);
                ShowBox(job.owner, QString::fromLatin1(job.steps.resetFailureText));
                return;
            }
        }
        if (job.work)
            job.work();
        // Read before the lock is released, since the next operation clears the flag.
        noticeShown = OperationNoticeShown();
    }
    if (!job.done)
        return;
    // The owner is tested on the GUI thread, where widgets are destroyed, so it cannot vanish
    // between the test and the call.
    gui::send([&job, noticeShown] {
        if (job.owner)
            job.done(noticeShown);
    });
}
