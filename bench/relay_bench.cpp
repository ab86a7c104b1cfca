// Per-APDU time of a remote user's GET DATA through the server's reader relay, beside a direct
// loopback exchange of the same frames in the same run. This process is the remote user B (the
// remote-reader client behind the reader driver, with its session open). Relay: the real
// quorvane-server relays to a child installation that lends its virtual card. Direct: B's reader
// channel goes to an end on 127.0.0.1 that checks B's "RRAS" as the relay does, runs the command
// on a virtual card and answers with the "RRASA" the relay would push; no server between.
// Goal: relay at most 3x direct and under 1 ms per APDU.
#include "peer_process.h"
#include "remote_installation.h"
#include "server_process.h"

#include "bench/bench_ratio.h"
#include "platform/net/net_io.h"
#include "platform/reader/reader_drive.h"
#include "platform/vcard/virtual_card.h"
#include "server/remote/remote_reader_client.h"
#include "server/remote/remote_reader_info_list.h"
#include "server/remote/remote_session_sinks.h"
#include "server/signin/sign_in_service.h"
#include "server/wire/session_credential.h"
#include "tools/server/account_store.h"
#include "tools/server/server_keys.h"
#include "server/wire/message_envelope.h"
#include "server/wire/security_variants.h"
#include "tests/support/test_home.h"
#include "tools/server/request_handler.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/socket.h>
#include <thread>

