// The two reader lists: the loading rules as tables, what Save writes and reads back, the
// separators and widths refused, the 100-record limit, and the connect-code list text.
#include "platform/profile/app_profile.h"
#include "server/remote/local_reader_connect_list.h"
#include "server/remote/remote_reader_info_list.h"
#include "util/log_capture.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace {

// Opens the profile anew for each call, so the tests see what was stored and not what a list holds
// in memory.
std::string Stored(const char *section)
{
    return profile::Open()
        ->value(QString::fromLatin1(section) + QStringLiteral("/ConnectInfo"))
        .toString()
        .toStdString();
}

void Store(const char *section, const std::string &value)
{
    auto s = profile::Open();
    s->setValue(QString::fromLatin1(section) + QStringLiteral("/ConnectInfo"),
                QString::fromStdString(value));
    // Written out at once, so that a profile opened later finds the value.
    s->sync();
}

// "kind:name:code:spare[:aid]" per record, joined by blanks: what a list holds, in one text.
std::string Describe(const ReaderConnectList &list, bool remote)
{
    std::string out;
    for (const ReaderConnectRecord &r : list.Records()) {
        if (!out.empty())
            out += ' ';
        out += std::to_string(r.kind) + ":" + r.name + ":" + r.code + ":" + r.spare;
        if (remote)
            out += ":" + r.aid;
    }
    return out;
}

// The spare field is always "0" here, and the AID stays empty because the local format has no
// place for it.
ReaderConnectRecord Local(uint8_t kind, const std::string &name, const std::string &code)
{
    return {kind, name, code, "0", ""};
}

ReaderConnectRecord Remote(uint8_t type, const std::string &name, const std::string &id,
                           const std::string &aid = "")
{
    return {type, name, id, "0", aid};
}

// One row of the loading tables: a text to load and what the list must hold afterwards. The name
// becomes part of the test's name, so it consists of letters only.
struct LoadCase
{
    const char *name;
    std::string value;
    std::string expected; // Describe() after loading over the one record "1:Old:C0:0"
};

class LocalLoad : public ::testing::TestWithParam<LoadCase>
{
};

TEST_P(LocalLoad, FollowsTheLoadingRules)
{
    LocalReaderConnectList list;
    // The record loaded first tells the two outcomes apart: a refused text leaves it in place,
    // while an accepted one replaces it even when no new record results.
    list.LoadFromText("1%Old%C0%0|");
    list.LoadFromText(GetParam().value);
    EXPECT_EQ(Describe(list, false), GetParam().expected);
}

// A text that does not end in a bar is refused whole. Otherwise a record with fewer than four
// fields ends the loading: in 1%R%C1%0|2%S%C2|1%T%C3%0| only R is kept and T is never reached. A
// record with an empty or too wide field is merely skipped and the loading goes on. 199 characters
// still fit a code and 200 do not. A kind that is no number reads as 0.
INSTANTIATE_TEST_SUITE_P(
    Values, LocalLoad,
    ::testing::Values(
        LoadCase{"Example", "1%Reader A%C1%0|0%Reader B%C2%0|", "1:Reader A:C1:0 0:Reader B:C2:0"},
        LoadCase{"NoClosingBarLeavesTheListAsItWas", "1%Reader A%C1%0", "1:Old:C0:0"},
        LoadCase{"EmptyValueEmptiesTheList", "", ""},
        LoadCase{"ThreeFieldsEndTheLoading", "1%R%C1|2%S%C2%0|", ""},
        LoadCase{"ThreeFieldsAfterAGoodRecord", "1%R%C1%0|2%S%C2|1%T%C3%0|", "1:R:C1:0"},
        LoadCase{"EmptyNameIsSkipped", "1%R%C1%0|0%%C2%0|", "1:R:C1:0"},
        LoadCase{"EmptyCodeIsSkipped", "1%R%%0|0%S%C2%0|", "0:S:C2:0"},
        LoadCase{"ExtraFieldsAreIgnored", "1%R%C1%0%x|", "1:R:C1:0"},
        LoadCase{"KindIsDecimal", "12%R%C1%0|x%S%C2%0|", "12:R:C1:0 0:S:C2:0"},
        LoadCase{"NameWiderThanItsFieldIsDropped", "1%" + std::string(200, 'n') + "%C1%0|1%R%C2%0|",
                 "1:R:C2:0"},
        LoadCase{"CodeWiderThanItsFieldIsDropped",
                 "1%R%" + std::string(200, 'c') + "%0|1%S%" + std::string(199, 'c') + "%0|",
                 "1:S:" + std::string(199, 'c') + ":0"}),
    [](const ::testing::TestParamInfo<LoadCase> &p) { return std::string(p.param.name); });

