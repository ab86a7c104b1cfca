/*
 * Checks two key set record classes by themselves, with no store or file involved. Values go in
 * through setters that give 0 when they accept and 1 when they refuse, and the getters then show
 * what was kept. The refusal tests put a good value in first, so they prove that a refused call
 * leaves the field as it was. Assign is tested on top of this, since it copies field by field and
 * meets the same refusals. The AES variant adds a key length that follows from the length of the
 * key text.
 */
#include "engine/keysets/aes_keyset_store.h"
#include "engine/keysets/keyset_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Byte i of this key is 0x40 + i, so a byte checked by index also shows where it came from. The
// other key mixes lower and upper case.
const std::string kKeyA = "404142434445464748494A4B4C4D4E4F";
const std::string kKeyB = "0123456789abcdef0123456789ABCDEF";

// Takes the getter as a member pointer, so one helper serves the text getters that fill an out
// parameter. It uses EXPECT because gtest's ASSERT macros cannot be used in a function that
// returns a value.
std::string Text(int (KeySetRecord::*getter)(std::string &) const, const KeySetRecord &record)
{
    std::string text;
    EXPECT_EQ((record.*getter)(text), 0);
    return text;
}

TEST(KeySetRecord, NewRecordHasEmptyTexts)
{
    KeySetRecord record;
    EXPECT_EQ(Text(&KeySetRecord::GetName, record), "");
    EXPECT_EQ(Text(&KeySetRecord::GetVersion, record), "");
    EXPECT_EQ(Text(&KeySetRecord::GetMainKeyHex, record), "");
    EXPECT_EQ(Text(&KeySetRecord::GetEncHex, record), "");
    EXPECT_FALSE(record.IsStorable());
}

TEST(KeySetRecord, VersionMustHaveTwoCharacters)
{
    KeySetRecord record;
    EXPECT_EQ(record.SetVersion("FF"), 0);
    EXPECT_EQ(record.SetVersion("1"), 1);
    EXPECT_EQ(record.SetVersion("123"), 1);
    EXPECT_EQ(record.SetVersion(""), 1);
    // Three refusals came after "FF", and none of them cleared or replaced it.
    EXPECT_EQ(Text(&KeySetRecord::GetVersion, record), "FF");
}

TEST(KeySetRecord, RuleAndModeAcceptOnlyTheirValues)
{
    KeySetRecord record;
    std::string name;
    EXPECT_EQ(record.SetRule(1), 0);
    EXPECT_EQ(record.GetRuleName(name), 0);
    EXPECT_EQ(name, "Specify Rule");
    EXPECT_EQ(record.SetRule(2), 1);
    EXPECT_EQ(record.GetRule(), 1u);
    EXPECT_EQ(record.SetRuleText("abc"), 0); // no digits: read as 0
    EXPECT_EQ(record.GetRule(), 0u);
    EXPECT_EQ(record.GetRuleName(name), 0);
    EXPECT_EQ(name, "Disperse Rule");
    // Reading stops at the first character that is no digit, so "1x" counts as 1. The text is
    // converted first and the range is checked on the result, which is why "-1" and "7" are
    // refused.
    EXPECT_EQ(record.SetRuleText("1x"), 0);
    EXPECT_EQ(record.GetRule(), 1u);
    EXPECT_EQ(record.SetRuleText("-1"), 1);
    EXPECT_EQ(record.SetRuleText("7"), 1);

    const struct
    {
        uint32_t mode;
        const char *name;
    } modes[] = {{0, "Not Disperse"}, {1, "CPG202"}, {2, "CPG212"}};
    for (const auto &m : modes) {
        EXPECT_EQ(record.SetDisperseMode(m.mode), 0);
        EXPECT_EQ(record.GetDisperseModeName(name), 0);
        EXPECT_EQ(name, m.name);
    }
    EXPECT_EQ(record.SetDisperseMode(3), 1);
    EXPECT_EQ(record.SetDisperseModeText("9"), 1);
    // The loop left mode 2 behind and the two calls above were refused, so reading 1 afterwards
    // proves that this call stored its value despite the trailing space.
    EXPECT_EQ(record.SetDisperseModeText("1 "), 0);
    EXPECT_EQ(record.GetDisperseMode(), 1u);
}

