// The two remote-session windows on a stepped session clock: the owner's wait for the
// session-active notice, keep-alives after 5000 ms of silence, the 10000 ms liveness bound (the
// owner's window clears the session's record), the status animation, and Stop Session on either
// side ending both with a scripted far end.

#include "server/remote/local_reader_connect_list.h"
#include "server/remote/remote_clock.h"
#include "server/remote/remote_reader_owner.h"
#include "server/ui/local_reader_remote_session_dlg.h"
#include "server/ui/remote_reader_control_session_dlg.h"
#include "tests/remote/remote_owner_fakes.h"
#include "tests/support/gui_test.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::RecordingOwnerSender;
using testing_support::SteppedClock;

// The owner's host as the frame is: window calls go to the owner window (here directly, the test
// runs on the GUI thread).
struct WindowHost : RemoteOwnerHost
{
    // Approval, reset and indication do nothing here. The tests put the approved session in place
    // themselves through OwnerApproved.
    void ConfirmConnect(const RemoteRequestBlock &) override {}
    void ResetReader(const RemoteRequestBlock &) override {}
    void Indicate(int) override {}
    // The way back from the owner's logic to its window: RemoteReaderOwner calls the host, and the
    // host calls the window. The pointer must be set before the first notice, which SetUp does.
    void SessionActiveResult(bool failed, const std::string &text) override
    {
        window->OnSessionActiveResult(failed, QString::fromStdString(text));
    }
    void SessionEnded(const std::string &text) override
    {
        window->SessionEnded(QString::fromStdString(text));
    }
    std::string ConnectedReader() override { return {}; }
    // Not owned. It points at the fixture's window, so the host must be detached before that
    // window is destroyed.
    CLocalReaderRemoteSessionDlg *window = nullptr;
};

// The remote-reader client as a script: sends are recorded with their session time.
struct ScriptedPeer : RemoteControlSessionPeer
{
    // Holds a reference to the clock, so the clock has to outlive the peer.
    explicit ScriptedPeer(SteppedClock &c) : clock(c) {}
    uint32_t Now() const override { return clock.NowMs(); }
    uint32_t LastSent() const override { return lastSent; }
    uint32_t LastReceived() const override { return lastReceived; }
    int State() const override { return state; }
    void SendKeepAlive() override
    {
        keepAlives.push_back(clock.NowMs());
        // A keep-alive counts as a send and restarts the silence. Without this line the window
        // would see the same old time at each tick and send again every time.
        lastSent = clock.NowMs();
    }
    void SendStop() override
    {
        sent.push_back("SUQS S1 C1");
        // Stopping ends the session at once, without waiting for an answer from the far end.
        state = 2;
    }
    void SetEnded() override { state = 2; }

    SteppedClock &clock;
    uint32_t lastSent = 0;
    uint32_t lastReceived = 0;
    // 1 while the session runs, 2 once it has ended. The window reads it through State().
    int state = 1;
    std::vector<uint32_t> keepAlives;
    std::vector<std::string> sent;
};

class RemoteWindowsTest : public testing_support::GuiTest
{
protected:
    QMessageBox::StandardButton OnMessageBox(const msgbox::Request &r) override
    {
        // Texts are kept in the order shown, and each box is answered with Ok, so a question about
        // stopping counts as confirmed. CancelledStopChangesNothing puts in its own handler for
        // the other answer.
        m_boxes.push_back(r.text);
        return QMessageBox::Ok;
    }
    void SetUp() override
    {
        GuiTest::SetUp();
        SetRemoteClock(m_clock);
        m_list.LoadFromText("1%Quorvane Virtual Card%C1%0|");
        // The window is put into the host before the owner side gets the host, so no call can meet
        // a null window.
        m_host->window = &m_owner;
        m_ownerSide.SetHost(m_host);
        m_ownerSide.SetSender(m_sender);
        // Silence is measured from these two times. Starting them at the clock's present value
        // makes a test's silence equal to what it steps.
        m_peer->lastSent = m_peer->lastReceived = m_clock->now;
    }
    void TearDown() override
    {
        // Members are destroyed in reverse order, so m_ownerSide outlives m_owner. Detaching the
        // host here keeps it from calling a window that is gone.
        m_ownerSide.SetHost(nullptr);
        SetRemoteClock(nullptr);
        GuiTest::TearDown();
    }

