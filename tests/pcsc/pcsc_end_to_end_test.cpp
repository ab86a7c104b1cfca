// End to end through the real PC/SC stack: a private pcscd whose only reader is vsmartcard's vpcd,
// quorvane-vicc serving a virtual card to it, and the reader driver's PC/SC backend as the
// client. The daemon always serves /run/pcscd/pcscd.comm, so each test runs in its own mount and
// network namespaces: a private tmpfs on /run/pcscd and a network with only its own loopback.
// Where namespaces cannot be made (no root), the tests are skipped.

#include "engine/apdu/apdu.h"
#include "engine/scp/gp_scp02.h"
#include "engine/scp/gp_scp03.h"
#include "platform/reader/reader_drive.h"
#include "platform/vcard/card_profile.h"
#include "tests/support/pcsc_stack.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <net/if.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace testing_support;
using Bytes = std::vector<uint8_t>;

// Any free port does: the network namespace is the test's own.
constexpr int kVpcdPort = 35971;
// How long the daemon and the card get to appear: bounds a broken set-up, not a speed goal.
constexpr int kAppearAttempts = 150;
constexpr auto kAppearPause = std::chrono::milliseconds(100);
constexpr auto kRemovalPause = std::chrono::milliseconds(2000);

class PcscEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string why = EnterPrivateNamespaces();
        if (!why.empty())
            GTEST_SKIP() << "The end-to-end PC/SC test needs its own mount and network namespace "
                            "(run it as root): "
                         << why;
        ASSERT_TRUE(Exists(kVpcdDriver))
            << kVpcdDriver << " is missing: install vsmartcard-vpcd (make deps)";
        const std::string pcscd = PcscdPath();
        ASSERT_TRUE(Exists(pcscd.c_str())) << "pcscd is missing: install pcscd (make deps)";
        ASSERT_EQ(vcard::LoadCardProfile(QUORVANE_PCSC_PROFILE, profile), 0);

        char folder[] = "/tmp/quorvane-pcsc-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_folder = folder;
        const std::string config = WriteVpcdReaderConfig(m_folder, kVpcdPort);
        ASSERT_FALSE(config.empty());

        m_pcscdArgs = {pcscd, "--foreground", "-c", config};
        m_viccArgs = {QUORVANE_VICC_PATH, "--port", std::to_string(kVpcdPort), "--profile",
                      QUORVANE_PCSC_PROFILE};
        ASSERT_TRUE(m_pcscd.Start(m_pcscdArgs, m_folder + "/pcscd.log"));
        ASSERT_TRUE(m_vicc.Start(m_viccArgs, m_folder + "/vicc.log"));
        m_started = true;
        SetApduLogFunc(nullptr);
        SetReaderDriveParam(nullptr);
    }

    void TearDown() override
    {
        if (!m_started)
            return;
        PowerDownReaderDrive();
        SetReaderDriveParam(nullptr);
        EXPECT_EQ(m_vicc.Stop(), 0) << "quorvane-vicc did not end cleanly on SIGTERM:\n"
                                    << m_vicc.Log();
        m_pcscd.Stop();
        std::remove((m_folder + "/reader.conf.d/vpcd").c_str());
        ::rmdir((m_folder + "/reader.conf.d").c_str());
        std::remove((m_folder + "/pcscd.log").c_str());
        std::remove((m_folder + "/vicc.log").c_str());
        ::rmdir(m_folder.c_str());
    }

    std::string Diagnostics() const
    {
        return "pcscd:\n" + m_pcscd.Log() + "\nquorvane-vicc:\n" + m_vicc.Log();
    }

    std::string ErrorText()
    {
        char buffer[kErrorMsgSize] = {};
        return GetErrorMsg(buffer);
    }

    // Waits for the vpcd reader to be listed, selects it and resets the card once it is there.
    void ConnectCard(Bytes &atr)
    {
        std::string reader;
        for (int i = 0; i < kAppearAttempts && reader.empty(); ++i) {
            char table[kReaderNameCount][kReaderNameSize] = {};
            char *names[kReaderNameCount];
            for (int n = 0; n < kReaderNameCount; ++n)
                names[n] = table[n];
            ASSERT_EQ(InitReaderDrive("", names), 0);
            for (int n = 0; n < kReaderNameCount && names[n][0]; ++n) {
                if (std::strncmp(names[n], "Virtual PCD", 11) == 0) {
                    reader = names[n];
                    break;
                }
            }
            if (reader.empty())
                std::this_thread::sleep_for(kAppearPause);
        }
        ASSERT_FALSE(reader.empty()) << "the vpcd reader was never listed: " << ErrorText() << "\n"
                                     << Diagnostics();
        ReaderDriveParam param;
        std::strncpy(param.name, reader.c_str(), sizeof param.name - 1);
        SetReaderDriveParam(&param);
        uint8_t buffer[kAtrBufferSize] = {};
        uint32_t length = 0;
        int rv = -1;
        for (int i = 0; i < kAppearAttempts && rv != 0; ++i) {
            length = 0;
            rv = ResetReaderDrive(1, buffer, &length);
            if (rv != 0)
                std::this_thread::sleep_for(kAppearPause);
        }
        ASSERT_EQ(rv, 0) << "the card never answered in " << reader << ": " << ErrorText() << "\n"
                         << Diagnostics();
        atr.assign(buffer, buffer + length);
    }

    struct Reply
    {
        int result = -1;
        Bytes data;
        uint16_t sw = 0;
    };
    Reply Send(const Bytes &command)
    {
        Reply reply;
        uint8_t response[kResponseBufferSize] = {};
        uint32_t length = 0;
        uint8_t sw[2] = {};
        reply.result = SendAPDU(command.data(), uint32_t(command.size()), response, &length, sw);
        reply.data.assign(response, response + length);
        reply.sw = uint16_t(sw[0] << 8 | sw[1]);
        return reply;
    }
    Reply Send(const Apdu &command)
    {
        return Send(Bytes(command.GetBytes(), command.GetBytes() + command.GetLength()));
    }

    void SelectIsd()
    {
        Bytes select{0x00, 0xA4, 0x04, 0x00, uint8_t(profile.isdAid.size())};
        select.insert(select.end(), profile.isdAid.begin(), profile.isdAid.end());
        select.push_back(0x00);
        const Reply reply = Send(select);
        ASSERT_EQ(reply.result, 0) << ErrorText();
        ASSERT_EQ(reply.sw, 0x9000);
    }

    const vcard::ProfileKeySet &KeySet(uint8_t type)
    {
        for (const vcard::ProfileKeySet &set : profile.keySets) {
            if (set.type == type)
                return set;
        }
        ADD_FAILURE() << "the profile has no key set of type " << int(type);
        return profile.keySets.front();
    }

    // A secured GET STATUS of the issuer security domain must be accepted.
    // INITIALIZE UPDATE and EXTERNAL AUTHENTICATE at C-MAC + C-ENC through the real stack.
    template <typename Channel>
    void Authenticate(Channel &channel, uint8_t keyVersion, const uint8_t (&challenge)[8])
    {
        Apdu initialize;
        ASSERT_EQ(channel.BuildInitializeUpdate(keyVersion, challenge, initialize), 0);
        const Reply init = Send(initialize);
        ASSERT_EQ(init.result, 0) << ErrorText();
        ASSERT_EQ(init.sw, 0x9000);
        Apdu authenticate;
        ASSERT_EQ(channel.OpenChannel(SecurityChannel::kLevelMacEnc, init.data.data(),
                                      uint32_t(init.data.size()), authenticate),
                  0);
        const Reply auth = Send(authenticate);
        ASSERT_EQ(auth.result, 0) << ErrorText();
        ASSERT_EQ(auth.sw, 0x9000);
    }

    void ExpectSecuredCommandAccepted(SecurityChannel &channel)
    {
        Apdu status;
        ASSERT_EQ(status.SetHex("80F28000024F00"), 0);
        ASSERT_EQ(channel.WrapApdu(status), 0);
        const Reply reply = Send(status);
        ASSERT_EQ(reply.result, 0) << ErrorText();
        EXPECT_TRUE(reply.sw == 0x9000 || reply.sw == 0x6310) << std::hex << reply.sw;
    }

    vcard::CardProfile profile;
    std::vector<std::string> m_pcscdArgs;
    std::vector<std::string> m_viccArgs;
    std::string m_folder;
    Child m_pcscd;
    Child m_vicc;
    bool m_started = false;
};

