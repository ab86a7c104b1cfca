// Opening the secure channel, the security domain's selection and the card data, against the
// virtual card.

#include "operation_fixture.h"

#include "engine/builder/gp_command_builder.h"
#include "engine/keysets/keyset_store.h"
#include "engine/operations/card_operations_lock.h"
#include "engine/operations/card_operations_notice.h"

#include "util/hex.h"

#include <atomic>
#include <thread>

using namespace optest;

namespace {

// SELECT by name with Lc 08, the eight AID bytes and a closing Le of 00. The form below carries no
// AID at all.
const std::string kSelectIsd = "00A4040008A000000003000000";
const std::string kSelectNoAid = "00A4040000";
const std::string kLong = std::string(84, '-') + "\r\n\r\n";

// One parameter set of the OpenChannel test. A null protocolLine means that the log must name no
// protocol. Both pointers are kept as they are, so their texts have to outlive the test run.
struct OpenCase
{
    int protocol;
    int level;
    uint8_t cardI; // i parameter of the card's SCP02 (protocols 0 to 4) or SCP03 (5)
    const char *protocolLine;
    const char *name;
};

// Found by GoogleTest through the argument's type, so that a failing case is reported by its name
// instead of a dump of its bytes.
void PrintTo(const OpenCase &c, std::ostream *os)
{
    *os << c.name;
}

class OpenChannel : public OperationTest, public ::testing::WithParamInterface<OpenCase>
{
};

// Every protocol number at every level: the channel opens and carries a wrapped command (GET
// STATUS of the issuer security domain), which only works when the MAC chaining (with or without
// ICV encryption) and the encryption match the card's.
TEST_P(OpenChannel, OpensAndCarriesAWrappedCommand)
{
    const OpenCase &c = GetParam();
    vcard::CardProfile profile = DefaultProfile();
    // Only the i parameter that belongs to the chosen protocol is changed; the other one keeps its
    // value from the default profile.
    if (c.protocol == 5)
        profile.scp03I = c.cardI;
    else
        profile.scp02I = c.cardI;
    UseCard(profile);
    SetProtocol(c.protocol);
    SetLevels(c.level, c.level);

    // The operation opens the channel itself, so this single call covers the selection, the mutual
    // authentication and the wrapped GET STATUS.
    IsdStatusRecord record;
    ASSERT_EQ(GpGetStatusIsd(record), 0) << Log();
    EXPECT_EQ(record.GetLifeCycle(), 0x0Fu);

    const std::vector<std::string> plain = PlainCommands();
    // The four commands are SELECT, INITIALIZE UPDATE, EXTERNAL AUTHENTICATE and GET STATUS, in
    // that order.
    ASSERT_EQ(plain.size(), 4u);
    EXPECT_EQ(plain[0], kSelectIsd);
    // The key version asked for in P1 of INITIALIZE UPDATE depends on the protocol: SCP03 gives
    // "8050300008" and the others "8050200008", followed by the host challenge, which is not
    // compared.
    const std::string kv = c.protocol == 5 ? "30" : "20";
    EXPECT_EQ(plain[1].substr(0, 10), "8050" + kv + "0008");
    // Two hex digits and the terminator.
    char level[3];
    std::snprintf(level, sizeof level, "%02X", c.level);
    // Skips the class byte and compares the instruction with P1, which carries the security level:
    // level 3 gives "8203". The cryptogram behind it differs from run to run.
    EXPECT_EQ(plain[2].substr(2, 4), std::string("82") + level);
    // PlainCommands shows the command without its wrapping, so the expected text is the same at
    // each level.
    EXPECT_EQ(plain[3], "80F28000024F00");
    // The log has to show the commands as the card received them, that is, in their wrapped form.
    EXPECT_EQ(LoggedCommands(), ReceivedCommands());

    const char *levelLine = c.level == 0   ? "Security Level : No Security (00)\r\n"
                            : c.level == 1 ? "Security Level : Mac (01)\r\n"
                                           : "Security Level : Mac and Encryption (03)\r\n";
    // The expected lines are gathered in the order of the log, because LogHasInOrder depends on
    // it. The protocol line, the 'i' line and the level line vary with the case.
    std::vector<std::string> lines = {"\r\nOpen Security Channel......\r\n" + kLong};
    if (c.protocolLine)
        lines.push_back(std::string(c.protocolLine) + "\r\n" + kLong);
    lines.insert(lines.end(),
                 {"Select...\r\n", " ==> " + kSelectIsd + "\r\n", "\r\nInitialize Update : \r\n",
                  std::string("\r\n") + levelLine + kLong, "External Authenticate : \r\n",
                  "\r\n" + kLong + "Open Security Channel Successful\r\n\r\n"});
    // Only SCP03 reports the i parameter on a line of its own; for SCP02 it is already part of the
    // protocol line.
    if (c.protocol == 5) {
        char iLine[64];
        std::snprintf(iLine, sizeof iLine, "Secure Channel Protocol Parameter 'i' is %02X\r\n",
                      c.cardI);
        lines.push_back(iLine);
    }
    lines.push_back("Current Auth Key Set Version : " + kv + "\r\n");
    lines.push_back("\r\nGet Status (Type = 80)...\r\n");
    EXPECT_TRUE(LogHasInOrder(lines));
    // With protocol 0 the channel opens as well, but no line may claim that a protocol was chosen.
    if (!c.protocolLine) {
        EXPECT_EQ(Log().find("SCP0"), std::string::npos);
    }
}

std::vector<OpenCase> OpenCases()
{
    struct Protocol
    {
        int number;
        uint8_t cardI;
        const char *line;
        const char *name;
    };
    // Number 0 meets the same i=55 card as number 4, so an unset choice has to work with it.
    // Number 5 appears twice to cover two SCP03 variants of the card, i=70 and i=00. Seven rows at
    // three levels make 21 cases.
    const Protocol protocols[] = {
        {0, 0x55, nullptr, "Unset"},         {1, 0x05, "SCP01 i=05", "Scp01i05"},
        {2, 0x05, "SCP02 i=05", "Scp02i05"}, {3, 0x15, "SCP02 i=15", "Scp02i15"},
        {4, 0x55, "SCP02 i=55", "Scp02i55"}, {5, 0x70, "SCP03", "Scp03i70"},
        {5, 0x00, "SCP03", "Scp03i00"},
    };
    // Static because the cases keep only pointers into these strings, which GoogleTest reads long
    // after this function has returned.
    static std::vector<std::string> names;
    std::vector<OpenCase> cases;
    // All names are added before the first c_str() is taken. Growing the vector moves the strings,
    // and a short string holds its characters inside itself, so a pointer taken earlier could be
    // left dangling.
    for (const Protocol &p : protocols)
        for (int level : {0, 1, 3}) {
            names.push_back(std::string(p.name) + "Level" + std::to_string(level));
        }
    // Runs over the names in the same nesting of protocol and level as the loop above; both loops
    // must stay alike or cases get the wrong names.
    size_t k = 0;
    for (const Protocol &p : protocols)
        for (int level : {0, 1, 3})
            cases.push_back({p.number, level, p.cardI, p.line, names[k++].c_str()});
    return cases;
}

// GoogleTest accepts only letters, digits and underscores in these suffixes and wants them unique,
// hence names such as "Scp02i15Level3".
INSTANTIATE_TEST_SUITE_P(AllProtocols, OpenChannel, ::testing::ValuesIn(OpenCases()),
                         [](const ::testing::TestParamInfo<OpenCase> &param) {
                             return std::string(param.param.name);
                         });

using ChannelTest = OperationTest;

// The i=05 variant chains the plain C-MAC, i=15 and i=55 an enciphered one: a host that picks the
// wrong variant fails at the first wrapped command after EXTERNAL AUTHENTICATE.
TEST_F(ChannelTest, IcvEncryptionFollowsTheProtocolChoice)
{
    vcard::CardProfile profile = DefaultProfile();
    profile.scp02I = 0x05;
    UseCard(profile);
    SetLevels(1, 1);
    SetProtocol(4);
    IsdStatusRecord record;
    // The card works with i=05 and the host with i=55. The authentication itself still passes, so
    // the failure comes from GET STATUS, as the notice shows.
    EXPECT_EQ(GpGetStatusIsd(record), 1);
    EXPECT_EQ(m_notices,
              std::vector<std::string>{"Executing Get Status (Type = 80) APDU SW incorrect!"});
    // The card stays the same and only the host's choice changes. The next call opens a new
    // channel, so the failed one before it must leave nothing behind that disturbs it.
    SetProtocol(2);
    EXPECT_EQ(GpGetStatusIsd(record), 0);
}

// A DES key set given as ENC, MAC and DEK, or as one main key used as is or diversified by CPG202
// or CPG212 from the card's INITIALIZE UPDATE data.
TEST_F(ChannelTest, DesKeySetRulesAndDiversification)
{
    const Bytes master = FromHex("404142434445464748494A4B4C4D4E4F");
    const Bytes divData = FromHex("112233445566778899AA");
    // The last argument picks the key: 1, 2 and 3 fill the places that the loop below uses as ENC,
    // MAC and DEK.
    auto derived = [&](int mode) {
        return std::vector<Bytes>{DiversifiedKey(master, mode, divData, 1),
                                  DiversifiedKey(master, mode, divData, 2),
                                  DiversifiedKey(master, mode, divData, 3)};
    };
    struct Case
    {
        const char *name;
        std::vector<Bytes> cardKeys;
        bool specify;
        uint32_t mode;
    };
    // Three different values, so that a host which mixes up ENC and MAC cannot open the channel.
    const Bytes enc = FromHex("00112233445566778899AABBCCDDEEFF");
    const Bytes mac = FromHex("0123456789ABCDEFFEDCBA9876543210");
    const Bytes dek = FromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F");
    // The specify flag tells how the host gets its keys: true stores the three keys, false stores
    // only the main key with the mode. The card always holds the finished keys, so in the last two
    // rows the host has to derive the same ones.
    const Case cases[] = {
        {"specified keys", {enc, mac, dek}, true, 0},
        {"main key, not diversified", {master, master, master}, false, 0},
        {"CPG202", derived(1), false, 1},
        {"CPG212", derived(2), false, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vcard::CardProfile profile = DefaultProfile();
        // The card hands this data out in its INITIALIZE UPDATE answer, so the host learns it only
        // while opening the channel.
        profile.keyDiversificationData = divData;
        profile.keySets[0].enc = c.cardKeys[0];
        profile.keySets[0].mac = c.cardKeys[1];
        profile.keySets[0].dek = c.cardKeys[2];
        UseCard(profile);
        if (c.specify)
            SetDesKeySet("Default", "20", ToHex(enc), ToHex(mac), ToHex(dek));
        else
            SetDesMainKeySet("Default", "20", ToHex(master), c.mode);
        IsdStatusRecord record;
        EXPECT_EQ(GpGetStatusIsd(record), 0) << Log();
    }
}

// AidSelectMode 0 selects by the stored AID of the default domain (without one when the name is
// not stored); 1 and 2 select without an AID and take it from the answer, which SCP03 then uses
// for its pseudo-random card challenge.
TEST_F(ChannelTest, AidSelectModes)
{
    struct Case
    {
        int mode;
        const char *sdName;
        const char *sdAid;
        int protocol;
        const char *firstCommand;
        bool answerAid;
    };
    // The "Missing" row names a domain that is not stored: the selection goes out without an AID
    // and the builder's AID stays empty. In the rows with answerAid the AID has to come from the
    // card's answer and show up in the log.
    const Case cases[] = {
        {0, "ISD", kIsdAidHex, 5, "00A4040008A000000003000000", false},
        {0, "Missing", "", 4, "00A4040000", false},
        {1, "ISD", kIsdAidHex, 5, "00A4040000", true},
        {2, "ISD", kIsdAidHex, 5, "00A4040000", true},
        {2, "ISD", kIsdAidHex, 4, "00A4040000", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.sdName + " " + std::to_string(c.protocol));
        UseCard(DefaultProfile());
        m_log->Clear();
        SetSelection(c.mode, c.sdName, c.sdAid);
        SetProtocol(c.protocol);
        ASSERT_EQ(GpOpenSecurityChannel(1), 0) << Log();
        EXPECT_EQ(PlainCommands().at(0), c.firstCommand);
        // The comparison goes through std::string because two char pointers would be compared by
        // address, not by text.
        EXPECT_EQ(ToHex(g_pCommandBuilder->GetSdAid()),
                  c.sdName == std::string("Missing") ? "" : kIsdAidHex);
        if (c.answerAid) {
            EXPECT_TRUE(
                LogHasInOrder({"Select...\r\n", std::string(84, '-') + "\r\n\r\nSelect......\r\n",
                               std::string(84, '-') + "\r\nSD Aid : A000000003000000\r\n",
                               "Length : 8 Bytes\r\n\r\n"}));
        }
    }
}

TEST_F(ChannelTest, LockedSecurityDomainIsAcceptedAndLevelTwoLogsNoLevel)
{
    vcard::CardProfile profile = DefaultProfile();
    // State 7F is Card_Locked. The card then answers the selection with the warning 6283, which is
    // logged but does not stop the opening.
    profile.cardLifeCycle = 0x7F;
    UseCard(profile);
    SetLevels(2, 2);
    ASSERT_EQ(GpOpenSecurityChannel(1), 0) << Log();
    EXPECT_TRUE(
        LogHasInOrder({" 6283\r\n", "Security Domain Was Locked!\r\n",
                       "External Authenticate : \r\n", "Open Security Channel Successful"}));
    // Level 2 has no text of its own, so the whole line is left out.
    EXPECT_EQ(Log().find("Security Level :"), std::string::npos);
    // The channel takes level 2 as no security.
    EXPECT_EQ(PlainCommands().at(2).substr(2, 4), "8200");
}

TEST_F(ChannelTest, OpeningFailuresStopWithTheirLine)
{
    // commandsSent counts what reaches the virtual card. A scripted answer or a failed transport
    // keeps the command away from it, so "select refused" expects 0. ForceSw changes the status of
    // a command that the card did receive, so "initialize update refused" expects 2.
    struct Case
    {
        const char *name;
        std::function<void(OperationTest &)> arrange;
        const char *line;
        size_t commandsSent;
    };
    const std::vector<Case> cases = {
        {"wrong card cryptogram",
         [](OperationTest &) { Reader().card->InjectWrongCardCryptogram(); },
         "Get External Authentication APDU failed!\r\n", 2},
        {"select refused", [](OperationTest &t) { t.ScriptAnswer(0, "6A82"); },
         "Executing select security domain APDU SW incorrect!\r\n", 0},
        {"select transport", [](OperationTest &t) { t.FailTransport(0); },
         "Executing select security domain APDU failed!\r\n", 0},
        {"initialize update refused", [](OperationTest &t) { t.ForceSw(1, 0x6A88); },
         "Executing Authentication initialize update APDU SW incorrect!\r\n", 2},
        {"initialize update transport", [](OperationTest &t) { t.FailTransport(1); },
         "Executing Authentication initialize update APDU failed!\r\n", 1},
        {"external authenticate refused", [](OperationTest &t) { t.ForceSw(2, 0x6982); },
         "\r\nExecuting External Authentication APDU SW incorrect!\r\n", 3},
        {"external authenticate transport", [](OperationTest &t) { t.FailTransport(2); },
         "Executing External Authentication APDU failed!\r\n", 2},
        {"no default key set name",
         [](OperationTest &) { g_pKeySetStore->SetDefaultKeySetName(""); },
         "Get default KeySet name failed!\r\n", 1},
        {"default key set absent",
         [](OperationTest &) { g_pKeySetStore->SetDefaultKeySetName("Nope"); },
         "Get default KeySet failed!\r\n", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UseCard(DefaultProfile());
        SetDesKeySet("Default", "20", kDefaultDesHex, kDefaultDesHex, kDefaultDesHex);
        m_log->Clear();
        // Comes after UseCard and SetDesKeySet, because some cases change the card just put in or
        // the default key set name just stored.
        c.arrange(*this);
        EXPECT_EQ(GpOpenSecurityChannel(1), 1);
        EXPECT_NE(Log().find(c.line), std::string::npos) << Log();
        EXPECT_EQ(Log().find("Open Security Channel Successful"), std::string::npos);
        EXPECT_EQ(PlainCommands().size(), c.commandsSent);
        // Opening the channel reports its failures in the log alone; showing a notice is left to
        // the caller.
        EXPECT_TRUE(m_notices.empty());
        // Scripted answers and the forced status belong to the reader, so they are removed before
        // the next case. An index of -1 matches no command.
        Reader().scripted.clear();
        Reader().forceAt = -1;
    }
}

// The security domain's AID from the answer is taken only when it has 5 to 16 bytes.
TEST_F(ChannelTest, SelectSecurityDomainBoundsTheAid)
{
    struct Case
    {
        const char *answer;
        const char *line;
    };
    // The first two rows lie just outside the bounds: tag 84 with 3 bytes, and with 11 hex, that
    // is 17 bytes. Next come a missing 6F and a 6F without 84. In "6F02840A" tag 84 promises ten
    // bytes but none follow, and the last row has a tag without a length.
    const Case cases[] = {
        {"6F058403A000009000", "Tlv parse select response fail,Tag = 84 length incorrect!!!\r\n"},
        {"6F138411A0000000030000000102030405060708099000",
         "Tlv parse select response fail,Tag = 84 length incorrect!!!\r\n"},
        {"A5039F65019000", "Tlv parse select response fail,not find Tag = 6F!!!\r\n"},
        {"6F03A501009000", "Tlv parse select response fail,not find Tag = 84!!!\r\n"},
        {"6F02840A9000", "Tlv parse select response fail(6F)!!!\r\n"},
        {"6F9000", "Tlv parse select response fail!!!\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        m_log->Clear();
        m_notices.clear();
        Reader().scripted.clear();
        // The card is not replaced in this loop, so command numbers keep rising and the answer is
        // tied to the next one.
        ScriptAnswer(Reader().commandCount, c.answer);
        uint8_t aid[16] = {};
        // A marker value: the output length must stay as it was when the call fails.
        uint32_t length = 99;
        EXPECT_EQ(GpSelectSecurityDomain(aid, length), 1);
        EXPECT_EQ(length, 99u);
        EXPECT_NE(Log().find(c.line), std::string::npos) << Log();
        EXPECT_EQ(m_notices, std::vector<std::string>{"Select CM response incorrect!"});
        EXPECT_TRUE(OperationNoticeShown());
    }
    // A good answer: 16 bytes are taken.
    ScriptAnswer(Reader().commandCount, "6F128410A00000000300000001020304050607089000");
    // The largest AID allowed fills this buffer completely. The template of 12 hex, 18 bytes,
    // holds tag 84, its length and the 16 AID bytes.
    uint8_t aid[16] = {};
    uint32_t length = 0;
    ASSERT_EQ(GpSelectSecurityDomain(aid, length), 0);
    EXPECT_EQ(ToHex({aid, length}), "A0000000030000000102030405060708");
    // The failures above left the mark set, so a successful call must clear it.
    EXPECT_FALSE(OperationNoticeShown());
}

TEST_F(ChannelTest, SelectSecurityDomainNeedsAConnectedReader)
{
    // Without a connected reader the call ends before it logs or sends anything.
    SetReaderConnectedProbe([] { return false; });
    uint8_t aid[16] = {};
    uint32_t length = 0;
    EXPECT_EQ(GpSelectSecurityDomain(aid, length), 1);
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(PlainCommands().empty());
    SetReaderConnectedProbe([] { return true; });
    EXPECT_EQ(GpSelectSecurityDomain(aid, length), 0);
    // The probe is set through a free function and would otherwise still be in place for the next
    // test.
    SetReaderConnectedProbe(nullptr);
}

TEST_F(ChannelTest, ReadCardData)
{
    KeyInfoList info;
    ASSERT_EQ(GpReadCardData(info), 0) << Log();
    EXPECT_EQ(ToHex({info.GetCardData(), info.GetCardDataLength()}), kIsdAidHex);
    EXPECT_STREQ(info.GetVersionText(), "2.2.1");
    ASSERT_EQ(info.GetScpCount(), 2);
    // The entries of the SCP list reuse the key fields: keyId holds the protocol number and
    // keyVersion its i parameter, here SCP02 i=55 and SCP03 i=70.
    EXPECT_EQ(info.GetScpEntry(0)->keyId, 0x02);
    EXPECT_EQ(info.GetScpEntry(0)->keyVersion, 0x55);
    EXPECT_EQ(info.GetScpEntry(0)->keyType, 0x20);
    EXPECT_EQ(info.GetScpEntry(1)->keyId, 0x03);
    EXPECT_EQ(info.GetScpEntry(1)->keyVersion, 0x70);
    EXPECT_EQ(info.GetScpEntry(1)->keyType, 0x20);
    EXPECT_EQ(info.GetKeyCount(), 6);
    const std::vector<std::string> plain = PlainCommands();
    // Reading card data needs no authentication: there is no EXTERNAL AUTHENTICATE among the five
    // commands.
    ASSERT_EQ(plain.size(), 5u);
    EXPECT_EQ(plain[0], kSelectNoAid);
    EXPECT_EQ(plain[1], "80CA006600");
    EXPECT_EQ(plain[2], "80CA00E000");
    // P1 is 00, which leaves the choice of the key version to the card. Its answer then reveals
    // the default version, logged as 20.
    EXPECT_EQ(plain[3].substr(0, 10), "8050000008");
    EXPECT_EQ(plain[4].substr(0, 10), "8050000008");
    EXPECT_TRUE(
        LogHasInOrder({"Get Data (Tag = 66) : \r\n", "\r\nGet Data (Tag = E0) : \r\n",
                       "\r\nInitialize Update : \r\n", "Default Key Version Number : 20\r\n",
                       "Default Key Version Number : 20\r\n"}));
    EXPECT_TRUE(m_notices.empty());
}

TEST_F(ChannelTest, ReadCardDataFailures)
{
    // The index is the place of the failing command: 0 is the selection, 1 and 2 are GET DATA for
    // tags 66 and E0, and 3 is INITIALIZE UPDATE. A null notice means that none may be shown, a
    // null line that the log is not checked.
    struct Case
    {
        int index;
        bool transport;
        const char *answer;
        const char *notice;
        const char *line;
    };
    // The scripted 66 answers break one level further in each time. In "66037301AA" the content of
    // 73 is no full TLV, then 60 is missing, then 60 holds 05 instead of 06, and last 06 has two
    // bytes, too few for a version.
    const Case cases[] = {
        {1, true, nullptr, "Executing Get Data APDU failed!", nullptr},
        {1, false, "6A88", nullptr, "\r\nGet Data fail!!\r\n"},
        {1, false, "66037301AA9000", nullptr,
         "\r\nParse Card Recognition Data Tag = 73 fail!!\r\n"},
        {1, false,
         "660473026300"
         "9000",
         nullptr, "\r\nParse Card Recognition Data fail,Tag = 60 not exist!!\r\n"},
        {1, false,
         "6606730460020501"
         "9000",
         nullptr,
         "\r\nParse Card Recognition Data fail,Application Data Tag = 60 not contain Tag = "
         "06!!\r\n"},
        {1, false, "660873066004060201029000", nullptr,
         "\r\nParse Card Recognition Data fail,Version Tag = 06 length incorrect!!\r\n"},
        {2, false, "6A88", nullptr, "\r\nGet Data (Tag = E0) fail!!\r\n"},
        {3, false, "6985", "Executing Authentication initialize update APDU SW incorrect!",
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        UseCard(DefaultProfile());
        m_log->Clear();
        m_notices.clear();
        Reader().scripted.clear();
        if (c.transport)
            FailTransport(c.index);
        else
            ScriptAnswer(c.index, c.answer);
        KeyInfoList info;
        EXPECT_EQ(GpReadCardData(info), 1);
        if (c.notice) {
            // The whole list is compared, so a second notice for the same failure would be caught
            // too.
            EXPECT_EQ(m_notices, std::vector<std::string>{c.notice});
        } else {
            EXPECT_TRUE(m_notices.empty());
        }
        if (c.line) {
            EXPECT_NE(Log().find(c.line), std::string::npos) << Log();
        }
    }
}

TEST_F(ChannelTest, VersionTextFromTheRecognitionData)
{
    // 60 0C 06 0A 2A 86 48 86 FC 6B 02 02 01 01 gives 2.1.1; the 64 list names SCP02 i=15.
    ScriptAnswer(1, "661D731B600C060A2A864886FC6B02020101640B06092A864886FC6B0402159000");
    // Only the answer for tag 66 is scripted; the rest comes from the virtual card. The version is
    // read from the last three bytes of the object identifier, and the last two bytes of the one
    // under tag 64, 02 15, give the protocol and its i.
    KeyInfoList info;
    ASSERT_EQ(GpReadCardData(info), 0) << Log();
    EXPECT_STREQ(info.GetVersionText(), "2.1.1");
    ASSERT_EQ(info.GetScpCount(), 1);
    EXPECT_EQ(info.GetScpEntry(0)->keyVersion, 0x15);
    // An empty 64 list does not parse.
    UseCard(DefaultProfile());
    // Index 1 means GET DATA for tag 66 again, because a new card was put in. Version and lengths
    // are valid here, so only the empty list can cause the failure.
    ScriptAnswer(1, "66127310600C060A2A864886FC6B0202010164009000");
    KeyInfoList second;
    EXPECT_EQ(GpReadCardData(second), 1);
    EXPECT_NE(Log().find("\r\nParse SCP fail!!\r\n"), std::string::npos);
}

TEST_F(ChannelTest, IssuerSecurityDomainStatus)
{
    IsdStatusRecord record;
    ASSERT_EQ(GpGetStatusIsd(record), 0);
    EXPECT_EQ(record.GetLifeCycle(), 0x0Fu);
    // The entry-by-entry answer carries the first privileges byte.
    ASSERT_EQ(record.GetPrivilegeCount(), 1u);
    EXPECT_EQ(record.GetPrivileges()[0], 0x9E);

    struct Case
    {
        const char *answer;
        int result;
        uint32_t privileges;
    };
    // The first answer reads 08 for the AID length, eight AID bytes, life cycle 0F and privileges
    // 9E. One or three privileges bytes are accepted. Two bytes or an empty answer give result 2,
    // unlike the 1 returned for a wrong status word.
    const Case cases[] = {
        {"08A0000001510000000F9E9000", 0, 1},
        {"08A0000001510000000F9EFE809000", 0, 3},
        {"08A0000001510000000F9E009000", 2, 0},
        {"9000", 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        UseCard(DefaultProfile());
        m_notices.clear();
        // Command 3 is GET STATUS, after the three commands that open the channel.
        ScriptAnswer(3, c.answer);
        IsdStatusRecord r;
        EXPECT_EQ(GpGetStatusIsd(r), c.result);
        if (c.result == 0) {
            EXPECT_EQ(r.GetLifeCycle(), 0x0Fu);
            EXPECT_EQ(r.GetPrivilegeCount(), c.privileges);
            EXPECT_EQ(r.GetPrivileges()[0], 0x9E);
        } else {
            EXPECT_EQ(m_notices,
                      std::vector<std::string>{
                          "Get Status (Type = 80) APDU Response data length incorrect!"});
        }
    }
}

TEST(OperationNames, CardLifeCycleAndKeyType)
{
    // The value 03 is not in the list and shows that an unlisted state still returns 0, with a
    // fallback name.
    const std::pair<uint32_t, const char *> lifeCycles[] = {
        {0x01, "OP_Ready"},    {0x07, "Initilalized"}, {0x0F, "Secured"},
        {0x7F, "Card_Locked"}, {0xFF, "Terminated"},   {0x03, "Unknow"}};
    for (const auto &[state, name] : lifeCycles) {
        std::string out;
        EXPECT_EQ(CardLifeCycleName(state, out), 0);
        EXPECT_EQ(out, name);
    }
    // Several values sit at the edge of a range: A8 is the last RSA entry and A9 already falls to
    // the reserved asymmetric ones, as B8 does after B7. 100 hex no longer fits in one byte and
    // gets the fallback name.
    const std::pair<uint32_t, const char *> types[] = {
        {0x00, "Reserved for private use"},
        {0x80, "DES-mode (ECB/CBC) implicitly known"},
        {0x83, "Reserved for historical reasons"},
        {0x85, "Pre-Shared Key for Transport Layer Security"},
        {0x89, "RFU (symmetric algorithms)"},
        {0x88, "AES (16, 24, or 32 long keys)"},
        {0x91, "HMAC-SHA1-160 ?length of HMAC is 160 bits"},
        {0xA1, "RSA Public Key - modulus N component (clear text)"},
        {0xA8, "RSA Private Key - Chinese Remainder DQ1 component (d mod (q - 1))"},
        {0xA9, "RFU (asymmetric algorithms)"},
        {0xB7, "ECC field parameter k (cofactor of order of generator)"},
        {0xB8, "RFU (asymmetric algorithms)"},
        {0xF0, "ECC key parameters reference"},
        {0xFE, "RFU (asymmetric algorithms)"},
        {0xFF, "Extended format (usage defined for specific APDU commands; e.g. PUT KEY)"},
        {0x100, "Unknow"},
    };
    for (const auto &[type, name] : types) {
        std::string out;
        EXPECT_EQ(KeyTypeName(type, out), 0);
        EXPECT_EQ(out, name) << type;
    }
}

// Operations of two threads never interleave their commands: each opens its channel and sends
// its wrapped GET STATUS before the other starts.
TEST_F(ChannelTest, OneCardOperationAtATime)
{
    // Atomic because both threads may count a failure at the same time.
    std::atomic<int> failures{0};
    auto work = [&] {
        for (int i = 0; i < 8; ++i) {
            IsdStatusRecord record;
            if (GpGetStatusIsd(record) != 0)
                ++failures;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);

    CardOperationLock held;
    // The attempt has to come from another thread, since the thread that holds the lock would get
    // it again.
    std::thread other([] {
        CardOperationLock attempt(std::try_to_lock);
        EXPECT_FALSE(attempt.OwnsLock());
    });
    other.join();
    // Taking the lock a second time on the owning thread works, so one operation can run inside
    // another without blocking itself.
    CardOperationLock again(std::try_to_lock);
    EXPECT_TRUE(again.OwnsLock());
}

TEST_F(ChannelTest, NoticesWithoutAHandlerAreLogged)
{
    // An empty handler takes away the receiver of the notices. The text must then appear in the
    // log, and the notice still counts as shown.
    SetOperationNoticeHandler({});
    FailTransport(0);
    uint8_t aid[16] = {};
    uint32_t length = 0;
    EXPECT_EQ(GpSelectSecurityDomain(aid, length), 1);
    EXPECT_NE(Log().find("Executing select security domain APDU failed!\r\n"), std::string::npos);
    EXPECT_TRUE(OperationNoticeShown());
    // A failure that shows no box leaves the mark clear, so the caller shows its own.
    FailTransport(1);
    // The mark is still set from the failed selection above, so this call also has to clear it.
    EXPECT_EQ(GpOpenSecurityChannel(1), 1);
    EXPECT_FALSE(OperationNoticeShown());
}

} // namespace
