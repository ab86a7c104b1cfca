// The APDU Controller pane with the command shell attached: what it does with each of the shell's
// actions, the refused long line, the masked SET-KEY echo, and lines of a shell file beside typed
// lines and a view's card operation.
#include "app_fixture.h"

#include "app/apdu_log_show_dlg.h"
#include "app/card_operation_runner.h"
#include "app/main_frame.h"
#include "app/output_information_dlg.h"
#include "app/quorvane_app.h"
#include "app/reader_view_link.h"
#include "engine/operations/card_operations_lock.h"
#include "platform/reader/reader_drive.h"
#include "scripting/shell/shell_script_runner.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <atomic>
#include <thread>

namespace {

// Stands in for the reader settings view: records what the pane asks of it.
class FakeReaderView : public QWidget, public IReaderSettingView
{
public:
    void RefreshReaders(const QString &) override {}
    void SelectReader(const QString &name) override { selected = name; }
    // Records the request without connecting, so the frame's reader state stays unconnected when a
    // test uses this view.
    void StartConnect(bool showResult) override
    {
        ++connects;
        shown = showResult;
    }
    QString selected;
    int connects = 0;
    bool shown = false;
};

class ShellPaneTest : public AppFrameTest
{
protected:
    void SetUp() override
    {
        // The steps of the start are run one by one here. An ASSERT that fails inside StartApp
        // leaves just that function, so the wrapper is needed to stop SetUp before m_frame is
        // used.
        AppTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartApp());
        // The listing is a card operation that fills the reader box. If it were still running, it
        // could change the box while a test picks a reader.
        m_frame->Runner().WaitIdle(); // the reader list of the start-up
        m_pane = m_frame->ApduPane();
    }
    // Types the line and presses Enter; waits until it has run and the log shows its texts.
    void Type(const QString &line)
    {
        m_pane->CommandLine()->setText(line);
        m_pane->SubmitCommandLine();
        // WaitIdle covers the run of the line, and the event pass after it lets texts posted to
        // the GUI thread reach the log. In the other order the pass could come before there was
        // anything to deliver.
        m_pane->WaitIdle();
        QCoreApplication::processEvents();
    }
    bool LogContains(const QString &text)
    {
        // Searches the whole log, which keeps the texts of earlier commands. A test that repeats a
        // command needs a text that has not appeared before, or the wait ends at once.
        return WaitFor([&] { return m_pane->LogText().contains(text); });
    }
    bool ConsoleContains(const QString &text)
    {
        return WaitFor([&] { return m_frame->OutputPane()->ConsoleText().contains(text); });
    }
    void SelectReader(const QString &name)
    {
        QComboBox *combo = m_frame->ReaderCombo();
        int index = combo->findText(name);
        if (index < 0) {
            m_frame->AddReader(name, 0);
            // Relies on AddReader putting the new name at the end of the box.
            index = combo->count() - 1;
        }
        combo->setCurrentIndex(index);
    }
    void ConnectVirtualCard()
    {
        // The reader must be chosen first, since /atr connects to the one selected in the box.
        SelectReader(QString::fromLatin1(kVirtualReaderName));
        Type(QStringLiteral("/atr"));
        ASSERT_TRUE(LogContains(QStringLiteral("quorshell : Connect card Successful\n")))
            << m_pane->LogText().toStdString();
    }

    CApduLogShowDlg *m_pane = nullptr;
};

TEST_F(ShellPaneTest, ClearEmptiesTheLogWithItsOwnEcho)
{
    Type(QStringLiteral("nothing"));
    ASSERT_TRUE(LogContains(QStringLiteral("quorshell : No such command -- 'nothing'\n")));
    Type(QStringLiteral("clear"));
    // The echo of "clear" is written before the command acts, so an empty log shows that the echo
    // went too. The history is kept apart from the log and still holds both lines.
    EXPECT_TRUE(WaitFor([&] { return m_pane->LogText().isEmpty(); }))
        << m_pane->LogText().toStdString();
    EXPECT_EQ(m_pane->HistoryCount(), 2);
}

TEST_F(ShellPaneTest, AtrConnectsTheVirtualReaderAndRecordsTheReaderState)
{
    ConnectVirtualCard();
    const QString log = m_pane->LogText();
    // One joined text checks that the echo, the reader's name and the result stand directly below
    // each other, in this order.
    EXPECT_TRUE(log.contains(QStringLiteral("-- /atr\nquorshell : Connect card with reader "
                                            "'Quorvane Virtual Card'\nquorshell : Connect card "
                                            "Successful\n")))
        << log.toStdString();
    EXPECT_TRUE(WaitFor([&] { return m_frame->Reader().IsConnected(); }));
    EXPECT_EQ(m_frame->Reader().ReaderName(), QString::fromLatin1(kVirtualReaderName));
    // The console text expected below is built from this value. With an empty ATR it would match a
    // console line that shows none.
    ASSERT_FALSE(m_frame->Reader().Atr().isEmpty());
    EXPECT_TRUE(ConsoleContains(QStringLiteral("Connect reader Successful\nReader Name : Quorvane "
                                               "Virtual Card\nATR : ") +
                                m_frame->Reader().Atr() + QLatin1Char('\n')));
}

