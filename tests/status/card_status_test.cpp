/*
 * Feeds card answers, written as hex text, to the tables for applications, load files and keys,
 * and checks the records, results and log lines that come out. Format 0 is a plain run of
 * length-prefixed records, while format 2 wraps each record in an E3 template of tagged fields. A
 * parse returns 0 or 1 and appends to its table, so records read before a bad one stay, and
 * several tests reuse one table on purpose. The fixture captures the log around each test, and
 * tests that check several messages clear it between parses.
 */
#include "engine/status/card_status.h"

#include "util/hex.h"
#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The text is taken by value because the blanks are erased from it before decoding, so the test
// data can be grouped by byte.
std::vector<uint8_t> Bytes(std::string hex)
{
    std::erase(hex, ' ');
    return FromHex(hex);
}

// The record arrays have a fixed size and a separate length, so only the first n bytes are
// compared. n must not exceed N.
template <size_t N> std::string Hex(const std::array<uint8_t, N> &a, uint32_t n)
{
    return ToHex({a.data(), n});
}

class StatusTest : public ::testing::Test
{
protected:
    void SetUp() override { m_log = LogCapture::Install(); }
    // The sink is global to the logger, so it is reset here to keep later log lines out of a
    // finished test's capture.
    void TearDown() override { SetLogSink(nullptr); }
    std::string Log() const { return m_log->Console(); }

    std::shared_ptr<LogCapture> m_log;
};

// The table is passed in rather than created here, so a test can parse several answers into it and
// see them add up.
int ParseApps(AppStatusTable &t, uint32_t format, const std::vector<uint8_t> &d)
{
    return t.Parse(format, d.data(), static_cast<uint32_t>(d.size()));
}

// By default the answer is read as load files with modules, where a module count follows each load
// file. Tests of the shorter form must pass kLoadFilesOnly.
int ParseElfs(ElfStatusTable &t, uint32_t format, const std::vector<uint8_t> &d,
              uint8_t p1 = ElfStatusTable::kLoadFilesAndModules)
{
    return t.Parse(format, d.data(), static_cast<uint32_t>(d.size()), p1);
}

// ---- older format -----------------------------------------------------------------------------

TEST_F(StatusTest, OldFormatApplication)
{
    AppStatusTable t;
    // Length 07, seven AID bytes, life cycle 07 and one privilege byte 9E: 1 + 7 + 2 = 10 bytes
    // for the record.
    ASSERT_EQ(ParseApps(t, 0, Bytes("07 A0 00 00 00 03 00 00 07 9E")), 0);
    ASSERT_EQ(t.GetCount(), 1);
    const AppStatusRecord &r = *t.GetRecord(0);
    EXPECT_EQ(Hex(r.aid, r.aidLength), "A0000000030000");
    EXPECT_EQ(r.lifeCycleState, 0x07u);
    EXPECT_EQ(r.privilegesLength, 1u);
    EXPECT_EQ(r.privileges[0], 0x9E);
    // The flag comes from bit 80 of the first privilege byte: 9E has it set, 00 in the second
    // answer does not.
    EXPECT_EQ(r.isSecurityDomain, 1u);
    // This format carries neither a security domain AID nor a load file AID, so both lengths stay
    // 0.
    EXPECT_EQ(r.sdAidLength, 0u);
    EXPECT_EQ(r.elfAidLength, 0u);

    // A second answer is appended; privileges without bit 80 give an application.
    ASSERT_EQ(ParseApps(t, 0, Bytes("05 A0 00 00 00 62 07 00")), 0);
    ASSERT_EQ(t.GetCount(), 2);
    EXPECT_EQ(t.GetRecord(1)->isSecurityDomain, 0u);
    // An index equal to the count gives null, not a stale or blank record.
    EXPECT_EQ(t.GetRecord(2), nullptr);
    // An empty answer is a success that adds nothing and leaves the two earlier records in place.
    EXPECT_EQ(ParseApps(t, 0, {}), 0);
    EXPECT_EQ(t.GetCount(), 2);
}

// result is what the parse returns, and kept is the number of records in the table afterwards.
struct OldCase
{
    const char *data;
    int result;
    int kept;
};

