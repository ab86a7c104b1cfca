// The start-up chain and the visitor sign-in against the real server on 127.0.0.1, read back from
// the server's request log: which messages a first run, a second run, a refused automatic account
// and a failing network send, and what each leaves in the profile.
#include "server_process.h"
#include "sign_in_setup.h"

#include "server/messages/sign_in_messages.h"
#include "server/messages/sign_in_state.h"
#include "server/session/login_session.h"
#include "server/signin/sign_in_service.h"
#include "server/signin/user_session.h"
#include "server/wire/message_bases.h"
#include "server/wire/security_context.h"
#include "server/wire/session_credential.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Each test has a server process of its own, so its accounts and request log start empty. A test
// calls NewRun and then Run for every simulated start, and compares the log, the step texts and
// the stored session afterwards.
class SignInChain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<ServerProcess>();
        ASSERT_TRUE(m_server->Running());
        ASSERT_TRUE(m_server->AddAccount("alice", "alice@example.org", "correct horse"));
        PointSignInAt(*m_server);
        NewRun();
    }

    // What a fresh start of the program does before the splash: a new security context, nobody
    // signed in, the stored session installed.
    void NewRun()
    {
        // The order matters: ResetClient replaces the security context, so the session keys go in
        // after it or they would be lost. The log is emptied last and then shows only what the
        // next run sends.
        UserSessionManager::Instance().SetOffline();
        m_server->ResetClient();
        SignInService::InstallSessionKeys();
        m_server->ClearLog();
    }

    // m_steps covers the latest run only, while m_lineOns keeps counting over all runs of a test.
    StartupChainResult Run()
    {
        m_steps.clear();
        return SignInService::Instance().RunStartupChain(
            [this](const std::string &text) {
                // Recorded before the hook runs, so a hook that kills the server still leaves its
                // step in the list.
                m_steps.push_back(text);
                if (m_onStep)
                    m_onStep(text);
            },
            [this] {
                m_lineOns++;
                UserSessionManager::Instance().LineOn();
            });
    }

    std::unique_ptr<ServerProcess> m_server;
    Lines m_steps;
    int m_lineOns = 0;
    // Empty unless a test sets it; lets a test act at a chosen step, and stays set for later runs.
    std::function<void(const std::string &)> m_onStep;
};

TEST_F(SignInChain, FirstRunGeneratesAVisitorAndASecondRunSignsInWithItsKeys)
{
    const StartupChainResult first = Run();
    EXPECT_TRUE(first.reachedEnd);
    ASSERT_TRUE(first.latest.has_value());
    // Five requests against the six steps below: the first step, synchronizing, leaves no line in
    // the log.
    EXPECT_EQ(m_server->LogLines(),
              (Lines{"request SSI result 0", "request VIG result 0", "request VLO result 0",
                     "request SULO result 0", "request GLVI result 0"}));
    EXPECT_TRUE(UserSessionManager::Instance().IsOnline());
    EXPECT_EQ(m_steps, (Lines{"Synchronizing system's param......", "QUOR system signing......",
                              "Visitor user information generate......",
                              "Visitor user Login On......", "System User Line On......",
                              "Get latest version information......"}));
    EXPECT_EQ(m_lineOns, 1);
    EXPECT_EQ(GetLoginState(), 1);
    const std::string visitor = GetLoginSession().GetVisitorName();
    EXPECT_EQ(GetGlobalCredential().GetName(), visitor);

    NewRun();
    // Already 1 before the chain has sent anything, because NewRun installed the stored visitor
    // session.
    EXPECT_EQ(GetGlobalCredential().GetMode(), 1);
    EXPECT_TRUE(Run().reachedEnd);
    // VSI takes the place of VIG and VLO: the stored keys are used, and no second visitor is
    // generated.
    EXPECT_EQ(m_server->LogLines(), (Lines{"request SSI result 0", "request VSI result 0",
                                           "request SULO result 0", "request GLVI result 0"}));
    EXPECT_EQ(GetLoginState(), 1);
    EXPECT_EQ(GetLoginSession().GetVisitorName(), visitor);
}

TEST_F(SignInChain, ARefusedVisitorSignInForgetsTheKeysSoTheNextLogsOnAfresh)
{
    ASSERT_TRUE(Run().reachedEnd);
    // The server ends the login behind the client's back (a log-off under the same keys).
    VisitorLoginOff off;
    // Sent with the bare message class and not through the service, so the client's stored session
    // keeps its keys and the next run still tries them.
    off.SetCredential(GetGlobalCredential());
    ASSERT_EQ(off.Request(SignInService::Instance().GetIdentity()), 0);

    NewRun();
    EXPECT_FALSE(Run().reachedEnd);
    // The chain stops at the refusal, with neither SULO nor GLVI. The log shows 3, while Request
    // returns 6 to the client for such a refusal in ServerSignIn.
    EXPECT_EQ(m_server->LogLines(), (Lines{"request SSI result 0", "request VSI result 3"}));
    EXPECT_EQ(GetLoginState(), 0);
    EXPECT_EQ(GetLoginSession().GetMacKey().length, 0u);

    // Without a NewRun the assigned server key stays, so no SSI is needed; the visitor's name and
    // password digest have survived too, so VLO alone signs it in, without a VIG.
    m_server->ClearLog();
    std::string error;
    EXPECT_EQ(SignInService::Instance().EnsureSignedIn(error), 0) << error;
    EXPECT_EQ(m_server->LogLines(), (Lines{"request VLO result 0"}));
    EXPECT_EQ(GetLoginState(), 1);
}

