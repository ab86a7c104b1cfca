/*
 * Builds MACed frames as a server would push them, reads the client's frames back, and runs a UDP
 * endpoint on its own thread that records and answers them. A datagram is a two-byte length and a
 * frame; the loop checks both, stores the message and its sender under the mutex, wakes the
 * waiters and then calls the script without the lock. Push sends to the stored sender, so the
 * client has to speak first. Pushed frames need an installed security context, whose receive keys
 * sign them.
 */
#include "remote_peer.h"

#include "server/wire/field_cipher.h"
#include "server/wire/security_context.h"
#include "util/clock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

// Pairs are appended as they come, so a test can repeat a tag or put the fields in an unusual
// order.
Bytes BuildPush(const std::string &code, const PushFields &fields, uint16_t result,
                const std::string &text, bool badMac)
{
    // The body as written by hand, so the fields keep the order given.
    Bytes body;
    for (const auto &[tag, value] : fields)
        AppendTlv(body, tag, value);
    return BuildPushFromBody(code, body, result, text, badMac);
}

Bytes BuildPushFromBody(const std::string &code, const Bytes &body, uint16_t result,
                        const std::string &text, bool badMac)
{
    const auto security = CurrentSecurityContext();
    MessageHeader header;
    header.SetTag0(0);
    header.SetVersion("0.1");
    char stamp[32] = {};
    header.SetId(GetLocalTimeStamp(stamp));
    header.SetCode(code);
    header.SetCipherType(security->receive.encAlgorithm);
    header.SetCipherKeyIndex(255);
    header.SetSignType(security->receive.macAlgorithm);
    header.SetSignKeyIndex(255);
    // Header and record have to be finished before the digest, which is taken over their bytes.
    header.Build();
    ResultRecord record;
    record.Set(result, text);
    record.Serialize();
    // Covers the contents of header, body and record in this order, without the outer tags and
    // lengths added below. A change to one of them after this point would make the MAC wrong.
    const auto digest = Sha1Of({header.GetBytes(), body, record.GetBytes()});
    std::vector<uint8_t> mac;
    fieldcipher::SessionMac(security->receive.macAlgorithm, security->receive.macKey, digest, mac);
    // Flips the lowest bit, so 0x3A becomes 0x3B: the length and the rest of the frame stay right
    // and only the MAC check can fail.
    if (badMac && !mac.empty())
        mac.back() ^= 0x01;
    TrailerRecord trailer;
    trailer.SetSignature(mac);
    trailer.Serialize();
    Bytes frame;
    AppendTlv(frame, 0x00, header.GetBytes());
    AppendTlv(frame, 0x01, body);
    AppendTlv(frame, 0x02, record.GetBytes());
    AppendTlv(frame, 0x03, trailer.GetBytes());
    return frame;
}

// A missing field and an empty one both give an empty string; Has tells them apart.
std::string SentMessage::TextOf(uint32_t id) const
{
    const auto it = fields.find(TlvIdentifier(id));
    return it == fields.end() ? std::string() : std::string(it->second.begin(), it->second.end());
}

Bytes SentMessage::BytesOf(uint32_t id) const
{
    const auto it = fields.find(TlvIdentifier(id));
    return it == fields.end() ? Bytes() : it->second;
}

// Needs a header and a body, and leaves out untouched when it returns false. Further parts such as
// the trailer are not looked at, so the MAC is not checked here.
bool ParseSent(const uint8_t *frame, size_t length, SentMessage &out)
{
    TlvList parts;
    if (parts.Parse(frame, length) != 0)
        return false;
    const TlvElement *header = parts.Find(0x00), *body = parts.Find(0x01);
    if (header == nullptr || body == nullptr)
        return false;
    MessageHeader h;
    if (h.Parse(header->value.data(), header->value.size()) != 0)
        return false;
    TlvList fields;
    // An empty body is valid and means a message without fields.
    if (!body->value.empty() && fields.Parse(body->value) != 0)
        return false;
    out.code = h.GetCode();
    out.fields.clear();
    // A tag that occurs twice keeps its last value.
    for (int i = 0; i < fields.GetCount(); ++i)
        out.fields[fields.At(i).Identifier()] = fields.At(i).value;
    return true;
}

ScriptedPeer::ScriptedPeer()
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    // The port stays 0, so the system picks a free one and getsockname reads it back; test runs
    // side by side do not collide.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &size);
    m_port = ntohs(address.sin_port);
    // Started last, because the loop uses the socket at once.
    m_thread = std::thread([this] { Loop(); });
}

ScriptedPeer::~ScriptedPeer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    // The loop sees m_stop after its poll of at most 10 ms, or once a running script returns. The
    // socket is closed only after that, as the thread still reads from it.
    m_thread.join();
    ::close(m_fd);
}

void ScriptedPeer::SetScript(Script script)
{
    std::lock_guard lock(m_mutex);
    m_script = std::move(script);
}

void ScriptedPeer::Push(const Bytes &frame)
{
    // The length goes high byte first: a frame of 300 bytes gets the prefix 01 2C.
    Bytes datagram{uint8_t(frame.size() >> 8), uint8_t(frame.size())};
    datagram.insert(datagram.end(), frame.begin(), frame.end());
    sockaddr_in to{};
    {
        std::lock_guard lock(m_mutex);
        // Nobody has sent anything yet, so the frame is dropped without notice; a test should wait
        // for a message before it pushes.
        if (m_lastFrom.size() != sizeof to)
            return;
        std::memcpy(&to, m_lastFrom.data(), sizeof to);
    }
    ::sendto(m_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&to),
             sizeof to);
}

void ScriptedPeer::Loop()
{
    std::vector<uint8_t> buffer(65536);
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
        }
        pollfd p{m_fd, POLLIN, 0};
        // The short timeout brings the loop back to m_stop even when nothing arrives.
        if (::poll(&p, 1, 10) <= 0)
            continue;
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n = ::recvfrom(m_fd, buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr *>(&from), &size);
        if (n < 2)
            continue;
        const size_t length = size_t(buffer[0]) << 8 | buffer[1];
        SentMessage message;
        // A prefix that promises more bytes than came, or a frame that cannot be parsed, is
        // neither recorded nor answered. n is at least 2 here, so the subtraction cannot wrap.
        if (length > size_t(n) - 2 || !ParseSent(buffer.data() + 2, length, message))
            continue;
        Script script;
        {
            std::lock_guard lock(m_mutex);
            m_lastFrom.assign(reinterpret_cast<uint8_t *>(&from),
                              reinterpret_cast<uint8_t *>(&from) + sizeof from);
            m_received.push_back(message);
            // Copied so that it can run without the mutex: a script usually calls Push, which
            // takes the same mutex and would block forever.
            script = m_script;
        }
        m_arrived.notify_all();
        if (script)
            script(*this, message);
    }
}

std::vector<SentMessage> ScriptedPeer::Received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

std::vector<SentMessage> ScriptedPeer::Received(const std::string &code) const
{
    std::vector<SentMessage> out;
    for (const SentMessage &m : Received())
        if (m.code == code)
            out.push_back(m);
    return out;
}

// Counts what arrived since the last Clear, including messages from before the call, so a test may
// send first and wait afterwards.
bool ScriptedPeer::WaitFor(const std::string &code, size_t count,
                           std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, timeout, [&] {
        return size_t(std::count_if(m_received.begin(), m_received.end(),
                                    [&](const SentMessage &m) { return m.code == code; })) >=
               count;
    });
}

// The script and the last sender stay, so Push still works afterwards.
void ScriptedPeer::Clear()
{
    std::lock_guard lock(m_mutex);
    m_received.clear();
}
