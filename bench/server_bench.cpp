// The real quorvane-server on loopback with 16 simulated installations, each a child process of
// its own (own profile, own keys, own login): the mix ("SSI", "VSI", "GLVI", a line-on) and pings
// alone, in requests per second, beside a bare loopback echo of ping-sized frames in the same run.
// Goals: mix >= 1,000/s, pings >= 10,000/s.
#include "server_process.h"
#include "sign_in_setup.h"

#include "platform/net/net_io.h"
#include "server/messages/sign_in_messages.h"
#include "server/messages/sign_in_state.h"
#include "server/signin/user_session.h"
#include "server/wire/session_credential.h"
#include "bench/bench_ratio.h"
#include "tests/support/test_home.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The echo reference opens this many connections too, so both sides of the comparison carry the
// same concurrency.
constexpr int kInstallations = 16;
constexpr int kMixPerRound = 20;
constexpr int kPingsPerRound = 200;

// Points at a local of main and is set before the first fork, so each child finds it valid in its
// own copy of the address space.
ServerProcess *g_server = nullptr;

struct Child
{
    pid_t pid = 0;
    int fd = -1; // a socket pair end: one command byte out, one result byte back
};
// The parent's list. A child inherits a copy with the entries made before its own fork and does
// not use it.
std::vector<Child> g_children;

// One installation: signs in once, then runs the commands it gets ('m' mixes, 'p' pings, 'q').
[[noreturn]] void RunInstallation(int fd, int index)
{
    // The inherited value is read before setenv replaces it, so index 3 gets "/inst3" under the
    // parent's home. The variable must already be set, because a std::string cannot be built from
    // a null pointer. The change stays in this process.
    const std::string home = std::string(std::getenv("QUORVANE_HOME")) + "/inst" +
                             std::to_string(index);
    ::mkdir(home.c_str(), 0700);
    ::setenv("QUORVANE_HOME", home.c_str(), 1);
    g_server->ResetClient();
    PointSignInAt(*g_server);
    std::string error;
    // The line-on is tried only after a successful sign-in; the byte is 1 only when both return 0.
    uint8_t ok = SignInService::Instance().EnsureSignedIn(error) == 0 &&
                 UserSessionManager::Instance().LineOn() == 0;
    // Sent on failure as well, because main blocks until it has one byte from each child.
    [[maybe_unused]] ssize_t w = ::write(fd, &ok, 1);
    const ClientIdentityBlock identity = SignInService::Instance().GetIdentity();
    // A closed socket or a read error ends the loop just as 'q' does, so the child does not
    // outlive a parent that stops early. A command other than 'm' and 'q' runs the pings.
    for (char command = 0; ::read(fd, &command, 1) == 1 && command != 'q';) {
        ok = 1;
        if (command == 'm') {
            for (int i = 0; i < kMixPerRound; ++i) {
                SysSignIn ssi;
                VisitorSignIn vsi;
                vsi.SetCredential(GetGlobalCredential());
                GetLastVerInfor glvi;
                // &= lets the later requests run after a failure, so a round sends its full number
                // of requests and one failure still clears the byte.
                ok &= ssi.Request(identity, kClientVersion) == 0;
                ok &= vsi.Request(identity) == 0;
                ok &= glvi.Request(identity) == 0;
                // Going offline is not counted as a request: the four per pass are the three above
                // and the line-on below.
                UserSessionManager::Instance().SetOffline();
                ok &= UserSessionManager::Instance().LineOn() == 0;
            }
        } else {
            for (int i = 0; i < kPingsPerRound; ++i)
                ok &= UserSessionManager::Instance().Heartbeat() == 0; // interval 0: a ping each
        }
        w = ::write(fd, &ok, 1);
    }
    // Leaves without running the exit handlers and static destructors copied from the parent.
    // Returning instead would carry the child on into main's fork loop.
    std::_Exit(0);
}

// Sends the command to all children before reading any answer, so they work at the same time and
// the round lasts as long as the slowest one.
bool Round(char command)
{
    for (const Child &c : g_children)
        if (::write(c.fd, &command, 1) != 1)
            return false;
    bool all = true;
    for (const Child &c : g_children) {
        uint8_t ok = 0;
        // The read comes first in the expression, so each child's byte is taken even after another
        // has failed; a byte left behind would be mistaken for the next round's answer.
        all &= ::read(c.fd, &ok, 1) == 1 && ok == 1;
    }
    return all;
}

void BM_Mix(benchmark::State &state)
{
    for (auto _ : state)
        if (!Round('m'))
            state.SkipWithError("a mix request failed");
    // One iteration is 16 * 20 * 4 = 1,280 requests.
    state.SetItemsProcessed(state.iterations() * kInstallations * kMixPerRound * 4);
}

void BM_Pings(benchmark::State &state)
{
    for (auto _ : state)
        if (!Round('p'))
            state.SkipWithError("a ping failed");
    // One iteration is 16 * 200 = 3,200 pings.
    state.SetItemsProcessed(state.iterations() * kInstallations * kPingsPerRound);
}

