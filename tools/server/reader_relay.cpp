/*
 * Passes messages between a user and the owner of a remote reader over one UDP socket. A receive
 * thread authenticates each datagram, dispatches it under m_mutex and also runs Tick for
 * deadlines. A connect request opens a session, which goes from kActivating (the owner is being
 * called) to kApproving (the owner decides) to kActive, where messages are renamed by kRoutes and
 * passed on. m_sessions holds the sessions by id and m_byCode finds the id by connect code; the
 * two change together. Handlers only append to an Outbox, which Send works off once the lock is
 * released.
 */
#include "tools/server/reader_relay.h"

#include "util/hex.h"
#include "util/random.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr uint32_t kUserName = 0x3013, kCode = 0x3015, kKey = 0x3019, kSession = 0x301A,
                   kConnectResult = 0x301B, kResetResult = 0x301C, kCommand = 0x301D,
                   kApduResult = 0x301F, kReason = 0x3020, kAppletAid = 0x3029;

// Longest value the relay passes on per field; a message with a longer one is dropped.
struct FieldBound
{
    uint32_t id;
    size_t max;
};
constexpr FieldBound kBounds[] = {
    {kCode, 199},  {kKey, 99},      {kSession, 199}, {kAppletAid, 199},
    {0x3018, 256}, {kCommand, 261}, {0x301E, 258},
};

// Deadlines and silence are noticed up to about this long after they pass.
constexpr auto kTick = std::chrono::milliseconds(100);
constexpr size_t kMaxKnown = 4096; // addresses whose login is remembered
constexpr size_t kApdusByKey = 8; // forwarded commands remembered per session

// An absent field reads as an empty string, so callers treat absent and empty alike.
std::string Text(const TlvList &body, uint32_t id)
{
    const TlvElement *e = body.Find(id);
    return e == nullptr ? std::string() : std::string(e->value.begin(), e->value.end());
}

std::vector<uint8_t> Bytes(const std::string &s)
{
    return {s.begin(), s.end()};
}

// The fields of body among ids, in that order (absent ones left out).
ReaderRelay::Fields Pick(const TlvList &body, std::span<const uint32_t> ids)
{
    ReaderRelay::Fields out;
    // Route arrays have five places and fill the unused ones with 0, which is skipped. The result
    // can be shorter than ids, which UnknownSession uses to notice a missing field.
    for (const uint32_t id : ids)
        if (const TlvElement *e = id != 0 ? body.Find(id) : nullptr)
            out.emplace_back(id, e->value);
    return out;
}

ReaderRelay::Fields Pick(const TlvList &body, std::initializer_list<uint32_t> ids)
{
    return Pick(body, std::span<const uint32_t>(ids.begin(), ids.size()));
}

std::vector<uint8_t> RandomVector(size_t n)
{
    std::vector<uint8_t> v(n);
    GetRandomBytes(int(n), v.data());
    return v;
}

} // namespace

// One renaming: a code from one side, the code and the fields the other side gets.
struct ReaderRelay::Route
{
    const char *in;
    bool fromUser;
    const char *out;
    std::array<uint32_t, 5> fields; // 0: none
};

namespace {

// A user's "RRSA", for example, reaches the owner as "RRSAN" with code and session only; fields
// not listed are not passed on. FindRoute compares just the incoming code, so each may appear
// once, whichever side sends it.
const ReaderRelay::Route kRoutes[] = {
    {"RRSA", true, "RRSAN", {kCode, kSession}},
    {"RRCR", true, "RRCRT", {kSession, kCode, kKey}},
    {"RRAS", true, "RRAST", {kSession, kCode, kKey, kCommand}},
    {"SUSPOP", true, "SPOPNRR", {kCode, kSession}},
    {"SUQS", true, "QSN", {kCode, kSession}},
    {"RRCREQAS", false, "RRCREQAS", {kCode, kSession, kKey, kConnectResult}},
    {"RRCRSTAS", false, "RRCRSTAS", {kCode, kSession, kKey, kResetResult, 0x3018}},
    {"RRASA", false, "RRASA", {kCode, kSession, kKey, kApduResult, 0x301E}},
    {"RRSPOP", false, "SPOPNS", {kCode, kSession}},
    {"RRQS", false, "QSN", {kCode, kSession}},
};

const ReaderRelay::Route *FindRoute(const std::string &code)
{
    for (const auto &r : kRoutes)
        if (code == r.in)
            return &r;
    return nullptr;
}

} // namespace