TEST_F(ShellPaneTest, AFailedAtrReportsAndDropsTheConnection)
{
    // A working connection comes first, so that the failed /atr has something to drop.
    ConnectVirtualCard();
    // This name is not in the list, so SelectReader adds it; the pane then has a reader to try,
    // and the connect itself fails.
    SelectReader(QStringLiteral("No Such Reader 0"));
    Type(QStringLiteral("/atr"));
    EXPECT_TRUE(LogContains(QStringLiteral("quorshell : Connect card with reader 'No Such Reader "
                                           "0'\nquorshell : Connect card failed\n")));
    EXPECT_TRUE(ConsoleContains(QStringLiteral("Connect Card failed!\n")));
    EXPECT_TRUE(WaitFor([&] { return !m_frame->Reader().IsConnected(); }));
    // Nothing is sent once the connection is gone.
    Type(QStringLiteral("/send 00A4040000"));
    EXPECT_TRUE(
        LogContains(QStringLiteral("quorshell : Not connected to a card, reset card first!")));

    // With an empty box there is no name to try, so the answer follows the echo directly, without
    // a "Connect card with reader" line.
    m_frame->ReaderCombo()->clear();
    Type(QStringLiteral("/atr"));
    EXPECT_TRUE(LogContains(QStringLiteral("-- /atr\nquorshell : Not any reader to connect\n")));
}

TEST_F(ShellPaneTest, SendNeedsAConnectedCardAndShowsTheDriversFailure)
{
    Type(QStringLiteral("/send 00A4040000"));
    ASSERT_TRUE(LogContains(QStringLiteral(
        "-- /send 00A4040000\nquorshell : Not connected to a card, reset card first!\n")));
    // The answer has already been waited for, so the line is finished here. The missing "Send: "
    // shows that the refusal came before the reader was used.
    EXPECT_FALSE(m_pane->LogText().contains(QStringLiteral("Send: ")));

    ConnectVirtualCard();
    Type(QStringLiteral("/send 00A4040000"));
    // The reader's own log shows the exchange.
    EXPECT_TRUE(LogContains(QStringLiteral("Send: 00A4040000\n")));
    // "00A4" is 2 bytes, below the 4 of a bare command header; "00A4040000" above has 5. The upper
    // bound of 261 is a short APDU at full length: 4 header bytes, 1 length byte, 255 data bytes
    // and 1 byte for the expected length.
    Type(QStringLiteral("/send 00A4"));
    EXPECT_TRUE(LogContains(QStringLiteral("quorshell : Send APDU failed, The command APDU must "
                                           "have 4 to 261 bytes, not 2\n")))
        << m_pane->LogText().toStdString();
}

TEST_F(ShellPaneTest, AtrConnectsThroughAnOpenReaderSettingsView)
{
    auto *view = new FakeReaderView;
    // addSubWindow hands the widget to the MDI area, which deletes it with its subwindow; the test
    // must not delete it.
    QMdiSubWindow *viewChild = m_frame->MdiArea()->addSubWindow(view);
    viewChild->setWindowTitle(QString::fromLatin1(kReaderSettingTitle));
    viewChild->show();
    auto *other = new QWidget;
    QMdiSubWindow *otherChild = m_frame->MdiArea()->addSubWindow(other);
    otherChild->setWindowTitle(QStringLiteral("script.js"));
    otherChild->show();
    // Another window is put in front, so the checks below can tell that the settings view was used
    // without being brought forward.
    m_frame->MdiArea()->setActiveSubWindow(otherChild);

    SelectReader(QString::fromLatin1(kVirtualReaderName));
    Type(QStringLiteral("/atr"));
    EXPECT_EQ(view->connects, 1);
    EXPECT_TRUE(view->shown);
    EXPECT_EQ(view->selected, QString::fromLatin1(kVirtualReaderName));
    EXPECT_EQ(m_frame->MdiArea()->activeSubWindow(), otherChild);
    // With the view open, the pane leaves the connecting to it and logs no connect line of its
    // own. The fake view connects nothing, so the reader stays unconnected.
    EXPECT_FALSE(m_pane->LogText().contains(QStringLiteral("Connect card with reader")));
    EXPECT_FALSE(m_frame->Reader().IsConnected());
}

TEST_F(ShellPaneTest, ALineOver1023CharactersIsRefusedAndNotRecorded)
{
    // "/send " has 6 characters, and with 1018 zeros the line is 1024 long, one over the limit.
    Type(QStringLiteral("/send ") + QString(1018, QLatin1Char('0')));
    EXPECT_TRUE(LogContains(
        QStringLiteral("quorshell : The command line is longer than 1023 characters\n")));
    EXPECT_EQ(m_pane->HistoryCount(), 0);
    // Must be checked before the next line is typed, because an accepted line is echoed with "--".
    EXPECT_FALSE(m_pane->LogText().contains(QStringLiteral("--")));
    // 6 + 1017 = 1023 characters, just within the limit: the line is recorded and reaches the
    // shell, which then refuses its parameter.
    Type(QStringLiteral("clear ") + QString(1017, QLatin1Char('x')));
    EXPECT_TRUE(LogContains(QStringLiteral("quorshell : 'Clear', This command can not any param")));
    EXPECT_EQ(m_pane->HistoryCount(), 1);
}

