#pragma once
// The remote user's side of a remote-reader session: the object behind the reader driver's five
// remote-reader functions (ExternDeviceInterface). A connect, a card reset and an APDU exchange
// become one-way messages to the reader server (remote_reader_messages.h); the caller's thread
// then waits for the matching answer, which the reader owner returns through the server and the
// UDP receive thread hands in (remote_reader_handlers.h). One global instance.
//
// Connect(name): 0 connected (at once, nothing sent, when the session to that reader is open);
//   6 name not in the remote-reader list ("Get Remote Reader Information failed"); 3 the sign-in
//   guard failed (its text only logged), no answer within 30000 ms ("Wait Remote Reader Connect
//   answer Timeout"), a failed answer ("Remote Reader Connect request Failed\r\n" and its text)
//   or a refusal ("The remote reader reject your connect request"); 4 the request did not go out
//   ("Remote Reader Connect Request,Network send failed"); another send code ("Remote Reader
//   Connect Request failed"). The counter moves only on success.
// Reset(atr, atrLength): 0 with the owner's ATR; 5 the sign-in guard failed ("Visitor User Login
//   On failed," and its text); 3 no answer within 30000 ms ("Wait Remote Reader Reset answer
//   Timeout") or a failed answer ("Remote Reader Reset Failed\r\n" and its text); 4 / another
//   send code ("Remote Reader Reset,Network send failed" / "Remote Reader Reset failed"). The
//   counter moves on every outcome after the guard.
// Transmit(apdu, count, response, responseLength, sw): 0 with the response data (status word
//   excluded) and sw[0], sw[1] the first and second status bytes; 3 no answer within 30000 ms
//   ("Wait Remote Reader APDU send answer Timeout", counter +1), a failed answer ("Remote Reader
//   APDUS Send Failed\r\n" and its text) or an answer under 2 bytes ("Remote Reader APDU Response
//   incorrect"); 4 / another send code ("Remote Reader APDU Send,Network send failed" / "Remote
//   Reader APDU Send failed"). The counter moves on success and on the time-out only.
//
// Reset and transmit wait 5000 ms at a time and send the same message (same sync key) again
// after each silent wait, until 30000 ms have passed: one send and five re-sends. All times are
// on the remote clock (remote_clock.h). The held answer (session id, ATR, response, result) is
// cleared before every send, so an answer without data never hands back an earlier one.
//
// An answer the server itself refused (result code not 0: the relay holds no such session, as
// after a restart of the server) also ends the session (state 2), so the next connect asks the
// owner anew instead of finding the old session open.
//
// The answers are accepted only for the current reader's connect ID (else the waiting request
// fails at once with "Response Connect Code different from local requested") and only with a
// sync key not below the counter (older ones are ignored). Every accepted answer and owner
// keep-alive moves last received.
//
// Threads: the three requests run on the thread that called the driver and block it; the answer
// entry points run on the UDP receive thread under the client's five locks (connect answers,
// session-active notices, session-end and keep-alive notices, reset answers, APDU answers).

#include "server/remote/reader_connect_record.h"
#include "server/signin/user_session.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

class RemoteReaderClient
{
public:
    static constexpr uint32_t kTimeoutLimitMs = 30000; // total wait of a reset or an APDU
    static constexpr uint32_t kConnectWaitMs = 30000;
    static constexpr uint32_t kResendWaitMs = 5000;

    static RemoteReaderClient &Instance();

    // The five driver functions.
    int Connect(const char *readerName);
    int Reset(uint8_t *atr, uint32_t *atrLength);
    int Transmit(const uint8_t *apdu, uint32_t count, uint8_t *response, uint32_t *responseLength,
                 uint8_t *sw);
    int ClearMessage();
    // The last message as this thread last read it: valid until the thread's next call.
    const char *GetLastMessage();

    // The answer entry points: store the result, set the last message when result is non-zero
    // ("Remote Reader Connect request Failed\r\n%s", "Remote Reader Reset Failed\r\n%s",
    // "Remote Reader APDUS Send Failed\r\n%s", the last also logged), keep the data and wake the
    // waiting request.
    void OnConnectAnswer(uint32_t result, const std::string &text, const std::string &sessionId,
                         uint32_t refused);
    void OnResetAnswer(uint32_t result, const std::string &text, std::span<const uint8_t> atr);
    void OnApduAnswer(uint32_t result, const std::string &text,
                      std::span<const uint8_t> response);

