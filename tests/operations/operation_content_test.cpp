// Listing, deleting and changing the life cycle of the card's content, and the card's own life
// cycle, against the virtual card.

#include "operation_fixture.h"

#include "engine/cap/cap_file.h"

#include "util/hex.h"

#include <map>
#include <tuple>

using namespace optest;

namespace {

// All three AIDs are eight bytes long, which is why the expected commands below carry the length
// byte 08 in front of them. The first one serves both as the module's AID and as the AID of the
// instance made from it.
const std::string kAppletHex = "D0D1D2D3D4D50101";
const std::string kSsdHex = "D0D1D2D3D4D50102";
const std::string kThirdHex = "D0D1D2D3D4D50103";

class ContentTest : public OperationTest
{
public:
    // helloworld.cap loaded with three instances: the applet, a security domain and another one.
    void LoadAndInstall()
    {
        ASSERT_EQ(m_cap.Load(std::string(QUORVANE_SHARED_TESTDATA) + "/helloworld.cap"), 0);
        ASSERT_EQ(GpLoadElf(0, LoadRequest{}, m_cap), 0) << Log();
        // The order matters: the listing test expects the records in the order of installation.
        // Privilege 80 is the security domain bit, so the second instance should later be reported
        // with isSecurityDomain 1.
        const std::vector<std::pair<std::string, uint8_t>> instances = {
            {kAppletHex, 0x00}, {kSsdHex, 0x80}, {kThirdHex, 0x00}};
        for (const auto &[aid, privilege] : instances) {
            InstallRequest r;
            r.elfAid = Package();
            r.moduleAid = FromHex(kAppletHex);
            r.applicationAid = FromHex(aid);
            r.privileges = {privilege};
            // C9 with length 00 passes the instance an empty set of application parameters.
            r.parameters = {0xC9, 0x00};
            // Making the instance selectable in the same step brings it to state 07, which the
            // listing and unlocking tests rely on as the starting state.
            r.makeSelectable = 1;
            ASSERT_EQ(GpInstallForInstall(0, r), 0) << Log();
        }
        // Loading and installing sent many commands of their own. With the card's record, the log
        // and the command count all cleared, a test finds the first command of its next operation
        // at index 0.
        Card().ClearCommandLog();
        m_log->Clear();
        Reader().commandCount = 0;
    }
    Bytes Package() const
    {
        return Bytes(m_cap.GetPackageAid(), m_cap.GetPackageAid() + m_cap.GetPackageAidLength());
    }
    // A record keeps its AID in a fixed array of 20 bytes with the length beside it, so only the
    // first length bytes belong to the AID.
    static std::string Aid(const std::array<uint8_t, 20> &aid, uint32_t length)
    {
        return ToHex({aid.data(), length});
    }

