/*
 * Takes the active script or shell window through Compile and Run. The GUI-thread half saves,
 * checks the kind of the title and copies title, folder and text into members; Start then hands
 * over to one thread, which works from these copies. Results come back through the sink's queue,
 * behind whatever was queued earlier. The busy flag keeps the copies from being changed under the
 * worker: it is set before the thread starts and cleared when the work is done, and commands are
 * refused in between.
 */
#include "app/script_build_workers.h"

#include "app/apdu_log_show_dlg.h"
#include "app/frame_commands.h"
#include "app/output_information_dlg.h"
#include "app/pane_log_sink.h"
#include "app/script_commands.h"
#include "platform/script/script_engine.h"
#include "scripting/editor/editor_text.h"
#include "scripting/shell/shell_host.h"
#include "scripting/shell/shell_script_runner.h"
#include "scripting/ui/child_frame.h"
#include "scripting/ui/quorvane_doc.h"
#include "scripting/ui/quorvane_view.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QThread>

namespace {

constexpr const char *kErrorEnd = "\r\n\r\n";

std::string Utf8(const QString &text)
{
    return text.toStdString();
}

} // namespace

// UpdateEnabling is called once by hand at the end, because subWindowActivated reports only later
// changes.
CScriptBuildWorkers::CScriptBuildWorkers(const Host &host, QObject *parent)
    : QObject(parent), m_host(host), m_output(host.output)
{
    m_host.commands->Enable(FrameCommand::Compile, [this] { OnCompile(); });
    m_host.commands->Enable(FrameCommand::Run, [this] { OnRun(); });
    connect(m_host.mdi, &QMdiArea::subWindowActivated, this, &CScriptBuildWorkers::OnActivated);
    UpdateEnabling();
}

// The worker uses this object's members, and destroying a std::thread that is still joinable ends
// the program, so the thread has to be joined first.
CScriptBuildWorkers::~CScriptBuildWorkers()
{
    Stop();
}

int CScriptBuildWorkers::GetScriptFileKind(const QString &name)
{
    return editor::ScriptFileKind(
        {reinterpret_cast<const char16_t *>(name.utf16()), static_cast<size_t>(name.size())});
}

// title is written only when a window is returned. currentSubWindow still names the window while
// the main window itself is inactive.
CChildFrame *CScriptBuildWorkers::ActiveChild(QString &title) const
{
    auto *child = qobject_cast<CChildFrame *>(m_host.mdi->currentSubWindow());
    if (!child || !child->View())
        return nullptr;
    title = child->windowTitle();
    return child;
}

void CScriptBuildWorkers::OnActivated(QMdiSubWindow *child)
{
    // Save As renames the active window: its new title may change what Compile and Run accept.
    disconnect(m_titleWatch);
    if (child)
        m_titleWatch = connect(child, &QWidget::windowTitleChanged, this,
                               &CScriptBuildWorkers::UpdateEnabling);
    UpdateEnabling();
}

void CScriptBuildWorkers::UpdateEnabling()
{
    QString title;
    // No window counts as kind 0 and disables both; "a.js" gives 1 and enables both, "a.qrvl"
    // gives 2 and enables Run alone.
    const int kind = ActiveChild(title) ? GetScriptFileKind(title) : 0;
    m_host.commands->Action(FrameCommand::Compile)->setEnabled(kind == 1);
    m_host.commands->Action(FrameCommand::Run)->setEnabled(kind == 1 || kind == 2);
}

// Only Start sets the busy flag, so a command that gives up after this call has nothing to reset.
// The worker is given the view's text, not the file saved here.
bool CScriptBuildWorkers::BeginCommand()
{
    if (Busy() || m_stopping)
        return false;
    if (m_host.scriptCommands)
        m_host.scriptCommands->OnFileSave();
    m_output->SetActivePage(COutputInformationDlg::kBuildPage);
    m_output->OnOutputCommand(COutputInformationDlg::kOutputCommandRelayout);
    return true;
}

void CScriptBuildWorkers::AppendBuild(const std::string &text)
{
    // The closure may run after the pane has been destroyed; the QPointer is null by then and the
    // text is dropped.
    QPointer<COutputInformationDlg> output = m_output;
    m_host.sink->Enqueue([output, text] {
        if (output)
            pane_text::AppendAtEnd(output->BuildBox(), QString::fromStdString(text));
    });
}

void CScriptBuildWorkers::SelectPage(int page)
{
    QPointer<COutputInformationDlg> output = m_output;
    m_host.sink->Enqueue([output, page] {
        if (!output)
            return;
        output->SetActivePage(page);
        output->OnOutputCommand(COutputInformationDlg::kOutputCommandRelayout);
    });
}