// The eventfd exists from construction on, so Stop can write to it even when Start was not called
// or failed.
ReaderRelay::ReaderRelay(RequestHandler &handler, AccountStore &store, Lines lines, Timing timing)
    : m_handler(handler), m_store(store), m_lines(std::move(lines)), m_timing(timing),
      m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

ReaderRelay::~ReaderRelay()
{
    Stop();
}

bool ReaderRelay::Start(const std::string &host, uint32_t port, std::string &error)
{
    sockaddr_in address{};
    if (!net::MakeAddress(host, port, address)) {
        error = "bad address " + host;
        return false;
    }
    net::SocketHandle s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const int one = 1;
    // IP_PKTINFO makes recvmsg report which local address a datagram came to; Send uses that
    // address as the source of the answers.
    if (!s.IsOpen() || ::setsockopt(s.Get(), IPPROTO_IP, IP_PKTINFO, &one, sizeof(one)) != 0 ||
        ::bind(s.Get(), reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        error = "cannot bind the reader port " + host + ":" + std::to_string(port);
        return false;
    }
    // Read back from the socket, because a bind to port 0 leaves the choice of port to the kernel.
    socklen_t length = sizeof(address);
    ::getsockname(s.Get(), reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_socket = std::move(s);
    // Started last, since the thread uses m_socket from its first turn.
    m_thread = std::thread([this] { ReceiveLoop(); });
    return true;
}

void ReaderRelay::Stop()
{
    // ReceiveLoop does not read the eventfd back, so it stays readable and the loop ends even if
    // this write comes before its next poll. A second call, such as the one from the destructor,
    // finds no thread left to join.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t w = ::write(m_wake.Get(), &one, sizeof(one));
    if (m_thread.joinable())
        m_thread.join();
}

void ReaderRelay::ReceiveLoop()
{
    uint8_t buffer[2048];
    auto nextTick = net::Clock::now() + kTick;
    for (;;) {
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - net::Clock::now());
        pollfd fds[2] = {{m_socket.Get(), POLLIN, 0}, {m_wake.Get(), POLLIN, 0}};
        // An overdue tick makes wait negative, which poll would take as no timeout at all, hence
        // the clamp to 0. After an interrupting signal the loop goes on and just checks the tick.
        if (::poll(fds, 2, int(std::max<int64_t>(wait.count(), 0))) < 0 && errno != EINTR)
            return;
        if ((fds[1].revents & POLLIN) != 0)
            return;
        if ((fds[0].revents & POLLIN) != 0) {
            Endpoint from;
            iovec iov{buffer, sizeof(buffer)};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
            msghdr msg{};
            msg.msg_name = &from.peer;
            msg.msg_namelen = sizeof(from.peer);
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = sizeof(control);
            // MSG_DONTWAIT keeps the thread from blocking if the datagram that poll announced is
            // gone by now; Tick would stand still meanwhile.
            const ssize_t got = ::recvmsg(m_socket.Get(), &msg, MSG_DONTWAIT);
            // A datagram larger than the buffer arrives cut off and is dropped without a log line.
            if (got >= 0 && (msg.msg_flags & MSG_TRUNC) == 0) {
                for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c))
                    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                        in_pktinfo info;
                        std::memcpy(&info, CMSG_DATA(c), sizeof(info));
                        from.local = info.ipi_addr;
                    }
                HandleDatagram(buffer, size_t(got), from);
            }
        }
        if (net::Clock::now() >= nextTick) {
            Tick();
            // Counted from the end of Tick, so a delay does not cause a burst of ticks to catch
            // up.
            nextTick = net::Clock::now() + kTick;
        }
    }
}

void ReaderRelay::Log(const std::string &code, int result) const
{
    m_handler.LogLine("relay " + (code.empty() ? std::string("ERR") : code) + " result " +
                      std::to_string(result));
}