    // Package() reads the AID from here, so it is meaningful only after LoadAndInstall has loaded
    // the file.
    CapFile m_cap;
};

class ContentFlow : public ContentTest, public ::testing::WithParamInterface<ChannelCase>
{
};

// Both answer formats, one record per answer: the applications come in three parts (63 10, 63 10,
// 90 00), asked again with P2 | 01, and the tables hold the joined parts.
TEST_P(ContentFlow, ListedInBothFormatsWithPaging)
{
    SetProtocol(GetParam().protocol);
    // SCP02 and SCP03 have separate level settings. Writing the same value to both lets a case
    // name one level whichever protocol it picks.
    SetLevels(GetParam().level, GetParam().level);
    LoadAndInstall();
    // With one record per answer the single load file still fits in one answer, while the three
    // applications need three. This is set after installation and stays in force for both formats.
    Card().SetStatusPageRecords(1);
    for (uint32_t format : {0u, 2u}) {
        SCOPED_TRACE(format);
        Card().ClearCommandLog();
        m_log->Clear();
        ElfStatusTable elfs;
        AppStatusTable apps;
        ASSERT_EQ(GpGetCardContent(&elfs, &apps, format, kAskLoadFileTags | kAskApplicationTags), 0)
            << Log();
        ASSERT_EQ(elfs.GetCount(), 1);
        EXPECT_EQ(Aid(elfs.GetRecord(0)->aid, elfs.GetRecord(0)->aidLength), ToHex(Package()));
        EXPECT_EQ(elfs.GetRecord(0)->lifeCycleState, 0x01u);
        ASSERT_EQ(apps.GetCount(), 3);
        EXPECT_EQ(Aid(apps.GetRecord(0)->aid, apps.GetRecord(0)->aidLength), kAppletHex);
        EXPECT_EQ(Aid(apps.GetRecord(1)->aid, apps.GetRecord(1)->aidLength), kSsdHex);
        EXPECT_EQ(apps.GetRecord(1)->isSecurityDomain, 1u);
        EXPECT_EQ(Aid(apps.GetRecord(2)->aid, apps.GetRecord(2)->aidLength), kThirdHex);
        EXPECT_EQ(apps.GetRecord(2)->lifeCycleState, 0x07u);

        const std::vector<std::string> plain = PlainCommands();
        // Three commands open the channel (SELECT, INITIALIZE UPDATE, EXTERNAL AUTHENTICATE), one
        // lists the load files and three list the applications: 3 + 1 + 3 = 7. The operation's own
        // commands therefore start at index 3.
        ASSERT_EQ(plain.size(), 7u);
        const std::string p2 = format == 2 ? "02" : "00";
        const std::string p2Next = format == 2 ? "03" : "01";
        // The data is an empty AID filter (4F 00), which matches any AID, followed by the tag list
        // 5C that the two ask flags add. Here that is 2 + 2 + 4 = 8 bytes, and for the
        // applications 2 + 2 + 6 = 10, hence 08 and 0A in front.
        const std::string elfData = "084F005C044F9F70CC";
        const std::string appData = "0A4F005C064F9F70C5C4CC";
        EXPECT_EQ(plain[3], "80F210" + p2 + elfData);
        EXPECT_EQ(plain[4], "80F240" + p2 + appData);
        EXPECT_EQ(plain[5], "80F240" + p2Next + appData);
        EXPECT_EQ(plain[6], "80F240" + p2Next + appData);
        EXPECT_TRUE(
            LogHasInOrder({"\r\nGetStatus (Executable Load Files and Executable Modules)...\r\n",
                           "Execution successful\r\n",
                           "\r\nGetStatus (Applications and Supplementary Security Domains)...\r\n",
                           " 6310\r\n", "More data available,Continue proccess\r\n", " 6310\r\n",
                           "More data available,Continue proccess\r\n", " 9000\r\n",
                           "Execution successful\r\n"}));
        // The log has to show the commands as they went over the wire, after wrapping, so it is
        // compared with the received form and not with the plain one.
        EXPECT_EQ(LoggedCommands(), ReceivedCommands());
    }
}

// Locked and unlocked, deleted; the card locked, unlocked and terminated. Under SCP03 the card's
// pseudo-random challenge is checked against the AID selected before the opening.
TEST_P(ContentFlow, LockUnlockDeleteAndCardLifeCycle)
{
    SetProtocol(GetParam().protocol);
    SetLevels(GetParam().level, GetParam().level);
    LoadAndInstall();
    const Bytes applet = FromHex(kAppletHex);

    ASSERT_EQ(GpSetApplicationStatus(applet, 0x40, 0x83), 0) << Log();
    // Each operation opens its own channel first, so the SET STATUS is at index 3. It carries P1
    // 40 for an application, P2 83 for the new state, then the length and the AID.
    EXPECT_EQ(PlainCommands().at(3), "80F0408308" + kAppletHex);
    std::string name;
    // The state is compared by name, so the test does not fix which lower bits stay set beside the
    // lock bit; 87, for one, reads as LOCKED too.
    AppStateName(Card().FindApplication(applet)->lifeCycle, name);
    EXPECT_EQ(name, "LOCKED");
    EXPECT_TRUE(LogHasInOrder(
        {"\r\nGet Set Status APDU...\r\n", "\r\nExecute Set Status Successful!!!\r\n"}));
    // State 00 asks for the state held before locking, so the applet must come back to 07 and not
    // to 03 or 00.
    ASSERT_EQ(GpSetApplicationStatus(applet, 0x40, 0x00), 0);
    EXPECT_EQ(Card().FindApplication(applet)->lifeCycle, 0x07);
    ASSERT_EQ(GpSetApplicationStatus(FromHex(kSsdHex), 0x40, 0x83), 0);
    EXPECT_NE(Card().FindApplication(FromHex(kSsdHex))->lifeCycle & 0x80, 0);

    m_log->Clear();
    EXPECT_EQ(GpSetApplicationStatus(FromHex("A0A1A2A3A4"), 0x40, 0x83), 1);
    EXPECT_NE(Log().find("Referenced Content not found\r\n"), std::string::npos);
    m_log->Clear();
    EXPECT_EQ(GpSetApplicationStatus(applet, 0x40, 0x00), 1); // not locked
    EXPECT_NE(Log().find("Execute Set Status APDU failed,SW incorrect!!\r\n"), std::string::npos);

    // Lock the card, unlock it (its SELECT then answers 62 83), terminate it.
    Card().ClearCommandLog();
    m_log->Clear();
    ASSERT_EQ(GpSetCardStatus(0x7F), 0) << Log();
    std::vector<std::string> plain = PlainCommands();
    // Opening takes three commands and SET STATUS is the fourth. The SELECT carries no AID here,
    // and P1 80 in the last command addresses the card itself by way of the issuer security
    // domain's AID.
    ASSERT_EQ(plain.size(), 4u);
    EXPECT_EQ(plain[0], "00A4040000");
    EXPECT_EQ(plain[3], "80F0807F08" + std::string(kIsdAidHex));
    EXPECT_EQ(Card().GetCardLifeCycle(), 0x7F);
    EXPECT_EQ(Log().find("Select...\r\n"), std::string::npos); // the opening does not select
    ASSERT_EQ(GpSetCardStatus(0x0F), 0) << Log();
    EXPECT_NE(Log().find("Security Domain Was Locked!\r\n"), std::string::npos);
    EXPECT_EQ(Card().GetCardLifeCycle(), 0x0F);

    // Deletes: an unknown instance is skipped, the load file goes with its instances.
    Card().ClearCommandLog();
    m_log->Clear();
    // The unknown AID stands first on purpose: the applet behind it is deleted only if a "not
    // found" answer does not stop the list.
    const std::vector<AidListEntry> apps = {{FromHex("A0A1A2A3A4")}, {applet}};
    const std::vector<AidListEntry> files = {{Package()}};
    // The last argument asks for related objects to go too. It shows as P2 80 in the load file's
    // command, while both instance commands keep P2 00.
    ASSERT_EQ(GpDeleteCardContent(apps, files, 1), 0) << Log();
    plain = PlainCommands();
    ASSERT_EQ(plain.size(), 6u);
    EXPECT_EQ(plain[3], "80E40000074F05A0A1A2A3A4");
    EXPECT_EQ(plain[4], "80E400000A4F08" + kAppletHex);
    EXPECT_EQ(plain[5].substr(0, 8), "80E40080");
    EXPECT_EQ(Card().FindApplication(applet), nullptr);
    // The security domain was not named in the request, so its absence shows that deleting the
    // load file removed the instances made from it.
    EXPECT_EQ(Card().FindApplication(FromHex(kSsdHex)), nullptr);
    EXPECT_EQ(Card().FindLoadFile(Package()), nullptr);
    // The final counts are of entries handled, not of objects removed: the unknown instance is
    // included in the 2.
    EXPECT_TRUE(LogHasInOrder({"\r\nGet Delete (Application Instance 1) APDU...\r\n",
                               "Referenced data not found\r\n",
                               "\r\nGet Delete (Application Instance 2) APDU...\r\n",
                               "\r\nGet Delete (Executable Load File 1) APDU...\r\n",
                               "\r\nExecute Delete Card Contend Successful!!!\r\n",
                               "Delete Application Instance count : 2\r\n",
                               "Delete Executable Load File count : 1\r\n"}));

    Card().ClearCommandLog();
    // Termination cannot be undone on a GlobalPlatform card, so it has to be the last step of the
    // test.
    ASSERT_EQ(GpSetCardStatus(0xFF), 0) << Log();
    EXPECT_EQ(Card().GetCardLifeCycle(), 0xFF);
}

// The first number is the protocol setting, 4 for SCP02 and 5 for SCP03, and the second the
// security level. CaseName turns the text into the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Channels, ContentFlow,
                         ::testing::Values(ChannelCase{4, 3, "Scp02Level3"},
                                           ChannelCase{5, 3, "Scp03Level3"},
                                           ChannelCase{5, 1, "Scp03Level1"}),
                         CaseName);

