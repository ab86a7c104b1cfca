/*
 * Plays one client of the relay with its own login. The constructor signs in through the
 * process-wide state, copies the keys, credential and authorisation code, and resets that state.
 * From then on messages are built from the copies. The UDP socket and the TCP line both deliver to
 * Received, which parses, checks and queues under one mutex, and Wait and Drain take from that
 * queue.
 */
#include "relay_peer.h"

#include "visitor_sign_in.h"

#include "server/messages/sign_in_state.h"
#include "server/remote/connect_code_service.h"
#include "server/wire/client_identity.h"
#include "server/wire/security_variants.h"

#include <gtest/gtest.h>

namespace {

// A one-way message under a peer's keys rather than the process-wide ones.
class PeerMessage : public AuthentictedSend
{
public:
    PeerMessage(const std::string &code, std::shared_ptr<const SecurityContext> keys,
                const SessionCredential &credential, const PeerFields &fields)
        : AuthentictedSend(code, "0.1", std::move(keys))
    {
        SetCredential(credential);
        for (const auto &[tag, value] : fields)
            AddBody(tag, value);
    }
};

// A pushed frame's MAC checked under a peer's keys.
class PeerCheck : public AuthentictedRecv
{
public:
    // m_security belongs to the base class, so it is assigned in the body and can't stand in the
    // initialiser list.
    explicit PeerCheck(std::shared_ptr<const SecurityContext> keys) { m_security = std::move(keys); }
    int Check(ResponseFrame &frame)
    {
        SetPacket(&frame);
        return Verify();
    }
};

} // namespace

// An absent tag and an empty value both give an empty string; Has tells them apart.
std::string PeerPush::Text(uint32_t tag) const
{
    const auto it = fields.find(tag);
    return it == fields.end() ? std::string() : std::string(it->second.begin(), it->second.end());
}

std::vector<uint8_t> RelayPeer::Identity()
{
    ClientIdentityBlock id;
    id.SetHostName("relay-host");
    id.SetUserName("relay-tester");
    id.Serialize();
    return {id.GetBytes().begin(), id.GetBytes().end()};
}

RelayPeer::RelayPeer(const ServerProcess &server, const std::string &reader,
                     const std::string &relay)
    : m_readerPort(server.ReaderPort()), m_userPort(server.UserPort())
{
    server.ResetClient();
    ClientIdentityBlock identity;
    identity.SetHostName("relay-host");
    identity.Serialize();
    SetGlobalIdentity(identity);
    std::string error;
    // On failure the constructor returns with m_name still empty, so Ready() is false and no
    // receive thread has started.
    if (SignInNewVisitor(error) != 0) {
        ADD_FAILURE() << "sign-in: " << error;
        return;
    }
    if (!reader.empty()) {
        std::string message;
        if (RequestRemoteConnectCode(reader, m_code, message) != 0) {
            ADD_FAILURE() << "connect code: " << message;
            return;
        }
    }
    // Copied before ResetClient below clears the process-wide state.
    m_keys = CurrentSecurityContext();
    m_credential = GetGlobalCredential();
    m_authCode = GetAuthCode();
    m_name = m_credential.GetName();
    server.ResetClient();

    // The socket opens only after the keys are copied, because Received uses m_keys on the receive
    // thread without a lock.
    m_udp.SetServer(relay, m_readerPort, 10000);
    m_udp.SetReceiveCallback(
        [this](const uint8_t *frame, size_t length) { Received(frame, length, false); });
    EXPECT_EQ(m_udp.Open(), 0);
    m_udp.StartReceiveThread();
}

// The callbacks hold this, and the mutex and queue are destroyed before the sockets, being
// declared after them. Receiving therefore has to stop first.
RelayPeer::~RelayPeer()
{
    m_udp.StopReceive();
    if (m_line) {
        m_line->Disconnect();
        m_line->StopReceive();
    }
}

