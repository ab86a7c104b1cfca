/*
 * Tests the store of AES key sets, which keeps its sets in one INI value as records of the form
 * name-version-length-keys, each closed by a bar. Parse and Serialize are checked on plain text;
 * the tests of Add, Modify and Delete work on a fresh INI file and compare the returned codes with
 * the stored list or the whole file. A refused change must leave the file as it was, so such tests
 * compare its content before and after.
 */
#include "engine/keysets/aes_keyset_store.h"

#include "tests/support/test_ini.h"
#include "util/log.h"
#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using testing_support::CopyFixture;
using testing_support::FreshIniPath;
using testing_support::ReadFile;

namespace {

// Makes the key field that matches Set: for 16 bytes, 32 ones, 32 twos and 32 threes, in the order
// ENC, MAC, DEK.
std::string Keys(size_t bytes)
{
    return std::string(2 * bytes, '1') + std::string(2 * bytes, '2') + std::string(2 * bytes, '3');
}

// The setters' results are ignored, so a text that a setter refuses goes unnoticed here and the
// record may be unfit to store.
AESKeySetRecord Set(const std::string &name, const std::string &version, size_t bytes)
{
    AESKeySetRecord record;
    record.SetName(name);
    record.SetVersion(version);
    record.SetEncHex(std::string(2 * bytes, '1'));
    record.SetMacHex(std::string(2 * bytes, '2'));
    record.SetDekHex(std::string(2 * bytes, '3'));
    return record;
}

// The marker tells a missing value from an empty one. Size 20000 is about twice what 49 sets of
// 32-byte keys take, so a full list is not cut here.
std::string StoredList(const std::string &path)
{
    return ini::GetString(path, "AESKeySet", "KeySetInfo", "<absent>", 20000);
}

struct ParseCase
{
    const char *label;
    std::string text;
    int code;
};

class AESKeySetParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(AESKeySetParse, GivesTheCodeOfTheFirstFault)
{
    auto records = std::make_unique<AESKeySetStore::RecordArray>();
    int count = -1;
    EXPECT_EQ(AESKeySetStore::Parse(GetParam().text, *records, count), GetParam().code);
    // Parse sets the count only on success: the -1 given beforehand must survive a fault.
    EXPECT_EQ(count, GetParam().code == 0 ? 1 : -1);
}

// The length field is hexadecimal: 10, 18 and 20 mean 16, 24 and 32 bytes. Three keys of 16 bytes
// need 96 digits, so dropping one with substr leaves 95 and gives code 6, the same as a length
// that is not hex or is far too large.
INSTANTIATE_TEST_SUITE_P(
    Cases, AESKeySetParse,
    ::testing::Values(ParseCase{"Keys16", "A-01-10-" + Keys(16) + "|", 0},
                      ParseCase{"Keys24", "A-01-18-" + Keys(24) + "|", 0},
                      ParseCase{"Keys32", "A-01-20-" + Keys(32) + "|", 0},
                      ParseCase{"ExtraFieldsIgnored", "A-01-10-" + Keys(16) + "-z|", 0},
                      ParseCase{"Empty", "", 1}, ParseCase{"NoFinalBar", "A-01-10-" + Keys(16), 1},
                      ParseCase{"FewFields", "A-01-10|", 2},
                      ParseCase{"ShortVersion", "A-1-10-" + Keys(16) + "|", 3},
                      ParseCase{"Keys95Digits", "A-01-10-" + Keys(16).substr(1) + "|", 6},
                      ParseCase{"LengthNotHex", "A-01-xx-" + Keys(16) + "|", 6},
                      ParseCase{"HugeLength", "A-01-FFFFFFFFFF-" + Keys(16) + "|", 6}),
    [](const auto &param) { return std::string(param.param.label); });

TEST(AESKeySetStore, ParseReadsTheKeysInOrder)
{
    // 46 zeros and two digits make 48 digits, or 24 bytes, so each marker falls in byte 23.
    // Different markers show which part of the text went to which key.
    const std::string enc = std::string(46, '0') + "0A";
    const std::string mac = std::string(46, '0') + "0B";
    const std::string dek = std::string(46, '0') + "0C";
    auto records = std::make_unique<AESKeySetStore::RecordArray>();
    int count = 0;
    ASSERT_EQ(AESKeySetStore::Parse("Mid-21-18-" + enc + mac + dek + "|", *records, count), 0);
    const AESKeySetRecord &record = (*records)[0];
    EXPECT_EQ(record.Name(), "Mid");
    EXPECT_EQ(record.GetVersionValue(), 0x21);
    EXPECT_EQ(record.GetKeyLength(), 24u);
    EXPECT_EQ(record.GetEncKey()[23], 0x0A);
    EXPECT_EQ(record.GetMacKey()[23], 0x0B);
    EXPECT_EQ(record.GetDekKey()[23], 0x0C);
}

TEST(AESKeySetStore, AnUnusualLengthIsReadWithoutComplaintKeepingTheOldKeys)
{
    auto records = std::make_unique<AESKeySetStore::RecordArray>();
    int count = 0;
    ASSERT_EQ(AESKeySetStore::Parse("A-01-10-" + Keys(16) + "|", *records, count), 0);
    // 8-byte keys: the setters refuse the 16-digit texts, the record keeps its keys.
    ASSERT_EQ(AESKeySetStore::Parse("B-02-08-" + Keys(8) + "|", *records, count), 0);
    // Both texts were read into the same array, so record 0 has the second one's name and length 8
    // beside the first one's 16-byte keys. Such a record must not count as storable.
    const AESKeySetRecord &record = (*records)[0];
    EXPECT_EQ(record.Name(), "B");
    EXPECT_EQ(record.GetKeyLength(), 8u);
    std::string enc;
    record.GetEncHex(enc);
    EXPECT_EQ(enc, std::string(32, '1'));
    EXPECT_FALSE(record.IsStorable());
}

TEST(AESKeySetStore, KeyTextsThatAreNotHexReadAsTheWindowsProgramReadThem)
{
    const std::string path = FreshIniPath();
    // 96 characters fit the stated length, so only the digits are odd. The value is written
    // directly because the key setters refuse text that is not hex.
    const std::string oddSet = "Odd-01-10-" + std::string(96, 'Z') + "|";
    ASSERT_TRUE(
        ini::WriteString(path, "AESKeySet", "KeySetInfo", oddSet + "Good-01-10-" + Keys(16) + "|"));
    AESKeySetStore store(path);
    const AESKeySetRecord *record = store.FindByName("Odd");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetKeyLength(), 16u);
    EXPECT_EQ(record->GetEncKey()[0], 0x33); // 'Z' counts as digit 3 by the hex digit rule
    EXPECT_EQ(record->GetDekKey()[15], 0x33);
    // Deleting the other set forces a rewrite, which must return the odd set's text unchanged and
    // not as the digits it was read as.
    ASSERT_EQ(store.Delete("Good"), 0);
    EXPECT_EQ(StoredList(path), oddSet);
}

