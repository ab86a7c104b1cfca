// The line to the user server against the real server with a short interval: line-on, pings,
// an error answer on a kept line, the forced log-out, and the router's choice of handler.
#include "server_process.h"
#include "sign_in_setup.h"

#include "server/messages/sign_in_state.h"
#include "server/session/login_session.h"
#include "server/signin/sign_in_service.h"
#include "server/signin/user_session.h"
#include "server/wire/session_credential.h"
#include "tools/server/request_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

namespace {

using Lines = std::vector<std::string>;

// PastInterval sleeps 250 ms, chosen to exceed the 200 set here. A longer interval would need a
// longer sleep, or the pings the tests count would not fall due.
const std::string kShortInterval = "[User]\nInterval=200\nTimeout=3000\n";

// Gives each test a server of its own. The client side is made of process-wide singletons and
// globals, so whatever one test leaves in them must be undone here before the next begins.
class UserSession : public ::testing::Test
{
protected:
    // The order matters: the server has to run before the client can be pointed at it, and the
    // client is reset before the session keys are installed. A failed ASSERT here makes the test
    // framework skip the test body.
    void SetUp() override
    {
        m_server = std::make_unique<ServerProcess>(kShortInterval);
        ASSERT_TRUE(m_server->Running());
        PointSignInAt(*m_server);
        m_server->ResetClient();
        SignInService::InstallSessionKeys();
        // The manager outlives the test, so an empty handler replaces one that an earlier test may
        // have set.
        UserSessionManager::Instance().SetLineOffHandler({});
    }
    // Runs before the fixture's members are destroyed, so the client goes offline while its server
    // object still exists.
    void TearDown() override { UserSessionManager::Instance().SetOffline(); }

    // Compares whole lines, so a request that ended with another result is not counted.
    size_t Count(const std::string &line) const
    {
        const Lines lines = m_server->LogLines();
        return size_t(std::count(lines.begin(), lines.end(), line));
    }
    static void PastInterval() { std::this_thread::sleep_for(std::chrono::milliseconds(250)); }

