// The vpcd framing and message handling of quorvane-vicc, and one link served over loopback.

#include "tools/vicc/vpcd_link.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Notes the order in which the card is called and gives fixed answers. It has no lock: in the link
// test the link's thread fills events, and the test reads them only after joining that thread.
class RecordingCard : public ViccCard
{
public:
    std::vector<std::string> events;
    Bytes Atr() override
    {
        events.push_back("atr");
        return {0x3B, 0x00};
    }
    void PowerOn() override { events.push_back("on"); }
    void PowerOff() override { events.push_back("off"); }
    void Reset() override { events.push_back("reset"); }
    Bytes Transmit(const Bytes &command) override
    {
        events.push_back("apdu");
        // Echoing the command before 90 00 shows in one answer that the bytes arrived whole and
        // that the reply came back.
        Bytes answer = command;
        answer.push_back(0x90);
        answer.push_back(0x00);
        return answer;
    }
};

TEST(VpcdFrame, LengthIsTwoBytesBigEndian)
{
    Bytes frame;
    ASSERT_TRUE(EncodeVpcdFrame(Bytes(0x0123, 0xAA), frame));
    // 0x0123 bytes of message and two of length make 0x0125.
    ASSERT_EQ(frame.size(), 0x0125u);
    EXPECT_EQ(frame[0], 0x01);
    EXPECT_EQ(frame[1], 0x23);
    // An empty message cannot be encoded, and 0x10000 no longer fits the two length bytes; 0xFFFF
    // is the longest that does.
    EXPECT_FALSE(EncodeVpcdFrame({}, frame));
    EXPECT_FALSE(EncodeVpcdFrame(Bytes(0x10000, 0), frame));
    ASSERT_TRUE(EncodeVpcdFrame(Bytes(0xFFFF, 0), frame));
    EXPECT_EQ(frame[0], 0xFF);
    EXPECT_EQ(frame[1], 0xFF);
}

TEST(VpcdFrame, ReaderGivesWholeMessagesAcrossArbitrarySplits)
{
    // Four messages: 00 01 with 04, 00 05 with the five bytes 00 A4 04 00 00, 00 00 with nothing,
    // and 00 01 with 02.
    const Bytes stream = {0x00, 0x01, 0x04, 0x00, 0x05, 0x00, 0xA4, 0x04,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02};
    // Pieces of 1 to 15 bytes cut the stream within length fields, within bodies and on the
    // borders between messages.
    for (size_t chunk = 1; chunk <= stream.size(); ++chunk) {
        SCOPED_TRACE(chunk);
        VpcdFrameReader reader;
        std::vector<Bytes> messages;
        Bytes message;
        for (size_t at = 0; at < stream.size(); at += chunk) {
            reader.Append(stream.data() + at, std::min(chunk, stream.size() - at));
            // Drained until Next refuses, because one piece can complete several messages.
            while (reader.Next(message))
                messages.push_back(message);
        }
        EXPECT_EQ(messages,
                  (std::vector<Bytes>{{0x04}, {0x00, 0xA4, 0x04, 0x00, 0x00}, {}, {0x02}}));
    }
    VpcdFrameReader partial;
    // Four bytes are the whole first message and half of the next length, which must not yield a
    // message yet.
    partial.Append(stream.data(), 4);
    Bytes message;
    ASSERT_TRUE(partial.Next(message));
    EXPECT_FALSE(partial.Next(message));
}

TEST(VpcdFrame, ControlsAndApdusReachTheCard)
{
    struct Case
    {
        Bytes message;
        bool answers;
        Bytes answer;
        const char *event;
    };
    // A single byte is a control and a longer message goes to the card as an APDU. The last two
    // rows, an unlisted control and an empty message, must neither reach the card nor be answered.
    const std::vector<Case> cases = {
        {{kVpcdPowerOff}, false, {}, "off"},
        {{kVpcdPowerOn}, false, {}, "on"},
        {{kVpcdReset}, false, {}, "reset"},
        {{kVpcdGetAtr}, true, {0x3B, 0x00}, "atr"},
        {{0x00, 0xB0}, true, {0x00, 0xB0, 0x90, 0x00}, "apdu"},
        {{0x03}, false, {}, nullptr},
        {{}, false, {}, nullptr},
    };
    for (const Case &c : cases) {
        RecordingCard card;
        // Filled beforehand so that the rows without an answer prove it is emptied and not just
        // left alone.
        Bytes answer{0xEE};
        EXPECT_EQ(HandleVpcdMessage(card, c.message, answer), c.answers);
        EXPECT_EQ(answer, c.answer);
        if (c.event)
            EXPECT_EQ(card.events, std::vector<std::string>{c.event});
        else
            EXPECT_TRUE(card.events.empty());
    }
}

// A stand-in for vpcd: listens on a loopback port, lets the link connect, asks for the ATR and
// sends one APDU, then drops the connection; the link connects again and is stopped.
TEST(VpcdLink, ServesVpcdAndReconnectsAfterADrop)
{
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    // The port stays zero, so the system picks a free one; getsockname below reads it back for the
    // link.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr *>(&address), &size), 0);
    // Listening starts before the link's thread does, so its first connect finds an open port.
    ASSERT_EQ(::listen(server, 2), 0);

    RecordingCard card;
    std::atomic<bool> stop{false};
    VpcdLinkOptions options;
    options.port = ntohs(address.sin_port);
    // The thread works on references to options, card and stop, so all three have to live until
    // the join.
    std::thread link([&] { RunVpcdLink(options, card, stop, nullptr); });

    // Uses EXPECT throughout, because the ASSERT macros return without a value and this lambda
    // returns the body.
    auto exchange = [](int fd, const Bytes &message) {
        Bytes frame;
        EncodeVpcdFrame(message, frame);
        EXPECT_EQ(::send(fd, frame.data(), frame.size(), 0), ssize_t(frame.size()));
        uint8_t head[2];
        EXPECT_EQ(::recv(fd, head, 2, MSG_WAITALL), 2);
        // The parentheses make this a size: a head of 00 02 gives a body of two bytes.
        Bytes body((size_t(head[0]) << 8) | head[1]);
        EXPECT_EQ(::recv(fd, body.data(), body.size(), MSG_WAITALL), ssize_t(body.size()));
        return body;
    };
    int first = ::accept(server, nullptr, nullptr);
    ASSERT_GE(first, 0);
    EXPECT_EQ(exchange(first, {kVpcdGetAtr}), (Bytes{0x3B, 0x00}));
    EXPECT_EQ(exchange(first, {0x80, 0xCA, 0x00, 0x66, 0x00}),
              (Bytes{0x80, 0xCA, 0x00, 0x66, 0x00, 0x90, 0x00}));
    ::close(first);

    // Closing the first connection was the drop; this waits for the link to come back by itself.
    int second = ::accept(server, nullptr, nullptr);
    ASSERT_GE(second, 0);
    EXPECT_EQ(exchange(second, {kVpcdGetAtr}), (Bytes{0x3B, 0x00}));
    // Set while the second connection is still open, so the link has to notice the flag without a
    // drop to wake it.
    stop = true;
    link.join();
    ::close(second);
    ::close(server);
    // The drop powers the card off between the two sessions, while stopping the link adds no
    // second "off".
    EXPECT_EQ(card.events, (std::vector<std::string>{"atr", "apdu", "off", "atr"}));
}

} // namespace
