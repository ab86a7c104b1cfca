#pragma once
// The one way the program reaches the card. A caller validates and saves on the GUI thread, then
// hands the runner its operation; the runner carries out the rest of a card operation in the
// program's fixed order:
//   1. (GUI thread, at once) bring the Console page of the Output pane to the front;
//   2. (worker) test the reader-connected flag: "The IC Card Reader not connected yet!";
//   3. (worker) reset the card: on failure log "ResetReaderDrive failed,%d\r\n" and show
//      "Reset Reader Drive failed!!";
//   4. (worker) the work, which returns the operation's result;
//   5. (GUI thread) done(result, noticeShown), typically the caller's result box; dropped when
//      the owner is gone. noticeShown tells whether the engine already showed a box of its own
//      for the operation, so that one failure never gets two boxes.
// Steps 3 and 4 hold the engine's card-operation lock, so no other card user comes in between;
// the GUI thread never waits for that lock. Any step can be left out where an operation skips it.
// Operations run one at a time, in the order they were handed over, on the runner's own worker
// thread; boxes asked for on the worker are shown on the GUI thread (the worker waits for them).
// Reader changes (connect, list update, refresh) are operations like any other, so they wait
// for a running operation instead of resetting the card under its secure channel.
//
// One runner exists, owned by the main frame and stopped before the engine's objects go.

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

struct OperationSteps
{
    bool consoleFirst = true;
    bool readerCheck = true;
    bool reset = true;
    // The box of a failed reset (Make Selectable words it without the exclamation marks).
    const char *resetFailureText = "Reset Reader Drive failed!!";
};

inline constexpr OperationSteps kFullOperation{};
// Card life-cycle change, extradition, application state change and the reader changes: none of
// the three steps.
inline constexpr OperationSteps kEngineOnly{false, false, false};

class CardOperationRunner
{
public:
    // readerConnected: step 2's test (any thread).
    explicit CardOperationRunner(std::function<bool()> readerConnected);
    // Stops: operations not yet started are dropped; a running one is waited for (the GUI
    // thread keeps handling the boxes it asks for).
    ~CardOperationRunner();
    CardOperationRunner(const CardOperationRunner &) = delete;
    CardOperationRunner &operator=(const CardOperationRunner &) = delete;

    // done(result, noticeShown): the operation's result and whether the engine showed a box
    // during it.
    template <typename T> using Done = std::function<void(const T &result, bool noticeShown)>;

    // GUI thread. work runs on the worker and returns the operation's result; done runs once on
    // the GUI thread afterwards while owner still exists. Neither runs when a reader or reset
    // step stops the operation.
    template <typename T>
    void Run(QWidget *owner, OperationSteps steps, std::function<T()> work, Done<T> done = {})
    {
        auto result = std::make_shared<std::optional<T>>();
        Job job;
        job.owner = owner;
        job.steps = steps;
        job.work = [work = std::move(work), result] { result->emplace(work()); };
        if (done)
            job.done = [done = std::move(done), result](bool noticeShown) {
                if (result->has_value())
                    done(**result, noticeShown);
            };
        Enqueue(std::move(job));
    }
    // The plain form: an int result (0 for success, as the engine's calls give it).
    void Run(QWidget *owner, OperationSteps steps, std::function<int()> work, Done<int> done = {})
    {
        Run<int>(owner, steps, std::move(work), std::move(done));
    }

    // GUI thread: handles events until every operation handed over so far has finished.
    void WaitIdle();
    // Number of operations queued or running.
    int Pending() const;
    // The owner of the running operation, for boxes the engine asks for (any thread; null when
    // none runs; dereference on the GUI thread only).
    QPointer<QWidget> CurrentOwner() const;

private:
    struct Job
    {
        QPointer<QWidget> owner;
        OperationSteps steps;
        std::function<void()> work;
        std::function<void(bool noticeShown)> done;
    };
    void Enqueue(Job job);
    void WorkerLoop();
    void Execute(Job &job);

    std::function<bool()> m_readerConnected;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Job> m_queue;
    int m_pending = 0;
    bool m_stop = false;
    QPointer<QWidget> m_currentOwner;
    bool m_finished = false;
    std::thread m_worker;
};

// Any thread: shows a box owned by owner (when it still exists, else by the main frame) on the
// GUI thread and returns the button pressed.
QMessageBox::StandardButton ShowBox(QPointer<QWidget> owner, const QString &text,
                                    const QString &caption = {},
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok);