    // The owner's side with an approved session S1 of bob on C1, as the frame leaves it.
    void OwnerApproved()
    {
        // The helper needs a state with no session in it. A failed ASSERT leaves just this helper,
        // not the test that called it.
        ASSERT_EQ(m_state.GetState(), 0);
        // The record is what later notices and requests are checked against. Both times are then
        // set to now, so the liveness bound counts from this point, and last the window starts its
        // wait for the notice.
        m_state.RecordRequest(m_session);
        m_state.TouchRequest();
        m_state.TouchActivity();
        m_owner.show();
        m_owner.BeginEstablishing(m_session);
    }
    // ... and its session-active notice came.
    void OwnerReady()
    {
        OwnerApproved();
        // Session, code and user must all fit the recorded request. The same call with user "eve"
        // gives 2 in a test below.
        ASSERT_EQ(m_ownerSide.OnSessionActive("S1", "C1", "bob"), 0);
        ASSERT_EQ(m_owner.Phase(), 1);
    }
    void ClientOpened()
    {
        m_client.SetValues(QStringLiteral("C1"), QStringLiteral("Far Reader"));
        m_client.show();
        m_client.OnNotify(0, 0);
    }
    // Moves the time but runs no handler, so the tests call OnTimer themselves after a step. That
    // is how they hit exact limits such as 9999 and 10000.
    void Step(uint32_t ms) { m_clock->now += ms; }

    // The order of the members matters. The owner side takes references to the state and the list,
    // its window takes the state and the owner side, and the peer takes the clock, so each is
    // declared after what it uses.
    std::shared_ptr<SteppedClock> m_clock = std::make_shared<SteppedClock>();
    LocalReaderConnectList m_list;
    RemoteSessionState m_state;
    RemoteReaderOwner m_ownerSide{m_state, m_list};
    std::shared_ptr<RecordingOwnerSender> m_sender = std::make_shared<RecordingOwnerSender>();
    std::shared_ptr<WindowHost> m_host = std::make_shared<WindowHost>();
    CLocalReaderRemoteSessionDlg m_owner{m_state, m_ownerSide};
    std::shared_ptr<ScriptedPeer> m_peer = std::make_shared<ScriptedPeer>(*m_clock);
    // Counts how often the client window reports its end. The tests expect exactly 1, so a double
    // report would show.
    int m_clientEnded = 0;
    CRemoteReaderControlSessionDlg m_client{m_peer, [this] { ++m_clientEnded; }};
    RemoteRequestBlock m_session{"S1", "bob", "C1", "0", "Quorvane Virtual Card"};
    std::vector<QString> m_boxes;
};

TEST_F(RemoteWindowsTest, OwnerWindowShowsTheSessionWhileEstablishing)
{
    OwnerApproved();
    EXPECT_EQ(m_owner.FirstLabel(), QStringLiteral("Remote User :"));
    EXPECT_EQ(m_owner.FirstValue(), QStringLiteral("bob"));
    EXPECT_EQ(m_owner.SecondValue(), QStringLiteral("Quorvane Virtual Card"));
    EXPECT_EQ(m_owner.StatusText(), QStringLiteral("Establishing connection activation..."));
    EXPECT_EQ(m_owner.Phase(), 0);
    // During this phase the wait for the notice is the limit, and the 10000 ms bound does not
    // apply yet. The notice moves the phase from 0 to 1 and the liveness timer runs from then on.
    EXPECT_FALSE(m_owner.TimerRunning(CRemoteSessionDlgBase::kLivenessTimer));
    ASSERT_EQ(m_ownerSide.OnSessionActive("S1", "C1", "bob"), 0);
    EXPECT_EQ(m_owner.Phase(), 1);
    EXPECT_EQ(m_owner.StatusText(), QStringLiteral("Remote Session,Ready State..."));
    EXPECT_TRUE(m_owner.TimerRunning(CRemoteSessionDlgBase::kKeepAliveTimer));
    EXPECT_TRUE(m_owner.TimerRunning(CRemoteSessionDlgBase::kLivenessTimer));
}

