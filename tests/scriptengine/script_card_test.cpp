// Generated script fragments run end to end on the virtual card behind the reader driver, each
// inside the try/catch frame the new-script dialog puts around them; the card shows each effect.

#include "script_log.h"

#include "tests/operations/operation_fixture.h"

#include "engine/cap/cap_file.h"
#include "engine/operations/card_operations_lock.h"
#include "engine/scp/gp_scp02.h"
#include "platform/reader/reader_drive.h"
#include "platform/script/script_engine.h"
#include "scripting/wizard/script_frame.h"
#include "scripting/wizard/script_generators.h"
#include "util/hex.h"
#include "util/log.h"

#include <gtest/gtest.h>

#include <thread>

using namespace optest;

namespace {

// The tests put these two values on cards that start with the default keys, so a session that
// opens with one of them shows that the put took effect. The DES value also serves as the wrong
// key for an unchanged card.
const std::string kAesKeyHex = "00112233445566778899AABBCCDDEEFF";
const std::string kNewDesHex = "404142434445464748494A4B4C4D4E4F";
const std::string kAppletHex = "D0D1D2D3D4D50101";

const std::string kTestData = QUORVANE_SHARED_TESTDATA;

// Mode 0 uses kmc itself as each of the three keys; mode 1 derives them from it by CPG202. The
// level becomes P1 of EXTERNAL AUTHENTICATE.
std::string OpenScp02Kmc(const std::string &kmc, uint8_t version = 0x20, int mode = 0,
                         int level = 3)
{
    std::string s;
    GenScriptOpenScp02Kmc(1, kIsdAidHex, version, mode, kmc, level, s);
    return s;
}

// The same value goes in as all three keys, which matches a set made from an undiversified master
// key. The default level is 1 here, but 3 in the other two helpers.
std::string OpenScp02Keys(const std::string &key, uint8_t version, int level = 1)
{
    std::string s;
    GenScriptOpenScp02Keys(1, kIsdAidHex, version, key, key, key, level, s);
    return s;
}

// SCP03 with the security domain's AID taken from the SELECT answer.
std::string OpenScp03(const std::string &key, uint8_t version, int level = 3)
{
    std::string s;
    GenScriptOpenScp03(1, "", version, key, key, key, level, s);
    return s;
}

// Both id and version must match, since ids 1 to 3 recur in each channel key set. The pointer
// refers to the card's own key list, so look the key up again after a script that changes keys.
const vcard::CardKey *FindKey(const vcard::VirtualCard &card, uint8_t id, uint8_t version)
{
    for (const vcard::CardKey &k : card.GetState().keys)
        if (k.id == id && k.version == version)
            return &k;
    return nullptr;
}

class ScriptCardTest : public OperationTest
{
public:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the output function is installed
        // only while the fixture exists.
        OperationTest::SetUp();
        // As the frame does: the script's lines go to the Console.
        SetLogOutFunc(OutputLog);
    }
    void TearDown() override
    {
        // The output function is global and would otherwise stay in place for the next test.
        SetLogOutFunc(nullptr);
        OperationTest::TearDown();
    }

    // Runs the fragments in the frame; true when it ran to its end without an exception.
    ::testing::AssertionResult RunFramed(const std::vector<std::string> &fragments,
                                         const std::string &folder = "")
    {
        // The frame catches what the script throws and prints it, so a failed script still gives
        // runResult 0. The log therefore has to be searched for the exception line as well. It
        // holds everything since the last Clear, so an earlier exception would fail a later run.
        const auto o = scripttest::CompileAndRun(GenScriptFrame(fragments), "card.js", folder);
        if (o.compileResult != 0 || o.runResult != 0)
            return ::testing::AssertionFailure() << o.error << "\n" << Log();
        if (Log().find("Exception : ") != std::string::npos)
            return ::testing::AssertionFailure() << Log();
        return ::testing::AssertionSuccess();
    }