void CScriptBuildWorkers::Start(void (CScriptBuildWorkers::*worker)())
{
    // The previous worker has cleared the busy flag as its last step: it is ending or ended.
    if (m_worker.joinable())
        m_worker.join();
    // Set before the thread exists, so Busy() already holds when Start returns and a second
    // command can't slip in before the thread gets going.
    m_bScriptBusy = 1;
    m_worker = std::thread([this, worker] {
        (this->*worker)();
        m_bScriptBusy = 0;
    });
}

void CScriptBuildWorkers::OnCompile()
{
    if (!BeginCommand())
        return;
    QString title;
    CChildFrame *child = ActiveChild(title);
    if (!child || title.size() <= 3 || GetScriptFileKind(title) != 1)
        return;
    m_strActiveTitle = Utf8(title);
    // Texts still queued from an earlier run land before the new header.
    m_host.sink->Flush();
    m_output->SetBuildText(QString::fromLatin1(kConfigurationHeader).arg(title) +
                           QString::fromLatin1(kCompiling));
    // Copied on the GUI thread, because the worker must not read the view; later edits don't reach
    // a compile that is under way.
    m_strSourceText = Utf8(child->View()->toPlainText());
    Start(&CScriptBuildWorkers::CompileWorker);
}

void CScriptBuildWorkers::OnRun()
{
    if (!BeginCommand())
        return;
    // What is still queued for the Console and the APDU log goes before they are emptied.
    m_host.sink->Flush();
    m_output->OnClear(m_output->ConsoleBox());
    m_host.apdu->OnClear(true);
    QString title;
    CChildFrame *child = ActiveChild(title);
    if (!child)
        return;
    const int kind = GetScriptFileKind(title);
    if (kind != 1 && kind != 2)
        return;
    m_strActiveTitle = Utf8(title);
    const QString path = child->Document()->Path();
    // The run folder ends in a slash: "/w/a.js" gives "/w/". A document without a path leaves it
    // empty.
    m_strRunDir = path.isEmpty() ? std::string() : Utf8(QFileInfo(path).absolutePath() + '/');
    m_output->SetBuildText(QString::fromLatin1(kConfigurationHeader).arg(title) +
                           QString::fromLatin1(kind == 1 ? kCompiling : kShellRunning));
    QString text = child->View()->toPlainText();
    if (kind == 2) {
        // The editor holds lines, not line ends: the shell file's lines are joined with CR LF,
        // whatever line ends the file had on disk.
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    }
    m_strSourceText = Utf8(text);
    Start(kind == 1 ? &CScriptBuildWorkers::RunWorker : &CScriptBuildWorkers::ShellFileWorker);
}

// The compiled script is dropped on return; what remains is the message and, when the result isn't
// 0, the error text.
void CScriptBuildWorkers::CompileWorker()
{
    CompiledScript compiled;
    std::string message;
    const int result = Compile(m_strActiveTitle, m_strSourceText, compiled, message);
    AppendBuild(message + "\r\n");
    if (result != 0)
        AppendBuild(GetCompileErr() + kErrorEnd);
}

// A failed compile ends here with the Build page still in front. Otherwise the Console page is
// shown for the run, and a result other than 0 brings the Build page back with its error text.
void CScriptBuildWorkers::RunWorker()
{
    CompiledScript compiled;
    std::string message;
    const bool compiledOk = Compile(m_strActiveTitle, m_strSourceText, compiled, message) == 0;
    AppendBuild(message + "\r\n");
    if (!compiledOk) {
        AppendBuild(GetCompileErr() + kErrorEnd);
        return;
    }
    AppendBuild(kTargetRunning);
    SelectPage(COutputInformationDlg::kConsolePage);
    // Emptied so that the compile message can't be printed a second time with the run's.
    message.clear();
    const int result = Running(m_strRunDir, m_strActiveTitle, compiled, message);
    AppendBuild(message + kErrorEnd);
    if (result != 0) {
        AppendBuild(GetCompileErr() + kErrorEnd);
        SelectPage(COutputInformationDlg::kBuildPage);
    }
}

void CScriptBuildWorkers::ShellFileWorker()
{
    RunShellScriptText(m_strSourceText.data(), static_cast<int32_t>(m_strSourceText.size()),
                       [this](const std::string &line) {
                           // Once Stop has begun, the remaining lines are passed over without
                           // being executed.
                           if (m_stopping)
                               return;
                           if (auto host = GetShellHost())
                               host->ExecuteCommandLine(line);
                       });
}

void CScriptBuildWorkers::Stop()
{
    // Set before the loop, since processEvents may deliver another Compile or Run, which
    // BeginCommand must then refuse.
    m_stopping = true;
    // A script that loops never ends by itself: it is interrupted until its worker is done. A run
    // that had not reached the engine yet when an interrupt came is caught by the next one.
    while (Busy()) {
        InterruptRunning();
        // A plain join could wait for ever here, as the worker may itself be waiting for the GUI
        // thread.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    if (m_worker.joinable())
        m_worker.join();
}
