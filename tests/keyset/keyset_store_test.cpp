/*
 * Checks the store that keeps key sets as one line of text in an ini file, from the bare text
 * conversion up to whole files. Parse and Serialize turn the list into records and back, with
 * fields parted by "-" and every record closed by "|". Add, Modify and Delete read the stored
 * list, change it and write it back, so the tests compare the text in the file and not just the
 * result codes. Much of the rest guards one rule: a list that cannot be read in full is left as it
 * is, because writing back the part that was read would lose the remainder.
 */
#include "engine/keysets/aes_keyset_store.h"
#include "engine/keysets/keyset_store.h"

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

const std::string kMain = "404142434445464748494A4B4C4D4E4F";
// Three keys of one repeated digit each, so a swapped or shifted part shows at once in a stored
// list.
const std::string kEnc = std::string(32, '1');
const std::string kMac = std::string(32, '2');
const std::string kDek = std::string(32, '3');

// Builds a rule 0 record, which holds a main key and a mode. The setters' results are dropped, so
// a value refused by a setter would just stay unset.
KeySetRecord Disperse(const std::string &name, const std::string &version, uint32_t mode)
{
    KeySetRecord record;
    record.SetName(name);
    record.SetVersion(version);
    record.SetRule(0);
    record.SetMainKeyHex(kMain);
    record.SetDisperseMode(mode);
    return record;
}

// Builds a rule 1 record, which holds three separate keys and needs no main key or mode.
KeySetRecord Specify(const std::string &name, const std::string &version)
{
    KeySetRecord record;
    record.SetName(name);
    record.SetVersion(version);
    record.SetRule(1);
    record.SetEncHex(kEnc);
    record.SetMacHex(kMac);
    record.SetDekHex(kDek);
    return record;
}

// Reads the list directly from the ini file, so that a test sees what was written and not what a
// store reports. The default "<absent>" tells a missing key from an empty value. The limit of
// 20000 must stay above the longest list used here, or the comparisons would see a cut text.
std::string StoredList(const std::string &path)
{
    return ini::GetString(path, "KeySet", "KeySetInfo", "<absent>", 20000);
}

struct ParseCase
{
    // Becomes part of the gtest test name, so it must be unique and made of letters and digits.
    const char *label;
    std::string text;
    int code;
};

class KeySetParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(KeySetParse, GivesTheCodeOfTheFirstFault)
{
    auto records = std::make_unique<KeySetStore::RecordArray>();
    // No parse can give -1, so finding it afterwards proves that a failed Parse did not write the
    // count.
    int count = -1;
    EXPECT_EQ(KeySetStore::Parse(GetParam().text, *records, count), GetParam().code);
    EXPECT_EQ(count, GetParam().code == 0 ? 1 : -1);
}

// Codes: 1 for no text or no closing bar, 2 for fewer than four fields, 3 for the version, 4 for
// the main key, 5 for the mode, 6 for the three keys and 7 for the rule. Keys are judged by length
// alone: 95 digits are one short of 3 * 32 = 96 and give 6, while the same 95 plus "G" pass.
// "A-01-0|" has three fields and gives 2; with the main key added it has four and gets as far as
// the missing mode, so it gives 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeySetParse,
    ::testing::Values(ParseCase{"Disperse", "A-01-0-" + kMain + "-1|", 0},
                      ParseCase{"Specify", "A-01-1-" + kEnc + kMac + kDek + "|", 0},
                      ParseCase{"ExtraFieldsIgnored", "A-01-1-" + kEnc + kMac + kDek + "-x-y|", 0},
                      ParseCase{"RuleTextIsAtoi", "A-01-abc-" + kMain + "-0|", 0},
                      ParseCase{"ModeTextIsAtoi", "A-01-0-" + kMain + "-x|", 0},
                      ParseCase{"Empty", "", 1},
                      ParseCase{"NoFinalBar", "A-01-0-" + kMain + "-1", 1},
                      ParseCase{"FewFields", "A-01-0|", 2}, ParseCase{"EmptyRecord", "|", 2},
                      ParseCase{"ShortVersion", "A-1-0-" + kMain + "-0|", 3},
                      ParseCase{"ShortMainKey", "A-01-0-" + kMain.substr(1) + "-0|", 4},
                      ParseCase{"MainKeyNotHex", "A-01-0-" + std::string(32, 'Z') + "-0|", 0},
                      ParseCase{"NoMode", "A-01-0-" + kMain + "|", 5},
                      ParseCase{"BadMode", "A-01-0-" + kMain + "-3|", 5},
                      ParseCase{"Short3Keys", "A-01-1-" + std::string(95, '1') + "|", 6},
                      ParseCase{"KeysNotHex", "A-01-1-" + std::string(95, '1') + "G|", 0},
                      ParseCase{"Rule2", "A-01-2-" + kMain + "-0|", 7}),
    [](const auto &param) { return std::string(param.param.label); });