TEST_F(PcscEndToEndTest, VpcdReaderIsListedAndResetGivesTheCardsAtr)
{
    Bytes atr;
    ASSERT_NO_FATAL_FAILURE(ConnectCard(atr));
    EXPECT_EQ(atr, profile.atr);
    ASSERT_NO_FATAL_FAILURE(SelectIsd());
    // A second reset of the connected card gives the same ATR.
    uint8_t again[kAtrBufferSize] = {};
    uint32_t length = 0;
    ASSERT_EQ(ResetReaderDrive(1, again, &length), 0) << ErrorText();
    EXPECT_EQ(Bytes(again, again + length), profile.atr);
}

TEST_F(PcscEndToEndTest, Scp02ChannelOpensThroughTheRealStack)
{
    Bytes atr;
    ASSERT_NO_FATAL_FAILURE(ConnectCard(atr));
    ASSERT_NO_FATAL_FAILURE(SelectIsd());
    const vcard::ProfileKeySet &keys = KeySet(vcard::kKeyTypeDes);
    GPSCP02 channel;
    channel.Reset();
    channel.SetStaticKeys(keys.enc.data(), keys.mac.data(), keys.dek.data());
    channel.SetIcvEncryption(profile.scp02I != 0x05);
    const uint8_t challenge[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    ASSERT_NO_FATAL_FAILURE(Authenticate(channel, keys.version, challenge));
    ExpectSecuredCommandAccepted(channel);
}

TEST_F(PcscEndToEndTest, Scp03ChannelOpensThroughTheRealStack)
{
    Bytes atr;
    ASSERT_NO_FATAL_FAILURE(ConnectCard(atr));
    ASSERT_NO_FATAL_FAILURE(SelectIsd());
    const vcard::ProfileKeySet &keys = KeySet(vcard::kKeyTypeAes);
    GPSCP03 channel;
    ASSERT_EQ(channel.SetStaticKeys(keys.enc.data(), keys.mac.data(), keys.dek.data(),
                                    uint32_t(keys.enc.size())),
              0);
    ASSERT_EQ(channel.SetAid(profile.isdAid.data(), uint32_t(profile.isdAid.size())), 0);
    channel.Reset();
    const uint8_t challenge[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    ASSERT_NO_FATAL_FAILURE(Authenticate(channel, keys.version, challenge));
    ExpectSecuredCommandAccepted(channel);
}

TEST_F(PcscEndToEndTest, RemovedCardAndStoppedDaemonGiveFailuresAndTheStackRecovers)
{
    Bytes atr;
    ASSERT_NO_FATAL_FAILURE(ConnectCard(atr));
    ASSERT_NO_FATAL_FAILURE(SelectIsd());
    const Bytes getData{0x80, 0xCA, 0x00, 0x66, 0x00};

    // The card goes away with quorvane-vicc: the exchange fails with a text, and so do resets.
    EXPECT_EQ(m_vicc.Stop(), 0);
    EXPECT_NE(Send(getData).result, 0);
    EXPECT_NE(ErrorText(), "");
    // The card stays out long enough for the daemon's presence poll (every 400 ms) to see it
    // gone, as with a card pulled from a real reader.
    std::this_thread::sleep_for(kRemovalPause);
    ASSERT_TRUE(m_vicc.Start(m_viccArgs, m_folder + "/vicc.log"));
    ASSERT_NO_FATAL_FAILURE(ConnectCard(atr));
    ASSERT_NO_FATAL_FAILURE(SelectIsd());

    // The daemon stops: calls fail with its text, the virtual reader is still listed.
    m_pcscd.Stop();
    EXPECT_NE(Send(getData).result, 0);
    uint8_t buffer[kAtrBufferSize] = {};
    uint32_t length = 0;
    EXPECT_NE(ResetReaderDrive(1, buffer, &length), 0);
    EXPECT_NE(ErrorText().find("pcscd"), std::string::npos) << ErrorText();
    char table[kReaderNameCount][kReaderNameSize] = {};
    char *names[kReaderNameCount];
    for (int n = 0; n < kReaderNameCount; ++n)
        names[n] = table[n];
    ASSERT_EQ(InitReaderDrive("", names), 0);
    EXPECT_STREQ(names[0], kVirtualReaderName);
    // The listing itself tells why the PC/SC readers are missing.
    EXPECT_NE(ErrorText().find("pcscd"), std::string::npos) << ErrorText();

    // A restarted daemon is found again, and quorvane-vicc has reconnected to it.
    ASSERT_TRUE(m_pcscd.Start(m_pcscdArgs, m_folder + "/pcscd.log"));
    ASSERT_NO_FATAL_FAILURE(ConnectCard(atr));
    EXPECT_EQ(atr, profile.atr);
    ASSERT_NO_FATAL_FAILURE(SelectIsd());
    ASSERT_EQ(InitReaderDrive("", names), 0);
    EXPECT_EQ(ErrorText(), "");
}

// quorvane-vicc given a state file it cannot read keeps it aside and says so once, naming both
// files (no daemon needed: it waits for vpcd in the test's empty network).
TEST(ViccStateFile, ADamagedStateIsKeptAsideAndTheOutputSaysSoOnce)
{
    const std::string why = EnterPrivateNamespaces();
    if (!why.empty())
        GTEST_SKIP() << "needs its own network namespace (run it as root): " << why;
    char folder[] = "/tmp/quorvane-vicc-state-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string state = std::string(folder) + "/vcard-state";
    const std::string damaged = "QuorvaneVirtualCardState 1\nCardLifeCycle 0F\n";
    std::ofstream(state, std::ios::binary) << damaged;

    Child vicc;
    ASSERT_TRUE(vicc.Start({QUORVANE_VICC_PATH, "--port", std::to_string(kVpcdPort), "--state",
                            state, "--profile", QUORVANE_PCSC_PROFILE},
                           std::string(folder) + "/vicc.log"));
    const std::string told = "quorvane-vicc: The virtual card's state " + state +
                             " could not be read (line 2 is not valid): it was kept as " + state +
                             ".damaged-";
    for (int i = 0; i < kAppearAttempts && vicc.Log().find(told) == std::string::npos; ++i)
        std::this_thread::sleep_for(kAppearPause);
    EXPECT_EQ(vicc.Stop(), 0);
    const std::string log = vicc.Log();
    const size_t at = log.find(told);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(told, at + 1), std::string::npos) << "said once:\n" << log;
    const std::string tail = " and the card starts from its fresh profile\n";
    const size_t end = log.find(tail, at);
    ASSERT_NE(end, std::string::npos) << log;
    const size_t from = at + told.size() - std::strlen(".damaged-") - state.size();
    const std::string aside = log.substr(from, end - from);
    EXPECT_EQ(aside.size(), state.size() + std::strlen(".damaged-YYYYMMDD-HHMMSS")) << aside;
    std::ifstream in(aside, std::ios::binary);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), damaged) << aside;

    std::remove(aside.c_str());
    std::remove(state.c_str());
    std::remove((std::string(folder) + "/vicc.log").c_str());
    ::rmdir(folder);
}

} // namespace
