// Compile and Run of the Build menu on script and shell windows: the file kinds, the Build page's
// texts, the busy flag, the page shown after a run, shell files run line by line into the APDU
// Controller pane, and closing the program while a script loops.
#include "app_fixture.h"

#include "app/apdu_log_show_dlg.h"
#include "app/main_frame.h"
#include "app/output_information_dlg.h"
#include "app/quorvane_app.h"
#include "app/script_build_workers.h"
#include "app/script_commands.h"
#include "platform/script/script_engine.h"
#include "scripting/ui/child_frame.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>

#include <mutex>
#include <string>
#include <vector>

namespace {

struct KindCase
{
    const char *name;
    int kind;
};

class ScriptFileKindTest : public ::testing::TestWithParam<KindCase>
{
};

TEST_P(ScriptFileKindTest, GoesByTheTextAfterTheLastDot)
{
    EXPECT_EQ(CMainFrame::GetScriptFileKind(QString::fromUtf8(GetParam().name)), GetParam().kind);
}

// Wholly lower or wholly upper case counts, so "a.JS" gives 1 but the mixed "a.Js" gives 0. ".js"
// also gives 0, since nothing stands before its dot, and "b.js.txt" is judged by "txt" alone.
INSTANTIATE_TEST_SUITE_P(Names, ScriptFileKindTest,
                         ::testing::Values(KindCase{"a.js", 1}, KindCase{"a.JS", 1},
                                           KindCase{"a.Js", 0}, KindCase{".js", 0},
                                           KindCase{"noext", 0}, KindCase{"a.b.js", 1},
                                           KindCase{"b.QRVL", 2}, KindCase{"b.qrvl", 2},
                                           KindCase{"b.js.txt", 0}));

class BuildWorkersTest : public AppFrameTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(m_files.isValid());
        ASSERT_NO_FATAL_FAILURE(StartApp());
        // These pointers come from the frame of this start; a test that calls StartApp again has
        // to fetch them again.
        m_workers = m_frame->BuildWorkers();
        m_output = m_frame->OutputPane();
    }
    // Writes the file and opens it in a window of its kind, which becomes the active one.
    CChildFrame *Open(const QString &name, const QByteArray &content)
    {
        const QString path = m_files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        // Closing writes out QFile's buffer, so the content is on disk before OpenFile reads it.
        f.close();
        const auto kind = CMainFrame::GetScriptFileKind(name) == 2 ? CScriptCommands::kShell
                                                                   : CScriptCommands::kScript;
        return m_frame->ScriptCommands()->OpenFile(path, kind);
    }
    // Waits until the worker has ended and its queued texts are shown.
    bool WaitDone()
    {
        // The busy flag can clear while texts posted by the worker are still in the GUI thread's
        // queue, so the events are processed after the wait. The second round delivers what the
        // handlers of the first one posted. Returns false when five seconds pass with the worker
        // still busy.
        const bool done = WaitFor([this] { return !m_workers->Busy(); });
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return done;
    }
    static QString Header(const char *title)
    {
        return QStringLiteral("--------------------Configuration: Quorvane - %1 "
                              "--------------------\n\n")
            .arg(QString::fromLatin1(title));
    }
    QString Build() const { return m_output->BuildText(); }

    QTemporaryDir m_files;
    CScriptBuildWorkers *m_workers = nullptr;
    COutputInformationDlg *m_output = nullptr;
};

TEST_F(BuildWorkersTest, CompileOfAGoodScriptReportsNoErrorOnTheBuildPage)
{
    // The missing semicolon after the first line is legal JavaScript, and the upper-case extension
    // must still count as a script.
    ASSERT_TRUE(Open(QStringLiteral("good.JS"), "var a = 1\nPrint(\"compiled only\")\n"));
    // Brings the other page to the front first, so the page check below proves that Compile
    // switched to Build.
    m_output->SetActivePage(COutputInformationDlg::kConsolePage);
    m_frame->Action(CMainFrame::Command::Compile)->trigger();
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(Build(), Header("good.JS") + "The script is compiling...\n\ngood.JS - 0 error(s)\n");
    EXPECT_EQ(m_output->ActivePage(), COutputInformationDlg::kBuildPage);
    // Compiling runs nothing.
    EXPECT_FALSE(m_output->ConsoleText().contains(QLatin1String("compiled only")));
}

