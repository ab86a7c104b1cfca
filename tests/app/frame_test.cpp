// The main frame: close and minimise decisions, connect and reset, log lines from many threads,
// saved pane states.
#include "app_fixture.h"

#include "app/apdu_log_show_dlg.h"
#include "app/main_frame.h"
#include "app/output_information_dlg.h"
#include "app/quorvane_app.h"
#include "controls/bottom_row_col_show_dlg.h"
#include "controls/bottom_user_state_show_dlg.h"
#include "controls/client_wnd.h"
#include "controls/cool_tab_ctrl.h"
#include "controls/login_session.h"
#include "controls/status_pane_host.h"
#include "platform/profile/app_profile.h"
#include "platform/reader/reader_drive.h"
#include "util/log.h"

#include <QDockWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <cstdio>
#include <thread>

namespace {

using CloseAction = CMainFrame::CloseAction;

struct CloseCase
{
    const char *name;
    const char *isNormalExit;
    bool updateExit;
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

TEST(MinimiseDecision, HidesToTheTrayOnlyForOne)
{
    EXPECT_TRUE(CMainFrame::HideOnMinimise("1"));
    EXPECT_TRUE(CMainFrame::HideOnMinimise("1x"));
    EXPECT_FALSE(CMainFrame::HideOnMinimise("0"));
    EXPECT_FALSE(CMainFrame::HideOnMinimise(""));
}

class FrameTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        m_app = std::make_unique<CQuorvaneApp>();
        ASSERT_EQ(m_app->InitInstance(), 1);
        m_frame = m_app->MainFrame();
    }
    void TearDown() override
    {
        m_app.reset();
        AppTest::TearDown();
    }
    QString Console() const { return m_frame->OutputPane()->ConsoleText(); }

    std::unique_ptr<CQuorvaneApp> m_app;
    CMainFrame *m_frame = nullptr;
};

TEST_F(FrameTest, AnsweringNoToTheQuitQuestionKeepsTheProgramRunning)
{
    WriteSysConfig("[Terminal_Paramerter]\r\nisNormalExit=0\r\n");
    int asked = 0;
    m_frame->SetQuitConfirmer([&] {
        ++asked;
        return false;
    });
    EXPECT_FALSE(m_frame->close());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(m_frame->isVisible());
}

TEST_F(FrameTest, CloseWithHideToTraySettingHidesInsteadOfClosing)
{
    WriteSysConfig("[Terminal_Paramerter]\r\nisNormalExit=2\r\n");
    EXPECT_FALSE(m_frame->close());
    EXPECT_EQ(m_frame->TrayState(), 1);
    m_frame->ToggleMainWindow();
    EXPECT_EQ(m_frame->TrayState(), 0);
}

TEST_F(FrameTest, TrayNotificationsOfAnotherIconAreIgnored)
{
    EXPECT_EQ(m_frame->OnTrayNotify(5, 0x203), 1);
    EXPECT_EQ(m_frame->TrayState(), 0);
    EXPECT_EQ(m_frame->OnTrayNotify(CMainFrame::kTrayIconShown, 0x203), 0);
    EXPECT_EQ(m_frame->TrayState(), 1);
}

TEST_F(FrameTest, ConnectAndResetOnTheVirtualReaderLogsTheAtr)
{
    CComboBoxXI *combo = m_frame->ReaderCombo();
    const int index = combo->findText(QString::fromLatin1(kVirtualReaderName));
    ASSERT_GE(index, 0);
    EXPECT_EQ(combo->GetItemImage(index), 0); // a local reader
    combo->setCurrentIndex(index);
    m_frame->OnConnectAndReset();
    ASSERT_TRUE(WaitFor([&] { return !m_boxes.empty(); }));
    EXPECT_EQ(m_boxes[0], QStringLiteral("Connect Card And Reset Successful"));
    EXPECT_EQ(m_app->m_bReaderConnected, 1);
    EXPECT_STREQ(m_app->m_szReaderName, kVirtualReaderName);
    EXPECT_FALSE(m_app->m_strAtr.isEmpty());
    ASSERT_TRUE(WaitFor([&] { return Console().contains(QStringLiteral("ATR : ")); }));
    EXPECT_TRUE(Console().contains(QStringLiteral("Connect reader Successful\n")));
    EXPECT_TRUE(Console().contains(QStringLiteral("Reader Name : Quorvane Virtual Card\n")));
    EXPECT_TRUE(Console().contains(QStringLiteral("ATR : ") + m_app->m_strAtr + QLatin1Char('\n')));
    EXPECT_EQ(m_frame->OutputPane()->ActivePage(), COutputInformationDlg::kConsolePage);
}