TEST_F(ShellPaneTest, SetKeyValuesAreMaskedInTheEchoUnlessKeysMayBeShown)
{
    const QString key = QStringLiteral("404142434445464748494A4B4C4D4E4F");
    // arg replaces all three %1 marks, so the same key stands in each of the three entries.
    const QString line =
        QStringLiteral("set-key 1/1/DES-ECB/%1 1/2/DES-ECB/%1 1/3/DES-ECB/%1").arg(key);
    Type(line);
    // One star for each of the 32 hex digits, so the masked echo keeps the length of the line.
    const QString stars(32, QLatin1Char('*'));
    EXPECT_TRUE(LogContains(
        QStringLiteral("-- set-key 1/1/DES-ECB/%1 1/2/DES-ECB/%1 1/3/DES-ECB/%1\n").arg(stars)));
    EXPECT_FALSE(m_pane->LogText().contains(key));
    // Masking touches the echo alone: the history holds the real values, so a recalled line can be
    // run again.
    EXPECT_EQ(m_pane->History().back(), line.toStdString());

    // The setting changes while the program runs, and the next echo already follows it. The check
    // that the key is absent has to stand above, since from here on the log contains it.
    WriteSysConfig("[System]\r\nShowKeysInTrace=1\r\n");
    Type(line);
    EXPECT_TRUE(LogContains(QStringLiteral("-- ") + line + QLatin1Char('\n')));
}

TEST_F(ShellPaneTest, ShellFileAndTypedLinesKeepTheirOrderAndWaitForAViewsOperation)
{
    // A view's card operation holds the lock: a typed line waits for it, the GUI does not.
    std::atomic<bool> release{false};
    std::atomic<bool> holding{false};
    std::thread view([&] {
        CardOperationLock lock;
        holding = true;
        while (!release)
            std::this_thread::yield();
    });
    // The lock must be held before "t0" is entered; otherwise the line could run first and the
    // wait would not be tested.
    ASSERT_TRUE(WaitFor([&] { return holding.load(); }));
    m_pane->CommandLine()->setText(QStringLiteral("t0"));
    m_pane->SubmitCommandLine();
    ASSERT_TRUE(LogContains(QStringLiteral("-- t0\n")));
    // Gives an answer that came too early the chance to reach the log before its absence is
    // checked.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(m_pane->LogText().contains(QStringLiteral("No such command -- 't0'")));
    release = true;
    view.join();
    ASSERT_TRUE(LogContains(QStringLiteral("No such command -- 't0'")));

    std::string file;
    // Each round adds a command led by a tab and a "#" line. The tab must not show in the echo,
    // and the "#" line must leave no trace in the log.
    for (int i = 0; i < 15; ++i)
        file += "\tf" + std::to_string(i) + "\r\n# comment\r\n";
    std::thread runner(
        [&] { RunShellScriptText(file.c_str(), static_cast<int32_t>(file.size())); });
    for (int i = 1; i < 15; ++i) {
        m_pane->CommandLine()->setText(QStringLiteral("t%1").arg(i));
        m_pane->SubmitCommandLine();
    }
    // Unknown commands never wait for the GUI thread.
    runner.join();
    m_pane->WaitIdle();
    // The quotes occur in the answer, not in the echo, so this waits for the last file line to be
    // answered; the next wait does the same for the typed lines.
    ASSERT_TRUE(LogContains(QStringLiteral("'f14'")));
    ASSERT_TRUE(LogContains(QStringLiteral("'t14'")));
    // Each echo is followed by its own answer, and each source keeps its order.
    const QStringList lines = m_pane->LogText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // 15 file lines and 15 typed ones, "t0" to "t14", each with an echo and an answer: 30 * 2 =
    // 60.
    ASSERT_EQ(lines.size(), 60);
    int next[2] = {0, 0};
    for (int i = 0; i < lines.size(); i += 2) {
        ASSERT_TRUE(lines[i].startsWith(QStringLiteral("-- "))) << lines[i].toStdString();
        const QString token = lines[i].mid(3);
        EXPECT_EQ(lines[i + 1], QStringLiteral("quorshell : No such command -- '%1'").arg(token));
        const int source = token.startsWith(QLatin1Char('f')) ? 0 : 1;
        // Counts f lines in next[0] and t lines in next[1]. The number after the letter must equal
        // the count so far, which catches a lost, doubled or swapped line within one source.
        EXPECT_EQ(token.mid(1).toInt(), next[source]++) << token.toStdString();
    }
    EXPECT_EQ(next[0], 15);
    EXPECT_EQ(next[1], 15);
}

} // namespace
