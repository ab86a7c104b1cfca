// Card profiles, the persistent state file, and key management through the command builder.

#include "vcard_test_util.h"

#include "engine/builder/gp_command_builder.h"
#include "engine/cap/cap_file.h"
#include "engine/settings/system_settings.h"
#include "engine/status/card_status.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace vcardtest;

namespace {

// Follows card data from profile text to a running card, through the state file and back, and then
// changes keys and registry entries with built commands. Parsers and AttachStateFile report
// through small return codes, and a refused text must leave the caller's object as it was. State
// file tests get a fresh path from TempPath, so a leftover of an earlier run cannot be read by
// mistake. In the command tests the order matters: each step works on the keys, owners or life
// cycle states the previous ones left on the card.
std::string TempPath(const std::string &name)
{
    // QUORVANE_HOME takes precedence over the temporary folder of the test framework.
    const char *home = std::getenv("QUORVANE_HOME");
    std::filesystem::path dir = home ? home : ::testing::TempDir();
    dir /= "vcard";
    std::filesystem::create_directories(dir);
    std::filesystem::path p = dir / name;
    // Removing a missing path is no error, and an empty folder left by an earlier run goes too.
    std::filesystem::remove(p);
    return p.string();
}

// A complete, valid key set line with its newline. Added to a test text it leaves the other line
// as the reason for a refusal.
const std::string kSet20 = "KeySet = 20 DES 404142434445464748494A4B4C4D4E4F "
                           "404142434445464748494A4B4C4D4E4F 404142434445464748494A4B4C4D4E4F\n";

} // namespace

TEST(VcardProfile, BundledProfilesHoldTheDefaultAndTestKeys)
{
    vcard::CardProfile def = Bundled(vcard::kDefaultProfileName);
    ASSERT_EQ(def.keySets.size(), 2u);
    // The order of the sets is fixed: DES first, AES second.
    EXPECT_EQ(ToHex(def.keySets[0].enc), SystemSettings::kDefaultDesKey);
    EXPECT_EQ(ToHex(def.keySets[1].dek), SystemSettings::kDefaultAesKey);
    EXPECT_EQ(ToHex(def.isdAid), "A000000003000000");

    vcard::CardProfile test = Bundled(vcard::kGpTestProfileName);
    for (const vcard::ProfileKeySet &s : test.keySets)
        EXPECT_EQ(ToHex(s.mac), "404142434445464748494A4B4C4D4E4F");
    // The files of the source tree are the compiled-in texts.
    for (const char *name : {vcard::kDefaultProfileName, vcard::kGpTestProfileName}) {
        vcard::CardProfile fromFile;
        ASSERT_EQ(
            vcard::LoadCardProfile(std::string(QUORVANE_VCARD_PROFILES) + "/" + name, fromFile), 0);
        EXPECT_EQ(ToHex(fromFile.keySets[0].enc), ToHex(Bundled(name).keySets[0].enc));
    }
    // An unknown name yields an empty text rather than an error.
    EXPECT_EQ(vcard::BundledProfileText("other.profile"), "");

    // The test-key card authenticates with both protocols out of the box.
    vcard::VirtualCard card(test);
    GPSCP02 host02;
    // A 16-byte value is valid both as a two-key triple DES key and as an AES-128 key, so the same
    // bytes serve both protocols.
    EXPECT_EQ(OpenScp02(card, host02, FromHex("404142434445464748494A4B4C4D4E4F"), 0x00, 3, true),
              0x9000);
    GPSCP03 host03;
    EXPECT_EQ(OpenScp03(card, host03, FromHex("404142434445464748494A4B4C4D4E4F"), 0x30, 3),
              0x9000);
}

