/*
 * Shows the APDU log and runs the command lines typed under it. The GUI thread only queues a line;
 * WorkerLoop takes it off and ExecuteCommandLine records it, echoes it and passes it to the
 * executor, which for an attached shell is RunShellLine. Text comes back through AppendText, which
 * moves it to the GUI thread. m_queueMutex guards the queue with m_stop and m_busy, m_historyMutex
 * the history, and m_executeMutex lets one line run at a time, whichever thread brings it. Waits
 * on the GUI thread keep handling events, because a running line may itself be waiting for that
 * thread.
 */
#include "app/apdu_log_show_dlg.h"

#include "app/gui_bridge.h"
#include "app/main_frame.h"
#include "app/output_information_dlg.h"
#include "app/pane_log_sink.h"
#include "app/reader_connect.h"
#include "app/reader_view_link.h"
#include "engine/operations/card_operations_lock.h"
#include "engine/settings/system_settings.h"
#include "platform/reader/reader_drive.h"
#include "scripting/shell/card_command_shell.h"
#include "scripting/shell/shell_host.h"
#include "util/hex.h"
#include "util/log.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>
#include <cstring>

namespace {

constexpr const char *kTooLongLine = "quorshell : The command line is longer than 1023 characters";

// The shell's way to the panes.
class PaneShellHost : public ShellHost
{
public:
    // The pointer is not owned. The pane takes this host out in DropShellHost before it goes.
    explicit PaneShellHost(CApduLogShowDlg *pane) : m_pane(pane) {}
    void AppendApduLog(const std::string &text) override { m_pane->AppendText(text); }
    void ShowConsolePage() override
    {
        // Posted because a command line may run on a worker; the output pane is looked up only
        // when the call reaches the GUI thread.
        gui::post([] {
            if (g_pOutputPane)
                g_pOutputPane->ShowConsolePage();
        });
    }
    void ExecuteCommandLine(const std::string &line) override { m_pane->ExecuteCommandLine(line); }

private:
    CApduLogShowDlg *m_pane;
};

// Until done() holds; on the GUI thread the events are handled meanwhile (a worker may be waiting
// for the GUI).
void WaitHandlingEvents(const std::function<bool()> &done)
{
    // Polls: each round handles events for up to about 10 ms, then sleeps 1 ms so that an idle
    // wait does not keep the processor busy. done is called again each round and may have an
    // effect, such as taking a lock.
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

} // namespace

CApduLogShowDlg::CApduLogShowDlg(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ApduController"));
    m_editLog = new QPlainTextEdit(this);
    m_editLog->setObjectName(QStringLiteral("ApduLog"));
    m_editLog->setReadOnly(true);
    m_editLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editLog->setContextMenuPolicy(Qt::NoContextMenu);
    QFont logFont(QStringLiteral("Courier New"));
    logFont.setStyleHint(QFont::Monospace);
    logFont.setPointSizeF(11.25); // 225 twips
    m_editLog->setFont(logFont);
    QPalette pal = m_editLog->palette();
    pal.setColor(QPalette::Text, QColor(0x00, 0x00, 0xFF));
    m_editLog->setPalette(pal);

    m_editCommand = new QLineEdit(this);
    m_editCommand->setObjectName(QStringLiteral("CommandLine"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_editLog, 1);
    layout->addWidget(m_editCommand);

    // Both are watched because a scroll area gets its keys itself but its mouse events through the
    // viewport.
    m_editLog->installEventFilter(this);
    m_editLog->viewport()->installEventFilter(this);
    m_editCommand->installEventFilter(this);
    connect(m_editLog, &QPlainTextEdit::cursorPositionChanged, this,
            [this] { emit caretStatusChanged(pane_text::CaretStatus(m_editLog)); });

    m_szHistory.reserve(kHistoryCapacity);
    m_chooseSavePath = &pane_text::ChooseSavePath;
    // Started last, when the widgets and the history that a command line uses are in place.
    m_worker = std::thread([this] { WorkerLoop(); });
}

CApduLogShowDlg::~CApduLogShowDlg()
{
    StopExecutions();
}

void CApduLogShowDlg::StopExecutions()
{
    {
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep. Lines still waiting are dropped; the one already running is allowed to finish.
        std::lock_guard lock(m_queueMutex);
        m_stop = true;
        m_queue.clear();
    }
    m_queueCv.notify_all();
    if (m_worker.joinable()) {
        // A plain join here could deadlock: the line may be inside gui::send, waiting for this
        // very thread. Once m_busy is false the worker only has to see m_stop and return, so the
        // join below is short.
        if (gui::onGuiThread())
            WaitHandlingEvents([this] {
                std::lock_guard lock(m_queueMutex);
                return !m_busy;
            });
        m_worker.join();
    }
    // A line of a shell file may still run on its own thread.
    std::unique_lock exec(m_executeMutex, std::defer_lock);
    // The poll succeeds by taking the lock, and exec then holds it to the end of the function.
    if (gui::onGuiThread())
        WaitHandlingEvents([&exec] { return exec.try_lock(); });
    else
        exec.lock();
    // Cleared under the execution lock, so no running line loses its shell. A line that arrives
    // later is only recorded and echoed.
    m_executor = nullptr;
    DropShellHost();
}

void CApduLogShowDlg::DropShellHost()
{
    // The global host is reset only if it is still this pane's own; one installed by somebody else
    // since then stays.
    if (m_shellHost && GetShellHost() == m_shellHost)
        SetShellHost(nullptr);
    m_shellHost.reset();
}

void CApduLogShowDlg::AppendLog(const QString &text)
{
    pane_text::AppendAtEnd(m_editLog, text);
}

void CApduLogShowDlg::RunOnGui(std::function<void()> fn)
{
    // A living sink takes the call into its queue, otherwise it is posted. Texts and clears both
    // come this way, so they do not overtake each other by going two routes.
    if (auto sink = m_sink.lock()) {
        sink->Enqueue(std::move(fn));
        return;
    }
    gui::post(std::move(fn));
}

void CApduLogShowDlg::AppendText(const std::string &text)
{
    QPointer<CApduLogShowDlg> self(this);
    // The text is converted to a QString before the call is queued, so the caller's string need
    // not outlive this function. self is tested when the call runs, as the pane may be gone by
    // then.
    RunOnGui([self, t = QString::fromUtf8(text.c_str())] {
        if (self)
            self->AppendLog(t);
    });
}

void CApduLogShowDlg::ClearLogQueued()
{
    QPointer<CApduLogShowDlg> self(this);
    RunOnGui([self] {
        if (self)
            self->m_editLog->clear();
    });
}

void CApduLogShowDlg::SetCommandExecutor(CommandExecutor executor)
{
    // Waits for a running line to finish, so the executor never changes in the middle of one.
    std::lock_guard lock(m_executeMutex);
    m_executor = std::move(executor);
}

void CApduLogShowDlg::AttachCommandShell(CardCommandShell *shell)
{
    if (!shell) {
        // The executor goes first, which waits for a running line; only then is the host that this
        // line might use dropped.
        SetCommandExecutor({});
        DropShellHost();
        return;
    }
    m_shellHost = std::make_shared<PaneShellHost>(this);
    SetShellHost(m_shellHost);
    // The shell is held by plain pointer: it must live until a null shell is attached or
    // StopExecutions has run.
    SetCommandExecutor([shell](CApduLogShowDlg &pane, const std::string &line) {
        pane.RunShellLine(*shell, line);
    });
}

void CApduLogShowDlg::ExecuteCommandLine(const std::string &line)
{
    std::lock_guard exec(m_executeMutex);
    // A longer line is not cut into a different command: it is refused.
    if (line.size() > static_cast<size_t>(kMaxLineLength)) {
        // A refused line enters neither the history nor the echo. A line of exactly kMaxLineLength
        // bytes still runs.
        AppendText(std::string(kTooLongLine) + "\r\n");
        return;
    }
    {
        std::lock_guard lock(m_historyMutex);
        // When full, the oldest line makes room, so the count never passes kHistoryCapacity.
        if (m_nHistoryCount == kHistoryCapacity) {
            m_szHistory.erase(m_szHistory.begin());
            --m_nHistoryCount;
            --m_nHistoryPos;
        }
        m_szHistory.push_back(line);
        // The position points at the line just added, so the next Up brings it back. Example: with
        // 2 lines stored, the new one gets index 2, the position becomes 2 and the count 3.
        m_nHistoryPos = m_nHistoryCount;
        ++m_nHistoryCount;
    }
    // Key values typed in a SET-KEY line stay out of the log unless the user asked for them.
    std::string echo = ShellEchoText(line, false);
    // The setting matters only when the echo differs from the line, that is, when something was
    // masked. The history above keeps the line as typed.
    if (echo != line && SystemSettings().GetShowKeysInTrace())
        echo = line;
    // Echoed before the executor runs, so the command stands above its own output.
    AppendText("-- " + echo + "\r\n");
    if (m_executor)
        m_executor(*this, line);
}

void CApduLogShowDlg::RunShellLine(CardCommandShell &shell, const std::string &line)
{
    // The shell shares the builder, the channels and the reader with every card operation.
    CardOperationLock lock;
    ShellAction action = ShellAction::None;
    std::string apdu;
    uint32_t count = 0;
    std::string error;
    // A nonzero return means the line failed: its error text is shown and action is not looked at.
    if (shell.ExecuteLine(line, action, apdu, count, error) != 0) {
        AppendText(error + "\r\n");
        return;
    }
    // The shell only names what is to be done with the log or the reader; the pane carries it out
    // here, still under the card-operation lock.
    switch (action) {
    case ShellAction::ClearLog:
        ClearLogQueued();
        break;
    case ShellAction::ConnectReader:
        ConnectSelectedReader();
        break;
    case ShellAction::SendApdu:
        SendShellApdu(apdu, count);
        break;
    case ShellAction::Done:
    case ShellAction::None:
        break;
    }
}

void CApduLogShowDlg::ConnectSelectedReader()
{
    QString name;
    bool remote = false;
    bool throughView = false;
    // The widgets may be read only on the GUI thread. gui::send waits for the call, so the locals
    // captured by reference are filled when it returns.
    gui::send([&] {
        CMainFrame *frame = g_pMainFrame;
        if (!frame)
            return;
        name = frame->ReaderCombo()->currentText();
        // Entries of reader type 0 (the local icon) are local readers.
        remote = frame->ReaderCombo()->currentData().toInt() != 0;
        // An open reader view takes over the connect. Without a chosen reader there is nothing to
        // hand it, and the name test below reports that.
        IReaderSettingView *view = name.isEmpty() ? nullptr : frame->ReaderSettingView();
        if (!view)
            return;
        throughView = true;
        QMdiSubWindow *previous = frame->MdiArea()->activeSubWindow();
        view->SelectReader(name);
        view->StartConnect(true);
        // The window that was active before goes back to the front, maximized, in case the view's
        // connect brought another one forward.
        if (previous) {
            frame->MdiArea()->setActiveSubWindow(previous);
            previous->showMaximized();
        }
    });
    // Also true when there is no main frame, since the name was then never set.
    if (name.isEmpty()) {
        AppendText("quorshell : Not any reader to connect\r\n");
        return;
    }
    if (throughView)
        return; // the view connects on its own worker and reports by itself

    // The limit counts bytes of the local encoding, and one is left for the closing zero: at most
    // kReaderNameSize - 1 bytes of the name are used.
    const QByteArray nameBytes = name.toLocal8Bit().left(kReaderNameSize - 1);
    AppendText("quorshell : Connect card with reader '" + nameBytes.toStdString() + "'\r\n");
    // The line runs under the card-operation lock: the connect is one card operation among the
    // others; its result goes to the reader session on the GUI thread.
    const ReaderConnectResult result = ConnectReader(nameBytes.toStdString(), remote);
    // Converted back from the shortened bytes, so the session records the name that was really
    // used for connecting.
    const QString connected = QString::fromLocal8Bit(nameBytes);
    // Applied before the result is tested, so the reader session learns of a failed connect too.
    gui::send([&] {
        if (g_pMainFrame)
            g_pMainFrame->Reader().ApplyConnect(connected, result);
    });
    if (result.code != 0) {
        AppendText("quorshell : Connect card failed\r\n");
        OutputLog("Connect Card failed!\r\n");
        return;
    }
    AppendText("quorshell : Connect card Successful\r\n");
    LogReaderConnect("Connect reader Successful", "", nameBytes.toStdString(), result);
}

void CApduLogShowDlg::SendShellApdu(const std::string &apdu, uint32_t count)
{
    if (!g_pMainFrame || !g_pMainFrame->Reader().IsConnectedFlag()) {
        AppendText("quorshell : Not connected to a card, reset card first!\r\n");
        return;
    }
    const std::vector<uint8_t> command = FromHex(apdu);
    // Sends the same command count times; 0 sends nothing. The buffers are new in each round, so
    // no answer shows remains of the one before. The first failed send ends the loop, and the
    // remaining repeats are not tried.
    for (uint32_t i = 0; i < count; ++i) {
        // The reader's log callback shows the command and the answer.
        uint8_t response[kResponseBufferSize] = {};
        uint32_t responseLength = 0;
        uint8_t sw[2] = {};
        if (SendAPDU(command.data(), static_cast<uint32_t>(command.size()), response,
                     &responseLength, sw) != 0) {
            char message[kErrorMsgSize] = {};
            GetErrorMsg(message);
            AppendText(std::string("quorshell : Send APDU failed, ") + message + "\r\n");
            return;
        }
    }
}

void CApduLogShowDlg::SubmitCommandLine()
{
    const std::string line = m_editCommand->text().toStdString();
    // Cleared at once, so the next line can be typed while this one waits or runs.
    m_editCommand->clear();
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(line);
    }
    m_queueCv.notify_all();
}

void CApduLogShowDlg::WorkerLoop()
{
    std::unique_lock lock(m_queueMutex);
    for (;;) {
        // m_stop is tested before the queue, so a stop wins over lines still waiting.
        m_queueCv.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            return;
        std::string line = std::move(m_queue.front());
        m_queue.pop_front();
        // Set before the lock is released. Otherwise a waiter could find the queue empty and
        // m_busy false while this line was about to run.
        m_busy = true;
        // The line runs unlocked, so further lines can be queued and waiters can test the state
        // meanwhile.
        lock.unlock();
        ExecuteCommandLine(line);
        lock.lock();
        m_busy = false;
        // WaitIdle sleeps on the same condition variable and has to be woken when the last line is
        // done.
        m_queueCv.notify_all();
    }
}

void CApduLogShowDlg::WaitIdle()
{
    // Must be called with m_queueMutex held. A stop also counts as idle, because the queue will
    // not be worked off any more. Lines passed directly to ExecuteCommandLine by other threads are
    // not counted.
    auto idle = [this] { return m_stop || (m_queue.empty() && !m_busy); };
    if (gui::onGuiThread()) {
        WaitHandlingEvents([&] {
            std::lock_guard lock(m_queueMutex);
            return idle();
        });
        return;
    }
    std::unique_lock lock(m_queueMutex);
    m_queueCv.wait(lock, idle);
}

QString CApduLogShowDlg::RecallHistory(bool backward)
{
    QString text;
    bool set = false;
    {
        std::lock_guard lock(m_historyMutex);
        if (backward) {
            if (m_nHistoryPos >= 0) {
                text = m_nHistoryPos < m_nHistoryCount
                           ? QString::fromStdString(m_szHistory[m_nHistoryPos])
                           : QString();
                set = true;
                if (m_nHistoryPos != 0)
                    --m_nHistoryPos;
            }
        } else if (m_nHistoryPos >= m_nHistoryCount - 1) {
            set = true;
        } else {
            ++m_nHistoryPos;
            text = QString::fromStdString(m_szHistory[m_nHistoryPos]);
            set = true;
        }
    }
    if (set) {
        m_editCommand->setText(text);
        // Puts the caret behind the recalled text without selecting it, so typing goes on at its
        // end.
        m_editCommand->end(false);
    }
    return m_editCommand->text();
}

void CApduLogShowDlg::OnClear(bool logHasFocus)
{
    if (logHasFocus)
        m_editLog->clear();
}

bool CApduLogShowDlg::OnSave()
{
    // An empty log is refused before the user is asked for a path. An empty path from the chooser,
    // as after a cancel, gives false as well.
    if (m_editLog->toPlainText().isEmpty())
        return false;
    const QString path = m_chooseSavePath(this, QStringLiteral("ApduLog.txt"));
    if (path.isEmpty())
        return false;
    return pane_text::WriteBoxText(m_editLog, path);
}

QString CApduLogShowDlg::LogText() const
{
    return m_editLog->toPlainText();
}

int CApduLogShowDlg::HistoryCount() const
{
    std::lock_guard lock(m_historyMutex);
    return m_nHistoryCount;
}

std::vector<std::string> CApduLogShowDlg::History() const
{
    // The caller gets a copy made under the lock, so it can read the lines while a worker adds
    // more.
    std::lock_guard lock(m_historyMutex);
    return m_szHistory;
}

bool CApduLogShowDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editCommand && event->type() == QEvent::KeyPress) {
        // The handled keys stop here; all others go on to the line edit as normal typing.
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            SubmitCommandLine();
            return true;
        case Qt::Key_Up:
            RecallHistory(true);
            return true;
        case Qt::Key_Down:
            RecallHistory(false);
            return true;
        default:
            return false;
        }
    }
    if (watched == m_editLog || watched == m_editLog->viewport()) {
        if (event->type() == QEvent::KeyPress) {
            // Swallowed in the log, so that these keys do not travel up to a window that would act
            // on them.
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
                return true;
        }
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            m_editLog->setFocus();
            QMenu menu(this);
            QAction *clear = menu.addAction(QStringLiteral("clear"));
            QAction *save = menu.addAction(QStringLiteral("save"));
            // exec returns null when the menu is dismissed, and then neither branch runs. The
            // press is consumed either way, so the log's own mouse handling does not see it.
            QAction *chosen =
                menu.exec(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
            if (chosen == clear)
                OnClear(true);
            else if (chosen == save)
                OnSave();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
