// The main frame: close and minimise decisions, connect and reset, log lines from many threads,
// the panes in their docking page bars and their saved states.
#include "app_fixture.h"

#include "app/apdu_log_show_dlg.h"
#include "app/card_operation_runner.h"
#include "app/gui_bridge.h"
#include "app/main_frame.h"
#include "app/output_information_dlg.h"
#include "app/quorvane_app.h"
#include "app/reader_connect.h"
#include "controls/auto_hide_bar.h"
#include "controls/bottom_row_col_show_dlg.h"
#include "controls/bottom_user_state_show_dlg.h"
#include "controls/client_wnd.h"
#include "controls/cool_tab_ctrl.h"
#include "controls/dock_align.h"
#include "controls/dock_page_bar.h"
#include "controls/dock_page_bar_context.h"
#include "controls/login_session.h"
#include "controls/status_pane_host.h"
#include "engine/operations/card_operations_lock.h"
#include "platform/profile/app_profile.h"
#include "platform/reader/pcsc_api.h"
#include "platform/reader/reader_drive.h"
#include "tests/support/fake_pcsc.h"
#include "util/log.h"

#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

using CloseAction = CMainFrame::CloseAction;

// One row of the close table: three inputs of DecideClose and the action they must give.
// isNormalExit stays text because the text itself is judged: an empty value and one with a second
// character both have rows below.
struct CloseCase
{
    const char *name;
    const char *isNormalExit;
    // Overrides the setting: with "0" the frame would ask, but the UpdateHandOver row sets this
    // flag and expects Close without a question.
    bool updateExit;
    // 0 while the window is shown and 1 while it is hidden in the tray, the same values that
    // TrayState() gives in the tray tests below.
    int trayState;
    CloseAction expected;
};

class CloseDecisionTest : public ::testing::TestWithParam<CloseCase>
{
};

TEST_P(CloseDecisionTest, FollowsTheSettingUnlessHiddenOrUpdating)
{
    const CloseCase &c = GetParam();
    EXPECT_EQ(CMainFrame::DecideClose(c.isNormalExit, c.updateExit, c.trayState), c.expected);
}

// The rows work in pairs. "0" asks and "2" hides while trayState is 0, yet both close once it is
// 1, since a window already in the tray is neither hidden again nor asked about. "09" gives Ask,
// so the text is judged by its first character and not as the number 9. The lambda turns the row's
// name into the test name, so names must be unique and hold just letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, CloseDecisionTest,
    ::testing::Values(CloseCase{"Ask", "0", false, 0, CloseAction::Ask},
                      CloseCase{"HideToTray", "2", false, 0, CloseAction::HideToTray},
                      CloseCase{"One", "1", false, 0, CloseAction::Close},
                      CloseCase{"Empty", "", false, 0, CloseAction::Close},
                      CloseCase{"FirstCharacterCounts", "09", false, 0, CloseAction::Ask},
                      CloseCase{"HiddenAskSetting", "0", false, 1, CloseAction::Close},
                      CloseCase{"HiddenHideSetting", "2", false, 1, CloseAction::Close},
                      CloseCase{"UpdateHandOver", "0", true, 0, CloseAction::Close}),
    [](const auto &p) { return std::string(p.param.name); });

// The first character decides here too: "1x" hides like "1", and an empty setting leaves the
// ordinary minimise in place.
TEST(MinimiseDecision, HidesToTheTrayOnlyForOne)
{
    EXPECT_TRUE(CMainFrame::HideOnMinimise("1"));
    EXPECT_TRUE(CMainFrame::HideOnMinimise("1x"));
    EXPECT_FALSE(CMainFrame::HideOnMinimise("0"));
    EXPECT_FALSE(CMainFrame::HideOnMinimise(""));
}

