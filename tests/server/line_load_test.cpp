// Many lines at once against the real server on 127.0.0.1: 200 installations, each a child
// process with its own profile and login, put their lines on and ping every 100 ms for 20 s.
// Every ping is answered, and once the children are gone the server is back to the threads and
// descriptors it had before they came.
#include "server_process.h"
#include "sign_in_setup.h"

#include "server/signin/user_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kLines = 200;
constexpr auto kPingFor = std::chrono::seconds(20);
constexpr auto kPingEvery = std::chrono::milliseconds(100);

struct Report
{
    uint32_t signedIn = 0;
    uint32_t pings = 0;
    uint32_t failed = 0;
};

size_t Entries(const std::string &folder)
{
    std::error_code error;
    size_t count = 0;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

[[noreturn]] void RunInstallation(const ServerProcess &server, int fd, int index)
{
    const std::string home = std::string(std::getenv("QUORVANE_HOME")) + "/line" +
                             std::to_string(index);
    ::mkdir(home.c_str(), 0700);
    ::setenv("QUORVANE_HOME", home.c_str(), 1);
    server.ResetClient();
    PointSignInAt(server);
    Report report;
    std::string error;
    report.signedIn = SignInService::Instance().EnsureSignedIn(error) == 0 &&
                      UserSessionManager::Instance().LineOn() == 0;
    if (report.signedIn) {
        const auto end = std::chrono::steady_clock::now() + kPingFor;
        while (std::chrono::steady_clock::now() < end) {
            ++report.pings;
            if (UserSessionManager::Instance().Heartbeat() != 0)
                ++report.failed;
            std::this_thread::sleep_for(kPingEvery);
        }
    }
    [[maybe_unused]] const ssize_t w = ::write(fd, &report, sizeof report);
    std::_Exit(0);
}

TEST(LineLoad, TwoHundredLinesPingingAreAllAnsweredAndTheServerCleansUpAfter)
{
    // Interval 0: every heartbeat sends a ping.
    ServerProcess server("[User]\nInterval=0\nTimeout=5000\n");
    ASSERT_TRUE(server.Running());
    const std::string proc = "/proc/" + std::to_string(server.Pid());
    const size_t threadsBefore = Entries(proc + "/task");
    const size_t descriptorsBefore = Entries(proc + "/fd");

    struct Child
    {
        pid_t pid;
        int fd;
    };
    std::vector<Child> children;
    for (int i = 0; i < kLines; ++i) {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(pair[0]);
            RunInstallation(server, pair[1], i);
        }
        ::close(pair[1]);
        children.push_back({pid, pair[0]});
    }

    // Bounded: a child that has not reported a minute after the pings should have ended counts
    // as failed and is killed.
    const auto deadline = std::chrono::steady_clock::now() + kPingFor + std::chrono::seconds(60);
    int signedIn = 0;
    uint64_t pings = 0, failed = 0;
    for (const Child &c : children) {
        Report report;
        pollfd p{c.fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (::poll(&p, 1, int(std::max<long>(0, left.count()))) == 1 &&
            ::read(c.fd, &report, sizeof report) == ssize_t(sizeof report)) {
            signedIn += report.signedIn ? 1 : 0;
            pings += report.pings;
            failed += report.failed;
        } else {
            ::kill(c.pid, SIGKILL);
        }
        ::close(c.fd);
        ::waitpid(c.pid, nullptr, 0);
    }
    EXPECT_EQ(signedIn, kLines);
    EXPECT_EQ(failed, 0u) << "of " << pings << " pings";
    EXPECT_GE(pings, uint64_t(kLines) * 100) << "every line pinged through the 20 s";

    // The children's lines close with them; the server lets go of what served them.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < settle &&
           (Entries(proc + "/task") > threadsBefore || Entries(proc + "/fd") > descriptorsBefore))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(Entries(proc + "/task"), threadsBefore);
    EXPECT_LE(Entries(proc + "/fd"), descriptorsBefore);
}

} // namespace