TEST(AESKeySetStore, SerializeWritesTheLengthAsTwoHexDigits)
{
    const AESKeySetRecord records[] = {Set("Dev", "30", 16), Set("Mid", "31", 24),
                                       Set("Big", "32", 32)};
    std::string out;
    EXPECT_EQ(AESKeySetStore::Serialize(records, 3, out), 0);
    EXPECT_EQ(out,
              "Dev-30-10-" + Keys(16) + "|Mid-31-18-" + Keys(24) + "|Big-32-20-" + Keys(32) + "|");
    std::string none;
    EXPECT_EQ(AESKeySetStore::Serialize(records, 0, none), 0);
    EXPECT_EQ(none, "");
}

TEST(AESKeySetStore, SerializeRefusesRecordsThatWouldNotReadBack)
{
    AESKeySetRecord mixed = Set("Mixed", "01", 32);
    mixed.SetMacHex(std::string(32, '2')); // key length now 16, ENC still 32 bytes
    // A hyphen or bar inside a name or version would be taken as a separator on reading; the empty
    // record and the one with mixed key lengths have no valid key field.
    const AESKeySetRecord refused[] = {Set("a-b", "01", 16), Set("a|b", "01", 16),
                                       Set("v", "|0", 16), AESKeySetRecord(), mixed};
    for (const AESKeySetRecord &bad : refused) {
        const AESKeySetRecord pair[] = {Set("Good", "01", 16), bad};
        std::string out;
        EXPECT_EQ(AESKeySetStore::Serialize(pair, 2, out), 1) << bad.Name();
        // On refusal the output holds the records before the bad one, so a caller must check the
        // code before using the text.
        EXPECT_EQ(out, "Good-01-10-" + Keys(16) + "|");
    }
}