namespace {

const uint8_t kGetData[] = {0x80, 0xCA, 0x00, 0x66, 0x00};
constexpr int kApdusPerRun = 200;

// ---- relay -------------------------------------------------------------------------------------

void BM_Relay(benchmark::State &state)
{
    for (auto _ : state) {
        for (int i = 0; i < kApdusPerRun; ++i) {
            uint8_t response[300];
            uint32_t length = sizeof response;
            uint8_t sw[2] = {};
            if (SendAPDU(kGetData, sizeof kGetData, response, &length, sw) != 0) {
                state.SkipWithError("GET DATA failed");
                return;
            }
        }
    }
}

// ---- direct ------------------------------------------------------------------------------------

// The other end of a direct exchange: B's "RRAS" checked as the relay checks it (token, MAC, no
// replay, fields deciphered, under B's login), the command run on a virtual card, and "RRASA"
// built as the relay pushes it (under B's MAC key) and sent back to where the request came from.
class DirectEnd
{
public:
    explicit DirectEnd(const Login &user) : m_user(user)
    {
        std::string error;
        m_store = OpenSqliteAccountStore(std::string(std::getenv("QUORVANE_HOME")) + "/direct.db",
                                         error);
        m_handler = std::make_unique<RequestHandler>(*m_store, m_keys, ReleaseInfo());
        m_socket.Reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        net::MakeAddress("127.0.0.1", 0, address);
        ::bind(m_socket.Get(), reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t n = sizeof address;
        ::getsockname(m_socket.Get(), reinterpret_cast<sockaddr *>(&address), &n);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~DirectEnd()
    {
        m_stop = true;
        ::shutdown(m_socket.Get(), SHUT_RDWR);
        m_thread.join();
    }
    uint16_t Port() const { return m_port; }

private:
    void Serve()
    {
        uint8_t buffer[2048];
        while (!m_stop) {
            sockaddr_in from{};
            socklen_t n = sizeof from;
            const ssize_t got = ::recvfrom(m_socket.Get(), buffer, sizeof buffer, 0,
                                           reinterpret_cast<sockaddr *>(&from), &n);
            if (got < 2 || (size_t(buffer[0]) << 8 | buffer[1]) > size_t(got) - 2)
                continue;
            uint16_t result = 0;
            const auto request = m_handler->AuthenticateMessage(
                buffer + 2, size_t(buffer[0]) << 8 | buffer[1], result, &m_user);
            const TlvElement *apdu = request ? request->body.Find(0x301D) : nullptr;
            if (apdu == nullptr || request->code != "RRAS")
                continue;
            TlvList body;
            for (const uint32_t tag : {0x3015u, 0x301Au, 0x3019u})
                if (const TlvElement *e = request->body.Find(tag))
                    body.AddElement(tag, e->value);
            body.AddElement(0x301F, std::vector<uint8_t>{0});
            body.AddElement(0x301E, m_card.ProcessApdu(apdu->value));
            const std::vector<uint8_t> frame =
                RequestHandler::BuildPush("RRASA", body, 0, "", m_user);
            const std::string datagram = net::PrefixFrame(frame.data(), frame.size());
            ::sendto(m_socket.Get(), datagram.data(), datagram.size(), 0,
                     reinterpret_cast<const sockaddr *>(&from), sizeof from);
        }
    }

    Login m_user;
    std::unique_ptr<AccountStore> m_store;
    ServerKeys m_keys;
    std::unique_ptr<RequestHandler> m_handler;
    vcard::VirtualCard m_card{vcard::BaseProfile()};
    net::SocketHandle m_socket;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// B's own login, as the relay knows it.
Login UserLogin()
{
    const auto keys = CurrentSecurityContext();
    const SessionCredential credential = GetGlobalCredential();
    Login login;
    login.id = 1;
    login.kind = credential.GetMode();
    login.name = credential.GetName();
    login.encAlgorithm = keys->send.encAlgorithm;
    login.encKey = keys->send.encKey;
    login.macAlgorithm = keys->send.macAlgorithm;
    login.macKey = keys->send.macKey;
    login.tokenAlgorithm = credential.GetTokenAlgorithm();
    login.tokenKey.assign(credential.GetTokenKey().begin(), credential.GetTokenKey().end());
    return login;
}

uint16_t g_relayPort = 0, g_directPort = 0;

// B's reader channel goes to port: the relay, or the direct end.
void PointReaderChannel(uint16_t port)
{
    UdpPushClient &channel = SignInService::Instance().ReaderChannel();
    channel.SetServer("127.0.0.1", port, 10000);
    channel.Open();
}

void BM_Direct(benchmark::State &state)
{
    PointReaderChannel(g_directPort);
    BM_Relay(state); // the same GET DATA, now answered by the direct end
    PointReaderChannel(g_relayPort);
}

double PerApduUs(const std::vector<double> &times)
{
    if (times.empty())
        return 0;
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2] / kApdusPerRun / 1000.0; // ns per run -> us per APDU
}

} // namespace

int main(int argc, char **argv)
{
    testing_support::IsolateTestHome();
    const std::string home = std::getenv("QUORVANE_HOME");
    ServerProcess server;
    if (!server.Running()) {
        std::fprintf(stderr, "relay_bench: quorvane-server did not start\n");
        return 1;
    }
    PeerProcess owner(QUORVANE_REMOTE_PEER, QUORVANE_RUN_SYSCONFIG, home + "/owner",
                      {"owner", std::to_string(server.Port()), std::to_string(server.UserPort()),
                       std::to_string(server.ReaderPort()), server.ClientKeyFile()});
    const std::string codeLine = owner.WaitFor("CODE ");
    if (codeLine.empty()) {
        std::fprintf(stderr, "relay_bench: the owner did not start:\n%s", owner.Dump().c_str());
        return 1;
    }
    ServerSettings settings;
    settings.generalPort = server.Port();
    settings.userPort = server.UserPort();
    settings.readerPort = server.ReaderPort();
    settings.keyFile = server.ClientKeyFile();
    if (!StartInstallation(settings)) {
        std::fprintf(stderr, "relay_bench: the remote user did not sign in\n");
        return 1;
    }
    HeartbeatThread heartbeat;
    SetRemoteClientWindow(std::make_shared<HeadlessControlWindow>(nullptr));
    RegisterRemoteReaderClient();
    GetRemoteReaderInfoList().Add({1, "Remote Virtual Card", codeLine.substr(5), "0", ""});
    std::string atr, message;
    if (ConnectReaderHeadless("Remote Virtual Card", true, atr, message) != 0) {
        std::fprintf(stderr, "relay_bench: connect failed: %s\n", message.c_str());
        return 1;
    }
    DirectEnd direct(UserLogin());
    g_relayPort = server.ReaderPort();
    g_directPort = direct.Port();

    constexpr int kRounds = 9;
    for (int round = 0; round < kRounds; ++round) {
        benchmark::RegisterBenchmark("relay", BM_Relay)->Iterations(1)->UseRealTime();
        benchmark::RegisterBenchmark("direct", BM_Direct)->Iterations(1)->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double relay = PerApduUs(reporter.times["relay"]);
    const double direct_ = PerApduUs(reporter.times["direct"]);
    const double ratio = bench::MedianRatio(reporter.times["relay"], reporter.times["direct"]);
    std::printf("\nGET DATA per APDU, median of %d rounds of %d:\n", kRounds, kApdusPerRun);
    std::printf("  through the relay %8.1f us  (goal < 1000 us) %s\n", relay,
                relay > 0 && relay < 1000 ? "met" : "MISSED");
    std::printf("  direct loopback   %8.1f us\n", direct_);
    std::printf("  relay / direct    %8.2fx   (goal <= 3x) %s\n", ratio,
                ratio > 0 && ratio <= 3 ? "met" : "MISSED");
    UnregisterRemoteReaderClient();
    SetRemoteClientWindow(nullptr);
    benchmark::Shutdown();
    return 0;
}