// Starts the whole program for each test and hands it over with the start-up reader job finished.
// The two accessors fetch live state at each call, so they can be polled inside a WaitFor
// condition.
class FrameTest : public AppFrameTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // A fatal assertion inside StartApp returns from StartApp alone. The wrapper stops SetUp
        // as well, so m_frame is not used after a failed start.
        ASSERT_NO_FATAL_FAILURE(StartApp());
        // The job fills the reader list in the background. Left running, it could change the combo
        // box or the console while a test edits or counts them.
        m_frame->Runner().WaitIdle(); // the reader list of the start-up
    }
    const ReaderSession &Reader() const { return m_frame->Reader(); }
    QString Console() const { return m_frame->OutputPane()->ConsoleText(); }
};

TEST_F(FrameTest, AnsweringNoToTheQuitQuestionKeepsTheProgramRunning)
{
    // Written after the program has started, so the test also needs the close path to read the
    // setting at the time of closing, not once at start-up.
    WriteSysConfig("[Terminal_Paramerter]\r\nisNormalExit=0\r\n");
    int asked = 0;
    // Takes the place of the question: returning false is the answer No, and the counter shows
    // that one close asks exactly once.
    m_frame->SetQuitConfirmer([&] {
        ++asked;
        return false;
    });
    // QWidget::close() returns false when the close event was refused, which is how both "No" and
    // hiding to the tray show themselves to the caller.
    EXPECT_FALSE(m_frame->close());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(m_frame->isVisible());
}

TEST_F(FrameTest, CloseWithHideToTraySettingHidesInsteadOfClosing)
{
    WriteSysConfig("[Terminal_Paramerter]\r\nisNormalExit=2\r\n");
    EXPECT_FALSE(m_frame->close());
    EXPECT_EQ(m_frame->TrayState(), 1);
    // Brings the hidden window back, so the state goes 0, 1, 0 without the program ending.
    m_frame->ToggleMainWindow();
    EXPECT_EQ(m_frame->TrayState(), 0);
}

TEST_F(FrameTest, TrayNotificationsOfAnotherIconAreIgnored)
{
    // The same message is sent twice and just the icon id differs. Id 5 is refused with 1 and
    // leaves the state at 0; the frame's own id is accepted with 0 and toggles the window into the
    // tray, state 1.
    EXPECT_EQ(m_frame->OnTrayNotify(5, 0x203), 1);
    EXPECT_EQ(m_frame->TrayState(), 0);
    EXPECT_EQ(m_frame->OnTrayNotify(CMainFrame::kTrayIconShown, 0x203), 0);
    EXPECT_EQ(m_frame->TrayState(), 1);
}

TEST_F(FrameTest, ConnectAndResetOnTheVirtualReaderLogsTheAtr)
{
    CComboBoxXI *combo = m_frame->ReaderCombo();
    const int index = combo->findText(QString::fromLatin1(kVirtualReaderName));
    // findText() gives -1 for a missing entry, and selecting -1 would leave nothing to connect to.
    ASSERT_GE(index, 0);
    EXPECT_EQ(combo->GetItemImage(index), 0); // a local reader
    combo->setCurrentIndex(index);
    m_frame->OnConnectAndReset();
    // The connect finishes later, and its message box is the signal. The session is checked
    // straight after the box without another wait, so the result has to be applied to the session
    // before the box is shown.
    ASSERT_TRUE(WaitFor([&] { return !m_boxes.empty(); }));
    EXPECT_EQ(m_boxes[0], QStringLiteral("Connect Card And Reset Successful"));
    EXPECT_TRUE(Reader().IsConnected());
    EXPECT_EQ(Reader().ReaderName(), QString::fromLatin1(kVirtualReaderName));
    EXPECT_FALSE(Reader().Atr().isEmpty());
    // Console lines travel separately from the box and need their own wait. The two lines checked
    // next get none, so they have to be in the console by the time the ATR line appears.
    ASSERT_TRUE(WaitFor([&] { return Console().contains(QStringLiteral("ATR : ")); }));
    EXPECT_TRUE(Console().contains(QStringLiteral("Connect reader Successful\n")));
    EXPECT_TRUE(Console().contains(QStringLiteral("Reader Name : Quorvane Virtual Card\n")));
    EXPECT_TRUE(Console().contains(QStringLiteral("ATR : ") + Reader().Atr() + QLatin1Char('\n')));
    EXPECT_EQ(m_frame->OutputPane()->ActivePage(), COutputInformationDlg::kConsolePage);
}

