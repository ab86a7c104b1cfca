/*
 * Drives the tag-length-value list in both directions: elements added by identifier are serialized
 * and compared as hex, and byte strings are parsed and looked up by identifier. Return codes
 * matter as much as bytes, so truncated input, an empty list and a full list are covered too. For
 * enciphered fields one small owner class plays both the request and the answer side, with a
 * transformation simple enough to follow by hand.
 */
#include "server/wire/tlv_codec.h"
#include "wire_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Gives "refused" when Serialize fails, so the failure shows up as a plain text mismatch in the
// caller's comparison.
std::string Written(TlvList &list, int flag = 1)
{
    if (list.Serialize(flag) != 0)
        return "refused";
    return ToHex(list.GetBuffer());
}

TEST(TlvCodec, WritesInAscendingIdentifierOrderWithTheirTagForms)
{
    TlvList list;
    ASSERT_EQ(list.AddElement(0x300B, H("AA")), 0);
    ASSERT_EQ(list.AddElement(0x0001, H("BB")), 0);
    ASSERT_EQ(list.AddElement(0xB00A, H("CC")), 0);
    // 0xB00A is written before 0x300B although its number is larger: the order disregards the top
    // bit and compares 0x300A with 0x300B. Two-byte tags carry 0x40 in their first byte, which
    // turns 30 0B into 70 0B and B0 0A into F0 0A.
    EXPECT_EQ(Written(list), "0101BBF00A01CC700B01AA");

    TlvList twice;
    twice.AddElement(0x05, H("01"));
    twice.AddElement(0x05, H("02"));
    EXPECT_EQ(Written(twice), "050102") << "an identifier added twice keeps its last element";

    TlvList misc;
    misc.AddElement(0x0101, H(""));
    misc.AddElement(0x02, Bytes(128, 0x33));
    // 128 no longer fits the one-byte length form, so 81 announces one length byte and 80 holds
    // the value.
    EXPECT_EQ(Written(misc).substr(0, 6), "028180");
    // Skips the 6 digits of tag and length and the 256 digits of the 128 value bytes.
    EXPECT_EQ(Written(misc).substr(6 + 256), "410100") << "0x0101 is written 41 01, empty as 00";
    EXPECT_NE(misc.Find(0x0101), nullptr);
    EXPECT_EQ(misc.Find(0x01), nullptr) << "a two-byte tag never equals a one-byte one";

    TlvList empty;
    EXPECT_EQ(empty.Serialize(1), 3);
}

