/*
 * Socket steps that the clients build on: a handle that closes its descriptor, and connect, send
 * and receive steps bounded in time. Waits go through poll with the time still left, recomputed on
 * each pass, so interrupted or partial transfers do not extend the deadline. Receiving a frame is
 * built from exact receives, which in turn wait for readability; sending takes the bytes
 * PrefixFrame has put behind their length.
 */
#include "platform/net/net_io.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {

SocketHandle &SocketHandle::operator=(SocketHandle &&other) noexcept
{
    // Without this check a self-move would close the descriptor and leave the handle empty.
    if (this != &other) {
        Reset(other.m_fd);
        other.m_fd = -1;
    }
    return *this;
}

void SocketHandle::Reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

bool MakeAddress(const std::string &text, uint32_t port, sockaddr_in &out)
{
    if (port > 65535)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    // inet_pton resolves no host names. out is set only after it succeeds, so a failure leaves the
    // caller's address unchanged.
    if (inet_pton(AF_INET, text.c_str(), &a.sin_addr) != 1)
        return false;
    out = a;
    return true;
}

namespace {

int RemainingMs(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A negative time would make poll wait without end.
    if (left <= 0)
        return 0;
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : int(left);
}

} // namespace

SocketHandle ConnectTcp(const sockaddr_in &address, uint32_t timeoutMs)
{
    SocketHandle s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.IsOpen())
        return {};
    const int flags = fcntl(s.Get(), F_GETFL, 0);
    if (flags < 0 || fcntl(s.Get(), F_SETFL, flags | O_NONBLOCK) != 0)
        return {};
    int rc = ::connect(s.Get(), reinterpret_cast<const sockaddr *>(&address), sizeof(address));
    if (rc != 0 && errno != EINPROGRESS)
        return {};
    if (rc != 0) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            pollfd p{s.Get(), POLLOUT, 0};
            rc = ::poll(&p, 1, RemainingMs(deadline));
            if (rc > 0)
                break;
            if (rc == 0 || errno != EINTR)
                return {};
        }
        // poll also reports a refused connect as writable; SO_ERROR tells success from failure.
        int error = 0;
        socklen_t len = sizeof(error);
        if (getsockopt(s.Get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0)
            return {};
    }
    if (fcntl(s.Get(), F_SETFL, flags) != 0)
        return {};
    return s;
}

bool SendAll(int fd, const uint8_t *data, size_t n, Clock::time_point deadline)
{
    size_t sent = 0;
    while (sent < n) {
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, RemainingMs(deadline));
        if (ready == 0)
            return false;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // ConnectTcp leaves the socket in blocking mode, so without MSG_DONTWAIT a send could wait
        // for buffer space past the deadline.
        const ssize_t r = ::send(fd, data + sent, n - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return false;
        }
        sent += size_t(r);
    }
    return true;
}

// A hang-up or socket error also counts as 1; the receive that follows finds out which it is.
int WaitReadable(int fd, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, RemainingMs(deadline));
        if (rc > 0)
            return 1;
        if (rc == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

bool ReceiveExactly(int fd, uint8_t *out, size_t n, Clock::time_point deadline)
{
    size_t got = 0;
    while (got < n) {
        if (WaitReadable(fd, deadline) <= 0)
            return false;
        const ssize_t r = ::recv(fd, out + got, n - got, MSG_DONTWAIT);
        if (r == 0)
            return false; // the peer closed the connection
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return false;
        }
        got += size_t(r);
    }
    return true;
}

bool ReceiveFrame(int fd, std::vector<uint8_t> &frame, Clock::time_point deadline)
{
    uint8_t prefix[2];
    if (!ReceiveExactly(fd, prefix, 2, deadline))
        return false;
    // Prefix bytes 0x01 and 0x2C give 1 * 256 + 44 = 300 bytes. A zero prefix is a complete, empty
    // frame and needs no second receive.
    frame.assign(size_t(prefix[0]) << 8 | prefix[1], 0);
    return frame.empty() || ReceiveExactly(fd, frame.data(), frame.size(), deadline);
}

std::string PrefixFrame(const uint8_t *data, size_t n)
{
    // An empty frame still yields two zero bytes, so an empty result means the frame was too long.
    if (n > kMaxFrameLength)
        return {};
    std::string out;
    out.reserve(n + 2);
    out.push_back(char(n >> 8));
    out.push_back(char(n & 0xFF));
    if (n > 0)
        out.append(reinterpret_cast<const char *>(data), n);
    return out;
}

} // namespace net