TEST(VcardProfile, MalformedProfilesAreRefusedWithTheirLine)
{
    struct Case
    {
        std::string text;
        int code;
    };
    // The codes tell the reasons apart: 1 a line without an equals sign, 2 an unknown name, 3 a
    // bad value, 4 no key set or a default version that no set has, 5 the same set twice. Among
    // the bad values are an AID of four bytes and one with a G in its hex digits.
    const Case cases[] = {
        {"IsdAid A000000003000000\n" + kSet20, 1},
        {"Colour = blue\n" + kSet20, 2},
        {"IsdAid = A0000000\n" + kSet20, 3},
        {"IsdAid = A00000000300000G\n" + kSet20, 3},
        {"Scp02I = 25\n" + kSet20, 3},
        {"Scp03I = 71\n" + kSet20, 3},
        {"KeyDiversificationData = 0102\n" + kSet20, 3},
        {"KeySet = 20 DES 4041 4041 4041\n", 3},
        {"KeySet = 00 DES 404142434445464748494A4B4C4D4E4F 404142434445464748494A4B4C4D4E4F "
         "404142434445464748494A4B4C4D4E4F\n",
         3},
        {"KeySet = 30 RSA 4041 4041 4041\n", 3},
        {"CardLifeCycle = FF\n" + kSet20, 3},
        {"Cplc = 0102\n" + kSet20, 3},
        {"# no key set\nIsdAid = A000000003000000\n", 4},
        {kSet20 + "DefaultKeyVersion = 55\n", 4},
        {kSet20 + kSet20, 5},
    };
    for (const Case &c : cases) {
        vcard::CardProfile p;
        // A marker value: its three bytes must still be there after the failed parse.
        p.isdAid = {1, 2, 3};
        std::string error;
        EXPECT_EQ(vcard::ParseCardProfile(c.text, p, &error), c.code) << c.text;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(p.isdAid.size(), 3u) << "left unchanged";
    }
    vcard::CardProfile p;
    // Accepts an indented comment, CRLF line ends and a name in other letter case. The error text
    // is optional, and without a DefaultKeyVersion line the version of the one set, 20, is used.
    EXPECT_EQ(vcard::ParseCardProfile("  # comment\r\nscp02i = 05\r\n" + kSet20, p), 0);
    EXPECT_EQ(p.scp02I, 0x05);
    EXPECT_EQ(p.defaultKeyVersion, 0x20);
    // 6 stands for a file that cannot be read, apart from the codes for its contents.
    EXPECT_EQ(vcard::LoadCardProfile("/nonexistent/vcard.profile", p), 6);
}

TEST(VcardState, SerializeAndParseAgree)
{
    vcard::VirtualCard card(Bundled(vcard::kDefaultProfileName));
    // A copy, so the entries added below do not touch the card.
    vcard::CardState s = card.GetState();
    vcard::LoadFileEntry f;
    f.aid = FromHex("A00000006203010C01");
    f.sdAid = kIsdAid;
    f.version = {0x00, 0x01};
    f.modules = {FromHex("A00000006203010C0101"), FromHex("A00000006203010C0102")};
    f.data = FromHex("C40100");
    s.loadFiles.push_back(f);
    vcard::ApplicationEntry a;
    a.aid = FromHex("A00000006203010C0101");
    // Locked, with 07 kept beside it as the state an unlock returns to; both have to survive the
    // round trip.
    a.lifeCycle = 0x87;
    a.previousLifeCycle = 0x07;
    a.privileges = {0x80, 0x00, 0x00};
    a.elfAid = f.aid;
    a.moduleAid = f.modules[0];
    s.applications.push_back(a);
    // An RSA key leaves the single value empty and keeps modulus and exponent as tagged
    // components.
    vcard::CardKey rsa{0x01, 0x40, 0xA1, {}, {{0xA1, Bytes(128, 0x5A)}, {0xA0, {1, 0, 1}}}};
    s.keys.push_back(rsa);

    const std::string text = vcard::SerializeCardState(s);
    vcard::CardState back;
    ASSERT_EQ(vcard::ParseCardState(text, back), 0);
    // Comparing the second text with the first covers each written field at once. A field that was
    // never written would slip through, hence the direct checks that follow.
    EXPECT_EQ(vcard::SerializeCardState(back), text);
    EXPECT_EQ(back.applications.at(0).lifeCycle, 0x87);
    EXPECT_EQ(back.keys.back().components.size(), 2u);

    // Damaged texts are refused as a whole.
    const std::string damaged[] = {
        "",
        "QuorvaneVirtualCardState 2\n" + text.substr(text.find('\n') + 1),
        text + "App A0000000 07 07 000000 - - -\n",
        text + "Key 01 20 80 ZZ\n",
        text + "Unknown line\n",
        text.substr(0, text.find("Counters")),
    };
    for (const std::string &d : damaged) {
        vcard::CardState out;
        // A marker that shows whether a failed parse wrote to its output.
        out.scp02Counter = 0x4242;
        EXPECT_EQ(vcard::ParseCardState(d, out), 1) << d;
        EXPECT_EQ(out.scp02Counter, 0x4242);
    }
}