    // Made in SetUp and released with the fixture, after TearDown has run.
    std::unique_ptr<ServerProcess> m_server;
};

TEST_F(UserSession, LineOnSignsInFirstAndPingsAreAnsweredEveryInterval)
{
    UserSessionManager &m = UserSessionManager::Instance();
    ASSERT_EQ(m.LineOn(), 0);
    EXPECT_TRUE(m.IsOnline());
    EXPECT_EQ(m.GetInterval(), 200u);
    EXPECT_EQ(GetLoginState(), 1) << "signed in as a visitor on the way";
    EXPECT_EQ(Count("request SULO result 0"), 1u);

    // Clearing the log drops the sign-in and line-on lines, so an empty log afterwards speaks only
    // for the two calls that follow.
    m_server->ClearLog();
    EXPECT_EQ(m.LineOn(), 0);
    EXPECT_EQ(m.Heartbeat(), 0);
    EXPECT_TRUE(m_server->LogLines().empty()) << "online and within the interval: nothing sent";

    // Each round sleeps 250 ms against an interval of 200, so one ping falls due per round: five
    // rounds, five SUPOP lines.
    for (int i = 0; i < 5; ++i) {
        PastInterval();
        ASSERT_EQ(m.Heartbeat(), 0) << i;
    }
    EXPECT_EQ(Count("request SUPOP result 0"), 5u);
    EXPECT_TRUE(m.IsOnline());
}

TEST_F(UserSession, AnErrorLineOnAnswerGivesTwoAndTheNextHeartbeatRetriesOnTheSameLine)
{
    std::string error;
    // Signing in first yields a genuine code to put aside. LineOn then finds somebody signed in
    // and uses the replaced code.
    ASSERT_EQ(SignInService::Instance().EnsureSignedIn(error), 0) << error;
    const std::string code = GetAuthCode();
    // Only the client's copy changes. The server still holds the real code, so it answers with an
    // error and does not cut the connection.
    SetAuthCode("0123456789abcdef0123456789abcdef");
    std::vector<std::string> log;
    UserSessionManager &m = UserSessionManager::Instance();
    m.SetOutputLog([&log](const std::string &line) { log.push_back(line); });
    EXPECT_EQ(m.LineOn(), 2);
    // The log function captures a local vector by reference, so it is taken out before that vector
    // goes away.
    m.SetOutputLog({});
    EXPECT_FALSE(m.IsOnline());
    EXPECT_TRUE(SignInService::Instance().UserChannel().IsConnected()) << "the line is kept";
    EXPECT_EQ(log, (std::vector<std::string>{"Authorisation code mismatch\r\n"}));

    SetAuthCode(code);
    // No sleep is needed here: while offline, a heartbeat tries line-on at once, and with the
    // restored code it succeeds.
    EXPECT_EQ(m.Heartbeat(), 0);
    EXPECT_TRUE(m.IsOnline());
}

TEST_F(UserSession, ForcedLogOutReachesTheHandlerAndLaterPingsFail)
{
    UserSessionManager &m = UserSessionManager::Instance();
    ASSERT_EQ(m.LineOn(), 0);
    // The notice may arrive on another thread, so the handler and the waiting test share the
    // reason under this mutex.
    std::mutex mutex;
    std::condition_variable told;
    std::string reason;
    m.SetLineOffHandler([&](const std::string &r) {
        std::lock_guard lock(mutex);
        reason = r;
        told.notify_all();
    });
    const std::string name = GetGlobalCredential().GetName();
    // The number after ok tells how many lines the log-out reached: 1 for this client, 0 for the
    // unknown name further down.
    EXPECT_EQ(m_server->Ctl("logout '" + name + "' 'Logged in elsewhere'"), "ok 1\n");
    {
        std::unique_lock lock(mutex);
        // The predicate is tested before waiting, so a notice that came early is not missed. Ten
        // seconds is only the upper bound for a failing run.
        ASSERT_TRUE(told.wait_for(lock, std::chrono::seconds(10), [&] { return !reason.empty(); }));
    }
    EXPECT_EQ(reason, "Logged in elsewhere");
    EXPECT_EQ(m_server->Ctl("logout nobody 'x'"), "ok 0\n");

    // The login has ended: the next ping is refused at once (no wait for the time-out).
    PastInterval();
    EXPECT_EQ(m.Heartbeat(), 2);
    EXPECT_FALSE(m.IsOnline());
}

// The server's logins, keys and accounts live in its store: after a restart the client's next
// heartbeats find the line gone and put it on again with the same keys, without a new login.
TEST_F(UserSession, AfterAServerRestartTheClientIsOnlineAgainWithoutANewLogin)
{
    UserSessionManager &m = UserSessionManager::Instance();
    ASSERT_EQ(m.LineOn(), 0);
    ASSERT_TRUE(m_server->Restart());
    // Cleared after the restart, so the counts below cover only what the client sends to the
    // restarted server.
    m_server->ClearLog();
    int beats = 0;
    // A heartbeat within the interval can return 0 without sending anything, so the loop also
    // demands one logged SULO. If the second heartbeat succeeds, beats is 1; three failures leave
    // it at 3 and the check below fails.
    while (beats < 3 && !(m.Heartbeat() == 0 && m.IsOnline() && Count("request SULO result 0") == 1))
        ++beats, PastInterval();
    EXPECT_LT(beats, 3);
    EXPECT_TRUE(m.IsOnline());
    EXPECT_EQ(Count("request VLO result 0"), 0u);
    EXPECT_EQ(Count("request VIG result 0"), 0u);
}

// A client process killed while its line is on: the server drops the line (a logout of its name
// reaches nobody), and the next start on the same profile signs in with the stored keys.
TEST_F(UserSession, AKilledClientsLineIsDroppedAndItsNextStartSignsInWithItsKeys)
{
    // The pipe carries one byte from the child, telling the parent that line-on has finished and
    // whether it worked.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The child signs in and goes online in its own memory. The parent learns of it only through
    // the profile on disk and the server.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const uint8_t ok = UserSessionManager::Instance().LineOn() == 0;
        [[maybe_unused]] const ssize_t w = ::write(ready[1], &ok, 1);
        ::pause();
        // Reached only if a handled signal ends the pause. It leaves without running the exit
        // handlers and destructors copied from the parent.
        std::_Exit(0);
    }
    uint8_t ok = 0;
    // Blocks until the child has reported, so the kill cannot come before the line is on. SIGKILL
    // cannot be caught, so the child gets no chance to sign off.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    LoginSession stored;
    stored.Load();
    const std::string name = stored.GetVisitorName();
    ASSERT_FALSE(name.empty());
    std::string reply;
    // The server may need a moment to notice the broken connection, so the log-out is repeated up
    // to 50 times, 100 ms apart, about five seconds in all.
    for (int i = 0; i < 50 && (reply = m_server->Ctl("logout '" + name + "' gone")) != "ok 0\n"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(reply, "ok 0\n") << "the line is gone";

    m_server->ResetClient();
    SignInService::InstallSessionKeys();
    m_server->ClearLog();
    const StartupChainResult r = SignInService::Instance().RunStartupChain(
        [](const std::string &) {}, [] { UserSessionManager::Instance().LineOn(); });
    EXPECT_TRUE(r.reachedEnd);
    // The exact list also proves what is missing: no VIG and no VLO, so no new visitor and no new
    // login.
    EXPECT_EQ(m_server->LogLines(), (Lines{"request SSI result 0", "request VSI result 0",
                                           "request SULO result 0", "request GLVI result 0"}));
}

// Needs no server. The notice is held until a handler exists and is then used up, so the second
// handler, which appends to the same vector, adds nothing.
TEST(UserSessionRouting, ANoticeBeforeAnyHandlerIsDeliveredOnceOneIsInstalled)
{
    UserSessionManager &m = UserSessionManager::Instance();
    m.SetLineOffHandler({});
    m.LineOffNotice("early");
    std::vector<std::string> got;
    m.SetLineOffHandler([&got](const std::string &r) { got.push_back(r); });
    m.SetLineOffHandler([&got](const std::string &r) { got.push_back(r); });
    EXPECT_EQ(got, (std::vector<std::string>{"early"}));
    m.SetLineOffHandler({});
}

// The router returns 0 for a frame it takes and 1 for one it drops. SULOF against SULOFN shows
// that a code must match in full, not just in its first letters.
TEST(UserSessionRouting, FramesOutsideTheLineCodesAreDropped)
{
    const uint8_t garbage[] = {0x01, 0x02, 0x03};
    EXPECT_EQ(UserMessageRouter(garbage, sizeof(garbage)), 1);
    struct Case
    {
        const char *code;
        int expected;
    };
    for (const Case &c : {Case{"SUSI", 1}, Case{"RRAN", 1}, Case{"SULOF", 1}, Case{"SUPOP", 0},
                          Case{"SULO", 0}, Case{"SULOFN", 0}}) {
        SCOPED_TRACE(c.code);
        // The frames are built alike apart from the code, so the code alone decides the result.
        const std::vector<uint8_t> frame = RequestHandler::RefuseLine(c.code, "refused");
        EXPECT_EQ(UserMessageRouter(frame.data(), frame.size()), c.expected);
    }
}

// Covers both ways a set event is cleared: by Reset, and by the one successful wait that consumes
// it.
TEST(UserSessionEvent, AResetForgetsAnEarlierSet)
{
    AutoResetEvent e;
    e.Set();
    e.Reset();
    EXPECT_FALSE(e.WaitFor(std::chrono::milliseconds(1)));
    e.Set();
    EXPECT_TRUE(e.WaitFor(std::chrono::milliseconds(1)));
    EXPECT_FALSE(e.WaitFor(std::chrono::milliseconds(1))) << "auto-reset";
}

} // namespace
