// Card content management through the engine's command builder: helloworld.cap loaded and
// installed, listed, locked, deleted; GET STATUS paging; the card's status words.

#include "vcard_test_util.h"

#include "crypto/sha1.h"
#include "engine/builder/gp_command_builder.h"
#include "engine/cap/cap_file.h"
#include "engine/status/card_status.h"

using namespace vcardtest;

namespace {

// Drives a simulated card in memory and compares its status words, listings and registry with what
// each GlobalPlatform command is expected to leave behind. Session ties a card, a secure channel
// and the command builder together: Open authenticates and hands the channel to the builder, which
// then fills an Apdu that Run sends as it stands. Channel and card both carry state from one
// command to the next, so commands have to be sent in the order they were built. Refusal tests
// bypass the builder with raw hex, sent plainly or wrapped through the same channel.
const Bytes kAppletAid = FromHex("D0D1D2D3D4D50101");

// The builder is handed the address of a channel inside the same object, so a Session is used in
// place and not copied. Tests that want another protocol or level set scp and level before calling
// Open.
struct Session
{
    // Starts from the bundled default profile with no state file attached, so what one test loads
    // does not reach the next Session.
    vcard::VirtualCard card{Bundled(vcard::kDefaultProfileName)};
    GPSCP02 scp02;
    GPSCP03 scp03;
    GPCommandBuilder builder;
    // 2 selects SCP02; any other value takes the SCP03 branch.
    int scp = 2;
    // Security level as the protocols code it: 0 authenticates only, 1 adds a MAC to commands, 3
    // also enciphers their data.
    uint32_t level = 3;

    // May be called again on the same Session, as tests do after a SELECT has ended the previous
    // channel. The ASSERTs return from this function alone, so after a failed authentication the
    // calling test still runs on.
    void Open()
    {
        if (scp == 2) {
            // Key version 00 leaves the choice to the card, which settles on its DES set; the
            // SCP03 branch names version 30 to reach the AES set.
            ASSERT_EQ(OpenScp02(card, scp02, FromHex(kDefaultDes), 0x00, level, true), 0x9000);
            builder.SetSecurityChannel(&scp02);
        } else {
            ASSERT_EQ(OpenScp03(card, scp03, FromHex(kDefaultAes), 0x30, level), 0x9000);
            builder.SetSecurityChannel(&scp03);
        }
    }
    // Callers pass the builder call and the Apdu it fills in one expression. The build runs while
    // the arguments are evaluated, and because the Apdu is taken by reference the body sees the
    // finished command whichever argument came first; taking it by value could send an empty one.
    Reply Run(int buildResult, const Apdu &a)
    {
        // EXPECT, because ASSERT cannot be used in a function that returns a value. A failed build
        // is recorded and the Apdu is sent anyway.
        EXPECT_EQ(buildResult, 0);
        return Send(card, a);
    }
    // Announces the package with INSTALL [for load], then sends the LOAD blocks. Afterwards the
    // card holds the load file and its module, but no application until Install is called.
    void LoadHelloWorld(const CapFile &cap)
    {
        Apdu a;
        Bytes pkg(cap.GetPackageAid(), cap.GetPackageAid() + cap.GetPackageAidLength());
        // The empty third argument is the load file data block hash, so this load runs without a
        // hash check.
        ASSERT_EQ(Run(builder.BuildInstallForLoad(pkg, kIsdAid, {}, {}, {}, a), a).sw, 0x9000);
        ApduList list;
        ASSERT_EQ(builder.BuildLoad(cap, list), 0);
        // Without this check an empty list would skip the loop and the load would seem to have
        // worked.
        ASSERT_GT(list.GetCount(), 0);
        for (int i = 0; i < list.GetCount(); ++i)
            ASSERT_EQ(Send(card, list.At(i)).sw, 0x9000) << "block " << i;
    }
    // Creates an application from a module of the loaded package. With selectable 1 it ends up
    // SELECTABLE (07), with 0 it stays INSTALLED and SELECT passes it over. One module can be
    // installed repeatedly as long as the application AID differs.
    Reply Install(const Bytes &pkg, const Bytes &module, const Bytes &app, uint8_t selectable)
    {
        Apdu a;
        const uint8_t privileges[1] = {0x00};
        // Tag C9 with length zero: application parameters that are present but empty.
        const uint8_t params[2] = {0xC9, 0x00};
        return Run(
            builder.BuildInstallForInstall(pkg, module, app, privileges, params, {}, selectable, a),
            a);
    }
    // P1 picks the registry part: 80 the issuer security domain, 40 applications, 20 load files,
    // 10 load files with their modules. P2 picks the format, 00 plain or 02 tagged, and next = 1
    // asks for the following part of a listing already begun. The empty search criterion matches
    // every entry.
    Reply Status(uint8_t p1, uint8_t p2, uint8_t next = 0)
    {
        Apdu a;
        return Run(builder.BuildGetStatus(p1, p2, next, {}, a), a);
    }
};

CapFile HelloWorld()
{
    CapFile cap;
    EXPECT_EQ(cap.Load(std::string(QUORVANE_SHARED_TESTDATA) + "/helloworld.cap"), 0);
    return cap;
}

// One row of the protocol and level matrix, copied into a Session before its Open.
struct FlowCase
{
    int scp;
    uint32_t level;
};

class VcardContentFlow : public ::testing::TestWithParam<FlowCase>
{
};

} // namespace