// Authenticates one datagram, records where its sender is and dispatches it. The length is
// big-endian: 0x01 0x2C announces 300 bytes, so the datagram must have at least 302.
void ReaderRelay::HandleDatagram(const uint8_t *data, size_t length, const Endpoint &from)
{
    // One frame behind its 2-byte length; bytes beyond the announced length are ignored.
    if (length < 2 || length > kMaxDatagram || (size_t(data[0]) << 8 | data[1]) > length - 2) {
        Log("ERR", kResultMalformed);
        return;
    }
    // The login this address proved last is tried first: most datagrams then need no look-up.
    const uint64_t source = uint64_t(from.peer.sin_addr.s_addr) << 16 | from.peer.sin_port;
    // Copied out of m_known, because authentication runs without the lock and LoginGone may erase
    // the entry meanwhile.
    std::optional<Login> known;
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_known.find(source); it != m_known.end())
            known = it->second;
    }
    uint16_t result = 0;
    std::unique_ptr<Message> m = m_handler.AuthenticateMessage(
        data + 2, size_t(data[0]) << 8 | data[1], result, known ? &*known : nullptr);
    if (!m) {
        Log("ERR", result);
        return;
    }
    Outbox out;
    {
        std::lock_guard lock(m_mutex);
        // Set on every authenticated message, so pushes follow a client whose address changes. It
        // has to come before Dispatch, whose answers to this sender look up the endpoint.
        m_endpoints[m->login.id] = from;
        // When the table is full the first entry makes room, whoever it belongs to. An address
        // that is already in it needs no room.
        if (m_known.size() >= kMaxKnown && m_known.count(source) == 0)
            m_known.erase(m_known.begin());
        m_known[source] = m->login;
        result = uint16_t(Dispatch(*m, out));
    }
    Log(m->code, result);
    // Sent without the lock: an entry may call AnnounceFailed, which takes m_mutex itself.
    Send(out);
}

// Returns the result that is logged; what the peers receive goes into out. "RRCREQ" and "RRA" come
// first because they work by connect code, without a session id. For the rest the session must
// exist, its connect code must match, and the sender must be the login recorded for the side that
// the route names.
int ReaderRelay::Dispatch(Message &m, Outbox &out)
{
    // Checked for every code before anything is stored or passed on: a kCommand of 261 bytes
    // passes, one of 262 is malformed.
    for (const FieldBound &b : kBounds)
        if (const TlvElement *e = m.body.Find(b.id); e != nullptr && e->value.size() > b.max)
            return kResultMalformed;
    if (m.code == "RRCREQ")
        return ConnectRequest(m, out);
    if (m.code == "RRA")
        return Activate(m, out);
    const Route *route = FindRoute(m.code);
    if (route == nullptr)
        return kResultUnsupported;
    const auto it = m_sessions.find(Text(m.body, kSession));
    if (it == m_sessions.end())
        return UnknownSession(m, out);
    Session &s = it->second;
    if (Text(m.body, kCode) != s.code.code)
        return kResultRefused;
    if (route->fromUser) {
        if (m.login.id != s.user.id)
            return kResultRefused;
        return FromUser(m, *route, s, out);
    }
    if (!s.owner || m.login.id != s.owner->id)
        return kResultRefused;
    return FromOwner(m, *route, s, out);
}