    // The last command the card received was EXTERNAL AUTHENTICATE and it answered 90 00.
    bool ChannelJustOpened() const
    {
        // This looks at the last command alone, so it holds only when no command follows the
        // opening. The size check guards the read of the INS byte, and comparing the whole
        // response also rules out any data before 90 00.
        const auto &log = Reader().card->GetCommandLog();
        return !log.empty() && log.back().plain.size() > 1 && log.back().plain[1] == 0x82 &&
               ToHex(log.back().response) == "9000";
    }
};

TEST_F(ScriptCardTest, Scp02WithOneMasterKey)
{
    ASSERT_TRUE(RunFramed({OpenScp02Kmc(kDefaultDesHex)}));
    EXPECT_TRUE(ChannelJustOpened());
    // Reset, SELECT by the AID, INITIALIZE UPDATE of version 20, EXTERNAL AUTHENTICATE at level 3,
    // each traced; the engine's global channel was not used.
    const std::vector<std::string> plain = PlainCommands();
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[0], "00A4040008" + std::string(kIsdAidHex));
    // Just the five header bytes are compared, because the host challenge follows: CLA 80, INS 50,
    // P1 20 for the key version, P2 00, Lc 08.
    EXPECT_EQ(plain[1].substr(0, 10), "8050200008");
    // P1 03 is the level, and Lc 10 covers the 8-byte host cryptogram plus the 8-byte C-MAC.
    EXPECT_EQ(plain[2].substr(0, 10), "8482030010");
    EXPECT_EQ(LoggedCommands(), ReceivedCommands());
    EXPECT_EQ(g_pGPSCP02->GetSecurityLevel(), 0u);
}

TEST_F(ScriptCardTest, Scp02WithThreeKeys)
{
    ASSERT_TRUE(RunFramed({OpenScp02Keys(kDefaultDesHex, 0x20, 1)}));
    EXPECT_TRUE(ChannelJustOpened());
    EXPECT_EQ(PlainCommands().back().substr(0, 10), "8482010010");
}

TEST_F(ScriptCardTest, Scp03AtVersion30)
{
    ASSERT_TRUE(RunFramed({OpenScp03(kDefaultAesHex, 0x30)}));
    EXPECT_TRUE(ChannelJustOpened());
    const std::vector<std::string> plain = PlainCommands();
    // An empty AID gives a SELECT with Lc 00, which leaves the choice of application to the card.
    EXPECT_EQ(plain[0], "00A4040000");
    EXPECT_EQ(plain[1].substr(0, 10), "8050300008");
}

TEST_F(ScriptCardTest, WrongKeysFailAsAnException)
{
    // RunFramed would report the expected exception as a failure, so the script is run directly.
    // The frame catches the GPError, hence runResult 0. The message has code 0 and an empty status
    // word field because the host's cryptogram check failed, not a command.
    const auto o = scripttest::CompileAndRun(GenScriptFrame({OpenScp02Kmc(kNewDesHex)}), "card.js");
    EXPECT_EQ(o.runResult, 0);
    EXPECT_NE(Log().find("Exception : GPError,0,,openSecureChannel : the card cryptogram does not "
                         "match"),
              std::string::npos)
        << Log();
}

class ScriptLoadTest : public ScriptCardTest, public ::testing::WithParamInterface<int>
{
};