TEST_F(FrameTest, AFailedConnectShowsOnlyTheFailureAndTheDriverText)
{
    m_frame->AddReader(QStringLiteral("No Such Reader 0"), 0);
    // AddReader appends, so the last index is the reader just added. No driver knows that name,
    // which makes the connect fail.
    m_frame->ReaderCombo()->setCurrentIndex(m_frame->ReaderCombo()->count() - 1);
    m_frame->OnConnectAndReset();
    ASSERT_TRUE(WaitFor([&] { return !m_boxes.empty(); }));
    EXPECT_TRUE(m_boxes[0].startsWith(QStringLiteral("Connect Card failed,")));
    // A longer text than the bare prefix proves that a reason follows it. The wording is left open
    // because it comes from the driver.
    EXPECT_GT(m_boxes[0].size(), QStringLiteral("Connect Card failed,").size());
    EXPECT_FALSE(Reader().IsConnected());
    ASSERT_TRUE(
        WaitFor([&] { return Console().contains(QStringLiteral("Connect Card failed,")); }));
}

// Connecting reader A and then failing on reader B leaves nothing connected: the driver points
// at B, so A shown as connected would be stale.
TEST_F(FrameTest, AFailedConnectAfterASuccessfulOneLeavesNoReaderConnected)
{
    QComboBox *combo = m_frame->ReaderCombo();
    combo->setCurrentIndex(combo->findText(QString::fromLatin1(kVirtualReaderName)));
    m_frame->OnConnectAndReset();
    ASSERT_TRUE(WaitFor([&] { return !m_boxes.empty(); }));
    ASSERT_TRUE(Reader().IsConnected());

    m_frame->AddReader(QStringLiteral("No Such Reader 0"), 0);
    combo->setCurrentIndex(combo->count() - 1);
    m_frame->OnConnectAndReset();
    // m_boxes still holds the success box of the first connect, so the failure is the second
    // entry, m_boxes[1].
    ASSERT_TRUE(WaitFor([&] { return m_boxes.size() == 2; }));
    EXPECT_TRUE(m_boxes[1].startsWith(QStringLiteral("Connect Card failed,")));
    EXPECT_FALSE(Reader().IsConnected());
    // A failed result must empty the name and the ATR as well as drop the flag; otherwise the
    // virtual reader's data would stay on show. The failure itself stays readable through
    // LastConnectFailed().
    EXPECT_TRUE(Reader().ReaderName().isEmpty());
    EXPECT_TRUE(Reader().Atr().isEmpty());
    EXPECT_TRUE(Reader().LastConnectFailed());
}

// Without a reachable pcscd the list still holds the virtual reader, and the driver's reason
// reaches the Output pane once per list update.
TEST_F(FrameTest, AStoppedPcscDaemonIsReportedOnceAndTheVirtualReaderStaysListed)
{
    FakePcsc fake;
    fake.establishResult = SCARD_E_NO_SERVICE;
    SetPcscApi(&fake);
    const QString reason = QStringLiteral("the PC/SC service (pcscd) is not running");
    // The start-up may have logged the same reason on a machine without pcscd, so the test counts
    // from here: with one line already present, exactly two are expected afterwards.
    const qsizetype before = Console().count(reason);
    m_frame->RefreshReaderList();
    m_frame->Runner().WaitIdle();
    ASSERT_TRUE(WaitFor([&] { return Console().count(reason) > before; }));
    // The wait above ends at the first new line. Running the events once more delivers a second
    // one that may still be queued, so that a double report would be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(Console().count(reason), before + 1);
    ASSERT_EQ(m_frame->ReaderCombo()->count(), 1);
    EXPECT_EQ(m_frame->ReaderCombo()->itemText(0), QString::fromLatin1(kVirtualReaderName));
    // The driver code holds a pointer to the fake, which dies with this function, so the pointer
    // is taken back first.
    SetPcscApi(nullptr);
}

