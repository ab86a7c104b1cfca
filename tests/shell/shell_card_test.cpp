// Every command that talks to the card, on the virtual card behind the reader driver: the secure
// channels with the shell's own keys, LOAD, INSTALL and DELETE, and the commands the card received.
#include "shell_test_support.h"

#include "tests/operations/operation_fixture.h"

#include "engine/apdu/apdu.h"
#include "engine/cap/cap_file.h"
#include "engine/builder/gp_command_builder.h"
#include "platform/reader/reader_drive.h"
#include "util/hex.h"

#include <cstdio>

using namespace optest;
using namespace shelltest;

namespace {

// Serves as both the module AID and the instance AID in the install tests.
const std::string kAppletHex = "D0D1D2D3D4D50101";

std::string CapPath()
{
    return std::string(QUORVANE_SHARED_TESTDATA) + "/helloworld.cap";
}

// Takes the AID from the CAP file itself, so the expected commands follow the file if it is
// replaced. EXPECT is used because ASSERT cannot leave a function that returns a value.
std::string PackageHex()
{
    CapFile cap;
    EXPECT_EQ(cap.Load(CapPath()), 0);
    return ToHex({cap.GetPackageAid(), cap.GetPackageAidLength()});
}

// "LL<hex>" of a one-byte length and the hex.
std::string Lv(const std::string &hex)
{
    // Room for two hex digits and the closing null, so the data may be at most 255 bytes long.
    // C9020102EF00 is six bytes and becomes 06C9020102EF00.
    char length[3];
    std::snprintf(length, sizeof length, "%02X", static_cast<unsigned>(hex.size() / 2));
    return length + hex;
}

// Puts a shell on top of the card fixture. Run executes a command line and returns its outcome,
// while the base class helpers show what the card received and what was logged.
class ShellCardTest : public OperationTest
{
protected:
    // The base class goes first, and the host is registered before the shell is built, so the
    // shell never exists without either.
    void SetUp() override
    {
        OperationTest::SetUp();
        SetShellHost(m_host);
        m_shell = std::make_unique<CardCommandShell>();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the shell goes while its host and the card environment are still
        // there.
        m_shell.reset();
        SetShellHost(nullptr);
        OperationTest::TearDown();
    }
    LineResult Run(const std::string &line) { return Execute(*m_shell, line); }
    // The tests see three values: 0 with no session, 1 after INITIALIZE UPDATE and 2 once EXTERNAL
    // AUTHENTICATE has succeeded.
    uint32_t ChannelState() const { return g_pCommandBuilder->GetChannelState(); }
    // Sends an APDU text as the pane does; the status word.
    static uint16_t Send(const std::string &hex)
    {
        const std::vector<uint8_t> command = FromHex(hex);
        uint8_t response[kResponseBufferSize] = {};
        uint32_t length = 0;
        uint8_t sw[2] = {};
        // The transport must succeed, but the status word is left to the caller to judge.
        EXPECT_EQ(
            SendAPDU(command.data(), static_cast<uint32_t>(command.size()), response, &length, sw),
            0);
        // The first byte is the high one: 90 and 00 give 0x9000.
        return static_cast<uint16_t>(sw[0] << 8 | sw[1]);
    }