TEST(KeySetStore, ParseFillsRecordsThroughTheSetters)
{
    auto records = std::make_unique<KeySetStore::RecordArray>();
    int count = 0;
    // One record of each rule in one text, so the second also shows that nothing carries over from
    // the first.
    ASSERT_EQ(KeySetStore::Parse("A-01-0-" + kMain + "-1|B-02-1-" + kEnc + kMac + kDek + "|",
                                 *records, count),
              0);
    ASSERT_EQ(count, 2);
    const KeySetRecord &a = (*records)[0];
    EXPECT_EQ(a.Name(), "A");
    EXPECT_EQ(a.Version(), "01");
    EXPECT_EQ(a.GetRule(), 0u);
    EXPECT_EQ(a.GetDisperseMode(), KeySetRecord::kCPG202);
    EXPECT_EQ(a.GetMainKey()[0], 0x40);
    const KeySetRecord &b = (*records)[1];
    std::string text;
    EXPECT_EQ(b.GetRule(), 1u);
    // The 96 digits are cut into three runs of 32, in the order ENC, MAC, DEK.
    b.GetEncHex(text);
    EXPECT_EQ(text, kEnc);
    b.GetMacHex(text);
    EXPECT_EQ(text, kMac);
    b.GetDekHex(text);
    EXPECT_EQ(text, kDek);
}

TEST(KeySetStore, ParseFailureKeepsTheCountAndTheRecordsBefore)
{
    auto records = std::make_unique<KeySetStore::RecordArray>();
    int count = 7;
    // The second record has two fields and gives 2, but the first is already in the array by then.
    // After a failure the caller's old count therefore no longer describes the array, and its
    // contents must not be used.
    EXPECT_EQ(KeySetStore::Parse("New-01-0-" + kMain + "-0|Bad-1|", *records, count), 2);
    EXPECT_EQ(count, 7);
    EXPECT_EQ((*records)[0].Name(), "New");
}

TEST(KeySetStore, ParseReadsAtMostOneHundredRecordsWithOneLogLine)
{
    std::string text;
    // Names run from S0 to S104, so the last one kept is S99. No name contains "105", so finding
    // it in the log can only come from the total.
    for (int i = 0; i < 105; ++i)
        text += "S" + std::to_string(i) + "-01-0-" + kMain + "-0|";
    auto capture = LogCapture::Install();
    auto records = std::make_unique<KeySetStore::RecordArray>();
    int count = 0;
    EXPECT_EQ(KeySetStore::Parse(text, *records, count), 0);
    // Ends the capture before the checks, so that later log lines do not reach it.
    SetLogSink(nullptr);
    EXPECT_EQ(count, 100);
    EXPECT_EQ((*records)[99].Name(), "S99");
    ASSERT_EQ(capture->ConsoleTexts().size(), 1u);
    EXPECT_NE(capture->Console().find("105"), std::string::npos);
}

TEST(KeySetStore, KeyTextsThatAreNotHexReadAsTheWindowsProgramReadThem)
{
    // Its dialogs checked key lengths only; such a set keeps its text and survives rewrites.
    const std::string path = FreshIniPath();
    // The record setters refuse such a text, but reading a stored list accepts it. Two digits of
    // value 3 make the byte 0x33 checked below.
    const std::string odd(32, 'Z'); // 'Z' counts as digit 3 by the hex digit rule
    const std::string oddSet = "Odd-01-0-" + odd + "-0|";
    const std::string oddSpecified = "Odd3-02-1-" + odd + kMac + odd + "|";
    ASSERT_TRUE(ini::WriteString(path, "KeySet", "KeySetInfo",
                                 oddSet + "Good-01-0-" + kMain + "-0|" + oddSpecified));
    KeySetStore store(path);
    const KeySetRecord *record = store.FindByName("Odd");
    ASSERT_NE(record, nullptr);
    std::string text;
    record->GetMainKeyHex(text);
    EXPECT_EQ(text, odd);
    EXPECT_EQ(record->GetMainKey()[0], 0x33);
    EXPECT_EQ(store.FindByName("Odd3")->GetDekKey()[15], 0x33);
    // Deleting a different set makes the store write the whole list again, which is what puts the
    // two odd sets through Serialize.
    ASSERT_EQ(store.Delete("Good"), 0);
    EXPECT_EQ(StoredList(path), oddSet + oddSpecified);
}