// Connect results handed to the GUI thread by eight workers, each connecting under the card
// operation lock as the command shell does: the session takes them in turn on the GUI thread
// while the workers read its flag, and ends as the last result says.
TEST_F(FrameTest, ConnectResultsOfEightWorkersHaveOneOwner)
{
    constexpr int kWorkers = 8;
    // Both counters are written on the GUI thread, lastApplied before applied. When applied
    // reaches 8, lastApplied therefore names the worker whose result was really the last.
    std::atomic<int> applied{0};
    std::atomic<int> lastApplied{-1};
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i)
        workers.emplace_back([&, i] {
            // Even workers connect to the virtual reader and odd ones to a missing reader, four of
            // each, so successes and failures mix in whatever order the threads run.
            const std::string name = i % 2 == 0 ? kVirtualReaderName : "No Such Reader 0";
            ReaderConnectResult result;
            {
                CardOperationLock lock;
                result = ConnectReader(name, false);
            }
            // The flag is read from any thread, as the engine's probe reads it.
            (void)m_frame->Reader().IsConnectedFlag();
            // The name and the result are copied into the closure because the worker may have
            // ended before the GUI thread runs it. The two counters go by reference and outlive
            // the wait below.
            gui::post([&, i, name, result] {
                m_frame->Reader().ApplyConnect(QString::fromStdString(name), result);
                lastApplied = i;
                ++applied;
            });
        });
    // This thread is the GUI thread and runs no events while it joins. The posted closures
    // therefore wait in the queue until WaitFor, and gui::post must not block for them, or the
    // join would never end.
    for (std::thread &worker : workers)
        worker.join();
    ASSERT_TRUE(WaitFor([&] { return applied.load() == kWorkers; }));
    // Which worker comes last is left to chance, so the expectation is derived from it: index 6
    // means connected with name and ATR filled, index 3 means not connected and both empty.
    const bool lastWasVirtual = lastApplied.load() % 2 == 0;
    EXPECT_EQ(Reader().IsConnected(), lastWasVirtual);
    EXPECT_EQ(Reader().IsConnectedFlag(), lastWasVirtual);
    EXPECT_EQ(Reader().ReaderName().isEmpty(), !lastWasVirtual);
    EXPECT_EQ(Reader().Atr().isEmpty(), !lastWasVirtual);
}

TEST_F(FrameTest, ConnectWithAnEmptyReaderListDoesNothing)
{
    // A cleared combo box has no current item, so there is no reader name to connect to. The
    // request must end quietly, without a failure box.
    m_frame->ReaderCombo()->clear();
    m_frame->OnConnectAndReset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_FALSE(Reader().IsConnected());
}

TEST_F(FrameTest, LinesFromEightThreadsArriveWholeAndInEachThreadsOrder)
{
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                OutputLog("thread %d line %03d end\r\n", t, i);
        });
    for (auto &th : threads)
        th.join();
    // Waits for 8 * 200 = 1600 line ends. The threads send "\r\n", but the console text is
    // searched for a plain "\n".
    ASSERT_TRUE(
        WaitFor([&] { return Console().count(QStringLiteral(" end\n")) >= kThreads * kLines; }));
    std::vector<int> next(kThreads, 0);
    for (const QString &line : Console().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The console also holds lines from the start-up, which don't take part in the count.
        if (!line.startsWith(QStringLiteral("thread ")))
            continue;
        int t = -1, i = -1;
        // %d reads in base ten, so "008" is 8 in spite of its leading zeros. The return value
        // counts the two numbers and says nothing about the " end" after them, which is why the
        // line's ending is checked separately.
        ASSERT_EQ(std::sscanf(line.toLatin1().constData(), "thread %d line %d end", &t, &i), 2)
            << line.toStdString();
        ASSERT_TRUE(line.endsWith(QStringLiteral(" end"))) << line.toStdString();
        ASSERT_EQ(i, next[t]) << "thread " << t;
        ++next[t];
    }
    // The order check alone would accept a thread whose last lines were lost, as nothing would be
    // out of step. The final count of 200 catches that.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kLines);
}

