// One installation of the two-process remote-reader tests, headless: the program's server client
// (start-up chain, line, heartbeat, the reader channel's router), its connect-code and
// remote-reader lists, the reader owner's side or the remote-reader client behind the reader
// driver, and the engine's card operations. What the main frame and the session windows do
// around them is done here in their place: the owner approves every request where the program
// would ask in its approval dialog, resets the asked reader under the card-operation lock, and
// both sides run the windows' keep-alive and liveness timers.
//
//   remote_process_peer owner GENERAL USER READER KEYFILE
//       shares the virtual card: prints "CODE <code>", then "EVENT <what>" lines as the session
//       goes (asked, active, ended <text>, local <result>); runs until standard input closes.
//   remote_process_peer user GENERAL USER READER KEYFILE CODE SCRIPT
//       adds CODE as a remote reader and connects; SCRIPT "card" resets, opens SCP02 and SCP03,
//       loads and installs helloworld.cap and lists the content ("ATR", "SCP02", "SCP03", "LOAD",
//       "INSTALL", "STATUS" with each result, then "PACKAGE" and "APPLET" lines); SCRIPT "apdus"
//       sends GET DATA until a call fails ("OK <n>" lines, then "FAIL <result> <ms> <message>"),
//       and on "AGAIN" from standard input connects again until it works, at most ten times a
//       second apart ("AGAIN <result> <atr> [message]" per try).
// Every line is flushed at once; "DONE" ends a user run.
#include "remote_installation.h"

#include "engine/cap/cap_file.h"
#include "engine/operations/card_operations.h"
#include "engine/operations/card_operations_lock.h"
#include "engine/operations/engine_globals.h"
#include "engine/settings/security_channel_config.h"
#include "platform/reader/reader_drive.h"
#include "server/remote/connect_code_service.h"
#include "server/remote/local_reader_connect_list.h"
#include "server/remote/remote_clock.h"
#include "server/remote/remote_reader_client.h"
#include "server/remote/remote_reader_info_list.h"
#include "server/remote/remote_reader_owner.h"
#include "util/hex.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::mutex g_printMutex;