class RemoteLoad : public ::testing::TestWithParam<LoadCase>
{
};

TEST_P(RemoteLoad, FollowsTheLoadingRules)
{
    RemoteReaderInfoList list;
    // The remote format is parted by dashes and has a fifth field, the AID. An empty AID still
    // needs the dash before it.
    list.LoadFromText("1-Old-C0-0-|");
    list.LoadFromText(GetParam().value);
    EXPECT_EQ(Describe(list, true), GetParam().expected);
}

// Here 1-R-1234-0| has only four fields and ends the loading, while 3-Phone-31234-0-| has five,
// the last one empty. In the last row the only record is dropped for its AID, which leaves the
// list empty and not with the old record.
INSTANTIATE_TEST_SUITE_P(
    Values, RemoteLoad,
    ::testing::Values(
        LoadCase{"EmptyAidAfterTheLastSeparator", "3-Phone-31234-0-|", "3:Phone:31234:0:"},
        LoadCase{"WithAid", "3-Phone-31234-0-A000000151000000|",
                 "3:Phone:31234:0:A000000151000000"},
        LoadCase{"FourFieldsEndTheLoading", "1-R-1234-0|", ""},
        LoadCase{"NoClosingBar", "1-R-1234-0-", "1:Old:C0:0:"},
        LoadCase{"PercentIsAnOrdinaryCharacter", "1-50%-1234-0-|", "1:50%:1234:0:"},
        LoadCase{"IdWiderThanItsFieldIsDropped", "1-R-" + std::string(100, '1') + "-0-|2-S-2-0-|",
                 "2:S:2:0:"},
        LoadCase{"AidWiderThanItsFieldIsDropped", "3-R-3-0-" + std::string(100, 'A') + "|", ""}),
    [](const ::testing::TestParamInfo<LoadCase> &p) { return std::string(p.param.name); });

TEST(ReaderLists, SavedValuesReadBackThroughTheProfile)
{
    LocalReaderConnectList local;
    local.Clear();
    ASSERT_EQ(local.Add(Local(1, "Reader A", "C1")), 0);
    ASSERT_EQ(local.Add(Local(0, "Reader B", "C2")), 0);
    // Add stores the whole list by itself; the test never calls Save.
    EXPECT_EQ(Stored("LocalReader"), "1%Reader A%C1%0|0%Reader B%C2%0|");

    RemoteReaderInfoList remote;
    remote.Clear();
    ASSERT_EQ(remote.Add(Remote(3, "Phone", "31234")), 0);
    ASSERT_EQ(remote.Add(Remote(1, "Lab PC", "1987654321", "")), 0);
    // The second argument is the AID here, whereas the local list's Modify takes the kind.
    ASSERT_EQ(remote.Modify("Phone", "A000000151000000"), 0);
    EXPECT_EQ(Stored("RemoteReader"), "3-Phone-31234-0-A000000151000000|1-Lab PC-1987654321-0-|");

    // New objects, so what they hold can only have come from the profile.
    LocalReaderConnectList localAgain;
    localAgain.Load();
    EXPECT_EQ(Describe(localAgain, false), "1:Reader A:C1:0 0:Reader B:C2:0");
    RemoteReaderInfoList remoteAgain;
    remoteAgain.Load();
    EXPECT_EQ(Describe(remoteAgain, true),
              "3:Phone:31234:0:A000000151000000 1:Lab PC:1987654321:0:");

    // Deleting moves the later records down; an unknown name changes nothing.
    EXPECT_EQ(remote.Delete("Nobody"), 0);
    EXPECT_EQ(remote.Delete("Phone"), 0);
    EXPECT_EQ(Stored("RemoteReader"), "1-Lab PC-1987654321-0-|");
    // An empty AID is a valid value and not a mistake.
    EXPECT_EQ(remote.Modify("Lab PC", ""), 0);
    EXPECT_EQ(remote.Modify("Nobody", "A0000001510000"), 1);
}