TEST_F(RemoteWindowsTest, NoSessionActiveNoticeHidesAndClearsTheSession)
{
    // Shortens the wait, and must come before OwnerApproved, which starts it.
    m_owner.SetSessionActiveWait(30);
    OwnerApproved();
    // The session clock is not stepped in this test. The wait runs out in real time while WaitFor
    // lets events through, with 5000 as its upper limit.
    ASSERT_TRUE(WaitFor([this] { return !m_boxes.empty(); }, 5000));
    EXPECT_EQ(m_boxes, std::vector<QString>{QStringLiteral("Wait session active timeout")});
    EXPECT_FALSE(m_owner.isVisible());
    EXPECT_EQ(m_owner.Phase(), 2);
    // No remote control goes on without the window: the record is gone.
    EXPECT_EQ(m_state.GetState(), 0);
    // With the record gone, a reset request that would have fitted the session is refused with 2.
    EXPECT_EQ(m_ownerSide.OnResetRequest({"S1", "bob", "C1", "1"}), 2);
    // A notice that comes late opens nothing.
    m_ownerSide.OnSessionActive("S1", "C1", "bob");
    // Phase 2 is final here: the late notice neither returns the window to phase 1 nor starts its
    // liveness timer.
    EXPECT_EQ(m_owner.Phase(), 2);
    EXPECT_FALSE(m_owner.TimerRunning(CRemoteSessionDlgBase::kLivenessTimer));
}

TEST_F(RemoteWindowsTest, FailedSessionActiveNoticeHidesAndClearsTheSession)
{
    OwnerApproved();
    // The request was recorded for bob, so a notice naming another user does not fit. The failure
    // goes through the host to the window, which shows its box, hides and clears the record.
    ASSERT_EQ(m_ownerSide.OnSessionActive("S1", "C1", "eve"), 2);
    EXPECT_EQ(m_boxes, std::vector<QString>{
                           QStringLiteral("Session active notify exception,data incorrect")});
    EXPECT_FALSE(m_owner.isVisible());
    EXPECT_EQ(m_owner.Phase(), 2);
    EXPECT_EQ(m_state.GetState(), 0);
}

// Silence since the liveness clock, and whether timer 3 ends the session.
struct LivenessCase
{
    // Becomes the last part of the test's name.
    const char *name;
    uint32_t silentMs;
    bool ends;
};

class RemoteWindowsLiveness : public RemoteWindowsTest,
                              public ::testing::WithParamInterface<LivenessCase>
{
};

TEST_P(RemoteWindowsLiveness, OwnerWindow)
{
    OwnerReady();
    // OwnerReady has just set the activity time, so the silence the timer finds is exactly this
    // step. 9999 ms keeps the session and 10000 ms ends it, so the bound itself counts as too
    // long.
    Step(GetParam().silentMs);
    m_owner.OnTimer(CRemoteSessionDlgBase::kLivenessTimer);
    EXPECT_EQ(m_owner.isVisible(), !GetParam().ends);
    // The record goes together with the window. If it stayed, requests could still be served with
    // no window to stop them.
    EXPECT_EQ(m_state.GetState(), GetParam().ends ? 0 : 1);
    EXPECT_EQ(m_owner.TimerRunning(CRemoteSessionDlgBase::kKeepAliveTimer), !GetParam().ends);
    const std::vector<QString> box{CRemoteSessionDlgBase::kNetworkText};
    EXPECT_EQ(m_boxes, GetParam().ends ? box : std::vector<QString>{});
}

