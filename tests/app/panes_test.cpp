// The Output and APDU Controller panes: clear, save, caret status, the command-line history.
#include "app_fixture.h"

#include "app/apdu_log_show_dlg.h"
#include "app/output_information_dlg.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <atomic>
#include <thread>

namespace {

// Drives the Output pane and the APDU pane as bare widgets, with no main frame around them. Save
// tests replace the file dialog by a chooser that records the offered name and answers with a path
// under m_home, then read the written file back. Command lines enter the APDU pane either through
// the text field and SubmitCommandLine, where WaitIdle must follow before results are read, or
// straight through ExecuteCommandLine, which another thread may call. Both ways feed one history
// and one executor.
class PanesTest : public AppTest
{
protected:
    // Opens without text mode, so line endings reach the comparison as stored. A failed open is
    // reported but does not end the test; the caller then compares an empty string.
    QString ReadFile(const QString &path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromLocal8Bit(f.readAll());
    }
};

TEST_F(PanesTest, SaveWritesTheChosenBoxUnderItsDefaultName)
{
    COutputInformationDlg pane;
    QString offered;
    pane.SetSavePathChooser([&](QWidget *, const QString &name) {
        offered = name;
        return m_home.filePath(name);
    });
    // The texts go in with \r\n, while the files are expected to hold a bare \n: "compiled\r\n" is
    // saved as "compiled\n".
    pane.SetBuildText(QStringLiteral("compiled\r\n"));
    pane.OnAppendConsole(QStringLiteral("line one\r\n"));
    pane.OnAppendConsole(QStringLiteral("line two\r\n"));

    EXPECT_TRUE(pane.OnSave(pane.BuildBox()));
    EXPECT_EQ(offered, QStringLiteral("Build.txt"));
    EXPECT_EQ(ReadFile(m_home.filePath(QStringLiteral("Build.txt"))), QStringLiteral("compiled\n"));
    EXPECT_TRUE(pane.OnSave(pane.ConsoleBox()));
    EXPECT_EQ(offered, QStringLiteral("Log.txt"));
    EXPECT_EQ(ReadFile(m_home.filePath(QStringLiteral("Log.txt"))),
              QStringLiteral("line one\nline two\n"));
}

TEST_F(PanesTest, SaveOfAnEmptyBoxOrWithoutABoxOpensNoDialog)
{
    COutputInformationDlg pane;
    int asked = 0;
    // The counter shows whether a path was asked for; the false result of OnSave alone would not
    // tell a refusal before the dialog from one after it.
    pane.SetSavePathChooser([&](QWidget *, const QString &) {
        ++asked;
        return QString();
    });
    EXPECT_FALSE(pane.OnSave(pane.ConsoleBox()));
    EXPECT_FALSE(pane.OnSave(nullptr));
    EXPECT_EQ(asked, 0);
}

TEST_F(PanesTest, ClearEmptiesOnlyTheChosenBox)
{
    COutputInformationDlg pane;
    pane.SetBuildText(QStringLiteral("b"));
    pane.OnAppendConsole(QStringLiteral("c"));
    pane.OnClear(nullptr);
    EXPECT_EQ(pane.BuildText(), QStringLiteral("b"));
    EXPECT_EQ(pane.ConsoleText(), QStringLiteral("c"));
    pane.OnClear(pane.ConsoleBox());
    EXPECT_EQ(pane.ConsoleText(), QString());
    EXPECT_EQ(pane.BuildText(), QStringLiteral("b"));
}

TEST_F(PanesTest, ConsolePageComesToTheFrontAndOtherCommandsDoNothing)
{
    COutputInformationDlg pane;
    // Starting on the build page gives the later switch to the console page something to change.
    pane.SetActivePage(COutputInformationDlg::kBuildPage);
    EXPECT_EQ(pane.OnOutputCommand(3), 0);
    EXPECT_EQ(pane.ActivePage(), COutputInformationDlg::kBuildPage);
    pane.ShowConsolePage();
    EXPECT_EQ(pane.ActivePage(), COutputInformationDlg::kConsolePage);
}

TEST_F(PanesTest, CaretStatusCountsLinesAndColumnsFromOne)
{
    COutputInformationDlg pane;
    pane.OnAppendConsole(QStringLiteral("ab\r\ncd\r\n"));
    QTextCursor cursor = pane.ConsoleBox()->textCursor();
    cursor.setPosition(0);
    pane.ConsoleBox()->setTextCursor(cursor);
    EXPECT_EQ(pane_text::CaretStatus(pane.ConsoleBox()), QStringLiteral("Ln:1,Col:1,Sel:0"));
    cursor.setPosition(4);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    pane.ConsoleBox()->setTextCursor(cursor);
    EXPECT_EQ(pane_text::CaretStatus(pane.ConsoleBox()), QStringLiteral("Ln:2,Col:2,Sel:1"));
}

class ApduPaneTest : public AppTest
{
protected:
    void Run(CApduLogShowDlg &pane, const std::string &line)
    {
        pane.CommandLine()->setText(QString::fromStdString(line));
        pane.SubmitCommandLine();
        pane.WaitIdle();
    }
};

TEST_F(ApduPaneTest, UpAndDownWalkTheHistory)
{
    CApduLogShowDlg pane;
    for (const char *line : {"A", "B", "C"})
        Run(pane, line);
    // Each step: the direction, then the text the command line holds afterwards.
    const std::pair<bool, const char *> steps[] = {{true, "C"}, {true, "B"},  {true, "A"},
                                                   {true, "A"}, {false, "B"}, {false, "C"},
                                                   {false, ""}};
    // Four steps back over three lines: the fourth stays on "A" instead of wrapping round. Going
    // forward passes "B" and "C", and one step beyond the newest line gives an empty text.
    for (const auto &[backward, expected] : steps)
        EXPECT_EQ(pane.RecallHistory(backward), QString::fromLatin1(expected));
}

TEST_F(ApduPaneTest, DownRightAfterTheFirstUpShowsTheNewestAgain)
{
    CApduLogShowDlg pane;
    for (const char *line : {"A", "B", "C"})
        Run(pane, line);
    EXPECT_EQ(pane.RecallHistory(true), QStringLiteral("C"));
    // After a single Up the first Down repeats "C"; it takes a second Down to reach the empty
    // line.
    EXPECT_EQ(pane.RecallHistory(false), QStringLiteral("C"));
    EXPECT_EQ(pane.RecallHistory(false), QString());
}

TEST_F(ApduPaneTest, WithoutHistoryUpAndDownGiveAnEmptyLine)
{
    CApduLogShowDlg pane;
    pane.CommandLine()->setText(QStringLiteral("typed"));
    EXPECT_EQ(pane.RecallHistory(true), QString());
    // Typed text is put back so that Down starts from the same state as Up, whatever the first
    // call left in the field.
    pane.CommandLine()->setText(QStringLiteral("typed"));
    EXPECT_EQ(pane.RecallHistory(false), QString());
}

TEST_F(ApduPaneTest, AnEmptyLineIsRecordedAndEchoed)
{
    CApduLogShowDlg pane;
    Run(pane, "");
    EXPECT_EQ(pane.HistoryCount(), 1);
    EXPECT_TRUE(WaitFor([&] { return pane.LogText() == QStringLiteral("-- \n"); }))
        << pane.LogText().toStdString();
}

TEST_F(ApduPaneTest, TheHistoryKeepsTheNewestThousandLines)
{
    CApduLogShowDlg pane;
    // One line more than the limit: "0" drops out, so the history runs from "1" to "1000". It is
    // read without WaitIdle, which relies on each line being recorded when ExecuteCommandLine
    // returns.
    for (int i = 0; i < 1001; ++i)
        pane.ExecuteCommandLine(std::to_string(i));
    const auto history = pane.History();
    ASSERT_EQ(history.size(), 1000u);
    EXPECT_EQ(history.front(), "1");
    EXPECT_EQ(history.back(), "1000");
    EXPECT_EQ(pane.RecallHistory(true), QStringLiteral("1000"));
}

TEST_F(ApduPaneTest, LinesRunOneAtATimeInTheOrderEntered)
{
    CApduLogShowDlg pane;
    std::vector<std::string> ran;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    pane.SetCommandExecutor([&](CApduLogShowDlg &, const std::string &line) {
        // fetch_add returns the count before the addition, so anything but 0 means another line is
        // still running. The sleep below widens the time in which an overlap would show.
        if (inside.fetch_add(1) != 0)
            overlapped = true;
        QThread::msleep(1);
        ran.push_back(line);
        inside.fetch_sub(1);
    });
    std::thread shellFile([&] {
        for (int i = 0; i < 20; ++i)
            pane.ExecuteCommandLine("file " + std::to_string(i));
    });
    for (int i = 0; i < 20; ++i) {
        pane.CommandLine()->setText(QString::number(i));
        pane.SubmitCommandLine();
    }
    // The join comes first so that no further file lines can arrive; WaitIdle then lets the typed
    // ones finish. Before both are done, ran may still be growing.
    shellFile.join();
    pane.WaitIdle();
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(ran.size(), 40u);
    // The two sources may mix in any way, so each has its own counter: "file 3" must be the fourth
    // file line, however many typed lines ran in between.
    int typed = 0, file = 0;
    for (const std::string &line : ran) {
        if (line.rfind("file ", 0) == 0)
            EXPECT_EQ(line, "file " + std::to_string(file++));
        else
            EXPECT_EQ(line, std::to_string(typed++));
    }
}

TEST_F(ApduPaneTest, SaveOffersApduLogAndClearNeedsTheLog)
{
    CApduLogShowDlg pane;
    QString offered;
    pane.SetSavePathChooser([&](QWidget *, const QString &name) {
        offered = name;
        return m_home.filePath(name);
    });
    pane.AppendLog(QStringLiteral("2017-12-29 09:05:03:07  ==> 00A40400\r\n"));
    EXPECT_TRUE(pane.OnSave());
    EXPECT_EQ(offered, QStringLiteral("ApduLog.txt"));
    pane.OnClear(false);
    EXPECT_FALSE(pane.LogText().isEmpty());
    pane.OnClear(true);
    EXPECT_TRUE(pane.LogText().isEmpty());
}

} // namespace
