#pragma once
// Signing this installation in: the network start (the three endpoints resolved once a run, the
// two push channels prepared), the visitor sign-in used whenever a server operation finds nobody
// signed in, the installing of the stored session keys, and the start-up chain the splash runs.
//
// Results: InitNetwork 0 ready (also when it was ready already), 1 a host did not resolve or the
// UDP socket did not open (the next call starts again). SignInVisitor and EnsureSignedIn 0 signed
// in (at once when a visitor or a user already is), 1 failed with the error text set ("Network
// error" for a network failure, else the server's text). Sign-ins run on worker threads only:
// they wait on the network while holding the user session's sign-in lock.

#include "platform/net/tcp_push_client.h"
#include "platform/net/udp_push_client.h"
#include "server/session/server_settings.h"
#include "server/wire/client_identity.h"
#include "server/wire/records.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>

struct ServerEndpoints
{
    std::string generalAddress, userAddress, readerAddress;
    uint32_t generalPort = 0, userPort = 0, readerPort = 0;
};

// What the start-up chain brings back for the application object.
struct StartupChainResult
{
    std::string guideText1, guideText2;     // non-empty texts of the sign-in answer
    std::optional<VersionRecord> latest;    // the version query's answer
    bool reachedEnd = false;                // every step ran
};

class SignInService
{
public:
    static SignInService &Instance();

    // Hosts and ports to resolve at the next InitNetwork (before the network is ready).
    void Configure(const ServerSettings &settings);
    // The identity block every sign-in sends; filled once by the start-up.
    void SetIdentity(const ClientIdentityBlock &identity);
    ClientIdentityBlock GetIdentity() const;
    // The receiver of the user line, installed by InitNetwork (UserMessageRouter unless one is
    // set).
    void SetUserReceiver(TcpPushClient::ReceiveCallback fn);
    // The receiver of the reader channel, installed by InitNetwork; without one every datagram is
    // dropped.
    void SetReaderReceiver(UdpPushClient::ReceiveCallback fn);

    int InitNetwork();
    bool IsNetworkReady() const;
    ServerEndpoints GetEndpoints() const;
    TcpPushClient &UserChannel() { return m_user; }
    UdpPushClient &ReaderChannel() { return m_reader; }

    // Where the two guide texts of every system sign-in after the start-up chain go (the visitor
    // sign-in's, and the login's, sign-up's and recovery's through RunSystemSignInIfNeeded),
    // when either is non-empty; the start-up chain returns its own. Called on the signing thread
    // under the sign-in lock: the handler must not wait for the user-interface thread.
    using SignInTextsHandler =
        std::function<void(const std::string &first, const std::string &second)>;
    void SetSignInTextsHandler(SignInTextsHandler fn);
    void ReportSignInTexts(const std::string &first, const std::string &second) const;

    int SignInVisitor(std::string &error);
    int EnsureSignedIn(std::string &error);
    // Loads the stored login session and installs who signs in and with which keys.
    static void InstallSessionKeys();

    // The start-up chain; step gets each step's text as it begins, lineOn puts the line on (its
    // result is not looked at).
    StartupChainResult RunStartupChain(const std::function<void(const std::string &)> &step,
                                       const std::function<void()> &lineOn);

private:
    SignInService() = default;
    int SignInVisitorSteps(std::string &error, const std::function<void(const std::string &)> &step);

    mutable std::mutex m_mutex;
    ServerSettings m_settings;
    ServerEndpoints m_endpoints;
    ClientIdentityBlock m_identity;
    bool m_networkReady = false;
    TcpPushClient::ReceiveCallback m_userReceiver;
    UdpPushClient::ReceiveCallback m_readerReceiver;
    SignInTextsHandler m_signInTexts;
    TcpPushClient m_user;
    UdpPushClient m_reader;
};

// The recursive lock every sign-in, line-on and login holds, so two threads never sign in at once.
std::recursive_mutex &SignInLock();