// The phases share one card and build on each other: the lock needs the installed application, and
// the final deletes need it unlocked and still present. A new Open follows each SELECT of the
// applet, since from then on commands go to the applet instead of the security domain.
TEST_P(VcardContentFlow, LoadInstallListLockDelete)
{
    Session s;
    s.scp = GetParam().scp;
    s.level = GetParam().level;
    CapFile cap = HelloWorld();
    Bytes pkg(cap.GetPackageAid(), cap.GetPackageAid() + cap.GetPackageAidLength());
    ASSERT_EQ(cap.GetAppletCount(), 1u);
    // The AID sits in a fixed array, so aidLength decides how many of its bytes count. The
    // reference points into cap, which has to outlive it.
    const CapAppletEntry &entry = cap.GetAppletTable()[0];
    Bytes applet(entry.aid.begin(), entry.aid.begin() + entry.aidLength);
    EXPECT_EQ(ToHex(applet), ToHex(kAppletAid));

    s.Open();
    s.LoadHelloWorld(cap);
    // The entry is read before the next command goes out, because that command may change the
    // registry it belongs to.
    const vcard::LoadFileEntry *elf = s.card.FindLoadFile(pkg);
    ASSERT_NE(elf, nullptr);
    ASSERT_EQ(elf->modules.size(), 1u);
    EXPECT_EQ(ToHex(elf->modules[0]), ToHex(applet));
    // Module and application share one AID here, so the later commands naming applet address the
    // application.
    EXPECT_EQ(s.Install(pkg, applet, applet, 1).sw, 0x9000);

    // GET STATUS lists the load file with its module and the application, in both formats.
    for (uint8_t p2 : {0x00, 0x02}) {
        Reply files = s.Status(0x10, p2);
        ASSERT_EQ(files.sw, 0x9000);
        ElfStatusTable elfs;
        // The parser needs P2 to know the format and P1 to know that module AIDs follow each load
        // file.
        ASSERT_EQ(elfs.Parse(p2, files.data.data(), static_cast<uint32_t>(files.data.size()), 0x10),
                  0);
        ASSERT_EQ(elfs.GetCount(), 1);
        EXPECT_EQ(ToHex(std::span(elfs.GetRecord(0)->aid).first(elfs.GetRecord(0)->aidLength)),
                  ToHex(pkg));
        // 01 is LOADED, the life cycle state of a load file on the card.
        EXPECT_EQ(elfs.GetRecord(0)->lifeCycleState, 0x01u);
        ASSERT_EQ(elfs.GetRecord(0)->GetModuleCount(), 1u);

        Reply apps = s.Status(0x40, p2);
        ASSERT_EQ(apps.sw, 0x9000);
        AppStatusTable table;
        ASSERT_EQ(table.Parse(p2, apps.data.data(), static_cast<uint32_t>(apps.data.size())), 0);
        ASSERT_EQ(table.GetCount(), 1);
        EXPECT_EQ(ToHex(std::span(table.GetRecord(0)->aid).first(table.GetRecord(0)->aidLength)),
                  ToHex(applet));
        EXPECT_EQ(table.GetRecord(0)->lifeCycleState, 0x07u);
    }

    // SET STATUS locks the application: listed as locked, no longer selectable.
    Apdu a;
    // 80 sets the lock bit for the application that P1 40 and the AID single out.
    ASSERT_EQ(s.Run(s.builder.BuildSetStatus(applet, 0x40, 0x80, a), a).sw, 0x9000);
    Reply apps = s.Status(0x40, 0x02);
    AppStatusTable locked;
    ASSERT_EQ(locked.Parse(2, apps.data.data(), static_cast<uint32_t>(apps.data.size())), 0);
    // The mask tests the lock bit and the two lowest bits and ignores the rest: a SELECTABLE 07
    // locked as 87 gives 83, and so would a plain 83.
    EXPECT_EQ(locked.GetRecord(0)->lifeCycleState & 0x83u, 0x83u);
    // Lc is fixed at 08, which fits because the applet's AID has eight bytes.
    Bytes select = FromHex("00A4040008");
    select.insert(select.end(), applet.begin(), applet.end());
    // To SELECT a locked application looks absent: the answer is 6A82, not a status of its own.
    EXPECT_EQ(Send(s.card, select).sw, 0x6A82);

    // Unlocking brings it back; selecting it ends the session with the security domain.
    s.Open();
    ASSERT_EQ(s.Run(s.builder.BuildSetStatus(applet, 0x40, 0x00, a), a).sw, 0x9000);
    EXPECT_EQ(Send(s.card, select).sw, 0x9000);
    // The security domain answers this GET DATA with 9000, so 6D00 proves that the command reached
    // the applet.
    EXPECT_EQ(SendHex(s.card, "80CA006600").sw, 0x6D00); // the applet's own commands

    // DELETE: the load file only with its application; then nothing is left.
    s.Open();
    // The second argument 0 asks for the load file alone. The card refuses while an application
    // still comes from it, so the application has to go first.
    ASSERT_EQ(s.Run(s.builder.BuildDelete(pkg, 0, a), a).sw, 0x6985);
    ASSERT_EQ(s.Run(s.builder.BuildDelete(applet, 0, a), a).sw, 0x9000);
    ASSERT_EQ(s.Run(s.builder.BuildDelete(pkg, 0, a), a).sw, 0x9000);
    // An empty listing is reported as 6A88 rather than as 9000 without data.
    EXPECT_EQ(s.Status(0x20, 0x00).sw, 0x6A88);
    EXPECT_EQ(s.Status(0x40, 0x00).sw, 0x6A88);
    EXPECT_EQ(s.Run(s.builder.BuildDelete(pkg, 0, a), a).sw, 0x6A88);
    EXPECT_EQ(s.card.FindLoadFile(pkg), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Channels, VcardContentFlow,
                         ::testing::Values(FlowCase{2, 0}, FlowCase{2, 1}, FlowCase{2, 3},
                                           FlowCase{3, 0}, FlowCase{3, 1}, FlowCase{3, 3}),
                         [](const auto &p) {
                             // Test names must be unique and limited to letters, digits and
                             // underscores; {2, 3} becomes Scp02_Level3.
                             return "Scp0" + std::to_string(p.param.scp) + "_Level" +
                                    std::to_string(p.param.level);
                         });

TEST(VcardContent, DeleteRelatedRemovesTheApplications)
{
    Session s;
    CapFile cap = HelloWorld();
    Bytes pkg(cap.GetPackageAid(), cap.GetPackageAid() + cap.GetPackageAidLength());
    s.Open();
    s.LoadHelloWorld(cap);
    // The ninth byte makes a distinct AID although the first eight equal the other application's;
    // the card compares whole AIDs when it looks for duplicates.
    Bytes second = kAppletAid;
    second.push_back(0x02);
    EXPECT_EQ(s.Install(pkg, kAppletAid, kAppletAid, 1).sw, 0x9000);
    EXPECT_EQ(s.Install(pkg, kAppletAid, second, 0).sw, 0x9000);
    EXPECT_EQ(s.Install(pkg, kAppletAid, second, 0).sw, 0x6985); // already there
    EXPECT_EQ(s.Install(pkg, FromHex("D0D1D2D3D4D50199"), FromHex("D0D1D2D3D4D50199"), 0).sw,
              0x6A88); // no such module
    Apdu a;
    // The 1 takes both applications along with the load file, where 0 would be refused with 6985.
    ASSERT_EQ(s.Run(s.builder.BuildDelete(pkg, 1, a), a).sw, 0x9000);
    EXPECT_TRUE(s.card.GetState().applications.empty());
    EXPECT_TRUE(s.card.GetState().loadFiles.empty());
}

// Long answers come in parts: 63 10, then GET STATUS "next" until 90 00.
TEST(VcardContent, GetStatusPagesLongAnswers)
{
    Session s;
    CapFile cap = HelloWorld();
    Bytes pkg(cap.GetPackageAid(), cap.GetPackageAid() + cap.GetPackageAidLength());
    s.Open();
    s.LoadHelloWorld(cap);
    for (uint8_t n = 1; n <= 12; ++n) {
        // Nine fixed bytes, then n up to length 16, so each application gets its own AID. In the
        // tagged format an AID takes 20 bytes with its 4F header and the E3 header around the
        // record; twelve records need at least 240, more than the 232 allowed in one answer.
        Bytes app = FromHex("A0000000620301010C");
        app.push_back(n);
        app.resize(16, n); // 16-byte AIDs make the tagged listing longer than one answer
        ASSERT_EQ(s.Install(pkg, kAppletAid, app, 1).sw, 0x9000);
    }
    // 0 leaves the split to the answer size; 5 also ends a part after five records.
    for (int pageRecords : {0, 5}) {
        SCOPED_TRACE(pageRecords);
        s.card.SetStatusPageRecords(pageRecords);
        // Parse adds to the records already held, so each pass needs a fresh table or the second
        // would count 24.
        AppStatusTable table;
        Reply r = s.Status(0x40, 0x02);
        int parts = 1;
        // 6310 means more records follow. The part in hand is parsed before the next is requested,
        // and the last one, which comes with 9000, is parsed after the loop.
        while (r.sw == 0x6310) {
            ASSERT_LE(r.data.size(), 232u);
            ASSERT_EQ(table.Parse(2, r.data.data(), static_cast<uint32_t>(r.data.size())), 0);
            r = s.Status(0x40, 0x02, 1);
            ++parts;
        }
        ASSERT_EQ(r.sw, 0x9000);
        ASSERT_EQ(table.Parse(2, r.data.data(), static_cast<uint32_t>(r.data.size())), 0);
        EXPECT_EQ(table.GetCount(), 12);
        // Twelve records at five a part make 5 + 5 + 2, so three parts; by size alone at least two
        // are needed.
        EXPECT_GE(parts, pageRecords == 5 ? 3 : 2);
    }
    // A "next" without a listing in progress is refused.
    EXPECT_EQ(s.Status(0x40, 0x02, 1).sw, 0x6985);
}

// Refusals come in two groups: raw commands to a card without a session, then MACed commands
// inside one, where the card gets as far as judging their parameters and data.
TEST(VcardContent, StatusWordsOfRefusedCommands)
{
    struct Case
    {
        const char *command;
        uint16_t sw;
    };
    // The rows run in order on one card. No session is ever opened on it, which is why the INSTALL
    // row ends at 6982. In the second row Lc announces three bytes and one follows.
    const Case plain[] = {
        {"80CA", 0x6700},         // shorter than a header
        {"80CA00660300", 0x6700}, // Lc longer than the data
        {"10CA006600", 0x6E00},   // class
        {"81CA006600", 0x6881},   // logical channel
        {"80AA000000", 0x6D00},   // instruction
        {"00F2800000", 0x6E00},
        {"0070000001", 0x6D00}, // MANAGE CHANNEL is not supported                 // GlobalPlatform
                                // command in the ISO class
        {"80CA00FE00", 0x6A88}, // unknown data object
        {"00A4040005A0000000FF00", 0x6A82},     // no such AID
        {"00A4080000", 0x6A86},                 // selection by path
        {"80500000071122334455667700", 0x6700}, // short host challenge
        {"80E602000100", 0x6982},               // INSTALL without a session
    };
    vcard::VirtualCard card(Bundled(vcard::kDefaultProfileName));
    for (const Case &c : plain)
        EXPECT_EQ(SendHex(card, c.command).sw, c.sw) << c.command;

    Session s;
    s.level = 1;
    s.Open();
    // AIDs have 5 to 16 bytes, which the rows with one, two or zero bytes violate. In the row
    // whose length exceeds the data, 4F claims nine bytes while Lc 0A leaves eight after the tag
    // and length. A well-formed AID that matches nothing gives 6A88 instead of 6A80.
    const Case secured[] = {
        {"80F23000024F00", 0x6A86},                               // GET STATUS P1
        {"80F2800002AA00", 0x6A80},                               // search criteria without 4F
        {"80E6FF000100", 0x6A86},                                 // INSTALL P1
        {"80E8800001C4", 0x6985},                                 // LOAD without INSTALL [for load]
        {"80E60C001105A0000000620101050102030405000000", 0x6A80}, // module AID of 1 byte
        {"80E40000044F02A000", 0x6A80},                           // DELETE: AID too short
        {"80E40000074F05A0000000FF", 0x6A88},                     // DELETE: unknown
        {"80E40000024F00", 0x6A80},                               // DELETE: empty AID
        {"80E4000008A000000003000000", 0x6A80},                   // DELETE: not a TLV list
        {"80E40000074F05A000000003", 0x6A88},                     // DELETE: partial AID of the ISD
        {"80E400000A4F09A000000003000000", 0x6A80},               // DELETE: length beyond the data
        {"80F0400005A0000000FF", 0x6A88},                         // SET STATUS: unknown application
        {"80F0800300", 0x6A80},                                   // card state 03 does not exist
        {"80F0800700", 0x6985},                                   // SECURED cannot go back
    };
    for (const Case &c : secured)
        EXPECT_EQ(SendWrapped(s.card, s.scp02, c.command).sw, c.sw) << c.command;
    // Every refusal above kept the session open.
    EXPECT_EQ(s.Status(0x80, 0x00).sw, 0x9000);
}

// The card life cycle: locked cards select the ISD with 62 83 and refuse content changes; a
// terminated card answers nothing but GET DATA.
TEST(VcardContent, CardLifeCycle)
{
    Session s;
    s.level = 1;
    s.Open();
    Apdu a;
    // P1 80 addresses the card itself, and 7F is CARD_LOCKED.
    ASSERT_EQ(s.Run(s.builder.BuildSetStatus(kIsdAid, 0x80, 0x7F, a), a).sw, 0x9000);
    EXPECT_EQ(s.card.GetCardLifeCycle(), vcard::kCardLocked);
    EXPECT_EQ(SendHex(s.card, "00A4040008A00000000300000000").sw, 0x6283);
    // A locked card still authenticates; without that there would be no way back to SECURED.
    s.Open();
    // This applet was never loaded, so a lookup would end in 6A88. 6985 shows that the locked
    // state is checked before the AID.
    EXPECT_EQ(s.Run(s.builder.BuildDelete(kAppletAid, 0, a), a).sw, 0x6985);
    // With P1 80 the AID may be left empty. Locking is reversible: 7F goes back to 0F, SECURED.
    ASSERT_EQ(s.Run(s.builder.BuildSetStatus({}, 0x80, 0x0F, a), a).sw, 0x9000);
    EXPECT_EQ(s.card.GetCardLifeCycle(), vcard::kCardSecured);
    // FF is TERMINATED, which cannot be undone, so it has to be the last state change.
    ASSERT_EQ(s.Run(s.builder.BuildSetStatus({}, 0x80, 0xFF, a), a).sw, 0x9000);
    EXPECT_EQ(SendHex(s.card, "00A4040008A00000000300000000").sw, 0x6985);
    EXPECT_EQ(SendHex(s.card, "80CA004500").sw, 0x9000);
}

TEST(VcardContent, GetDataObjects)
{
    vcard::VirtualCard card(Bundled(vcard::kDefaultProfileName));
    Reply crd = SendHex(card, "80CA006600");
    ASSERT_EQ(crd.sw, 0x9000);
    // 66 { 73 { 06 .., 60 {06 OID 02 02 02 01}, 63 {..}, 64 { SCP02 i=55, SCP03 i=70 } } }
    const std::string hex = ToHex(crd.data);
    EXPECT_EQ(hex.substr(0, 2), "66");
    // Tag 06 and length 0A cover the six bytes of the GlobalPlatform prefix and four more. The two
    // protocol OIDs below are one byte shorter and end in the protocol number and its i parameter.
    EXPECT_NE(hex.find("060A2A864886FC6B02020201"), std::string::npos);
    EXPECT_NE(hex.find("06092A864886FC6B040255"), std::string::npos);
    EXPECT_NE(hex.find("06092A864886FC6B040370"), std::string::npos);
    // CF with length 0A: ten bytes of key diversification data, twelve bytes in total.
    EXPECT_EQ(ToHex(SendHex(card, "80CA00CF00").data), "CF0A51554F52000000000001");

    Reply keys = SendHex(card, "80CA00E000");
    ASSERT_EQ(keys.sw, 0x9000);
    KeyInfoList info;
    ASSERT_EQ(info.ParseKeyInfo(keys.data.data(), static_cast<uint32_t>(keys.data.size())), 0);
    // Two sets of three keys. The DES set 20 is listed first, so entry 5 is the last AES key, type
    // 88.
    ASSERT_EQ(info.GetKeyCount(), 6);
    EXPECT_EQ(info.GetKeyEntry(0)->keyVersion, 0x20);
    EXPECT_EQ(info.GetKeyEntry(5)->keyType, 0x88);

    // Two tag bytes, one length byte and 42 bytes of CPLC data.
    EXPECT_EQ(SendHex(card, "80CA9F7F00").data.size(), 45u);
    EXPECT_EQ(SendHex(card, "80CA004200").sw, 0x9000);

    // The FCI of the ISD as a host reads it: 6F { 84 AID, A5 { .. } }.
    Reply fci = SendHex(card, "00A4040000");
    ASSERT_EQ(fci.sw, 0x9000);
    EXPECT_EQ(ToHex(std::span(fci.data).first(12)).substr(0, 2), "6F");
    EXPECT_NE(ToHex(fci.data).find("8408A000000003000000A5"), std::string::npos);
}

TEST(VcardContent, FaultInjection)
{
    vcard::VirtualCard card(Bundled(vcard::kDefaultProfileName));
    // Holds for one command; the same GET DATA succeeds right after it.
    card.ForceNextStatusWord(0x6A82);
    EXPECT_EQ(SendHex(card, "80CA004500").sw, 0x6A82);
    EXPECT_EQ(SendHex(card, "80CA004500").sw, 0x9000);
    card.TruncateNextResponse(3);
    // ProcessApdu returns the raw answer with the status word at its end, so the cut can be
    // measured in bytes.
    EXPECT_EQ(card.ProcessApdu(FromHex("80CA004500")).size(), 3u);
    EXPECT_GT(card.ProcessApdu(FromHex("80CA004500")).size(), 3u);
    // The log holds every exchange as seen on the wire.
    ASSERT_EQ(card.GetCommandLog().size(), 4u);
    // Entry 2 is the third command, logged with its shortened answer.
    EXPECT_EQ(card.GetCommandLog()[2].response.size(), 3u);
    card.ClearCommandLog();
    EXPECT_TRUE(card.GetCommandLog().empty());
}

// With the T=0 transport the data of an answer wait for GET RESPONSE.
TEST(VcardContent, GetResponseOnT0)
{
    vcard::CardProfile p = Bundled(vcard::kDefaultProfileName);
    // Set before the card is built from the profile.
    p.t0 = true;
    vcard::VirtualCard card(p);
    Reply r = SendHex(card, "80CA00CF00");
    // The 0C in 610C is the number of waiting bytes: tag, length and ten bytes of data.
    EXPECT_EQ(r.sw, 0x610C);
    EXPECT_TRUE(r.data.empty());
    Reply data = SendHex(card, "00C000000C");
    EXPECT_EQ(data.sw, 0x9000);
    EXPECT_EQ(ToHex(data.data), "CF0A51554F52000000000001");
    // The data are handed out once; a second GET RESPONSE finds nothing waiting.
    EXPECT_EQ(SendHex(card, "00C000000C").sw, 0x6985);
}

// A load file data block hash given in INSTALL [for load] is checked against the components.
TEST(VcardContent, LoadChecksTheBlockHash)
{
    CapFile cap = HelloWorld();
    Bytes pkg(cap.GetPackageAid(), cap.GetPackageAid() + cap.GetPackageAidLength());
    // Gathers the bare component bytes without the C4 header of the load file. The hash depends on
    // the order of the names below, and a component the package lacks is skipped.
    Bytes block;
    for (const char *name :
         {"Header.cap", "Directory.cap", "Import.cap", "Applet.cap", "Class.cap", "Method.cap",
          "StaticField.cap", "Export.cap", "ConstantPool.cap", "RefLocation.cap"}) {
        const uint8_t *d = cap.GetComponentData(name);
        if (d)
            block.insert(block.end(), d, d + cap.GetComponentSize(name));
    }
    uint8_t digest[SHA1HashSize];
    ASSERT_EQ(Sha1Digest(block.data(), static_cast<int>(block.size()), digest), 0);
    // Each pass has its own Session and so its own card; a load file left by one cannot affect the
    // other.
    for (bool good : {false, true}) {
        SCOPED_TRACE(good);
        Session s;
        s.Open();
        Bytes hash(digest, digest + SHA1HashSize);
        if (!good)
            hash[0] ^= 0x01;
        Apdu a;
        // Accepted even with the wrong hash, because there is nothing to compare it with until the
        // blocks have arrived.
        ASSERT_EQ(s.Run(s.builder.BuildInstallForLoad(pkg, kIsdAid, hash, {}, {}, a), a).sw,
                  0x9000);
        ApduList list;
        ASSERT_EQ(s.builder.BuildLoad(cap, list), 0);
        // Only the status of the final block is kept, as the hash can be judged no earlier. On a
        // mismatch that block gets 6A80 and no load file is registered.
        uint16_t last = 0;
        for (int i = 0; i < list.GetCount(); ++i)
            last = Send(s.card, list.At(i)).sw;
        EXPECT_EQ(last, good ? 0x9000 : 0x6A80);
        EXPECT_EQ(s.card.FindLoadFile(pkg) != nullptr, good);
    }
}

// SELECT by a partial AID gives the first match; "next occurrence" walks the others.
TEST(VcardContent, SelectPartialAndNextOccurrence)
{
    Session s;
    CapFile cap = HelloWorld();
    Bytes pkg(cap.GetPackageAid(), cap.GetPackageAid() + cap.GetPackageAidLength());
    s.Open();
    s.LoadHelloWorld(cap);
    // The three AIDs share the six bytes D0 to D5 that SELECT uses below. Their order of
    // installation decides which match comes first.
    const Bytes first = FromHex("D0D1D2D3D4D5010101");
    const Bytes second = FromHex("D0D1D2D3D4D5010102");
    const Bytes hidden = FromHex("D0D1D2D3D4D5010103");
    ASSERT_EQ(s.Install(pkg, kAppletAid, first, 1).sw, 0x9000);
    ASSERT_EQ(s.Install(pkg, kAppletAid, second, 1).sw, 0x9000);
    ASSERT_EQ(s.Install(pkg, kAppletAid, hidden, 0).sw, 0x9000); // INSTALLED: not selectable

    Reply r = SendHex(s.card, "00A4040006D0D1D2D3D4D500");
    ASSERT_EQ(r.sw, 0x9000);
    EXPECT_NE(ToHex(r.data).find("8409" + ToHex(first)), std::string::npos);
    // P2 02 continues from the application selected just before, so this must follow the first
    // SELECT directly.
    r = SendHex(s.card, "00A4040206D0D1D2D3D4D500");
    ASSERT_EQ(r.sw, 0x9000);
    EXPECT_NE(ToHex(r.data).find("8409" + ToHex(second)), std::string::npos);
    // The third application matches the prefix too, but it is skipped as not selectable and the
    // search ends.
    EXPECT_EQ(SendHex(s.card, "00A4040206D0D1D2D3D4D500").sw, 0x6A82);
    // P2 0C: no FCI. The ISD by its partial AID.
    EXPECT_TRUE(SendHex(s.card, "00A4040C06D0D1D2D3D4D5").data.empty());
    r = SendHex(s.card, "00A4040005A00000000300");
    EXPECT_NE(ToHex(r.data).find("8408A000000003000000"), std::string::npos);
}

// The card life cycle from OP_READY on, forward only.
TEST(VcardContent, CardLifeCycleFromOpReady)
{
    vcard::CardProfile p = Bundled(vcard::kDefaultProfileName);
    p.cardLifeCycle = vcard::kCardOpReady;
    vcard::VirtualCard card(p);
    GPSCP02 host;
    ASSERT_EQ(OpenScp02(card, host, FromHex(kDefaultDes), 0x00, 1, true), 0x9000);
    EXPECT_EQ(SendWrapped(card, host, "80F0807F00").sw, 0x6985); // not yet SECURED
    // 07 is INITIALIZED, one step on from OP_READY. Sending it again is no step forward and is
    // refused.
    EXPECT_EQ(SendWrapped(card, host, "80F0800700").sw, 0x9000);
    EXPECT_EQ(SendWrapped(card, host, "80F0800700").sw, 0x6985);
    EXPECT_EQ(SendWrapped(card, host, "80F0800F00").sw, 0x9000);
    EXPECT_EQ(card.GetCardLifeCycle(), vcard::kCardSecured);
    Reply isd = SendWrapped(card, host, "80F28000024F00");
    ASSERT_EQ(isd.sw, 0x9000);
    // The plain format: length 08, the AID, life cycle 0F and privileges 9E.
    EXPECT_EQ(ToHex(isd.data), "08A0000000030000000F9E");
}

// Single keys and an RSA private key whose components travel enciphered.
TEST(VcardKeys, SingleKeysAndEncipheredRsaComponents)
{
    vcard::VirtualCard card(Bundled(vcard::kDefaultProfileName));
    GPCommandBuilder builder;
    Apdu a;
    GPSCP03 host03;
    ASSERT_EQ(OpenScp03(card, host03, FromHex(kDefaultAes), 0x30, 3), 0x9000);
    builder.SetSecurityChannel(&host03);
    const Bytes aes24 = FromHex("000102030405060708090A0B0C0D0E0F1011121314151617");
    // The leading 00 adds a key instead of replacing one; 01 is its identifier and 50 its version.
    // The DES key below joins the same version under identifier 02.
    ASSERT_EQ(builder.BuildPutKeyAes(0x00, 0x01, 0x50, aes24, a), 0);
    Reply r = Send(card, a);
    ASSERT_EQ(r.sw, 0x9000);
    const Bytes des = FromHex("404142434445464748494A4B4C4D4E4F");
    ASSERT_EQ(builder.BuildPutKeyDes(0x00, 0x02, 0x50, des, a), 0);
    r = Send(card, a);
    ASSERT_EQ(r.sw, 0x9000);
    // The answer holds the key version 50 and the three-byte check value of the DES key.
    EXPECT_EQ(ToHex(r.data), "508BAF47");

    GPSCP02 host02;
    ASSERT_EQ(OpenScp02(card, host02, FromHex(kDefaultDes), 0x00, 3, true), 0x9000);
    // Keys are enciphered for the open session, so the builder has to switch channels before it
    // builds the next PUT KEY.
    builder.SetSecurityChannel(&host02);
    // Filler bytes, enough here since the test compares stored values. They differ so that swapped
    // components would show.
    Bytes modulus(128, 0xA5), exponent(128, 0x3C);
    ApduList list;
    ASSERT_EQ(builder.BuildPutKeyRsaPrivate(0x00, 0x60, 0x01, modulus, exponent, 0, list), 0);
    for (int i = 0; i < list.GetCount(); ++i)
        ASSERT_EQ(Send(card, list.At(i)).sw, 0x9000);
    const vcard::CardKey *rsa = nullptr;
    for (const vcard::CardKey &k : card.GetState().keys)
        if (k.version == 0x60)
            rsa = &k;
    ASSERT_NE(rsa, nullptr);
    ASSERT_EQ(rsa->components.size(), 2u);
    // Equality with the plain modulus shows that the card deciphered the component before storing
    // it.
    EXPECT_EQ(ToHex(rsa->components[0].second), ToHex(modulus));
    EXPECT_EQ(ToHex(rsa->components[1].second), ToHex(exponent));
    const vcard::CardKey *aesKey = nullptr;
    // Version 50 holds two keys, so the identifier is needed to find the AES one.
    for (const vcard::CardKey &k : card.GetState().keys)
        if (k.version == 0x50 && k.id == 1)
            aesKey = &k;
    ASSERT_NE(aesKey, nullptr);
    EXPECT_EQ(ToHex(aesKey->value), ToHex(aes24));
}

TEST(VcardContent, CommandLogKeepsTheLatestExchanges)
{
    vcard::VirtualCard card(Bundled(vcard::kDefaultProfileName));
    // Ten more than the upper bound checked below, so the log must have dropped entries along the
    // way.
    const size_t total = 2 * vcard::VirtualCard::kCommandLogKeep + 10;
    for (size_t i = 0; i < total; ++i) {
        Bytes cmd = FromHex("80CA004500");
        // Byte 3 is P2. The last command alone asks for object 42, which makes it recognizable at
        // the end of the log.
        cmd[3] = (i + 1 == total) ? 0x42 : 0x45;
        card.ProcessApdu(cmd);
    }
    const auto &log = card.GetCommandLog();
    // The size may lie anywhere from one to two times the limit, which leaves room for dropping
    // old entries in batches.
    EXPECT_GE(log.size(), vcard::VirtualCard::kCommandLogKeep);
    EXPECT_LE(log.size(), 2 * vcard::VirtualCard::kCommandLogKeep);
    EXPECT_EQ(ToHex(log.back().command), "80CA004200");
}