// Load by data (the script reads the file) or by path (relative to the run folder), then install
// the applet selectable; a second run deletes the same load file and instance first.
TEST_P(ScriptLoadTest, LoadAndInstallMakeTheAppletSelectable)
{
    CapFile cap;
    ASSERT_EQ(cap.Load(kTestData + "/helloworld.cap"), 0);
    const std::string pkg = ToHex({cap.GetPackageAid(), cap.GetPackageAidLength()});
    const int mode = GetParam();
    // By path, the bare file name is found through the run folder handed to RunFramed below.
    const std::string path = mode == 0 ? kTestData + "/helloworld.cap" : "helloworld.cap";
    // The card keeps its contents between the passes, so the order matters: the pass with 0 leaves
    // the load file and instance that the pass with 1 then deletes and loads again.
    for (uint8_t deleteSame : {0, 1}) {
        SCOPED_TRACE(deleteSame);
        std::string load, install;
        GenScriptLoad(mode, deleteSame, path, pkg, kIsdAidHex, "", "", load);
        // C900 is an empty applet parameter field: tag C9, length 00.
        GenScriptInstall(pkg, kAppletHex, kAppletHex, "00", "C900", "", 1, deleteSame, install);
        m_log->Clear();
        ASSERT_TRUE(RunFramed({OpenScp02Kmc(kDefaultDesHex), load, install}, kTestData));
        ASSERT_NE(Card().FindLoadFile(FromHex(pkg)), nullptr);
        const vcard::ApplicationEntry *app = Card().FindApplication(FromHex(kAppletHex));
        ASSERT_NE(app, nullptr);
        // 07 is the life cycle state SELECTABLE; an instance that was installed but not made
        // selectable would show 03.
        EXPECT_EQ(app->lifeCycle, 0x07);
        EXPECT_TRUE(LogHasInOrder(
            {"Install For Load rsp : ", "Load rsp : ", "Install for install rsp : "}));
    }
    // The log was cleared at the start of each pass, so these answers come from the second one,
    // where deleteSame is 1.
    EXPECT_TRUE(LogHasInOrder({"Delete Same ELF AID rsp : ", "Delete Same App AID rsp : "}));

    // The instance answers a plain SELECT.
    uint8_t response[kResponseBufferSize];
    uint32_t length = 0;
    uint8_t sw[2];
    // CLA 00 carries no secure messaging, so the command needs no C-MAC from the script's session.
    // Lc 08 is the length of the applet's AID.
    const Bytes select = FromHex("00A4040008" + kAppletHex);
    ASSERT_EQ(SendAPDU(select.data(), static_cast<uint32_t>(select.size()), response, &length, sw),
              0);
    EXPECT_EQ(sw[0], 0x90);
}

INSTANTIATE_TEST_SUITE_P(Modes, ScriptLoadTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &p) {
                             return std::string(p.param == 0 ? "ByData" : "ByPath");
                         });

TEST_F(ScriptCardTest, MissingCapFileIsAnException)
{
    std::string load;
    // In mode 0 the script opens the file itself, so the missing file shows up as a fileOpen error
    // at run time, after the channel has been opened.
    GenScriptLoad(0, 0, "no/such.cap", "A0000000620301", kIsdAidHex, "", "", load);
    const auto o = scripttest::CompileAndRun(GenScriptFrame({OpenScp02Kmc(kDefaultDesHex), load}),
                                             "card.js", "/nonexistent-run-folder");
    EXPECT_EQ(o.runResult, 0);
    EXPECT_NE(Log().find("Exception : GPError,0,,fileOpen : cannot open no/such.cap"),
              std::string::npos)
        << Log();
}

// A path holding a double quote stays one string: the text after the quote is never run.
TEST_F(ScriptCardTest, QuoteInThePathCannotAddCode)
{
    // The path starts with x, a backslash and a quote. The backslash matters: escaping quotes
    // alone would turn it into two backslashes and a quote, which JavaScript reads as one
    // backslash and the end of the string, and the Print call would then be code.
    const std::string path = "x\\\"); Print(\"injected\"); (\"";
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        std::string load;
        GenScriptLoad(mode, 0, path, "A0000000620301", kIsdAidHex, "", "", load);
        m_log->Clear();
        const auto o = scripttest::CompileAndRun(GenScriptFrame({OpenScp02Kmc(kDefaultDesHex), load}),
                                                 "card.js", "/nonexistent-run-folder");
        EXPECT_EQ(o.compileResult, 0) << o.error;
        // The path appears in the error message, so the word alone proves nothing. Print would end
        // it with a line break, while in the path a quote follows it.
        EXPECT_EQ(Log().find("injected\r\n"), std::string::npos) << Log();
        EXPECT_NE(Log().find("Exception : GPError,0,,"), std::string::npos) << Log();
        // The unchanged path in the message shows that the escaping decodes back to exactly the
        // same text.
        EXPECT_NE(Log().find(path), std::string::npos) << Log();
    }
}

