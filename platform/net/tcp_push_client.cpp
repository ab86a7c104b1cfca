/*
 * Keeps one TCP connection that callers send on while a thread of its own receives. The connection
 * is a shared object: m_connection, a running send and the receive loop each hold a reference, and
 * the descriptor closes with the last one. m_mutex guards the settings and the connection pointer
 * and is not held during connect, send or receive, so a slow peer does not block the other calls.
 * The server must be set before Connect; the receive thread may start before or after it.
 */
#include "platform/net/tcp_push_client.h"

#include "platform/net/frame_reassembler.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

TcpPushClient::TcpPushClient() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

TcpPushClient::~TcpPushClient()
{
    StopReceive();
    Disconnect();
}

void TcpPushClient::SetServer(const std::string &address, uint32_t port, uint32_t timeoutMs)
{
    std::lock_guard lock(m_mutex);
    m_address = address.substr(0, 99);
    m_port = port;
    m_timeoutMs = timeoutMs;
}

void TcpPushClient::SetReceiveCallback(ReceiveCallback fn)
{
    std::lock_guard lock(m_mutex);
    m_callback = std::move(fn);
}

int TcpPushClient::Open()
{
    std::lock_guard lock(m_mutex);
    return net::MakeAddress(m_address, m_port, m_serverAddress) ? 0 : 1;
}

int TcpPushClient::Connect()
{
    // A failed send does not clear m_connection; Disconnect or the receive loop does. Until then
    // this returns 0 without a new connect.
    if (IsConnected())
        return 0;
    if (Open() != 0)
        return 1;
    sockaddr_in address{};
    uint32_t timeout = 0;
    {
        std::lock_guard lock(m_mutex);
        address = m_serverAddress;
        timeout = m_timeoutMs;
    }
    auto connection = std::make_shared<Connection>();
    connection->socket = net::ConnectTcp(address, timeout);
    if (!connection->socket.IsOpen())
        return 3;
    {
        std::lock_guard lock(m_mutex);
        m_connection = std::move(connection);
    }
    m_changed.notify_all();
    return 0;
}

int TcpPushClient::Send(const uint8_t *data, size_t length)
{
    if (length > net::kMaxFrameLength)
        return 2;
    std::shared_ptr<Connection> connection;
    uint32_t timeout = 0;
    {
        std::lock_guard lock(m_mutex);
        connection = m_connection;
        timeout = m_timeoutMs;
    }
    if (!connection)
        return 3;
    const std::string frame = net::PrefixFrame(data, length);
    // Without this lock, parts of two frames could mix in the stream. It is taken before the
    // deadline is computed, so waiting for another sender does not use up this send's time.
    std::lock_guard sendLock(m_sendMutex);
    return net::SendAll(connection->socket.Get(), reinterpret_cast<const uint8_t *>(frame.data()),
                        frame.size(), net::Clock::now() + std::chrono::milliseconds(timeout))
               ? 0
               : 3;
}

void TcpPushClient::Disconnect()
{
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(m_mutex);
        connection.swap(m_connection);
    }
    // Wakes a receive blocked on this connection; the descriptor closes when the receive thread
    // has let it go as well.
    if (connection)
        ::shutdown(connection->socket.Get(), SHUT_RDWR);
}

bool TcpPushClient::IsConnected() const
{
    std::lock_guard lock(m_mutex);
    return m_connection != nullptr;
}

int TcpPushClient::StartReceiveThread()
{
    std::lock_guard lock(m_mutex);
    if (m_thread.joinable())
        return 0;
    m_stop = false;
    m_receiving = true;
    uint64_t count = 0;
    // Drains a wake-up left by an earlier stop. The eventfd is non-blocking, so with nothing to
    // read this returns at once.
    [[maybe_unused]] const ssize_t d = ::read(m_wake.Get(), &count, sizeof(count));
    m_thread = std::thread([this] { ReceiveLoop(); });
    return 0;
}

void TcpPushClient::StopReceive()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_receiving = false;
    }
    const uint64_t one = 1;
    // The loop can wait in two places: the eventfd ends its poll, the notification below ends its
    // wait for a connection.
    [[maybe_unused]] const ssize_t w = ::write(m_wake.Get(), &one, sizeof(one));
    m_changed.notify_all();
    // When the callback calls this, it runs on the receive thread, which cannot join itself; the
    // loop sees m_stop on its next pass.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void TcpPushClient::ReceiveLoop()
{
    FrameReassembler reassembler;
    std::shared_ptr<Connection> current;
    uint8_t buffer[10240];
    for (;;) {
        std::shared_ptr<Connection> connection;
        ReceiveCallback callback;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || m_connection != nullptr; });
            if (m_stop)
                return;
            connection = m_connection;
            callback = m_callback;
        }
        // A partial frame of the old connection must not be joined with bytes of the new one.
        // current also keeps the old object alive, so a new one cannot get the same address and
        // pass for it.
        if (connection != current) {
            reassembler.Reset();
            current = connection;
        }
        pollfd fds[2] = {{connection->socket.Get(), POLLIN, 0}, {m_wake.Get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready <= 0)
            continue;
        if ((fds[1].revents & POLLIN) != 0) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t d = ::read(m_wake.Get(), &count, sizeof(count));
            continue; // woken: the loop checks the stop flag
        }
        const ssize_t r = ::recv(connection->socket.Get(), buffer, sizeof(buffer), MSG_DONTWAIT);
        if (r < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (r <= 0) {
            // The peer closed (or the connection failed): forget it and wait for a new one.
            std::lock_guard lock(m_mutex);
            // After a Disconnect, Connect may already have put a new connection in place; that one
            // must stay.
            if (m_connection == connection)
                m_connection.reset();
            continue;
        }
        // The callback is a copy and runs without m_mutex, so it may call Send or Disconnect.
        reassembler.Feed(buffer, size_t(r), [&](const uint8_t *frame, size_t length) {
            if (callback)
                callback(frame, length);
        });
    }
}