TEST(AESKeySetStore, A24ByteSetRoundTrips)
{
    const std::string path = FreshIniPath();
    AESKeySetStore store(path);
    EXPECT_EQ(store.Load(), 1);
    ASSERT_EQ(store.Add(Set("Mid", "31", 24)), 0);
    EXPECT_EQ(StoredList(path), "Mid-31-18-" + Keys(24) + "|"); // exactly one record
    const AESKeySetRecord *record = store.FindByName("Mid");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetKeyLength(), 24u);
    std::string dek;
    record->GetDekHex(dek);
    EXPECT_EQ(dek, std::string(48, '3'));
}

TEST(AESKeySetStore, AddRefusesAnExistingNameAndUnstorableSets)
{
    const std::string path = FreshIniPath();
    AESKeySetStore store(path);
    ASSERT_EQ(store.Add(Set("Dev", "30", 16)), 0);
    ASSERT_EQ(store.Add(Set("Big", "31", 32)), 0);
    const std::string before = ReadFile(path);
    // The name alone decides: a different version and key length do not make Dev a new set.
    EXPECT_EQ(store.Add(Set("Dev", "40", 24)), AESKeySetStore::kNameExists);
    EXPECT_EQ(store.Add(Set("Bad-Name", "01", 16)), AESKeySetStore::kNotStorable);
    EXPECT_EQ(store.Add(Set("Bad|Name", "01", 16)), AESKeySetStore::kNotStorable);
    AESKeySetRecord notHex;
    notHex.SetName("NotHex");
    notHex.SetVersion("01");
    EXPECT_EQ(notHex.SetEncHex(std::string(32, 'Q')), 1);
    notHex.SetMacHex(std::string(32, '2'));
    notHex.SetDekHex(std::string(32, '3'));
    EXPECT_EQ(store.Add(notHex), AESKeySetStore::kNotStorable); // ENC stayed empty
    AESKeySetRecord noVersion = Set("NoVersion", "", 16);
    EXPECT_EQ(store.Add(noVersion), AESKeySetStore::kNotStorable);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(StoredList(path), "Dev-30-10-" + Keys(16) + "|Big-31-20-" + Keys(32) + "|");
}

TEST(AESKeySetStore, AListThatWouldPassTheReadLimitIsNotWritten)
{
    const std::string path = FreshIniPath();
    AESKeySetStore store(path);
    int added = 0;
    int code = 0;
    // A 32-byte set named S0 takes 202 characters and S10 takes 203, so 49 sets take 9937. The
    // loop ends at the first refusal.
    while ((code = store.Add(Set("S" + std::to_string(added), "01", 32))) == 0)
        ++added;
    EXPECT_EQ(code, AESKeySetStore::kListTooLong);
    EXPECT_GE(added, 49); // about 49 sets of 32-byte keys fill the value
    EXPECT_LE(StoredList(path).size(), AESKeySetStore::kMaxListLength);
    ASSERT_EQ(store.Load(), 0);
    EXPECT_EQ(store.GetCount(), added);
}

TEST(AESKeySetStore, AModifyThatWouldPassTheReadLimitIsNotWritten)
{
    const std::string path = FreshIniPath();
    AESKeySetStore store(path);
    int added = 0;
    while (store.Add(Set("S" + std::to_string(added), "01", 16)) == 0)
        ++added;
    // Fewer than 100 sets shows that the length stopped the loop and not the number of records the
    // store can hold.
    ASSERT_LT(added, 100);
    // Each change to 32-byte keys lengthens the list by 96 digits: the second at the latest fails.
    int code = 0;
    std::string before;
    for (int i = 0; i < added && code == 0; ++i) {
        // Read ahead of each try, so it holds the last accepted state. The refused Add needed
        // about 107 characters, so less than that is free; one change takes 96 and two take 192.
        before = ReadFile(path);
        code = store.Modify(Set("S" + std::to_string(i), "01", 32));
    }
    EXPECT_EQ(code, AESKeySetStore::kListTooLong);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(store.Load(), 0);
}

TEST(AESKeySetStore, AHandEditedListOfMoreThanOneHundredIsReadButNeverRewritten)
{
    const std::string path = FreshIniPath();
    std::string list;
    // 102 short records (1-byte keys, read without complaint) fit into one read.
    for (int i = 0; i < 102; ++i)
        list += std::to_string(i) + "-01-01-AABBCC|";
    ASSERT_TRUE(ini::WriteString(path, "AESKeySet", "KeySetInfo", list));
    AESKeySetStore store(path);
    auto capture = LogCapture::Install();
    EXPECT_EQ(store.Load(), 0);
    EXPECT_EQ(store.GetCount(), 100);
    // Only 100 of the 102 records were taken in, so writing the list back would lose two; Add
    // reads the file again and refuses.
    EXPECT_EQ(store.Add(Set("New", "01", 16)), AESKeySetStore::kUnreadable);
    SetLogSink(nullptr);
    EXPECT_EQ(capture->ConsoleTexts().size(), 2u); // one line per read
    EXPECT_EQ(StoredList(path), list);
}