TEST(KeySetStore, SerializeWritesTheStoredForm)
{
    const KeySetRecord records[] = {Disperse("Default", "FF", 2), Specify("S", "01")};
    // The text already in the string must survive, since Serialize appends to it and does not
    // start anew.
    std::string out = "prefix:";
    EXPECT_EQ(KeySetStore::Serialize(records, 2, out), 0);
    EXPECT_EQ(out, "prefix:Default-FF-0-" + kMain + "-2|S-01-1-" + kEnc + kMac + kDek + "|");

    std::string none;
    EXPECT_EQ(KeySetStore::Serialize(records, 0, none), 0);
    // A negative count is treated like zero: success, with nothing appended.
    EXPECT_EQ(KeySetStore::Serialize(records, -3, none), 0);
    EXPECT_EQ(none, "");
}

TEST(KeySetStore, SerializeRefusesRecordsThatWouldNotReadBack)
{
    KeySetRecord noMainKey; // rule 0 without its key
    noMainKey.SetName("U");
    noMainKey.SetVersion("01");
    KeySetRecord noEnc; // rule 1 without ENC
    noEnc.SetName("N");
    noEnc.SetVersion("01");
    noEnc.SetRule(1);
    noEnc.SetMacHex(kMac);
    noEnc.SetDekHex(kDek);
    // A separator inside a field would shift the fields after it: "a-b" with version 01 would be
    // stored as "a-b-01-..." and read back as name "a", version "b". The version "0-" passes its
    // setter, which looks at the length of two, so Serialize has to catch it.
    const KeySetRecord refused[] = {Disperse("a-b", "01", 0), Disperse("a|b", "01", 0),
                                    Disperse("v", "0-", 0), noMainKey, noEnc};
    for (const KeySetRecord &bad : refused) {
        // The good record comes first to show that a failure leaves a partial text behind. A
        // caller must drop the string when the result is not 0.
        const KeySetRecord pair[] = {Disperse("Good", "01", 0), bad};
        std::string out;
        EXPECT_EQ(KeySetStore::Serialize(pair, 2, out), 1) << bad.Name();
        EXPECT_EQ(out, "Good-01-0-" + kMain + "-0|"); // the record before stays appended
    }
}

TEST(KeySetStore, AddToAnEmptyFileWritesOneRecord)
{
    const std::string path = FreshIniPath();
    KeySetStore store(path);
    // Load gives 1 when there is no list, yet Add below takes the same state as an empty list and
    // starts a new one.
    EXPECT_EQ(store.Load(), 1); // nothing stored
    EXPECT_EQ(store.GetFirst(), nullptr);
    EXPECT_EQ(store.Add(Disperse("Default", "FF", 2)), 0);
    EXPECT_EQ(StoredList(path), "Default-FF-0-" + kMain + "-2|");
    // GetFirst reads the file itself and fills the store's own records, which is why GetCount can
    // give 1 right after it. Add alone does not fill them.
    ASSERT_NE(store.GetFirst(), nullptr);
    EXPECT_EQ(store.GetFirst()->Name(), "Default");
    EXPECT_EQ(store.GetCount(), 1);
}

TEST(KeySetStore, AddAppendsAndRefusesAnExistingName)
{
    const std::string path = FreshIniPath();
    KeySetStore store(path);
    // B goes in before A, so the stored order shows that sets are appended and not sorted.
    ASSERT_EQ(store.Add(Disperse("B", "01", 0)), 0);
    ASSERT_EQ(store.Add(Specify("A", "02")), 0);
    ASSERT_EQ(store.Add(Disperse("default", "03", 1)), 0);
    const std::string before = ReadFile(path);
    // The version differs from the stored A, but the name alone decides. The file is compared as a
    // whole, so even a rewrite with other spacing would show.
    EXPECT_EQ(store.Add(Specify("A", "09")), KeySetStore::kNameExists);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(StoredList(path), "B-01-0-" + kMain + "-0|A-02-1-" + kEnc + kMac + kDek +
                                    "|default-03-0-" + kMain + "-1|");
    EXPECT_EQ(store.Add(Disperse("Default", "04", 1)), 0); // names compare case-sensitively
}

