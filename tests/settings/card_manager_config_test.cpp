/*
 * Checks how the card manager settings are kept in an INI file: a selection mode, a default name
 * and a list of security domains stored as one text of name-AID records, each closed by a bar.
 * Each test works on a fresh path and compares two views, what CardManagerConfig returns and what
 * the raw INI text holds. Adding, modifying and deleting read the whole list, change it and write
 * it back in name order. They therefore refuse to write when the stored list cannot be read
 * completely.
 */
#include "engine/settings/card_manager_config.h"

#include "tests/support/test_ini.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using testing_support::CopyFixture;
using testing_support::FileExists;
using testing_support::FreshIniPath;
using testing_support::ReadFile;

namespace {

using SdMap = std::map<std::string, std::string>;

// Reads past the class under test. The limit of 20000 is well above the 10244 characters of the
// longest list stored here, and the default text tells a missing key from an empty one.
std::string StoredList(const std::string &path)
{
    return ini::GetString(path, "CardManager", "SDInfo", "<absent>", 20000);
}

// ASSERT in a helper leaves only the helper; the calling test is marked failed but runs on.
void StoreList(const std::string &path, const std::string &list)
{
    ASSERT_TRUE(ini::WriteString(path, "CardManager", "SDInfo", list));
}

TEST(CardManagerConfig, WithoutAFileEverythingReadsEmpty)
{
    const std::string path = FreshIniPath();
    CardManagerConfig config(path);
    EXPECT_EQ(config.GetAidSelectMode(), 0);
    // Starts with text in it to prove that a missing name empties the output string.
    std::string name = "stale";
    EXPECT_EQ(config.GetDefaultSDName(name), 0);
    EXPECT_EQ(name, "");
    SdMap map;
    EXPECT_EQ(config.LoadSDInfo(map), 0);
    EXPECT_TRUE(map.empty());
    EXPECT_FALSE(FileExists(path));
}

TEST(CardManagerConfig, AidSelectModeReadsOneCharacter)
{
    // Only the first character counts: 12 gives 1 and 7z gives 7. Anything that is not a digit, or
    // no text at all, gives 0.
    const struct
    {
        const char *stored;
        int value;
    } cases[] = {{"0", 0}, {"1", 1}, {"12", 1}, {"x", 0}, {"", 0}, {"7z", 7}};
    const std::string path = FreshIniPath();
    CardManagerConfig config(path);
    for (const auto &c : cases) {
        ASSERT_TRUE(ini::WriteString(path, "CardManager", "AidSelectMode", c.stored));
        EXPECT_EQ(config.GetAidSelectMode(), c.value) << c.stored;
    }
    EXPECT_EQ(config.SetAidSelectMode(2), 0);
    EXPECT_EQ(ini::GetString(path, "CardManager", "AidSelectMode", "", 100), "2");
    EXPECT_EQ(config.GetAidSelectMode(), 2);
}

TEST(CardManagerConfig, DefaultSDName)
{
    const std::string path = FreshIniPath();
    CardManagerConfig config(path);
    EXPECT_EQ(config.SetDefaultSDName("ISD"), 0);
    std::string name;
    config.GetDefaultSDName(name);
    EXPECT_EQ(name, "ISD");
    // A refused name must leave the stored one in place, which the second read confirms.
    EXPECT_EQ(config.SetDefaultSDName(std::string(100, 's')), 1); // would read back cut
    config.GetDefaultSDName(name);
    EXPECT_EQ(name, "ISD");
}

TEST(CardManagerConfig, LoadSDInfoOfBrokenLists)
{
    const std::string path = FreshIniPath();
    CardManagerConfig config(path);
    // The result counts records, not map entries: A-1 and A-2 give 2 but leave one entry. A broken
    // list gives 0, yet the records before a broken one may already be in the map, as X is in the
    // first case.
    const struct
    {
        const char *stored;
        int result;
        SdMap map;
    } cases[] = {
        {"X-A000|Y|", 0, {{"X", "A000"}}}, // second record without hyphen
        {"X-A000|Y-|", 2, {{"X", "A000"}, {"Y", ""}}},
        {"X-A000|Y-B0", 0, {}},            // last record without its bar: nothing taken
        {"A-1|A-2|", 2, {{"A", "2"}}},     // a later record of a name wins
        {"N-A0-00|", 1, {{"N", "A0-00"}}}, // split at the first hyphen only
    };
    for (const auto &c : cases) {
        StoreList(path, c.stored);
        SdMap map;
        EXPECT_EQ(config.LoadSDInfo(map), c.result) << c.stored;
        EXPECT_EQ(map, c.map) << c.stored;
    }
    // Loads into a map that already has an entry. A caller who wants only the stored list must
    // pass an empty map.
    StoreList(path, "Z-9|");
    SdMap kept = {{"Old", "1"}};
    EXPECT_EQ(config.LoadSDInfo(kept), 1);
    EXPECT_EQ(kept, (SdMap{{"Old", "1"}, {"Z", "9"}})); // the map is not cleared first
}

TEST(CardManagerConfig, AddKeepsTheListInNameOrder)
{
    const std::string path = FreshIniPath();
    CardManagerConfig config(path);
    EXPECT_EQ(config.AddSDInfo("A", "A0000002"), 0);
    EXPECT_EQ(StoredList(path), "A-A0000002|");
    EXPECT_EQ(config.AddSDInfo("B", "A0000001"), 0);
    EXPECT_EQ(StoredList(path), "A-A0000002|B-A0000001|");
    const std::string before = ReadFile(path);
    // Both the name and the AID must be new. C fails because B holds that AID, and A fails on its
    // name although its AID is new.
    EXPECT_EQ(config.AddSDInfo("C", "A0000001"), CardManagerConfig::kAidPresent);
    EXPECT_EQ(config.AddSDInfo("A", "A0000009"), CardManagerConfig::kNamePresent);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(config.AddSDInfo("C", "a0000001"), 0); // exact text comparison
    // Added out of order on purpose. AA belongs between A and B, and B2 after B, because a name
    // sorts before longer names that begin with it.
    EXPECT_EQ(config.AddSDInfo("AA", "A0000005"), 0);
    EXPECT_EQ(config.AddSDInfo("B2", "A0000006"), 0);
    EXPECT_EQ(config.AddSDInfo("a", "A0000007"), 0); // byte-wise: lower case after upper
    EXPECT_EQ(StoredList(path),
              "A-A0000002|AA-A0000005|B-A0000001|B2-A0000006|C-a0000001|a-A0000007|");
}

// Modify changes only names already in the list and never adds one, so a missing name is an error
// here, unlike in delete.
TEST(CardManagerConfig, ModifyReplacesTheAidOfAStoredName)
{
    const std::string path = FreshIniPath();
    CardManagerConfig config(path);
    EXPECT_EQ(config.ModifySDInfo("A", "A0"), CardManagerConfig::kNameAbsent); // empty list
    ASSERT_EQ(config.AddSDInfo("ISD", "A000000003000000"), 0);
    ASSERT_EQ(config.AddSDInfo("SSD1", "A0000000031010"), 0);
    EXPECT_EQ(config.ModifySDInfo("SSD2", "A0"), CardManagerConfig::kNameAbsent);
    EXPECT_EQ(config.ModifySDInfo("SSD1", "A000000003000000"), 0); // not checked against others
    EXPECT_EQ(StoredList(path), "ISD-A000000003000000|SSD1-A000000003000000|");
}

TEST(CardManagerConfig, DeleteRewritesTheList)
{
    const std::string path = FreshIniPath();
    CardManagerConfig config(path);
    // Deleting an absent name counts as success and still writes, so the key now exists with an
    // empty value instead of being absent.
    EXPECT_EQ(config.DeleteSDInfo("X"), 0);
    EXPECT_EQ(StoredList(path), "");                              // an empty list written back
    StoreList(path, "SSD1-A0000000031010|ISD-A000000003000000|"); // hand-written, out of order
    // Nothing is removed, but the rewrite puts the hand-written records into name order.
    EXPECT_EQ(config.DeleteSDInfo("Absent"), 0);
    EXPECT_EQ(StoredList(path), "ISD-A000000003000000|SSD1-A0000000031010|");
    EXPECT_EQ(config.DeleteSDInfo("ISD"), 0);
    EXPECT_EQ(StoredList(path), "SSD1-A0000000031010|");
}

// The separators have no escape. Name S-D with AID A0000001 would read back as name S with AID
// D-A0000001, and a bar inside an entry would end its record early.
TEST(CardManagerConfig, EntriesThatWouldBreakTheListAreRefused)
{
    const std::string path = FreshIniPath();
    CardManagerConfig config(path);
    ASSERT_EQ(config.AddSDInfo("ISD", "A000000003000000"), 0);
    const std::string before = ReadFile(path);
    EXPECT_EQ(config.AddSDInfo("S-D", "A0000001"), CardManagerConfig::kBadEntry);
    EXPECT_EQ(config.AddSDInfo("S|D", "A0000001"), CardManagerConfig::kBadEntry);
    EXPECT_EQ(config.AddSDInfo("SD", "A000|0001"), CardManagerConfig::kBadEntry);
    EXPECT_EQ(config.ModifySDInfo("ISD", "A0|"), CardManagerConfig::kBadEntry);
    EXPECT_EQ(ReadFile(path), before);
}

// Rewriting a list that was only partly understood would lose the records that could not be read,
// so all three changing calls return kUnreadable and leave the text as it was.
TEST(CardManagerConfig, AListThatCannotBeReadWholeIsNotRewritten)
{
    const std::string path = FreshIniPath();
    CardManagerConfig config(path);
    // Three kinds of damage: a record without a hyphen, a last record without its bar, and a list
    // too long to read.
    const std::string broken[] = {"X-A000|Y|", "X-A000|Y-B0",
                                  std::string(10240, 'N') + "-A0|"}; // longer than a read
    for (const std::string &list : broken) {
        StoreList(path, list);
        EXPECT_EQ(config.AddSDInfo("Z", "A1"), CardManagerConfig::kUnreadable);
        EXPECT_EQ(config.ModifySDInfo("X", "A1"), CardManagerConfig::kUnreadable);
        EXPECT_EQ(config.DeleteSDInfo("X"), CardManagerConfig::kUnreadable);
        EXPECT_EQ(StoredList(path), list);
    }
}

TEST(CardManagerConfig, AListThatWouldPassTheReadLimitIsNotWritten)
{
    const std::string path = FreshIniPath();
    CardManagerConfig config(path);
    // Makes each record long, so the limit is reached in few rounds. The first, SD1000 with its
    // hyphen, 33 AID characters and the bar, takes 41 characters.
    const std::string aid(32, 'A');
    int added = 0;
    int code = 0;
    // The counter is part of both name and AID, so no round can fail as a duplicate and only the
    // length ends the loop. added counts the successful calls.
    while ((code = config.AddSDInfo("SD" + std::to_string(1000 + added),
                                    aid + std::to_string(added))) == 0)
        ++added;
    EXPECT_EQ(code, CardManagerConfig::kListTooLong);
    EXPECT_LE(StoredList(path).size(), CardManagerConfig::kMaxListLength);
    SdMap map;
    // The refused call left the earlier list whole: as many records load as were added.
    EXPECT_EQ(config.LoadSDInfo(map), added);
}

// Works on a copy, so the fixture itself stays unchanged for other tests.
TEST(CardManagerConfig, ReadsAndChangesAFileOfTheWindowsProgram)
{
    const std::string path = FreshIniPath();
    CopyFixture("SysConfig_windows.ini", path);
    CardManagerConfig config(path);
    EXPECT_EQ(config.GetAidSelectMode(), 1);
    std::string name;
    config.GetDefaultSDName(name);
    EXPECT_EQ(name, "ISD");
    SdMap map;
    EXPECT_EQ(config.LoadSDInfo(map), 2);
    EXPECT_EQ(map, (SdMap{{"ISD", "A000000003000000"}, {"SSD1", "A0000000031010"}}));
    EXPECT_EQ(config.AddSDInfo("APP", "A0000000041010"), 0);
    const std::string file = ReadFile(path);
    // APP sorts before ISD, so it comes first, and the rewritten line keeps its carriage return
    // and line feed.
    EXPECT_NE(file.find("SDInfo=APP-A0000000041010|ISD-A000000003000000|SSD1-A0000000031010|\r\n"),
              std::string::npos);
    // A key of another section survives the rewrite. Its spelling is the one stored in the file
    // and must stay as it is.
    EXPECT_NE(file.find("SecurityChannelProtocl=5\r\n"), std::string::npos);
}

} // namespace