TEST_F(ContentTest, LoadFilesAskedAgainWithP1TwentyFromAnEmptyAnswer)
{
    // Without secure messaging the card's session does not depend on the answers scripted here.
    SetLevels(0, 0);
    // This has to come before the scripting below. It sends many commands and then sets the count
    // back to 0, so only afterwards does index 3 mean the first GET STATUS of the listing.
    LoadAndInstall();
    // P1 10 first answers one made-up record and 63 10, then refuses the rest: what it gave is
    // dropped and P1 20 starts afresh.
    ScriptAnswer(3, "05A0A0A0A0A001000100"
                    "6310");
    // Index 4 is the request for the rest of the list, so the refusal arrives while one record has
    // already been gathered.
    ScriptAnswer(4, "6A86");
    ElfStatusTable elfs;
    ASSERT_EQ(GpGetCardContent(&elfs, nullptr, 0, 0), 0) << Log();
    // One record with the package's AID shows that the made-up record from the first answer was
    // not kept.
    ASSERT_EQ(elfs.GetCount(), 1);
    EXPECT_EQ(Aid(elfs.GetRecord(0)->aid, elfs.GetRecord(0)->aidLength), ToHex(Package()));
    // P1 20 asks for load files without their modules, so the count is zero although the package
    // does contain one.
    EXPECT_EQ(elfs.GetRecord(0)->GetModuleCount(), 0u);
    const std::vector<std::string> plain = PlainCommands();
    ASSERT_EQ(plain.size(), 4u); // the scripted answers never reached the card
    // No tag list follows the empty AID filter because the flags passed were 0, which leaves two
    // data bytes.
    EXPECT_EQ(plain[3], "80F22000024F00");
    EXPECT_TRUE(LogHasInOrder({"More data available,Continue process\r\n",
                               "Execution fail,SW incorrect\r\n",
                               "GetStatus (Executable Load Files and Executable Modules)...\r\n",
                               "Execution successful\r\n"}));
    // Refused with P1 20 too: the listing fails.
    Reader().commandCount = 0;
    // These replace the entries scripted above for the same indexes. Now the P1 10 request is
    // refused at once, so index 4 is already the P1 20 attempt, and 3 + 2 commands are expected.
    ScriptAnswer(3, "6A86");
    ScriptAnswer(4, "6A86");
    EXPECT_EQ(GpGetCardContent(&elfs, nullptr, 0, 0), 1);
    EXPECT_EQ(Reader().commandCount, 5);
}

