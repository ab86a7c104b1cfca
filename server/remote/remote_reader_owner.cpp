/*
 * Serves the owner's side of a remote-reader session: incoming requests are checked against the
 * connect list and the shared RemoteSessionState, and the host is asked to confirm connects and
 * reset the reader. Answers, and the APDU exchange itself, run on one worker thread in the order
 * posted. Sync keys tell a new request from a repeated one, which gets its recorded answer again
 * instead of a second run. m_mutex guards host, sender, waiting connects and the running reset;
 * m_workMutex guards the work queue. Host callbacks are made without m_mutex held.
 */
#include "server/remote/remote_reader_owner.h"

#include "engine/operations/card_operations_lock.h"
#include "platform/reader/reader_drive.h"
#include "server/remote/local_reader_connect_list.h"
#include "server/remote/remote_owner_sender.h"
#include "util/hex.h"
#include "util/log.h"

#include <algorithm>

std::atomic<int> g_bRemoteControlActive{0};

namespace {

const char *const kCodeNotExist = "Session active notify exception,Connect code not exist";
const char *const kCodeNotAllowed =
    "Session active notify exception,The Connect code not connect allow";

// Compares the parsed values, not the texts. A key that does not parse equals nothing, not even
// itself.
bool SameKey(const std::string &a, const std::string &b)
{
    const std::optional<int64_t> x = ParseSyncKey(a);
    const std::optional<int64_t> y = ParseSyncKey(b);
    return x && y && *x == *y;
}

// The sync key is left out on purpose of matching: the same request sent again under another key
// still counts as the same.
bool SameRequest(const RemoteRequestBlock &a, const RemoteRequestBlock &b)
{
    return a.sessionId == b.sessionId && a.connectCode == b.connectCode && a.userName == b.userName;
}

} // namespace

RemoteReaderOwner::RemoteReaderOwner(RemoteSessionState &state, LocalReaderConnectList &list)
    : m_state(state), m_list(list)
{
    // Started in the constructor body, when all members the loop uses have been initialised.
    m_worker = std::thread([this] { WorkerLoop(); });
}

