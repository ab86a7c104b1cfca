/*
 * Brings the client from stored login data to a signed-in state: it resolves the servers, starts
 * the two push channels, performs the system sign-in and then signs in a user or a visitor.
 * InstallSessionKeys sets the global credential from the stored session, and the mode it leaves
 * there decides which branch RunStartupChain takes. SignInVisitorSteps is the shared visitor path,
 * used at startup and on later demand. SignInLock keeps whole sign-ins apart, while m_mutex guards
 * the service's own fields and is held briefly, not across network waits.
 */
#include "server/signin/sign_in_service.h"

#include "server/messages/sign_in_messages.h"
#include "server/messages/sign_in_state.h"
#include "server/session/login_session.h"
#include "server/signin/user_session.h"
#include "server/wire/message_bases.h"
#include "server/wire/security_context.h"
#include "server/wire/session_credential.h"

namespace {

// Passed to both the reader and the user channel.
constexpr uint32_t kChannelTimeoutMs = 10000;

// Result 6 is the server's refusal and 8 a failed check of its answer; anything else (network,
// unreadable answer) says nothing about the stored keys.
bool Refused(int rc)
{
    return rc == 6 || rc == 8;
}

std::string FailureText(int rc, const ReqBase &request)
{
    return rc == 4 ? std::string("Network error") : request.GetResultText();
}

// A partial set counts as no keys, which sends the visitor through the login with the password
// digest instead of the key-based sign-in.
bool HasAllKeys(const LoginSession &s)
{
    return s.GetEncKey().length != 0 && s.GetMacKey().length != 0 && s.GetTokenKey().length != 0;
}

// The credential is updated before the login state, so code that sees state 1 finds the visitor's
// name and mode already in place.
void SignedInAsVisitor()
{
    const std::string name = GetLoginSession().GetVisitorName();
    UpdateGlobalCredential([&](SessionCredential &c) {
        c.SetName(name);
        c.SetMode(1);
    });
    SetLoginState(1);
}

void InstallKeys(const LoginSession &s)
{
    UpdateSecurityContext([&](SecurityContext &c) {
        c.InstallSessionKeys(uint8_t(s.GetMacAlg()), s.GetMacKey().Bytes(), uint8_t(s.GetEncAlg()),
                             s.GetEncKey().Bytes());
    });
}

} // namespace

std::recursive_mutex &SignInLock()
{
    // Recursive because the account requests hold it while calling RunSystemSignInIfNeeded, which
    // locks it again.
    static std::recursive_mutex lock;
    return lock;
}

SignInService &SignInService::Instance()
{
    static SignInService service;
    return service;
}

// InitNetwork reads these settings when it sets up the channels. Once it has succeeded it returns
// at once, so later changes do not move the open connections.
void SignInService::Configure(const ServerSettings &settings)
{
    std::lock_guard lock(m_mutex);
    m_settings = settings;
}

void SignInService::SetSignInTextsHandler(SignInTextsHandler fn)
{
    std::lock_guard lock(m_mutex);
    m_signInTexts = std::move(fn);
}

void SignInService::ReportSignInTexts(const std::string &first, const std::string &second) const
{
    if (first.empty() && second.empty())
        return;
    // The handler is copied out and called after m_mutex is released, so it may call back into
    // this service without meeting a lock its own thread holds.
    SignInTextsHandler handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_signInTexts;
    }
    if (handler)
        handler(first, second);
}

void SignInService::SetIdentity(const ClientIdentityBlock &identity)
{
    std::lock_guard lock(m_mutex);
    m_identity = identity;
}

ClientIdentityBlock SignInService::GetIdentity() const
{
    // The caller gets a snapshot; a later SetIdentity does not alter a request already being
    // prepared with it.
    std::lock_guard lock(m_mutex);
    return m_identity;
}

// Has to be set before InitNetwork, which hands its copy to the channel; the same goes for the
// reader's receiver.
void SignInService::SetUserReceiver(TcpPushClient::ReceiveCallback fn)
{
    std::lock_guard lock(m_mutex);
    m_userReceiver = std::move(fn);
}

void SignInService::SetReaderReceiver(UdpPushClient::ReceiveCallback fn)
{
    std::lock_guard lock(m_mutex);
    m_readerReceiver = std::move(fn);
}

bool SignInService::IsNetworkReady() const
{
    std::lock_guard lock(m_mutex);
    return m_networkReady;
}

ServerEndpoints SignInService::GetEndpoints() const
{
    std::lock_guard lock(m_mutex);
    return m_endpoints;
}