TEST(KeySetStore, AddRefusesUnstorableRecordsAndLeavesTheFile)
{
    const std::string path = FreshIniPath();
    KeySetStore store(path);
    ASSERT_EQ(store.Add(Disperse("Good", "01", 0)), 0);
    const std::string before = ReadFile(path);
    KeySetRecord notHex;
    notHex.SetName("NotHex");
    notHex.SetVersion("01");
    // The setter refuses the text, so the record ends up without a main key. That gap is what Add
    // refuses below.
    EXPECT_EQ(notHex.SetMainKeyHex(std::string(32, 'X')), 1);
    KeySetRecord noVersion;
    noVersion.SetName("NoVersion");
    // "|1" has the two characters that SetVersion asks for, so the bar is found only when the
    // record is about to be stored.
    const KeySetRecord refused[] = {Disperse("Bad-Name", "01", 0), Disperse("Bad|Name", "01", 0),
                                    Disperse("BadVer", "|1", 0), notHex, noVersion};
    for (const KeySetRecord &record : refused)
        EXPECT_EQ(store.Add(record), KeySetStore::kNotStorable) << record.Name();
    EXPECT_EQ(ReadFile(path), before);
}

TEST(KeySetStore, AnUnreadableListIsNeverRewritten)
{
    const std::string path = FreshIniPath();
    // The closing bar is missing, so Parse refuses the list with 1, the code it also gives for an
    // empty text. The store must still tell the two apart: an empty list may be written, this one
    // may not.
    ASSERT_TRUE(ini::WriteString(path, "KeySet", "KeySetInfo", "A-01-0-" + kMain + "-0"));
    const std::string before = ReadFile(path);
    KeySetStore store(path);
    EXPECT_EQ(store.Add(Disperse("B", "01", 0)), KeySetStore::kUnreadable);
    // Both this call and the next name the set that is visible in the text, and are still refused.
    EXPECT_EQ(store.Modify(Disperse("A", "02", 0)), KeySetStore::kUnreadable);
    EXPECT_EQ(store.Delete("A"), KeySetStore::kUnreadable);
    EXPECT_EQ(ReadFile(path), before);
}

TEST(KeySetStore, AFullStoreRefusesTheNextSet)
{
    const std::string path = FreshIniPath();
    std::string list;
    for (int i = 0; i < 100; ++i)
        list += std::to_string(i) + "-01-0-" + kMain + "-0|";
    ASSERT_TRUE(ini::WriteString(path, "KeySet", "KeySetInfo", list));
    KeySetStore store(path);
    // The limit is 100 records, and the names here run from 0 to 99.
    EXPECT_EQ(store.Add(Disperse("New", "01", 0)), KeySetStore::kStoreFull);
    EXPECT_EQ(StoredList(path), list);
    EXPECT_EQ(store.Delete("0"), 0);
    // Deleting "0" leaves 99 sets and moves the others up by one place, so the new set lands at
    // index 99.
    EXPECT_EQ(store.Add(Disperse("New", "01", 0)), 0);
    ASSERT_EQ(store.Load(), 0);
    EXPECT_EQ(store.GetCount(), 100);
    EXPECT_EQ(store.Records()[99].Name(), "New");
}

TEST(KeySetStore, AHandEditedListOfMoreThanOneHundredIsReadButNeverRewritten)
{
    const std::string path = FreshIniPath();
    std::string list;
    // Gives 101 records named 0 to 100, so "100" is the single one beyond the limit.
    for (int i = 0; i < 101; ++i)
        list += std::to_string(i) + "-01-0-" + kMain + "-0|";
    ASSERT_TRUE(ini::WriteString(path, "KeySet", "KeySetInfo", list));
    KeySetStore store(path);
    auto capture = LogCapture::Install();
    EXPECT_EQ(store.Load(), 0);
    EXPECT_EQ(store.GetCount(), 100);
    EXPECT_EQ(store.FindByName("100"), nullptr);
    // Set 5 is among the 100 that were read, but writing those back would drop the record named
    // 100.
    EXPECT_EQ(store.Delete("5"), KeySetStore::kUnreadable);
    SetLogSink(nullptr);
    // Load, FindByName and Delete each read the file once and log once. GetCount does not read, so
    // it adds no line.
    EXPECT_EQ(capture->ConsoleTexts().size(), 3u); // one line per read
    EXPECT_EQ(StoredList(path), list);
}