// The reference: the same number of ping-sized frames echoed over loopback by one thread per
// connection, 16 connections at once.
void BM_Echo(benchmark::State &state)
{
    net::SocketHandle listen;
    uint16_t port = 0;
    {
        sockaddr_in a{};
        // Port 0 lets the kernel pick a free port; getsockname reads the choice back for the
        // clients.
        net::MakeAddress("127.0.0.1", 0, a);
        listen.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ::bind(listen.Get(), reinterpret_cast<sockaddr *>(&a), sizeof(a));
        ::listen(listen.Get(), 32);
        socklen_t n = sizeof(a);
        ::getsockname(listen.Get(), reinterpret_cast<sockaddr *>(&a), &n);
        port = ntohs(a.sin_port);
    }
    std::vector<uint8_t> frame(420, 0x5A); // about a ping's size
    std::vector<std::thread> servers;
    std::vector<net::SocketHandle> clients;
    for (int i = 0; i < kInstallations; ++i) {
        sockaddr_in a{};
        net::MakeAddress("127.0.0.1", port, a);
        // The connection completes in the listen queue, so one thread can connect first and accept
        // afterwards.
        clients.push_back(net::ConnectTcp(a, 5000));
        const int fd = ::accept4(listen.Get(), nullptr, nullptr, SOCK_CLOEXEC);
        // The descriptor is captured by value because the loop variable ends with the iteration.
        // The thread owns it and closes it once a receive fails.
        servers.emplace_back([fd, size = frame.size()] {
            std::vector<uint8_t> b(size);
            while (net::ReceiveExactly(fd, b.data(), b.size(),
                                       net::Clock::now() + std::chrono::seconds(30)))
                net::SendAll(fd, b.data(), b.size(), net::Clock::now() + std::chrono::seconds(5));
            ::close(fd);
        });
    }
    for (auto _ : state) {
        // New senders start in each iteration, so their creation and joining are part of the
        // measured time.
        std::vector<std::thread> senders;
        for (auto &c : clients)
            senders.emplace_back([&c, &frame] {
                std::vector<uint8_t> back(frame.size());
                for (int i = 0; i < kPingsPerRound; ++i) {
                    // One deadline covers both the send and the echo of a frame and is renewed for
                    // the next frame.
                    const auto deadline = net::Clock::now() + std::chrono::seconds(5);
                    net::SendAll(c.Get(), frame.data(), frame.size(), deadline);
                    net::ReceiveExactly(c.Get(), back.data(), back.size(), deadline);
                }
            });
        for (auto &t : senders)
            t.join();
    }
    state.SetItemsProcessed(state.iterations() * kInstallations * kPingsPerRound);
    // Ends the echo threads' pending receives, so the joins below need not wait out the 30-second
    // deadline.
    for (auto &c : clients)
        ::shutdown(c.Get(), SHUT_RDWR);
    for (auto &t : servers)
        t.join();
}

// Takes times in nanoseconds for one iteration and divides the items by their median: 3,200 items
// at a median of 200,000,000 ns give 16,000/s. An even count uses the upper of the two middle
// values. No times give 0, which main prints as a missed goal.
double PerSecond(const std::vector<double> &times, double items)
{
    if (times.empty())
        return 0;
    std::vector<double> t = times;
    std::sort(t.begin(), t.end());
    return items / (t[t.size() / 2] * 1e-9);
}

} // namespace

int main(int argc, char **argv)
{
    testing_support::IsolateTestHome();
    ServerProcess server("[User]\nInterval=0\nTimeout=5000\n");
    if (!server.Running()) {
        std::fprintf(stderr, "server_bench: quorvane-server did not start\n");
        return 1;
    }
    g_server = &server;
    for (int i = 0; i < kInstallations; ++i) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return 1;
        // Each side closes the end it does not use. The parent does so before the next fork, so no
        // later child holds a copy and a child's death shows up as end of file instead of a hang.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pair[0]);
            RunInstallation(pair[1], i);
        }
        ::close(pair[1]);
        g_children.push_back({pid, pair[0]});
    }
    // Sign-in is finished for all installations before anything is timed.
    for (const Child &c : g_children) {
        uint8_t ok = 0;
        if (::read(c.fd, &ok, 1) != 1 || ok != 1) {
            std::fprintf(stderr, "server_bench: an installation did not sign in\n");
            return 1;
        }
    }
    constexpr int kRounds = 5;
    // Registering the three in turn spreads slow changes in the machine's load over all of them.
    // Real time is needed because the work happens in other processes and threads, whose CPU time
    // the main thread's clock leaves out.
    for (int round = 0; round < kRounds; ++round) {
        benchmark::RegisterBenchmark("mix", BM_Mix)->Iterations(1)->UseRealTime();
        benchmark::RegisterBenchmark("pings", BM_Pings)->Iterations(1)->UseRealTime();
        benchmark::RegisterBenchmark("echo", BM_Echo)->Iterations(1)->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The children are gone before the server object is destroyed at the end of main.
    for (const Child &c : g_children) {
        const char quit = 'q';
        [[maybe_unused]] ssize_t w = ::write(c.fd, &quit, 1);
        ::waitpid(c.pid, nullptr, 0);
    }
    const double mix = PerSecond(reporter.times["mix"], kInstallations * kMixPerRound * 4.0);
    const double pings = PerSecond(reporter.times["pings"], kInstallations * kPingsPerRound);
    const double echo = PerSecond(reporter.times["echo"], kInstallations * kPingsPerRound);
    std::printf("\nRequests per second, median of %d rounds (16 installations):\n", kRounds);
    std::printf("  mix   %10.0f/s  (goal >= 1,000/s) %s\n", mix, mix >= 1000 ? "met" : "MISSED");
    std::printf("  pings %10.0f/s  (goal >= 10,000/s) %s\n", pings,
                pings >= 10000 ? "met" : "MISSED");
    std::printf("  bare loopback echo of the same frames %10.0f/s; pings at %.2fx of it\n", echo,
                echo > 0 ? pings / echo : 0.0);
    benchmark::Shutdown();
    return 0;
}