TEST_F(BuildWorkersTest, CompileOfABadScriptAddsTheErrorWithItsLine)
{
    ASSERT_TRUE(Open(QStringLiteral("bad.js"), "var a = 1;\nvar = ;\n"));
    m_frame->Action(CMainFrame::Command::Compile)->trigger();
    ASSERT_TRUE(WaitDone());
    const QString build = Build();
    EXPECT_TRUE(build.startsWith(Header("bad.js") +
                                 "The script is compiling...\n\nbad.js - 1 error(s)\n"
                                 "bad.js(2) : error : SyntaxError"))
        << build.toStdString();
    EXPECT_TRUE(build.endsWith(QLatin1String("\n\n")));
}

TEST_F(BuildWorkersTest, GoodRunLeavesTheConsoleInFrontWithThePrintedLines)
{
    ASSERT_TRUE(Open(QStringLiteral("run.js"), "Print(\"first\");\nPrint(\"second\");\n"));
    m_frame->Action(CMainFrame::Command::Run)->trigger();
    ASSERT_TRUE(WaitDone());
    // Run compiles first, so the page holds two reports: the compile result, then the run result,
    // which ends with an extra empty line.
    EXPECT_EQ(Build(), Header("run.js") +
                           "The script is compiling...\n\nrun.js - 0 error(s)\n"
                           "The target of compiled is running...\n\nrun.js - 0 error(s)\n\n");
    EXPECT_EQ(m_output->ActivePage(), COutputInformationDlg::kConsolePage);
    const QString console = m_output->ConsoleText();
    EXPECT_LT(console.indexOf(QLatin1String("first")), console.indexOf(QLatin1String("second")));
    // indexOf gives -1 for missing text, which would satisfy the comparison above if "first" were
    // not printed; this line rules that out.
    EXPECT_GE(console.indexOf(QLatin1String("first")), 0);
}

TEST_F(BuildWorkersTest, FailedRunBringsTheBuildPageBackWithTheRuntimeError)
{
    ASSERT_TRUE(Open(QStringLiteral("fail.js"), "Print(\"before\");\nnoSuchFunction();\n"));
    m_frame->Action(CMainFrame::Command::Run)->trigger();
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(m_output->ActivePage(), COutputInformationDlg::kBuildPage);
    const QString build = Build();
    EXPECT_TRUE(build.contains(QLatin1String("The target of compiled is running...\n\n"
                                             "fail.js - 1 error(s)\n\n"
                                             "fail.js(2) : runtime error : ")))
        << build.toStdString();
    EXPECT_TRUE(m_output->ConsoleText().contains(QLatin1String("before")));
}

TEST_F(BuildWorkersTest, RunOfAScriptThatDoesNotCompileRunsNothing)
{
    // The first line is valid by itself; it must still not print, because the file is compiled as
    // a whole before a run.
    ASSERT_TRUE(Open(QStringLiteral("syntax.js"), "Print(\"never\");\nvar = ;\n"));
    m_frame->Action(CMainFrame::Command::Run)->trigger();
    ASSERT_TRUE(WaitDone());
    EXPECT_FALSE(Build().contains(QLatin1String("The target of compiled is running")));
    EXPECT_TRUE(Build().contains(QLatin1String("syntax.js(2) : error : ")));
    EXPECT_EQ(m_output->ActivePage(), COutputInformationDlg::kBuildPage);
    EXPECT_FALSE(m_output->ConsoleText().contains(QLatin1String("never")));
}