// The key-set forms: 0 keeps version 20 with new keys, 1 replaces 20 by 22, 2 creates 21; a second
// script opens the channel with the new set.
struct KeySetCase
{
    int form;
    // True puts the set from one master key, false from three separate keys. Without
    // diversification both leave the same three values on the card.
    bool kmc;
    uint8_t version; // the set's version afterwards
    bool oldKept;    // whether version 20 is still on the card
    const char *name;
};

// Each case puts a set in a session under the default keys and then opens a second session with
// the new set.
class ScriptKeySetTest : public ScriptCardTest, public ::testing::WithParamInterface<KeySetCase>
{
};

TEST_P(ScriptKeySetTest, PutThenOpenWithTheNewSet)
{
    const KeySetCase &c = GetParam();
    std::string put;
    // The 0 before the key means no diversification, so the loop below can expect the master key
    // itself as keys 1 to 3.
    if (c.kmc)
        GenScriptPutScp02Kmc(c.form, 0x00, c.version, 0x01, 0, kNewDesHex, put);
    else
        GenScriptPutScp02Keys(c.form, 0x00, c.version, 0x01, kNewDesHex, kNewDesHex, kNewDesHex,
                              put);
    ASSERT_TRUE(RunFramed({OpenScp02Kmc(kDefaultDesHex), put}));
    // Both generators print this label, the one for three separate keys too.
    EXPECT_NE(Log().find("Put SCP02 KMC Key rsp : "), std::string::npos);
    for (uint8_t k = 1; k <= 3; ++k) {
        const vcard::CardKey *key = FindKey(Card(), k, c.version);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(ToHex(key->value), kNewDesHex);
    }
    // Key 1 stands for the whole old set. For ReplaceVersion both operands are false, so version
    // 20 must be gone; for KeepVersionKmc version 20 is the new set itself and must be found.
    EXPECT_EQ(FindKey(Card(), 1, 0x20) != nullptr, c.oldKept || c.version == 0x20);

    m_log->Clear();
    // Three separate keys open even a set put from a master key, because that key was not
    // diversified.
    ASSERT_TRUE(RunFramed({OpenScp02Keys(kNewDesHex, c.version)}));
    EXPECT_TRUE(ChannelJustOpened());
}

INSTANTIATE_TEST_SUITE_P(Forms, ScriptKeySetTest,
                         ::testing::Values(KeySetCase{0, true, 0x20, true, "KeepVersionKmc"},
                                           KeySetCase{1, false, 0x22, false, "ReplaceVersion"},
                                           KeySetCase{2, false, 0x21, true, "CreateSet"},
                                           KeySetCase{2, true, 0x23, true, "CreateSetKmc"}),
                         [](const ::testing::TestParamInfo<KeySetCase> &p) {
                             return std::string(p.param.name);
                         });

TEST_F(ScriptCardTest, Scp03KeySetThenOpenWithIt)
{
    std::string put;
    GenScriptPutScp03Keys(2, 0x00, 0x31, 0x01, kAesKeyHex, kAesKeyHex, kAesKeyHex, put);
    ASSERT_TRUE(RunFramed({OpenScp03(kDefaultAesHex, 0x30), put}));
    // Key 1 is checked directly, with type 88 for AES; the second script then shows that the set
    // can open a session.
    const vcard::CardKey *key = FindKey(Card(), 1, 0x31);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->type, 0x88);
    EXPECT_EQ(ToHex(key->value), kAesKeyHex);

    m_log->Clear();
    ASSERT_TRUE(RunFramed({OpenScp03(kAesKeyHex, 0x31)}));
    EXPECT_TRUE(ChannelJustOpened());
}

