// The virtual reader: listed after the PC/SC readers even without a daemon, backed by the card in
// process, its state kept under $XDG_DATA_HOME/Quorvane/.

#include "tests/reader/apdu_log_capture.h"
#include "tests/support/fake_pcsc.h"

#include "platform/reader/reader_drive.h"
#include "platform/reader/reader_result.h"
#include "platform/reader/virtual_backend.h"
#include "platform/vcard/card_profile.h"
#include "util/clock.h"
#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using Bytes = std::vector<uint8_t>;

// Gives each test its own data folder and a fake PC/SC layer, so that no card state passes from
// one test to the next and no daemon is needed.
class VirtualReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An array and not a pointer to a literal, because mkdtemp writes the name it chose over
        // the six X characters.
        char folder[] = "/tmp/quorvane-reader-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_dataHome = folder;
        ::setenv("XDG_DATA_HOME", folder, 1);
        // No daemon below: the virtual reader must still be listed and work.
        fake.establishResult = SCARD_E_NO_SERVICE;
        // The fake is a member of the fixture, so TearDown has to take it out again before the
        // object is destroyed.
        SetPcscApi(&fake);
        SetApduLogFunc(CaptureApduLine);
        g_apduLines.clear();
    }
    void TearDown() override
    {
        // The card is powered down while the reader and the PC/SC layer are still in place; the
        // folder holding its state is removed last.
        PowerDownReaderDrive();
        SetReaderDriveParam(nullptr);
        SetApduLogFunc(nullptr);
        SetPcscApi(nullptr);
        std::filesystem::remove_all(m_dataHome);
    }
    std::string ErrorText()
    {
        char buffer[kErrorMsgSize] = {};
        return GetErrorMsg(buffer);
    }
    // Joins the two status bytes into one number, so 6A and 82 become 0x6A82. The outputs are
    // assigned on failure too, from buffers that start as zero.
    int Send(const Bytes &command, Bytes &data, uint16_t &sw)
    {
        uint8_t response[kResponseBufferSize] = {};
        uint32_t length = 0;
        uint8_t status[2] = {};
        const int rv =
            SendAPDU(command.data(), uint32_t(command.size()), response, &length, status);
        data.assign(response, response + length);
        sw = uint16_t(status[0] << 8 | status[1]);
        return rv;
    }

    FakePcsc fake;
    std::string m_dataHome;
};