TEST_P(RemoteWindowsLiveness, RemoteUserWindow)
{
    ClientOpened();
    Step(GetParam().silentMs);
    m_client.OnTimer(CRemoteSessionDlgBase::kLivenessTimer);
    EXPECT_EQ(m_client.isVisible(), !GetParam().ends);
    // The client side has no record to clear. Its window sets the peer to ended and runs the end
    // callback once.
    EXPECT_EQ(m_peer->state, GetParam().ends ? 2 : 1);
    EXPECT_EQ(m_clientEnded, GetParam().ends ? 1 : 0);
    const std::vector<QString> box{CRemoteSessionDlgBase::kNetworkText};
    EXPECT_EQ(m_boxes, GetParam().ends ? box : std::vector<QString>{});
}

INSTANTIATE_TEST_SUITE_P(Windows, RemoteWindowsLiveness,
                         ::testing::Values(LivenessCase{"Silent9999", 9999, false},
                                           LivenessCase{"Silent10000", 10000, true},
                                           LivenessCase{"Silent60000", 60000, true}),
                         [](const ::testing::TestParamInfo<LivenessCase> &param) {
                             // Test names must be unique and made of letters, digits or
                             // underscores, which the case names are.
                             return std::string(param.param.name);
                         });

TEST_F(RemoteWindowsTest, RequestsKeepTheOwnerSessionAlive)
{
    OwnerReady();
    // Five rounds of 4000 ms make 20000 ms, twice the liveness bound, while no single gap reaches
    // it. The session can last this long only if each request restarts the silence.
    for (int i = 0; i < 5; ++i) {
        Step(4000);
        // An APDU request of the session moves the liveness clock.
        m_ownerSide.OnApduRequest({"S1", "bob", "C1", std::to_string(i + 1)},
                                  std::vector<uint8_t>{0, 0xA4, 4, 0});
        m_owner.OnTimer(CRemoteSessionDlgBase::kLivenessTimer);
    }
    // Lets the owner side finish the five requests before the results are read.
    m_ownerSide.WaitIdle();
    EXPECT_TRUE(m_owner.isVisible());
    EXPECT_EQ(m_state.GetState(), 1);
}

TEST_F(RemoteWindowsTest, EndedSessionShowsNoBoxOnceTheStateIsCleared)
{
    OwnerReady();
    // Already cleared (the session was stopped meanwhile): the window still goes, silently.
    m_state.Clear();
    // The same text does bring up a box while the session is recorded, as the liveness test shows.
    // The cleared state is what makes it silent.
    m_owner.SessionEnded(CRemoteSessionDlgBase::kNetworkText);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_FALSE(m_owner.isVisible());
    ClientOpened();
    // The client's counterpart of the cleared record: the peer already says ended when the window
    // is told.
    m_peer->state = 2;
    m_client.SessionEnded(QStringLiteral("Remote reader quit session"));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_FALSE(m_client.isVisible());
}

TEST_F(RemoteWindowsTest, OwnerKeepAliveAfterFiveSecondsOfSilence)
{
    OwnerReady();
    Step(4999);
    m_owner.OnTimer(CRemoteSessionDlgBase::kKeepAliveTimer);
    // Sending may still be under way when OnTimer returns. Without this wait, an empty list could
    // just mean that the send had not been recorded yet.
    m_ownerSide.WaitIdle();
    EXPECT_TRUE(m_sender->Sent().empty());
    // 4999 + 1 makes 5000 ms, the first silence that calls for a keep-alive.
    Step(1);
    m_owner.OnTimer(CRemoteSessionDlgBase::kKeepAliveTimer);
    m_ownerSide.WaitIdle();
    EXPECT_EQ(m_sender->Sent(), std::vector<std::string>{"RRSPOP S1 C1"});
    // The keep-alive itself counts as activity, so the next one is due a full interval later.
    EXPECT_EQ(m_state.LastActivity(), m_clock->now.load());
}