TEST(KeySetStore, AListThatWouldPassTheReadLimitIsNotWritten)
{
    const std::string path = FreshIniPath();
    KeySetStore store(path);
    // Long names let the length limit strike before the limit of 100 sets. A record takes 91 or 92
    // characters of name, 6 for "-01-1-", 96 of keys and the bar, so 194 or 195 in all.
    const std::string longName(90, 'n');
    int added = 0;
    int code = 0;
    // Runs until the first refusal and keeps its code. The number at the end of the name avoids a
    // stop for a duplicate name.
    while ((code = store.Add(Specify(longName + std::to_string(added), "01"))) == 0)
        ++added;
    EXPECT_EQ(code, KeySetStore::kListTooLong);
    EXPECT_LE(StoredList(path).size(), KeySetStore::kMaxListLength);
    ASSERT_EQ(store.Load(), 0);
    // The refused set left no trace: the list still reads back with the sets that were accepted.
    EXPECT_EQ(store.GetCount(), added);
    EXPECT_GT(added, 40);
}

TEST(KeySetStore, AStoredValueLongerThanTheReadLimitIsNotRewritten)
{
    const std::string path = FreshIniPath();
    std::string list;
    // The current length goes into the name, and as it grows with each record, no name repeats.
    // The loop stops with the first record that takes the list past the limit.
    while (list.size() <= KeySetStore::kMaxListLength)
        list += std::string(60, 'x') + std::to_string(list.size()) + "-01-0-" + kMain + "-0|";
    ASSERT_TRUE(ini::WriteString(path, "KeySet", "KeySetInfo", list));
    KeySetStore store(path);
    EXPECT_EQ(store.Add(Disperse("B", "01", 0)), KeySetStore::kUnreadable);
    EXPECT_EQ(StoredList(path), list);
}

TEST(KeySetStore, ModifyReplacesTheSetInPlace)
{
    const std::string path = FreshIniPath();
    KeySetStore store(path);
    // With nothing stored, the answer is that the name is absent, not that the list is unreadable.
    EXPECT_EQ(store.Modify(Disperse("A", "01", 0)), KeySetStore::kNameAbsent); // empty list
    ASSERT_EQ(store.Add(Disperse("A", "01", 0)), 0);
    ASSERT_EQ(store.Add(Disperse("B", "01", 0)), 0);
    EXPECT_EQ(store.Modify(Disperse("C", "01", 0)), KeySetStore::kNameAbsent);
    // The set changes from rule 0 to rule 1 and so gets a longer text, but it keeps its place
    // before B.
    EXPECT_EQ(store.Modify(Specify("A", "07")), 0);
    EXPECT_EQ(StoredList(path), "A-07-1-" + kEnc + kMac + kDek + "|B-01-0-" + kMain + "-0|");
}

TEST(KeySetStore, DeleteKeepsTheOrderOfTheOthers)
{
    const std::string path = FreshIniPath();
    KeySetStore store(path);
    // Deleting a name that is not there counts as success, whereas Modify reports it as absent.
    EXPECT_EQ(store.Delete("X"), 0); // empty list
    for (const char *name : {"A", "B", "C"})
        ASSERT_EQ(store.Add(Disperse(name, "01", 0)), 0);
    const std::string before = ReadFile(path);
    EXPECT_EQ(store.Delete("X"), 0);
    // Nothing was removed, so the file must stay the same to the byte.
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(store.Delete("B"), 0);
    EXPECT_EQ(StoredList(path), "A-01-0-" + kMain + "-0|C-01-0-" + kMain + "-0|");
    EXPECT_EQ(store.Delete("A"), 0);
    EXPECT_EQ(store.Delete("C"), 0);
    EXPECT_EQ(StoredList(path), ""); // the key stays, empty
    // An empty value left by the last Delete must work for Add just like a list that was never
    // stored.
    EXPECT_EQ(store.Add(Disperse("D", "01", 0)), 0);
    EXPECT_EQ(StoredList(path), "D-01-0-" + kMain + "-0|");
}

