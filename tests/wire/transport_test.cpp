// The three socket clients on loopback against small scripted peers.
#include "platform/net/frame_reassembler.h"
#include "platform/net/net_io.h"
#include "platform/net/tcp_exchange_client.h"
#include "platform/net/tcp_push_client.h"
#include "platform/net/udp_push_client.h"
#include "server/messages/sign_in_messages.h"
#include "wire_test_util.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Accepts one connection on 127.0.0.1 and runs the script on it.
class Peer
{
public:
    // Port 0 lets the system choose a free port, which getsockname then reads back. The socket
    // already listens before the thread starts, so a client may connect as soon as the constructor
    // returns, even if accept has not run yet.
    explicit Peer(std::function<void(int fd)> script)
    {
        sockaddr_in a{};
        net::MakeAddress("127.0.0.1", 0, a);
        m_listen.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ::bind(m_listen.Get(), reinterpret_cast<sockaddr *>(&a), sizeof(a));
        ::listen(m_listen.Get(), 2);
        socklen_t n = sizeof(a);
        ::getsockname(m_listen.Get(), reinterpret_cast<sockaddr *>(&a), &n);
        m_port = ntohs(a.sin_port);
        // The script is copied into the thread's function because the thread outlives the
        // constructor's parameter. The connection belongs to the handle inside, so it closes when
        // the script returns; scripts that need it open must wait.
        m_thread = std::thread([this, script] {
            net::SocketHandle c(::accept(m_listen.Get(), nullptr, nullptr));
            if (c.IsOpen())
                script(c.Get());
        });
    }
    // Shutting the listener down wakes an accept that no client ever reached, which would
    // otherwise block the join. The join also waits for a running script, so whatever the script
    // captures by reference must be declared before the peer.
    ~Peer()
    {
        ::shutdown(m_listen.Get(), SHUT_RDWR);
        m_thread.join();
    }
    uint16_t Port() const { return m_port; }

private:
    net::SocketHandle m_listen;
    uint16_t m_port = 0;
    std::thread m_thread;
};

// MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE could end
// the whole test program.
void SendBytes(int fd, const Bytes &b)
{
    ::send(fd, b.data(), b.size(), MSG_NOSIGNAL);
}

// Reads the client's request (prefix and frame) so the answer comes after it.
Bytes ReadRequest(int fd)
{
    uint8_t p[2];
    if (::recv(fd, p, 2, MSG_WAITALL) != 2)
        return {};
    // The prefix is big-endian and counts the bytes after itself: 00 03 gives 0 << 8 | 3 = 3.
    Bytes b(size_t(p[0]) << 8 | p[1]);
    if (!b.empty())
        ::recv(fd, b.data(), b.size(), MSG_WAITALL);
    return b;
}

// Makes a new client for each call, because a client object serves a single exchange.
int Exchange(uint16_t port, uint32_t timeoutMs, ReceivedBuffer &answer,
             const Bytes &request = H("010203"))
{
    TcpExchangeClient client;
    client.SetServer("127.0.0.1", port, timeoutMs);
    return client.Exchange(request.data(), request.size(), answer);
}