// Returns 0 when the network is ready and 1 on failure. The ready flag is set at the very end, so
// a failed attempt can be repeated and starts again with name resolution.
int SignInService::InitNetwork()
{
    ServerSettings settings;
    TcpPushClient::ReceiveCallback userReceiver;
    UdpPushClient::ReceiveCallback readerReceiver;
    {
        std::lock_guard lock(m_mutex);
        if (m_networkReady)
            return 0;
        m_endpoints = ServerEndpoints();
        // Copied so that the lock is not held during name resolution and opening, which can take
        // long; the getters would otherwise wait for them.
        settings = m_settings;
        userReceiver = m_userReceiver;
        readerReceiver = m_readerReceiver;
    }
    ReportProgressText("Getting Network information......");
    ServerEndpoints e;
    e.generalAddress = ResolveIPv4(settings.generalHost);
    if (e.generalAddress.empty())
        return 1;
    e.userAddress = ResolveIPv4(settings.userHost);
    if (e.userAddress.empty())
        return 1;
    e.readerAddress = ResolveIPv4(settings.readerHost);
    if (e.readerAddress.empty())
        return 1;
    e.generalPort = settings.generalPort;
    e.userPort = settings.userPort;
    e.readerPort = settings.readerPort;

    // The callback is set before the receive thread starts, so the first datagram already has
    // somewhere to go.
    m_reader.SetServer(e.readerAddress, e.readerPort, kChannelTimeoutMs);
    if (m_reader.Open() != 0)
        return 1;
    // Without a receiver the reader's data is dropped, whereas the user channel falls back to
    // UserMessageRouter.
    if (!readerReceiver)
        readerReceiver = [](const uint8_t *, size_t) {};
    m_reader.SetReceiveCallback(readerReceiver);
    m_reader.StartReceiveThread();
    // No Open is called here for the user channel, so unlike the reader's it does not decide
    // whether InitNetwork succeeds.
    m_user.SetServer(e.userAddress, e.userPort, kChannelTimeoutMs);
    if (!userReceiver)
        userReceiver = [](const uint8_t *frame, size_t length) { UserMessageRouter(frame, length); };
    m_user.SetReceiveCallback(userReceiver);
    m_user.StartReceiveThread();
    SetGeneralServer(e.generalAddress, e.generalPort);

    // Endpoints and flag change under one lock, so whoever sees the network as ready also gets the
    // filled endpoints.
    std::lock_guard lock(m_mutex);
    m_endpoints = e;
    m_networkReady = true;
    return 0;
}

// Three outcomes: stored auto-login gives mode 2 with the user's name and keys, a known visitor
// gives mode 1, and neither gives mode 0. It has to run before RunStartupChain, which reads that
// mode.
void SignInService::InstallSessionKeys()
{
    LoginSession &s = GetLoginSession();
    s.Load();
    if (s.GetAutoLogin() == 1) {
        UpdateGlobalCredential([&](SessionCredential &c) {
            c.SetMode(2);
            c.SetName(s.GetName());
            c.SetTokenKey(s.GetTokenKey().Bytes(), uint8_t(s.GetTokenAlg()));
        });
        InstallKeys(s);
        return;
    }
    if (s.GetVisitorName().empty()) {
        UpdateGlobalCredential([](SessionCredential &c) { c.SetMode(0); });
        return;
    }
    // A visitor without a full key set still gets mode 1 and the name, but no token key, and the
    // security context is left alone.
    const bool keys = HasAllKeys(s);
    UpdateGlobalCredential([&](SessionCredential &c) {
        c.SetMode(1);
        c.SetName(s.GetVisitorName());
        if (keys)
            c.SetTokenKey(s.GetTokenKey().Bytes(), uint8_t(s.GetTokenAlg()));
    });
    if (keys)
        InstallKeys(s);
}

// Does not take SignInLock itself; EnsureSignedIn is the same sign-in under the lock.
int SignInService::SignInVisitor(std::string &error)
{
    return SignInVisitorSteps(error, [](const std::string &text) { ReportProgressText(text); });
}

int SignInService::EnsureSignedIn(std::string &error)
{
    std::lock_guard lock(SignInLock());
    return SignInVisitor(error);
}