// A 1024-bit RSA modulus and CRT parts of 64 bytes.
std::string RsaHex(size_t bytes, uint8_t seed)
{
    // The bytes are a pattern, not a working key. Setting the top bit of each keeps the first byte
    // from being zero, so the number has its full length: seed 3 gives 80 83 86 89, and 128 bytes
    // make exactly 1024 bits.
    Bytes v(bytes);
    for (size_t i = 0; i < bytes; ++i)
        v[i] = static_cast<uint8_t>(0x80 | (i * seed));
    return ToHex(v);
}

TEST_F(ScriptCardTest, DesRsaAndManagementKeysUnderScp02)
{
    // All six keys go to the card in one session. Each has its own version, so the lookups below
    // cannot confuse them although most share id 1.
    std::string des, rsa, crt, token, receipt, dap;
    GenScriptPutDesKey(0x00, 0x40, 0x04, kNewDesHex, des);
    GenScriptPutRsaKey(0, 0x00, 0x50, 0x01, RsaHex(128, 3), "010001", rsa);
    GenScriptPutRsaCrtKey(0x00, 0x52, 0x01, RsaHex(64, 5), RsaHex(64, 7), RsaHex(64, 9),
                          RsaHex(64, 11), RsaHex(64, 13), crt);
    // The first argument picks the role: 0 token, 1 receipt, 2 DAP, and 3 CLFDB in the SCP03 test.
    // The second picks the algorithm for symmetric keys: 0 DES, 1 AES.
    GenScriptPutManagementSymKey(0, 0, 0x00, 0x60, 0x01, kNewDesHex, token);
    // The receipt key gets a full-length exponent in place of a short public one, as it is a
    // private key: the card signs receipts with it.
    GenScriptPutManagementRsaKey(1, 0x00, 0x61, 0x01, RsaHex(128, 3), RsaHex(128, 17), receipt);
    GenScriptPutManagementRsaKey(2, 0x00, 0x62, 0x01, RsaHex(128, 3), "03", dap);
    ASSERT_TRUE(RunFramed({OpenScp02Kmc(kDefaultDesHex), des, rsa, crt, token, receipt, dap}));

    const vcard::CardKey *key = FindKey(Card(), 4, 0x40);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->type, 0x80);
    EXPECT_EQ(ToHex(key->value), kNewDesHex);
    // The assignment inside the assertion reuses the pointer, and the test stops before a null one
    // is read.
    ASSERT_NE(key = FindKey(Card(), 1, 0x50), nullptr);
    EXPECT_EQ(key->type, 0xA1);
    ASSERT_NE(key = FindKey(Card(), 1, 0x52), nullptr);
    // One component for each of the five CRT parts.
    EXPECT_EQ(key->components.size(), 5u);
    ASSERT_NE(key = FindKey(Card(), 1, 0x60), nullptr);
    EXPECT_EQ(ToHex(key->value), kNewDesHex);
    ASSERT_NE(key = FindKey(Card(), 1, 0x61), nullptr);
    // A1 is the type of a public key modulus, so the private receipt key must be stored under
    // another type, unlike the DAP key.
    EXPECT_NE(key->type, 0xA1);
    ASSERT_NE(key = FindKey(Card(), 1, 0x62), nullptr);
    EXPECT_EQ(key->type, 0xA1);
    // The RSA label is listed twice because the plain and the CRT put print the same one.
    EXPECT_TRUE(LogHasInOrder(
        {"Put DES Key rsp : ", "Put RSA Key rsp : ", "Put RSA Key rsp : ",
         "Put Token DES Key rsp : ", "Put Receipt RSA Key rsp : ", "Put DAP RSA Key rsp : "}));
}