TEST_F(StatusTest, OldFormatRefusesRecordsOutOfBounds)
{
    // A record needs its length byte, the AID and two more bytes. In the third row AID length 8
    // asks for 1 + 8 + 2 = 11 bytes, but only 10 are there. The last two rows put a good 8-byte
    // record first, which must survive the failure behind it.
    const OldCase cases[] = {
        {"04 A0 00 00 00 07 00 00 00", 1, 0}, // AID shorter than 5
        {"11 A0 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 07 00", 1, 0}, // 17 bytes
        {"08 A0 00 00 00 03 00 00 07 9E", 1, 0},    // AID runs into the last bytes
        {"05 A0 00 00 00 62 07 00 05 A0 00", 1, 1}, // short rest after a good record
        {"05 A0 00 00 00 62 07 00 09 A0 00 00 00 62 00 00 00", 1, 1}, // second AID too long
    };
    for (const OldCase &c : cases) {
        AppStatusTable apps;
        EXPECT_EQ(ParseApps(apps, 0, Bytes(c.data)), c.result) << c.data;
        EXPECT_EQ(apps.GetCount(), c.kept) << c.data;
    }
}

TEST_F(StatusTest, OldFormatLoadFilesWithoutModules)
{
    ElfStatusTable t;
    // Without modules there is no count byte: the byte after 01 00 is already the next record's
    // AID length. The first record takes 10 bytes and the second starts with 05.
    ASSERT_EQ(ParseElfs(t, 0, Bytes("07 A0 00 00 00 03 00 00 01 00 05 A0 00 00 00 62 01 00"),
                        ElfStatusTable::kLoadFilesOnly),
              0);
    ASSERT_EQ(t.GetCount(), 2);
    EXPECT_EQ(Hex(t.GetRecord(0)->aid, t.GetRecord(0)->aidLength), "A0000000030000");
    EXPECT_EQ(t.GetRecord(1)->lifeCycleState, 0x01u);
    EXPECT_EQ(t.GetRecord(1)->GetModuleCount(), 0u);
    EXPECT_EQ(t.GetRecord(1)->sdAidLength, 0u);
}

TEST_F(StatusTest, OldFormatLoadFilesCarryTheirModules)
{
    // ELF A000000062 with two modules, then ELF A000000063 with none.
    const auto data =
        Bytes("05 A0 00 00 00 62 01 00 02 06 A0 00 00 00 62 01 07 A0 00 00 00 62 01 02"
              " 05 A0 00 00 00 63 01 00 00");
    ElfStatusTable t;
    // After 05, the AID and 01 00 comes the module count 02, then two AIDs with their own lengths,
    // 06 and 07. The next load file is found only if both are stepped over exactly, which the
    // check of A000000063 proves.
    ASSERT_EQ(ParseElfs(t, 0, data), 0);
    ASSERT_EQ(t.GetCount(), 2);
    const ElfStatusRecord &r = *t.GetRecord(0);
    ASSERT_EQ(r.GetModuleCount(), 2u);
    EXPECT_EQ(Hex(r.modules[0].aid, r.modules[0].aidLength), "A00000006201");
    EXPECT_EQ(Hex(r.modules[1].aid, r.modules[1].aidLength), "A0000000620102");
    EXPECT_EQ(Hex(t.GetRecord(1)->aid, t.GetRecord(1)->aidLength), "A000000063");
    EXPECT_EQ(t.GetRecord(1)->GetModuleCount(), 0u);

    // A module AID that runs past the answer refuses that record; the one before stays.
    const auto cut = Bytes("05 A0 00 00 00 62 01 00 00 05 A0 00 00 00 63 01 00 01 06 A0 00");
    ElfStatusTable u;
    // The second record announces one module of 6 bytes, but only A0 00 follow.
    EXPECT_EQ(ParseElfs(u, 0, cut), 1);
    EXPECT_EQ(u.GetCount(), 1);
    // The module count itself missing.
    ElfStatusTable v;
    // The same eight bytes would be a complete record in the form without modules; here the count
    // byte must follow, so the result depends on p1.
    EXPECT_EQ(ParseElfs(v, 0, Bytes("05 A0 00 00 00 62 01 00")), 1);
    EXPECT_EQ(v.GetCount(), 0);
}

