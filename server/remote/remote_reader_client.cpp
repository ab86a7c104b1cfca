/*
 * Runs the client end of a remote reader session, turning answers that arrive on another thread
 * into blocking calls. Connect, Reset and Transmit send the counter as a key and wait on an event;
 * the Accept methods check an answer's connect code and key, and the On methods store it under
 * m_mutex and set the event. The three requests share one held answer, so overlapping requests
 * would clear each other's result. Reset and Transmit use the session ID and reader that Connect
 * stored. State 1 means connected, and 2 means failed or ended.
 */
#include "server/remote/remote_reader_client.h"

#include "platform/reader/reader_drive.h"
#include "server/remote/connect_code_service.h"
#include "server/remote/remote_clock.h"
#include "server/remote/remote_reader_handlers.h"
#include "server/remote/remote_reader_info_list.h"
#include "server/remote/remote_reader_messages.h"
#include "server/remote/remote_session_sinks.h"
#include "util/log.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

constexpr const char *kCodeDifferent = "Response Connect Code different from local requested";

std::string KeyText(int32_t counter)
{
    return std::to_string(counter);
}

// The decimal value of a sync key, or false when it is not one.
bool ReadKey(const std::string &text, int64_t &out)
{
    if (text.empty())
        return false;
    // The whole text must be a number: "12x" is refused because parsing stops before the end, and
    // a value too large for 64 bits is refused through ec.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace

RemoteReaderClient &RemoteReaderClient::Instance()
{
    static RemoteReaderClient client;
    return client;
}

void RemoteReaderClient::ResetForTest()
{
    {
        // The lock covers only the plain fields; the counter, the times and the state are atomics
        // and are set after it is released.
        std::lock_guard lock(m_mutex);
        m_lastMessage.fill(0);
        m_currentReader = ReaderConnectRecord();
        ClearHeldAnswer();
        m_sessionId.clear();
        m_connectedConnectId.clear();
    }
    m_counter.store(0);
    m_lastSent.store(0);
    m_lastReceived.store(0);
    m_state.store(0);
    m_connectEvent.Reset();
    m_resetEvent.Reset();
    m_apduEvent.Reset();
}

void RemoteReaderClient::SetLastMessage(const std::string &text)
{
    std::lock_guard lock(m_mutex);
    // One byte is kept for the terminator, so a longer text is cut to the buffer size minus 1.
    const size_t n = std::min(text.size(), m_lastMessage.size() - 1);
    std::memcpy(m_lastMessage.data(), text.data(), n);
    m_lastMessage[n] = '\0';
}

int RemoteReaderClient::ClearMessage()
{
    std::lock_guard lock(m_mutex);
    m_lastMessage.fill(0);
    return 0;
}

// The pointer stays valid for the life of the calling thread, but its text is replaced at that
// thread's next call.
const char *RemoteReaderClient::GetLastMessage()
{
    // A copy per calling thread: a late answer on the receive thread may set a new message while
    // the caller still reads this one.
    thread_local std::array<char, 1024> copy;
    std::lock_guard lock(m_mutex);
    copy = m_lastMessage;
    return copy.data();
}

// The caller holds m_mutex. The two result flags are cleared with the data so that an earlier
// failure or refusal is not read as the next request's outcome.
void RemoteReaderClient::ClearHeldAnswer()
{
    m_answerSessionId.clear();
    m_refused = 0;
    m_answerFailed = 0;
    m_atr.clear();
    m_response.clear();
}

ReaderConnectRecord RemoteReaderClient::GetCurrentReader() const
{
    std::lock_guard lock(m_mutex);
    return m_currentReader;
}

std::string RemoteReaderClient::GetSessionId() const
{
    std::lock_guard lock(m_mutex);
    return m_sessionId;
}

std::string RemoteReaderClient::GetConnectedConnectId() const
{
    std::lock_guard lock(m_mutex);
    return m_connectedConnectId;
}

// Leaving state 1 makes the next Connect open a new session even for the same connect code.
void RemoteReaderClient::SetEnded()
{
    m_state.store(2);
}

// ---- the requests ------------------------------------------------------------------------------

int RemoteReaderClient::Connect(const char *readerName)
{
    ClearMessage();
    const std::string name = readerName ? readerName : "";
    const auto record = GetRemoteReaderInfoList().FindByName(name);
    if (!record) {
        SetLastMessage("Get Remote Reader Information failed");
        return 6;
    }
    std::string error;
    if (EnsureSignedInForRemote(error) != 0) {
        OutputLog("%s\r\n", error.c_str());
        return 3;
    }
    {
        std::lock_guard lock(m_mutex);
        m_currentReader = *record;
    }
    OutputLog("Remote Reader Name : %s\r\n", name.c_str());
    OutputLog("Remote Reader Connect ID : %s\r\n", record->code.c_str());
    OutputLog("Connect Remote Reader......\r\n");
    // An open session to the same connect code is reused without any message. Both tests are
    // needed: the stored connect ID outlives the session, and state 1 alone could belong to
    // another reader.
    if (m_state.load() == 1 && GetConnectedConnectId() == record->code) {
        OutputLog("Remote Reader connected\r\n");
        return 0;
    }
    // Only records of kind 3 send their AID; for the others the field goes out empty.
    const std::string aid = record->kind == 3 ? record->aid : std::string();
    const std::string key = KeyText(m_counter.load());
    // The event and the held answer are cleared before the send because the answer can arrive
    // before the wait begins; clearing afterwards could throw it away.
    m_connectEvent.Reset();
    {
        std::lock_guard lock(m_mutex);
        ClearHeldAnswer();
    }
    m_lastSent.store(RemoteNowMs());
    RemoteReaderConnectReq request;
    const int rc = request.Request(RemoteReaderIdentity(), record->code, aid, key);
    if (rc != 0) {
        m_state.store(2);
        SetLastMessage(rc == 4 ? "Remote Reader Connect Request,Network send failed"
                               : "Remote Reader Connect Request failed");
        return rc;
    }
    // The connect request is sent once and waited for in a single stretch, unlike Reset and
    // Transmit, which send again at intervals.
    if (!m_connectEvent.WaitFor(RemoteRealDuration(kConnectWaitMs))) {
        m_state.store(2);
        SetLastMessage("Wait Remote Reader Connect answer Timeout");
        return 3;
    }
    std::string sessionId;
    {
        std::lock_guard lock(m_mutex);
        // Failure is tested before refusal because an answer with the wrong connect code sets both
        // flags. OnConnectAnswer has already stored the text for that case, and the refusal text
        // would overwrite it.
        if (m_answerFailed != 0) {
            m_state.store(2);
            return 3;
        }
        if (m_refused != 0) {
            m_state.store(2);
            const char *text = "The remote reader reject your connect request";
            // Written straight into the buffer because SetLastMessage would lock m_mutex, which is
            // already held here.
            std::memcpy(m_lastMessage.data(), text, std::strlen(text) + 1);
            return 3;
        }
        m_sessionId = m_answerSessionId;
        m_connectedConnectId = record->code;
        sessionId = m_sessionId;
    }
    // Set only after the session ID and connect ID are stored, so a thread that sees state 1 finds
    // the values that belong to it.
    m_state.store(1);
    OutputLog("Connect Remote Reader Successful\r\n");
    OutputLog("Remote reader session active sending...\r\n");
    m_lastSent.store(RemoteNowMs());
    RemoteReaderSessionActive active;
    active.Request(sessionId, record->code);
    // The connect key is now used up. If it was "0", the counter becomes 1 and a repeated connect
    // answer with key "0" is dropped as older.
    m_counter.fetch_add(1);
    if (const auto window = GetRemoteClientWindow())
        window->SessionOpened(name, record->code);
    return 0;
}

// Sends once, then alternates waiting and sending until an answer, a failed send or the time
// limit. With a limit of three steps it sends three times and gives up after the third wait.
// sendRc holds the code of the last send, which the caller needs for its message and return value.
RemoteReaderClient::Wait RemoteReaderClient::WaitAndResend(AutoResetEvent &event,
                                                           const std::function<int()> &send,
                                                           int &sendRc)
{
    sendRc = send();
    if (sendRc != 0)
        return Wait::SendFailed;
    // Counts the session time of the waits, not measured time, so the number of sends is the same
    // under a scaled clock.
    uint32_t elapsed = 0;
    for (;;) {
        if (event.WaitFor(RemoteRealDuration(kResendWaitMs)))
            return Wait::Answered;
        elapsed += kResendWaitMs;
        if (elapsed >= kTimeoutLimitMs)
            return Wait::TimedOut;
        sendRc = send();
        if (sendRc != 0)
            return Wait::SendFailed;
    }
}

int RemoteReaderClient::Reset(uint8_t *atr, uint32_t *atrLength)
{
    if (const auto window = GetRemoteClientWindow())
        window->RequestIndication(1);
    ClearMessage();
    OutputLog("Remote Reader Reset......\r\n");
    std::string error;
    if (EnsureSignedInForRemote(error) != 0) {
        m_state.store(2);
        SetLastMessage("Visitor User Login On failed," + error);
        return 5;
    }
    // Key, session ID and code are read once, before the loop. Each repeat therefore carries the
    // same key, and an answer to an earlier send still counts for this request.
    const std::string key = KeyText(m_counter.load());
    const std::string sessionId = GetSessionId();
    const std::string code = GetCurrentReader().code;
    int sendRc = 0;
    const Wait wait = WaitAndResend(
        m_resetEvent,
        [&] {
            // Done before each send, so a signal left over from an earlier request does not end
            // this wait with no answer stored.
            m_resetEvent.Reset();
            {
                std::lock_guard lock(m_mutex);
                ClearHeldAnswer();
            }
            m_lastSent.store(RemoteNowMs());
            RemoteReaderConnectReset request;
            return request.Request(sessionId, code, key);
        },
        sendRc);
    // The key is retired whatever the outcome was. After a timeout with key "7" the counter is 8,
    // so a late answer with "7" is dropped instead of being held for the next request.
    m_counter.fetch_add(1);
    switch (wait) {
    case Wait::SendFailed:
        SetLastMessage(sendRc == 4 ? "Remote Reader Reset,Network send failed"
                                   : "Remote Reader Reset failed");
        return sendRc;
    case Wait::TimedOut:
        SetLastMessage("Wait Remote Reader Reset answer Timeout");
        return 3;
    case Wait::Answered:
        break;
    }
    std::lock_guard lock(m_mutex);
    if (m_answerFailed != 0)
        return 3;
    // The ATR is copied only when both pointers are given. The caller's buffer needs room for 256
    // bytes, the most OnResetAnswer stores.
    if (atr && atrLength) {
        std::copy(m_atr.begin(), m_atr.end(), atr);
        *atrLength = uint32_t(m_atr.size());
    }
    return 0;
}

int RemoteReaderClient::Transmit(const uint8_t *apdu, uint32_t count, uint8_t *response,
                                 uint32_t *responseLength, uint8_t *sw)
{
    if (const auto window = GetRemoteClientWindow())
        window->RequestIndication(2);
    ClearMessage();
    const std::string key = KeyText(m_counter.load());
    const std::string sessionId = GetSessionId();
    const std::string code = GetCurrentReader().code;
    // A null apdu gives an empty command whatever count says, so the pointer is never read.
    const std::span<const uint8_t> command(apdu, apdu ? count : 0);
    int sendRc = 0;
    const Wait wait = WaitAndResend(
        m_apduEvent,
        [&] {
            m_apduEvent.Reset();
            {
                std::lock_guard lock(m_mutex);
                ClearHeldAnswer();
            }
            m_lastSent.store(RemoteNowMs());
            RemoteReaderApduSend request;
            return request.Request(sessionId, code, key, command);
        },
        sendRc);
    switch (wait) {
    case Wait::SendFailed:
        SetLastMessage(sendRc == 4 ? "Remote Reader APDU Send,Network send failed"
                                   : "Remote Reader APDU Send failed");
        return sendRc;
    case Wait::TimedOut: {
        // Retires the key, so that a late response to this command is not taken for the response
        // to the next one.
        m_counter.fetch_add(1);
        const std::string text = "Wait Remote Reader APDU send answer Timeout";
        SetLastMessage(text);
        OutputLog("%s\r\n", text.c_str());
        return 3;
    }
    case Wait::Answered:
        break;
    }
    // A unique_lock, because the short-response branch must release the mutex before
    // SetLastMessage locks it.
    std::unique_lock lock(m_mutex);
    if (m_answerFailed != 0)
        return 3;
    if (m_response.size() < 2) {
        lock.unlock();
        const std::string text = "Remote Reader APDU Response incorrect";
        SetLastMessage(text);
        OutputLog("%s\r\n", text.c_str());
        return 3;
    }
    // The last two bytes are the status word and the rest is data: 258 bytes give 256 of data, and
    // exactly 2 give none. The response buffer must hold up to 256 bytes, since its size is not
    // passed in.
    const size_t data = m_response.size() - 2;
    if (response)
        std::copy(m_response.begin(), m_response.begin() + std::ptrdiff_t(data), response);
    if (responseLength)
        *responseLength = uint32_t(data);
    if (sw) {
        sw[0] = m_response[data];
        sw[1] = m_response[data + 1];
    }
    lock.unlock();
    // Moves to a new key for the next command; a second answer to this one now counts as older.
    m_counter.fetch_add(1);
    return 0;
}

// ---- the answers -------------------------------------------------------------------------------

void RemoteReaderClient::OnConnectAnswer(uint32_t result, const std::string &text,
                                         const std::string &sessionId, uint32_t refused)
{
    // The text is stored before the event is set, so the woken request can return at once with its
    // message in place. It also has to happen outside the lock below, which SetLastMessage takes
    // itself.
    if (result != 0)
        SetLastMessage("Remote Reader Connect request Failed\r\n" + text);
    {
        std::lock_guard lock(m_mutex);
        m_answerFailed = result;
        m_refused = refused;
        m_answerSessionId = sessionId.substr(0, 199);
    }
    // Set last: the waiting thread reads the held answer as soon as it wakes.
    m_connectEvent.Set();
}

void RemoteReaderClient::OnResetAnswer(uint32_t result, const std::string &text,
                                       std::span<const uint8_t> atr)
{
    if (result != 0)
        SetLastMessage("Remote Reader Reset Failed\r\n" + text);
    {
        std::lock_guard lock(m_mutex);
        m_answerFailed = result;
        // The upper bound limits what Reset later copies into its caller's buffer.
        if (!atr.empty() && atr.size() <= 256)
            m_atr.assign(atr.begin(), atr.end());
    }
    m_resetEvent.Set();
}

void RemoteReaderClient::OnApduAnswer(uint32_t result, const std::string &text,
                                      std::span<const uint8_t> response)
{
    if (result != 0) {
        SetLastMessage("Remote Reader APDUS Send Failed\r\n" + text);
        OutputLog("%s\r\n", text.c_str());
    }
    {
        std::lock_guard lock(m_mutex);
        m_answerFailed = result;
        // 258 is 256 data bytes plus the two status bytes. A response outside the range is not
        // stored, which Transmit then reports as incorrect because fewer than two bytes are held.
        if (!response.empty() && response.size() <= 258)
            m_response.assign(response.begin(), response.end());
    }
    m_apduEvent.Set();
}

bool RemoteReaderClient::IsCurrentReader(const std::string &connectCode) const
{
    std::lock_guard lock(m_mutex);
    // The empty test keeps an answer with an empty code from matching before a reader has been
    // chosen.
    return !m_currentReader.code.empty() && connectCode == m_currentReader.code;
}

bool RemoteReaderClient::IsOlderKey(const std::string &syncKey) const
{
    int64_t key = 0;
    // A key that is not a number counts as older. With the counter at 5, "4" is older while "5"
    // and "6" are not.
    return !ReadKey(syncKey, key) || key < int64_t(m_counter.load());
}

int RemoteReaderClient::AcceptAnswer(const std::string &connectCode, const std::string &syncKey,
                                     const std::function<void(const std::string &)> &fail,
                                     const std::function<int()> &accept)
{
    // A wrong code fails the waiting request at once instead of letting it time out, and the time
    // of last receipt stays as it was.
    if (!IsCurrentReader(connectCode)) {
        fail(kCodeDifferent);
        return 2;
    }
    // Recorded before the key test, so even an outdated answer shows that the other side is alive.
    // Such an answer is then dropped with 0, and the waiting request is not woken.
    m_lastReceived.store(RemoteNowMs());
    if (IsOlderKey(syncKey))
        return 0;
    return accept();
}

int RemoteReaderClient::AcceptConnectAnswer(const std::string &connectCode,
                                            const std::string &syncKey,
                                            const std::string &sessionId, uint8_t result)
{
    return AcceptAnswer(
        connectCode, syncKey,
        [&](const std::string &text) { OnConnectAnswer(1, text, std::string(), 1); },
        [&] {
            // A non-zero result is passed on as a refusal, not as a failure, so Connect supplies
            // the text and this method still returns 0. The reset and APDU answers treat a
            // non-zero result as a failure and return 2.
            OnConnectAnswer(0, std::string(), sessionId, result);
            return 0;
        });
}

int RemoteReaderClient::AcceptResetAnswer(const std::string &connectCode,
                                          const std::string &syncKey, uint8_t result,
                                          std::span<const uint8_t> atr)
{
    const auto fail = [&](const std::string &text) { OnResetAnswer(1, text, {}); };
    return AcceptAnswer(connectCode, syncKey, fail, [&] {
        // The comma expression first reports the failure, which wakes the waiting Reset, and then
        // yields 2 as the return value.
        if (result != 0)
            return fail("Connect Reset failed"), 2;
        OnResetAnswer(0, std::string(), atr);
        return 0;
    });
}

int RemoteReaderClient::AcceptApduAnswer(const std::string &connectCode,
                                         const std::string &syncKey, uint8_t result,
                                         std::span<const uint8_t> response)
{
    const auto fail = [&](const std::string &text) { OnApduAnswer(1, text, {}); };
    return AcceptAnswer(connectCode, syncKey, fail, [&] {
        if (result != 0)
            return fail("Remote Reader Execute APDU failed"), 2;
        OnApduAnswer(0, std::string(), response);
        return 0;
    });
}

int RemoteReaderClient::OwnerKeepAlive(const std::string &connectCode)
{
    if (!IsCurrentReader(connectCode))
        return 2;
    // Only the time is refreshed; a keep-alive carries no key and wakes no request.
    m_lastReceived.store(RemoteNowMs());
    return 0;
}

int RemoteReaderClient::SessionQuitNotice(const std::string &connectCode, uint8_t reason)
{
    if (!IsCurrentReader(connectCode))
        return 2;
    // With a window installed, the ending is handed to it and the state is not changed here;
    // without one, the state is set to ended directly.
    if (const auto window = GetRemoteClientWindow())
        window->SessionEnded(reason == 0 ? "Remote reader quit session" : "Session exception quit");
    else
        SetEnded();
    return 0;
}

// ---- the driver's table ------------------------------------------------------------------------

namespace {

// The driver's table takes plain function pointers, so these free functions pass each call on to
// the single client.
int RemoteConnect(const char *name)
{
    return RemoteReaderClient::Instance().Connect(name);
}

int RemoteReset(uint8_t *atr, uint32_t *atrLength)
{
    return RemoteReaderClient::Instance().Reset(atr, atrLength);
}

int RemoteTransmit(const uint8_t *command, uint32_t count, uint8_t *response,
                   uint32_t *responseLength, uint8_t *sw)
{
    return RemoteReaderClient::Instance().Transmit(command, count, response, responseLength, sw);
}

void RemoteClearMessage()
{
    RemoteReaderClient::Instance().ClearMessage();
}

const char *RemoteLastMessage()
{
    return RemoteReaderClient::Instance().GetLastMessage();
}

} // namespace

void RegisterRemoteReaderClient()
{
    ExternDeviceInterface table;
    table.connect = &RemoteConnect;
    table.reset = &RemoteReset;
    table.transmit = &RemoteTransmit;
    table.clearMessage = &RemoteClearMessage;
    table.lastMessage = &RemoteLastMessage;
    SetExternDeviceInterface(&table);
    // Opened only after the table is in place, so that a routed call finds its functions.
    SetRemoteReaderRoutingOpen(true);
}

void UnregisterRemoteReaderClient()
{
    // The reverse of registering: routing is closed before the table is taken away.
    SetRemoteReaderRoutingOpen(false);
    SetExternDeviceInterface(nullptr);
}