TEST(ReaderLists, TextsHoldingTheSeparatorsOrTooWideAreRefused)
{
    struct Case
    {
        const char *name;
        bool remote;
        ReaderConnectRecord record;
    };
    // Each list is tried with its own separator and with the bar that ends a record. A percent
    // sign is missing from the remote rows because it is an ordinary character there. The width of
    // 200 is one more than the longest code the loading table accepts.
    const Case cases[] = {
        {"percent in a local name", false, Local(1, "50% Reader", "C1")},
        {"bar in a local name", false, Local(1, "A|B", "C1")},
        {"percent in a local code", false, Local(1, "R", "C%1")},
        {"bar in a local code", false, Local(1, "R", "C|1")},
        {"local name of 200", false, Local(1, std::string(200, 'n'), "C1")},
        {"local code of 200", false, Local(1, "R", std::string(200, 'c'))},
        {"dash in a remote name", true, Remote(1, "Lab-PC", "1234")},
        {"bar in a remote name", true, Remote(1, "Lab|PC", "1234")},
        {"dash in a connect ID", true, Remote(1, "Lab", "12-34")},
        {"dash in an AID", true, Remote(3, "Lab", "31234", "A0-00")},
        {"connect ID of 100", true, Remote(1, "Lab", std::string(100, '1'))},
        {"AID of 100", true, Remote(3, "Lab", "3", std::string(100, 'A'))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LocalReaderConnectList local;
        RemoteReaderInfoList remote;
        // Both lists live in each round and the reference picks one. The cast gives the two
        // branches the common base type, so the reference binds to the list itself.
        ReaderConnectList &list = c.remote ? static_cast<ReaderConnectList &>(remote) : local;
        // A marker that no list would write: finding it afterwards shows that a refused Add stored
        // nothing.
        Store(c.remote ? "RemoteReader" : "LocalReader", "untouched");
        // 2 stands for a refused text, as distinct from the 1 that a full list returns.
        EXPECT_EQ(list.Add(c.record), 2);
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(Stored(c.remote ? "RemoteReader" : "LocalReader"), "untouched");
    }
    RemoteReaderInfoList remote;
    ASSERT_EQ(remote.Add(Remote(3, "Phone", "31234")), 0);
    // Modify applies the same check to the AID as Add does, and the record keeps its old value.
    EXPECT_EQ(remote.Modify("Phone", "A0|00"), 2);
    EXPECT_EQ(remote.Records()[0].aid, "");
}

TEST(ReaderLists, HoldAHundredRecords)
{
    LocalReaderConnectList list;
    // The records are numbered from zero, so R99 is the hundredth and R100 is the first one
    // refused.
    for (int i = 0; i < ReaderConnectList::kCapacity; ++i)
        ASSERT_EQ(list.Add(Local(1, "R" + std::to_string(i), "C" + std::to_string(i))), 0);
    EXPECT_EQ(list.Add(Local(1, "R100", "C100")), 1);
    EXPECT_EQ(list.Count(), 100);

    // A stored value of more than 100 records is read up to 100, with one log line.
    std::string value;
    for (int i = 0; i < 105; ++i)
        value += "1-R" + std::to_string(i) + "-" + std::to_string(i) + "-0-|";
    // Capturing starts just before the load and ends right after it, so the count below covers
    // this load alone. Five records are left over, yet one line is expected and not five.
    const auto capture = LogCapture::Install();
    RemoteReaderInfoList remote;
    remote.LoadFromText(value);
    SetLogSink(nullptr);
    EXPECT_EQ(remote.Count(), 100);
    // The first hundred are kept in order and the surplus is cut from the end.
    EXPECT_EQ(remote.Records().back().name, "R99");
    ASSERT_EQ(capture->ConsoleTexts().size(), 1u);
    EXPECT_NE(capture->Console().find("first 100"), std::string::npos) << capture->Console();
}

TEST(ReaderLists, LocalModifyOfAnUnknownNameWritesNothing)
{
    LocalReaderConnectList list;
    list.LoadFromText("1%R%C1%0|");
    // Set after the load, so only a later store by Modify can replace it.
    Store("LocalReader", "untouched");
    // An unknown name gives -1 in the local list, where the remote list returns 1.
    EXPECT_EQ(list.Modify("S", 0), -1);
    EXPECT_EQ(Stored("LocalReader"), "untouched");
    EXPECT_EQ(list.Modify("R", 0), 0);
    // A successful change stores the whole list at once: the kind went from 1 to 0 and the other
    // fields stayed.
    EXPECT_EQ(Stored("LocalReader"), "0%R%C1%0|");
}

TEST(ReaderLists, FindsByNameIdAndExistence)
{
    LocalReaderConnectList local;
    // Two records share a name and differ only in kind and code, so the lookup by name has to
    // settle for the first and the lookup by ID has to tell them apart.
    local.LoadFromText("1%Reader A%1000000001%0|0%Reader A%1000000002%0|");
    ASSERT_TRUE(local.FindById("1000000002"));
    EXPECT_EQ(local.FindById("1000000002")->kind, 0);
    // One digit short of both codes: a common beginning is no match.
    EXPECT_FALSE(local.FindById("100000000"));
    EXPECT_EQ(local.FindByName("Reader A")->code, "1000000001") << "the first record with the name";
    EXPECT_FALSE(local.FindByName("reader a")) << "comparisons are exact";

    RemoteReaderInfoList remote;
    // Works like a status and not like a bool: 0 means found and -1 means not found.
    EXPECT_EQ(remote.Exists("Phone", "31234"), -1) << "an empty list";
    remote.LoadFromText("3-Phone-31234-0-|");
    struct Case
    {
        const char *name, *id;
        int expected;
    };
    // A match on either the name or the ID is enough. The empty ID counts as no match by itself,
    // as the third row shows, and the last row fails on letter case and on a shortened ID.
    for (const Case &c : {Case{"Phone", "", 0}, Case{"Other", "31234", 0}, Case{"Other", "", -1},
                          Case{"phone", "3123", -1}}) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.id);
        EXPECT_EQ(remote.Exists(c.name, c.id), c.expected);
    }
}

