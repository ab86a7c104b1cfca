/*
 * Sends and receives length-prefixed frames as single datagrams on one bound socket. Open parses
 * the server address and binds, which StartReceiveThread requires; the thread then polls the
 * socket and the eventfd together and passes on frames from the server's address. m_mutex guards
 * the settings, the socket handle and m_receiving, but is released during the callback.
 */
#include "platform/net/udp_push_client.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

UdpPushClient::UdpPushClient() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

UdpPushClient::~UdpPushClient()
{
    Close();
}

void UdpPushClient::SetServer(const std::string &address, uint32_t port, uint32_t timeoutMs)
{
    std::lock_guard lock(m_mutex);
    m_address = address.substr(0, 99);
    m_port = port;
    m_timeoutMs = timeoutMs;
}

void UdpPushClient::SetReceiveCallback(ReceiveCallback fn)
{
    std::lock_guard lock(m_mutex);
    m_callback = std::move(fn);
}

int UdpPushClient::Open()
{
    std::lock_guard lock(m_mutex);
    // Parsed on every call, so Open after SetServer redirects sends and the source check while an
    // open socket keeps its local port.
    if (!net::MakeAddress(m_address, m_port, m_serverAddress))
        return 1;
    if (m_socket.IsOpen())
        return 0;
    net::SocketHandle s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!s.IsOpen())
        return 1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(s.Get(), reinterpret_cast<const sockaddr *>(&local), sizeof(local)) != 0)
        return 1;
    m_socket = std::move(s);
    return 0;
}

uint16_t UdpPushClient::GetLocalPort() const
{
    std::lock_guard lock(m_mutex);
    if (!m_socket.IsOpen())
        return 0;
    sockaddr_in local{};
    socklen_t len = sizeof(local);
    if (::getsockname(m_socket.Get(), reinterpret_cast<sockaddr *>(&local), &len) != 0)
        return 0;
    return ntohs(local.sin_port);
}

int UdpPushClient::SendTo(const uint8_t *data, size_t length)
{
    if (length > net::kMaxFrameLength)
        return 2;
    const std::string frame = net::PrefixFrame(data, length);
    std::lock_guard lock(m_mutex);
    if (!m_socket.IsOpen())
        return 3;
    // Prefix and frame must also fit one IPv4 datagram of at most 65507 bytes; sendto refuses a
    // larger one and the result is 3.
    const ssize_t r =
        ::sendto(m_socket.Get(), frame.data(), frame.size(), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr *>(&m_serverAddress), sizeof(m_serverAddress));
    return r == ssize_t(frame.size()) ? 0 : 3;
}

int UdpPushClient::StartReceiveThread()
{
    std::lock_guard lock(m_mutex);
    if (!m_socket.IsOpen())
        return 1;
    if (m_thread.joinable())
        return 0;
    uint64_t count = 0;
    // The loop does not read the eventfd, so a wake-up left by an earlier stop would make its poll
    // return at once on every pass.
    [[maybe_unused]] const ssize_t d = ::read(m_wake.Get(), &count, sizeof(count));
    m_receiving = true;
    m_thread = std::thread([this] { ReceiveLoop(); });
    return 0;
}

void UdpPushClient::StopReceive()
{
    {
        std::lock_guard lock(m_mutex);
        m_receiving = false;
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t w = ::write(m_wake.Get(), &one, sizeof(one));
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void UdpPushClient::Close()
{
    // Stopped before m_mutex is taken: the loop locks it too, so joining while holding it would
    // deadlock.
    StopReceive();
    std::lock_guard lock(m_mutex);
    m_socket.Reset();
}

void UdpPushClient::ReceiveLoop()
{
    // The socket is not closed while this thread runs: Close stops the thread first.
    int fd = -1;
    {
        std::lock_guard lock(m_mutex);
        fd = m_socket.Get();
    }
    std::vector<uint8_t> buffer(65536 + 2);
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake.Get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno != EINTR)
            return;
        {
            // The flag decides, not the eventfd, so a stop takes effect even when a datagram
            // arrived with it.
            std::lock_guard lock(m_mutex);
            if (!m_receiving)
                return;
        }
        if (ready <= 0 || (fds[0].revents & POLLIN) == 0)
            continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof(from);
        const ssize_t r = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr *>(&from), &fromLength);
        // Covers errors (-1) and datagrams too short for the prefix, and keeps r - 2 below from
        // going negative.
        if (r < 2)
            continue;
        ReceiveCallback callback;
        {
            std::lock_guard lock(m_mutex);
            if (from.sin_family != AF_INET ||
                from.sin_addr.s_addr != m_serverAddress.sin_addr.s_addr)
                continue; // not from the reader server
            callback = m_callback;
        }
        const size_t length = size_t(buffer[0]) << 8 | buffer[1];
        // With r = 10, 8 bytes follow the prefix: a length of 5 passes 5 bytes on, a length of 9
        // drops the datagram.
        if (length <= size_t(r) - 2 && callback)
            callback(buffer.data() + 2, length);
    }
}