TEST_F(FrameTest, ApduTrafficOfTheReaderIsTimeStampedInTheApduPane)
{
    ApduLogCallback(" ==> %s\r\n", "00A4040000");
    ASSERT_TRUE(WaitFor(
        [&] { return m_frame->ApduPane()->LogText().contains(QStringLiteral("00A4040000")); }));
    const QString log = m_frame->ApduPane()->LogText();
    // The multiline option lets ^ and $ match at each line of the pane, so other traffic may
    // surround this line. Two spaces stand before the arrow: one after the stamp and one that the
    // message itself begins with. The last field of the stamp may have two or three digits.
    const QRegularExpression stamped(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{2,3}  ==> 00A4040000$"),
        QRegularExpression::MultilineOption);
    EXPECT_TRUE(stamped.match(log).hasMatch()) << log.toStdString();
}

TEST_F(FrameTest, ConsoleToFrontSelectsPageOneOfTheOwnStrip)
{
    CCoolTabCtrl *tabs = m_frame->OutputPane()->TabCtrl();
    EXPECT_EQ(tabs->ControlId(), 129);
    EXPECT_EQ(tabs->TabStyle(), unsigned(CCoolTabCtrl::kBottom));
    // Starts from the other page, so ShowConsolePage() has to make a real switch and not just find
    // the console already in front.
    m_frame->OutputPane()->SetActivePage(COutputInformationDlg::kBuildPage);
    ShowConsolePage();
    EXPECT_EQ(tabs->GetActivePage(), COutputInformationDlg::kConsolePage);
    // The page index must lead to the same widget that the pane exposes as its console box, or the
    // tab and the shown content would part ways.
    EXPECT_EQ(tabs->Page(1), m_frame->OutputPane()->ConsoleBox());
    EXPECT_TRUE(m_frame->OutputPane()->ConsoleBox()->isVisible());
    EXPECT_FALSE(m_frame->OutputPane()->BuildBox()->isVisible());
}

TEST_F(FrameTest, TheMdiAreaIsPaintedWithThePicture)
{
    // Tests the class of the area alone: the painting belongs to CClientWnd, and no pixels are
    // compared.
    EXPECT_NE(dynamic_cast<CClientWnd *>(m_frame->MdiArea()), nullptr);
}

TEST_F(FrameTest, TheCaretPaneShowsTheOutputPanesCaret)
{
    // Without this test's own text only (the start-up may have logged a missing pcscd).
    QCoreApplication::processEvents();
    m_frame->OutputPane()->ConsoleBox()->clear();
    m_frame->OutputPane()->OnAppendConsole(QStringLiteral("ab\r\ncd\r\n"));
    QTextCursor cursor = m_frame->OutputPane()->ConsoleBox()->textCursor();
    cursor.setPosition(4);
    m_frame->OutputPane()->ConsoleBox()->setTextCursor(cursor);
    CBottomRowColShowDlg *caret = m_frame->StatusPanes()->CaretPane();
    ASSERT_TRUE(WaitFor([&] { return caret->ShownText() == QStringLiteral("Ln:2,Col:2,Sel:0"); }))
        << caret->ShownText().toStdString();
}

// A fixed session for a visitor who is online. LoginState() is 1 here, whereas the login page
// tests see 2 after an account has signed in.
class OnlineVisitor : public ILoginSession
{
public:
    int LoginState() const override { return 1; }
    bool IsOnline() const override { return true; }
    std::string CredentialName() const override { return "visitor-7"; }
    std::string VisitorName() const override { return "visitor-7"; }
};