// Opens a session for a connect code, or fails the request with a "RRCREQAS" that names the
// reason. A code has at most one session at a time.
int ReaderRelay::ConnectRequest(Message &m, Outbox &out)
{
    const Fields request = Pick(m.body, {kCode, kKey});
    const std::string code = Text(m.body, kCode), key = Text(m.body, kKey);
    if (code.empty() || key.empty()) {
        FailConnect(m.login, request, "Remote reader connect request incorrect", out);
        return kResultMalformed;
    }
    const std::optional<ConnectCode> found = m_store.FindConnectCode(code);
    const char *refusal = nullptr;
    if (!found)
        refusal = "Remote reader connect code not exist";
    else if (!found->enabled)
        refusal = "Remote reader not open to remote connect";
    else if (!m_lines.isOnline || !m_lines.isOnline(found->kind, found->owner))
        refusal = "Remote reader owner not online";
    if (refusal == nullptr) {
        if (const auto open = m_byCode.find(code); open != m_byCode.end()) {
            // at() relies on m_byCode naming only sessions that exist, which Forget ensures by
            // erasing from both maps.
            Session &s = m_sessions.at(open->second);
            // The same request again while it waits for the owner: passed on once more.
            if (s.user.id == m.login.id && s.connectKey == key && s.phase != Phase::kActive) {
                // While the owner is still being called there is no owner login to send to; the
                // repeat is just accepted, and Activate sends the request later. A repeat does not
                // extend the deadline.
                if (s.phase == Phase::kApproving && s.owner) {
                    Fields f = {{kSession, Bytes(s.id)}, {kUserName, Bytes(s.user.name)}};
                    for (auto &field : request)
                        f.push_back(field);
                    if (!s.appletAid.empty())
                        f.emplace_back(kAppletAid, s.appletAid);
                    Push("RRCREQT", f, *s.owner, out);
                }
                return kResultOk;
            }
            // Also reached by the same user with a different key, or once the session is active.
            refusal = "Remote reader already in session";
        }
    }
    if (refusal != nullptr) {
        FailConnect(m.login, request, refusal, out);
        return kResultRefused;
    }

    Session s;
    s.id = ToHex(RandomVector(16));
    s.code = *found;
    s.user = m.login;
    s.connectKey = key;
    if (const TlvElement *aid = m.body.Find(kAppletAid))
        s.appletAid = aid->value;
    s.deadline = net::Clock::now() + std::chrono::milliseconds(m_timing.activateWaitMs);
    // Copied before s is moved into the map, because the announcement below needs it too.
    const std::string id = s.id;
    m_byCode[code] = id;
    m_sessions.emplace(id, std::move(s));
    // The owner is asked on its line to show where it is ("RRA" over UDP).
    Outgoing announce;
    // Runs from Send, after this function has returned and the lock is released, so it captures
    // copies. It carries the id rather than a reference to the session, which may be gone by then.
    // When the push reaches nobody, the session is ended at once instead of waiting for the
    // deadline.
    announce.other = [this, id, code, owner = *found] {
        const auto notice = [&code](const Login &login) {
            TlvList body;
            body.AddElement(kCode, Bytes(code));
            return RequestHandler::BuildPush("RRAN", body, 0, "", login);
        };
        if (!m_lines.push || m_lines.push(owner.kind, owner.owner, notice) == 0)
            AnnounceFailed(id);
    };
    out.push_back(std::move(announce));
    return kResultOk;
}

// The owner may have answered, or the session ended, between the announcement and this call. Only
// a session still in kActivating is failed; otherwise nothing happens.
void ReaderRelay::AnnounceFailed(const std::string &sessionId)
{
    Outbox out;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_sessions.find(sessionId);
        if (it == m_sessions.end() || it->second.phase != Phase::kActivating)
            return;
        FailConnect(it->second.user,
                    {{kCode, Bytes(it->second.code.code)}, {kKey, Bytes(it->second.connectKey)}},
                    "Remote reader owner not online", out);
        Forget(it->second);
    }
    Send(out);
}

// Handles the owner's "RRA": attaches the sender to the waiting session as its owner, moves it to
// kApproving with a new deadline, and sends the request that has been held since ConnectRequest.
int ReaderRelay::Activate(Message &m, Outbox &out)
{
    const std::string code = Text(m.body, kCode);
    const std::optional<ConnectCode> found =
        code.empty() ? std::nullopt : m_store.FindConnectCode(code);
    if (!found || found->kind != m.login.kind || found->owner != m.login.name)
        return kResultRefused; // only for the sender's own codes
    const auto open = m_byCode.find(code);
    if (open == m_byCode.end())
        return kResultOk; // nothing waits: the owner's endpoint is known now
    Session &s = m_sessions.at(open->second);
    // A repeated "RRA" changes neither the owner nor the deadline.
    if (s.phase != Phase::kActivating)
        return kResultOk;
    s.owner = m.login;
    s.phase = Phase::kApproving;
    s.deadline = net::Clock::now() + std::chrono::milliseconds(m_timing.approvalWaitMs);
    Fields f = {{kSession, Bytes(s.id)},
                {kUserName, Bytes(s.user.name)},
                {kCode, Bytes(code)},
                {kKey, Bytes(s.connectKey)}};
    if (!s.appletAid.empty())
        f.emplace_back(kAppletAid, s.appletAid);
    Push("RRCREQT", f, *s.owner, out);
    return kResultOk;
}