TEST_F(BuildWorkersTest, CommandsWhileAScriptRunsAreIgnored)
{
    ASSERT_TRUE(Open(QStringLiteral("loop.js"), "Print(\"looping\");\nwhile (true) {}\n"));
    m_frame->Action(CMainFrame::Command::Run)->trigger();
    // The printed text proves that the script has reached its loop or is about to, and that no
    // more output will come to disturb the texts saved below.
    ASSERT_TRUE(
        WaitFor([this] { return m_output->ConsoleText().contains(QLatin1String("looping")); }));
    ASSERT_TRUE(m_workers->Busy());
    // The new window becomes the active one, so a command that was not ignored would act on
    // other.js and change the saved texts.
    ASSERT_TRUE(Open(QStringLiteral("other.js"), "Print(\"other\");\n"));
    const QString build = Build();
    const QString console = m_output->ConsoleText();
    const int page = m_output->ActivePage();
    // Called on the workers directly, as triggering a disabled action would do nothing and leave
    // their own busy check untested.
    m_workers->OnRun();
    m_workers->OnCompile();
    QCoreApplication::processEvents();
    EXPECT_EQ(Build(), build);
    EXPECT_EQ(m_output->ConsoleText(), console);
    EXPECT_EQ(m_output->ActivePage(), page);
    // The loop is stopped as a run failure.
    while (m_workers->Busy()) {
        // Asks again on each pass until the worker has ended, and processes events so that its
        // queued work can go on meanwhile.
        InterruptRunning();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(WaitDone());
    // The line named is wherever the interrupt caught the script.
    EXPECT_TRUE(Build().endsWith(QLatin1String(") : runtime error : the script was stopped\n\n")))
        << Build().toStdString();
    EXPECT_FALSE(m_output->ConsoleText().contains(QLatin1String("other")));
}

TEST_F(BuildWorkersTest, ShellFileRunEmptiesThePanesThenRunsItsLinesInOrder)
{
    std::mutex mutex;
    std::vector<std::string> lines;
    // The executor may be called outside the GUI thread, so the list is filled under a mutex.
    m_frame->ApduPane()->SetCommandExecutor([&](CApduLogShowDlg &, const std::string &line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    });
    m_output->OnAppendConsole(QStringLiteral("old console text\r\n"));
    m_frame->ApduPane()->AppendLog(QStringLiteral("old apdu text\r\n"));
    // LF line ends on disk: the editor holds lines, so each one still runs alone.
    ASSERT_TRUE(Open(QStringLiteral("card.qrvl"),
                     "# a comment\nselect A000000003000000\n\n\tauth\t-sl cmac\nget-status\n"));
    m_frame->Action(CMainFrame::Command::Run)->trigger();
    ASSERT_TRUE(WaitDone());
    // The worker's end does not show that the pane has finished its commands, so lines is read
    // after this wait.
    m_frame->ApduPane()->WaitIdle();
    QCoreApplication::processEvents();
    // The comment and the empty line are dropped, and tabs turn into single spaces with none left
    // in front: "\tauth\t-sl cmac" arrives as "auth -sl cmac".
    EXPECT_EQ(lines,
              (std::vector<std::string>{"select A000000003000000", "auth -sl cmac", "get-status"}));
    EXPECT_EQ(Build(), Header("card.qrvl") + "The shell is running...\n\n");
    EXPECT_FALSE(m_output->ConsoleText().contains(QLatin1String("old console text")));
    // The comparison covers the whole log, so it also fails if "old apdu text" is still there.
    EXPECT_EQ(m_frame->ApduPane()->LogText(),
              QStringLiteral("-- select A000000003000000\n-- auth -sl cmac\n-- get-status\n"));
    // A shell file is run, never compiled.
    EXPECT_FALSE(m_frame->Action(CMainFrame::Command::Compile)->isEnabled());
    EXPECT_TRUE(m_frame->Action(CMainFrame::Command::Run)->isEnabled());
}

TEST_F(BuildWorkersTest, ClosingTheWindowStopsALoopingScript)
{
    WriteSysConfig("[Terminal_Paramerter]\r\nisNormalExit=0\r\n");
    // Answers the question about quitting, so that close() does not wait for a user.
    m_frame->SetQuitConfirmer([] { return true; });
    ASSERT_TRUE(Open(QStringLiteral("forever.js"), "for (;;) { var x = 1; }\n"));
    m_frame->Action(CMainFrame::Command::Run)->trigger();
    ASSERT_TRUE(WaitFor([this] { return m_workers->Busy(); }));
    EXPECT_TRUE(m_frame->close());
    // Checked without processing events in between: close() itself must stop the script and wait
    // for its worker.
    EXPECT_FALSE(m_workers->Busy());
}

} // namespace