void RelayPeer::Received(const uint8_t *bytes, size_t length, bool onLine)
{
    ResponseFrame frame;
    if (frame.Parse(bytes, length) != 0)
        return;
    PeerPush push;
    push.code = frame.GetHeader().GetCode();
    push.result = frame.GetResult().GetCode();
    push.text = frame.GetResult().GetText();
    push.onLine = onLine;
    const TlvList &body = frame.GetBody();
    for (int i = 0; i < body.GetCount(); ++i) {
        const TlvElement &e = body.At(i);
        // As the program names it: 0x30xx in clear, 0xB0xx enciphered.
        const uint32_t tag = e.tagCount == 2 ? uint32_t(e.tag[0] & 0x3F) << 8 | e.tag[1]
                                             : uint32_t(e.tag[0] & 0x3F);
        // An element with tag bits 0x3024 is stored under 0xB024 when enciphered. If a tag comes
        // twice, the later value replaces the earlier.
        push.fields[tag | (e.enciphered ? 0x8000u : 0u)] = e.value;
    }
    // Checked before the lock is taken, so waiting tests aren't held up. A frame with a bad MAC is
    // queued too, with the result in mac for the test to judge.
    push.mac = PeerCheck(m_keys).Check(frame);
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(push));
    m_arrived.notify_all();
}

// Returns 1 when the connection fails, the send's code when that fails, and 2 when the answer is
// absent, refused or fails its MAC.
int RelayPeer::LineOn()
{
    m_line = std::make_unique<TcpPushClient>();
    m_line->SetServer("127.0.0.1", m_userPort, 10000);
    m_line->SetReceiveCallback(
        [this](const uint8_t *frame, size_t length) { Received(frame, length, true); });
    // Receiving starts before the connection and the request, so that the answer finds a reader.
    m_line->StartReceiveThread();
    if (m_line->Connect() != 0)
        return 1;
    const uint8_t zero = 0;
    PeerMessage lineOn("SULO", m_keys, m_credential,
                       {{0x3016, {zero}}, {0xB000, Identity()}, {0xB024, TextValue(m_authCode)}});
    lineOn.SetTcpChannel(m_line.get());
    if (const int rc = lineOn.Send(); rc != 0)
        return rc;
    const std::optional<PeerPush> answer = Wait("SULO");
    return answer && answer->result == 0 && answer->mac == 0 ? 0 : 2;
}

// Does nothing without a line. The UDP socket stays open, and LineOn can make a new line later.
void RelayPeer::DropLine()
{
    if (m_line) {
        m_line->Disconnect();
        m_line->StopReceive();
        m_line.reset();
    }
}

int RelayPeer::Send(const std::string &code, const PeerFields &fields)
{
    PeerMessage message(code, m_keys, m_credential, fields);
    message.SetUdpChannel(&m_udp);
    return message.Send();
}

// The message gets no channel, so nothing is sent; the caller can alter or repeat the bytes.
std::vector<uint8_t> RelayPeer::Frame(const std::string &code, const PeerFields &fields)
{
    std::vector<uint8_t> frame;
    PeerMessage(code, m_keys, m_credential, fields).BuildFrame(frame);
    const std::string datagram = net::PrefixFrame(frame.data(), frame.size());
    return {datagram.begin(), datagram.end()};
}

std::optional<PeerPush> RelayPeer::Wait(const std::string &code, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    std::optional<PeerPush> found;
    // The predicate runs under the lock and takes the push out itself, so finding and removing are
    // one step. A push already queued returns at once, and a timeout leaves found empty.
    m_arrived.wait_for(lock, timeout, [&] {
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it)
            if (it->code == code) {
                found = std::move(*it);
                m_queue.erase(it);
                return true;
            }
        return false;
    });
    return found;
}

std::vector<PeerPush> RelayPeer::Drain(std::chrono::milliseconds quiet)
{
    std::unique_lock lock(m_mutex);
    std::vector<PeerPush> out;
    for (;;) {
        const size_t before = m_queue.size();
        // Each arrival starts the wait anew. With a quiet of 300 ms, frames at 100 and 350 ms are
        // both collected and the call returns at about 650 ms. Pushes queued earlier are included.
        m_arrived.wait_for(lock, quiet, [&] { return m_queue.size() != before; });
        if (m_queue.size() == before)
            break;
    }
    for (auto &p : m_queue)
        out.push_back(std::move(p));
    m_queue.clear();
    return out;
}
