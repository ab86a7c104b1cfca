// Two installations through the real server on 127.0.0.1, each a process of its own with its own
// home and visitor login (remote_process_peer): A lends its virtual card, B uses it like a local
// reader down to installing helloworld.cap; then the session's ends when A, B or the server goes.
#include "../server/server_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// One remote_process_peer: its own home, standard input and output on pipes, stopped (standard
// input closed, then SIGTERM) when the object goes.
class PeerProcess
{
public:
    PeerProcess(const std::string &home, std::vector<std::string> args) : m_home(home)
    {
        fs::create_directories(home + "/run");
        fs::permissions(home + "/run", fs::perms::owner_all);
        if (!fs::exists(home + "/SysConfig.ini"))
            fs::copy_file(QUORVANE_RUN_SYSCONFIG, home + "/SysConfig.ini");
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> env = {"QUORVANE_HOME=" + home, "HOME=" + home,
                                        "XDG_CONFIG_HOME=" + home + "/config",
                                        "XDG_DATA_HOME=" + home + "/data",
                                        "XDG_RUNTIME_DIR=" + home + "/run"};
        for (char **e = environ; *e != nullptr; ++e) {
            const std::string v = *e;
            if (v.rfind("QUORVANE_HOME=", 0) != 0 && v.rfind("HOME=", 0) != 0 &&
                v.rfind("XDG_", 0) != 0)
                env.push_back(v);
        }
        args.insert(args.begin(), QUORVANE_REMOTE_PEER);
        std::vector<char *> argv, envp;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~PeerProcess()
    {
        Stop();
        if (m_out >= 0)
            ::close(m_out);
    }
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    // The next line that starts with prefix (earlier lines are kept in Lines()), waiting up to
    // timeout; empty when none came.
    std::string WaitFor(const std::string &prefix, std::chrono::milliseconds timeout = 30s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            for (size_t i = m_next; i < m_lines.size(); ++i)
                if (m_lines[i].rfind(prefix, 0) == 0) {
                    m_next = i + 1;
                    return m_lines[i];
                }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || m_out < 0)
                return {};
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(m_out, buffer, sizeof buffer);
            if (got <= 0) {
                ::close(m_out);
                m_out = -1;
                continue;
            }
            m_partial.append(buffer, size_t(got));
            for (size_t end; (end = m_partial.find('\n')) != std::string::npos;) {
                m_lines.push_back(m_partial.substr(0, end));
                m_partial.erase(0, end + 1);
            }
        }
    }
    const std::vector<std::string> &Lines() const { return m_lines; }
    void Say(const std::string &line)
    {
        const std::string l = line + "\n";
        if (m_in >= 0)
            [[maybe_unused]] ssize_t w = ::write(m_in, l.data(), l.size());
    }
    // Gone at once, mid-session or not.
    void Kill()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = 0;
        }
    }
    // Standard input closed; the exit status (or -1 when it had to be killed after 20 s).
    int Stop()
    {
        if (m_in >= 0) {
            ::close(m_in);
            m_in = -1;
        }
        if (m_pid <= 0)
            return -1;
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(100ms);
        }
        Kill();
        return -1;
    }
    std::string Dump() const
    {
        std::string all;
        for (const auto &l : m_lines)
            all += l + "\n";
        return all;
    }

private:
    std::string m_home;
    pid_t m_pid = 0;
    int m_in = -1, m_out = -1;
    std::vector<std::string> m_lines;
    size_t m_next = 0;
    std::string m_partial;
};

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
        auto a = std::make_unique<PeerProcess>(m_root + "/a", Args("owner"));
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
        return std::make_unique<PeerProcess>(m_root + "/b", args);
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
    auto a = StartOwner(code);
    ASSERT_FALSE(code.empty());
    auto b = StartUser(code, "apdus");
    ASSERT_FALSE(b->WaitFor("OK 3", 60s).empty()) << b->Dump();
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
    auto a = StartOwner(code);
    ASSERT_FALSE(code.empty());
    auto b = StartUser(code, "apdus");
    ASSERT_FALSE(b->WaitFor("OK 2", 60s).empty()) << b->Dump();
    ASSERT_FALSE(a->WaitFor("EVENT active").empty()) << a->Dump();
    b->Kill();
    // The relay tells A at once (B's line dropped); A's own liveness bound is 10 s.
    const std::string ended = a->WaitFor("EVENT ended ", 15s);
    EXPECT_EQ(ended, "EVENT ended Session exception quit") << a->Dump();
    EXPECT_EQ(a->WaitFor("EVENT local ", 10s), "EVENT local ok") << a->Dump();
}

TEST_F(RemoteEndToEnd, AServerRestartEndsTheSessionOnBothSidesAndTheCodeStillConnects)
{
    std::string code;
    auto a = StartOwner(code);
    ASSERT_FALSE(code.empty());
    auto b = StartUser(code, "apdus");
    ASSERT_FALSE(b->WaitFor("OK 2", 60s).empty()) << b->Dump();
    ASSERT_FALSE(a->WaitFor("EVENT active").empty()) << a->Dump();
    ASSERT_TRUE(m_server->Restart());
    EXPECT_FALSE(b->WaitFor("FAIL ", 40s).empty()) << b->Dump();
    EXPECT_FALSE(a->WaitFor("EVENT ended ", 20s).empty()) << a->Dump();
    b->Say("AGAIN");
    EXPECT_FALSE(b->WaitFor("AGAIN 0 3B", 60s).empty()) << b->Dump() << a->Dump();
}

} // namespace
