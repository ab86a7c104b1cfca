#pragma once
// One request to the general server and its answer on the same connection: the frame goes out
// behind its 2-byte length, the answer comes back the same way. The connect is bounded by the
// time-out; the length prefix and the body each have the whole time-out, counted from the start
// of each. A peer that closes early ends the exchange at once. One exchange per object: the
// connection is closed afterwards and a second exchange fails with 4. Used by one thread.
//
// Exchange results: 0; 2 a frame of 65536 bytes or more (nothing sent); 3 bad address or connect
// failed; 4 send, receive, closed peer or time-out (also a second exchange). POSIX sockets need no
// library start-up, so 5 (start-up failed) is never returned.

#include "platform/net/net_io.h"
#include "platform/net/received_buffer.h"

#include <cstdint>
#include <string>

class TcpExchangeClient
{
public:
    TcpExchangeClient() = default;
    ~TcpExchangeClient() { Close(); }
    TcpExchangeClient(const TcpExchangeClient &) = delete;
    TcpExchangeClient &operator=(const TcpExchangeClient &) = delete;

    // The address is dotted IPv4 text (at most 99 characters kept). State 2.
    void SetServer(const std::string &address, uint32_t port, uint32_t timeoutMs);
    int Exchange(const uint8_t *data, size_t length, ReceivedBuffer &answer);
    void Close() { m_socket.Reset(); }
    // 2 not started, 0 started and not connected, 1 connected (stays 1 after the close).
    uint32_t GetState() const { return m_state; }

private:
    uint32_t m_closeAfter = 1;
    uint32_t m_state = 2;
    net::SocketHandle m_socket;
    std::string m_address;
    uint32_t m_port = 0;
    uint32_t m_timeoutMs = 0;
};
