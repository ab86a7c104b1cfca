/*
 * Listens on a TCP port and hands each accepted connection from one acceptor thread to a fixed
 * pool of workers through a queue of raw descriptors. The mutex guards that queue and the stop
 * flag; a condition variable wakes workers, while an eventfd wakes the acceptor from its poll. A
 * worker that takes a descriptor owns it, answers one frame through the handler and closes it. The
 * handler is called from several threads at once and must outlive the server.
 */
#include "tools/server/general_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

GeneralServer::GeneralServer(RequestHandler &handler, uint32_t readTimeoutMs)
    : m_handler(handler), m_readTimeoutMs(readTimeoutMs),
      m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

GeneralServer::~GeneralServer()
{
    Stop();
}

bool ListenTcp(const std::string &host, uint32_t port, int backlog, net::SocketHandle &out,
               uint16_t &boundPort, std::string &error)
{
    sockaddr_in address{};
    if (!net::MakeAddress(host, port, address)) {
        error = "bad address " + host;
        return false;
    }
    net::SocketHandle s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int one = 1;
    if (!s.IsOpen() || ::setsockopt(s.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) != 0 ||
        ::bind(s.Get(), reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0 ||
        ::listen(s.Get(), backlog) != 0) {
        error = "cannot listen on " + host + ":" + std::to_string(port);
        return false;
    }
    // With port 0 the kernel chooses the port at bind, so the real number has to be read back from
    // the socket.
    socklen_t length = sizeof(address);
    ::getsockname(s.Get(), reinterpret_cast<sockaddr *>(&address), &length);
    boundPort = ntohs(address.sin_port);
    out = std::move(s);
    return true;
}

bool GeneralServer::Start(const std::string &host, uint32_t port, std::string &error)
{
    if (!ListenTcp(host, port, SOMAXCONN, m_listen, m_port, error))
        return false;
    m_stop = false;
    for (int i = 0; i < kWorkers; ++i)
        m_workers.emplace_back([this] { WorkerLoop(); });
    m_acceptor = std::thread([this] { AcceptLoop(); });
    return true;
}

// A second call, such as the destructor's after an explicit Stop, finds nothing left to join or
// close.
void GeneralServer::Stop()
{
    {
        // Setting the flag under the mutex keeps a worker from testing it, then sleeping through
        // the notification.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t w = ::write(m_wake.Get(), &one, sizeof(one));
    m_queued.notify_all();
    // The acceptor ends first so that nothing more is queued; descriptors no worker took are
    // closed last.
    if (m_acceptor.joinable())
        m_acceptor.join();
    for (auto &t : m_workers)
        t.join();
    m_workers.clear();
    std::lock_guard lock(m_mutex);
    for (int fd : m_queue)
        ::close(fd);
    m_queue.clear();
}

void GeneralServer::AcceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{m_listen.Get(), POLLIN, 0}, {m_wake.Get(), POLLIN, 0}};
        // An interrupted poll leaves both revents at 0, so the loop checks the stop flag and polls
        // again.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
        }
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        const int fd = ::accept4(m_listen.Get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::unique_lock lock(m_mutex);
        // With 256 descriptors waiting, the next connection is closed; those already with workers
        // don't count.
        if (m_queue.size() >= kMaxQueued) {
            lock.unlock();
            ::close(fd); // too many waiting connections
            continue;
        }
        m_queue.push_back(fd);
        lock.unlock();
        m_queued.notify_one();
    }
}

void GeneralServer::WorkerLoop()
{
    for (;;) {
        int fd = -1;
        {
            std::unique_lock lock(m_mutex);
            m_queued.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            // Stop wins over a non-empty queue, so waiting connections are dropped unanswered.
            if (m_stop)
                return;
            fd = m_queue.front();
            m_queue.pop_front();
        }
        net::SocketHandle connection(fd);
        Serve(connection.Get());
    }
}

void GeneralServer::Serve(int fd)
{
    // Covers receiving only; sending gets a fresh deadline, and the handler's own time counts
    // towards neither.
    const auto deadline = net::Clock::now() + std::chrono::milliseconds(m_readTimeoutMs);
    std::vector<uint8_t> frame;
    if (!net::ReceiveFrame(fd, frame, deadline))
        return;
    // Stays empty when the peer's IPv4 address can't be obtained; the request is still handled.
    std::string peer;
    sockaddr_in address{};
    socklen_t size = sizeof(address);
    char text[INET_ADDRSTRLEN] = {};
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0 &&
        address.sin_family == AF_INET &&
        ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text)) != nullptr)
        peer = text;
    const std::vector<uint8_t> answer = m_handler.Handle(frame.data(), frame.size(), peer);
    const std::string framed = net::PrefixFrame(answer.data(), answer.size());
    if (framed.empty())
        return;
    net::SendAll(fd, reinterpret_cast<const uint8_t *>(framed.data()), framed.size(),
                 net::Clock::now() + std::chrono::milliseconds(m_readTimeoutMs));
}
