#pragma once
// The reader owner's side of a remote-reader session: what this installation does with the
// requests another user sends, through the reader server, to a local reader whose connect code
// has remote access switched on.
//
// It is the handlers' RemoteOwnerSink (remote_session_sinks.h): the message handlers of the reader
// channel call the sink's members with values they have already read and checked; each returns at
// once (0 handled, 2 dropped without an answer) and never waits for the user interface or the
// card:
//   - a connect request is recorded in RemoteSessionState when the user is asked (one question at
//     a time, later requests wait in order; a request delivered again, the same session id,
//     connect code and user, is recognised and not asked twice); the host shows the question and
//     the user's choice comes back through AnswerConnect; the answer ("RRCREQAS") is sent from
//     the owner's worker;
//   - a reset request with a new key asks the host to reset the code's reader (a card operation
//     of the frame); OnResetDone gives the result, which is sent ("RRCRSTAS") and kept; the same
//     request sent again is answered from what was kept, or dropped while the reset still runs;
//   - an APDU request runs on the owner's worker, in arrival order, under the handlers' APDU lock
//     and the card-operation lock, only while the driver holds the code's reader (else result
//     1, also for a command longer than 261 bytes); the answer ("RRASA") is kept, and the same
//     key with the same APDU is answered again from it without touching the card (the same key
//     with another APDU is dropped);
//   - keep-alives, the session-active notice and the session-end notice move the liveness clock
//     or reach the owner's session window through the host.
// Without a host (before the main frame exists) every request is dropped and nothing changes.
//
// Threads: the On... handlers on the reader channel's receive thread; AnswerConnect, OnResetDone,
// SendKeepAlive and Stop on any thread (the GUI thread in the program). Sends happen on the
// owner's worker, one at a time. The destructor drops work not yet started and joins the worker.

#include "server/remote/remote_session_sinks.h"
#include "server/remote/remote_session_state.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

class LocalReaderConnectList;

// The owner's messages on the reader channel. Results are the send codes (0 sent).
class RemoteOwnerSender
{
public:
    virtual ~RemoteOwnerSender() = default;
    // "RRCREQAS": result 0 approved, 1 rejected.
    virtual int SendConnectAnswer(const RemoteRequestBlock &request, uint8_t result) = 0;
    // "RRCRSTAS": the ATR only with result 0.
    virtual int SendResetAnswer(const RemoteRequestBlock &session, const std::string &key,
                                uint8_t result, std::span<const uint8_t> atr) = 0;
    // "RRASA": the response (data, SW1, SW2) only with result 0.
    virtual int SendApduAnswer(const RemoteRequestBlock &session, const std::string &key,
                               uint8_t result, std::span<const uint8_t> response) = 0;
    // "RRSPOP", the owner's keep-alive.
    virtual int SendKeepAlive(const std::string &sessionId, const std::string &connectCode) = 0;
    // "RRQS", the owner stops the session.
    virtual int SendStop(const std::string &sessionId, const std::string &connectCode) = 0;
};

// What the owner side needs of the program around it (the main frame and the owner's session
// window). Every member is called on the receive thread or the owner's worker and must return at
// once, handing GUI work to the GUI thread.
class RemoteOwnerHost
{
public:
    virtual ~RemoteOwnerHost() = default;
    // Ask the user whether request may use its reader; the choice comes back through
    // RemoteReaderOwner::AnswerConnect, exactly once.
    virtual void ConfirmConnect(const RemoteRequestBlock &request) = 0;
    // Reset the card in session.readerName as the remote user asked (the frame's connect and
    // reset); the result comes back through RemoteReaderOwner::OnResetDone.
    virtual void ResetReader(const RemoteRequestBlock &session) = 0;
    // The owner window's request indication: 1 reset, 2 APDU.
    virtual void Indicate(int kind) = 0;
    // The owner window: the session-active notice came (failed false) or the session failed with
    // text.
    virtual void SessionActiveResult(bool failed, const std::string &text) = 0;
    // The owner window: the session ended, text tells why.
    virtual void SessionEnded(const std::string &text) = 0;
    // Called under the card-operation lock: the reader whose card the driver holds now; empty
    // when no reader is connected.
    virtual std::string ConnectedReader() = 0;
};

class RemoteReaderOwner : public RemoteOwnerSink
{
public:
    // Most work items waiting for the owner's worker; more are dropped (a flood of requests).
    static constexpr size_t kMaxQueuedWork = 64;
    // Most connect requests waiting for the user's answer.
    static constexpr size_t kMaxQueuedConnects = 8;

