#pragma once
// The APDU Controller pane: a read-only, time-stamped log of the reader's APDU traffic and of the
// commands typed here, above a one-line command line with a history of the last 1000 lines.
// Enter hands the line to the command executor on the pane's worker thread; lines run one at a
// time, in the order they were entered (shell files run through ExecuteCommandLine too).
// With the command shell attached, each line runs through it under the card-operation lock on the
// thread that executes the line (never the GUI thread), and the pane carries out what the shell
// asks: clear the log, connect the reader, send an APDU.

#include <QString>
#include <QWidget>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CardCommandShell;
class QLineEdit;
class QPlainTextEdit;
class PaneLogSink;
class ShellHost;

class CApduLogShowDlg : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHistoryCapacity = 1000;
    static constexpr int kMaxLineLength = 1023;

    explicit CApduLogShowDlg(QWidget *parent = nullptr);
    ~CApduLogShowDlg() override;

    // GUI thread: appends text (with its own line ends) and keeps the view at the bottom.
    void AppendLog(const QString &text);
    // Any thread: appends text after everything logged before it.
    void AppendText(const std::string &text);
    // Any thread: empties the log after everything logged before it.
    void ClearLogQueued();

    // Records the line in the history, echoes "-- <line>" (SET-KEY key values masked unless
    // [System] ShowKeysInTrace=1) and hands it to the executor. A line over kMaxLineLength
    // characters is refused with a message and neither recorded nor run. Any thread; executions
    // never overlap.
    void ExecuteCommandLine(const std::string &line);
    // What runs a command line; none until the command shell is attached.
    using CommandExecutor = std::function<void(CApduLogShowDlg &pane, const std::string &line)>;
    void SetCommandExecutor(CommandExecutor executor);
    // Attaches the command shell (nullptr detaches it): it becomes the executor, and the shell's
    // host (its APDU-log lines, the Console page, shell files) is this pane. GUI thread.
    void AttachCommandShell(CardCommandShell *shell);
    // Stops the worker, detaches the shell and waits for a running line, handling GUI events
    // meanwhile; later lines are dropped. Called before the engine's objects go. GUI thread.
    void StopExecutions();

    // Enter on the command line: takes and empties it and queues the line for the worker.
    void SubmitCommandLine();
    // Up (backward) and Down (forward) through the history; returns the text now in the line.
    QString RecallHistory(bool backward);
    // Blocks until every queued line has run (tests, shut-down); on the GUI thread it handles
    // events meanwhile, since a line may wait for the GUI.
    void WaitIdle();

    // Context-menu commands. Clear empties the log only when asked for the log itself.
    void OnClear(bool logHasFocus);
    bool OnSave();

    QPlainTextEdit *LogBox() const { return m_editLog; }
    QLineEdit *CommandLine() const { return m_editCommand; }
    QString LogText() const;
    int HistoryCount() const;
    std::vector<std::string> History() const;

    // The sink that orders queued updates with the log lines; set by the main frame.
    void SetSink(std::weak_ptr<PaneLogSink> sink) { m_sink = std::move(sink); }

    using SavePathChooser = std::function<QString(QWidget *parent, const QString &defaultName)>;
    void SetSavePathChooser(SavePathChooser chooser) { m_chooseSavePath = std::move(chooser); }

signals:
    void caretStatusChanged(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void WorkerLoop();
    void RunOnGui(std::function<void()> fn);
    // One line through the shell and the pane's part of its action, under the card-operation lock.
    void RunShellLine(CardCommandShell &shell, const std::string &line);
    // Action 3: connects the reader of the main frame's reader box and resets the card with
    // ConnectReader (app/reader_connect.h) and hands the result to the frame's reader session;
    // through an open reader settings view its own connect is started instead (not awaited).
    void ConnectSelectedReader();
    // Action 4: sends the APDU text count times when a card is connected.
    void SendShellApdu(const std::string &apdu, uint32_t count);
    // Removes this pane's shell host (if it is the installed one).
    void DropShellHost();

    QPlainTextEdit *m_editLog = nullptr;
    QLineEdit *m_editCommand = nullptr;
    SavePathChooser m_chooseSavePath;
    std::weak_ptr<PaneLogSink> m_sink;

    mutable std::mutex m_historyMutex;
    std::vector<std::string> m_szHistory;
    int m_nHistoryCount = 0;
    int m_nHistoryPos = 0;

    std::mutex m_executeMutex; // one execution at a time
    CommandExecutor m_executor;
    std::shared_ptr<ShellHost> m_shellHost;

    std::mutex m_queueMutex;
    std::condition_variable m_queueCv;
    std::deque<std::string> m_queue;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_worker;
};