// Passes a user's message on to the owner. Dispatch has checked the sender, and s.owner is set in
// kActive because only Activate leads to kApproving and only kApproving leads to kActive.
int ReaderRelay::FromUser(Message &m, const Route &route, Session &s, Outbox &out)
{
    if (s.phase != Phase::kActive)
        return kResultRefused;
    // Repeats answered from a held answer count as a sign of life too.
    s.userSeen = net::Clock::now();
    const std::string key = Text(m.body, kKey);
    Fields f = Pick(m.body, route.fields);
    if (m.code == "RRCR" && s.reset.set && s.reset.key == key) {
        Push("RRCRSTAS", s.reset.answer, s.user, out); // answered already: from the held answer
        return kResultOk;
    }
    if (m.code == "RRAS") {
        const TlvElement *command = m.body.Find(kCommand);
        const std::vector<uint8_t> apdu = command ? command->value : std::vector<uint8_t>();
        // Key and command must both match. The same key with another command is a new request and
        // goes to the owner.
        if (s.apdu.set && s.apdu.key == key && s.apdu.command == apdu) {
            Push("RRASA", s.apdu.answer, s.user, out);
            return kResultOk;
        }
        // At eight remembered commands the first entry in the container makes room, unless this
        // key is already there and is just overwritten.
        if (s.apduByKey.size() >= kApdusByKey && s.apduByKey.count(key) == 0)
            s.apduByKey.erase(s.apduByKey.begin());
        s.apduByKey[key] = apdu;
    }
    // The name comes from the authenticated login, not from the message.
    f.emplace(f.begin(), kUserName, Bytes(s.user.name));
    if (m.code == "SUQS") {
        f.emplace_back(kReason, std::vector<uint8_t>{0});
        Push(route.out, f, *s.owner, out);
        // Pushed first, then forgotten: Forget destroys s, so nothing may use it afterwards.
        Forget(s);
        return kResultOk;
    }
    Push(route.out, f, *s.owner, out);
    return kResultOk;
}

// Passes an owner's message on to the user, and keeps reset and command answers so that FromUser
// can repeat them.
int ReaderRelay::FromOwner(Message &m, const Route &route, Session &s, Outbox &out)
{
    const bool connectAnswer = m.code == "RRCREQAS";
    // In kApproving only "RRCREQAS" passes, in kActive everything but that, and in kActivating
    // nothing.
    if (connectAnswer != (s.phase == Phase::kApproving) || s.phase == Phase::kActivating)
        return kResultRefused;
    const auto now = net::Clock::now();
    s.ownerSeen = now;
    const std::string key = Text(m.body, kKey);
    Fields f = Pick(m.body, route.fields);
    if (connectAnswer) {
        const TlvElement *result = m.body.Find(kConnectResult);
        Push(route.out, f, s.user, out);
        // Only a first byte of 0 approves. A missing, empty or different result ends the session,
        // after the user has been sent the answer.
        if (result != nullptr && !result->value.empty() && result->value[0] == 0) {
            // The liveness clocks start with the approval.
            s.phase = Phase::kActive;
            s.userSeen = now;
        } else {
            Forget(s);
        }
        return kResultOk;
    }
    if (m.code == "RRCRSTAS") {
        // Held before it is pushed: if the datagram is lost, the user's repeat with the same key
        // gets this answer without asking the owner again.
        s.reset.set = true;
        s.reset.key = key;
        s.reset.answer = f;
    } else if (m.code == "RRASA") {
        // The answer carries the key but not the command, so the command is looked up among those
        // forwarded. If the key is no longer remembered, the answer is still passed on, but no
        // answer is held any more.
        const auto command = s.apduByKey.find(key);
        s.apdu.set = command != s.apduByKey.end();
        if (s.apdu.set) {
            s.apdu.key = key;
            s.apdu.command = command->second;
            s.apdu.answer = f;
        }
    } else if (m.code == "RRQS") {
        f.emplace_back(kReason, std::vector<uint8_t>{0});
        Push(route.out, f, s.user, out);
        Forget(s);
        return kResultOk;
    }
    Push(route.out, f, s.user, out);
    return kResultOk;
}

