#pragma once
// Small POSIX socket steps shared by the three clients: an owning descriptor, IPv4 text to an
// address, a connect bounded in time, whole sends and waits against a monotonic deadline. Sends
// never raise SIGPIPE (MSG_NOSIGNAL).

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace net {

using Clock = std::chrono::steady_clock;

// Owns one descriptor; closes it when destroyed or reset.
class SocketHandle
{
public:
    SocketHandle() = default;
    explicit SocketHandle(int fd) : m_fd(fd) {}
    ~SocketHandle() { Reset(); }
    SocketHandle(const SocketHandle &) = delete;
    SocketHandle &operator=(const SocketHandle &) = delete;
    SocketHandle(SocketHandle &&other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    SocketHandle &operator=(SocketHandle &&other) noexcept;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    void Reset(int fd = -1);

private:
    int m_fd = -1;
};

// Dotted-decimal IPv4 text and port to an address; false for any other text or a port above
// 65535.
bool MakeAddress(const std::string &text, uint32_t port, sockaddr_in &out);

// A TCP socket connected to address within timeoutMs (non-blocking connect, then blocking mode
// again); a closed handle on failure.
SocketHandle ConnectTcp(const sockaddr_in &address, uint32_t timeoutMs);

// Sends all n bytes (partial sends continued) before the deadline; false on error or time-out.
bool SendAll(int fd, const uint8_t *data, size_t n, Clock::time_point deadline);

// Waits until fd is readable or the deadline passes: 1 readable (or closed), 0 time-out,
// -1 error.
int WaitReadable(int fd, Clock::time_point deadline);

// Receives exactly n bytes before the deadline; false on time-out, error or a peer that closed.
bool ReceiveExactly(int fd, uint8_t *out, size_t n, Clock::time_point deadline);

// Receives one frame behind its 2-byte big-endian length prefix, all before the deadline; false
// as ReceiveExactly.
bool ReceiveFrame(int fd, std::vector<uint8_t> &frame, Clock::time_point deadline);

// The 2-byte big-endian length prefix followed by the frame; empty when the frame has 65536
// bytes or more (the prefix cannot describe it).
std::string PrefixFrame(const uint8_t *data, size_t n);

inline constexpr size_t kMaxFrameLength = 65535;

} // namespace net