// The start-up installs the server client's session; without server keys nobody signs in, so
// the pane shows that it is still connecting.
TEST_F(FrameTest, TheLoginPaneFollowsTheInstalledSession)
{
    CBottomUserStateShowDlg *login = m_frame->StatusPanes()->LoginPane();
    emit m_frame->loginStateRefresh();
    QCoreApplication::processEvents();
    // Compares just the beginning, since the label is animated while it waits and its tail is left
    // open.
    EXPECT_TRUE(login->LabelText().startsWith(QStringLiteral("Connecting"))) << login->LabelText().toStdString();
    EXPECT_TRUE(login->IsAnimating());

    OnlineVisitor session;
    // The test sends no refresh signal after this call; the pane has to take up the new session
    // without one. The session lives on this stack, so it is taken out again at the end of the
    // test.
    m_frame->SetLoginSession(&session);
    ASSERT_TRUE(WaitFor([&] { return login->LabelText() == QStringLiteral("Logined Visitor:"); }));
    EXPECT_EQ(login->NameText(), QStringLiteral(" visitor-7"));
    m_frame->SetLoginSession(nullptr);
}

// The three panes in the program's own docking page bars, found through the bar that holds each
// page now, and their states across a restart.
class PaneBarsTest : public FrameTest
{
protected:
    using Pane = CMainFrame::Pane;

    // Bars that were let go with deleteLater() exist until their DeferredDelete event is
    // delivered, which processEvents() does not do for them outside a running event loop. Sending
    // those events directly does. Deleting or laying out widgets can queue further events, hence
    // several rounds.
    static void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The order matters: the states are saved while the frame still exists, the old program is
    // destroyed and its leftover events are run, and then the new one starts and reads the states.
    // Bar and page pointers taken before this call are invalid afterwards and must be fetched
    // again.
    void Restart()
    {
        m_frame->SaveBarStates();
        m_app.reset();
        Settle();
        ASSERT_NO_FATAL_FAILURE(StartApp());
        Settle();
    }
    // Asks the frame each time because a merge, a tear-off or a restart changes which bar holds a
    // pane.
    CDockPageBar *Bar(Pane pane) const { return m_frame->PaneBar(pane); }
    // A point to grab or to drop on, in screen coordinates: 20 pixels in from the left end of the
    // caption and halfway down it.
    static QPoint CaptionPoint(const CDockPageBar *bar)
    {
        const QRect band = bar->CaptionBandGlobal();
        return QPoint(band.left() + 20, band.center().y());
    }
    // Drags a whole bar (or its current page) and drops it at a point.
    static void Drag(CDockPageBar *bar, bool page, const QPoint &from, const QPoint &to)
    {
        // Drives the drag through the bar's context instead of mouse events. The drop can empty a
        // bar and Settle() then deletes it, so callers must not rely on the bar they passed in.
        bar->Context()->StartDrag(from, page);
        bar->Context()->Move(to);
        bar->Context()->EndDrag();
        Settle();
    }
    // Dropping one caption on another puts the pages into one bar. The bar that held the APDU pane
    // is emptied by this and goes away.
    void MergeApduIntoWorkSpace()
    {
        Drag(Bar(Pane::Apdu), false, CaptionPoint(Bar(Pane::Apdu)),
             CaptionPoint(Bar(Pane::WorkSpace)));
        ASSERT_EQ(Bar(Pane::Apdu), Bar(Pane::WorkSpace));
    }
    // The middle of the MDI area, away from the captions and edges where the bars dock, so that a
    // page dropped here stays floating.
    QPoint FreePoint() const
    {
        return m_frame->MdiArea()->mapToGlobal(m_frame->MdiArea()->rect().center());
    }
};