// Each stage is skipped when its result already exists, so a retry resumes near where the last
// attempt failed. With nothing stored the order is system sign-in, visitor generation, then login;
// with a visitor and all keys stored it is system sign-in, then visitor sign-in. Returns 0, or 1
// with the reason in error.
int SignInService::SignInVisitorSteps(std::string &error,
                                      const std::function<void(const std::string &)> &step)
{
    const int state = GetLoginState();
    if (state == 1 || state == 2)
        return 0;
    if (!IsNetworkReady() && InitNetwork() != 0) {
        error = "Getting network information failed";
        return 1;
    }
    const ClientIdentityBlock identity = GetIdentity();
    if (CurrentSecurityContext()->assignedKeyIndex == 0) {
        step("QUOR system signing......");
        SysSignIn ssi;
        if (const int rc = ssi.Request(identity, kClientVersion); rc != 0) {
            error = FailureText(rc, ssi);
            return 1;
        }
        ReportSignInTexts(ssi.GetFirstText(), ssi.GetSecondText());
    }
    LoginSession &session = GetLoginSession();
    if (session.GetVisitorName().empty()) {
        step("Visitor user information generate......");
        VistorInfoGen vig;
        if (const int rc = vig.Request(identity, kClientVersion); rc != 0) {
            error = FailureText(rc, vig);
            return 1;
        }
        session.SetVisitorName(vig.GetVisitorName());
        session.SetVisitorPasswordDigest(vig.GetPasswordDigest());
        // Saved before the login is tried, so if that fails the next attempt reuses this visitor
        // instead of asking the server for another.
        session.Save();
    }
    if (HasAllKeys(session)) {
        step("Visitor user Sign In......");
        VisitorSignIn vsi;
        // Comes before SetCredential, because the message is given the global credential as it
        // stands at that moment.
        UpdateGlobalCredential([&](SessionCredential &c) {
            c.SetMode(1);
            c.SetName(session.GetVisitorName());
        });
        vsi.SetCredential(GetGlobalCredential());
        if (const int rc = vsi.Request(identity); rc != 0) {
            error = FailureText(rc, vsi);
            if (Refused(rc)) {
                // The server no longer knows these keys: forget them, so the next sign-in logs
                // on afresh with the visitor's password digest.
                session.ClearKeys();
                InstallSessionKeys();
            }
            return 1;
        }
    } else {
        step("Visitor user Login On......");
        LoginInfoRecord login;
        login.SetName(session.GetVisitorName());
        login.SetPasswordDigest(session.GetVisitorPasswordDigest());
        // Just the name is set here; mode 1 follows in SignedInAsVisitor once the login has
        // succeeded.
        UpdateGlobalCredential([&](SessionCredential &c) { c.SetName(session.GetVisitorName()); });
        VistorLoginOn vlo;
        if (const int rc = vlo.Request(identity, kClientVersion, login); rc != 0) {
            error = FailureText(rc, vlo);
            return 1;
        }
    }
    SignedInAsVisitor();
    return 0;
}

StartupChainResult SignInService::RunStartupChain(
    const std::function<void(const std::string &)> &step, const std::function<void()> &lineOn)
{
    std::lock_guard lock(SignInLock());
    StartupChainResult result;
    step("Synchronizing system's param......");
    // Taken before any request is sent, so the branch below follows what the stored session asked
    // for.
    const int mode = GetGlobalCredential().GetMode();
    if (InitNetwork() != 0)
        return result;
    const ClientIdentityBlock identity = GetIdentity();
    step("QUOR system signing......");
    SysSignIn ssi;
    // Sent even when a key is already assigned, unlike in SignInVisitorSteps, which tests
    // assignedKeyIndex first.
    if (ssi.Request(identity, kClientVersion) != 0)
        return result;
    result.guideText1 = ssi.GetFirstText();
    result.guideText2 = ssi.GetSecondText();
    if (mode == 2) {
        step("System user signing......");
        SysUserSignIn susi;
        susi.SetCredential(GetGlobalCredential());
        const int rc = susi.Request(identity);
        if (rc != 0) {
            SetLoginState(0);
            // Only a refusal means the stored account no longer signs in; after a network
            // failure it is kept for the next run.
            if (Refused(rc))
                GetLoginSession().ClearStored();
            // Rebuilds the credential from what is stored now: after a network failure the account
            // is still there, after a refusal it has been cleared. The chain ends here and does
            // not go on to sign in a visitor.
            InstallSessionKeys();
            return result;
        }
        const std::string name = GetLoginSession().GetName();
        UpdateGlobalCredential([&](SessionCredential &c) {
            c.SetName(name);
            c.SetMode(2);
        });
        SetLoginState(2);
    } else {
        std::string error;
        if (SignInVisitorSteps(error, step) != 0)
            return result;
    }
    step("System User Line On......");
    // Runs with SignInLock held, so the callback must not wait for another thread that needs that
    // lock.
    if (lineOn)
        lineOn();
    step("Get latest version information......");
    GetLastVerInfor glvi;
    // If the version request fails, the sign-in stands: the login state stays 1 or 2, and
    // reachedEnd is not set.
    if (glvi.Request(identity) != 0)
        return result;
    result.latest = glvi.GetVersionRecord();
    result.reachedEnd = true;
    return result;
}
