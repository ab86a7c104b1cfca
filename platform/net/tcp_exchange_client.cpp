/*
 * Runs one request and its answer over a connection opened on first use. SetServer puts the state
 * to 2; Exchange moves it through 0 to 1 once connected, then sends, reads the prefix, sizes the
 * answer by it and reads the body.
 */
#include "platform/net/tcp_exchange_client.h"

void TcpExchangeClient::SetServer(const std::string &address, uint32_t port, uint32_t timeoutMs)
{
    m_address = address.substr(0, 99);
    m_port = port;
    m_timeoutMs = timeoutMs;
    m_state = 2;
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
        // A failed connect leaves the state at 0, so the next call tries again.
        m_socket = net::ConnectTcp(address, m_timeoutMs);
        if (!m_socket.IsOpen())
            return 3;
        m_state = 1;
    }
    // After a finished exchange the state is still 1 but the socket is closed, so a further call
    // skips the connect and ends here until SetServer is called.
    if (!m_socket.IsOpen())
        return 4;
    const std::string frame = net::PrefixFrame(data, length);
    if (!net::SendAll(m_socket.Get(), reinterpret_cast<const uint8_t *>(frame.data()), frame.size(),
                      net::Clock::now() + std::chrono::milliseconds(m_timeoutMs)))
        return 4;
    // The prefix and the body each have the whole time-out.
    const auto timeout = std::chrono::milliseconds(m_timeoutMs);
    uint8_t prefix[2] = {};
    if (!net::ReceiveExactly(m_socket.Get(), prefix, 2, net::Clock::now() + timeout))
        return 4;
    answer.Allocate(uint32_t(prefix[0]) << 8 | prefix[1]);
    if (answer.GetLength() > 0 &&
        !net::ReceiveExactly(m_socket.Get(), answer.GetData(), answer.GetLength(),
                             net::Clock::now() + timeout))
        return 4;
    if (m_closeAfter == 1)
        Close();
    return 0;
}