TEST_F(FrameTest, AFailedConnectShowsOnlyTheFailureAndTheDriverText)
{
    m_frame->AddReader(QStringLiteral("No Such Reader 0"), 0);
    m_frame->ReaderCombo()->setCurrentIndex(m_frame->ReaderCombo()->count() - 1);
    m_frame->OnConnectAndReset();
    ASSERT_TRUE(WaitFor([&] { return !m_boxes.empty(); }));
    EXPECT_TRUE(m_boxes[0].startsWith(QStringLiteral("Connect Card failed,")));
    EXPECT_GT(m_boxes[0].size(), QStringLiteral("Connect Card failed,").size());
    EXPECT_EQ(m_app->m_bReaderConnected, 0);
    ASSERT_TRUE(
        WaitFor([&] { return Console().contains(QStringLiteral("Connect Card failed,")); }));
}

TEST_F(FrameTest, ConnectWithAnEmptyReaderListDoesNothing)
{
    m_frame->ReaderCombo()->clear();
    m_frame->OnConnectAndReset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(m_app->m_bReaderConnected, 0);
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
    ASSERT_TRUE(
        WaitFor([&] { return Console().count(QStringLiteral(" end\n")) >= kThreads * kLines; }));
    std::vector<int> next(kThreads, 0);
    for (const QString &line : Console().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.startsWith(QStringLiteral("thread ")))
            continue;
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.toLatin1().constData(), "thread %d line %d end", &t, &i), 2)
            << line.toStdString();
        ASSERT_TRUE(line.endsWith(QStringLiteral(" end"))) << line.toStdString();
        ASSERT_EQ(i, next[t]) << "thread " << t;
        ++next[t];
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kLines);
}

TEST_F(FrameTest, ApduTrafficOfTheReaderIsTimeStampedInTheApduPane)
{
    ApduLogCallback(" ==> %s\r\n", "00A4040000");
    ASSERT_TRUE(WaitFor(
        [&] { return m_frame->ApduPane()->LogText().contains(QStringLiteral("00A4040000")); }));
    const QString log = m_frame->ApduPane()->LogText();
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
    m_frame->OutputPane()->SetActivePage(COutputInformationDlg::kBuildPage);
    ShowConsolePage();
    EXPECT_EQ(tabs->GetActivePage(), COutputInformationDlg::kConsolePage);
    EXPECT_EQ(tabs->Page(1), m_frame->OutputPane()->ConsoleBox());
    EXPECT_TRUE(m_frame->OutputPane()->ConsoleBox()->isVisible());
    EXPECT_FALSE(m_frame->OutputPane()->BuildBox()->isVisible());
}

TEST_F(FrameTest, TheMdiAreaIsPaintedWithThePicture)
{
    EXPECT_NE(dynamic_cast<CClientWnd *>(m_frame->MdiArea()), nullptr);
}

TEST_F(FrameTest, TheCaretPaneShowsTheOutputPanesCaret)
{
    m_frame->OutputPane()->OnAppendConsole(QStringLiteral("ab\r\ncd\r\n"));
    QTextCursor cursor = m_frame->OutputPane()->ConsoleBox()->textCursor();
    cursor.setPosition(4);
    m_frame->OutputPane()->ConsoleBox()->setTextCursor(cursor);
    CBottomRowColShowDlg *caret = m_frame->StatusPanes()->CaretPane();
    ASSERT_TRUE(WaitFor([&] { return caret->ShownText() == QStringLiteral("Ln:2,Col:2,Sel:0"); }))
        << caret->ShownText().toStdString();
}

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
    EXPECT_TRUE(login->LabelText().startsWith(QStringLiteral("Connecting"))) << login->LabelText().toStdString();
    EXPECT_TRUE(login->IsAnimating());

    OnlineVisitor session;
    m_frame->SetLoginSession(&session);
    ASSERT_TRUE(WaitFor([&] { return login->LabelText() == QStringLiteral("Logined Visitor:"); }));
    EXPECT_EQ(login->NameText(), QStringLiteral(" visitor-7"));
    m_frame->SetLoginSession(nullptr);
}

TEST_F(FrameTest, PaneStatesAreSavedAndRestored)
{
    QDockWidget *apdu = m_frame->findChild<QDockWidget *>(QStringLiteral("APDU Log Show"));
    ASSERT_NE(apdu, nullptr);
    m_frame->addDockWidget(Qt::LeftDockWidgetArea, apdu);
    m_frame->SaveBarStates();
    {
        auto settings = profile::Open();
        EXPECT_TRUE(settings->contains(QStringLiteral("WrkSpaceState")));
        EXPECT_TRUE(settings->contains(QStringLiteral("OtptInfoState")));
        EXPECT_TRUE(settings->contains(QStringLiteral("APDUController")));
    }
    m_app.reset();
    m_app = std::make_unique<CQuorvaneApp>();
    ASSERT_EQ(m_app->InitInstance(), 1);
    m_frame = m_app->MainFrame();
    apdu = m_frame->findChild<QDockWidget *>(QStringLiteral("APDU Log Show"));
    EXPECT_EQ(m_frame->dockWidgetArea(apdu), Qt::LeftDockWidgetArea);
}

} // namespace