TEST(TcpExchange, AnswersInPiecesEmptyAndStalled)
{
    {
        Peer peer([](int fd) {
            EXPECT_EQ(ToHex(ReadRequest(fd)), "010203");
            for (uint8_t b : H("0005 AABBCCDDEE")) {
                SendBytes(fd, {b}); // one byte at a time, the lone length byte included
                std::this_thread::sleep_for(2ms);
            }
        });
        ReceivedBuffer answer;
        ASSERT_EQ(Exchange(peer.Port(), 5000, answer), 0);
        EXPECT_EQ(ToHex(Bytes(answer.GetData(), answer.GetData() + answer.GetLength())),
                  "AABBCCDDEE");
    }
    {
        Peer peer([](int fd) {
            ReadRequest(fd);
            SendBytes(fd, H("0000"));
        });
        ReceivedBuffer answer;
        // A frame of length zero is a valid answer: success with an empty buffer, not an error.
        EXPECT_EQ(Exchange(peer.Port(), 5000, answer), 0);
        EXPECT_EQ(answer.GetLength(), 0u);
    }
    {
        // Declared before the peer so that they are still alive while its thread uses them.
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        Peer peer([&](int fd) {
            ReadRequest(fd);
            SendBytes(fd, H("0010 AABB")); // then nothing: the body stalls
            // Holds the connection open until the client has given up. If the script returned, the
            // close would end the exchange and the timeout would go untested. The 10 s limit keeps
            // a failing test from hanging.
            std::unique_lock lock(m);
            cv.wait_for(lock, 10s, [&] { return done; });
        });
        ReceivedBuffer answer;
        // 16 bytes are announced and two arrive, so the client runs into its 200 ms limit.
        EXPECT_EQ(Exchange(peer.Port(), 200, answer), 4);
        {
            std::lock_guard lock(m);
            done = true;
        }
        cv.notify_all();
    }
    {
        Peer peer([](int fd) {
            ReadRequest(fd);
            SendBytes(fd, H("0010 AABB")); // and closes
        });
        // A peer that closes in mid-frame gives the same code 4 as the timeout above.
        ReceivedBuffer answer;
        EXPECT_EQ(Exchange(peer.Port(), 10000, answer), 4) << "a closed peer ends it at once";
    }
}

TEST(TcpExchange, RefusalsAndOneExchangePerObject)
{
    ReceivedBuffer answer;
    // One byte more than the largest length a two-byte prefix can hold, 65535.
    const Bytes big(65536, 1);
    // Nothing listens on port 1, so a connection attempt would give 3; getting 2 shows that the
    // size is checked first.
    EXPECT_EQ(Exchange(1, 1000, answer, big), 2) << "a frame the prefix cannot describe";
    EXPECT_EQ(Exchange(1, 1000, answer), 3) << "nothing listens on port 1";
    TcpExchangeClient bad;
    bad.SetServer("not an address", 80, 1000);
    // Three bytes are an acceptable size, so the refusal comes from the address.
    EXPECT_EQ(bad.Exchange(big.data(), 3, answer), 3);

    Peer peer([](int fd) {
        ReadRequest(fd);
        SendBytes(fd, H("0001 00"));
    });
    TcpExchangeClient client;
    client.SetServer("127.0.0.1", peer.Port(), 5000);
    const Bytes request = H("01");
    ASSERT_EQ(client.Exchange(request.data(), 1, answer), 0);
    EXPECT_EQ(client.GetState(), 1u);
    EXPECT_EQ(client.Exchange(request.data(), 1, answer), 4);
}

TEST(FrameReassembler, CutsCoalescedAndSplitFrames)
{
    const Bytes stream = H("0002 AABB 0000 0003 010203 0001 FF");
    // The sizes cut the 14 bytes at different places. With 7, the first piece ends after one
    // prefix byte of the third frame: 0002AABB 0000 00 | 03 010203 0001FF. The empty second frame
    // must still be delivered.
    for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(7), stream.size()}) {
        SCOPED_TRACE(piece);
        FrameReassembler r;
        std::vector<std::string> frames;
        for (size_t at = 0; at < stream.size(); at += piece)
            r.Feed(stream.data() + at, std::min(piece, stream.size() - at),
                   [&](const uint8_t *f, size_t n) { frames.push_back(ToHex(Bytes(f, f + n))); });
        EXPECT_EQ(frames, (std::vector<std::string>{"AABB", "", "010203", "FF"}));
        EXPECT_EQ(r.Pending(), 0u);
    }
    FrameReassembler r;
    const Bytes partial = H("0004 AABB");
    r.Feed(partial.data(), partial.size(), [](const uint8_t *, size_t) { FAIL(); });
    // Pending counts the prefix too: two prefix bytes and the two body bytes received so far.
    EXPECT_EQ(r.Pending(), 4u);
}