// Reaching the limit of 100 is not an error: the parse still returns 0 and the surplus is dropped.
TEST_F(StatusTest, TablesStopAtTheirCapacity)
{
    std::vector<uint8_t> apps;
    for (int i = 0; i < 101; ++i) {
        const auto r = Bytes("05 A0 00 00 00 00 07 00");
        apps.insert(apps.end(), r.begin(), r.end());
        // A record has 8 bytes, so the third from the end is the last AID byte. It numbers the
        // records 0 to 100.
        apps[apps.size() - 3] = static_cast<uint8_t>(i);
    }
    AppStatusTable t;
    EXPECT_EQ(ParseApps(t, 0, apps), 0);
    EXPECT_EQ(t.GetCount(), 100);
    // Number 99 in the last slot shows that the first 100 were kept and the 101st did not
    // overwrite one.
    EXPECT_EQ(t.GetRecord(99)->aid[4], 99);
    // A full table stays full across calls: a further valid answer still returns 0 but adds
    // nothing.
    EXPECT_EQ(ParseApps(t, 0, Bytes("05 A0 00 00 00 62 07 00")), 0);
    EXPECT_EQ(t.GetCount(), 100);

    // One load file declaring 101 modules keeps the first 100.
    std::vector<uint8_t> elf = Bytes("05 A0 00 00 00 62 01 00 65");
    for (int i = 0; i < 101; ++i) {
        const auto m = Bytes("05 A0 00 00 00 00");
        elf.insert(elf.end(), m.begin(), m.end());
        // A module entry ends with its AID, so the last byte numbers the module.
        elf.back() = static_cast<uint8_t>(i);
    }
    ElfStatusTable e;
    EXPECT_EQ(ParseElfs(e, 0, elf), 0);
    ASSERT_EQ(e.GetCount(), 1);
    EXPECT_EQ(e.GetRecord(0)->GetModuleCount(), 100u);
    EXPECT_EQ(e.GetRecord(0)->modules[99].aid[4], 99);
}

// ---- tag-coded format -------------------------------------------------------------------------

TEST_F(StatusTest, TaggedLoadFileWithoutAssociatedDomain)
{
    ElfStatusTable t;
    // Length 10 is 16 bytes: 7 for 4F, 4 for 9F70 and 5 for 84. The missing CC is logged but does
    // not refuse the record.
    ASSERT_EQ(ParseElfs(t, 2, Bytes("E3 10 4F 05 A0 00 00 00 62 9F 70 01 01 84 03 01 02 03")), 0);
    ASSERT_EQ(t.GetCount(), 1);
    const ElfStatusRecord &r = *t.GetRecord(0);
    EXPECT_EQ(Hex(r.aid, r.aidLength), "A000000062");
    EXPECT_EQ(r.lifeCycleState, 0x01u);
    EXPECT_EQ(r.sdAidLength, 0u);
    ASSERT_EQ(r.GetModuleCount(), 1u);
    // A module AID of 3 bytes is accepted here, although a load file AID of 4 bytes is refused in
    // the failure cases below.
    EXPECT_EQ(Hex(r.modules[0].aid, r.modules[0].aidLength), "010203");
    EXPECT_NE(Log().find("Executable Load File TLV data incorrect,not contain the tag CC "
                         "(Associated Security Domain AID)!!\r\n"),
              std::string::npos);
}

TEST_F(StatusTest, TaggedLoadFileWithDomainAndModules)
{
    ElfStatusTable t;
    // Each tag 84 adds one module, in the order of the answer. The length 19 is 25 bytes: 7 + 7 +
    // 4 + 4 + 3.
    ASSERT_EQ(ParseElfs(t, 2,
                        Bytes("E3 19 4F 05 A0 00 00 00 62 CC 05 A0 00 00 00 03 9F 70 01 07"
                              " 84 02 01 02 84 01 09")),
              0);
    ASSERT_EQ(t.GetCount(), 1);
    const ElfStatusRecord &r = *t.GetRecord(0);
    EXPECT_EQ(Hex(r.sdAid, r.sdAidLength), "A000000003");
    ASSERT_EQ(r.GetModuleCount(), 2u);
    EXPECT_EQ(Hex(r.modules[1].aid, r.modules[1].aidLength), "09");
    // With CC present nothing at all is logged, so the message in the test above comes from its
    // absence.
    EXPECT_EQ(Log(), "");
}

// data is only the bad record, which the test puts behind a good one; logged is text that must
// appear somewhere in the log.
struct TaggedCase
{
    const char *data;
    const char *logged;
};

