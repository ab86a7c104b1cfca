/*
 * Checks BerTlvList by turning hex text into bytes, parsing them and comparing the resulting
 * entries as hex again. Parse answers 0 when the whole input was taken, 1 when there was none, -1
 * when it is malformed and 3 when the list or its value store is full. Entries completed before a
 * failure stay in the list, so several tests check both the result and the count. The last test
 * covers the static number conversions, which need no list.
 */
#include "engine/tlv/tlv_list.h"

#include "util/hex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(std::string hex)
{
    // The blanks are there for readability and are removed so that FromHex gets digits only; the
    // parameter is a copy for this reason.
    std::erase(hex, ' ');
    return FromHex(hex);
}

std::string Value(const BerTlvEntry &entry)
{
    return ToHex({entry.value, entry.valueLength});
}

std::string Tag(const BerTlvEntry &entry)
{
    return ToHex({entry.tag.data(), entry.tagLength});
}

int Parse(BerTlvList &list, const std::vector<uint8_t> &bytes)
{
    return list.Parse(bytes.data(), static_cast<int>(bytes.size()));
}

TEST(BerTlvList, ConstructedValueParsesAgain)
{
    BerTlvList outer;
    ASSERT_EQ(Parse(outer, Bytes("6F 05 84 03 A0 00 01")), 0);
    ASSERT_EQ(outer.GetCount(), 1);
    const BerTlvEntry *fci = outer.GetEntry(0);
    EXPECT_EQ(Tag(*fci), "6F");
    EXPECT_EQ(fci->valueLength, 5u);

    BerTlvList inner;
    // The bytes given to outer were a temporary that is gone by now, so this relies on the entry's
    // value not pointing into them. The five bytes of 6F are parsed as a list of their own: tag
    // 84, length 3, value A0 00 01.
    ASSERT_EQ(inner.Parse(fci->value, static_cast<int>(fci->valueLength)), 0);
    const uint8_t tag84[] = {0x84};
    uint32_t n = 0;
    const uint8_t *aid = inner.FindValueByTag(tag84, 1, &n);
    ASSERT_NE(aid, nullptr);
    EXPECT_EQ(ToHex({aid, n}), "A00001");
}

struct EntryCase
{
    const char *input;
    const char *tag;
    const char *lengthField;
    const char *value;
};

TEST(BerTlvList, SingleEntryForms)
{
    // In 9F and 5F the low five bits are all set, which announces further tag bytes; 81 has its
    // top bit set, so that tag runs on to 20. The length field is kept as written, so "8101" stays
    // distinct from "01" although both mean one byte.
    const EntryCase cases[] = {
        {"9F 70 01 07", "9F70", "01", "07"},
        {"4F 00", "4F", "00", ""},
        {"4F 81 01 AA", "4F", "8101", "AA"},
        {"5F 81 20 02 01 02", "5F8120", "02", "0102"},
    };
    for (const EntryCase &c : cases) {
        BerTlvList list;
        ASSERT_EQ(Parse(list, Bytes(c.input)), 0) << c.input;
        ASSERT_EQ(list.GetCount(), 1) << c.input;
        const BerTlvEntry *e = list.GetEntry(0);
        EXPECT_EQ(Tag(*e), c.tag) << c.input;
        EXPECT_EQ(ToHex({e->rawLength.data(), e->lengthFieldLength}), c.lengthField) << c.input;
        EXPECT_EQ(Value(*e), c.value) << c.input;
    }
}

TEST(BerTlvList, FillerRunBecomesTagZeroEntry)
{
    BerTlvList list;
    ASSERT_EQ(Parse(list, Bytes("00 00 FF 4F 01 01")), 0);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(Tag(*list.GetEntry(0)), "00");
    // The run of 00 and FF bytes ahead of a tag is gathered into one entry. Its value is the run
    // itself, so no input byte is lost.
    EXPECT_EQ(Value(*list.GetEntry(0)), "0000FF");
    EXPECT_EQ(Tag(*list.GetEntry(1)), "4F");
    EXPECT_EQ(Value(*list.GetEntry(1)), "01");
}

TEST(BerTlvList, LongValueKeepsItsFullLength)
{
    // 82 announces two length bytes, and 01 2C is 256 + 44 = 300, more than a single byte could
    // hold.
    std::vector<uint8_t> input = Bytes("C0 82 01 2C");
    input.resize(input.size() + 300, 0x5A);
    BerTlvList list;
    ASSERT_EQ(Parse(list, input), 0);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetEntry(0)->valueLength, 300u);
    EXPECT_EQ(list.GetEntry(0)->value[299], 0x5A);
}

struct FailureCase
{
    const char *input;
    int result;
    // Entries completed before the parser gave up; they remain readable after a result of -1.
    int entriesKept;
};

TEST(BerTlvList, RefusesMalformedInput)
{
    const FailureCase cases[] = {
        {"4F 05 A0 00", -1, 0},             // value longer than the input
        {"4F", -1, 0},                      // ends before the length
        {"9F", -1, 0},                      // multi-byte tag starts on the last byte
        {"9F 81", -1, 0},                   // tag never ends
        {"5F 81 82 83 84 01 00", -1, 0},    // tag longer than four bytes
        {"4F 80 00", -1, 0},                // indefinite length
        {"4F 85 00 00 00 00 01 AA", -1, 0}, // more than four length bytes
        {"4F 82 01", -1, 0},                // length field runs past the input
        {"4F 84 FF FF FF FF AA", -1, 0},    // huge length, not cut to fewer bits
        {"4F 01 AA 84 03 01", -1, 1},       // the entry before the failure stays
    };
    for (const FailureCase &c : cases) {
        BerTlvList list;
        EXPECT_EQ(Parse(list, Bytes(c.input)), c.result) << c.input;
        EXPECT_EQ(list.GetCount(), c.entriesKept) << c.input;
    }
}

