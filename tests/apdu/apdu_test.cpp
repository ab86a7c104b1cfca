/*
 * Checks the value type for one command of up to 255 bytes, which keeps its hex text beside the
 * bytes, and the list that stores up to 1000 of them. The cases enter data as text or as bytes and
 * read both forms back, so a setter that updates just one of them fails. Refused input must return
 * 1 and leave the earlier content as it was. Each test builds its own objects, so the tests share
 * no state and can run in any order.
 */
#include "engine/apdu/apdu.h"

#include "util/hex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Copies count bytes from the start of the buffer without looking at GetLength, because an odd
// last digit lies in the byte after the counted ones.
std::vector<uint8_t> BytesOf(const Apdu &apdu, size_t count)
{
    return std::vector<uint8_t>(apdu.GetBytes(), apdu.GetBytes() + count);
}

TEST(Apdu, NewApduIsEmpty)
{
    Apdu apdu;
    EXPECT_EQ(apdu.GetLength(), 0u);
    EXPECT_STREQ(apdu.GetHex(), "");
}

TEST(Apdu, SetHexKeepsTextAndCountsWholeBytes)
{
    struct
    {
        const char *hex;
        uint32_t length;
        std::vector<uint8_t> bytes; // including an odd digit's extra byte
    } cases[] = {
        {"80ca00cf00", 5, {0x80, 0xCA, 0x00, 0xCF, 0x00}},
        {"00A4047", 3, {0x00, 0xA4, 0x04, 0x70}}, // the odd digit fills a fourth byte
        {"", 0, {}},
        {"9", 0, {0x90}},
    };
    for (const auto &c : cases) {
        Apdu apdu;
        EXPECT_EQ(apdu.SetHex(c.hex), 0) << c.hex;
        EXPECT_EQ(apdu.GetLength(), c.length) << c.hex;
        EXPECT_EQ(BytesOf(apdu, c.bytes.size()), c.bytes) << c.hex;
        EXPECT_STREQ(apdu.GetHex(), c.hex);
    }
}

TEST(Apdu, SetHexAcceptsExactly510Digits)
{
    std::string hex(510, 'F');
    Apdu apdu;
    ASSERT_EQ(apdu.SetHex(hex.c_str()), 0);
    EXPECT_EQ(apdu.GetLength(), 255u);
    EXPECT_EQ(apdu.GetBytes()[254], 0xFF);
    EXPECT_EQ(apdu.GetHex(), hex);

    // 509 digits make 254 whole bytes; the last digit becomes the high half of the byte at index
    // 254, so 'a' reads back as 0xA0.
    std::string odd(509, 'a');
    ASSERT_EQ(apdu.SetHex(odd.c_str()), 0);
    EXPECT_EQ(apdu.GetLength(), 254u);
    EXPECT_EQ(apdu.GetBytes()[254], 0xA0);
}

TEST(Apdu, TooLongInputIsRefusedAndChangesNothing)
{
    Apdu apdu;
    ASSERT_EQ(apdu.SetHex("00A40400"), 0);
    for (size_t digits : {511u, 512u, 2000u}) {
        std::string hex(digits, '1');
        EXPECT_EQ(apdu.SetHex(hex.c_str()), 1) << digits;
    }
    std::vector<uint8_t> big(300, 0x22);
    for (uint32_t length : {256u, 300u}) {
        EXPECT_EQ(apdu.SetBytes(big.data(), length), 1) << length;
    }
    EXPECT_EQ(apdu.SetHex(nullptr), 1);
    EXPECT_EQ(apdu.GetLength(), 4u);
    EXPECT_STREQ(apdu.GetHex(), "00A40400");
    EXPECT_EQ(BytesOf(apdu, 4), (std::vector<uint8_t>{0x00, 0xA4, 0x04, 0x00}));
}

TEST(Apdu, SetBytesRebuildsUpperCaseText)
{
    const uint8_t bytes[] = {0x00, 0xa4, 0x04};
    Apdu apdu;
    // The longer text goes in first, so digits left over from it would show if the three new bytes
    // did not end the text at six.
    ASSERT_EQ(apdu.SetHex("ffffffffffff"), 0);
    ASSERT_EQ(apdu.SetBytes(bytes, 3), 0);
    EXPECT_EQ(apdu.GetLength(), 3u);
    EXPECT_STREQ(apdu.GetHex(), "00A404");

    std::vector<uint8_t> full(255, 0xAB);
    ASSERT_EQ(apdu.SetBytes(full.data(), 255), 0);
    EXPECT_EQ(apdu.GetLength(), 255u);
    EXPECT_EQ(std::strlen(apdu.GetHex()), 510u);

    ASSERT_EQ(apdu.SetBytes(nullptr, 0), 0);
    EXPECT_EQ(apdu.GetLength(), 0u);
    EXPECT_STREQ(apdu.GetHex(), "");
}

TEST(Apdu, CopiesAreIndependentValues)
{
    Apdu a;
    ASSERT_EQ(a.SetHex("0102"), 0);
    Apdu b = a;
    ASSERT_EQ(a.SetHex("0304"), 0);
    EXPECT_STREQ(b.GetHex(), "0102");
    EXPECT_EQ(b.GetBytes()[1], 0x02);
}

TEST(ApduList, HoldsAtMost1000)
{
    ApduList list;
    uint8_t bytes[2] = {};
    for (int i = 0; i < ApduList::kCapacity; ++i) {
        // The index is stored high byte first, which makes the entry's text its position in hex:
        // 999 is 0x03E7, checked below as "03E7".
        bytes[0] = static_cast<uint8_t>(i >> 8);
        bytes[1] = static_cast<uint8_t>(i);
        ASSERT_EQ(list.Add(bytes, 2), 0) << i;
    }
    EXPECT_EQ(list.Add(bytes, 2), 1);
    Apdu extra;
    extra.SetHex("AA");
    EXPECT_EQ(list.AddApdu(extra), 1);
    EXPECT_EQ(list.GetCount(), 1000);

    Apdu out;
    EXPECT_EQ(&list.GetAt(out, 999), &out);
    EXPECT_STREQ(out.GetHex(), "03E7");
    EXPECT_STREQ(list.At(0).GetHex(), "0000");
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(ApduList, AddRefusesOversizedAndUpperCasesText)
{
    ApduList list;
    std::vector<uint8_t> big(256, 0x01);
    EXPECT_EQ(list.Add(big.data(), 256), 1);
    EXPECT_EQ(list.GetCount(), 0);

    Apdu apdu;
    // SetHex keeps the case it is given, so the upper case read back from the list shows that the
    // list rebuilt the text.
    ASSERT_EQ(apdu.SetHex("80e60200"), 0);
    EXPECT_EQ(list.AddApdu(apdu), 0);
    Apdu out;
    list.GetAt(out, 0);
    EXPECT_STREQ(out.GetHex(), "80E60200");
    EXPECT_EQ(out.GetLength(), 4u);
}

TEST(ApduList, GetAtOutsideTheListLeavesOutAlone)
{
    ApduList list;
    Apdu out;
    out.SetHex("1234");
    list.GetAt(out, 0);
    list.GetAt(out, -1);
    EXPECT_STREQ(out.GetHex(), "1234");
}

} // namespace