TEST_F(VirtualReaderTest, ListedWithoutADaemonAndAnswersLikeTheDefaultCard)
{
    char table[kReaderNameCount][kReaderNameSize] = {};
    // The call takes an array of pointers, so each one is aimed at a row of the table that gives
    // it storage.
    char *names[kReaderNameCount];
    for (int i = 0; i < kReaderNameCount; ++i)
        names[i] = table[i];
    ASSERT_EQ(InitReaderDrive("", names), 0);
    EXPECT_STREQ(names[0], kVirtualReaderName);

    vcard::CardProfile profile;
    // The expected ATR and AID come from the bundled profile itself, so a change to that profile
    // needs no change here.
    ASSERT_EQ(
        vcard::ParseCardProfile(vcard::BundledProfileText(vcard::kDefaultProfileName), profile), 0);
    ReaderDriveParam param;
    std::strcpy(param.name, names[0]);
    SetReaderDriveParam(&param);
    uint8_t atr[kAtrBufferSize] = {};
    uint32_t atrLength = 0;
    ASSERT_EQ(ResetReaderDrive(1, atr, &atrLength), 0) << ErrorText();
    EXPECT_EQ(Bytes(atr, atr + atrLength), profile.atr);

    // The fifth byte is the length of the AID that follows: an AID of 8 bytes would give 08.
    Bytes select{0x00, 0xA4, 0x04, 0x00, uint8_t(profile.isdAid.size())};
    select.insert(select.end(), profile.isdAid.begin(), profile.isdAid.end());
    Bytes data;
    uint16_t sw = 0;
    ASSERT_EQ(Send(select, data, sw), 0) << ErrorText();
    EXPECT_EQ(sw, 0x9000);
    ASSERT_EQ(g_apduLines.size(), 2u);
    // rfind with position 0 tests for a prefix. Only the command's first four bytes are compared,
    // as the rest depends on the profile.
    EXPECT_EQ(g_apduLines[0].rfind("Send: 00A40400", 0), 0u) << g_apduLines[0];
    EXPECT_EQ(g_apduLines[1].rfind("Recv: ", 0), 0u);
    EXPECT_NE(g_apduLines[1].find("9000\r\n"), std::string::npos);

    // The card keeps its state in the data folder.
    EXPECT_EQ(VirtualBackend::StateFilePath().rfind(m_dataHome + "/Quorvane/", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(VirtualBackend::StateFilePath()));

    // Powered down, the card takes no command until the next reset.
    PowerDownReaderDrive();
    EXPECT_EQ(Send(select, data, sw), kReaderNoSelection);
    EXPECT_EQ(ErrorText(), "No card is connected: reset the card first");
    // The reader stays selected through the power-down, so a reset is enough and
    // SetReaderDriveParam is not called again.
    ASSERT_EQ(ResetReaderDrive(1, atr, &atrLength), 0);
    EXPECT_EQ(Send(select, data, sw), 0);
}

// A state file the card cannot read is kept aside; the Console says so once, naming both files.
TEST_F(VirtualReaderTest, ADamagedStateIsKeptAsideAndTheConsoleSaysSoOnce)
{
    const std::string path = VirtualBackend::StateFilePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string damaged = "QuorvaneVirtualCardState 1\nCardLifeCycle 0F 0G\n";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the card looks for it.
    std::ofstream(path, std::ios::binary) << damaged;
    // A fixed clock makes the name of the kept file predictable: 26 December 2026, 09:30:00
    // becomes 20261226-093000.
    SetLocalTimeSource([] { return LocalTime{2026, 12, 26, 9, 30, 0, 0}; });
    auto log = LogCapture::Install();

    ReaderDriveParam param;
    std::strcpy(param.name, kVirtualReaderName);
    SetReaderDriveParam(&param);
    uint8_t atr[kAtrBufferSize] = {};
    uint32_t atrLength = 0;
    ASSERT_EQ(ResetReaderDrive(1, atr, &atrLength), 0) << ErrorText();
    Bytes data;
    uint16_t sw = 0;
    ASSERT_EQ(Send({0x00, 0xA4, 0x04, 0x00}, data, sw), 0);
    // This second reset is here to show that the message is not repeated.
    ASSERT_EQ(ResetReaderDrive(1, atr, &atrLength), 0);
    SetLogSink(nullptr);
    SetLocalTimeSource({});

    const std::string aside = path + ".damaged-20261226-093000";
    // Comparing the whole list checks the wording and also that there was exactly one message.
    EXPECT_EQ(log->ConsoleTexts(),
              std::vector<std::string>{"The virtual card's state " + path +
                                       " could not be read (line 2 is not valid): it was kept as " +
                                       aside + " and the card starts from its fresh profile\r\n"});
    // The kept file must hold the damaged text byte for byte, so nothing is lost for a later look.
    std::ifstream in(aside, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              damaged);
}

TEST_F(VirtualReaderTest, SwitchingReadersNeedsAResetFirst)
{
    // Undoes the missing daemon of SetUp, since this test also needs a reader behind the fake.
    fake.establishResult = SCARD_S_SUCCESS;
    ReaderDriveParam param;
    std::strcpy(param.name, kVirtualReaderName);
    SetReaderDriveParam(&param);
    uint8_t atr[kAtrBufferSize] = {};
    uint32_t atrLength = 0;
    ASSERT_EQ(ResetReaderDrive(1, atr, &atrLength), 0) << ErrorText();

    // A command after selecting another reader must not reach the previous card.
    std::strcpy(param.name, "Fake Reader 00 00");
    SetReaderDriveParam(&param);
    Bytes data;
    uint16_t sw = 0;
    EXPECT_EQ(Send({0x00, 0xA4, 0x04, 0x00}, data, sw), kReaderNoSelection);
    ASSERT_EQ(ResetReaderDrive(1, atr, &atrLength), 0) << ErrorText();
    // The status 6A82 is scripted in the fake, so receiving it shows that the command went to the
    // newly selected reader.
    fake.Answer({0x00, 0xA4, 0x04, 0x00}, {{0x6A, 0x82}});
    ASSERT_EQ(Send({0x00, 0xA4, 0x04, 0x00}, data, sw), 0);
    EXPECT_EQ(sw, 0x6A82);
}

TEST_F(VirtualReaderTest, RealPcscBelowListsTheVirtualReaderLastWhateverTheDaemonDoes)
{
    // Without the fake the number of readers depends on the machine, so the test fixes only which
    // one comes last.
    SetPcscApi(nullptr);
    char table[kReaderNameCount][kReaderNameSize] = {};
    char *names[kReaderNameCount];
    for (int i = 0; i < kReaderNameCount; ++i)
        names[i] = table[i];
    ASSERT_EQ(InitReaderDrive("", names), 0);
    int count = 0;
    // An empty name ends the list. The bound is tested first, because a full table has no empty
    // name to stop at.
    while (count < kReaderNameCount && names[count][0])
        ++count;
    // Has to stop the test here: with no readers the next line would index names[-1].
    ASSERT_GT(count, 0);
    EXPECT_STREQ(names[count - 1], kVirtualReaderName);
}

} // namespace
