#pragma once
// The long-lived connection to the user server. Sends run on the callers' threads (serialised
// among themselves); one receive thread of the object's own hands every received frame to the
// callback, cutting the stream by the length prefixes (frames split or coalesced by TCP arrive
// whole and one by one). While no connection is open the thread sleeps until one is made or the
// receiving stops; a peer that closes ends the connection (the thread never spins on it). The
// thread never reads a descriptor closed meanwhile: a connection stays open until both the thread
// and the object have let it go. The destructor stops and joins the thread.
//
// Results: Open 0 or 1 (bad address); Connect 0, 1 (bad address) or 3 (connect failed); Send 0,
// 2 (a frame of 65536 bytes or more) or 3 (not connected, send failed or timed out);
// StartReceiveThread 0.

#include "platform/net/net_io.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class TcpPushClient
{
public:
    // Called on the receive thread with a frame (without its prefix); valid during the call.
    using ReceiveCallback = std::function<void(const uint8_t *frame, size_t length)>;

    TcpPushClient();
    ~TcpPushClient();
    TcpPushClient(const TcpPushClient &) = delete;
    TcpPushClient &operator=(const TcpPushClient &) = delete;

    void SetServer(const std::string &address, uint32_t port, uint32_t timeoutMs);
    void SetReceiveCallback(ReceiveCallback fn);
    int Open();
    int Connect();
    int Send(const uint8_t *data, size_t length);
    void Disconnect();
    int StartReceiveThread();
    // Ends the receive thread and waits for it (also done by the destructor).
    void StopReceive();
    bool IsConnected() const;

private:
    struct Connection
    {
        net::SocketHandle socket;
    };
    void ReceiveLoop();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::mutex m_sendMutex;
    std::shared_ptr<Connection> m_connection;
    sockaddr_in m_serverAddress{};
    std::string m_address;
    uint32_t m_port = 0;
    uint32_t m_timeoutMs = 0;
    bool m_receiving = false;
    bool m_stop = false;
    net::SocketHandle m_wake; // eventfd that interrupts a waiting receive
    ReceiveCallback m_callback;
    std::thread m_thread;
};
