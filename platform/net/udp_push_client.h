#pragma once
// Datagrams to and from the reader server. The socket is bound (to an ephemeral port on every
// IPv4 address) at Open, so the receive thread can wait on it before anything was sent and
// StopReceive wakes it at once. Each datagram holds one frame behind its 2-byte length: a prefix
// announcing more than arrived drops the datagram, bytes beyond the announced length are ignored.
// A datagram whose source address is not the reader server's never reaches the callback, and
// sends always go to the configured server. The destructor stops and joins the thread.
//
// Results: Open 0 or 1 (bad address or no socket); SendTo 0, 2 (a frame of 65536 bytes or more)
// or 3 (not open or send failed); StartReceiveThread 0 (1 when not open).

#include "platform/net/net_io.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class UdpPushClient
{
public:
    using ReceiveCallback = std::function<void(const uint8_t *frame, size_t length)>;

    UdpPushClient();
    ~UdpPushClient();
    UdpPushClient(const UdpPushClient &) = delete;
    UdpPushClient &operator=(const UdpPushClient &) = delete;

    void SetServer(const std::string &address, uint32_t port, uint32_t timeoutMs);
    void SetReceiveCallback(ReceiveCallback fn);
    int Open();
    int SendTo(const uint8_t *data, size_t length);
    // Stops the receive thread (if any) and closes the socket.
    void Close();
    // Ends the receive thread and waits for it.
    void StopReceive();
    int StartReceiveThread();
    // The local port the socket is bound to (0 when not open).
    uint16_t GetLocalPort() const;

private:
    void ReceiveLoop();

    mutable std::mutex m_mutex;
    net::SocketHandle m_socket;
    net::SocketHandle m_wake;
    sockaddr_in m_serverAddress{};
    std::string m_address;
    uint32_t m_port = 0;
    uint32_t m_timeoutMs = 0; // kept, not used: datagram sends do not wait
    bool m_receiving = false;
    ReceiveCallback m_callback;
    std::thread m_thread;
};
