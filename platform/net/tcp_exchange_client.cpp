#include "platform/net/tcp_exchange_client.h"

#include <cerrno>
#include <sys/socket.h>

void TcpExchangeClient::SetServer(const std::string &address, uint32_t port, uint32_t timeoutMs)
{
    m_address = address.substr(0, 99);
    m_port = port;
    m_timeoutMs = timeoutMs;
    m_state = 2;
}

int TcpExchangeClient::ReceiveExactly(uint8_t *out, size_t n)
{
    const auto deadline = net::Clock::now() + std::chrono::milliseconds(m_timeoutMs);
    size_t got = 0;
    while (got < n) {
        const int ready = net::WaitReadable(m_socket.Get(), deadline);
        if (ready <= 0)
            return 4;
        const ssize_t r = ::recv(m_socket.Get(), out + got, n - got, MSG_DONTWAIT);
        if (r == 0)
            return 4; // the peer closed the connection
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return 4;
        }
        got += size_t(r);
    }
    return 0;
}

int TcpExchangeClient::Exchange(const uint8_t *data, size_t length, ReceivedBuffer &answer)
{
    if (length > net::kMaxFrameLength)
        return 2;
    if (m_state == 2)
        m_state = 0;
    if (m_state == 0) {
        sockaddr_in address{};
        if (!net::MakeAddress(m_address, m_port, address))
            return 3;
        m_socket = net::ConnectTcp(address, m_timeoutMs);
        if (!m_socket.IsOpen())
            return 3;
        m_state = 1;
    }
    if (!m_socket.IsOpen())
        return 4;
    const std::string frame = net::PrefixFrame(data, length);
    if (!net::SendAll(m_socket.Get(), reinterpret_cast<const uint8_t *>(frame.data()),
                      frame.size(),
                      net::Clock::now() + std::chrono::milliseconds(m_timeoutMs)))
        return 4;
    uint8_t prefix[2] = {};
    if (ReceiveExactly(prefix, 2) != 0)
        return 4;
    answer.Allocate(uint32_t(prefix[0]) << 8 | prefix[1]);
    if (answer.GetLength() > 0 && ReceiveExactly(answer.GetData(), answer.GetLength()) != 0)
        return 4;
    if (m_closeAfter == 1)
        Close();
    return 0;
}