    std::shared_ptr<RecordingHost> m_host = std::make_shared<RecordingHost>();
    std::unique_ptr<CardCommandShell> m_shell;
};

TEST_F(ShellCardTest, AuthWithCmacThenAWrappedGetStatusPassesTheCardsMacCheck)
{
    const LineResult auth = Run("auth -sl cmac");
    ASSERT_EQ(auth.result, 0u) << auth.error << Log();
    EXPECT_EQ(auth.action, ShellAction::Done);
    // The builder points at the shell's own channel object, so the wrap below continues the
    // session that auth opened.
    EXPECT_EQ(g_pCommandBuilder->GetSecurityChannel(), &m_shell->Scp02());
    EXPECT_EQ(ChannelState(), 2u);
    EXPECT_TRUE(
        LogHasInOrder({"Open Security Channel......\r\n", "SCP02\r\n", "Select...\r\n",
                       "Initialize Update : \r\n", "Security Level : Mac (01)\r\n",
                       "External Authenticate : \r\n", "Open Security Channel Successful\r\n",
                       "Current Auth Key Set Version : 20\r\n"}));
    EXPECT_EQ(g_pCommandBuilder->GetSdAidLength(), 8u);

    // Wrapping sends nothing. The shell hands the finished APDU back with the SendApdu action, and
    // the caller has to send it.
    const LineResult wrapped = Run("/send -t wrap 80F28000024F00");
    ASSERT_EQ(wrapped.result, 0u) << wrapped.error;
    EXPECT_EQ(wrapped.action, ShellAction::SendApdu);
    // The class byte turns from 80 to 84 for secure messaging, and the length grows from 02 to 0A:
    // two data bytes plus an eight-byte MAC.
    EXPECT_EQ(wrapped.apdu.substr(0, 10), "84F280000A");
    // Five header bytes and ten data bytes make 15, at two hex digits each.
    EXPECT_EQ(wrapped.apdu.size(), 2u * 15);
    EXPECT_EQ(Send(wrapped.apdu), 0x9000);
    // PlainCommands holds the command with the protection removed, so the card recovered exactly
    // the text that was wrapped.
    EXPECT_EQ(PlainCommands().back(), "80F28000024F00");
    // An EXTERNAL AUTHENTICATE needs a fresh INIT-UPDATE.
    EXPECT_EQ(Run("ext-auth").error,
              "Security Channel State not initialize,can't execute authentication");
}

// Opens the channel in two separate steps, where auth does it in one, and checks the state after
// each.
TEST_F(ShellCardTest, InitUpdateThenExtAuthWithMacAndEncryption)
{
    const LineResult init = Run("init-update");
    ASSERT_EQ(init.result, 0u) << init.error << Log();
    EXPECT_EQ(ChannelState(), 1u);
    EXPECT_EQ(m_shell->Protocol(), CardCommandShell::kProtocolScp02);
    const LineResult ext = Run("ext-auth -sl cmac+dek");
    ASSERT_EQ(ext.result, 0u) << ext.error << Log();
    EXPECT_EQ(ChannelState(), 2u);
    EXPECT_TRUE(LogHasInOrder(
        {"Security Level : Mac and Encryption (03)\r\n", "Open Security Channel Successful\r\n"}));
    // Wrapped at level 3: the data are enciphered, and the card still takes the command.
    const LineResult wrapped = Run("/send -t wrap 80F28000024F00");
    ASSERT_EQ(wrapped.result, 0u);
    EXPECT_EQ(Send(wrapped.apdu), 0x9000);
    EXPECT_EQ(PlainCommands().back(), "80F28000024F00");
    // The log shows the commands as the card received them.
    const std::vector<std::string> received = ReceivedCommands();
    ASSERT_EQ(received.size(), 3u);
    // The card received three commands but the log has two: the third went out through Send,
    // outside the shell's own logging.
    EXPECT_EQ(LoggedCommands(), std::vector<std::string>(received.begin(), received.begin() + 2));
}

TEST_F(ShellCardTest, Scp03WithKeyVersionAndSdAidThenAuthSelectingTheCardManager)
{
    // The key version is given in decimal: 48 is 30 in hex, as the command bytes and the log line
    // below show it.
    LineResult r = Run("init-update -scp 03 -kcv 48 -sdaid A000000003000000");
    ASSERT_EQ(r.result, 0u) << r.error << Log();
    EXPECT_EQ(g_pCommandBuilder->GetSecurityChannel(), &m_shell->Scp03());
    // P1 carries key version 30, and the length 08 is that of the host challenge.
    EXPECT_EQ(PlainCommands().at(0).substr(0, 10), "8050300008");
    r = Run("ext-auth -sl cmac");
    ASSERT_EQ(r.result, 0u) << r.error << Log();
    EXPECT_TRUE(LogHasInOrder({"SCP03\r\n", "Secure Channel Protocol Parameter 'i' is 70\r\n",
                               "Current Auth Key Set Version : 30\r\n"}));

    // Both records are emptied so that index 0 below is the first command of auth and not of the
    // earlier init-update.
    m_log->Clear();
    Card().ClearCommandLog();
    r = Run("auth -t cm -scp 03 -kcv 48 -sl cmac+dek");
    ASSERT_EQ(r.result, 0u) << r.error << Log();
    // A SELECT with an empty AID, which leaves the choice of application to the card.
    EXPECT_EQ(PlainCommands().at(0), "00A4040000");
    EXPECT_EQ(ChannelState(), 2u);
    r = Run("/send -t wrap 80F28000024F00");
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(Send(r.apdu), 0x9000);
}

TEST_F(ShellCardTest, WrongKeysFailTheCardCryptogramAndLeaveStateOne)
{
    const std::string wrong = "404142434445464748494A4B4C4D4E4F";
    // Replaces all three keys on the shell's side only. The card keeps its own, so the two sides
    // derive different session keys.
    ASSERT_EQ(
        Run("set-key 0/1/DES-ECB/" + wrong + " 0/2/DES-ECB/" + wrong + " 0/3/DES-ECB/" + wrong)
            .result,
        0u);
    // Still succeeds, because the card cryptogram is not compared until ext-auth builds its
    // command.
    ASSERT_EQ(Run("init-update").result, 0u) << Log();
    const LineResult ext = Run("ext-auth -sl cmac");
    EXPECT_EQ(ext.result, 3u);
    EXPECT_EQ(ext.error, "Get External Authentication APDU failed");
    // The failure leaves the state where init-update had put it.
    EXPECT_EQ(ChannelState(), 1u);
    EXPECT_TRUE(LogHasInOrder({"Get External Authentication APDU failed!\r\n"}));
    // AUTH fails in the same place.
    EXPECT_EQ(Run("auth").error, "Get External Authentication APDU failed");
}

TEST_F(ShellCardTest, ExtAuthAfterACardOperationOfAViewIsRefused)
{
    ASSERT_EQ(Run("init-update").result, 0u) << Log();
    // Opens a channel without the shell, which takes the builder away from the session that
    // init-update began. The shell must then refuse both to finish that session and to wrap with
    // it.
    ASSERT_EQ(GpOpenSecurityChannel(1), 0) << Log();
    const LineResult ext = Run("ext-auth");
    EXPECT_EQ(ext.result, 3u);
    EXPECT_EQ(ext.error, "Security Channel State not initialize,can't execute authentication");
    EXPECT_EQ(Run("/send -t wrap 80F28000024F00").error,
              "quorshell : '/Send', The state of Security Channel not satisfied to 'wrap'");
}

// Follows one applet through its life on the card. The steps depend on each other: load needs the
// channel from auth, install needs the loaded package, and the first delete needs the installed
// instance.
TEST_F(ShellCardTest, LoadInstallAndDeleteTwice)
{
    const std::string pkg = PackageHex();
    ASSERT_EQ(Run("auth -sl cmac").result, 0u) << Log();
    Card().ClearCommandLog();
    m_log->Clear();

    LineResult r = Run("load -path " + CapPath() + " -delete y");
    ASSERT_EQ(r.result, 0u) << r.error << Log();
    EXPECT_EQ(r.action, ShellAction::Done);
    std::vector<std::string> plain = PlainCommands();
    // At least four commands: DELETE, INSTALL and two LOAD blocks, so the first and last block
    // checked below are different ones.
    ASSERT_GT(plain.size(), 3u);
    // P2 80 asks for the package together with everything made from it; the plain delete further
    // down uses 00.
    EXPECT_EQ(plain[0], "80E40080" + Lv("4F" + Lv(pkg)));
    // INSTALL [for load] with an empty security-domain AID, hash, parameters and token.
    EXPECT_EQ(plain[1], "80E60200" + Lv(Lv(pkg) + "000000" + "00"));
    // P1 is 00 while more blocks follow and 80 on the last one. P2 is the block number, starting
    // at 00.
    EXPECT_EQ(plain[2].substr(0, 8), "80E80000");
    EXPECT_EQ(plain.back().substr(0, 6), "80E880");
    EXPECT_EQ(LoggedCommands(), ReceivedCommands());
    // The counts leave out the DELETE and the INSTALL in front of the blocks: with seven commands
    // in all, five would be LOAD blocks.
    EXPECT_TRUE(
        LogHasInOrder({"\r\nDelete Same ELF Aid...\r\n", "\r\nInstall for Load...\r\n",
                       "Load Apdu count : " + std::to_string(plain.size() - 2) + "\r\n",
                       "Load " + std::to_string(plain.size() - 2) + " Apdus Successful\r\n"}));
    // The completion line goes to the host's own log, apart from the detailed log checked above.
    EXPECT_EQ(m_host->ApduLog(), "Load ELF complete\r\n");
    ASSERT_NE(Card().FindLoadFile(FromHex(pkg)), nullptr);

    Card().ClearCommandLog();
    r = Run("install -efaid " + pkg + " -emaid " + kAppletHex + " -appaid " + kAppletHex);
    ASSERT_EQ(r.result, 0u) << r.error << Log();
    // Install parameters C9 00 when no -isp is given; privileges 00 00 00 by default.
    EXPECT_EQ(PlainCommands(),
              std::vector<std::string>{"80E60400" + Lv(Lv(pkg) + Lv(kAppletHex) + Lv(kAppletHex) +
                                                       "03000000" + "02C900" + "00")});
    EXPECT_TRUE(LogHasInOrder({"Executing Install application instance Successful!\r\n"}));
    ASSERT_NE(Card().FindApplication(FromHex(kAppletHex)), nullptr);

    // Kept in a variable because the very same line is run twice, first with the instance present
    // and then without it.
    const std::string del = "delete -t aid -aid " + kAppletHex;
    Card().ClearCommandLog();
    m_log->Clear();
    r = Run(del);
    ASSERT_EQ(r.result, 0u) << r.error << Log();
    EXPECT_EQ(PlainCommands(), std::vector<std::string>{"80E40000" + Lv("4F" + Lv(kAppletHex))});
    EXPECT_EQ(Card().FindApplication(FromHex(kAppletHex)), nullptr);
    EXPECT_TRUE(LogHasInOrder(
        {"Execute Delete Card Contend Successful\r\n", "Delete Card Contend count : 1\r\n"}));
    // The text must be missing now, so that finding it after the second run means something.
    EXPECT_EQ(Log().find("Referenced data not found"), std::string::npos);

    m_log->Clear();
    // The card answers 6A88 because the instance is gone, yet the command counts as done and
    // returns 0.
    r = Run(del);
    EXPECT_EQ(r.result, 0u) << r.error;
    EXPECT_TRUE(LogHasInOrder({" 6A88\r\n", "Referenced data not found\r\n",
                               "Execute Delete Card Contend Successful\r\n"}));
    // The host's log is not cleared during this test, so it holds one line for each of the four
    // finished commands, the repeated delete included.
    EXPECT_EQ(m_host->ApduLog(), "Load ELF complete\r\n"
                                 "Executing Install application instance complete\r\n"
                                 "Execute Delete Card Contend complete\r\n"
                                 "Execute Delete Card Contend complete\r\n");
}

// The options are given in a different order than in the test above, so the parser may not rely on
// their position.
TEST_F(ShellCardTest, InstallParametersCarryTheIspLengthAndTheOtherParameters)
{
    const std::string pkg = PackageHex();
    ASSERT_EQ(Run("auth").result, 0u) << Log();
    ASSERT_EQ(Run("load -path " + CapPath()).result, 0u) << Log();
    Card().ClearCommandLog();
    const LineResult r = Run("install -isp 0102 -iop EF00 -privilege 04 -efaid " + pkg +
                             " -emaid " + kAppletHex + " -appaid " + kAppletHex + " -delete y");
    ASSERT_EQ(r.result, 0u) << r.error << Log();
    const std::vector<std::string> plain = PlainCommands();
    // The delete option sends two commands for the applet AID, one with P2 00 and one with 80,
    // before the INSTALL.
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[0], "80E40000" + Lv("4F" + Lv(kAppletHex)));
    EXPECT_EQ(plain[1], "80E40080" + Lv("4F" + Lv(kAppletHex)));
    // Privilege 04 is sent as a single byte after its length 01. The parameters are C9, the length
    // 02 and the bytes 0102, followed by EF00 as given: six bytes in all. The final 00 is the
    // empty token.
    EXPECT_EQ(plain[2], "80E60400" + Lv(Lv(pkg) + Lv(kAppletHex) + Lv(kAppletHex) + "0104" +
                                        Lv("C9020102EF00") + "00"));
}