    RemoteReaderOwner(RemoteSessionState &state, LocalReaderConnectList &list);
    ~RemoteReaderOwner() override;
    RemoteReaderOwner(const RemoteReaderOwner &) = delete;
    RemoteReaderOwner &operator=(const RemoteReaderOwner &) = delete;

    // Installed by the main frame once it exists, removed (nullptr) before it goes.
    void SetHost(std::shared_ptr<RemoteOwnerHost> host);
    void SetSender(std::shared_ptr<RemoteOwnerSender> sender);

    // The handlers' calls (receive thread).
    int OnConnectRequest(const RemoteOwnerRequest &request) override;
    int OnSessionActive(const std::string &sessionId, const std::string &connectCode,
                        const std::string &userName) override;
    // A notice for the owner's session that failed its checks: the owner window fails with text.
    void OnSessionActiveFailed(const std::string &text) override;
    int OnResetRequest(const RemoteOwnerRequest &request) override;
    int OnApduRequest(const RemoteOwnerRequest &request, std::span<const uint8_t> apdu) override;
    int OnUserKeepAlive(const std::string &sessionId, const std::string &connectCode) override;
    // The recorded session (state not 0) has this session id and connect code.
    bool IsOwnerSession(const std::string &sessionId,
                        const std::string &connectCode) const override;
    // For the owner's session only (2 and nothing shown for another one).
    int OnSessionQuit(const std::string &sessionId, const std::string &connectCode,
                      uint8_t reason) override;

    // The user's choice for the request ConfirmConnect asked about. Approving starts the
    // session's liveness clock; rejecting makes the state refused. The answer is sent from the
    // worker, then the next waiting request is asked.
    void AnswerConnect(const RemoteRequestBlock &request, bool approved);
    // The reset the host was asked for has run: failed, or the ATR. The session's current key
    // becomes the reset's key, the answer is sent and kept. Nothing happens when no remote reset
    // is waiting.
    void OnResetDone(bool failed, std::span<const uint8_t> atr);
    // The owner window's keep-alive (timer 2): "RRSPOP" for the recorded session, then the
    // last-activity clock is set.
    void SendKeepAlive();
    // The owner window's Stop Session: the state is cleared at once and "RRQS" for the session
    // that was recorded is sent from the worker.
    void Stop();

    // Blocks until the worker has run everything handed to it so far (tests).
    void WaitIdle();

private:
    using Work = std::function<void()>;
    bool Post(Work work);
    void WorkerLoop();
    // The next waiting connect request becomes the one asked about (recorded in the state).
    std::optional<RemoteRequestBlock> TakeNextConnectLocked();
    void Ask(const std::optional<RemoteRequestBlock> &request);
    std::shared_ptr<RemoteOwnerHost> Host() const;
    std::shared_ptr<RemoteOwnerSender> Sender() const;
    void RunApdu(const RemoteRequestBlock &session, const std::string &key,
                 const std::vector<uint8_t> &apdu);
    // The enabled local record of a connect code.
    bool CodeEnabled(const std::string &code, std::string *readerName, bool *known) const;

    RemoteSessionState &m_state;
    LocalReaderConnectList &m_list;

    mutable std::mutex m_mutex; // guards the members below
    std::shared_ptr<RemoteOwnerHost> m_host;
    std::shared_ptr<RemoteOwnerSender> m_sender;
    std::deque<RemoteRequestBlock> m_connects;        // waiting for the user's answer
    std::optional<RemoteRequestBlock> m_asking;       // the one being asked now
    std::optional<RemoteRequestBlock> m_resetRunning; // session and key of the running reset

    std::mutex m_workMutex;
    std::condition_variable m_workCv;
    std::deque<Work> m_work;
    int m_busy = 0;
    bool m_stop = false;
    std::thread m_worker;
};

// The program's one owner, over GetRemoteSessionState() and GetLocalReaderConnectList(), sending
// on the reader channel (remote_owner_sender.h). InstallRemoteReaderOwner makes it the handlers'
// owner sink (install false removes it).
RemoteReaderOwner &GetRemoteReaderOwner();
void InstallRemoteReaderOwner(bool install);

// 1 while a remote user controls the local reader: set by an accepted remote reset, cleared when
// the local user starts a connect; while it is 1 the end of a connect answers the peer.
extern std::atomic<int> g_bRemoteControlActive;
