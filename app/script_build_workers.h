#pragma once
// The Build menu's Compile (Ctrl+F7) and Run (F5) on the active script or shell window. Each saves
// the document, writes a header into the Output pane's Build page and hands the work to one worker
// thread: Compile compiles a script (.js); Run compiles and runs a script, or runs a shell file
// (.qrvl) line by line through the APDU Controller pane. One busy flag lets one worker run at a
// time; a command given while it is set is ignored.
//
// The workers never touch a widget: their Build-page appends and page switches are queued through
// the log sink, so they keep their place among the Console lines the script logs and no text is
// lost. Stop (closing the main window) interrupts a running script until its worker has ended and
// ends a shell file after its current line.
//
// Commands, UpdateEnabling and Stop run on the GUI thread.

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class CApduLogShowDlg;
class CChildFrame;
class COutputInformationDlg;
class CScriptCommands;
class FrameCommands;
class PaneLogSink;
class QMdiArea;
class QMdiSubWindow;

class CScriptBuildWorkers : public QObject
{
    Q_OBJECT
public:
    // The Build page's texts.
    static constexpr const char *kConfigurationHeader =
        "--------------------Configuration: Quorvane - %1 --------------------\r\n\r\n";
    static constexpr const char *kCompiling = "The script is compiling...\r\n\r\n";
    static constexpr const char *kShellRunning = "The shell is running...\r\n\r\n";
    static constexpr const char *kTargetRunning = "The target of compiled is running...\r\n\r\n";

    struct Host
    {
        QMdiArea *mdi = nullptr;
        FrameCommands *commands = nullptr;
        CScriptCommands *scriptCommands = nullptr; // saves the active document
        COutputInformationDlg *output = nullptr;
        CApduLogShowDlg *apdu = nullptr;
        std::shared_ptr<PaneLogSink> sink;
    };

    // Attaches Compile and Run to the frame's commands.
    CScriptBuildWorkers(const Host &host, QObject *parent);
    ~CScriptBuildWorkers() override;

    // 1 when the text after the last "." is exactly "js" or "JS", 2 for "qrvl" or "QRVL", else 0
    // (also without a "." or when the name starts with it).
    static int GetScriptFileKind(const QString &name);

    void OnCompile();
    void OnRun();
    bool Busy() const { return m_bScriptBusy.load() != 0; }
    // Interrupts a running script, ends a shell file after its current line and joins the worker,
    // handling GUI events meanwhile (a shell line may wait for the GUI). Later commands are
    // ignored.
    void Stop();

    // Compile: the active window is a script; Run: a script or shell window.
    void UpdateEnabling();

private:
    // The active script or shell window and its title, or null.
    CChildFrame *ActiveChild(QString &title) const;
    // The steps both commands begin with: false while busy; else saves the active document and
    // brings the Build page to the front.
    bool BeginCommand();
    void Start(void (CScriptBuildWorkers::*worker)());
    void CompileWorker();
    void RunWorker();
    void ShellFileWorker();
    // Queued behind every log text written before.
    void AppendBuild(const std::string &text);
    void SelectPage(int page);
    void OnActivated(QMdiSubWindow *child);

    Host m_host;
    QPointer<COutputInformationDlg> m_output;
    std::atomic<int> m_bScriptBusy{0};
    std::atomic<bool> m_stopping{false};
    std::thread m_worker;
    // Set before a worker starts, read by it; unchanged while it runs.
    std::string m_strRunDir;
    std::string m_strActiveTitle;
    std::string m_strSourceText;
    QMetaObject::Connection m_titleWatch;
};