TEST(KeySetStore, AHandEditedDuplicateNameIsFoundChangedAndDeletedFirstOnly)
{
    const std::string path = FreshIniPath();
    const std::string first = "A-01-0-" + kMain + "-0|";
    const std::string second = "A-02-0-" + kMain + "-1|";
    // Written directly to the file, because Add refuses a name that is already there.
    ASSERT_TRUE(ini::WriteString(path, "KeySet", "KeySetInfo", first + second));
    KeySetStore store(path);
    ASSERT_NE(store.FindByName("A"), nullptr);
    EXPECT_EQ(store.FindByName("A")->Version(), "01");
    EXPECT_EQ(store.Add(Disperse("A", "03", 0)), KeySetStore::kNameExists);
    EXPECT_EQ(store.Modify(Disperse("A", "04", 2)), 0);
    EXPECT_EQ(StoredList(path), "A-04-0-" + kMain + "-2|" + second);
    // Removes the set changed just above, and the second A moves up to be the one found by that
    // name.
    EXPECT_EQ(store.Delete("A"), 0);
    EXPECT_EQ(StoredList(path), second);
}

TEST(KeySetStore, FindByNameIsExactAndSeesOtherStoresAtOnce)
{
    const std::string path = FreshIniPath();
    // Two stores on one file, neither of them loaded by the test. FindByName reads the file on
    // each call, so a change made through one store shows in the other without a Load.
    KeySetStore engine(path);
    KeySetStore dialog(path);
    ASSERT_EQ(dialog.Add(Disperse("Default", "FF", 0)), 0);
    ASSERT_NE(engine.FindByName("Default"), nullptr);
    EXPECT_EQ(engine.FindByName("default"), nullptr);
    EXPECT_EQ(engine.FindByName(""), nullptr);
    ASSERT_EQ(dialog.Modify(Disperse("Default", "FE", 1)), 0);
    EXPECT_EQ(engine.FindByName("Default")->Version(), "FE");
    ASSERT_EQ(dialog.Delete("Default"), 0);
    EXPECT_EQ(engine.FindByName("Default"), nullptr);
    EXPECT_EQ(engine.GetFirst(), nullptr);
}