TEST_F(RemoteWindowsTest, SilentRemoteUserSendsKeepAlivesAtMostSevenSecondsApart)
{
    ClientOpened();
    const uint32_t start = m_clock->now;
    // Thirty seconds of silence, timer 2 ticking every 2000 ms.
    for (uint32_t t = 0; t < 30000; t += CRemoteSessionDlgBase::kKeepAliveMs) {
        Step(CRemoteSessionDlgBase::kKeepAliveMs);
        m_client.OnTimer(CRemoteSessionDlgBase::kKeepAliveTimer);
    }
    ASSERT_GE(m_peer->keepAlives.size(), 4u);
    uint32_t last = start;
    for (uint32_t at : m_peer->keepAlives) {
        EXPECT_GE(at - last, CRemoteSessionDlgBase::kKeepAliveSilenceMs);
        // 7000 is the 5000 ms of silence plus one tick of 2000 ms, the longest a due keep-alive
        // can wait for the timer.
        EXPECT_LE(at - last, 7000u);
        last = at;
    }
}

TEST_F(RemoteWindowsTest, RequestAnimationThenTheReadyAnimationResumes)
{
    ClientOpened();
    const QString apdu = QStringLiteral("Request reader APDU transmit");
    std::vector<QString> seen;
    for (int i = 0; i < 4; ++i) {
        // Each notice moves the animation one step. The second argument chooses the text: 2 for an
        // APDU, 1 for a reset at the end of the test.
        m_client.OnNotify(1, 2);
        seen.push_back(m_client.StatusText());
    }
    // The dots go 3, 5, 2 and back to 3, so the fourth notice proves the wrap.
    EXPECT_EQ(seen,
              (std::vector<QString>{apdu + "...", apdu + ".....", apdu + "..", apdu + "..."}));
    // Within a second of the last request the text stays; after it the ready text moves again.
    Step(1000);
    // Exactly 1000 ms after the last request the tick changes nothing. At 1001 ms the ready text
    // takes over.
    m_client.OnTimer(CRemoteSessionDlgBase::kAnimationTimer);
    EXPECT_EQ(m_client.StatusText(), apdu + "...");
    Step(1);
    const QString ready = QStringLiteral("Remote Session,Ready State");
    std::vector<QString> ticks;
    for (int i = 0; i < 4; ++i) {
        m_client.OnTimer(CRemoteSessionDlgBase::kAnimationTimer);
        ticks.push_back(m_client.StatusText());
    }
    // The ready text has its own cycle of 3, 6, 2 and again 3 dots.
    EXPECT_EQ(ticks,
              (std::vector<QString>{ready + "...", ready + "......", ready + "..", ready + "..."}));
    // A reset request animates its own text.
    m_client.OnNotify(1, 1);
    EXPECT_EQ(m_client.StatusText(), QStringLiteral("Request reader reset..."));
}

TEST_F(RemoteWindowsTest, OwnerStopEndsBothSides)
{
    OwnerReady();
    ClientOpened();
    m_owner.OnStopSession();
    // One box in all: the question, which OnMessageBox answers with Ok. The end that the user
    // chose is not announced a second time.
    EXPECT_EQ(m_boxes, std::vector<QString>{QStringLiteral("Sure you want to quit session ?")});
    EXPECT_FALSE(m_owner.isVisible());
    EXPECT_EQ(m_state.GetState(), 0);
    EXPECT_FALSE(m_owner.TimerRunning(CRemoteSessionDlgBase::kLivenessTimer));
    // The stop message is sent apart from the window's closing, so the list is read after the
    // owner side is idle.
    m_ownerSide.WaitIdle();
    ASSERT_EQ(m_sender->Sent(), std::vector<std::string>{"RRQS S1 C1"});
    // The far end: the server turns "RRQS" into "QSN" reason 0, which the remote user's client
    // hands to its window.
    m_client.SessionEnded(QStringLiteral("Remote reader quit session"));
    EXPECT_FALSE(m_client.isVisible());
    // The client did not ask for this end. The notice alone sets its peer to ended, runs the
    // callback and shows the reason.
    EXPECT_EQ(m_peer->state, 2);
    EXPECT_EQ(m_clientEnded, 1);
    EXPECT_FALSE(m_client.TimerRunning(CRemoteSessionDlgBase::kLivenessTimer));
    EXPECT_EQ(m_boxes.back(), QStringLiteral("Remote reader quit session"));
}

