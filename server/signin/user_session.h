#pragma once
// Staying online: the line to the user server. UserSessionManager puts the line on (signing in
// first when nobody is), keeps it alive with a ping every server-given interval and knows whether
// the client is online; UserMessageRouter is the line's receive callback and turns each pushed
// frame into the handler for its code ("SULO" line-on answer, "SUPOP" pong, "SULOFN" line-off
// notice, and "RRAN", the reader-activation notice, through the route the remote-reader side
// installs).
//
// LineOnUnlocked: 0 online (at once when already), 1 connect failed or no answer within 5000 ms,
// 2 the server answered with an error (the line stays open, online stays 0), 3 the sign-in
// failed, 4 the line-on did not send. Heartbeat: 0 nothing to do or pong received, 1 line-on
// failed or no pong within the answer time-out, 2 the pong reported an error, 4 the ping did not
// send. Line-ons and heartbeats wait on the network under the sign-in lock: worker threads only.
// The handlers run on the line's receive thread and never take the sign-in lock.

#include "server/wire/client_identity.h"
#include "server/wire/message_bases.h"
#include "server/wire/security_variants.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// An auto-reset event: Set wakes one wait (or the next one), Reset forgets an earlier Set.
class AutoResetEvent
{
public:
    void Set();
    void Reset();
    // true when set within the time (and then reset again).
    bool WaitFor(std::chrono::milliseconds time);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

// "SULO" and "SUPOP" to the user server: 0x3016 one byte 00, the identity block and the
// authorisation code.
class SysUserLineOn : public AuthentictedSend
{
public:
    SysUserLineOn();
    int Request(const ClientIdentityBlock &identity);

protected:
    explicit SysUserLineOn(std::string_view code);
};

class SysUserPopPing : public SysUserLineOn
{
public:
    SysUserPopPing();
};

class UserSessionManager
{
public:
    static constexpr std::chrono::milliseconds kLineOnWait{5000};

    static UserSessionManager &Instance();

    int LineOn();
    int LineOnUnlocked();
    int Heartbeat();
    void SetOffline();
    bool IsOnline() const;
    void MarkAlive();
    uint32_t GetInterval() const;

    // Called by the handlers.
    void SetLineOnAnswer(uint32_t intervalMs, uint32_t timeoutMs);
    void SetLineOnError(const std::string &text);
    void SetPongAnswer();
    void SetPongError(const std::string &text);
    // A forced log-out: the reason goes to the installed handler, or waits for one to be
    // installed (a notice can arrive before the frame exists).
    void LineOffNotice(const std::string &reason);
    void SetLineOffHandler(std::function<void(const std::string &reason)> handler);
    // Where the line-on's failure lines go (the Output pane); nowhere by default.
    void SetOutputLog(std::function<void(const std::string &line)> log);

    std::mutex &GetLineOnAnswerLock() { return m_lineOnAnswerLock; }
    std::mutex &GetPongLock() { return m_pongLock; }
    std::mutex &GetReaderNoticeLock() { return m_readerNoticeLock; }
    std::mutex &GetLineOffLock() { return m_lineOffLock; }

private:
    UserSessionManager() = default;
    void Log(const std::string &line);
    static int64_t NowMs();

    std::mutex m_lineOnAnswerLock, m_pongLock, m_readerNoticeLock, m_lineOffLock;
    AutoResetEvent m_lineOnAnswer, m_pong;
    mutable std::mutex m_mutex; // the fields below
    bool m_lineOnError = false;
    std::string m_lineOnErrorText;
    bool m_pongError = false;
    std::string m_pongErrorText;
    bool m_online = false;
    uint32_t m_interval = 0;
    uint32_t m_timeout = 0;
    int64_t m_lastAlive = 0;
    std::function<void(const std::string &)> m_lineOffHandler;
    std::string m_pendingLineOff;
    bool m_lineOffPending = false;
    std::function<void(const std::string &)> m_log;
};

// The line's receive callback: 0 when a handler ran, 1 when the frame was dropped.
int UserMessageRouter(const uint8_t *frame, size_t length);

// Where "RRAN" goes: the route gets the parsed frame and returns the router's result (0 handled,
// 1 dropped). Without a route the notice is dropped. Thread-safe.
using ReaderActiveNotifyRoute = std::function<int(ResponseFrame &packet)>;
void SetReaderActiveNotifyRoute(ReaderActiveNotifyRoute route);