TEST_F(ScriptCardTest, AesAndManagementAesKeysUnderScp03)
{
    // 16 + 8 bytes make an AES-192 key. That is not a multiple of the 16-byte AES block, so the
    // comparison below also shows that no padding from the enciphered transfer ends up in the
    // stored key.
    const std::string aes24 = kAesKeyHex + "0011223344556677";
    std::string aes, clfdb;
    GenScriptPutAesKey(0x00, 0x41, 0x05, aes24, aes);
    GenScriptPutManagementSymKey(3, 1, 0x00, 0x63, 0x01, kAesKeyHex, clfdb);
    ASSERT_TRUE(RunFramed({OpenScp03(kDefaultAesHex, 0x30), aes, clfdb}));
    const vcard::CardKey *key = FindKey(Card(), 5, 0x41);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(ToHex(key->value), aes24);
    ASSERT_NE(key = FindKey(Card(), 1, 0x63), nullptr);
    EXPECT_EQ(key->type, 0x88);
}

// A card whose keys are diversified by CPG202 from a master key: the script opens with the master
// key, then puts a CPG202 set of a new master key under a new version and opens with that.
TEST_F(ScriptCardTest, Cpg202DerivedKeys)
{
    vcard::CardProfile profile = DefaultProfile();
    const Bytes master = FromHex(kDefaultDesHex);
    Bytes divData = profile.keyDiversificationData;
    for (vcard::ProfileKeySet &set : profile.keySets) {
        // Sets of other key types stay as the default profile has them.
        if (set.type != vcard::kKeyTypeDes)
            continue;
        // The last argument selects the derived key: 1 ENC, 2 MAC, 3 DEK. These are also the key
        // ids, which is why the loop below can pass k for it.
        set.enc = DiversifiedKey(master, 1, divData, 1);
        set.mac = DiversifiedKey(master, 1, divData, 2);
        set.dek = DiversifiedKey(master, 1, divData, 3);
    }
    // The new card is built from the profile, so the sets must be changed before this call.
    UseCard(profile);
    std::string put;
    GenScriptPutScp02Kmc(2, 0x00, 0x24, 0x01, 1, kNewDesHex, put);
    // The put derives its keys from the diversification data of the open session, so the opening
    // fragment has to come first.
    ASSERT_TRUE(RunFramed({OpenScp02Kmc(kDefaultDesHex, 0x20, 1), put}));
    const Bytes newMaster = FromHex(kNewDesHex);
    for (uint8_t k = 1; k <= 3; ++k) {
        const vcard::CardKey *key = FindKey(Card(), k, 0x24);
        ASSERT_NE(key, nullptr);
        // The card must hold the derived keys and not the new master key itself.
        EXPECT_EQ(ToHex(key->value), ToHex(DiversifiedKey(newMaster, 1, divData, k)));
    }
    m_log->Clear();
    ASSERT_TRUE(RunFramed({OpenScp02Kmc(kNewDesHex, 0x24, 1)}));
    EXPECT_TRUE(ChannelJustOpened());

    // Without an opened session there are no diversification data to derive a set from.
    m_log->Clear();
    // Clearing the command log lets the later check prove that the refused put sent nothing to the
    // card.
    Card().ClearCommandLog();
    // The channel object is created but not opened. The script has its own try block and prints
    // the bare message, so the frame's exception prefix is absent.
    const auto unopened = scripttest::CompileAndRun(
        "var gpsd = new GPSecurityDomain;\r\ngpsd.secureChannel = new GPScp02();\r\n"
        "var k = new Key();\r\nk.setComponent(Key.DES,new ByteString(\"" +
            kNewDesHex +
            "\",HEX));\r\n"
            "try { gpsd.putKMCSCP02(0x00,0x25,0x01,k,GPScp02.DIVERSIFY_MODE_CPG202,[0x9000]); }\r\n"
            "catch (e) { Print(e.message); }\r\n",
        "kmc.js");
    EXPECT_EQ(unopened.runResult, 0) << unopened.error;
    EXPECT_NE(Log().find("putKMCSCP02 : a diversified key set needs an opened SCP02 channel\r\n"),
              std::string::npos)
        << Log();
    EXPECT_TRUE(PlainCommands().empty());

    // The undiversified master key does not open this card.
    m_log->Clear();
    // The result is not looked at because the frame catches the error; the log, cleared just
    // before, is what shows the failure.
    scripttest::CompileAndRun(GenScriptFrame({OpenScp02Kmc(kDefaultDesHex, 0x20, 0)}), "card.js");
    EXPECT_NE(Log().find("Exception : GPError"), std::string::npos);
}

