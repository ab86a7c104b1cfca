/*
 * Covers the text helpers: BER length encoding, number parsing, character checks, erasing,
 * formatting and map searches. Their return values follow different conventions: several use 0 for
 * success or a match, others return an index, a count or the parsed number. Each test therefore
 * pins the exact value rather than its truth, and also what happens to outputs when nothing is
 * found.
 */
#include "util/hex.h"
#include "util/text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Ber, EncodesMinimalDefiniteLengths)
{
    struct
    {
        // Lengths up to 127 are a single byte. Above that the first byte is 80 plus the number of
        // length bytes that follow, so 256 becomes 82 01 00.
        uint32_t n;
        std::vector<uint8_t> encoded;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x80}},
        {255, {0x81, 0xFF}},
        {256, {0x82, 0x01, 0x00}},
        {0xFFFF, {0x82, 0xFF, 0xFF}},
        {65536, {0x83, 0x01, 0x00, 0x00}},
        {0x1000000, {0x84, 0x01, 0x00, 0x00, 0x00}},
        {0xFFFFFFFF, {0x84, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto &c : cases) {
        // The longest form is 84 and four length bytes.
        uint8_t out[5] = {};
        int count = -1;
        EXPECT_EQ(EncodeBerLength(c.n, out, &count), 0);
        EXPECT_EQ(std::vector<uint8_t>(out, out + count), c.encoded) << c.n;
        // The size function must agree with the encoder, or space reserved by one would not fit
        // the other.
        EXPECT_EQ(BerLengthSize(c.n), static_cast<int>(c.encoded.size())) << c.n;
    }
}

TEST(Numbers, DecimalAndHexParsing)
{
    struct
    {
        // Parsing stops at the first character that is no digit of the base: "12ab" is 12 in
        // decimal but 12AB in hex. Text without a leading digit gives 0, the same as a real zero;
        // -1 reports excess length.
        const char *text;
        int decimal;
        int hex;
    } cases[] = {
        {"12ab", 12, 0x12AB},
        {"", 0, 0},
        {"xyz", 0, 0},
        {"000000000042", 42, 0x42},      // 12 characters: still read
        {"0000000000042", -1, -1},       // 13 characters: refused
        {"FFFFFFFFFFFF", 0, 0x7FFFFFFF}, // saturated
        {"7fffffff", 7, 0x7FFFFFFF},
        {"10", 10, 16},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CStringToDecimal(c.text), c.decimal) << c.text;
        EXPECT_EQ(CStringHexToInt(c.text), c.hex) << c.text;
    }
}

TEST(Numbers, CharacterClassChecks)
{
    struct
    {
        // 0 means that every character belongs to the class, 1 that some character does not, and
        // -1 that the text is empty. Used as a truth value the result reads backwards.
        const char *text;
        int hex;
        int decimal;
    } cases[] = {
        {"", -1, -1},   {"0123456789", 0, 0}, {"abcdefABCDEF", 0, 1},
        {"12 3", 1, 1}, {"0x12", 1, 1},       {"G", 1, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IsHexString(c.text), c.hex) << c.text;
        EXPECT_EQ(IsHexCString(c.text), c.hex) << c.text;
        EXPECT_EQ(IsDecimalString(c.text), c.decimal) << c.text;
    }
}

TEST(Text, StrToUpperTouchesOnlyLetters)
{
    // The last byte is outside ASCII and must come through unchanged.
    char text[] = "a0z-Bq\xE9";
    StrToUpper(text);
    EXPECT_STREQ(text, "A0Z-BQ\xE9");
}

TEST(Text, EraseAllRemovesJoinedOccurrences)
{
    struct
    {
        std::string text;
        std::string pattern;
        std::string result;
    } cases[] = {
        {"a\tb\t\tc", "\t", "abc"},
        {"aabb", "ab", ""}, // removing the middle "ab" brings a second one together
        {"xyz", "q", "xyz"},
        {"", "a", ""},
    };
    // Not const, because EraseAll edits the text of the case itself.
    for (auto &c : cases) {
        EraseAll(c.text, c.pattern);
        EXPECT_EQ(c.text, c.result);
    }
}

TEST(Text, EraseAllInPlaceClearsTheOldTail)
{
    char text[] = "put\t'a'\t";
    EraseAllInPlace(text, "\t");
    EXPECT_STREQ(text, "put'a'");
    // The 8 characters shrink to 6, with the terminator at index 6. Index 7 held the last tab and
    // must be cleared too.
    EXPECT_EQ(text[7], '\0');
}

TEST(Text, FindStringIndex)
{
    std::vector<std::string> list = {"a", "b", "a"};
    // With duplicates the lowest index wins.
    EXPECT_EQ(FindStringIndex(list, "a"), 0);
    EXPECT_EQ(FindStringIndex(list, "b"), 1);
    EXPECT_EQ(FindStringIndex(list, "c"), -1);
    EXPECT_EQ(FindStringIndex({}, "a"), -1);
}

TEST(Text, FormatStdStringCutsAt1023)
{
    std::string out;
    EXPECT_EQ(FormatStdString(out, "%d-%s", 7, "x"), "7-x");
    std::string longText(2000, 'z');
    // 2000 characters are cut to 1023, and the earlier "7-x" is replaced rather than extended.
    FormatStdString(out, "%s", longText.c_str());
    EXPECT_EQ(out, std::string(1023, 'z'));
}

TEST(Text, DateAndTimeTexts)
{
    // The text grows in place from 8 to 10 characters, so the buffer needs 11 with the terminator;
    // the time grows from 6 to 8 and needs 9.
    char date[11] = "20171229";
    FormatDateText(date);
    EXPECT_STREQ(date, "2017-12-29");
    char time[9] = "090503";
    FormatTimeText(time);
    EXPECT_STREQ(time, "09:05:03");
}

TEST(Maps, JoinFindAndHasKey)
{
    std::map<std::string, std::string> map = {{"b", "2"}, {"a", "1"}, {"c", "2"}};
    std::string out = "x|";
    EXPECT_EQ(JoinMap(map, "-", "|", out), 0);
    EXPECT_EQ(out, "x|a-1|b-2|c-2|"); // appended, in byte-wise key order

    std::string key = "unchanged";
    // Both b and c hold "2"; the first in key order is returned. 0 means found and 1 not found, in
    // which case the key is left alone.
    EXPECT_EQ(FindMapKeyByValue(map, "2", key), 0);
    EXPECT_EQ(key, "b");
    key = "unchanged";
    EXPECT_EQ(FindMapKeyByValue(map, "9", key), 1);
    EXPECT_EQ(key, "unchanged");

    // Here too 0 means present, and the comparison is case-sensitive.
    EXPECT_EQ(MapHasKey(map, "a"), 0);
    EXPECT_EQ(MapHasKey(map, "A"), 1);
}

} // namespace