TEST_F(StatusTest, TaggedLoadFileFailures)
{
    const char *good = "E3 0B 4F 05 A0 00 00 00 62 9F 70 01 01 ";
    // The first and last rows break the tag coding itself: 81 announces a length byte that is not
    // there, and 84 65 claims 101 bytes with none left. The other rows are well formed but lack a
    // required field or give it a length out of range.
    const TaggedCase cases[] = {
        {"E3 02 4F 81", "Parse Executable Load File TLV data fail!!\r\n"},
        {"E3 04 9F 70 01 01",
         "Executable Load File TLV data incorrect,not contain the tag 4F (ELF AID)!!\r\n"},
        {"E3 06 4F 04 A0 00 00 00",
         "Executable Load File TLV data incorrect,the tag 4F (ELF AID) Length(4) incorrect!!\r\n"},
        {"E3 07 4F 05 A0 00 00 00 62",
         "Executable Load File TLV data incorrect,not contain the tag 9F70 (Life Cycle State)!!"
         "\r\n"},
        {"E3 0A 4F 05 A0 00 00 00 62 9F 70 00",
         "Executable Load File TLV data incorrect,the tag 9F70 (Life Cycle State) Length(0) "
         "incorrect!!\r\n"},
        {"E3 22 4F 05 A0 00 00 00 62 9F 70 01 01 CC 15 A0 00 00 00 00 00 00 00 00 00 00 00 00 00 "
         "00 00 00 00 00 00 00",
         "Executable Load File TLV data incorrect,the tag CC (Associated Security Domain AID) "
         "Length(21) incorrect!!\r\n"},
        {"E3 0D 4F 05 A0 00 00 00 62 9F 70 01 01 84 65",
         "Parse Executable Load File TLV data fail!!\r\n"},
    };
    for (const TaggedCase &c : cases) {
        // Without clearing, a message left by an earlier row could satisfy the search for this
        // one.
        m_log->Clear();
        ElfStatusTable t;
        // A good record in front of the bad one stays.
        EXPECT_EQ(ParseElfs(t, 2, Bytes(std::string(good) + c.data)), 1) << c.data;
        EXPECT_EQ(t.GetCount(), 1) << c.data;
        // A search is used, not equality, because the good record has no CC and logs its own
        // message first.
        EXPECT_NE(Log().find(c.logged), std::string::npos) << c.data << "\n" << Log();
    }

    m_log->Clear();
    ElfStatusTable t;
    // A lone tag fails before any E3 record is found, so a different message appears, and it is
    // the whole log.
    EXPECT_EQ(ParseElfs(t, 2, Bytes("4F")), 1);
    EXPECT_EQ(Log(), "\r\nParse Executable Load File Data fail!!\r\n");
}

TEST_F(StatusTest, TaggedApplication)
{
    AppStatusTable t;
    // The template's 34 bytes are 9 for 4F, 4 for 9F70, 5 for C5, 7 for C4 and 9 for CC. With
    // three privilege bytes, the security domain flag still comes from bit 80 of the first.
    ASSERT_EQ(ParseApps(t, 2,
                        Bytes("E3 22 4F 07 A0 00 00 00 62 03 01 9F 70 01 07 C5 03 80 C0 00"
                              " C4 05 A0 00 00 00 62 CC 07 A0 00 00 01 51 00 00")),
              0);
    ASSERT_EQ(t.GetCount(), 1);
    const AppStatusRecord &r = *t.GetRecord(0);
    EXPECT_EQ(Hex(r.aid, r.aidLength), "A0000000620301");
    EXPECT_EQ(r.lifeCycleState, 0x07u);
    EXPECT_EQ(Hex(r.privileges, r.privilegesLength), "80C000");
    EXPECT_EQ(r.isSecurityDomain, 1u);
    EXPECT_EQ(Hex(r.elfAid, r.elfAidLength), "A000000062");
    EXPECT_EQ(Hex(r.sdAid, r.sdAidLength), "A0000001510000");
    EXPECT_EQ(Log(), "");
}

