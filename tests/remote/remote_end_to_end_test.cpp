// Two installations through the real server on 127.0.0.1, each a process of its own with its own
// home and visitor login (remote_process_peer): A lends its virtual card, B uses it like a local
// reader down to installing helloworld.cap; then the session's ends when A, B or the server goes.
#include "peer_process.h"
#include "../server/server_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class RemoteEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Pings every second, so a line lost with a server restart is noticed and put on again
        // within seconds.
        m_server = std::make_unique<ServerProcess>("[User]\nInterval=1000\nTimeout=2000\n");
        ASSERT_TRUE(m_server->Running());
        const char *home = std::getenv("QUORVANE_HOME");
        m_root = std::string(home ? home : "/tmp") + "/peers";
        fs::remove_all(m_root);
    }
    std::vector<std::string> Args(const std::string &role) const
    {
        return {role, std::to_string(m_server->Port()), std::to_string(m_server->UserPort()),
                std::to_string(m_server->ReaderPort()), m_server->ClientKeyFile()};
    }
    std::unique_ptr<PeerProcess> StartOwner(std::string &code)
    {
        auto a = std::make_unique<PeerProcess>(QUORVANE_REMOTE_PEER, QUORVANE_RUN_SYSCONFIG,
                                               m_root + "/a", Args("owner"));
        const std::string line = a->WaitFor("CODE ");
        EXPECT_FALSE(line.empty()) << a->Dump();
        code = line.empty() ? std::string() : line.substr(5);
        return a;
    }
    std::unique_ptr<PeerProcess> StartUser(const std::string &code, const std::string &script)
    {
        std::vector<std::string> args = Args("user");
        args.push_back(code);
        args.push_back(script);
        return std::make_unique<PeerProcess>(QUORVANE_REMOTE_PEER, QUORVANE_RUN_SYSCONFIG,
                                             m_root + "/b", args);
    }

    // A lends its card, B runs GET DATA in the session, both see it open.
    void OpenApduSession(std::unique_ptr<PeerProcess> &a, std::unique_ptr<PeerProcess> &b,
                         std::string &code)
    {
        a = StartOwner(code);
        ASSERT_FALSE(code.empty());
        b = StartUser(code, "apdus");
        ASSERT_FALSE(b->WaitFor("OK 2", 60s).empty()) << b->Dump();
        ASSERT_FALSE(a->WaitFor("EVENT active").empty()) << a->Dump();
    }

    std::unique_ptr<ServerProcess> m_server;
    std::string m_root;
};

TEST_F(RemoteEndToEnd, BInstallsHelloWorldOnTheCardALends)
{
    std::string code;
    auto a = StartOwner(code);
    ASSERT_FALSE(code.empty());
    auto b = StartUser(code, "card");
    const std::string atr = b->WaitFor("ATR ", 60s);
    ASSERT_EQ(atr.rfind("ATR 0 3B", 0), 0u) << b->Dump() << a->Dump();
    EXPECT_FALSE(a->WaitFor("EVENT asked ").empty()) << "the approval was asked (and answered)";
    EXPECT_EQ(b->WaitFor("SCP02 "), "SCP02 0") << b->Dump();
    EXPECT_EQ(b->WaitFor("SCP03 "), "SCP03 0") << b->Dump();
    EXPECT_EQ(b->WaitFor("LOAD ", 60s), "LOAD 0") << b->Dump();
    EXPECT_EQ(b->WaitFor("INSTALL "), "INSTALL 0") << b->Dump();
    EXPECT_EQ(b->WaitFor("STATUS "), "STATUS 0") << b->Dump();
    ASSERT_FALSE(b->WaitFor("DONE").empty()) << b->Dump();
    const auto &lines = b->Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "PACKAGE D0D1D2D3D4D501"), lines.end())
        << b->Dump();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "APPLET D0D1D2D3D4D50101"), lines.end())
        << b->Dump();
    EXPECT_EQ(b->Stop(), 0);
}

TEST_F(RemoteEndToEnd, AKilledOwnerEndsBsCallWithItsTextAndBConnectsAgainOnceABack)
{
    std::string code;
    std::unique_ptr<PeerProcess> a, b;
    ASSERT_NO_FATAL_FAILURE(OpenApduSession(a, b, code));
    a->Kill();
    const std::string fail = b->WaitFor("FAIL ", 40s);
    ASSERT_FALSE(fail.empty()) << b->Dump();
    // "FAIL <result> <ms> <message>": ended well before the 30 s of a silent owner.
    int result = 0, ms = 0;
    ASSERT_EQ(std::sscanf(fail.c_str(), "FAIL %d %d", &result, &ms), 2) << fail;
    EXPECT_NE(result, 0) << fail;
    EXPECT_LT(ms, 20000) << fail;
    EXPECT_NE(fail.find("Remote Reader APDUS Send Failed"), std::string::npos) << fail;

    std::string again;
    a = StartOwner(again);
    EXPECT_EQ(again, code) << "A keeps its code";
    b->Say("AGAIN");
    EXPECT_FALSE(b->WaitFor("AGAIN 0 3B", 60s).empty()) << b->Dump() << a->Dump();
}

TEST_F(RemoteEndToEnd, AKilledUserEndsAsSessionAndFreesTheCard)
{
    std::string code;
    std::unique_ptr<PeerProcess> a, b;
    ASSERT_NO_FATAL_FAILURE(OpenApduSession(a, b, code));
    b->Kill();
    // The relay tells A at once (B's line dropped); A's own liveness bound is 10 s.
    const std::string ended = a->WaitFor("EVENT ended ", 15s);
    EXPECT_EQ(ended, "EVENT ended Session exception quit") << a->Dump();
    EXPECT_EQ(a->WaitFor("EVENT local ", 10s), "EVENT local ok") << a->Dump();
}

TEST_F(RemoteEndToEnd, AServerRestartEndsTheSessionOnBothSidesAndTheCodeStillConnects)
{
    std::string code;
    std::unique_ptr<PeerProcess> a, b;
    ASSERT_NO_FATAL_FAILURE(OpenApduSession(a, b, code));
    ASSERT_TRUE(m_server->Restart());
    EXPECT_FALSE(b->WaitFor("FAIL ", 40s).empty()) << b->Dump();
    EXPECT_FALSE(a->WaitFor("EVENT ended ", 20s).empty()) << a->Dump();
    b->Say("AGAIN");
    EXPECT_FALSE(b->WaitFor("AGAIN 0 3B", 60s).empty()) << b->Dump() << a->Dump();
}

} // namespace