// An automatic account the server no longer signs in is cleared; one the network failed for is
// kept for the next run.
TEST_F(SignInChain, AutomaticAccountIsClearedOnlyWhenTheServerRefusesIt)
{
    ASSERT_TRUE(Run().reachedEnd); // a visitor first, so there is one to fall back to
    const std::string visitor = GetLoginSession().GetVisitorName();
    // The account exists on the server, but these made-up keys belong to no login there, so SUSI
    // must fail. The visitor's name in the session is left alone for the fallback.
    auto storeAccount = [] {
        LoginSession &s = GetLoginSession();
        s.SetAutoLogin(1);
        s.SetName("alice");
        const std::vector<uint8_t> key(32, 0x33);
        s.SetEncKey(key, 6);
        s.SetMacKey(key, 4);
        s.SetTokenKey(key, 2);
        s.Save();
    };

    storeAccount();
    NewRun();
    EXPECT_EQ(GetGlobalCredential().GetMode(), 2);
    EXPECT_FALSE(Run().reachedEnd);
    EXPECT_EQ(m_server->LogLines(), (Lines{"request SSI result 0", "request SUSI result 3"}));
    EXPECT_EQ(m_lineOns, 1) << "no line-on after the refusal (one from the first run)";
    // Loaded into a separate object to check the profile itself and not the session in memory.
    LoginSession stored;
    stored.Load();
    EXPECT_EQ(stored.GetAutoLogin(), 0u);
    EXPECT_EQ(stored.GetName(), "");
    EXPECT_EQ(stored.GetVisitorName(), visitor);
    EXPECT_EQ(GetGlobalCredential().GetMode(), 1) << "back to the stored visitor";
    EXPECT_EQ(GetLoginState(), 0);

    // Stored again, since the refusal above cleared it.
    storeAccount();
    NewRun();
    // The step is announced before its request goes out, so SSI has already succeeded and the
    // network fails exactly at SUSI.
    m_onStep = [this](const std::string &text) {
        if (text == "System user signing......")
            m_server->Kill();
    };
    EXPECT_FALSE(Run().reachedEnd);
    stored.Load();
    EXPECT_EQ(stored.GetAutoLogin(), 1u);
    EXPECT_EQ(stored.GetName(), "alice");
    EXPECT_EQ(stored.GetMacKey().length, 32u);
}

// The chain announces the system sign-in, fails there and goes no further; EnsureSignedIn then
// reports the same failure as code 1 with a text.
TEST_F(SignInChain, NoServerEndsTheChainAtTheSystemSignIn)
{
    m_server->Kill();
    const StartupChainResult r = Run();
    EXPECT_FALSE(r.reachedEnd);
    EXPECT_FALSE(r.latest.has_value());
    EXPECT_EQ(m_steps.back(), "QUOR system signing......");
    EXPECT_EQ(m_lineOns, 0);
    std::string error;
    EXPECT_EQ(SignInService::Instance().EnsureSignedIn(error), 1);
    EXPECT_EQ(error, "Network error");
}

TEST_F(SignInChain, NetworkStartAndSignInWhenAlreadySignedIn)
{
    EXPECT_EQ(SignInService::Instance().InitNetwork(), 0);
    const ServerEndpoints e = SignInService::Instance().GetEndpoints();
    EXPECT_EQ(e.generalAddress, "127.0.0.1");
    EXPECT_EQ(e.generalPort, m_server->Port());
    EXPECT_EQ(SignInService::Instance().InitNetwork(), 0) << "ready already";

    // Set by hand, with no login behind it: the state alone makes SignInVisitor return 0 at once.
    SetLoginState(2);
    std::string error;
    EXPECT_EQ(SignInService::Instance().SignInVisitor(error), 0);
    EXPECT_TRUE(m_server->LogLines().empty()) << "nothing sent for a signed-in user";
}

// Needs no server, as only names are resolved. The .invalid domain is reserved and never resolves.
TEST(SignInNetwork, AnUnresolvableHostFailsAndTheNextCallResolvesAgain)
{
    ServerSettings settings;
    settings.readerHost = "no-such-host.invalid";
    SignInService::Instance().Configure(settings);
    EXPECT_EQ(SignInService::Instance().InitNetwork(), 1);
    EXPECT_FALSE(SignInService::Instance().IsNetworkReady());
    // One bad host leaves the general address empty too, although only the reader's name was
    // wrong.
    EXPECT_EQ(SignInService::Instance().GetEndpoints().generalAddress, "");
    settings.readerHost = "localhost";
    SignInService::Instance().Configure(settings);
    EXPECT_EQ(SignInService::Instance().InitNetwork(), 0);
    EXPECT_EQ(SignInService::Instance().GetEndpoints().readerAddress, "127.0.0.1");
}

} // namespace