TEST(KeySetRecord, KeyTextsKeepTheTextAndConvertTheBytes)
{
    KeySetRecord record;
    ASSERT_EQ(record.SetMainKeyHex(kKeyB), 0);
    EXPECT_EQ(Text(&KeySetRecord::GetMainKeyHex, record), kKeyB); // kept as given, lower case too
    const uint8_t expected[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                  0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(std::memcmp(record.GetMainKey(), expected, 16), 0);

    ASSERT_EQ(record.SetEncHex(kKeyA), 0);
    ASSERT_EQ(record.SetMacHex(kKeyB), 0);
    ASSERT_EQ(record.SetDekHex(kKeyA), 0);
    // ENC and MAC get different texts, so a mix-up of the two would show. Bytes 0 and 15 check
    // both ends of the conversion.
    EXPECT_EQ(record.GetEncKey()[0], 0x40);
    EXPECT_EQ(record.GetMacKey()[15], 0xEF);
    EXPECT_EQ(record.GetDekKey()[15], 0x4F);
}

TEST(KeySetRecord, KeyTextsOfWrongLengthOrNotHexAreRefused)
{
    // In order: 31 characters, 33, none, then two texts of the right 32 characters that fail on
    // their content, one ending in "XY" and one with a space in the middle.
    const std::string refused[] = {kKeyA.substr(0, 31), kKeyA + "0", "",
                                   "404142434445464748494A4B4C4D4EXY",
                                   "4041424344454647 8494A4B4C4D4E4F"};
    for (const std::string &text : refused) {
        // A new record for each text keeps one case from hiding a change made by the case before.
        KeySetRecord record;
        ASSERT_EQ(record.SetEncHex(kKeyA), 0);
        ASSERT_EQ(record.SetMainKeyHex(kKeyA), 0);
        EXPECT_EQ(record.SetEncHex(text), 1) << text;
        EXPECT_EQ(record.SetMacHex(text), 1) << text;
        EXPECT_EQ(record.SetDekHex(text), 1) << text;
        EXPECT_EQ(record.SetMainKeyHex(text), 1) << text;
        EXPECT_EQ(Text(&KeySetRecord::GetEncHex, record), kKeyA);
        EXPECT_EQ(Text(&KeySetRecord::GetMainKeyHex, record), kKeyA);
        EXPECT_EQ(record.GetEncKey()[0], 0x40);
    }
}

TEST(KeySetRecord, AssignCopiesTheFieldsOfTheRule)
{
    KeySetRecord specify;
    specify.SetRule(1);
    specify.SetName("Spec");
    specify.SetVersion("01");
    specify.SetEncHex(kKeyA);
    specify.SetMacHex(kKeyB);
    specify.SetDekHex(kKeyA);
    specify.SetMainKeyHex(kKeyB); // not copied for rule 1

    KeySetRecord copy;
    EXPECT_EQ(copy.Assign(specify), 0);
    EXPECT_EQ(copy.Name(), "Spec");
    EXPECT_EQ(copy.GetRule(), 1u);
    EXPECT_EQ(Text(&KeySetRecord::GetMacHex, copy), kKeyB);
    EXPECT_EQ(Text(&KeySetRecord::GetMainKeyHex, copy), "");

    // The rule is not set here, so the record keeps rule 0 from construction. For that rule the
    // main key and the mode are copied and the three single keys are not.
    KeySetRecord disperse;
    disperse.SetName("Main");
    disperse.SetVersion("20");
    disperse.SetMainKeyHex(kKeyA);
    disperse.SetDisperseMode(2);
    KeySetRecord other;
    EXPECT_EQ(other.Assign(disperse), 0);
    EXPECT_EQ(other.GetDisperseMode(), 2u);
    EXPECT_EQ(Text(&KeySetRecord::GetMainKeyHex, other), kKeyA);
    EXPECT_EQ(Text(&KeySetRecord::GetEncHex, other), "");
}

TEST(KeySetRecord, AssignStopsAtARefusedVersion)
{
    KeySetRecord source; // version never set: empty, refused by SetVersion
    source.SetRule(1);
    source.SetName("NoVersion");
    // The target starts with a version of its own to show that a failed Assign is not undone:
    // fields copied before the refusal stay changed, so a caller must not take the target for
    // untouched.
    KeySetRecord target;
    target.SetVersion("05");
    EXPECT_EQ(target.Assign(source), 1);
    EXPECT_EQ(target.GetRule(), 1u);       // set before the refusal
    EXPECT_EQ(target.Name(), "NoVersion"); // set before the refusal
    EXPECT_EQ(target.Version(), "05");     // unchanged
}

TEST(AESKeySetRecord, KeyTextsSetTheKeyLength)
{
    AESKeySetRecord record;
    // Two hex digits make one byte: 64 digits give 32 bytes, 32 give 16 and 48 give 24.
    ASSERT_EQ(record.SetEncHex(std::string(64, 'A')), 0);
    EXPECT_EQ(record.GetKeyLength(), 32u);
    ASSERT_EQ(record.SetMacHex(std::string(32, 'B')), 0);
    EXPECT_EQ(record.GetKeyLength(), 16u); // that of the key set last
    ASSERT_EQ(record.SetDekHex(std::string(48, 'c')), 0);
    EXPECT_EQ(record.GetKeyLength(), 24u);
    // ENC still has its byte 31 although the length is now 24, so setting a shorter key does not
    // cut the ones set earlier.
    EXPECT_EQ(record.GetEncKey()[31], 0xAA);
    EXPECT_EQ(record.GetMacKey()[15], 0xBB);
    EXPECT_EQ(record.GetDekKey()[23], 0xCC);
}

TEST(AESKeySetRecord, RefusedKeyTextsChangeNothing)
{
    // 40 and 66 digits are whole bytes, 20 and 33, but no AES key length. 31 digits end in half a
    // byte, and the last text has 32 characters with one that is not hex.
    const std::string refused[] = {std::string(40, '1'), std::string(31, '1'), "",
                                   std::string(66, '1'), std::string(31, '1') + "G"};
    for (const std::string &text : refused) {
        AESKeySetRecord record;
        ASSERT_EQ(record.SetEncHex(std::string(32, '1')), 0);
        EXPECT_EQ(record.SetEncHex(text), 1) << text;
        EXPECT_EQ(record.SetMacHex(text), 1) << text;
        EXPECT_EQ(record.SetDekHex(text), 1) << text;
        std::string enc;
        record.GetEncHex(enc);
        EXPECT_EQ(enc, std::string(32, '1'));
        EXPECT_EQ(record.GetKeyLength(), 16u);
    }
}

TEST(AESKeySetRecord, VersionValueIsReadAsHex)
{
    // Reading ends at the first character that is not a hex digit: "1G" gives 1 and "zz" gives 0.
    // A result of 0 therefore cannot tell "00" from unreadable text.
    const struct
    {
        const char *text;
        int value;
    } cases[] = {{"FF", 255}, {"30", 48}, {"0a", 10}, {"1G", 1}, {"zz", 0}, {"", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(AESKeySetRecord::GetVersionValue(c.text), c.value) << c.text;
    AESKeySetRecord record;
    ASSERT_EQ(record.SetVersion("3"), 1);
    ASSERT_EQ(record.SetVersion("7F"), 0);
    EXPECT_EQ(record.GetVersionValue(), 0x7F);
}

TEST(AESKeySetRecord, AssignKeepsTheKeyLengthOfTheOther)
{
    AESKeySetRecord source;
    source.SetName("Dev");
    source.SetVersion("30");
    source.SetEncHex(std::string(48, '1'));
    source.SetMacHex(std::string(48, '2'));
    source.SetDekHex(std::string(48, '3'));
    AESKeySetRecord copy;
    EXPECT_EQ(copy.Assign(source), 0);
    EXPECT_EQ(copy.GetKeyLength(), 24u);
    EXPECT_TRUE(copy.IsStorable());

    AESKeySetRecord noKeys; // texts refused by the setters, length still copied
    noKeys.SetName("Empty");
    noKeys.SetVersion("01");
    noKeys.SetKeyLength(16);
    // Assign gives 0 although no key text was taken over, so its result says nothing about the
    // keys. The copy now mixes the new name, version and length with its old 48-digit texts.
    EXPECT_EQ(copy.Assign(noKeys), 0);
    EXPECT_EQ(copy.GetKeyLength(), 16u);
    std::string enc;
    copy.GetEncHex(enc);
    EXPECT_EQ(enc, std::string(48, '1'));
    EXPECT_FALSE(copy.IsStorable()); // 16-byte length over 24-byte texts
}

} // namespace
