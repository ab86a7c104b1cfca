/*
 * Keeps the client online by pairing requests sent on a worker thread with answers that arrive on
 * the line's receive thread. The worker resets an event, sends, and waits; the router parses the
 * pushed frame and runs the handler for its code, which stores the outcome in the manager and sets
 * the event. The worker then reads that outcome under m_mutex and updates the online state and the
 * time of last contact. Callbacks such as the log sink and the line-off handler are copied out and
 * called without m_mutex, because that mutex is not recursive.
 */
#include "server/signin/user_session.h"

#include "server/messages/sign_in_state.h"
#include "server/signin/sign_in_service.h"
#include "server/wire/session_credential.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr const char *kVersion = "0.1";

// Gives a view, not a copy, so the string must outlive the span; Request keeps the code in a named
// local for this reason.
std::span<const uint8_t> TextBytes(const std::string &s)
{
    return {reinterpret_cast<const uint8_t *>(s.data()), s.size()};
}

std::string FieldText(const TlvElement *e)
{
    return e == nullptr ? std::string() : std::string(e->value.begin(), e->value.end());
}

// A decimal text of up to 29 characters as milliseconds; false for anything else.
bool ReadMilliseconds(const TlvElement *e, uint32_t &out)
{
    // An absent field reads as empty text and fails here, leaving out untouched. "30000" gives
    // 30000, "30 s" fails because parsing stops before the end, and "4294967296" parses but is
    // above UINT32_MAX.
    const std::string text = FieldText(e);
    if (text.empty() || text.size() > 29)
        return false;
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > UINT32_MAX)
        return false;
    out = uint32_t(value);
    return true;
}

// Handles the line-on answer. Success and failure both end in setting the line-on event, so a
// refused answer wakes the waiting worker at once instead of costing it the full 5000 ms.
class SysUserLineOnRspProc : public AuthentictedRecv
{
protected:
    int CheckResult() override
    {
        if (m_packet->GetResult().GetCode() == 0)
            return 0;
        UserSessionManager::Instance().SetLineOnError(GetResultText());
        return 6;
    }
    int ParseAnswerFields() override
    {
        // Both times are needed. They go into members first and reach the manager only in Process,
        // so a bad answer leaves the interval and time-out in use unchanged.
        if (!ReadMilliseconds(FindField(0x3021), m_interval) ||
            !ReadMilliseconds(FindField(0x3022), m_timeout)) {
            UserSessionManager::Instance().SetLineOnError("User Line On Response Data Absence");
            m_parseFailed = true;
            return 2;
        }
        return 0;
    }
    int Process() override
    {
        std::lock_guard lock(UserSessionManager::Instance().GetLineOnAnswerLock());
        UserSessionManager::Instance().SetLineOnAnswer(m_interval, m_timeout);
        return 0;
    }
    // The result check and the parse signalled their failure already; each failure signals the
    // waiter once, so a second signal can never satisfy the next line-on's wait.
    void OnError(int code) override
    {
        if (code != 6 && !m_parseFailed)
            UserSessionManager::Instance().SetLineOnError(GetResultText());
    }

private:
    uint32_t m_interval = 0, m_timeout = 0;
    bool m_parseFailed = false;
};

class SysUserPopPongRspProc : public AuthentictedRecv
{
protected:
    int CheckResult() override
    {
        if (m_packet->GetResult().GetCode() == 0)
            return 0;
        UserSessionManager::Instance().SetPongError(GetResultText());
        return 6;
    }
    int Process() override
    {
        std::lock_guard lock(UserSessionManager::Instance().GetPongLock());
        UserSessionManager::Instance().SetPongAnswer();
        return 0;
    }
    // A pong that fails its checks is a pong error at once, not a wait for the time-out (the
    // result check signalled its own failure already).
    void OnError(int code) override
    {
        if (code == 6)
            return;
        const std::string text = GetResultText();
        UserSessionManager::Instance().SetPongError(text.empty() ? "Pong refused" : text);
    }
};

class SysUserLineOffNotifyProc : public AuthentictedRecv
{
protected:
    int CheckResult() override { return 0; } // a notice counts whatever its result
    int ParseAnswerFields() override
    {
        // The code field must be there with 1 to 200 bytes, but only the reason is passed on. A
        // reason longer than 1024 bytes is cut, not refused.
        const TlvElement *code = FindField(0x3024), *reason = FindField(0x3023);
        if (code == nullptr || code->value.empty() || code->value.size() > 200 ||
            reason == nullptr || reason->value.empty())
            return 2;
        m_reason = FieldText(reason).substr(0, 1024);
        return 0;
    }
    int Process() override
    {
        std::lock_guard lock(UserSessionManager::Instance().GetLineOffLock());
        UserSessionManager::Instance().LineOffNotice(m_reason);
        return 0;
    }
    // A bad notice is dropped; it never fails a line-on.

private:
    std::string m_reason;
};

} // namespace

// ---- AutoResetEvent ----------------------------------------------------------------------------