// The state file keeps a loaded package over a restart of the card.
TEST(VcardState, LoadedPackageSurvivesARestart)
{
    const std::string path = TempPath("state-restart");
    CapFile cap;
    ASSERT_EQ(cap.Load(std::string(QUORVANE_SHARED_TESTDATA) + "/helloworld.cap"), 0);
    Bytes pkg(cap.GetPackageAid(), cap.GetPackageAid() + cap.GetPackageAidLength());
    {
        vcard::VirtualCard card(Bundled(vcard::kDefaultProfileName));
        // A missing file is no error: the call returns 0 and writes the file at once, before any
        // command.
        ASSERT_EQ(card.AttachStateFile(path), 0);
        ASSERT_TRUE(std::filesystem::exists(path));
        GPSCP02 host;
        ASSERT_EQ(OpenScp02(card, host, FromHex(kDefaultDes), 0x00, 1, true), 0x9000);
        GPCommandBuilder builder;
        builder.SetSecurityChannel(&host);
        Apdu a;
        // The security domain AID may be left out; the card accepts the load all the same.
        ASSERT_EQ(builder.BuildInstallForLoad(pkg, {}, {}, {}, {}, a), 0);
        ASSERT_EQ(Send(card, a).sw, 0x9000);
        ApduList list;
        ASSERT_EQ(builder.BuildLoad(cap, list), 0);
        for (int i = 0; i < list.GetCount(); ++i)
            ASSERT_EQ(Send(card, list.At(i)).sw, 0x9000);
        // Failed writes of the state file are asked for separately from the status words checked
        // above.
        EXPECT_EQ(card.GetStateWriteError(), 0);
    }
    auto perms = std::filesystem::status(path).permissions();
    // The state includes the card's keys, so the group gets no access to the file.
    EXPECT_EQ(perms & std::filesystem::perms::group_all, std::filesystem::perms::none);

    // The first card is gone by now and this one starts from the same profile, so the package can
    // only have come from the file.
    vcard::VirtualCard again(Bundled(vcard::kDefaultProfileName));
    ASSERT_EQ(again.AttachStateFile(path), 0);
    ASSERT_NE(again.FindLoadFile(pkg), nullptr);
    EXPECT_EQ(again.FindLoadFile(pkg)->modules.size(), 1u);
    // The sequence counter moved on with the session and was kept too.
    EXPECT_EQ(again.GetState().scp02Counter, 2);

    // A damaged file is replaced by the profile's fresh state.
    {
        // The unnamed stream empties the file, writes, and closes at the end of the statement, so
        // the text is on disk before the next card attaches.
        std::ofstream(path) << "garbage\n";
    }
    vcard::VirtualCard fresh(Bundled(vcard::kDefaultProfileName));
    // 1 reports the replacement. The card after it gets 0, which shows that a valid file was
    // written in place of the garbage.
    EXPECT_EQ(fresh.AttachStateFile(path), 1);
    EXPECT_EQ(fresh.FindLoadFile(pkg), nullptr);
    vcard::VirtualCard reread(Bundled(vcard::kDefaultProfileName));
    EXPECT_EQ(reread.AttachStateFile(path), 0);

    // A path that exists but cannot be read as a file is left alone.
    const std::string folder = TempPath("state-folder");
    // Turns the path into a folder, so it exists but cannot be opened as a state file.
    std::filesystem::create_directories(folder);
    vcard::VirtualCard aside(Bundled(vcard::kDefaultProfileName));
    EXPECT_EQ(aside.AttachStateFile(folder), 2);
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    // A folder that cannot be written leaves the card working in memory.
    vcard::VirtualCard memory(Bundled(vcard::kDefaultProfileName));
    // New folders cannot be made under /proc, not even by root, so this fails whoever runs the
    // test.
    EXPECT_EQ(memory.AttachStateFile("/proc/vcard/none/state"), 2);
    EXPECT_EQ(SendHex(memory, "80CA004500").sw, 0x9000);
}

