/*
 * Holds one session record whose request, state and stored answers are read and changed under
 * m_mutex, while the two clocks are atomics used without it. RecordRequest opens a session with no
 * stored answers; later messages are matched and their keys compared against it, and RenewSession
 * moves the current key on. Members ending in Locked expect the caller to hold m_mutex, which is
 * not recursive, so a member that has locked it must call those and not the public ones.
 */
#include "server/remote/remote_session_state.h"

#include "server/remote/remote_clock.h"

#include <charconv>

namespace {

std::string Cut(const std::string &text, size_t width)
{
    return text.size() > width ? text.substr(0, width) : text;
}

} // namespace

std::optional<int64_t> ParseSyncKey(const std::string &key)
{
    int64_t value = 0;
    const char *end = key.data() + key.size();
    const auto [ptr, ec] = std::from_chars(key.data(), end, value);
    // The whole text has to be consumed: "42" gives 42 and "007" gives 7, but "42x", "+42", " 42"
    // and a number too large for int64_t give nullopt.
    if (key.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

RemoteSessionState::RemoteSessionState() = default;

uint32_t RemoteSessionState::Now()
{
    return RemoteNowMs();
}

void RemoteSessionState::RecordRequest(const RemoteRequestBlock &request)
{
    std::lock_guard lock(m_mutex);
    m_request.sessionId = Cut(request.sessionId, kMaxText);
    m_request.userName = Cut(request.userName, kMaxText);
    m_request.connectCode = Cut(request.connectCode, kMaxText);
    m_request.syncKey = Cut(request.syncKey, kMaxKey);
    m_request.readerName = Cut(request.readerName, kMaxText);
    m_state = 1;
    // Stored answers belong to the earlier session's keys; kept, they could answer a new session
    // whose counter repeats one of them.
    m_lastProcessed = {};
    m_lastReset.reset();
}

void RemoteSessionState::SetRefused()
{
    std::lock_guard lock(m_mutex);
    m_state = 2;
}

void RemoteSessionState::ClearLocked()
{
    m_request = {};
    m_state = 0;
    m_lastProcessed = {};
    m_lastReset.reset();
}

void RemoteSessionState::Clear()
{
    std::lock_guard lock(m_mutex);
    ClearLocked();
}

bool RemoteSessionState::ClearIfSession(const RemoteRequestBlock &session)
{
    // Match and clear share one lock, so a request recorded by another thread in between cannot be
    // wiped by mistake.
    std::lock_guard lock(m_mutex);
    if (MatchLocked(session.sessionId, session.connectCode, session.userName) != 0)
        return false;
    ClearLocked();
    return true;
}

uint8_t RemoteSessionState::GetState() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

RemoteRequestBlock RemoteSessionState::GetRequest() const
{
    std::lock_guard lock(m_mutex);
    return m_request;
}

// Compares numbers, not texts: with current key "9", key "10" gives 1 although it sorts lower as
// text. An unreadable key gives -1 against a number and 0 when the current key is unreadable too.
int RemoteSessionState::CompareKeyLocked(const std::string &key) const
{
    const std::optional<int64_t> theirs = ParseSyncKey(key);
    const std::optional<int64_t> ours = ParseSyncKey(m_request.syncKey);
    if (!theirs)
        return ours ? -1 : 0;
    if (!ours || *theirs > *ours)
        return 1;
    return *theirs == *ours ? 0 : -1;
}

int RemoteSessionState::CompareKey(const std::string &key) const
{
    std::lock_guard lock(m_mutex);
    return CompareKeyLocked(key);
}

void RemoteSessionState::RenewSession(const std::string &key)
{
    {
        // Stores the key without comparing it, so the caller must have checked that it does not go
        // backwards.
        std::lock_guard lock(m_mutex);
        m_request.syncKey = Cut(key, kMaxKey);
    }
    TouchActivity();
}

void RemoteSessionState::TouchActivity()
{
    m_lastActivity.store(Now());
}

void RemoteSessionState::TouchRequest()
{
    m_lastRequest.store(Now());
}

int RemoteSessionState::MatchLocked(const std::string &sessionId, const std::string &connectCode,
                                    const std::string &userName) const
{
    if (sessionId != m_request.sessionId)
        return 2;
    if (connectCode != m_request.connectCode)
        return 3;
    if (userName != m_request.userName)
        return 4;
    return 0;
}

int RemoteSessionState::MatchRequest(const std::string &sessionId, const std::string &connectCode,
                                     const std::string &userName) const
{
    std::lock_guard lock(m_mutex);
    return MatchLocked(sessionId, connectCode, userName);
}

int RemoteSessionState::CheckSession(const std::string &sessionId, const std::string &connectCode,
                                     const std::string &userName) const
{
    std::lock_guard lock(m_mutex);
    // The state is tested first because a cleared record holds empty texts, which empty arguments
    // would match.
    if (m_state != 1)
        return 1;
    return MatchLocked(sessionId, connectCode, userName);
}

ApduReplayRecord RemoteSessionState::GetLastProcessed() const
{
    std::lock_guard lock(m_mutex);
    return m_lastProcessed;
}

void RemoteSessionState::SetLastProcessed(const ApduReplayRecord &record)
{
    std::lock_guard lock(m_mutex);
    m_lastProcessed = record;
    m_lastProcessed.syncKey = Cut(record.syncKey, kMaxKey);
}

std::optional<ResetReplayRecord> RemoteSessionState::GetLastReset() const
{
    std::lock_guard lock(m_mutex);
    return m_lastReset;
}

void RemoteSessionState::SetLastReset(const ResetReplayRecord &record)
{
    std::lock_guard lock(m_mutex);
    m_lastReset = record;
    m_lastReset->syncKey = Cut(record.syncKey, kMaxKey);
}

RemoteSessionState &GetRemoteSessionState()
{
    static RemoteSessionState state;
    return state;
}
