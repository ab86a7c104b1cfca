// Malformed frames beside good exchanges: every malformed connection gets a result other than 0
// or is closed within the read time-out, and 64 concurrent good exchanges all succeed.
#include "server_process.h"

#include "platform/net/net_io.h"
#include "server/messages/sign_in_messages.h"
#include "server/messages/sign_in_state.h"
#include "server/wire/message_envelope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

ClientIdentityBlock Identity()
{
    ClientIdentityBlock id;
    id.SetHostName("load");
    id.Serialize();
    return id;
}

// Sends bytes raw and reads until the peer closes (bounded): the answer frame's result code, -1
// when the connection closed without an answer.
int SendRaw(uint16_t port, const std::vector<uint8_t> &bytes)
{
    sockaddr_in a{};
    net::MakeAddress("127.0.0.1", port, a);
    net::SocketHandle s = net::ConnectTcp(a, 5000);
    if (!s.IsOpen())
        return -2;
    const auto deadline = net::Clock::now() + std::chrono::seconds(15);
    net::SendAll(s.Get(), bytes.data(), bytes.size(), deadline);
    std::vector<uint8_t> in;
    uint8_t buffer[4096];
    while (net::WaitReadable(s.Get(), deadline) > 0) {
        const ssize_t r = ::recv(s.Get(), buffer, sizeof(buffer), 0);
        if (r <= 0)
            break;
        in.insert(in.end(), buffer, buffer + r);
    }
    if (in.size() < 2)
        return -1;
    ResponseFrame answer;
    if (answer.Parse(in.data() + 2, in.size() - 2) != 0)
        return -3;
    return answer.GetResult().GetCode();
}

TEST(ServerReliability, MalformedFramesBesideConcurrentGoodExchanges)
{
    ServerProcess server;
    ASSERT_TRUE(server.Running());
    server.ResetClient();

    const std::vector<std::vector<uint8_t>> malformed = {
        {0x00},                                           // one byte, then silence
        {0x00, 0x10, 0x00, 0x05},                         // prefix announces more than comes
        {0x00, 0x04, 0x00, 0x85, 0x01, 0x02},             // five-byte element length
        {0x00, 0x04, 0x00, 0x7F, 0x01, 0x02},             // element longer than the frame
        {0x00, 0x06, 0x00, 0x00, 0x01, 0x00, 0x03, 0x00}, // empty header
        {0x00, 0x02, 0x41, 0x01},                         // tag without a length
    };
    std::vector<int> malformedResults(malformed.size() * 2, 0);
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < malformedResults.size(); ++i)
        threads.emplace_back([&, i] {
            malformedResults[i] = SendRaw(server.Port(), malformed[i % malformed.size()]);
        });
    for (int i = 0; i < 64; ++i)
        threads.emplace_back([&] {
            GetLastVerInfor glvi;
            if (glvi.Request(Identity()) == 0)
                ++good;
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(good.load(), 64);
    for (size_t i = 0; i < malformedResults.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(malformedResults[i], 0);
        EXPECT_NE(malformedResults[i], -3) << "an answer that is not a frame";
    }
}

} // namespace
