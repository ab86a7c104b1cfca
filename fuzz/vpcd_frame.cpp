// Fuzz target: any byte stream as read from the vpcd connection of quorvane-vicc. The first byte
// sets how the stream is cut into reads; the rest is the stream. Whole messages must come out the
// same however the stream is cut, must frame back to exactly the bytes they were read from, and
// every message goes through the message handler with a card that answers each command.
#include "tools/vicc/vpcd_link.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

class EchoCard : public ViccCard
{
public:
    int controls = 0;
    int commands = 0;
    Bytes Atr() override
    {
        ++controls;
        return {0x3B, 0x80, 0x80, 0x01, 0x01};
    }
    void PowerOn() override { ++controls; }
    void PowerOff() override { ++controls; }
    void Reset() override { ++controls; }
    Bytes Transmit(const Bytes &command) override
    {
        ++commands;
        Bytes answer = command;
        answer.push_back(0x90);
        answer.push_back(0x00);
        return answer;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 0x30000)
        return 0;
    const unsigned cut = data[0];
    const uint8_t *stream = data + 1;
    const size_t length = size - 1;

    // The stream read at once.
    std::vector<Bytes> whole;
    {
        VpcdFrameReader reader;
        reader.Append(stream, length);
        Bytes message;
        while (reader.Next(message))
            whole.push_back(message);
    }

    // The same stream in reads of 1 to 16 bytes, the pattern set by the first byte, with the
    // messages taken after every read as the link does.
    std::vector<Bytes> pieces;
    {
        VpcdFrameReader reader;
        Bytes message;
        size_t at = 0;
        for (unsigned step = 0; at < length; ++step) {
            const size_t n = 1 + ((cut >> (step % 4)) + step) % 16;
            const size_t take = n < length - at ? n : length - at;
            reader.Append(stream + at, take);
            at += take;
            while (reader.Next(message))
                pieces.push_back(message);
        }
    }
    Check(pieces == whole);

    // The messages frame back to the bytes they were read from (an empty message is a zero
    // length, which the encoder refuses to write); what is left over is less than a whole frame.
    size_t consumed = 0;
    Bytes frame;
    for (const Bytes &message : whole) {
        if (message.empty()) {
            Check(!EncodeVpcdFrame(message, frame));
            frame = {0x00, 0x00};
        } else {
            Check(EncodeVpcdFrame(message, frame));
        }
        Check(consumed + frame.size() <= length);
        Check(std::memcmp(stream + consumed, frame.data(), frame.size()) == 0);
        consumed += frame.size();
    }
    const size_t rest = length - consumed;
    if (rest >= 2)
        Check(rest < 2 + ((size_t(stream[consumed]) << 8) | stream[consumed + 1]));

    EchoCard card;
    Bytes answer;
    int expectedCommands = 0;
    for (const Bytes &message : whole) {
        const bool answered = HandleVpcdMessage(card, message, answer);
        Check(answered == !answer.empty());
        if (message.size() > 1) {
            ++expectedCommands;
            Check(answered && answer.size() == message.size() + 2);
            Check(EncodeVpcdFrame(answer, frame) == (answer.size() <= 0xFFFF));
        } else if (message.size() == 1) {
            Check(answered == (message[0] == kVpcdGetAtr));
        } else {
            Check(!answered);
        }
    }
    Check(card.commands == expectedCommands);
    return 0;
}