TEST_F(PaneBarsTest, ThreeBarsDockedLeftBottomAndRightWithTheirOwnCaptions)
{
    struct Expected
    {
        Pane pane;
        const char *windowText;
        const char *caption;
        unsigned edge;
    };
    // The object name and the visible caption are separate texts: the third bar is named "APDU Log
    // Show" but titled "APDU Controller". A lookup by name must use the first.
    const Expected expected[] = {
        {Pane::WorkSpace, "Work Space", "Work Space", controls::kAlignLeft},
        {Pane::Output, "Ouput Information", "Output Information", controls::kAlignBottom},
        {Pane::Apdu, "APDU Log Show", "APDU Controller", controls::kAlignRight},
    };
    for (const Expected &e : expected) {
        CDockPageBar *bar = Bar(e.pane);
        ASSERT_NE(bar, nullptr) << e.caption;
        EXPECT_EQ(bar->objectName(), QString::fromLatin1(e.windowText));
        EXPECT_EQ(bar->Title(), QString::fromLatin1(e.caption));
        EXPECT_EQ(bar->DockBarId(), e.edge) << e.caption;
        EXPECT_EQ(bar->titleBarWidget(), bar->CaptionWidget());
        EXPECT_EQ(bar->PageCount(), 1);
        EXPECT_TRUE(m_frame->IsPaneShown(e.pane));
    }
    EXPECT_EQ(m_frame->PanePage(Pane::Output), m_frame->OutputPane());
}

TEST_F(PaneBarsTest, AfterAMergeShowingHidingAndSavingGoThroughTheBarThatHoldsThePage)
{
    // A QPointer turns null when its object is destroyed, so the test can ask whether the emptied
    // bar is gone; a plain pointer would dangle.
    QPointer<CDockPageBar> apduBar = Bar(Pane::Apdu);
    MergeApduIntoWorkSpace();
    EXPECT_TRUE(apduBar.isNull());
    CDockPageBar *shared = Bar(Pane::WorkSpace);
    EXPECT_EQ(shared->PageCount(), 2);
    // Hiding works on the bar, not the page: with two pages in it, hiding the APDU pane hides Work
    // Space too.
    m_frame->ShowPane(Pane::Apdu, false);
    EXPECT_FALSE(m_frame->IsPaneShown(Pane::Apdu));
    EXPECT_TRUE(shared->isHidden());
    // Showing one pane brings back the shared bar, so the APDU pane counts as shown again although
    // Work Space is the page in front.
    m_frame->ShowPane(Pane::WorkSpace, true);
    EXPECT_TRUE(m_frame->IsPaneShown(Pane::Apdu));
    EXPECT_EQ(shared->CurrentPage(), shared->IndexOf(m_frame->PanePage(Pane::WorkSpace)));
    m_frame->ShowPane(Pane::Apdu, true);
    EXPECT_EQ(shared->Page(shared->CurrentPage()), m_frame->ApduPane());
    m_frame->SaveBarStates();
    auto settings = profile::Open();
    // One key for each pane is expected even though two of them now share a bar.
    for (const char *key : {"WrkSpaceState", "OtptInfoState", "APDUController"})
        EXPECT_TRUE(settings->contains(QString::fromLatin1(key))) << key;
}

TEST_F(PaneBarsTest, AFloatingAMergedAndAHiddenPaneSurviveARestart)
{
    const QRect floatRect(120, 90, 420, 260);
    Bar(Pane::Output)->FloatAt(floatRect);
    Settle();
    // Output already floats at this point, so the merge target is a floating bar and the APDU page
    // follows it there.
    Drag(Bar(Pane::Apdu), false, CaptionPoint(Bar(Pane::Apdu)), CaptionPoint(Bar(Pane::Output)));
    ASSERT_EQ(Bar(Pane::Apdu), Bar(Pane::Output));
    m_frame->ShowPane(Pane::WorkSpace, false);
    Restart();

    CDockPageBar *output = Bar(Pane::Output);
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(output->IsFloating());
    // Compares the size alone, 420 by 260; the position on the screen is left open.
    EXPECT_EQ(output->geometry().size(), floatRect.size());
    EXPECT_EQ(Bar(Pane::Apdu), output);
    EXPECT_EQ(output->PageCount(), 2);
    // The merged page stands behind Output at index 1 and was in front when the states were saved.
    // Both its place and its being current must come back.
    EXPECT_EQ(output->Page(1), m_frame->ApduPane());
    EXPECT_EQ(output->Page(output->CurrentPage()), m_frame->ApduPane());
    EXPECT_FALSE(m_frame->IsPaneShown(Pane::WorkSpace));
    m_frame->ShowPane(Pane::WorkSpace, true);
    EXPECT_TRUE(m_frame->IsPaneShown(Pane::WorkSpace));
    EXPECT_EQ(Bar(Pane::WorkSpace)->DockBarId(), controls::kAlignLeft);
    // Only live bars are left: the emptied APDU bar was retired at start-up.
    EXPECT_EQ(CDockPageBar::LiveBars().size(), 2u);
}