TEST_F(ContentTest, EmptyCardListsNothing)
{
    ElfStatusTable elfs;
    AppStatusTable apps;
    // A card with nothing to list answers 6A88. That counts as an empty result and not as a
    // failure, so the call returns 0 with both tables empty.
    ASSERT_EQ(GpGetCardContent(&elfs, &apps, 2, 0), 0) << Log();
    EXPECT_EQ(elfs.GetCount(), 0);
    EXPECT_EQ(apps.GetCount(), 0);
    EXPECT_TRUE(LogHasInOrder({" 6A88\r\n", "Referenced data not found\r\n", " 6A88\r\n",
                               "Referenced data not found\r\n"}));
    // An application listing refused with another status fails.
    UseCard(DefaultProfile());
    // Index 3 is the load file listing, which the card answers as before; index 4 is the
    // application listing. Unlike 6A88, 6985 makes the whole call fail.
    ForceSw(4, 0x6985);
    EXPECT_EQ(GpGetCardContent(&elfs, &apps, 0, 0), 1);
    EXPECT_NE(Log().find("Execution fail\r\n"), std::string::npos);
}

// A card that never stops answering 63 10, or answers more than the gathering buffer holds, ends
// the listing with a failure line instead of looping or overflowing.
TEST_F(ContentTest, PagingIsBounded)
{
    struct Case
    {
        std::string answer;
        int commands;
        const char *line;
    };
    // The first answer adds a single byte each time, so the limit on rounds is reached first: 3
    // opening commands and 65 listing commands. The second adds 250 bytes (500 hex digits); 40
    // answers give 10000, and the 41st would make 10250, which is over 10240.
    const Case cases[] = {
        {"0A"
         "6310",
         3 + kMaxStatusRounds + 1,
         "GetStatus still has more data after 65 answers, listing stopped!\r\n"},
        {std::string(500, 'A') + "6310", 3 + 41,
         "GetStatus answer exceeds 10240 bytes, listing stopped!\r\n"},
    };
    for (const Case &c : cases) {
        UseCard(DefaultProfile());
        m_log->Clear();
        // This must follow UseCard, which switches the hook off. Only GET STATUS (INS F2) is
        // answered here, so the channel still opens against the real virtual card.
        Reader().answerIns = 0xF2;
        Reader().insAnswer = FromHex(c.answer);
        // Without a load file table that listing is skipped, so the command count below covers the
        // application listing alone.
        AppStatusTable apps;
        EXPECT_EQ(GpGetCardContent(nullptr, &apps, 0, 0), 1);
        EXPECT_EQ(Reader().commandCount, c.commands);
        EXPECT_NE(Log().find(c.line), std::string::npos);
        // What was gathered before the limit is thrown away and not handed out as a partial list.
        EXPECT_EQ(apps.GetCount(), 0);
    }
}