TEST(TlvCodec, ParseEdgeCases)
{
    struct Case
    {
        const char *name;
        const char *hex;
        int rc;
        uint32_t find;     // identifier looked up after parsing (0xFFFF none)
        const char *value; // its value
    };
    // Code 2 stands for input that ends too early or has an unusable length. Lookup works across
    // the enciphered mark in both directions: F0 25 is found as 0x3025 and 70 25 as 0xB025.
    const Case cases[] = {
        {"length 81 80", "02 81 80", 2, 0xFFFF, ""}, // announces 128 bytes, none follow
        {"enciphered tag without owner", "F0 25 02 AB CD", 0, 0x3025, "ABCD"},
        {"found by its enciphered name", "70 25 01 11", 0, 0xB025, "11"},
        {"ends inside a tag", "70", 2, 0xFFFF, ""},
        {"ends inside a length", "01 82 00", 2, 0xFFFF, ""},
        {"ends inside a value", "01 03 AA BB", 2, 0xFFFF, ""},
        {"five length bytes", "01 85 00 00 00 00 01 AA", 2, 0xFFFF, ""},
        {"four length bytes", "01 84 00 00 00 01 AA", 0, 0x01, "AA"},
        {"zero-length value", "03 00", 0, 0x03, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TlvList list;
        const Bytes in = H(c.hex);
        EXPECT_EQ(list.Parse(in), c.rc);
        if (c.find != 0xFFFF) {
            const TlvElement *e = list.Find(c.find);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(ToHex(e->value), c.value);
        }
    }
    Bytes long128 = H("02 81 80");
    long128.resize(3 + 128, 0x5A);
    TlvList a, b;
    ASSERT_EQ(a.Parse(long128), 0);
    // 82 00 80 spells 128 in two length bytes where one would do, and reading accepts it like 81
    // 80.
    Bytes nonMinimal = H("02 82 00 80");
    nonMinimal.resize(4 + 128, 0x5A);
    ASSERT_EQ(b.Parse(nonMinimal), 0);
    EXPECT_EQ(a.Find(2)->value.size(), 128u);
    EXPECT_EQ(b.Find(2)->value.size(), 128u);
}

TEST(TlvCodec, KeepsTheFirstHundredOfMoreElements)
{
    Bytes in;
    for (int i = 0; i < 101; ++i) {
        // Identifiers repeat after 63 elements, yet 100 are counted below, so parsing does not
        // merge duplicates.
        in.push_back(uint8_t(i % 0x3F));
        in.push_back(1);
        in.push_back(uint8_t(i));
    }
    TlvList list;
    EXPECT_EQ(list.Parse(in), 0);
    EXPECT_EQ(list.GetCount(), 100);
    EXPECT_EQ(list.At(99).value[0], 99);
    // The kept input is the whole of it, including the element beyond the limit.
    EXPECT_EQ(list.GetInput(), in);
    TlvList full;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(full.AddElement(uint32_t(i % 0x3F), H("00")), 0);
    // 0x01 is already in the list, yet the add is refused: duplicates take up places until the
    // list is written.
    EXPECT_EQ(full.AddElement(0x01, H("00")), 1);
}

TEST(TlvCodec, TruncatedAtEveryPositionIsRefusedOrReadsWholeElements)
{
    TlvList list;
    list.AddElement(0x01, H("0102"));
    list.AddElement(0xB000, Bytes(200, 0x44));
    list.AddElement(0x0101, H("20261224183000"));
    ASSERT_EQ(list.Serialize(1), 0);
    const Bytes whole = list.GetBuffer();
    // The element boundaries: only there does a cut list parse.
    const std::vector<size_t> boundaries = {0, 4, 4 + 10, whole.size()}; // 01, 41 01, F0 00
    for (size_t n = 0; n <= whole.size(); ++n) {
        TlvList cut;
        const int rc = cut.Parse(whole.data(), n);
        const bool boundary =
            std::find(boundaries.begin(), boundaries.end(), n) != boundaries.end();
        EXPECT_EQ(rc, boundary ? 0 : 2) << n;
    }
}

// Enciphers by reversing the bytes and adding one; deciphers back.
class ReversingOwner : public ReqBaseInterface, public RspBaseInterface
{
public:
    int PackAndSign() override { return 0; }
    // Has to agree with Encipher, which adds one marker byte to the reversed input.
    size_t EncipheredLength(size_t length) override { return length + 1; }
    int Encipher(std::span<const uint8_t> in, std::vector<uint8_t> &out) override
    {
        out.assign(in.rbegin(), in.rend());
        out.push_back(0xEE);
        return 0;
    }
    int ParseAnswerFields() override { return 0; }
    int Verify() override { return 0; }
    int Decipher(std::span<const uint8_t> in, std::vector<uint8_t> &out) override
    {
        // The empty check comes first because back() on an empty span is undefined. Code 7 differs
        // from the list's own 2, so a test can tell whose code came back.
        if (in.empty() || in.back() != 0xEE)
            return 7;
        out.assign(in.rbegin() + 1, in.rend());
        return 0;
    }
};

TEST(TlvCodec, OwnersEncipherMarkedFieldsAndKeepBothFormsOnReading)
{
    ReversingOwner owner;
    TlvList out;
    out.SetOwners(&owner, nullptr);
    out.AddElement(0x3001, H("0103"));
    out.AddElement(0xB000, H("010203"));
    out.AddElement(0xB025, H(""));
    // 010203 becomes 030201 plus EE, four bytes. 0x3001 lacks the top bit and stays plain, and the
    // empty 0xB025 is written with length 00, without a marker.
    EXPECT_EQ(Written(out), "F00004030201EE7001020103F02500");
    TlvList in;
    in.SetOwners(&owner, &owner);
    ASSERT_EQ(in.Parse(out.GetBuffer()), 0);
    EXPECT_EQ(ToHex(in.Find(0x3000)->value), "010203");
    EXPECT_EQ(ToHex(in.Find(0x3000)->raw), "030201EE");
    EXPECT_EQ(Written(in, 0), "F00004030201EE7001020103F02500")
        << "flag 0 writes the bytes as received";
    TlvList bad;
    bad.SetOwners(nullptr, &owner);
    // The last byte is 02 and not the marker EE, so Decipher refuses it.
    EXPECT_EQ(bad.Parse(H("F0 00 02 01 02")), 7) << "the owner's code passes through";
}

} // namespace