int ReaderRelay::UnknownSession(Message &m, Outbox &out)
{
    // A session this relay does not hold (ended, or lost with a restart): the sender's waiting
    // request and its session window end at once.
    const Fields named = Pick(m.body, {kCode, kSession});
    // Both fields are needed, since the answers below use them to name the session.
    if (named.size() != 2)
        return kResultMalformed;
    const std::string text = "Remote reader session not open";
    const bool request = m.code == "RRCR" || m.code == "RRAS";
    // "SUSPOP" and "RRSPOP" get just the "QSN"; "RRCR" and "RRAS" get it followed by a failed
    // answer of their own kind. Other codes are only refused.
    if (m.code == "SUSPOP" || m.code == "RRSPOP" || request) {
        // The session ends first, so the failed answer that follows finds it ended.
        Fields f = named;
        f.emplace_back(kReason, std::vector<uint8_t>{1});
        Push("QSN", f, m.login, out);
    }
    if (m.code == "RRCR") {
        Fields f = Pick(m.body, {kCode, kSession, kKey});
        f.emplace_back(kResetResult, std::vector<uint8_t>{1});
        Push("RRCRSTAS", f, m.login, out, kResultRefused, text);
    } else if (m.code == "RRAS") {
        Fields f = Pick(m.body, {kCode, kSession, kKey});
        f.emplace_back(kApduResult, std::vector<uint8_t>{1});
        Push("RRASA", f, m.login, out, kResultRefused, text);
    }
    return kResultRefused;
}

// Queues one message for a login; the caller holds m_mutex. Returns false, with nothing queued,
// when the login has no known endpoint or the frame is too large.
bool ReaderRelay::Push(const std::string &code, const Fields &fields, const Login &to,
                       Outbox &out, uint16_t result, const std::string &text)
{
    const auto endpoint = m_endpoints.find(to.id);
    if (endpoint == m_endpoints.end())
        return false;
    TlvList body;
    for (const auto &[id, value] : fields)
        body.AddElement(id, value);
    const std::vector<uint8_t> frame = RequestHandler::BuildPush(code, body, result, text, to);
    // The 2 bytes are the length in front of the frame.
    if (frame.size() + 2 > kMaxDatagram)
        return false;
    Outgoing o;
    o.to = endpoint->second;
    o.datagram = net::PrefixFrame(frame.data(), frame.size());
    out.push_back(std::move(o));
    return true;
}

// Uses the code of the owner's own answer, with result 1 where an approval has 0, so the user gets
// one kind of reply whoever refused.
void ReaderRelay::FailConnect(const Login &user, const Fields &request, const std::string &text,
                              Outbox &out)
{
    Fields f = request;
    f.emplace_back(kConnectResult, std::vector<uint8_t>{1});
    Push("RRCREQAS", f, user, out, kResultRefused, text);
}

// Sends "QSN" to the chosen sides and forgets the session; an unknown id does nothing. Only the
// owner's copy names the user.
void ReaderRelay::EndSession(const std::string &id, bool toUser, bool toOwner, uint8_t reason,
                             Outbox &out)
{
    const auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return;
    Session &s = it->second;
    Fields f = {{kCode, Bytes(s.code.code)}, {kSession, Bytes(s.id)}, {kReason, {reason}}};
    if (toUser)
        Push("QSN", f, s.user, out);
    if (toOwner && s.owner) {
        f.emplace(f.begin(), kUserName, Bytes(s.user.name));
        Push("QSN", f, *s.owner, out);
    }
    Forget(s);
}

void ReaderRelay::Forget(Session &s)
{
    // Copied because s.id is destroyed along with the session that the erase removes. References
    // to the session are invalid after this call.
    const std::string id = s.id;
    m_byCode.erase(s.code.code);
    m_sessions.erase(id);
}

