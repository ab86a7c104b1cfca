#pragma once
// The general endpoint on TCP: one request frame per connection, answered on it, then closed. A
// pool of workers serves the accepted connections; at most kMaxQueued wait, more are closed at
// once. A connection must deliver its whole frame within the read time-out (else it is closed
// without an answer); the answer is sent within the same bound. Stop ends the acceptor and the
// workers and waits for them.

#include "platform/net/net_io.h"
#include "tools/server/request_handler.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A listening TCP socket on host:port (port 0 picks a free one) with SO_REUSEADDR; the port it
// got in boundPort. false with a text on failure.
bool ListenTcp(const std::string &host, uint32_t port, int backlog, net::SocketHandle &out,
               uint16_t &boundPort, std::string &error);

class GeneralServer
{
public:
    static constexpr int kWorkers = 32;
    static constexpr size_t kMaxQueued = 256;

    GeneralServer(RequestHandler &handler, uint32_t readTimeoutMs = 5000);
    ~GeneralServer();
    // Binds host:port (port 0 picks a free one) and starts serving. false with a text on failure.
    bool Start(const std::string &host, uint32_t port, std::string &error);
    uint16_t Port() const { return m_port; }
    void Stop();

private:
    void AcceptLoop();
    void WorkerLoop();
    void Serve(int fd);

    RequestHandler &m_handler;
    uint32_t m_readTimeoutMs;
    net::SocketHandle m_listen;
    net::SocketHandle m_wake;
    uint16_t m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<int> m_queue;
    bool m_stop = false;
    std::thread m_acceptor;
    std::vector<std::thread> m_workers;
};