TEST_F(ShellCardTest, DeleteOfAKey)
{
    ASSERT_EQ(Run("auth -sl cmac").result, 0u) << Log();
    Card().ClearCommandLog();
    const LineResult r = Run("delete -t key -kcv 32 -kid 1");
    ASSERT_EQ(r.result, 0u) << r.error << Log();
    // D0 holds key identifier 01 and D2 key version 20, which is the decimal 32 of the command
    // line. The two three-byte fields make up the length 06.
    EXPECT_EQ(PlainCommands(), std::vector<std::string>{"80E4000006D00101D20120"});
    EXPECT_TRUE(
        LogHasInOrder({"Get Delete (Key 1) APDU...\r\n", "Execute Delete Key Successful!!!\r\n",
                       "Delete Key count : 1\r\n"}));
    EXPECT_EQ(m_host->ApduLog(), "Execute Delete Key complete\r\n");
}

TEST_F(ShellCardTest, ARefusedLoadBlockStopsTheRest)
{
    ASSERT_EQ(Run("auth").result, 0u) << Log();
    // The card's commands: SELECT, INITIALIZE UPDATE, EXTERNAL AUTHENTICATE, INSTALL [for load],
    // then the LOAD blocks; the second block is refused.
    ForceSw(5, 0x6985);
    const LineResult r = Run("load -path " + CapPath());
    // The result reports the failure while the error text stays empty: a refusing status word is
    // only logged.
    EXPECT_EQ(r.result, 3u);
    EXPECT_EQ(r.error, "");
    // Blocks are numbered from 0 in the log, so 1 is the second block.
    EXPECT_TRUE(LogHasInOrder({"Executing Load APDU (1) SW incorrect!\r\n"}));
    // Commands are counted from 0, so index 5 is the sixth: three for auth, one INSTALL and two
    // blocks. No further block follows the refused one.
    EXPECT_EQ(ReceivedCommands().size(), 6u);
    // No completion line, since the load did not finish.
    EXPECT_EQ(m_host->ApduLog(), "");
}

TEST_F(ShellCardTest, ATransportFailureGivesTheSendFailureText)
{
    // Fails the very first exchange, so no answer arrives and the state stays 0.
    FailTransport(0);
    const LineResult r = Run("init-update");
    EXPECT_EQ(r.result, 3u);
    EXPECT_EQ(r.error, "Executing Authentication initialize update APDU failed");
    EXPECT_EQ(ChannelState(), 0u);
    // A status word other than 90 00 only logs.
    ScriptAnswer(1, "6982");
    // The failed exchange was number 0, so this one is number 1 and meets the scripted answer.
    const LineResult refused = Run("init-update");
    EXPECT_EQ(refused.result, 3u);
    EXPECT_EQ(refused.error, "");
    EXPECT_TRUE(
        LogHasInOrder({"Executing Authentication initialize update APDU SW incorrect!\r\n"}));
}

} // namespace
