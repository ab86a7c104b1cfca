/*
 * Keeps a virtual card connected to vpcd over TCP. RunVpcdLink connects, hands the socket to Serve
 * and starts again after a pause when the connection drops. Within Serve, received bytes go into a
 * VpcdFrameReader, whole messages go to HandleVpcdMessage, and an answer, if there is one, is
 * framed by EncodeVpcdFrame and written by SendAll before the next message is taken. It all runs
 * on the calling thread; the shared stop flag is polled between waits, so no wait may be much
 * longer than one slice.
 */
#include "tools/vicc/vpcd_link.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Slices of waiting, so a stop request is seen soon.
constexpr int kPollMilliseconds = 200;
constexpr int kRetryMilliseconds = 1000;

// Owns one descriptor and closes it on scope exit, so each continue or break in RunVpcdLink
// releases the socket. Copying is deleted because two owners would close the same descriptor
// twice. A negative value means that nothing is owned.
class Socket
{
public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

void Report(void (*progress)(const char *), const std::string &line)
{
    if (progress)
        progress(line.c_str());
}

void Pause(const std::atomic<bool> &stop, int milliseconds)
{
    // poll without descriptors is just a sleep. 1000 ms becomes five slices of 200 ms with stop
    // tested before each; a signal can cut a slice short, so the pause is approximate.
    for (int waited = 0; waited < milliseconds && !stop; waited += kPollMilliseconds)
        ::poll(nullptr, 0, kPollMilliseconds);
}

bool SendAll(int fd, const std::vector<uint8_t> &bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, so the loop goes on from sent. MSG_NOSIGNAL turns
        // a write to a closed connection into an error return; without it SIGPIPE would end the
        // process by default.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

// Serves one connection until it drops (false) or stop is set (true).
bool Serve(int fd, ViccCard &card, const std::atomic<bool> &stop)
{
    // The reader lives as long as the connection: half a frame left by a dropped connection must
    // not be put before the first bytes of the next one.
    VpcdFrameReader reader;
    std::vector<uint8_t> message;
    std::vector<uint8_t> answer;
    std::vector<uint8_t> frame;
    uint8_t buffer[4096];
    while (!stop) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, kPollMilliseconds);
        if (ready < 0 && errno != EINTR)
            return false;
        // A timeout (0) or an interrupted wait only leads back to the test of stop.
        if (ready <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means that the peer closed the connection. Hang-ups and socket errors also make poll
        // return, and recv reports them here, so revents needs no check.
        if (n <= 0)
            return false;
        // vpcd writes a message's length and its body separately: an acknowledgement held back
        // for the first part (delayed ACK) would hold back the body by tens of milliseconds.
        // Linux clears quick-ack mode on its own, so it is set again after every receive.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        reader.Append(buffer, size_t(n));
        // One receive can bring several frames or only part of one. The whole ones are served now,
        // because poll would not wake up again for bytes already taken from the socket.
        while (reader.Next(message)) {
            if (!HandleVpcdMessage(card, message, answer))
                continue;
            // An answer over 65535 bytes cannot be framed and ends the connection just as a failed
            // send does.
            if (!EncodeVpcdFrame(answer, frame) || !SendAll(fd, frame))
                return false;
        }
    }
    return true;
}

} // namespace

bool EncodeVpcdFrame(const std::vector<uint8_t> &message, std::vector<uint8_t> &frame)
{
    frame.clear();
    if (message.empty() || message.size() > 0xFFFF)
        return false;
    frame.reserve(message.size() + 2);
    // High byte first: a message of 258 bytes starts with 01 02.
    frame.push_back(uint8_t(message.size() >> 8));
    frame.push_back(uint8_t(message.size()));
    frame.insert(frame.end(), message.begin(), message.end());
    return true;
}

void VpcdFrameReader::Append(const uint8_t *bytes, size_t count)
{
    m_buffer.insert(m_buffer.end(), bytes, bytes + count);
}

// Takes one frame off the front of the buffer: 00 02 90 00 gives the message 90 00. While the
// frame is incomplete, both the buffer and message stay as they are. A length of 0 gives true with
// an empty message, which HandleVpcdMessage ignores.
bool VpcdFrameReader::Next(std::vector<uint8_t> &message)
{
    if (m_buffer.size() < 2)
        return false;
    const size_t length = (size_t(m_buffer[0]) << 8) | m_buffer[1];
    if (m_buffer.size() < 2 + length)
        return false;
    message.assign(m_buffer.begin() + 2, m_buffer.begin() + 2 + long(length));
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + 2 + long(length));
    return true;
}

bool HandleVpcdMessage(ViccCard &card, const std::vector<uint8_t> &message,
                       std::vector<uint8_t> &answer)
{
    answer.clear();
    if (message.empty())
        return false;
    if (message.size() > 1) {
        answer = card.Transmit(message);
        return !answer.empty();
    }
    switch (message[0]) {
    case kVpcdPowerOff:
        card.PowerOff();
        return false;
    case kVpcdPowerOn:
        card.PowerOn();
        return false;
    case kVpcdReset:
        card.Reset();
        return false;
    case kVpcdGetAtr:
        answer = card.Atr();
        return !answer.empty();
    default:
        return false;
    }
}

int RunVpcdLink(const VpcdLinkOptions &options, ViccCard &card, const std::atomic<bool> &stop,
                void (*progress)(const char *line))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(options.port);
    // inet_pton reads numeric addresses only and looks up no names, so "localhost" ends here with
    // 1. This is checked once, before the loop, since retrying could not help.
    if (::inet_pton(AF_INET, options.host.c_str(), &address.sin_addr) != 1) {
        Report(progress, "Not an IPv4 address: " + options.host);
        return 1;
    }
    const std::string where = options.host + ":" + std::to_string(options.port);
    // Keeps the retries quiet: one waiting line until a connection succeeds, not one per second.
    bool waitingReported = false;
    while (!stop) {
        Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (socket.fd() < 0) {
            Pause(stop, kRetryMilliseconds);
            continue;
        }
        if (::connect(socket.fd(), reinterpret_cast<const sockaddr *>(&address), sizeof address) !=
            0) {
            if (!waitingReported)
                Report(progress, "Waiting for vpcd on " + where);
            waitingReported = true;
            Pause(stop, kRetryMilliseconds);
            continue;
        }
        // Sends small answers at once instead of letting Nagle's algorithm hold them until earlier
        // data is acknowledged.
        const int one = 1;
        ::setsockopt(socket.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Report(progress, "Connected to vpcd on " + where);
        waitingReported = false;
        if (Serve(socket.fd(), card, stop))
            break;
        Report(progress, "Connection to vpcd on " + where + " lost");
        // vpcd can no longer send a power off, so the card gets it here and does not enter the
        // next connection still powered.
        card.PowerOff();
        Pause(stop, kRetryMilliseconds);
    }
    return 0;
}