TEST(BerTlvList, EmptyInputReturnsOne)
{
    BerTlvList list;
    // A length of zero or less returns 1 whatever the pointer is, which keeps "nothing to parse"
    // apart from malformed input.
    EXPECT_EQ(list.Parse(nullptr, 0), 1);
    const uint8_t b = 0x4F;
    EXPECT_EQ(list.Parse(&b, 0), 1);
    EXPECT_EQ(list.Parse(&b, -5), 1);
}

TEST(BerTlvList, StopsAtHundredEntries)
{
    std::vector<uint8_t> input;
    for (int i = 0; i < 101; ++i) {
        input.push_back(0x4F);
        input.push_back(0x00);
    }
    BerTlvList list;
    // The 101st object finds the list full, which gives 3 and leaves the first 100 readable.
    EXPECT_EQ(Parse(list, input), 3);
    EXPECT_EQ(list.GetCount(), 100);

    // Two bytes per object make 200 bytes exactly 100 objects. Filling the list to the brim is a
    // success; only input beyond it gives 3.
    input.resize(200);
    EXPECT_EQ(Parse(list, input), 0);
    EXPECT_EQ(list.GetCount(), 100);
}

TEST(BerTlvList, StoreHoldsTenThousandTwoHundredFortyValueBytes)
{
    // 6 objects of 2000 bytes: the sixth no longer fits the store.
    std::vector<uint8_t> input;
    // 07 D0 is 2000. Five values take 10000 of the 10240 bytes and the sixth would need 12000, so
    // it is left out whole and not cut short.
    for (int i = 0; i < 6; ++i) {
        const std::vector<uint8_t> head = Bytes("C0 82 07 D0");
        input.insert(input.end(), head.begin(), head.end());
        input.resize(input.size() + 2000, 0x11);
    }
    BerTlvList list;
    EXPECT_EQ(Parse(list, input), 3);
    EXPECT_EQ(list.GetCount(), 5);
}

TEST(BerTlvList, ParseReplacesEarlierContent)
{
    BerTlvList list;
    ASSERT_EQ(Parse(list, Bytes("4F 01 01 50 01 02")), 0);
    ASSERT_EQ(Parse(list, Bytes("9F 70 01 07")), 0);
    EXPECT_EQ(list.GetCount(), 1);
    // Index 1 was valid after the first parse and is null now, so old entries do not linger. A
    // negative index gives null too.
    EXPECT_EQ(list.GetEntry(1), nullptr);
    EXPECT_EQ(list.GetEntry(-1), nullptr);
}

TEST(BerTlvList, FindComparesTheGivenTagLength)
{
    BerTlvList list;
    ASSERT_EQ(Parse(list, Bytes("4F 01 01 9F 70 01 07 C5 00")), 0);
    const uint8_t t9f[] = {0x9F};
    const uint8_t t9f70[] = {0x9F, 0x70};
    const uint8_t t9f71[] = {0x9F, 0x71};
    const uint8_t tc5[] = {0xC5};
    const uint8_t t84[] = {0x84};
    // Starts at a value that no entry has, so that a length left unwritten would show.
    uint32_t n = 99;
    // Only the given number of tag bytes is compared, so the single byte 9F finds the entry 9F70.
    // A caller that wants an exact match must pass the full tag length.
    ASSERT_NE(list.FindValueByTag(t9f, 1), nullptr);
    EXPECT_EQ(list.FindValueByTag(t9f70, 2, &n)[0], 0x07);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(list.FindValueByTag(t9f71, 2), nullptr);
    EXPECT_EQ(list.FindValueByTag(t84, 1), nullptr);
    ASSERT_NE(list.FindValueByTag(tc5, 1, &n), nullptr); // empty value is found, not null
    EXPECT_EQ(n, 0u);
}

TEST(BerTlvList, NumberConversions)
{
    const uint8_t b[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
    EXPECT_EQ(BerTlvList::BytesToUInt(b, 1), 0x12);
    EXPECT_EQ(BerTlvList::BytesToUInt(b, 4), 0x12345678);
    // One to four bytes are accepted, most significant first; other lengths give -1. The result is
    // wider than 32 bits, so FFFFFFFF below comes out as a positive number and cannot be mistaken
    // for that -1.
    EXPECT_EQ(BerTlvList::BytesToUInt(b, 0), -1);
    EXPECT_EQ(BerTlvList::BytesToUInt(b, 5), -1);
    const uint8_t ff[] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(BerTlvList::BytesToUInt(ff, 4), 0xFFFFFFFFll);

    struct
    {
        uint32_t value;
        const char *bytes;
    } cases[] = {
        {0, ""}, {0x7F, "7F"}, {0x100, "0100"}, {0xFFFFFF, "FFFFFF"}, {0x1000000, "01000000"}};
    for (const auto &c : cases) {
        // Four bytes are the most a 32-bit value needs. Leading zero bytes are left out, so 0x100
        // gives 01 00 and a count of 2, while 0 writes nothing and gives a count of 0.
        uint8_t out[4] = {};
        const int n = BerTlvList::UIntToBytes(out, c.value);
        EXPECT_EQ(ToHex({out, static_cast<size_t>(n)}), c.bytes) << c.value;
    }
}

} // namespace
