/*
 * Fixes the behaviour of the conversions between bytes, hex text and integers, and of the counter
 * increment. The raw-buffer functions trust the caller's length, so several tests prefill the
 * output and check what was left alone. The string forms are checked against the same byte values,
 * with their own rules for odd lengths.
 */
#include "util/hex.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Hex, HexToBytesConvertsPairsAndOddTail)
{
    struct
    {
        // An odd last digit becomes the high half of a final byte: "ABC" gives AB C0, and "7"
        // gives 70.
        const char *hex;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"0a1B", {0x0A, 0x1B}},         {"7", {0x70}}, {"ABC", {0xAB, 0xC0}},
        {"ffEe00", {0xFF, 0xEE, 0x00}}, {"", {}},
    };
    for (const auto &c : cases) {
        uint8_t out[8];
        // The longest case yields 3 of the 8 bytes, so the byte after the result is still in the
        // array and must keep this fill.
        std::memset(out, 0xEE, sizeof out);
        HexToBytes(c.hex, static_cast<int>(std::strlen(c.hex)), out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + c.bytes.size()), c.bytes) << c.hex;
        EXPECT_EQ(out[c.bytes.size()], 0xEE) << "wrote past ceil(n/2) bytes for " << c.hex;
    }
}

TEST(Hex, NonHexCharactersFollowTheDigitArithmetic)
{
    // 'G' (0x47) - 7 = 0x40, low bits 0; 'z' (0x7A) - 7 = 0x73, low bits 3; ':' (0x3A) gives A.
    uint8_t out[2] = {};
    HexToBytes("Gz:0", 4, out);
    EXPECT_EQ(out[0], 0x03);
    EXPECT_EQ(out[1], 0xA0);
}

TEST(Hex, StringFormsRefuseOddLength)
{
    uint8_t out[4] = {};
    // HexToBytes accepts the same three digits and pads them; these two forms return null instead.
    EXPECT_EQ(CStringHexToBytes("ABC", out), nullptr);
    EXPECT_EQ(StdStringHexToBytes("ABC", out), nullptr);
    EXPECT_EQ(StdStringHexToBytes("a0B1", out), out);
    EXPECT_EQ(out[0], 0xA0);
    EXPECT_EQ(out[1], 0xB1);
}

TEST(Hex, BytesToHexWritesUpperCaseAndTerminator)
{
    const uint8_t bytes[] = {0x00, 0xFF, 0xab};
    char out[8];
    // With no zero in the buffer, the terminator must come from the call: 2 bytes take 5
    // characters, 3 bytes take 7.
    std::memset(out, 'x', sizeof out);
    BytesToHex(bytes, 2, out);
    EXPECT_STREQ(out, "00FF");
    BytesToHex(bytes, 3, out);
    EXPECT_STREQ(out, "00FFAB");
}

TEST(Hex, BytesToHexOfNothingLeavesBufferUntouched)
{
    const uint8_t bytes[] = {0x12};
    char out[4] = {'x', 'y', 'z', 'w'};
    // For a count of zero or less not even a terminator is written, so the buffer is not a valid
    // string unless the caller made it one.
    BytesToHex(bytes, 0, out);
    BytesToHex(bytes, -3, out);
    EXPECT_EQ(std::string(out, 4), "xyzw");
}

TEST(Hex, StringConversions)
{
    const uint8_t bytes[] = {0x80, 0xca, 0x00};
    // The old content must be replaced, not appended to.
    std::string s = "old";
    EXPECT_EQ(BytesToHexStdString(bytes, 3, s), "80CA00");
    EXPECT_EQ(BytesToHexCString(bytes, 0, s), "");
    EXPECT_EQ(ToHex(bytes), "80CA00");
    EXPECT_EQ(FromHex("80ca0"), (std::vector<uint8_t>{0x80, 0xCA, 0x00}));
    EXPECT_TRUE(FromHex("").empty());
}

TEST(Hex, BytesToIntReadsBigEndianAndSaturates)
{
    struct
    {
        // Bytes are read as unsigned, so FF is 255. 80 00 00 00 is one more than the largest int
        // and stays at 7FFFFFFF instead of turning negative.
        std::vector<uint8_t> bytes;
        int value;
    } cases[] = {
        {{}, 0},
        {{0x01, 0x02}, 0x102},
        {{0x7F, 0xFF, 0xFF, 0xFF}, 0x7FFFFFFF},
        {{0x80, 0x00, 0x00, 0x00}, 0x7FFFFFFF},
        {{0xFF}, 0xFF},
        {{0x00, 0x00, 0x00, 0x2A}, 42},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BytesToInt(c.bytes.data(), static_cast<int>(c.bytes.size())), c.value)
            << ToHex(c.bytes);
}

TEST(Hex, IncrementCounterCarries)
{
    struct
    {
        // The last byte counts first and the carry moves left: 12 FF FF becomes 13 00 00. A
        // counter full of FF wraps to zeros.
        std::vector<uint8_t> before;
        std::vector<uint8_t> after;
    } cases[] = {
        {{0x00, 0xFF}, {0x01, 0x00}},
        {{0xFF, 0xFF}, {0x00, 0x00}},
        {{0x00, 0x01}, {0x00, 0x02}},
        {{0x12, 0xFF, 0xFF}, {0x13, 0x00, 0x00}},
    };
    for (auto &c : cases) {
        IncrementCounter(c.before.data(), static_cast<int>(c.before.size()));
        EXPECT_EQ(c.before, c.after);
    }
    uint8_t untouched[] = {0x05};
    IncrementCounter(untouched, 0);
    EXPECT_EQ(untouched[0], 0x05);
}

} // namespace
