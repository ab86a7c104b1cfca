#pragma once
// The far end of remote-reader tests, built on the wire library: pushed frames as the reader
// server sends them (session MAC under the installed receive keys), the client's sent frames read
// back, and a scripted peer on a loopback UDP socket that records every datagram it gets and
// answers through a script.

#include "server/wire/message_envelope.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using Bytes = std::vector<uint8_t>;
using PushFields = std::vector<std::pair<uint32_t, Bytes>>;

inline Bytes Text(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

// A pushed frame (no length prefix) with code, body fields in the given order, the server's
// result code and text, MACed with the receive keys of the installed security context; with
// badMac the MAC's last byte is flipped.
Bytes BuildPush(const std::string &code, const PushFields &fields, uint16_t result = 0,
                const std::string &text = std::string(), bool badMac = false);
// The same with the body's bytes as they stand (well-formed or not).
Bytes BuildPushFromBody(const std::string &code, const Bytes &body, uint16_t result,
                        const std::string &text, bool badMac = false);

// A frame the client sent, read back.
struct SentMessage
{
    std::string code;
    std::map<uint32_t, Bytes> fields; // by TlvIdentifier (0xB000 found as 0x3000)
    bool Has(uint32_t id) const { return fields.count(TlvIdentifier(id)) != 0; }
    std::string TextOf(uint32_t id) const;
    Bytes BytesOf(uint32_t id) const;
};
// false when the bytes are not a sent frame.
bool ParseSent(const uint8_t *frame, size_t length, SentMessage &out);

class ScriptedPeer
{
public:
    // Runs on the peer's thread for each datagram it gets (after it was recorded).
    using Script = std::function<void(ScriptedPeer &peer, const SentMessage &message)>;

    ScriptedPeer();
    ~ScriptedPeer();
    uint16_t Port() const { return m_port; }
    void SetScript(Script script);
    // Sends frame (prefixed) to where the last datagram came from.
    void Push(const Bytes &frame);
    std::vector<SentMessage> Received() const;
    std::vector<SentMessage> Received(const std::string &code) const;
    // Waits (real time) until count datagrams with code arrived; false after timeout.
    bool WaitFor(const std::string &code, size_t count,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    void Clear();

private:
    void Loop();

    int m_fd = -1;
    uint16_t m_port = 0;
    bool m_stop = false;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::vector<SentMessage> m_received;
    Script m_script;
    std::vector<uint8_t> m_lastFrom; // sockaddr_in bytes of the last sender
    std::thread m_thread;
};