void AutoResetEvent::Set()
{
    {
        // The flag stays set until a wait consumes it, so an answer that arrives between the send
        // and the wait is not lost.
        std::lock_guard lock(m_mutex);
        m_set = true;
    }
    m_changed.notify_one();
}

void AutoResetEvent::Reset()
{
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool AutoResetEvent::WaitFor(std::chrono::milliseconds time)
{
    std::unique_lock lock(m_mutex);
    // The predicate covers both a Set made before the wait and a spurious wake-up. The flag is
    // cleared under the same lock, so one Set releases one wait.
    if (!m_changed.wait_for(lock, time, [this] { return m_set; }))
        return false;
    m_set = false;
    return true;
}

// ---- messages ----------------------------------------------------------------------------------

SysUserLineOn::SysUserLineOn() : SysUserLineOn("SULO")
{
}

SysUserLineOn::SysUserLineOn(std::string_view code) : AuthentictedSend(code, kVersion)
{
}

int SysUserLineOn::Request(const ClientIdentityBlock &identity)
{
    const uint8_t zero = 0;
    AddBody(0x3016, {&zero, 1});
    AddBody(0xB000, identity.GetBytes());
    const std::string code = GetAuthCode();
    AddBody(0xB024, TextBytes(code));
    return Send();
}

SysUserPopPing::SysUserPopPing() : SysUserLineOn("SUPOP")
{
}

// ---- UserSessionManager ------------------------------------------------------------------------

UserSessionManager &UserSessionManager::Instance()
{
    static UserSessionManager manager;
    return manager;
}

int64_t UserSessionManager::NowMs()
{
    // The steady clock keeps a change of the system time from making the line look stale or fresh.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void UserSessionManager::Log(const std::string &line)
{
    std::function<void(const std::string &)> log;
    {
        std::lock_guard lock(m_mutex);
        log = m_log;
    }
    if (log)
        log(line);
}

void UserSessionManager::SetOutputLog(std::function<void(const std::string &)> log)
{
    std::lock_guard lock(m_mutex);
    m_log = std::move(log);
}

int UserSessionManager::LineOn()
{
    // LineOnUnlocked expects its caller to hold this lock, as Heartbeat does too.
    std::lock_guard lock(SignInLock());
    return LineOnUnlocked();
}

int UserSessionManager::LineOnUnlocked()
{
    if (IsOnline())
        return 0;
    std::string error;
    if (SignInService::Instance().EnsureSignedIn(error) != 0)
        return 3;
    TcpPushClient &line = SignInService::Instance().UserChannel();
    // The line can still be connected from an attempt the server refused; it is then reused.
    if (!line.IsConnected() && line.Connect() != 0)
        return 1;
    // Must come before the send: a late answer to an earlier line-on that timed out would
    // otherwise end this wait, while a reset after the send could wipe out the real answer.
    m_lineOnAnswer.Reset();
    SysUserLineOn lineOn;
    lineOn.SetCredential(GetGlobalCredential());
    lineOn.SetTcpChannel(&line);
    const int rc = lineOn.Request(SignInService::Instance().GetIdentity());
    if (rc != 0) {
        // Going offline also disconnects, so the next attempt starts with a new connection.
        SetOffline();
        Log(rc == 4 ? "System User Line On failed,Network send exception\r\n"
                    : "System User Line On failed,unknow exception\r\n");
        return rc;
    }
    if (!m_lineOnAnswer.WaitFor(kLineOnWait)) {
        SetOffline();
        Log("Wait User Line On Response answer Timeout\r\n");
        return 1;
    }
    std::unique_lock lock(m_mutex);
    if (m_lineOnError) {
        const std::string text = m_lineOnErrorText.substr(0, 1023);
        // Log takes m_mutex itself, so holding it here would deadlock.
        lock.unlock();
        Log(text + "\r\n");
        return 2;
    }
    m_online = true;
    // Counts the answer as contact, so the first ping falls due one full interval after the
    // line-on.
    m_lastAlive = NowMs();
    return 0;
}

int UserSessionManager::Heartbeat()
{
    std::lock_guard signIn(SignInLock());
    if (LineOnUnlocked() != 0)
        return 1;
    uint32_t timeout = 0;
    {
        std::lock_guard lock(m_mutex);
        // With an interval of 30000, a last contact 20000 ms ago means nothing to send yet; at
        // 30000 ms the ping goes out. An interval of 0 pings on each call.
        if (int32_t(NowMs() - m_lastAlive) < int32_t(m_interval))
            return 0;
        // The time-out is copied so that m_mutex is free during the wait; the pong handler needs
        // it to store its result.
        timeout = m_timeout;
    }
    // A pong that came after an earlier wait gave up is not the answer to this ping.
    m_pong.Reset();
    SysUserPopPing ping;
    ping.SetCredential(GetGlobalCredential());
    ping.SetTcpChannel(&SignInService::Instance().UserChannel());
    if (const int rc = ping.Request(SignInService::Instance().GetIdentity()); rc != 0) {
        SetOffline();
        return rc;
    }
    if (!m_pong.WaitFor(std::chrono::milliseconds(timeout))) {
        SetOffline();
        return 1;
    }
    std::unique_lock lock(m_mutex);
    // Unlike a refused line-on, a refused pong closes the line. The lock is released first because
    // SetOffline takes it again.
    if (m_pongError) {
        lock.unlock();
        SetOffline();
        return 2;
    }
    m_lastAlive = NowMs();
    return 0;
}

void UserSessionManager::SetOffline()
{
    {
        std::lock_guard lock(m_mutex);
        m_online = false;
    }
    // Called after m_mutex is released, so handlers on the receive thread that need it are not
    // held up while the line closes.
    SignInService::Instance().UserChannel().Disconnect();
}

bool UserSessionManager::IsOnline() const
{
    std::lock_guard lock(m_mutex);
    return m_online;
}

void UserSessionManager::MarkAlive()
{
    // Restarts the interval, which puts off the next ping.
    std::lock_guard lock(m_mutex);
    m_lastAlive = NowMs();
}

uint32_t UserSessionManager::GetInterval() const
{
    std::lock_guard lock(m_mutex);
    return m_interval;
}

void UserSessionManager::SetLineOnAnswer(uint32_t intervalMs, uint32_t timeoutMs)
{
    {
        // The outcome is written before the event is set, so the woken worker reads this answer's
        // values. Clearing the error flag matters, since an earlier refusal would otherwise still
        // count.
        std::lock_guard lock(m_mutex);
        m_lineOnError = false;
        m_lineOnErrorText.clear();
        m_interval = intervalMs;
        m_timeout = timeoutMs;
    }
    m_lineOnAnswer.Set();
}

void UserSessionManager::SetLineOnError(const std::string &text)
{
    {
        std::lock_guard lock(m_mutex);
        m_lineOnError = true;
        m_lineOnErrorText = text;
    }
    m_lineOnAnswer.Set();
}

void UserSessionManager::SetPongAnswer()
{
    {
        std::lock_guard lock(m_mutex);
        m_pongError = false;
        m_pongErrorText.clear();
    }
    m_pong.Set();
}

void UserSessionManager::SetPongError(const std::string &text)
{
    {
        std::lock_guard lock(m_mutex);
        m_pongError = true;
        m_pongErrorText = text;
    }
    m_pong.Set();
}

void UserSessionManager::LineOffNotice(const std::string &reason)
{
    std::function<void(const std::string &)> handler;
    {
        std::lock_guard lock(m_mutex);
        // Without a handler the reason is kept for SetLineOffHandler. There is room for one, so a
        // second notice replaces the first.
        if (!m_lineOffHandler) {
            m_pendingLineOff = reason;
            m_lineOffPending = true;
            return;
        }
        handler = m_lineOffHandler;
    }
    handler(reason);
}

void UserSessionManager::SetLineOffHandler(std::function<void(const std::string &)> handler)
{
    std::string pending;
    bool deliver = false;
    {
        std::lock_guard lock(m_mutex);
        m_lineOffHandler = std::move(handler);
        if (m_lineOffHandler && m_lineOffPending) {
            deliver = true;
            pending = std::move(m_pendingLineOff);
            m_lineOffPending = false;
        }
        // The parameter was moved from above, so it is filled again with a copy that can be called
        // after the lock is gone. A kept reason is delivered once, on the installing thread.
        handler = m_lineOffHandler;
    }
    if (deliver)
        handler(pending);
}

// ---- UserMessageRouter -------------------------------------------------------------------------

namespace {

std::mutex g_routeMutex;
ReaderActiveNotifyRoute g_readerActiveRoute;

} // namespace

void SetReaderActiveNotifyRoute(ReaderActiveNotifyRoute route)
{
    std::lock_guard lock(g_routeMutex);
    g_readerActiveRoute = std::move(route);
}

int UserMessageRouter(const uint8_t *frame, size_t length)
{
    ResponseFrame packet;
    if (packet.Parse(frame, length) != 0)
        return 1;
    const std::string &code = packet.GetHeader().GetCode();
    const SessionCredential credential = GetGlobalCredential();
    // The handler gets pointers to the local packet and credential copy, so it must finish within
    // Run. The result is 0 even when the handler refuses the frame: it means handled, not
    // accepted.
    auto run = [&](RecvBase &&handler) {
        handler.SetCredential(&credential);
        handler.SetPacket(&packet);
        handler.Run();
        return 0;
    };
    if (code == "SULO")
        return run(SysUserLineOnRspProc());
    if (code == "SUPOP")
        return run(SysUserPopPongRspProc());
    if (code == "SULOFN")
        return run(SysUserLineOffNotifyProc());
    if (code == "RRAN") {
        ReaderActiveNotifyRoute route;
        {
            std::lock_guard lock(g_routeMutex);
            // Copied so that the route runs without g_routeMutex and may itself install another
            // route.
            route = g_readerActiveRoute;
        }
        return route ? route(packet) : 1;
    }
    return 1;
}