TEST_F(StatusTest, TaggedApplicationFailures)
{
    // The same table serves all the parses below, so the count of 1 near the end also proves that
    // none of the refused records left anything behind.
    AppStatusTable t;
    // Both missing tags are reported from one parse, so the absence of C4 does not hide that of
    // C5. Only C5 is required: the record further down lacks C4 and is kept.
    EXPECT_EQ(ParseApps(t, 2, Bytes("E3 0B 4F 05 A0 00 00 00 62 9F 70 01 07")), 1);
    EXPECT_EQ(t.GetCount(), 0);
    EXPECT_NE(Log().find("Application TLV Data incorrect,not contain the tag C4 (Application's "
                         "Executable Load File AID)!!\r\n"),
              std::string::npos);
    EXPECT_NE(Log().find("Application TLV Data incorrect,not contain the tag C5 (Application's "
                         "Privileges)!!\r\n"),
              std::string::npos);

    m_log->Clear();
    EXPECT_EQ(ParseApps(t, 2, Bytes("E3 11 4F 05 A0 00 00 00 62 9F 70 01 07 C5 04 80 00 00 00")),
              1);
    EXPECT_NE(Log().find("Application TLV Data incorrect,the tag C5 (Application's Privileges) "
                         "Length(4) incorrect!!\r\n"),
              std::string::npos);

    m_log->Clear();
    // The AID claims 17 bytes, but the template holds only 5 after its length.
    EXPECT_EQ(ParseApps(t, 2, Bytes("E3 07 4F 11 A0 00 00 00 62")), 1);
    EXPECT_NE(Log().find("Parse Application TLV Data fail!!\r\n"), std::string::npos);

    // Without C4 and CC the record is kept with their lengths 0.
    m_log->Clear();
    EXPECT_EQ(ParseApps(t, 2, Bytes("E3 0E 4F 05 A0 00 00 00 62 9F 70 01 07 C5 01 00")), 0);
    ASSERT_EQ(t.GetCount(), 1);
    EXPECT_EQ(t.GetRecord(0)->elfAidLength, 0u);
    EXPECT_EQ(t.GetRecord(0)->sdAidLength, 0u);
    EXPECT_EQ(t.GetRecord(0)->isSecurityDomain, 0u);

    m_log->Clear();
    EXPECT_EQ(ParseApps(t, 2, Bytes("4F 81")), 1);
    EXPECT_EQ(Log(), "\r\nParse Application Data fail!!\r\n");
}

// ---- key information ---------------------------------------------------------------------------

struct KeyCase
{
    const char *templ;
    int count;
    const char *first; // id, version, type
};

TEST_F(StatusTest, KeyInformationTemplate)
{
    // In the plain form C0 holds id, version, type and length. Where FF follows the version, the
    // type is the byte after it, so 01 02 FF 88 10 gives 010288. An entry that ends before its
    // type is skipped without failing the parse, which is why the third and fourth rows return 0
    // with no keys.
    const KeyCase cases[] = {
        {"E0 06 C0 04 01 01 88 10", 1, "010188"},
        {"E0 07 C0 05 01 02 FF 88 10", 1, "010288"},
        {"E0 05 C0 03 01 02 FF", 0, ""},
        {"E0 04 C0 02 01 02", 0, ""},
        {"E0 0C C0 04 01 30 80 10 C0 04 02 30 80 10", 2, "013080"},
        {"E0 00", 0, ""},
    };
    for (const KeyCase &c : cases) {
        KeyInfoList list;
        const auto d = Bytes(c.templ);
        ASSERT_EQ(list.ParseKeyInfo(d.data(), static_cast<uint32_t>(d.size())), 0) << c.templ;
        ASSERT_EQ(list.GetKeyCount(), c.count) << c.templ;
        EXPECT_EQ(list.GetKeyEntry(c.count), nullptr);
        if (c.count == 0)
            continue;
        const KeyInfoRecord *k = list.GetKeyEntry(0);
        const uint8_t b[] = {k->keyId, k->keyVersion, k->keyType};
        EXPECT_EQ(ToHex(b), c.first) << c.templ;
    }

    KeyInfoList list;
    // The outer template claims 5 bytes and has 2; the next one is whole, but its C0 entry claims
    // 4 bytes and has none. Both return 1, unlike the merely short entries above.
    const auto bad = Bytes("E0 05 C0 04");
    EXPECT_EQ(list.ParseKeyInfo(bad.data(), static_cast<uint32_t>(bad.size())), 1);
    const auto badInner = Bytes("E0 02 C0 04");
    EXPECT_EQ(list.ParseKeyInfo(badInner.data(), static_cast<uint32_t>(badInner.size())), 1);
    EXPECT_EQ(list.GetKeyCount(), 0);
}