// Collects frames handed to a push client's callback.
struct Collected
{
    // Guards frames, which the client's receive thread fills while the test thread waits.
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> frames;
    void Add(const uint8_t *f, size_t n)
    {
        std::lock_guard lock(m);
        frames.push_back(ToHex(Bytes(f, f + n)));
        cv.notify_all();
    }
    // Gives false after 5 s. More frames than asked for also satisfy it, so callers compare the
    // list afterwards.
    bool WaitFor(size_t count)
    {
        std::unique_lock lock(m);
        return cv.wait_for(lock, 5s, [&] { return frames.size() >= count; });
    }
};

TEST(TcpPush, ReassemblesPushesAndSurvivesAClosedPeer)
{
    Collected got;
    std::mutex m;
    std::condition_variable cv;
    // Tells the peer that the frames have been checked; until then it keeps the connection open.
    bool sent = false;
    // Held by pointer so that the test can destroy the peer, and with it the listener, before the
    // last Connect.
    auto peer = std::make_unique<Peer>([&](int fd) {
        EXPECT_EQ(ToHex(ReadRequest(fd)), "C0FFEE");
        SendBytes(fd, H("0001 11 0002 2233")); // two frames in one segment
        // The pauses give the client time to read each piece separately; sent back to back, they
        // could arrive as one.
        std::this_thread::sleep_for(20ms);
        SendBytes(fd, H("0003 44")); // one frame in two segments
        std::this_thread::sleep_for(20ms);
        SendBytes(fd, H("5566"));
        std::unique_lock lock(m);
        cv.wait_for(lock, 5s, [&] { return sent; });
    });
    TcpPushClient client;
    client.SetServer("127.0.0.1", peer->Port(), 5000);
    client.SetReceiveCallback([&](const uint8_t *f, size_t n) { got.Add(f, n); });
    EXPECT_EQ(client.Send(H("01").data(), 1), 3) << "not connected";
    // The receive thread may start before there is a connection, and frames must still come
    // through once Connect succeeds.
    ASSERT_EQ(client.StartReceiveThread(), 0);
    ASSERT_EQ(client.Connect(), 0);
    const Bytes hello = H("C0FFEE");
    ASSERT_EQ(client.Send(hello.data(), hello.size()), 0);
    ASSERT_TRUE(got.WaitFor(3));
    // The peer sends nothing after its third frame, so the list no longer changes here.
    EXPECT_EQ(got.frames, (std::vector<std::string>{"11", "2233", "445566"}));
    {
        std::lock_guard lock(m);
        sent = true;
    }
    cv.notify_all();
    // The peer closes; the client notices and can connect anew (the old descriptor is not read).
    for (int i = 0; i < 500 && client.IsConnected(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(client.IsConnected());
    // Has to come before the new Connect: while the listener exists, the system would complete a
    // connection even though nobody accepts it.
    peer.reset();
    EXPECT_EQ(client.Connect(), 3) << "the peer listens no more";
    client.StopReceive();
}

TEST(UdpPush, DropsForeignSourcesAndShortDatagrams)
{
    // The "reader server": a UDP socket on 127.0.0.1.
    net::SocketHandle server(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    net::MakeAddress("127.0.0.1", 0, a);
    ASSERT_EQ(::bind(server.Get(), reinterpret_cast<sockaddr *>(&a), sizeof(a)), 0);
    // The bind used port 0, so the port the client must talk to is read back from the socket.
    socklen_t n = sizeof(a);
    ::getsockname(server.Get(), reinterpret_cast<sockaddr *>(&a), &n);

    Collected got;
    UdpPushClient client;
    client.SetServer("127.0.0.1", ntohs(a.sin_port), 10000);
    client.SetReceiveCallback([&](const uint8_t *f, size_t len) { got.Add(f, len); });
    ASSERT_EQ(client.Open(), 0);
    ASSERT_EQ(client.StartReceiveThread(), 0);
    const Bytes hello = H("ABCD");
    // The client's port is not known to the test. This first datagram reveals it: recvfrom stores
    // the sender in from, which the later sends use as their target.
    ASSERT_EQ(client.SendTo(hello.data(), hello.size()), 0);
    uint8_t buffer[64];
    sockaddr_in from{};
    socklen_t fromLength = sizeof(from);
    // Four bytes: the two-byte length 0002 and then AB CD.
    ASSERT_EQ(::recvfrom(server.Get(), buffer, sizeof(buffer), 0,
                         reinterpret_cast<sockaddr *>(&from), &fromLength),
              4);
    EXPECT_EQ(ToHex(Bytes(buffer, buffer + 4)), "0002ABCD");

    // From another address of the loopback net: never delivered.
    net::SocketHandle foreign(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in other{};
    net::MakeAddress("127.0.0.2", 0, other);
    ASSERT_EQ(::bind(foreign.Get(), reinterpret_cast<sockaddr *>(&other), sizeof(other)), 0);
    // The datagram that counts goes last, so both bad ones are sent before the frame the test
    // waits for. 0005 0102 announces five bytes but carries two; 0002 7788 FFFF carries two more
    // than it announces.
    for (const auto &[sock, bytes] :
         {std::pair{foreign.Get(), H("0001 99")}, std::pair{server.Get(), H("0005 0102")},
          std::pair{server.Get(), H("0002 7788 FFFF")}}) {
        ::sendto(sock, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&from),
                 sizeof(from));
    }
    ASSERT_TRUE(got.WaitFor(1));
    // Leaves time for a wrongly delivered frame to appear before the list is compared.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(got.frames, (std::vector<std::string>{"7788"}))
        << "the foreign datagram and the short one are dropped, extra bytes ignored";

    // Sends still go to the reader server.
    ASSERT_EQ(client.SendTo(hello.data(), hello.size()), 0);
    EXPECT_EQ(::recv(server.Get(), buffer, sizeof(buffer), 0), 4);
    client.StopReceive(); // wakes the waiting thread at once
    // 65536 does not fit the two-byte prefix, which gives 2 here just as in the exchange client.
    EXPECT_EQ(client.SendTo(Bytes(65536).data(), 65536), 2);
}

} // namespace

namespace {

TEST(RequestBase, AnUnreadableAnswerGives2AfterTheProcessingText)
{
    // The outer prefix is right, three bytes, but inside them 0005 announces five bytes and only
    // 01 follows. Transport therefore succeeds and the failure arises while the answer is read,
    // which is why both progress texts appear.
    Peer peer([](int fd) {
        ReadRequest(fd);
        SendBytes(fd, H("0003 000501")); // a frame list that overruns
    });
    std::vector<std::string> texts;
    std::mutex m;
    SetProgressTextCallback([&](const std::string &t) {
        std::lock_guard lock(m);
        texts.push_back(t);
    });
    SetGeneralServer("127.0.0.1", peer.Port());
    GetLastVerInfor glvi;
    ClientIdentityBlock id;
    id.Serialize();
    EXPECT_EQ(glvi.Request(id), 2);
    // The callback refers to local variables and is not tied to the request object, so it must be
    // cleared before they go out of scope.
    SetProgressTextCallback({});
    EXPECT_EQ(texts, (std::vector<std::string>{"Network connecting......",
                                               "Network response,data processing......"}));

    SetGeneralServer("127.0.0.1", 1);
    SetProgressTextCallback([&](const std::string &t) { texts.push_back(t); });
    GetLastVerInfor unreachable;
    // Request reports an unreachable server as 4, where the exchange client itself returns 3.
    EXPECT_EQ(unreachable.Request(id), 4);
    SetProgressTextCallback({});
    EXPECT_EQ(texts.back(), "Network error");
}

} // namespace
