#pragma once
// A scripted installation on the wire library, for driving the server's reader relay: a visitor
// login of its own (keys, credential and authorisation code kept apart from the process-wide
// ones, so several peers live in one test process), its own UDP socket to the relay and its own
// line to the user server. Every frame pushed to it is parsed and its MAC checked under its own
// keys, then queued.

#include "server_process.h"

#include "platform/net/tcp_push_client.h"
#include "platform/net/udp_push_client.h"
#include "server/wire/security_context.h"
#include "server/wire/session_credential.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using PeerFields = std::vector<std::pair<uint32_t, std::vector<uint8_t>>>;

inline std::vector<uint8_t> TextValue(const std::string &s)
{
    return {s.begin(), s.end()};
}

// One frame pushed to a peer.
struct PeerPush
{
    std::string code;
    uint16_t result = 0;
    std::string text;
    int mac = -1;                                  // 0: the MAC verified under the peer's keys
    std::map<uint32_t, std::vector<uint8_t>> fields; // by tag as it travelled
    bool onLine = false;                           // came on the TCP line, not the UDP socket

    bool Has(uint32_t tag) const { return fields.count(tag) != 0; }
    std::string Text(uint32_t tag) const;
};

class RelayPeer
{
public:
    // Signs a new visitor in at server (borrowing the process-wide sign-in state, which is left
    // reset) and, when reader is given, asks the server for a connect code for it.
    // relay: the address the peer sends its datagrams to (and takes answers from).
    explicit RelayPeer(const ServerProcess &server, const std::string &reader = std::string(),
                       const std::string &relay = "127.0.0.1");
    ~RelayPeer();
    RelayPeer(const RelayPeer &) = delete;
    RelayPeer &operator=(const RelayPeer &) = delete;

    const std::string &Name() const { return m_name; }
    const std::string &Code() const { return m_code; }
    bool Ready() const { return !m_name.empty(); }
    // Line-on on a line of the peer's own; 0 when the server answered it with result 0.
    int LineOn();
    void DropLine();
    // A one-way message over UDP to the relay, under the peer's keys: 0 or the send's code.
    int Send(const std::string &code, const PeerFields &fields);
    // The first queued push with that code, waiting up to timeout; the others stay queued.
    std::optional<PeerPush> Wait(const std::string &code,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Everything received until nothing has come for quiet.
    std::vector<PeerPush> Drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(300));
    // The identity block every peer sends (0xB000).
    static std::vector<uint8_t> Identity();
    // The frame a Send would put on the wire, without sending it (prefix included).
    std::vector<uint8_t> Frame(const std::string &code, const PeerFields &fields);

private:
    void Received(const uint8_t *frame, size_t length, bool onLine);

    std::shared_ptr<const SecurityContext> m_keys;
    SessionCredential m_credential;
    std::string m_authCode;
    std::string m_name;
    std::string m_code;
    uint16_t m_readerPort = 0;
    UdpPushClient m_udp;
    std::unique_ptr<TcpPushClient> m_line;
    uint16_t m_userPort = 0;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<PeerPush> m_queue;
};
