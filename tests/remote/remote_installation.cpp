/*
 * Brings up one signed-in client without a GUI and keeps it alive from background threads.
 * StartInstallation sets up the process-wide services, then runs the start-up chain, whose last
 * callback puts the line on. The heartbeat and session threads work on those same singletons, so
 * they belong after it. Readers are reached through the driver's shared parameter block, one
 * caller at a time under the card lock.
 */
#include "remote_installation.h"

#include "engine/operations/card_operations_lock.h"
#include "platform/reader/reader_drive.h"
#include "server/remote/connect_code_service.h"
#include "server/remote/remote_clock.h"
#include "server/remote/remote_reader_client.h"
#include "server/remote/remote_reader_handlers.h"
#include "server/remote/remote_reader_messages.h"
#include "server/signin/sign_in_service.h"
#include "server/signin/user_session.h"
#include "server/wire/security_context.h"
#include "util/hex.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace std::chrono_literals;

bool StartInstallation(const ServerSettings &settings)
{
    SecurityContext context;
    // A key file that fails to load ends the start here, before any process-wide state has been
    // changed.
    if (LoadKeyFile(settings.keyFile, context) != 0)
        return false;
    InstallSecurityContext(std::move(context));
    SignInService::Instance().Configure(settings);
    ClientIdentityBlock identity;
    identity.SetHostName("remote-peer");
    identity.SetUserName("tester");
    identity.Serialize();
    SignInService::Instance().SetIdentity(identity);
    SignInService::InstallSessionKeys();
    InstallConnectCodeListProvider();
    SetSignInGuard(
        [](std::string &error) { return SignInService::Instance().EnsureSignedIn(error); });
    InstallRemoteReaderRouting();
    SignInService::Instance().RunStartupChain([](const std::string &) {},
                                              [] { UserSessionManager::Instance().LineOn(); });
    // The chain's outcome is not returned by the call, so the line's state afterwards decides
    // success.
    return UserSessionManager::Instance().IsOnline();
}

HeartbeatThread::HeartbeatThread()
{
    m_thread = std::thread([this] {
        while (!m_stop) {
            UserSessionManager::Instance().Heartbeat();
            // The 500 ms pause is cut into 100 ms slices so that the destructor's join does not
            // wait out a whole interval.
            for (int i = 0; i < 5 && !m_stop; ++i)
                std::this_thread::sleep_for(100ms);
        }
    });
}

HeartbeatThread::~HeartbeatThread()
{
    m_stop = true;
    m_thread.join();
}

HeadlessControlWindow::HeadlessControlWindow(std::function<void(const std::string &)> onEnded)
    : m_onEnded(std::move(onEnded))
{
    m_thread = std::thread([this] {
        while (!m_stop) {
            std::this_thread::sleep_for(200ms);
            RemoteReaderClient &client = RemoteReaderClient::Instance();
            if (!m_open || client.GetState() != 1)
                continue;
            const uint32_t now = RemoteNowMs();
            if (now - client.GetLastSent() >= 5000) {
                RemoteSenderSessionPop pop;
                pop.Request(client.GetSessionId(), client.GetConnectedConnectId());
                // Restarts the 5000 ms count; without it a pop would go out on every 200 ms tick.
                client.SetLastSent(now);
            }
            if (now - client.GetLastReceived() >= 10000)
                SessionEnded("The session occur networks exception and terminated");
        }
    });
}

HeadlessControlWindow::~HeadlessControlWindow()
{
    m_stop = true;
    m_thread.join();
}

// Can run on the window's own thread after a timeout, so onEnded must not destroy the window
// there: the destructor would join the thread it runs on.
void HeadlessControlWindow::SessionEnded(const std::string &text)
{
    m_open = false;
    RemoteReaderClient::Instance().SetEnded();
    if (m_onEnded)
        m_onEnded(text);
}

int ConnectReaderHeadless(const std::string &name, bool remote, std::string &atrHex,
                          std::string &message)
{
    CardOperationLock cardLock;
    ReaderDriveParam param;
    param.remote = remote ? 1 : 0;
    std::snprintf(param.name, sizeof param.name, "%s", name.c_str());
    SetReaderDriveParam(&param);
    uint8_t atr[64] = {};
    uint32_t length = 0;
    const int rc = ResetReaderDrive(1, atr, &length);
    // The reported length is capped at the 64-byte buffer; a length left at 0 gives an empty
    // string.
    atrHex = ToHex({atr, std::min<uint32_t>(length, sizeof atr)});
    message.clear();
    if (rc != 0) {
        char text[kErrorMsgSize] = {};
        message = GetErrorMsg(text);
        // Keeps the message on one line: "A\r\nB" becomes "A", two blanks, "B".
        std::replace(message.begin(), message.end(), '\r', ' ');
        std::replace(message.begin(), message.end(), '\n', ' ');
    }
    return rc;
}