    // Accepting the answers (the handlers' processing): 0 accepted or ignored as older, 2 another
    // connect code (the waiting request then failed).
    int AcceptConnectAnswer(const std::string &connectCode, const std::string &syncKey,
                            const std::string &sessionId, uint8_t result);
    int AcceptResetAnswer(const std::string &connectCode, const std::string &syncKey,
                          uint8_t result, std::span<const uint8_t> atr);
    int AcceptApduAnswer(const std::string &connectCode, const std::string &syncKey,
                         uint8_t result, std::span<const uint8_t> response);
    // "SPOPNS": 0 and last received moved when connectCode is the current reader's, else 2.
    int OwnerKeepAlive(const std::string &connectCode);
    // "QSN" for the remote-user side: when connectCode is the current reader's, the session window
    // ends the session ("Remote reader quit session" for reason 0, else "Session exception
    // quit") and 0; else 2.
    int SessionQuitNotice(const std::string &connectCode, uint8_t reason);

    // State 2 (session ended), used by the session window.
    void SetEnded();
    // Whether connectCode is the current reader's connect ID.
    bool IsCurrentReader(const std::string &connectCode) const;

    // Read access for the session window.
    ReaderConnectRecord GetCurrentReader() const;
    std::string GetSessionId() const;
    std::string GetConnectedConnectId() const;
    uint32_t GetLastSent() const { return m_lastSent.load(); }
    uint32_t GetLastReceived() const { return m_lastReceived.load(); }
    void SetLastSent(uint32_t ms) { m_lastSent.store(ms); }
    uint8_t GetState() const { return m_state.load(); }
    int32_t GetCounter() const { return m_counter.load(); }

    std::mutex &ConnectAnswerLock() { return m_connectAnswerLock; }
    std::mutex &SessionActiveLock() { return m_sessionActiveLock; }
    std::mutex &NoticeLock() { return m_noticeLock; }
    std::mutex &ResetAnswerLock() { return m_resetAnswerLock; }
    std::mutex &ApduAnswerLock() { return m_apduAnswerLock; }

    // Back to the state of a new program (tests).
    void ResetForTest();

private:
    RemoteReaderClient() = default;
    enum class Wait { Answered, SendFailed, TimedOut };
    // The wait-and-resend loop of reset and transmit: sendRc holds a failed send's code.
    Wait WaitAndResend(AutoResetEvent &event, const std::function<int()> &send, int &sendRc);
    void SetLastMessage(const std::string &text);
    bool IsOlderKey(const std::string &syncKey) const;
    // The checks every answer passes: another connect code fails the request (fail, 2); an
    // older key is ignored (0); else accept's result.
    int AcceptAnswer(const std::string &connectCode, const std::string &syncKey,
                     const std::function<void(const std::string &)> &fail,
                     const std::function<int()> &accept);
    void ClearHeldAnswer();

    std::mutex m_connectAnswerLock, m_sessionActiveLock, m_noticeLock, m_resetAnswerLock,
        m_apduAnswerLock;
    AutoResetEvent m_connectEvent, m_resetEvent, m_apduEvent;

    mutable std::mutex m_mutex; // the fields below
    std::array<char, 1024> m_lastMessage = {};
    ReaderConnectRecord m_currentReader;
    std::string m_answerSessionId;
    uint32_t m_refused = 0;
    uint32_t m_answerFailed = 0;
    std::vector<uint8_t> m_atr;
    std::vector<uint8_t> m_response;
    std::string m_sessionId;
    std::string m_connectedConnectId;

    std::atomic<int32_t> m_counter{0};
    std::atomic<uint32_t> m_lastSent{0};
    std::atomic<uint32_t> m_lastReceived{0};
    std::atomic<uint8_t> m_state{0};
};

// Hands the client's five functions to the reader driver and opens remote-reader routing: what
// the main frame does once it exists. UnregisterRemoteReaderClient undoes both.
void RegisterRemoteReaderClient();
void UnregisterRemoteReaderClient();