TEST_F(ScriptCardTest, StatusWordOutsideTheListIsAGPError)
{
    std::string load;
    // With deleteSame 0 no DELETE is sent, so INSTALL for load is the first command after the
    // channel opens, number 3, and gets the forced status word.
    GenScriptLoad(1, 0, kTestData + "/helloworld.cap", "A0000000620301", kIsdAidHex, "", "", load);
    // SELECT, INITIALIZE UPDATE and EXTERNAL AUTHENTICATE are commands 0 to 2.
    ForceSw(3, 0x6A80);
    const auto o = scripttest::CompileAndRun(GenScriptFrame({OpenScp02Kmc(kDefaultDesHex), load}), "x.js");
    EXPECT_EQ(o.runResult, 0);
    // The status word appears twice, first in decimal and then in hex: 6A80 is 27264.
    EXPECT_NE(Log().find("Exception : GPError,27264,6A80,installForLoad : status word 6A80 is not "
                         "expected\r\n"),
              std::string::npos)
        << Log();
    // The exception leaves the script before any LOAD command.
    EXPECT_EQ(Log().find("Load rsp"), std::string::npos);
}

TEST_F(ScriptCardTest, UncaughtGPErrorIsARuntimeError)
{
    // The reset does not count as a command, so number 0 is the SELECT.
    ForceSw(0, 0x6A82);
    const auto o = scripttest::CompileAndRun(
        "var gpsd = new GPSecurityDomain;\r\ngpsd.card.reset(Card.RESET_COLD);\r\n"
        "gpsd.select([0x9000]);\r\n",
        "sel.js");
    EXPECT_EQ(o.runResult, 1);
    EXPECT_EQ(o.error, "sel.js(3) : runtime error : GPError: select : status word 6A82 is not "
                       "expected");
}

TEST_F(ScriptCardTest, ReaderNotConnected)
{
    // The probe is global, so it is put back right after the run, before the checks.
    SetReaderConnectedProbe([] { return false; });
    const auto o = scripttest::CompileAndRun(GenScriptFrame({OpenScp02Kmc(kDefaultDesHex)}), "card.js");
    SetReaderConnectedProbe(nullptr);
    EXPECT_EQ(o.runResult, 0);
    EXPECT_NE(Log().find("Exception : GPError,0,,The IC Card Reader not connected yet!"),
              std::string::npos)
        << Log();
    // The script fails before anything is sent, even the SELECT.
    EXPECT_TRUE(PlainCommands().empty());
}

// No card operation can start while a script runs.
TEST_F(ScriptCardTest, RunHoldsTheCardOperationLock)
{
    // The script never ends by itself, so it runs on a worker thread while this one watches the
    // lock and then interrupts it.
    CompiledScript compiled;
    std::string message;
    ASSERT_EQ(Compile("loop.js", "while (true) {}", compiled, message), 0);
    int result = -1;
    std::thread worker([&] { result = Running("", "loop.js", compiled, message); });
    // Each attempt that gets the lock gives it back when the condition has been evaluated. The
    // loop ends at the first attempt that fails, which means the worker holds it.
    while (CardOperationLock(std::try_to_lock).OwnsLock())
        std::this_thread::yield();
    // The lock can be taken before there is a running script to interrupt, so the call is repeated
    // until it reports success.
    while (!InterruptRunning())
        std::this_thread::yield();
    // The worker writes result and message, so they may be read only after the join.
    worker.join();
    // An interrupted script counts as a runtime error; -1 would mean that the worker had stored no
    // result.
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(CardOperationLock(std::try_to_lock).OwnsLock());
}

} // namespace
