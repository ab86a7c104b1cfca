// The main frame's part of a reader owner's session, from the owner sink the message handlers
// call: the approval question (answered by its test hook), the owner window under the reader
// toolbar, a peer's reset through Connect And Reset answered with the virtual card's ATR, and the
// frame codes 4 and 5.

#include "tests/app/app_fixture.h"
#include "tests/remote/remote_owner_fakes.h"

#include "app/card_operation_runner.h"
#include "platform/reader/reader_drive.h"
#include "server/remote/local_reader_connect_list.h"
#include "server/remote/remote_owner_sender.h"
#include "server/remote/remote_reader_info_list.h"
#include "server/remote/remote_reader_owner.h"
#include "server/ui/local_reader_remote_session_dlg.h"
#include "server/ui/remote_reader_connect_req_comfirm_dlg.h"
#include "server/ui/remote_reader_control_session_dlg.h"
#include "util/hex.h"
#include "views/card_views.h"
#include "views/icc_reader_res_setting_view.h"

#include <QMdiSubWindow>
#include <QToolBar>

#include <mutex>
#include <string>
#include <vector>

namespace {

using testing_support::RecordingOwnerSender;

class RemoteFrameTest : public AppFrameTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        GetRemoteSessionState().Clear();
        GetRemoteReaderOwner().SetSender(m_sender);
        CRemoteReaderConnectReqComfirmDlg::SetAnswerHook(
            [this](const QString &user, const QString &reader) {
                m_asked.push_back(user + QLatin1Char('|') + reader);
                return m_approve;
            });
        ASSERT_NO_FATAL_FAILURE(StartApp());
        m_frame->Runner().WaitIdle();
        // After the start-up has loaded the (empty) lists of the profile.
        GetLocalReaderConnectList().LoadFromText(
            "1%Quorvane Virtual Card%C1%0|1%Ghost Reader%C3%0|");
        GetRemoteReaderInfoList().LoadFromText("1-Far Reader-1234-0-|");
        m_frame->RefreshReaderList();
        m_frame->Runner().WaitIdle();
        m_sink = GetRemoteOwnerSink();
        ASSERT_TRUE(m_sink);
    }
    void TearDown() override
    {
        m_sink.reset();
        AppFrameTest::TearDown();
        CRemoteReaderConnectReqComfirmDlg::SetAnswerHook({});
        GetRemoteReaderOwner().WaitIdle();
        GetRemoteReaderOwner().SetSender(std::make_shared<UdpRemoteOwnerSender>());
        GetRemoteSessionState().Clear();
        GetLocalReaderConnectList().Clear();
        GetRemoteReaderInfoList().Clear();
    }

    bool WaitSent(size_t count)
    {
        return WaitFor([&] { return m_sender->Sent().size() >= count; });
    }
    // A connect request of bob for code, answered by the hook.
    void Connect(const std::string &code)
    {
        ASSERT_EQ(m_sink->OnConnectRequest({"S1", "bob", code, "0"}), 0);
        ASSERT_TRUE(WaitSent(1));
    }
    QPoint UnderReaderBar() const
    {
        const auto *bar = m_frame->findChild<QToolBar *>(QStringLiteral("Reader"));
        return bar->mapToGlobal(QPoint(0, bar->height())) + QPoint(10, 1);
    }

    std::shared_ptr<RecordingOwnerSender> m_sender = std::make_shared<RecordingOwnerSender>();
    std::shared_ptr<RemoteOwnerSink> m_sink;
    std::vector<QString> m_asked;
    bool m_approve = true;
};

TEST_F(RemoteFrameTest, ApprovedRequestShowsTheOwnerWindowUnderTheReaderToolbar)
{
    CLocalReaderRemoteSessionDlg *window = m_frame->LocalSessionDlg();
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isVisible());
    ASSERT_NO_FATAL_FAILURE(Connect("C1"));
    EXPECT_EQ(m_asked, std::vector<QString>{QStringLiteral("bob|Quorvane Virtual Card")});
    EXPECT_EQ(m_sender->Sent(), std::vector<std::string>{"RRCREQAS S1 0 0"});
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), UnderReaderBar());
    EXPECT_EQ(window->Phase(), 0);
    EXPECT_EQ(window->FirstValue(), QStringLiteral("bob"));
    EXPECT_EQ(window->SecondValue(), QStringLiteral("Quorvane Virtual Card"));
    EXPECT_EQ(m_sink->OnSessionActive("S1", "C1", "bob"), 0);
    ASSERT_TRUE(WaitFor([&] { return window->Phase() == 1; }));
}

TEST_F(RemoteFrameTest, RefusedRequestIsStillAnsweredWithTheRefusedFlag)
{
    m_approve = false;
    ASSERT_NO_FATAL_FAILURE(Connect("C1"));
    EXPECT_EQ(m_sender->Sent(), std::vector<std::string>{"RRCREQAS S1 0 1"});
    EXPECT_FALSE(m_frame->LocalSessionDlg()->isVisible());
    EXPECT_EQ(GetRemoteSessionState().GetState(), 2);
}