// Work still queued is dropped, but an item already running is finished, because join waits for
// it. m_stop is set under the mutex so that the worker cannot miss it between testing its
// condition and going to sleep.
RemoteReaderOwner::~RemoteReaderOwner()
{
    {
        std::lock_guard lock(m_workMutex);
        m_stop = true;
        m_work.clear();
    }
    m_workCv.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void RemoteReaderOwner::SetHost(std::shared_ptr<RemoteOwnerHost> host)
{
    std::lock_guard lock(m_mutex);
    m_host = std::move(host);
    if (!m_host) {
        // Nobody can answer the questions any more.
        m_connects.clear();
        m_asking.reset();
        m_resetRunning.reset();
    }
}

// Work items fetch the sender when they run, so a replacement also serves answers that are already
// queued.
void RemoteReaderOwner::SetSender(std::shared_ptr<RemoteOwnerSender> sender)
{
    std::lock_guard lock(m_mutex);
    m_sender = std::move(sender);
}

// Hands out a shared copy, so callers can use the host after m_mutex is released and it stays
// alive even if SetHost replaces it meanwhile.
std::shared_ptr<RemoteOwnerHost> RemoteReaderOwner::Host() const
{
    std::lock_guard lock(m_mutex);
    return m_host;
}

std::shared_ptr<RemoteOwnerSender> RemoteReaderOwner::Sender() const
{
    std::lock_guard lock(m_mutex);
    return m_sender;
}

// False when the owner is stopping or the queue is full; the work is then discarded.
bool RemoteReaderOwner::Post(Work work)
{
    {
        std::lock_guard lock(m_workMutex);
        if (m_stop || m_work.size() >= kMaxQueuedWork)
            return false;
        m_work.push_back(std::move(work));
        // Counts queued and running items together, so it drops only after the work has returned,
        // not when it leaves the queue.
        ++m_busy;
    }
    // The worker and WaitIdle callers sleep on the same condition variable; notify_one could wake
    // a WaitIdle caller and leave the worker asleep.
    m_workCv.notify_all();
    return true;
}

void RemoteReaderOwner::WorkerLoop()
{
    for (;;) {
        Work work;
        {
            std::unique_lock lock(m_workMutex);
            m_workCv.wait(lock, [this] { return m_stop || !m_work.empty(); });
            // Stopping takes precedence over work that is still queued.
            if (m_stop)
                return;
            work = std::move(m_work.front());
            m_work.pop_front();
        }
        // Run without m_workMutex, so other threads can post meanwhile and the item itself may
        // call Post.
        work();
        {
            std::lock_guard lock(m_workMutex);
            --m_busy;
        }
        m_workCv.notify_all();
    }
}

// Must not be called from a work item: that item is itself counted in m_busy, so the wait would
// last until the owner stops.
void RemoteReaderOwner::WaitIdle()
{
    std::unique_lock lock(m_workMutex);
    m_workCv.wait(lock, [this] { return m_stop || m_busy == 0; });
}

// A record of kind 0 is known but not enabled; known lets the caller tell that from a missing
// code. readerName is written only on success.
bool RemoteReaderOwner::CodeEnabled(const std::string &code, std::string *readerName,
                                    bool *known) const
{
    const std::optional<ReaderConnectRecord> record = m_list.FindById(code);
    if (known)
        *known = record.has_value();
    if (!record || record->kind == 0)
        return false;
    if (readerName)
        *readerName = record->name;
    return true;
}

// Returns 0 once the request is queued, which says nothing about the user's decision; that arrives
// later through AnswerConnect. One question is open at a time: while A is being asked about, B and
// C wait in m_connects.
int RemoteReaderOwner::OnConnectRequest(const RemoteOwnerRequest &incoming)
{
    if (!Host())
        return 2;
    std::lock_guard handler(m_state.ConnectLock());
    RemoteRequestBlock request{
        incoming.sessionId, incoming.userName, incoming.connectCode, incoming.syncKey, {}};
    if (!CodeEnabled(request.connectCode, &request.readerName, nullptr))
        return 2;
    // Delivered again: the recorded request (with a key not newer than this one's), the one
    // being asked about, or one waiting for its turn.
    if (m_state.GetState() != 0 &&
        m_state.MatchRequest(request.sessionId, request.connectCode, request.userName) == 0 &&
        m_state.CompareKey(request.syncKey) >= 0)
        return 2;
    std::optional<RemoteRequestBlock> ask;
    {
        std::lock_guard lock(m_mutex);
        if (m_asking && SameRequest(*m_asking, request))
            return 2;
        for (const RemoteRequestBlock &waiting : m_connects)
            if (SameRequest(waiting, request))
                return 2;
        if (m_connects.size() >= kMaxQueuedConnects)
            return 2;
        OutputLog("\r\nCome from remote user [%s] request remote connect local reader [%s]\r\n",
                  request.userName.c_str(), request.readerName.c_str());
        m_connects.push_back(request);
        if (!m_asking)
            ask = TakeNextConnectLocked();
    }
    // Called after m_mutex is released, because Ask takes it again through Host and the host may
    // answer at once through AnswerConnect.
    Ask(ask);
    return 0;
}

// The caller holds m_mutex and has made sure that m_asking is empty. With nothing waiting, the
// session record is left untouched.
std::optional<RemoteRequestBlock> RemoteReaderOwner::TakeNextConnectLocked()
{
    if (m_connects.empty())
        return std::nullopt;
    m_asking = m_connects.front();
    m_connects.pop_front();
    // The session's record from the moment the user is asked: the current key is the request's.
    m_state.RecordRequest(*m_asking);
    // A reset still running belongs to the earlier session; forgetting it makes its late
    // OnResetDone do nothing.
    m_resetRunning.reset();
    return m_asking;
}

void RemoteReaderOwner::Ask(const std::optional<RemoteRequestBlock> &request)
{
    if (!request)
        return;
    if (std::shared_ptr<RemoteOwnerHost> host = Host())
        host->ConfirmConnect(*request);
}

void RemoteReaderOwner::AnswerConnect(const RemoteRequestBlock &request, bool approved)
{
    std::optional<RemoteRequestBlock> next;
    {
        std::lock_guard lock(m_mutex);
        // An answer counts only for the question now open, so a second or outdated answer is
        // ignored.
        if (!m_asking || !SameRequest(*m_asking, request))
            return;
        m_asking.reset();
        if (approved) {
            // The remote user's silence is measured from now, not from an earlier session.
            m_state.TouchRequest();
            m_state.TouchActivity();
        } else {
            // Takes no request argument, so it has to come before TakeNextConnectLocked records
            // the next one.
            m_state.SetRefused();
        }
        next = TakeNextConnectLocked();
    }
    const uint8_t result = approved ? 0 : 1;
    // Captured by value, since the worker runs this after the call may have returned. The answer
    // is queued before the next question is put to the user.
    Post([this, request, result] {
        if (std::shared_ptr<RemoteOwnerSender> sender = Sender())
            sender->SendConnectAnswer(request, result);
    });
    Ask(next);
}

int RemoteReaderOwner::OnSessionActive(const std::string &sessionId, const std::string &connectCode,
                                       const std::string &userName)
{
    std::shared_ptr<RemoteOwnerHost> host = Host();
    if (!host)
        return 2;
    bool known = false;
    if (!CodeEnabled(connectCode, nullptr, &known)) {
        host->SessionActiveResult(true, known ? kCodeNotAllowed : kCodeNotExist);
        return 2;
    }
    if (m_state.CheckSession(sessionId, connectCode, userName) != 0) {
        host->SessionActiveResult(true, "Session active notify exception,data incorrect");
        return 2;
    }
    host->SessionActiveResult(false, {});
    return 0;
}

// The key decides among three cases: an order below 0 is refused, 0 is a repeat, above 0 starts a
// reset. The key becomes current only in OnResetDone, so a repeat arriving earlier still has an
// order above 0 and is caught through m_resetRunning instead.
int RemoteReaderOwner::OnResetRequest(const RemoteOwnerRequest &request)
{
    const std::string &key = request.syncKey;
    std::shared_ptr<RemoteOwnerHost> host = Host();
    if (!host)
        return 2;
    std::lock_guard handler(m_state.ResetLock());
    if (!CodeEnabled(request.connectCode, nullptr, nullptr) ||
        m_state.CheckSession(request.sessionId, request.connectCode, request.userName) != 0)
        return 2;
    // Comes before the key check, so even a request with an outdated key counts as a sign of life
    // from the remote user.
    m_state.TouchRequest();
    const int order = m_state.CompareKey(key);
    if (order < 0)
        return 2;
    RemoteRequestBlock session = m_state.GetRequest();
    if (order == 0) {
        // Sent again after its answer was lost: the same answer once more.
        const std::optional<ResetReplayRecord> last = m_state.GetLastReset();
        // The current key may come from the connect request or an APDU rather than a reset; then
        // there is no reset answer to repeat.
        if (!last || !SameKey(last->syncKey, key))
            return 0;
        Post([this, session, last] {
            if (std::shared_ptr<RemoteOwnerSender> sender = Sender())
                sender->SendResetAnswer(session, last->syncKey, last->result, last->atr);
        });
        return 0;
    }
    {
        std::lock_guard lock(m_mutex);
        // Sent again while the reset still runs: its answer is on the way.
        if (m_resetRunning && SameKey(m_resetRunning->syncKey, key))
            return 0;
        session.syncKey = key;
        m_resetRunning = session;
    }
    OutputLog("\r\nCome from remote user [%s] request remote connect reset local reader [%s]\r\n",
              session.userName.c_str(), session.readerName.c_str());
    // m_mutex is free again here, so the host may report through OnResetDone from within this
    // call.
    host->ResetReader(session);
    return 0;
}

// Takes m_resetRunning out under the lock, so a second report for the same reset finds nothing and
// sends nothing.
void RemoteReaderOwner::OnResetDone(bool failed, std::span<const uint8_t> atr)
{
    RemoteRequestBlock session;
    {
        std::lock_guard lock(m_mutex);
        if (!m_resetRunning)
            return;
        session = *m_resetRunning;
        m_resetRunning.reset();
    }
    // A session stopped or replaced meanwhile gets no answer.
    if (m_state.CheckSession(session.sessionId, session.connectCode, session.userName) != 0)
        return;
    ResetReplayRecord answer;
    answer.syncKey = session.syncKey;
    answer.result = failed ? 1 : 0;
    if (!failed)
        answer.atr.assign(atr.begin(), atr.begin() + std::min<size_t>(atr.size(), kAtrBufferSize));
    // Done after a failed reset too: the key is used up, and a repeat gets the recorded failure
    // instead of another reset. Both records are made before the answer is queued.
    m_state.RenewSession(session.syncKey);
    m_state.SetLastReset(answer);
    Post([this, session, answer] {
        if (std::shared_ptr<RemoteOwnerSender> sender = Sender())
            sender->SendResetAnswer(session, answer.syncKey, answer.result, answer.atr);
    });
}

int RemoteReaderOwner::OnApduRequest(const RemoteOwnerRequest &request,
                                     std::span<const uint8_t> apdu)
{
    std::shared_ptr<RemoteOwnerHost> host = Host();
    if (!host)
        return 2;
    // Comes before the checks, so the host is also notified of requests that are then refused.
    host->Indicate(2);
    if (!CodeEnabled(request.connectCode, nullptr, nullptr) ||
        m_state.CheckSession(request.sessionId, request.connectCode, request.userName) != 0)
        return 2;
    m_state.TouchRequest();
    RemoteRequestBlock session = m_state.GetRequest();
    // Copied because the worker runs later, when the caller's buffer may be gone.
    std::vector<uint8_t> command(apdu.begin(), apdu.end());
    // The key is compared on the worker, in arrival order: a request sent again while the first
    // one still runs finds its answer kept by then.
    return Post([this, session, key = request.syncKey, command] { RunApdu(session, key, command); })
               ? 0
               : 2;
}

void RemoteReaderOwner::RunApdu(const RemoteRequestBlock &session, const std::string &key,
                                const std::vector<uint8_t> &apdu)
{
    std::lock_guard handler(m_state.ApduLock());
    // The session may have ended or changed while the request waited.
    if (m_state.CheckSession(session.sessionId, session.connectCode, session.userName) != 0)
        return;
    const std::shared_ptr<RemoteOwnerSender> sender = Sender();
    const int order = m_state.CompareKey(key);
    if (order < 0)
        return;
    // An APDU can change the card's state, so a repeat is answered from the record and not run
    // again. Both key and bytes must match: the same key with a different command gets no answer.
    if (order == 0) {
        const ApduReplayRecord last = m_state.GetLastProcessed();
        if (!SameKey(last.syncKey, key) || last.apdu != apdu)
            return;
        if (sender)
            sender->SendApduAnswer(session, key, last.result, last.response);
        return;
    }
    OutputLog("\r\nCome from remote user [%s] send APDU to local reader [%s]\r\n",
              session.userName.c_str(), session.readerName.c_str());
    OutputHexLog("==> ", apdu.data(), int(apdu.size()));
    OutputLog("\r\n");
    ApduReplayRecord record;
    record.syncKey = key;
    record.apdu = apdu;
    // Failure is the default. It stands, with an empty response, when the APDU is too long, the
    // right reader is not connected or SendAPDU fails.
    record.result = 1;
    if (apdu.size() <= ApduReplayRecord::kMaxApdu) {
        // Held across both the reader check and the exchange, and released before the answer is
        // recorded and sent.
        CardOperationLock card;
        std::shared_ptr<RemoteOwnerHost> host = Host();
        // Only the code's reader answers the remote user: not a reader the local user connected
        // meanwhile, and nothing while no reader is connected.
        if (host && !session.readerName.empty() && host->ConnectedReader() == session.readerName) {
            uint8_t response[kResponseBufferSize] = {};
            uint32_t length = 0;
            uint8_t sw[2] = {};
            if (SendAPDU(apdu.data(), uint32_t(apdu.size()), response, &length, sw) == 0) {
                length = std::min<uint32_t>(length, kResponseBufferSize);
                OutputLog("<== %s [%02X%02X]\r\n", ToHex({response, length}).c_str(), sw[0], sw[1]);
                // Success means the exchange took place; the status word is not examined. Four
                // data bytes with 90 00 give a six-byte response, and an error status is passed on
                // the same way.
                record.result = 0;
                record.response.assign(response, response + length);
                record.response.push_back(sw[0]);
                record.response.push_back(sw[1]);
            }
        }
    }
    // Recorded even after a failure or without a sender, and before sending, so if the answer is
    // lost a repeat under this key finds it.
    m_state.RenewSession(key);
    m_state.SetLastProcessed(record);
    if (sender)
        sender->SendApduAnswer(session, key, record.result, record.response);
}

// Matches on the session id alone and does not look at the record's kind, so a code that is
// present but not enabled still keeps the session alive.
int RemoteReaderOwner::OnUserKeepAlive(const std::string &sessionId, const std::string &connectCode)
{
    std::shared_ptr<RemoteOwnerHost> host = Host();
    if (!host)
        return 2;
    if (!m_list.FindById(connectCode)) {
        host->SessionActiveResult(true, kCodeNotExist);
        return 2;
    }
    if (sessionId != m_state.GetRequest().sessionId)
        return 2;
    m_state.TouchRequest();
    return 0;
}

// The empty-id test keeps a blank recorded session from matching a message with a blank id.
bool RemoteReaderOwner::IsOwnerSession(const std::string &sessionId,
                                       const std::string &connectCode) const
{
    if (m_state.GetState() == 0)
        return false;
    const RemoteRequestBlock recorded = m_state.GetRequest();
    return !recorded.sessionId.empty() && recorded.sessionId == sessionId &&
           recorded.connectCode == connectCode;
}

// Tells the host and leaves the session record as it is; Stop is what clears it.
int RemoteReaderOwner::OnSessionQuit(const std::string &sessionId, const std::string &connectCode,
                                     uint8_t reason)
{
    std::shared_ptr<RemoteOwnerHost> host = Host();
    if (!host || !IsOwnerSession(sessionId, connectCode))
        return 2;
    bool known = false;
    if (!CodeEnabled(connectCode, nullptr, &known)) {
        host->SessionActiveResult(true, known ? kCodeNotAllowed : kCodeNotExist);
        return 2;
    }
    host->SessionEnded(reason == 0 ? "Remote user quit session" : "Session exception quit");
    return 0;
}

void RemoteReaderOwner::OnSessionActiveFailed(const std::string &text)
{
    if (std::shared_ptr<RemoteOwnerHost> host = Host())
        host->SessionActiveResult(true, text);
}

void RemoteReaderOwner::SendKeepAlive()
{
    Post([this] {
        // Read on the worker, so the message carries the session recorded at the time of sending,
        // not of posting.
        const RemoteRequestBlock session = m_state.GetRequest();
        if (std::shared_ptr<RemoteOwnerSender> sender = Sender())
            sender->SendKeepAlive(session.sessionId, session.connectCode);
        m_state.TouchActivity();
    });
}

void RemoteReaderOwner::Stop()
{
    // Copied before Clear, because the stop message still needs the ids. APDUs already queued then
    // fail the session check in RunApdu.
    const RemoteRequestBlock session = m_state.GetRequest();
    // No request of the stopped session is served from now on; the peer is told on the worker.
    m_state.Clear();
    {
        std::lock_guard lock(m_mutex);
        // A reset that finishes after the stop finds nothing here and sends no answer.
        m_resetRunning.reset();
    }
    Post([this, session] {
        if (std::shared_ptr<RemoteOwnerSender> sender = Sender())
            sender->SendStop(session.sessionId, session.connectCode);
    });
}

namespace {

std::shared_ptr<RemoteReaderOwner> TheOwner()
{
    // Built once, on first use, even with concurrent callers; the sender is set before the owner
    // is handed out.
    static const std::shared_ptr<RemoteReaderOwner> owner = [] {
        auto made = std::make_shared<RemoteReaderOwner>(GetRemoteSessionState(),
                                                        GetLocalReaderConnectList());
        made->SetSender(std::make_shared<UdpRemoteOwnerSender>());
        return made;
    }();
    return owner;
}

} // namespace

RemoteReaderOwner &GetRemoteReaderOwner()
{
    return *TheOwner();
}

// Passing false removes the sink without creating the owner. An owner that exists lives on, since
// TheOwner's static pointer holds it, and can be installed again.
void InstallRemoteReaderOwner(bool install)
{
    SetRemoteOwnerSink(install ? TheOwner() : nullptr);
}