void Print(const std::string &line)
{
    std::lock_guard lock(g_printMutex);
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

int Fail(const std::string &why)
{
    Print("ERROR " + why);
    return 1;
}

ServerSettings Settings(char **argv)
{
    ServerSettings settings;
    settings.generalPort = uint32_t(std::atoi(argv[2]));
    settings.userPort = uint32_t(std::atoi(argv[3]));
    settings.readerPort = uint32_t(std::atoi(argv[4]));
    settings.keyFile = argv[5];
    return settings;
}

// ---- owner -------------------------------------------------------------------------------------

// The frame and the owner's window in one: approval by the test hook, resets on a worker.
class OwnerHost : public RemoteOwnerHost
{
public:
    ~OwnerHost() override
    {
        for (auto &t : m_threads)
            t.join();
    }
    void ConfirmConnect(const RemoteRequestBlock &request) override
    {
        Print("EVENT asked " + std::string(request.userName));
        Later([request] { GetRemoteReaderOwner().AnswerConnect(request, true); });
    }
    void ResetReader(const RemoteRequestBlock &session) override
    {
        const std::string reader = session.readerName;
        Later([this, reader] {
            std::vector<uint8_t> atr;
            const bool failed = !LocalReset(reader, atr);
            GetRemoteReaderOwner().OnResetDone(failed, atr);
        });
    }
    void Indicate(int) override {}
    void SessionActiveResult(bool failed, const std::string &text) override
    {
        Print(failed ? "EVENT failed " + text : std::string("EVENT active"));
        m_active = !failed;
    }
    void SessionEnded(const std::string &text) override
    {
        // The owner window's SessionEnded: the state is cleared, the card free again.
        m_active = false;
        GetRemoteSessionState().Clear();
        Print("EVENT ended " + text);
        Later([this] {
            std::vector<uint8_t> atr;
            Print(std::string("EVENT local ") + (LocalReset(kVirtualReaderName, atr) ? "ok" : "failed"));
        });
    }
    std::string ConnectedReader() override
    {
        std::lock_guard lock(m_mutex);
        return m_connected;
    }
    bool Active() const { return m_active; }

    bool LocalReset(const std::string &reader, std::vector<uint8_t> &atr)
    {
        std::string hex, message;
        const bool ok = ConnectReaderHeadless(reader, false, hex, message) == 0;
        atr = FromHex(hex);
        std::lock_guard lock(m_mutex);
        m_connected = ok ? reader : std::string();
        return ok;
    }

private:
    void Later(std::function<void()> fn)
    {
        std::lock_guard lock(m_mutex);
        m_threads.emplace_back(std::move(fn));
    }
    std::mutex m_mutex;
    std::string m_connected;
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_active{false};
};

int RunOwner(char **argv)
{
    // A restarted owner finds its code in its profile and reports it with the sign-in.
    GetLocalReaderConnectList().Load();
    if (!StartInstallation(Settings(argv)))
        return Fail("sign-in");
    const auto stored = GetLocalReaderConnectList().FindByName(kVirtualReaderName);
    std::string code = stored ? stored->code : std::string();
    if (code.empty()) {
        std::string message;
        if (RequestRemoteConnectCode(kVirtualReaderName, code, message) != 0)
            return Fail("connect code: " + message);
        if (GetLocalReaderConnectList().Add({1, kVirtualReaderName, code, "0", ""}) != 0)
            return Fail("local list");
    }
    auto host = std::make_shared<OwnerHost>();
    GetRemoteReaderOwner().SetHost(host);
    InstallRemoteReaderOwner(true);
    RegisterRemoteReaderClient(); // the frame exists: the pushes are served
    HeartbeatThread heartbeat;
    Print("CODE " + code);
    // The owner window's timers 2 (keep-alive) and 3 (liveness), while a session is active.
    std::atomic<bool> stop{false};
    std::thread timers([&] {
        while (!stop) {
            std::this_thread::sleep_for(200ms);
            RemoteSessionState &state = GetRemoteSessionState();
            if (!host->Active() || state.GetState() != 1)
                continue;
            const uint32_t now = RemoteNowMs();
            if (now - state.LastActivity() >= 5000)
                GetRemoteReaderOwner().SendKeepAlive();
            if (now - state.LastRequest() >= 10000)
                host->SessionEnded("The session occur networks exception and terminated");
        }
    });
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    stop = true;
    timers.join();
    UnregisterRemoteReaderClient();
    InstallRemoteReaderOwner(false);
    GetRemoteReaderOwner().SetHost(nullptr);
    return 0;
}

// ---- user --------------------------------------------------------------------------------------

const char *const kRemoteName = "Remote Virtual Card";

int ConnectRemote(std::string &atrHex, std::string &message)
{
    return ConnectReaderHeadless(kRemoteName, true, atrHex, message);
}

int CardScript()
{
    CreateEngineGlobals();
    for (const int protocol : {2, 5}) {
        if (g_pSecurityChannelConfig->SetProtocol(protocol) != 0)
            return Fail("protocol");
        Print(std::string(protocol == 5 ? "SCP03 " : "SCP02 ") +
              std::to_string(GpOpenSecurityChannel(1)));
    }
    CapFile cap;
    if (cap.Load(std::string(QUORVANE_SHARED_TESTDATA) + "/helloworld.cap") != 0)
        return Fail("cap");
    Print("LOAD " + std::to_string(GpLoadElf(1, LoadRequest{}, cap)));
    InstallRequest install;
    install.elfAid.assign(cap.GetPackageAid(), cap.GetPackageAid() + cap.GetPackageAidLength());
    install.moduleAid = FromHex("D0D1D2D3D4D50101");
    install.applicationAid = install.moduleAid;
    install.privileges = {0x00};
    install.parameters = {0xC9, 0x00};
    install.makeSelectable = 1;
    Print("INSTALL " + std::to_string(GpInstallForInstall(1, install)));
    ElfStatusTable elfs;
    AppStatusTable apps;
    Print("STATUS " + std::to_string(GpGetCardContent(&elfs, &apps, 2, 0)));
    for (int i = 0; i < elfs.GetCount(); ++i)
        Print("PACKAGE " + ToHex({elfs.GetRecord(i)->aid.data(), elfs.GetRecord(i)->aidLength}));
    for (int i = 0; i < apps.GetCount(); ++i)
        Print("APPLET " + ToHex({apps.GetRecord(i)->aid.data(), apps.GetRecord(i)->aidLength}));
    return 0;
}

int ApduScript()
{
    const uint8_t getData[] = {0x80, 0xCA, 0x00, 0x66, 0x00};
    for (int n = 1;; ++n) {
        uint8_t response[300] = {};
        uint32_t length = sizeof response;
        uint8_t sw[2] = {};
        const auto start = std::chrono::steady_clock::now();
        int rc;
        {
            CardOperationLock cardLock;
            rc = SendAPDU(getData, sizeof getData, response, &length, sw);
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        if (rc != 0) {
            char text[kErrorMsgSize] = {};
            std::string message = GetErrorMsg(text);
            for (char &c : message)
                if (c == '\r' || c == '\n')
                    c = ' ';
            Print("FAIL " + std::to_string(rc) + " " + std::to_string(ms) + " " + message);
            break;
        }
        Print("OK " + std::to_string(n));
        std::this_thread::sleep_for(200ms);
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line != "AGAIN")
            continue;
        // As a user would: connect again until the owner is back (its line may still be
        // coming), at most ten times a second apart.
        for (int attempt = 0; attempt < 10; ++attempt) {
            std::string atr, message;
            const int rc = ConnectRemote(atr, message);
            Print("AGAIN " + std::to_string(rc) + " " + atr + (rc != 0 ? " " + message : ""));
            if (rc == 0)
                break;
            std::this_thread::sleep_for(1s);
        }
        break;
    }
    return 0;
}

int RunUser(char **argv)
{
    GetRemoteReaderInfoList().Load();
    if (!StartInstallation(Settings(argv)))
        return Fail("sign-in");
    HeartbeatThread heartbeat;
    auto window = std::make_shared<HeadlessControlWindow>(
        [](const std::string &text) { Print("EVENT ended " + text); });
    SetRemoteClientWindow(window);
    RegisterRemoteReaderClient();
    GetRemoteReaderInfoList().Delete(kRemoteName);
    if (GetRemoteReaderInfoList().Add({1, kRemoteName, argv[6], "0", ""}) != 0)
        return Fail("remote list");
    std::string atr, message;
    const int rc = ConnectRemote(atr, message);
    Print("ATR " + std::to_string(rc) + " " + atr + (rc != 0 ? " " + message : std::string()));
    int result = 0;
    if (rc == 0)
        result = std::string(argv[7]) == "card" ? CardScript() : ApduScript();
    UnregisterRemoteReaderClient();
    SetRemoteClientWindow(nullptr);
    Print("DONE");
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 6 && std::string(argv[1]) == "owner")
        return RunOwner(argv);
    if (argc == 8 && std::string(argv[1]) == "user")
        return RunUser(argv);
    std::fprintf(stderr, "usage: remote_process_peer owner|user GENERAL USER READER KEYFILE "
                         "[CODE card|apdus]\n");
    return 2;
}
