#pragma once
// The owner's record of the one remote-reader session another user runs on a local reader: the
// connect request it came from, its state, the current sync key and the owner's two clocks, and
// the last answers the owner gave, so that a request the remote user sends again is answered
// again without touching the card a second time.
//
// State: 0 idle, 1 requested or active, 2 refused. RecordRequest makes it 1, SetRefused 2, Clear
// 0 (and forgets the request and both stored answers). The current key starts as the connect
// request's key and, within a session, only grows: RenewSession sets it when a reset or a newly
// run APDU is answered.
//
// Sync keys are decimal texts of the remote user's counter; a text that is not a decimal number
// compares below every number (a request carrying one is treated as stale).
//
// Clock: milliseconds of the remote-session clock (remote_clock.h). Threads: every member may be
// called from any thread (one data lock). The three handler locks serialise the handling of
// connect, reset and APDU requests respectively; they are never taken by the state itself.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One connect request (texts of at most 199 characters; the key at most 99).
struct RemoteRequestBlock
{
    std::string sessionId;   // 0x301A
    std::string userName;    // 0x3013, the remote user
    std::string connectCode; // 0x3015
    std::string syncKey;     // 0x3019; in RemoteSessionState the current key
    std::string readerName;  // the local reader that owns the connect code
};

// The last APDU the owner ran for the session and what it answered.
struct ApduReplayRecord
{
    // The longest command the reader driver sends: a short case-4 APDU (5 + 1 + 255 + 1).
    static constexpr size_t kMaxApdu = 261;
    static constexpr size_t kMaxResponse = 258; // 256 data bytes and the two status bytes

    std::string syncKey;
    std::vector<uint8_t> apdu;
    uint8_t result = 0;            // 0 success, 1 failure
    std::vector<uint8_t> response; // data then SW1 SW2; empty for result 1
};

// The last reset answer the owner sent for the session.
struct ResetReplayRecord
{
    std::string syncKey;
    uint8_t result = 0;       // 0 success, 1 failure
    std::vector<uint8_t> atr; // empty for result 1
};

// The decimal value of a sync key; nullopt when the text is not a decimal number.
std::optional<int64_t> ParseSyncKey(const std::string &key);

class RemoteSessionState
{
public:
    static constexpr size_t kMaxText = 199;
    static constexpr size_t kMaxKey = 99;

    RemoteSessionState();

    // The remote-session clock's milliseconds.
    static uint32_t Now();

    // Copies the block (texts cut to their widths) and makes the state 1; both stored answers
    // are forgotten.
    void RecordRequest(const RemoteRequestBlock &request);
    void SetRefused();
    void Clear();
    // Clear, only while the recorded request is session's (same session id, connect code and
    // user); true when it cleared.
    bool ClearIfSession(const RemoteRequestBlock &session);
    uint8_t GetState() const;
    // The recorded request; its syncKey is the current key.
    RemoteRequestBlock GetRequest() const;

    // 0 the key equals the current key, 1 it is greater, -1 smaller (both read as numbers).
    int CompareKey(const std::string &key) const;
    // Current key := key; last activity := now.
    void RenewSession(const std::string &key);
    void TouchActivity();
    void TouchRequest();
    uint32_t LastActivity() const { return m_lastActivity.load(); }
    uint32_t LastRequest() const { return m_lastRequest.load(); }

    // 0 when all three equal the recorded ones, else 2 (session id differs), 3 (connect code),
    // 4 (user name), tested in that order.
    int MatchRequest(const std::string &sessionId, const std::string &connectCode,
                     const std::string &userName) const;
    // 1 unless the state is 1, else MatchRequest.
    int CheckSession(const std::string &sessionId, const std::string &connectCode,
                     const std::string &userName) const;

    ApduReplayRecord GetLastProcessed() const;
    void SetLastProcessed(const ApduReplayRecord &record);
    std::optional<ResetReplayRecord> GetLastReset() const;
    void SetLastReset(const ResetReplayRecord &record);

    std::mutex &ConnectLock() { return m_connectLock; }
    std::mutex &ResetLock() { return m_resetLock; }
    std::mutex &ApduLock() { return m_apduLock; }

private:
    void ClearLocked();
    int CompareKeyLocked(const std::string &key) const;
    int MatchLocked(const std::string &sessionId, const std::string &connectCode,
                    const std::string &userName) const;

    mutable std::mutex m_mutex;
    RemoteRequestBlock m_request;
    uint8_t m_state = 0;
    std::atomic<uint32_t> m_lastActivity{0};
    std::atomic<uint32_t> m_lastRequest{0};
    ApduReplayRecord m_lastProcessed;
    std::optional<ResetReplayRecord> m_lastReset;
    std::mutex m_connectLock;
    std::mutex m_resetLock;
    std::mutex m_apduLock;
};

// The program's one instance.
RemoteSessionState &GetRemoteSessionState();