TEST(VcardState, DefaultPathIsUnderTheUserDataFolder)
{
    const char *old = std::getenv("XDG_DATA_HOME");
    // Copied because the pointer from getenv may no longer be valid once setenv has run.
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
    // EXPECT rather than ASSERT, so the lines that restore the variable run even on a mismatch.
    EXPECT_EQ(vcard::VirtualCard::DefaultStatePath(), "/tmp/xdg-test/Quorvane/vcard-state");
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

// PUT KEY as the builder makes it: key sets for both protocols, an RSA key in two commands, and
// DELETE of a key.
TEST(VcardKeys, PutKeyThroughTheBuilder)
{
    vcard::VirtualCard card(Bundled(vcard::kDefaultProfileName));
    GPCommandBuilder builder;
    Apdu a;

    GPSCP03 host03;
    ASSERT_EQ(OpenScp03(card, host03, FromHex(kDefaultAes), 0x30, 3), 0x9000);
    builder.SetSecurityChannel(&host03);
    const Bytes aes = FromHex("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F");
    // The builder takes the three keys as one run of 96 bytes; the 32 passed with it tells where
    // each key ends.
    Bytes three;
    for (int k = 0; k < 3; ++k)
        three.insert(three.end(), aes.begin(), aes.end());
    // Replaces version 30 by version 31, starting at key identifier 01.
    ASSERT_EQ(builder.BuildPutKeySetAes(0x30, 0x01, 0x31, three, 32, a), 0);
    Reply r = Send(card, a);
    ASSERT_EQ(r.sw, 0x9000);
    // One byte of key version and three check values of three bytes.
    EXPECT_EQ(r.data.size(), 10u);
    EXPECT_EQ(r.data[0], 0x31);
    // Opening a channel with the new key under version 31 proves that the card stored what the
    // builder enciphered.
    ASSERT_EQ(OpenScp03(card, host03, aes, 0x31, 1), 0x9000);

    GPSCP02 host02;
    // The DES set 20 was not touched by the AES replacement. The new session ends the SCP03 one,
    // so the builder is pointed at the new channel.
    ASSERT_EQ(OpenScp02(card, host02, FromHex(kDefaultDes), 0x20, 3, true), 0x9000);
    builder.SetSecurityChannel(&host02);
    const Bytes des = FromHex("404142434445464748494A4B4C4D4E4F");
    Bytes desSet;
    for (int k = 0; k < 3; ++k)
        desSet.insert(desSet.end(), des.begin(), des.end());
    ASSERT_EQ(builder.BuildPutKeySetDes(0x00, 0x01, 0x25, desSet, a), 0);
    r = Send(card, a);
    ASSERT_EQ(r.sw, 0x9000);
    // Version 25, then the check value 8BAF47 once for each of the three equal keys.
    EXPECT_EQ(ToHex(r.data), "258BAF478BAF478BAF47");
    // Adding the same version again is refused.
    ASSERT_EQ(builder.BuildPutKeySetDes(0x00, 0x01, 0x25, desSet, a), 0);
    // The command was built anew because its MAC depends on the commands before it; resending the
    // old bytes would fail on the MAC and never reach the key check.
    EXPECT_EQ(Send(card, a).sw, 0x6A80);

    // An RSA public key of 2048 bits travels in two commands.
    Bytes modulus(256, 0xC3);
    const Bytes exponent = {0x01, 0x00, 0x01};
    ApduList list;
    ASSERT_EQ(builder.BuildPutKeyRsaPublic(0x00, 0x40, 0x01, modulus, exponent, list), 0);
    // The modulus alone has 256 bytes, one more than a short command can carry.
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(Send(card, list.At(0)).sw, 0x9000);
    r = Send(card, list.At(1));
    ASSERT_EQ(r.sw, 0x9000);
    // The answer to the last part is the key version without a check value.
    EXPECT_EQ(ToHex(r.data), "40");
    bool found = false;
    for (const vcard::CardKey &k : card.GetState().keys)
        if (k.version == 0x40 && k.components.size() == 2 &&
            ToHex(k.components[0].second) == ToHex(modulus))
            found = true;
    EXPECT_TRUE(found);

    // The new DES set opens a channel; DELETE of one of its keys, then of a missing key.
    ASSERT_EQ(OpenScp02(card, host02, des, 0x25, 1, true), 0x9000);
    // Identifier and version together name one key; the other two of set 25 stay.
    KeyInfoRecord key;
    key.keyId = 0x03;
    key.keyVersion = 0x25;
    ASSERT_EQ(builder.BuildDeleteKey(key, a), 0);
    // The session running on set 25 survives the loss of one of its keys: the repeated DELETE is
    // still processed and answers 6A88, not a security error.
    EXPECT_EQ(Send(card, a).sw, 0x9000);
    ASSERT_EQ(builder.BuildDeleteKey(key, a), 0);
    EXPECT_EQ(Send(card, a).sw, 0x6A88);
    // The set is incomplete now and no longer opens a channel.
    EXPECT_EQ(OpenScp02(card, host02, des, 0x25, 1, true), 0x6A88);
}

// INSTALL for make selectable, personalization, extradition and registry update; SET STATUS of
// application-specific states; a security domain with content cannot be deleted.
TEST(VcardContent, InstallVariantsAndApplicationStates)
{
    vcard::VirtualCard card(Bundled(vcard::kDefaultProfileName));
    GPSCP02 host;
    ASSERT_EQ(OpenScp02(card, host, FromHex(kDefaultDes), 0x00, 3, true), 0x9000);
    GPCommandBuilder b;
    b.SetSecurityChannel(&host);
    CapFile cap;
    ASSERT_EQ(cap.Load(std::string(QUORVANE_SHARED_TESTDATA) + "/helloworld.cap"), 0);
    Bytes pkg(cap.GetPackageAid(), cap.GetPackageAid() + cap.GetPackageAidLength());
    const Bytes module = FromHex("D0D1D2D3D4D50101");
    const Bytes app = FromHex("D0D1D2D3D4D5010101");
    const Bytes sd = FromHex("D0D1D2D3D4D5010102");
    Apdu a;
    // The builder call is the argument, so it has filled the shared Apdu before the body sends it.
    // Nothing may be built between that call and the send.
    auto run = [&](int rc) {
        EXPECT_EQ(rc, 0);
        return Send(card, a).sw;
    };
    ASSERT_EQ(run(b.BuildInstallForLoad(pkg, kIsdAid, {}, {}, {}, a)), 0x9000);
    ApduList list;
    ASSERT_EQ(b.BuildLoad(cap, list), 0);
    for (int i = 0; i < list.GetCount(); ++i)
        ASSERT_EQ(Send(card, list.At(i)).sw, 0x9000);
    const Bytes none = {0x00};
    // 80 is the security domain privilege. It makes a security domain of an application installed
    // from the ordinary applet module.
    const Bytes sdPrivileges = {0x80};
    const Bytes params = {0xC9, 0x00};
    // With selectable 0 the application stays INSTALLED, which the next command needs: made
    // selectable a second time, it is refused with 6985.
    ASSERT_EQ(run(b.BuildInstallForInstall(pkg, module, app, none, params, {}, 0, a)), 0x9000);
    EXPECT_EQ(card.FindApplication(app)->lifeCycle, vcard::kAppInstalled);
    ASSERT_EQ(run(b.BuildInstallForMakeSelectable(app, {}, {}, {}, a)), 0x9000);
    EXPECT_EQ(card.FindApplication(app)->lifeCycle, vcard::kAppSelectable);
    EXPECT_EQ(run(b.BuildInstallForMakeSelectable(app, {}, {}, {}, a)), 0x6985);
    EXPECT_EQ(run(b.BuildInstallForPersonalization(app, a)), 0x9000);
    // The security domain is not installed until the next step, so its AID is still unknown.
    EXPECT_EQ(run(b.BuildInstallForPersonalization(sd, a)), 0x6A88);

    ASSERT_EQ(run(b.BuildInstallForInstall(pkg, module, sd, sdPrivileges, params, {}, 1, a)),
              0x9000);
    // Extradition moves the application to another security domain, one that must exist: the
    // unknown AID below gets 6A88.
    ASSERT_EQ(run(b.BuildInstallForExtradition(app, sd, {}, {}, a)), 0x9000);
    EXPECT_EQ(ToHex(card.FindApplication(app)->sdAid), ToHex(sd));
    EXPECT_EQ(run(b.BuildInstallForExtradition(app, FromHex("A0000000FF"), {}, {}, a)), 0x6A88);
    const Bytes newPrivileges = {0x04, 0x00, 0x00};
    // One command changes both the privileges and the owner, bringing the application back to the
    // issuer security domain.
    ASSERT_EQ(run(b.BuildInstallForRegistryUpdate(app, kIsdAid, newPrivileges, {}, {}, a)), 0x9000);
    EXPECT_EQ(card.FindApplication(app)->privileges[0], 0x04);
    EXPECT_EQ(ToHex(card.FindApplication(app)->sdAid), ToHex(kIsdAid));

    // The listing shows the associated security domain.
    ASSERT_EQ(run(b.BuildInstallForExtradition(app, sd, {}, {}, a)), 0x9000);
    ASSERT_EQ(b.BuildGetStatus(0x40, 0x02, 0, {}, a), 0);
    // Sent directly because run returns the status word alone and the listing is needed.
    Reply r = Send(card, a);
    AppStatusTable table;
    ASSERT_EQ(table.Parse(2, r.data.data(), static_cast<uint32_t>(r.data.size())), 0);
    ASSERT_EQ(table.GetCount(), 2);
    // The new owner's AID has nine bytes and the issuer's eight, so the length already tells them
    // apart.
    EXPECT_EQ(table.GetRecord(0)->sdAidLength, sd.size());
    EXPECT_EQ(table.GetRecord(1)->isSecurityDomain, 1u);

    // Application-specific state, lock and back.
    EXPECT_EQ(run(b.BuildSetStatus(app, 0x40, 0x0F, a)), 0x9000);
    // 0F keeps the three low bits of SELECTABLE and adds an application-specific one. The 05 tried
    // below lacks bit 02 and is refused as bad data.
    EXPECT_EQ(card.FindApplication(app)->lifeCycle, 0x0F);
    EXPECT_EQ(run(b.BuildSetStatus(app, 0x40, 0x83, a)), 0x9000);
    EXPECT_EQ(run(b.BuildSetStatus(app, 0x40, 0x83, a)), 0x6985);
    EXPECT_EQ(run(b.BuildSetStatus(app, 0x40, 0x00, a)), 0x9000);
    // Unlocking returns to 0F, not to 07: the card restores the state held before the lock.
    EXPECT_EQ(card.FindApplication(app)->lifeCycle, 0x0F);
    EXPECT_EQ(run(b.BuildSetStatus(app, 0x40, 0x00, a)), 0x6985);
    EXPECT_EQ(run(b.BuildSetStatus(app, 0x40, 0x05, a)), 0x6A80);
    // The issuer security domain cannot be locked as if it were an ordinary application.
    EXPECT_EQ(run(b.BuildSetStatus(kIsdAid, 0x40, 0x83, a)), 0x6985);
    // A security domain: SELECTABLE to PERSONALIZED only; locking with its applications.
    EXPECT_EQ(run(b.BuildSetStatus(sd, 0x40, 0x1F, a)), 0x6985);
    EXPECT_EQ(run(b.BuildSetStatus(sd, 0x40, 0x0F, a)), 0x9000);
    // P1 60 extends the lock to the applications owned by the domain. It reaches this one because
    // of the last extradition.
    EXPECT_EQ(run(b.BuildSetStatus(sd, 0x60, 0x80, a)), 0x9000);
    EXPECT_NE(card.FindApplication(app)->lifeCycle & 0x80, 0);
    EXPECT_EQ(run(b.BuildSetStatus(sd, 0x60, 0x00, a)), 0x9000);
    // The application gets its own earlier state back, just as after a single unlock.
    EXPECT_EQ(card.FindApplication(app)->lifeCycle, 0x0F);

    // Refused while the application belongs to the domain, so the application is deleted first.
    EXPECT_EQ(run(b.BuildDelete(sd, 0, a)), 0x6985);
    EXPECT_EQ(run(b.BuildDelete(app, 0, a)), 0x9000);
    EXPECT_EQ(run(b.BuildDelete(sd, 0, a)), 0x9000);
}