TEST(ReaderLists, ConnectCodeListTextHoldsTheEnabledCodes)
{
    LocalReaderConnectList list;
    // Filled beforehand to show that the text is replaced and not added to, even by an empty list.
    std::string text = "stale";
    EXPECT_EQ(list.GetConnectCodeListText(text), 0);
    EXPECT_EQ(text, "");

    list.LoadFromText("1%Reader A%C1%0|0%Reader B%C2%0|");
    // Counts both records, although only Reader A is enabled and appears in the text.
    EXPECT_EQ(list.GetConnectCodeListText(text), 2);
    // Each code is closed by a bar and one more bar ends the list. An empty list gives no bar at
    // all, as seen above.
    EXPECT_EQ(text, "C1||");

    // Six enabled codes of 199 characters: the sixth would pass 1023 and is left out whole.
    std::string value;
    // Each code is 198 letters and a digit, 200 characters with its bar. Five make 1000 and the
    // closing bar 1001; a sixth would bring 1201.
    for (int i = 0; i < 6; ++i)
        value +=
            "1%R" + std::to_string(i) + "%" + std::string(198, 'a') + std::to_string(i) + "%0|";
    list.LoadFromText(value);
    const auto capture = LogCapture::Install();
    // Still 6, although the text holds five codes: the result does not tell that one was left out.
    EXPECT_EQ(list.GetConnectCodeListText(text), 6);
    SetLogSink(nullptr);
    EXPECT_LE(text.size(), LocalReaderConnectList::kMaxCodeListText);
    EXPECT_EQ(text, std::string(198, 'a') + "0|" + std::string(198, 'a') + "1|" +
                        std::string(198, 'a') + "2|" + std::string(198, 'a') + "3|" +
                        std::string(198, 'a') + "4||");
    // The log line is what names the record left out, here the last one, R5.
    EXPECT_NE(capture->Console().find("R5"), std::string::npos) << capture->Console();
}

} // namespace