TEST_F(PaneBarsTest, ATornOffPageComesBackInABarOfItsOwn)
{
    MergeApduIntoWorkSpace();
    CDockPageBar *shared = Bar(Pane::WorkSpace);
    // A page drag takes the bar's current page, so the APDU page has to be in front before its tab
    // is pulled.
    shared->SetActivePage(shared->IndexOf(m_frame->ApduPane()));
    Drag(shared, true, shared->TabStripGlobal().center(), FreePoint());
    CDockPageBar *torn = Bar(Pane::Apdu);
    ASSERT_NE(torn, shared);
    EXPECT_TRUE(torn->IsFloating());
    // The new bar made for the torn-off page has this name instead of the pane's own, and the
    // restart must still find the right page for it.
    EXPECT_EQ(torn->objectName(), QStringLiteral("New Bar 12345"));
    Restart();

    CDockPageBar *apdu = Bar(Pane::Apdu);
    ASSERT_NE(apdu, nullptr);
    EXPECT_NE(apdu, Bar(Pane::WorkSpace));
    EXPECT_TRUE(apdu->IsFloating());
    EXPECT_FALSE(apdu->isHidden());
    EXPECT_EQ(Bar(Pane::WorkSpace)->PageCount(), 1);
    EXPECT_EQ(apdu->Title(), QStringLiteral("APDU Controller"));
}

TEST_F(PaneBarsTest, AnUnpinnedPaneStaysOnItsStripAcrossARestart)
{
    Bar(Pane::Output)->OnPinButton();
    // Unpinning takes the bar out of the dock, yet the pane still counts as shown, because it
    // remains reachable from the strip at the edge.
    EXPECT_FALSE(Bar(Pane::Output)->IsDockedVisible());
    EXPECT_TRUE(m_frame->IsPaneShown(Pane::Output));
    Restart();
    CDockPageBar *output = Bar(Pane::Output);
    EXPECT_FALSE(output->IsDockedVisible());
    EXPECT_TRUE(m_frame->AutoHideBar(controls::kAlignBottom)->HasItems());
    // Showing an unpinned pane pins it again: it returns to the bottom dock and its item leaves
    // the strip, so it is never in both places.
    m_frame->ShowPane(Pane::Output, true);
    EXPECT_TRUE(output->IsDockedVisible());
    EXPECT_FALSE(output->isHidden());
    EXPECT_FALSE(m_frame->AutoHideBar(controls::kAlignBottom)->HasItems());
    EXPECT_EQ(output->DockBarId(), controls::kAlignBottom);
}

TEST_F(PaneBarsTest, ADamagedStateKeepsTheDefaultPlace)
{
    {
        // The block ends the life of the settings object, so the damaged value is written out
        // before the next start reads it.
        auto settings = profile::Open();
        settings->setValue(QStringLiteral("APDUController"), QByteArray("\x01garbage"));
    }
    // Starts directly and not through Restart(), whose SaveBarStates() would replace the damaged
    // value with a good one.
    ASSERT_NO_FATAL_FAILURE(StartApp());
    EXPECT_EQ(Bar(Pane::Apdu)->DockBarId(), controls::kAlignRight);
    EXPECT_TRUE(m_frame->IsPaneShown(Pane::Apdu));
}

} // namespace