TEST(AESKeySetStore, ModifyAndDeleteKeepTheOrder)
{
    const std::string path = FreshIniPath();
    AESKeySetStore store(path);
    EXPECT_EQ(store.Modify(Set("A", "01", 16)), AESKeySetStore::kNameAbsent);
    // Deleting an absent name is a success, while modifying one is refused.
    EXPECT_EQ(store.Delete("A"), 0);
    for (const char *name : {"A", "B", "C"})
        ASSERT_EQ(store.Add(Set(name, "01", 16)), 0);
    EXPECT_EQ(store.Modify(Set("Z", "01", 16)), AESKeySetStore::kNameAbsent);
    EXPECT_EQ(store.Modify(Set("B", "02", 32)), 0);
    EXPECT_EQ(StoredList(path),
              "A-01-10-" + Keys(16) + "|B-02-20-" + Keys(32) + "|C-01-10-" + Keys(16) + "|");
    const std::string before = ReadFile(path);
    EXPECT_EQ(store.Delete("Z"), 0);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(store.Delete("A"), 0);
    EXPECT_EQ(StoredList(path), "B-02-20-" + Keys(32) + "|C-01-10-" + Keys(16) + "|");
    EXPECT_EQ(store.Delete("B"), 0);
    EXPECT_EQ(store.Delete("C"), 0);
    // The key stays in the file with an empty value; had it been removed, StoredList would give
    // its marker.
    EXPECT_EQ(StoredList(path), "");
    EXPECT_EQ(store.GetFirst(), nullptr);
}

TEST(AESKeySetStore, DefaultKeySetNameIsKeptInItsOwnSection)
{
    const std::string path = FreshIniPath();
    AESKeySetStore aes(path);
    KeySetStore des(path);
    std::string name = "stale";
    EXPECT_EQ(aes.GetDefaultKeySetName(name), 0);
    EXPECT_EQ(name, "");
    EXPECT_EQ(aes.SetDefaultKeySetName("Big"), 0);
    EXPECT_EQ(des.SetDefaultKeySetName("Default"), 0);
    aes.GetDefaultKeySetName(name);
    EXPECT_EQ(name, "Big");
    EXPECT_EQ(ini::GetString(path, "AESKeySet", "DefaultKeySetName", "", 100), "Big");
    EXPECT_EQ(aes.SetDefaultKeySetName(std::string(100, 'x')), 1);
}

TEST(AESKeySetStore, ReadsAndExtendsAFileOfTheWindowsProgram)
{
    const std::string path = FreshIniPath();
    CopyFixture("SysConfig_windows.ini", path);
    AESKeySetStore store(path);
    ASSERT_EQ(store.Load(), 0);
    ASSERT_EQ(store.GetCount(), 2);
    std::string name;
    store.GetDefaultKeySetName(name);
    const AESKeySetRecord *big = store.FindByName(name);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->GetKeyLength(), 32u);
    EXPECT_EQ(big->GetVersionValue(), 0x31);
    EXPECT_EQ(big->GetDekKey()[31], 0xCC);
    const AESKeySetRecord *dev = store.FindByName("Dev");
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->GetEncKey()[15], 0x0F);
    EXPECT_EQ(dev->GetMacKey()[0], 0x10);
    EXPECT_EQ(dev->GetDekKey()[15], 0x2F);

    const std::string original = StoredList(path);
    ASSERT_EQ(store.Delete("Dev"), 0);
    ASSERT_EQ(store.Add(Set("Dev", "30", 16)), 0);
    // Dev was the first record. Deleted and added again it moves to the end, so the expected list
    // is the text after the first bar followed by the new record.
    EXPECT_EQ(StoredList(path),
              original.substr(original.find('|') + 1) + "Dev-30-10-" + Keys(16) + "|");
    // Rewriting the list keeps the CR LF ends and the default name.
    EXPECT_NE(ReadFile(path).find("DefaultKeySetName=Big\r\n"), std::string::npos);
}

} // namespace