TEST_F(RemoteWindowsTest, RemoteUserStopEndsBothSides)
{
    OwnerReady();
    ClientOpened();
    m_client.OnStopSession();
    // The window closes as soon as the stop is sent. It does not wait for the owner's side to
    // confirm.
    EXPECT_FALSE(m_client.isVisible());
    EXPECT_EQ(m_peer->sent, std::vector<std::string>{"SUQS S1 C1"});
    EXPECT_EQ(m_clientEnded, 1);
    EXPECT_FALSE(m_client.TimerRunning(CRemoteSessionDlgBase::kKeepAliveTimer));
    // The far end: "SUQS" reaches the owner as "QSN" reason 0 for its session.
    ASSERT_EQ(m_ownerSide.OnSessionQuit("S1", "C1", 0), 0);
    EXPECT_FALSE(m_owner.isVisible());
    EXPECT_EQ(m_state.GetState(), 0);
    EXPECT_EQ(m_boxes.back(), QStringLiteral("Remote user quit session"));
}

TEST_F(RemoteWindowsTest, CancelledStopChangesNothing)
{
    OwnerReady();
    // Replaces the handler that answers Ok, so it has to be set after SetUp and before the stop.
    msgbox::SetHandler([this](const msgbox::Request &r) {
        m_boxes.push_back(r.text);
        return QMessageBox::Cancel;
    });
    m_owner.OnStopSession();
    EXPECT_TRUE(m_owner.isVisible());
    EXPECT_EQ(m_state.GetState(), 1);
    // A stop message sent in spite of the cancel would be recorded by now, so the empty list can
    // be relied on.
    m_ownerSide.WaitIdle();
    EXPECT_TRUE(m_sender->Sent().empty());
}

// Where the window system does not move the window (here the offscreen platform, as on an X
// display without a window manager), a left-button drag anywhere in the window moves it by the
// mouse's way; other buttons and moves without a button leave it where it is.
TEST_F(RemoteWindowsTest, LeftButtonDragMovesEitherWindow)
{
    // sendEvent delivers at once, so the window's position can be checked right after each call.
    // Local and global points are given separately because a drag changes how they relate.
    const auto send = [](QWidget &w, QEvent::Type type, QPoint local, QPoint global,
                         Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&w, &event);
    };
    for (CRemoteSessionDlgBase *window :
         std::initializer_list<CRemoteSessionDlgBase *>{&m_owner, &m_client}) {
        SCOPED_TRACE(window->FirstLabel().toStdString());
        window->show();
        window->move(100, 100);
        // Read back from the window rather than taken as (100, 100), so the checks rest on where
        // the window really is.
        const QPoint start = window->pos();
        const QPoint grip(20, 10);
        const QPoint way(150, 80);
        send(*window, QEvent::MouseButtonPress, grip, start + grip, Qt::RightButton,
             Qt::RightButton);
        // A move event carries no button of its own; the held ones are in the last argument. With
        // the right button held, the window stays at its start.
        send(*window, QEvent::MouseMove, grip + way, start + grip + way, Qt::NoButton,
             Qt::RightButton);
        send(*window, QEvent::MouseButtonRelease, grip + way, start + grip + way,
             Qt::RightButton, Qt::NoButton);
        EXPECT_EQ(window->pos(), start);
        send(*window, QEvent::MouseButtonPress, grip, start + grip, Qt::LeftButton,
             Qt::LeftButton);
        send(*window, QEvent::MouseMove, grip + way, start + grip + way, Qt::NoButton,
             Qt::LeftButton);
        // The pointer went 150 right and 80 down, so a window at (100, 100) is now at (250, 180).
        EXPECT_EQ(window->pos(), start + way);
        // The window has followed the pointer, so the local point is the grip again while the
        // global one has moved on.
        send(*window, QEvent::MouseButtonRelease, grip, start + grip + way, Qt::LeftButton,
             Qt::NoButton);
        // The pointer goes the same way once more with no button held. The window staying put
        // proves that the release ended the drag.
        send(*window, QEvent::MouseMove, grip + way, start + grip + way + way, Qt::NoButton,
             Qt::NoButton);
        EXPECT_EQ(window->pos(), start + way);
        window->hide();
    }
}

} // namespace