TEST(KeySetStore, LoadIntoFillsTheCallersRecords)
{
    const std::string path = FreshIniPath();
    KeySetStore store(path);
    ASSERT_EQ(store.Add(Disperse("A", "01", 0)), 0);
    ASSERT_EQ(store.Add(Specify("B", "02")), 0);
    auto records = std::make_unique<KeySetStore::RecordArray>();
    int count = 0;
    EXPECT_EQ(store.LoadInto(*records, count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ((*records)[1].Name(), "B");
    // GetCount still gives 0 after two Adds and a LoadInto, so the number of sets in the file is
    // known to the store only after a call that fills its own records.
    EXPECT_EQ(store.GetCount(), 0); // the store's own records are not touched
}

TEST(KeySetStore, DefaultKeySetName)
{
    const std::string path = FreshIniPath();
    KeySetStore store(path);
    // Starts with other text to prove that a name never stored gives success and an empty string,
    // not the caller's old value.
    std::string name = "stale";
    EXPECT_EQ(store.GetDefaultKeySetName(name), 0);
    EXPECT_EQ(name, "");
    EXPECT_EQ(store.SetDefaultKeySetName("Default"), 0);
    EXPECT_EQ(store.GetDefaultKeySetName(name), 0);
    EXPECT_EQ(name, "Default");
    EXPECT_EQ(ini::GetString(path, "KeySet", "DefaultKeySetName", "", 100), "Default");
    EXPECT_EQ(store.SetDefaultKeySetName(std::string(99, 'd')), 0);
    EXPECT_EQ(store.SetDefaultKeySetName(std::string(100, 'd')), 1); // would read back cut
    // The refused name of 100 characters did not replace the 99 stored before it.
    EXPECT_EQ(store.GetDefaultKeySetName(name), 0);
    EXPECT_EQ(name, std::string(99, 'd'));
}

TEST(KeySetStore, DefaultPathIsSysConfig)
{
    EXPECT_EQ(KeySetStore().GetPath(), ini::SysConfigPath());
    EXPECT_EQ(AESKeySetStore().GetPath(), ini::SysConfigPath());
}

// The Windows program's file with each kind of line end: CR LF as written, LF, and a lone CR.
TEST(KeySetStore, ReadsAndExtendsAFileOfTheWindowsProgram)
{
    for (const std::string eol : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(eol == "\r" ? "CR" : eol == "\n" ? "LF" : "CR LF");
        const std::string path = FreshIniPath();
        // The test changes the file, so each pass works on a fresh copy of the fixture.
        CopyFixture("SysConfig_windows.ini", path);
        {
            std::string text = ReadFile(path);
            // The search goes on behind the inserted line end. When that is CR LF again, a search
            // from the same place would find it for ever; with a match at 10 the next search
            // starts at 12.
            for (size_t at = text.find("\r\n"); at != std::string::npos;
                 at = text.find("\r\n", at + eol.size()))
                text.replace(at, 2, eol);
            testing_support::WriteFile(path, text);
        }
        KeySetStore store(path);
        ASSERT_EQ(store.Load(), 0);
        ASSERT_EQ(store.GetCount(), 2);
        std::string name;
        // The name of the default set comes from the file, so this also checks that it leads to a
        // stored set.
        store.GetDefaultKeySetName(name);
        const KeySetRecord *def = store.FindByName(name);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->Version(), "FF");
        EXPECT_EQ(def->GetDisperseMode(), KeySetRecord::kCPG212);
        EXPECT_EQ(def->GetMainKey()[15], 0x4F);
        EXPECT_EQ(AESKeySetRecord::GetVersionValue(def->Version()), 0xFF);
        const KeySetRecord *spec = store.FindByName("Spec");
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(spec->GetEncKey()[0], 0x11);
        EXPECT_EQ(spec->GetMacKey()[0], 0x22);
        EXPECT_EQ(spec->GetDekKey()[0], 0x33);

        const std::string original = StoredList(path);
        ASSERT_EQ(store.Add(Disperse("New", "02", 0)), 0);
        // The two old sets keep their exact text, and the new one follows directly after their
        // last bar.
        EXPECT_EQ(StoredList(path), original + "New-02-0-" + kMain + "-0|");
        const std::string file = ReadFile(path);
        // The changed line must end the way the other lines of the file do, and the lines that
        // were not changed must keep their text and line end.
        EXPECT_NE(file.find("KeySetInfo=" + original + "New-02-0-" + kMain + "-0|" + eol),
                  std::string::npos);
        EXPECT_NE(file.find("DefaultKeySetName=Default" + eol), std::string::npos);
        EXPECT_NE(file.find("SDInfo=ISD-A000000003000000|SSD1-A0000000031010|" + eol),
                  std::string::npos);
    }
}

// A file that exists but cannot be read (written once as root, owner-only) reads as empty; a
// store write must not replace it with a file of the new set alone.
TEST(KeySetStore, AFileThatCannotBeReadIsNeverReplaced)
{
    const std::string path = FreshIniPath();
    CopyFixture("SysConfig_windows.ini", path);
    // Read before the rights are taken away, for the comparison at the end.
    const std::string before = ReadFile(path);
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    auto log = LogCapture::Install();
    // Root can read the file whatever its mode, so the calls run as an ordinary user, for whom
    // opening it fails.
    testing_support::AsOrdinaryUser([&] {
        KeySetStore store(path);
        // The list reads as empty here, so neither the duplicate check nor the parse stops Add.
        // The refusal has to come from the write.
        EXPECT_EQ(store.Add(Disperse("New", "02", 0)), KeySetStore::kWriteFailed);
        EXPECT_EQ(store.SetDefaultKeySetName("New"), 1);
        AESKeySetStore aes(path);
        AESKeySetRecord record;
        record.SetName("Aes");
        record.SetVersion("30");
        record.SetEncHex(kEnc);
        record.SetMacHex(kMac);
        record.SetDekHex(kDek);
        EXPECT_EQ(aes.Add(record), AESKeySetStore::kWriteFailed);
    });
    SetLogSink(nullptr);
    const std::string line = "Settings not saved: " + path +
                             " exists but cannot be read (Permission denied); the file was left "
                             "as it was\r\n";
    // Add, SetDefaultKeySetName and the Add of the AES store each try one write, and each failure
    // logs this same line once.
    EXPECT_EQ(log->ConsoleTexts(), std::vector<std::string>(3, line));
    EXPECT_EQ(ReadFile(path), before);
}

} // namespace