TEST_F(RemoteFrameTest, PeersResetIsAnsweredWithTheAtrAndShowsNoBox)
{
    ASSERT_NO_FATAL_FAILURE(Connect("C1"));
    ASSERT_EQ(m_sink->OnSessionActive("S1", "C1", "bob"), 0);
    ASSERT_EQ(m_sink->OnResetRequest({"S1", "bob", "C1", "1"}), 0);
    ASSERT_TRUE(WaitSent(2));
    ASSERT_TRUE(m_frame->Reader().IsConnected());
    EXPECT_EQ(m_frame->Reader().ReaderName(), QString::fromLatin1(kVirtualReaderName));
    EXPECT_EQ(m_frame->ReaderCombo()->currentText(), QString::fromLatin1(kVirtualReaderName));
    EXPECT_EQ(m_sender->Sent()[1], "RRCRSTAS S1 1 0 " + m_frame->Reader().Atr().toStdString());
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(g_bRemoteControlActive.load(), 1);
    // The session's APDUs now reach the card that was reset.
    ASSERT_EQ(m_sink->OnApduRequest({"S1", "bob", "C1", "2"}, FromHex("00A4040000")), 0);
    ASSERT_TRUE(WaitSent(3));
    const std::string apduAnswer = m_sender->Sent()[2];
    EXPECT_EQ(apduAnswer.rfind("RRASA S1 2 0 ", 0), 0u) << apduAnswer;
    EXPECT_EQ(apduAnswer.substr(apduAnswer.size() - 4), "9000");
    // The local user's own Connect And Reset takes the reader back: a box, no answer to the peer.
    m_frame->OnConnectAndReset();
    ASSERT_TRUE(WaitFor([&] { return !m_boxes.empty(); }));
    EXPECT_EQ(g_bRemoteControlActive.load(), 0);
    EXPECT_EQ(m_sender->Sent().size(), 3u);
}

TEST_F(RemoteFrameTest, ResetForAReaderNotInTheListFailsAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(Connect("C3"));
    ASSERT_EQ(m_sink->OnResetRequest({"S1", "bob", "C3", "1"}), 0);
    ASSERT_TRUE(WaitSent(2));
    EXPECT_EQ(m_sender->Sent()[1], "RRCRSTAS S1 1 1 ");
    EXPECT_FALSE(m_frame->Reader().IsConnected());
    // Nor does an APDU reach whatever the driver holds.
    ASSERT_EQ(m_sink->OnApduRequest({"S1", "bob", "C3", "2"}, FromHex("00A4040000")), 0);
    ASSERT_TRUE(WaitSent(3));
    EXPECT_EQ(m_sender->Sent()[2], "RRASA S1 2 1 ");
}

TEST_F(RemoteFrameTest, SessionStatusCodeShowsTheControlWindowUnderTheReaderToolbar)
{
    CRemoteReaderControlSessionDlg *window = m_frame->ControlSessionDlg();
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isVisible());
    m_frame->OnServerNotify(wm::kNotifySessionStatusPopup);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), UnderReaderBar());
    EXPECT_EQ(window->FirstLabel(), QStringLiteral("Connect ID :"));
}

// The frame refreshes the reader list itself, or through the reader settings view when that is
// open; either way the remote reader stays selected after the list is filled again.
TEST_F(RemoteFrameTest, SessionEndedCodeKeepsTheRemoteReaderSelected)
{
    for (const bool viewOpen : {false, true}) {
        SCOPED_TRACE(viewOpen ? "reader settings view open" : "no reader settings view");
        if (viewOpen) {
            views::AttachCardViews(m_frame);
            m_frame->Action(CMainFrame::Command::ReaderSetting)->trigger();
            views::Runner()->WaitIdle();
            ASSERT_TRUE(m_frame->ReaderSettingView());
        }
        QComboBox *combo = m_frame->ReaderCombo();
        const int far = combo->findText(QStringLiteral("Far Reader"));
        ASSERT_GE(far, 0);
        combo->setCurrentIndex(far);
        m_frame->OnServerNotify(wm::kNotifySessionEnded);
        m_frame->Runner().WaitIdle();
        if (viewOpen)
            views::Runner()->WaitIdle();
        ASSERT_TRUE(WaitFor([&] { return combo->count() > 1; }));
        EXPECT_EQ(combo->currentText(), QStringLiteral("Far Reader"));
    }
    m_frame->CloseChildByTitle(QStringLiteral("Icc Reader Setting"));
    views::DetachCardViews();
}

// With the reader settings view open the frame's connect runs through the view; the view's end of
// the connect answers the peer.
TEST_F(RemoteFrameTest, ReaderViewAnswersThePeersReset)
{
    views::AttachCardViews(m_frame);
    m_frame->Action(CMainFrame::Command::ReaderSetting)->trigger();
    views::Runner()->WaitIdle();
    ASSERT_TRUE(m_frame->ReaderSettingView());
    ASSERT_NO_FATAL_FAILURE(Connect("C1"));
    ASSERT_EQ(m_sink->OnResetRequest({"S1", "bob", "C1", "1"}), 0);
    ASSERT_TRUE(WaitSent(2));
    EXPECT_EQ(m_sender->Sent()[1], "RRCRSTAS S1 1 0 " + m_frame->Reader().Atr().toStdString());
    EXPECT_FALSE(m_frame->Reader().Atr().isEmpty());
    EXPECT_TRUE(m_boxes.empty());
    m_frame->CloseChildByTitle(QStringLiteral("Icc Reader Setting"));
    views::DetachCardViews();
}

} // namespace
