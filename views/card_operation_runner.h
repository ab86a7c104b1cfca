#pragma once
// The one way the views reach the card. A view validates and saves on the GUI thread, then hands
// the runner its operation; the runner carries out the rest of a card operation in the program's
// fixed order:
//   1. (GUI thread, at once) bring the Console page of the Output pane to the front;
//   2. (worker) test the reader-connected flag: "The IC Card Reader not connected yet!";
//   3. (worker) reset the card: on failure log "ResetReaderDrive failed,%d\r\n" and show
//      "Reset Reader Drive failed!!";
//   4. (worker) the engine call;
//   5. (GUI thread) the view's result handling, typically its result box; skipped when the view
//      is gone. It learns whether the engine already showed a box of its own for the operation,
//      so that one failure never gets two boxes.
// Steps 3 and 4 hold the engine's card-operation lock, so no other card user comes in between.
// Any step can be left out where an operation skips it. Operations run one at a time, in the
// order they were handed over, on the runner's own worker thread; boxes asked for on the worker
// are shown on the GUI thread (the worker waits for them). The runner is created by
// AttachCardViews and stopped by DetachCardViews before the engine's objects go.

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace views {

struct OperationSteps
{
    bool consoleFirst = true;
    bool readerCheck = true;
    bool reset = true;
};

inline constexpr OperationSteps kFullOperation{};
// Card life-cycle change, extradition and application state change: none of the three steps.
inline constexpr OperationSteps kEngineOnly{false, false, false};

class CardOperationRunner
{
public:
    CardOperationRunner();
    // Stops: operations not yet started are dropped; a running one is waited for (the GUI
    // thread keeps handling the boxes it asks for).
    ~CardOperationRunner();
    CardOperationRunner(const CardOperationRunner &) = delete;
    CardOperationRunner &operator=(const CardOperationRunner &) = delete;

    // done(result, noticeShown): the operation's result and whether the engine showed a box
    // during it.
    using Done = std::function<void(int result, bool noticeShown)>;

    // GUI thread. work runs on the worker and returns the operation's result; done runs on the
    // GUI thread afterwards while owner still exists. Neither runs when a reader or reset step
    // stops the operation.
    void Run(QWidget *owner, OperationSteps steps, std::function<int()> work, Done done = {});

    // GUI thread: handles events until every operation handed over so far has finished.
    void WaitIdle();
    // Number of operations queued or running.
    int Pending() const;
    // The owner of the running operation, for boxes the engine asks for (any thread; null when
    // none runs; dereference on the GUI thread only).
    QPointer<QWidget> CurrentOwner() const;

    // The runner of the attached views (null before AttachCardViews and after DetachCardViews).
    static CardOperationRunner *Current();
    static void SetCurrent(CardOperationRunner *runner);

private:
    struct Job
    {
        QPointer<QWidget> owner;
        OperationSteps steps;
        std::function<int()> work;
        Done done;
    };
    void WorkerLoop();
    void Execute(Job &job);

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Job> m_queue;
    int m_pending = 0;
    bool m_stop = false;
    QPointer<QWidget> m_currentOwner;
    bool m_finished = false;
    std::thread m_worker;
};

// Any thread: shows a box owned by owner (when it still exists) on the GUI thread and returns the
// button pressed.
QMessageBox::StandardButton ShowBox(QPointer<QWidget> owner, const QString &text,
                                    const QString &caption = {},
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok);

} // namespace views