TEST_F(ContentTest, DeleteStopsAtARefusal)
{
    LoadAndInstall();
    // The issuer security domain comes first because the card refuses to delete it. The applet
    // after it must then survive, and only one DELETE may follow the three opening commands.
    const std::vector<AidListEntry> apps = {{FromHex(kIsdAidHex)}, {FromHex(kAppletHex)}};
    EXPECT_EQ(GpDeleteCardContent(apps, {}, 0), 1);
    EXPECT_NE(Log().find("Execute Delete (Application Instance 1) APDU failed,SW incorrect!!\r\n"),
              std::string::npos);
    EXPECT_NE(Card().FindApplication(FromHex(kAppletHex)), nullptr);
    EXPECT_EQ(PlainCommands().size(), 4u);
    // An AID longer than an entry holds is refused before anything is sent.
    Card().ClearCommandLog();
    const std::vector<AidListEntry> tooLong = {{Bytes(21, 0xA0)}};
    EXPECT_EQ(GpDeleteCardContent(tooLong, {}, 0), 1);
    EXPECT_TRUE(PlainCommands().empty());
}

// The text one of the state-name functions gives for a state.
std::string NameOf(int (*name)(uint32_t, std::string &), uint32_t state)
{
    // The return code is dropped because the tests compare only the text, which is filled in for
    // unknown states too.
    std::string out;
    name(state, out);
    return out;
}