TEST_F(StatusTest, KeyListStopsAtHundredKeys)
{
    // A template of 60 keys, read twice.
    std::vector<uint8_t> one = Bytes("E0 82 01 68");
    for (int i = 0; i < 60; ++i) {
        const auto k = Bytes("C0 04 00 01 88 10");
        one.insert(one.end(), k.begin(), k.end());
        // In an entry of 6 bytes the fourth from the end is the key id.
        one[one.size() - 4] = static_cast<uint8_t>(i);
    }
    KeyInfoList list;
    ASSERT_EQ(list.ParseKeyInfo(one.data(), static_cast<uint32_t>(one.size())), 0);
    ASSERT_EQ(list.ParseKeyInfo(one.data(), static_cast<uint32_t>(one.size())), 0);
    EXPECT_EQ(list.GetKeyCount(), 100);
    // The second pass appends repeated ids instead of merging them. Slots 0 to 59 hold the first
    // pass, so slot 99 is the second pass's entry 99 - 60 = 39.
    EXPECT_EQ(list.GetKeyEntry(99)->keyId, 39);
}

TEST_F(StatusTest, SecureChannelEntries)
{
    KeyInfoList list;
    // The last two bytes land in keyId and keyVersion: 02 and 55.
    const auto oid = Bytes("2A 86 48 86 FC 6B 04 02 55");
    ASSERT_EQ(list.ParseScpInfo(oid.data(), static_cast<uint32_t>(oid.size())), 0);
    ASSERT_EQ(list.GetScpCount(), 1);
    EXPECT_EQ(list.GetScpEntry(0)->keyId, 0x02);
    EXPECT_EQ(list.GetScpEntry(0)->keyVersion, 0x55);
    // The entry is changed inside the list, as the next lookup shows, so the type can be filled in
    // after the parse.
    list.GetScpEntry(0)->SetKeyType(0x30);
    EXPECT_EQ(list.GetScpEntry(0)->keyType, 0x30);
    // One byte short of the nine is refused, and the entry already stored stays.
    EXPECT_EQ(list.ParseScpInfo(oid.data(), 8), 1);
    EXPECT_EQ(list.GetScpCount(), 1);
    EXPECT_EQ(list.GetScpEntry(1), nullptr);
    // With the one stored above this makes 121 attempts, of which the list keeps 100.
    for (int i = 0; i < 120; ++i)
        list.ParseScpInfo(oid.data(), static_cast<uint32_t>(oid.size()));
    EXPECT_EQ(list.GetScpCount(), 100);
}

TEST_F(StatusTest, CardDataAndVersionText)
{
    KeyInfoList list;
    EXPECT_EQ(list.GetCardDataLength(), 0u);
    EXPECT_STREQ(list.GetVersionText(), "");
    // One byte over the limit, so the same buffer tests both the refused and the largest accepted
    // length.
    const std::vector<uint8_t> aid(101, 0xA0);
    EXPECT_EQ(list.SetCardData(aid.data(), 101), 1);
    EXPECT_EQ(list.GetCardDataLength(), 0u);
    EXPECT_EQ(list.SetCardData(aid.data(), 100), 0);
    EXPECT_EQ(list.GetCardDataLength(), 100u);
    list.SetVersionText("2.1.1");
    EXPECT_STREQ(list.GetVersionText(), "2.1.1");
    // Text that is too long is cut to 99 characters, whereas card data that is too long is refused
    // whole.
    list.SetVersionText(std::string(150, '1'));
    EXPECT_EQ(std::string(list.GetVersionText()).size(), 99u);
}

TEST_F(StatusTest, IssuerSecurityDomainRecord)
{
    IsdStatusRecord r;
    const uint8_t p[] = {0x9E, 0xFE, 0x80, 0x11};
    // Four bytes are offered but three are kept; the 11 at the end is dropped.
    r.SetPrivileges(p, 4);
    r.SetLifeCycle(0x0F);
    EXPECT_EQ(r.GetPrivilegeCount(), 3u);
    EXPECT_EQ(ToHex({r.GetPrivileges(), 3}), "9EFE80");
    EXPECT_EQ(r.GetLifeCycle(), 0x0Fu);
    r.Clear();
    EXPECT_EQ(r.GetPrivilegeCount(), 0u);
    EXPECT_EQ(ToHex({r.GetPrivileges(), 3}), "000000");
    // Clear empties the privileges but leaves the life cycle as it was set.
    EXPECT_EQ(r.GetLifeCycle(), 0x0Fu);
}

} // namespace