void ReaderRelay::Tick()
{
    Outbox out;
    {
        std::lock_guard lock(m_mutex);
        const auto now = net::Clock::now();
        const auto silence = std::chrono::milliseconds(m_timing.silenceMs);
        // The ids are collected first, because handling a session may erase it from the map being
        // walked. Each step erases at most its own session, so at() finds the later ones.
        std::vector<std::string> ids;
        for (const auto &[id, s] : m_sessions)
            ids.push_back(id);
        for (const std::string &id : ids) {
            Session &s = m_sessions.at(id);
            switch (s.phase) {
            case Phase::kActivating:
                if (now >= s.deadline) {
                    FailConnect(s.user, {{kCode, Bytes(s.code.code)}, {kKey, Bytes(s.connectKey)}},
                                "Remote reader owner not answer", out);
                    Forget(s);
                }
                break;
            case Phase::kApproving:
                if (now >= s.deadline) // the user has stopped waiting
                    Forget(s);
                break;
            case Phase::kActive: {
                // Each silent party's other side is told.
                const bool userSilent = now - s.userSeen > silence;
                const bool ownerSilent = now - s.ownerSeen > silence;
                // A silent user means the owner is told, and a silent owner means the user is; if
                // both are silent, both are told.
                if (userSilent || ownerSilent)
                    EndSession(id, ownerSilent, userSilent, 1, out);
                break;
            }
            }
        }
    }
    Send(out);
}

// Ends the sessions in which a login takes part, as user or owner, and then drops what is
// remembered about it.
void ReaderRelay::LoginGone(int64_t loginId)
{
    Outbox out;
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> ids;
        for (const auto &[id, s] : m_sessions)
            if (s.user.id == loginId || (s.owner && s.owner->id == loginId))
                ids.push_back(id);
        for (const std::string &id : ids) {
            Session &s = m_sessions.at(id);
            if (s.user.id == loginId) {
                // Before kActive the owner gets no "QSN", as no session has been approved yet.
                EndSession(id, false, s.phase == Phase::kActive, 1, out);
            } else if (s.phase == Phase::kActive) {
                EndSession(id, true, false, 1, out);
            } else {
                // The owner left before approving, so the user gets a failed connect answer rather
                // than the end of a session.
                FailConnect(s.user, {{kCode, Bytes(s.code.code)}, {kKey, Bytes(s.connectKey)}},
                            "Remote reader owner not online", out);
                Forget(s);
            }
        }
        // From here on Push finds no endpoint for this login. It may have been seen from several
        // addresses, so the whole of m_known is searched.
        m_endpoints.erase(loginId);
        for (auto it = m_known.begin(); it != m_known.end();)
            it = it->second.id == loginId ? m_known.erase(it) : std::next(it);
    }
    Send(out);
}

// Works off the entries in order; callers must not hold m_mutex. Delivery is not checked: a
// datagram that the socket does not take at once is dropped.
void ReaderRelay::Send(Outbox &out)
{
    for (Outgoing &o : out) {
        if (o.other) {
            o.other();
            continue;
        }
        iovec iov{o.datagram.data(), o.datagram.size()};
        msghdr msg{};
        msg.msg_name = &o.to.peer;
        msg.msg_namelen = sizeof(o.to.peer);
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        // Without a recorded local address no control data is attached, and the kernel picks the
        // source address.
        if (o.to.local.s_addr != INADDR_ANY) {
            // From the address the client sent to.
            msg.msg_control = control;
            msg.msg_controllen = sizeof(control);
            cmsghdr *c = CMSG_FIRSTHDR(&msg);
            c->cmsg_level = IPPROTO_IP;
            c->cmsg_type = IP_PKTINFO;
            c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
            in_pktinfo info{};
            info.ipi_spec_dst = o.to.local;
            std::memcpy(CMSG_DATA(c), &info, sizeof(info));
        }
        // LoginGone can get here while no socket is open; the datagrams are then dropped.
        if (m_socket.IsOpen())
            ::sendmsg(m_socket.Get(), &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
    }
}