TEST(OperationStateNames, NamesAndChoices)
{
    auto app = [](uint32_t s) { return NameOf(AppStateName, s); };
    auto sd = [](uint32_t s) { return NameOf(SdStateName, s); };
    auto elf = [](uint32_t s) { return NameOf(ElfStateName, s); };
    EXPECT_EQ(elf(0x01), "LOADED");
    EXPECT_EQ(elf(0x03), "Unknow");
    EXPECT_EQ(app(0x03), "INSTALLED");
    EXPECT_EQ(app(0x07), "SELECTABLE");
    // The same value reads differently by kind: 0F is application specific for an application but
    // PERSONALIZED for a security domain. The lock bit 80 outranks the rest, so 87 and 8F both
    // read as LOCKED.
    EXPECT_EQ(app(0x0F), "Application Specific");
    EXPECT_EQ(app(0x87), "LOCKED");
    EXPECT_EQ(app(0x05), "Unknow");
    EXPECT_EQ(sd(0x0F), "PERSONALIZED");
    EXPECT_EQ(sd(0x8F), "LOCKED");
    EXPECT_EQ(sd(0x05), "Unknow");

    // Each row holds the mode, the text, and the values expected for an application and for a
    // security domain; -1 means the text is no choice there. Mode 1 takes texts with a code in
    // front and mode 0 bare names, and neither accepts the other's form. The code in the text is
    // not simply parsed: "80,LOCKED" gives 83.
    const std::tuple<uint32_t, const char *, int, int> choices[] = {
        {1, "03,INSTALLED", 0x03, 0x03},
        {1, "07,SELECTABLE", 0x07, 0x07},
        {1, "80,LOCKED", 0x83, 0x83},
        {1, "07~7F,Application Specific", 0x7F, -1},
        {1, "0F,PERSONALIZED", -1, 0x0F},
        {1, "00,Previous State", 0x00, 0x00},
        {1, "LOCKED", -1, -1},
        {0, "LOCKED", 0x83, 0x83},
        {0, "Application Specific", 0x7F, -1},
        {0, "PERSONALIZED", -1, 0x0F},
        {0, "Previous State", 0x00, 0x00},
        {0, "80,LOCKED", -1, -1},
    };
    for (const auto &[mode, text, appValue, sdValue] : choices) {
        EXPECT_EQ(ParseAppStatusChoice(mode, text), appValue) << text;
        EXPECT_EQ(ParseSdStatusChoice(mode, text), sdValue) << text;
    }

    // The stale entry shows that filling replaces the map's content. The two later calls reuse the
    // same map and so check this again.
    std::map<uint32_t, std::string> map = {{0x55, "stale"}};
    FillAppStateMap(1, map);
    EXPECT_EQ(map, (std::map<uint32_t, std::string>{{0x03, "INSTALLED"},
                                                    {0x07, "SELECTABLE"},
                                                    {0x7F, "Application Specific"},
                                                    {0x83, "LOCKED"}}));
    // LOCKED has the key 80 in this map and 83 in the application map above, so the two cannot be
    // swapped for each other.
    FillSdStateMap(0, map);
    EXPECT_EQ(
        map,
        (std::map<uint32_t, std::string>{
            {0x03, "INSTALLED"}, {0x07, "SELECTABLE"}, {0x0F, "PERSONALIZED"}, {0x80, "LOCKED"}}));
    FillCardStateMap(map);
    EXPECT_EQ(map, (std::map<uint32_t, std::string>{{0x01, "OP_Ready"},
                                                    {0x07, "Initilalized"},
                                                    {0x0F, "Secured"},
                                                    {0x7F, "Card_Locked"},
                                                    {0xFF, "Terminated"}}));
}

} // namespace
