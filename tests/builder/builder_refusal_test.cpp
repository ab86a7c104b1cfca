// What the builders refuse: arguments outside their ranges, commands that would not fit the
// 255-byte APDU once wrapped, key sets a channel cannot carry and series that would not fit their
// list. A refusal returns its code, logs a line and leaves the caller's Apdu or list as it was.

#include "engine/apdu/apdu.h"
#include "engine/builder/gp_command_builder.h"
#include "engine/scp/gp_scp02.h"
#include "tests/builder/builder_session.h"
#include "util/hex.h"
#include "util/log.h"
#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class BuilderRefusal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_log = LogCapture::Install();
        m_untouched.SetHex("00B0000000");
    }
    void TearDown() override { SetLogSink(nullptr); }

    void ExpectUntouched(const Apdu &apdu) const { EXPECT_STREQ(apdu.GetHex(), "00B0000000"); }
    bool Logged(const std::string &text) const
    {
        return m_log->Console().find(text) != std::string::npos;
    }

    std::shared_ptr<LogCapture> m_log;
    Apdu m_untouched;
};

TEST_F(BuilderRefusal, GetStatusAllowsOnlyItsP1AndP2Values)
{
    GPSCP02 channel;
    GPCommandBuilder builder;
    builder.SetSecurityChannel(&channel);
    for (uint8_t p1 : {0x10, 0x20, 0x40, 0x80}) {
        for (uint8_t p2 : {0x00, 0x02}) {
            Apdu apdu;
            EXPECT_EQ(builder.BuildGetStatus(p1, p2, 0, {}, apdu), 0);
        }
    }
    struct Row
    {
        uint8_t p1, p2;
    };
    for (const Row row : {Row{0x30, 0x00}, Row{0x00, 0x00}, Row{0x80, 0x01}, Row{0x80, 0x03}}) {
        Apdu apdu = m_untouched;
        EXPECT_EQ(builder.BuildGetStatus(row.p1, row.p2, 0, {}, apdu),
                  GPCommandBuilder::kBadStatusParameter);
        ExpectUntouched(apdu);
    }
}

// At each level the plain data may fill exactly what still fits 255 bytes once wrapped; one byte
// more is refused with a log line instead of overrunning the command.
TEST_F(BuilderRefusal, DataMustFitTheWrappedCommand)
{
    struct Row
    {
        int scp;
        uint32_t level;
        size_t maxData;
        uint32_t wrappedLength;
    };
    const Row rows[] = {
        {2, 0, 250, 255}, {2, 1, 242, 255}, {2, 3, 239, 253},
        {3, 0, 250, 255}, {3, 1, 242, 255}, {3, 3, 239, 253},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE("SCP0" + std::to_string(row.scp) + " level " + std::to_string(row.level));
        auto channel = OpenSession(row.scp, row.level);
        ASSERT_NE(channel, nullptr);
        GPCommandBuilder builder;
        builder.SetSecurityChannel(channel.get());
        EXPECT_EQ(GPCommandBuilder::MaxDataLength(row.level), row.maxData);

        Apdu apdu;
        ASSERT_EQ(builder.BuildSetStatus(Pattern(row.maxData), 0x40, 0x07, apdu), 0);
        EXPECT_EQ(apdu.GetLength(), row.wrappedLength);

        m_log->Clear();
        apdu = m_untouched;
        EXPECT_EQ(builder.BuildSetStatus(Pattern(row.maxData + 1), 0x40, 0x07, apdu),
                  GPCommandBuilder::kTooLong);
        ExpectUntouched(apdu);
        EXPECT_TRUE(Logged("Command data too long: " + std::to_string(row.maxData + 1)))
            << m_log->Console();
    }
}

// Fields whose one-byte length would wrap (256 bytes read as 00) or that make the command too long
// are refused before anything is stored.
TEST_F(BuilderRefusal, OversizedFieldsAreRefused)
{
    GPSCP02 channel;
    GPCommandBuilder builder;
    builder.SetSecurityChannel(&channel);
    const Bytes aid = FromHex("D0D1D2D3D4D50101");
    const Bytes huge = Pattern(256);
    Apdu apdu = m_untouched;
    EXPECT_EQ(builder.BuildDelete(huge, 0, apdu), GPCommandBuilder::kTooLong);
    EXPECT_EQ(builder.BuildInstallForLoad(huge, {}, {}, {}, {}, apdu), GPCommandBuilder::kTooLong);
    EXPECT_EQ(builder.BuildInstallForInstall(aid, aid, aid, {}, Pattern(300), {}, 0, apdu),
              GPCommandBuilder::kTooLong);
    EXPECT_EQ(builder.BuildInstallForMakeSelectable(aid, {}, {}, Pattern(240), apdu),
              GPCommandBuilder::kTooLong);
    EXPECT_EQ(builder.BuildInstallForRegistryUpdate(aid, aid, {}, Pattern(232), {}, apdu),
              GPCommandBuilder::kTooLong);
    EXPECT_EQ(builder.BuildInstallForExtradition(aid, aid, {}, Pattern(233), apdu),
              GPCommandBuilder::kTooLong);
    EXPECT_EQ(builder.BuildInstallForPersonalization(Pattern(245), apdu),
              GPCommandBuilder::kTooLong);
    EXPECT_EQ(builder.BuildGetStatus(0x40, 0x00, 0, Pattern(247), apdu),
              GPCommandBuilder::kTooLong);
    ExpectUntouched(apdu);
}

TEST_F(BuilderRefusal, WrappedCommandsNeedAChannel)
{
    GPCommandBuilder builder;
    Apdu apdu = m_untouched;
    EXPECT_EQ(builder.BuildDelete(FromHex("D0D1D2D3D4D501"), 1, apdu),
              GPCommandBuilder::kNoChannel);
    EXPECT_EQ(builder.BuildPutKeyDes(0, 1, 2, Pattern(16), apdu), GPCommandBuilder::kNoChannel);
    ExpectUntouched(apdu);
    EXPECT_TRUE(Logged("No secure channel")) << m_log->Console();
    // The unsecured reads need none.
    EXPECT_EQ(builder.BuildSelectSd(apdu), 0);
    EXPECT_EQ(GPCommandBuilder::BuildGetData(FromHex("66"), apdu), 0);
    EXPECT_EQ(GPCommandBuilder::BuildGetData({}, apdu), GPCommandBuilder::kBadArgument);
}

// The AES key set's enciphered keys are 16-byte blocks of the SCP03 DEK; an SCP02 channel would
// give fewer bytes than the command takes, so the set is refused there.
TEST_F(BuilderRefusal, AesKeySetIsRefusedUnderScp02)
{
    auto channel = OpenSession(2, 1);
    ASSERT_NE(channel, nullptr);
    GPCommandBuilder builder;
    builder.SetSecurityChannel(channel.get());
    for (uint32_t length : {16u, 24u, 32u}) {
        Apdu apdu = m_untouched;
        EXPECT_EQ(builder.BuildPutKeySetAes(0, 1, 2, Pattern(3 * length), length, apdu),
                  GPCommandBuilder::kNotForChannel);
        ExpectUntouched(apdu);
    }
    EXPECT_TRUE(Logged("An AES key set can only be put under an SCP03 secure channel"))
        << m_log->Console();
}

TEST_F(BuilderRefusal, KeyLengthsAreChecked)
{
    auto channel = OpenSession(3, 1);
    ASSERT_NE(channel, nullptr);
    GPCommandBuilder builder;
    builder.SetSecurityChannel(channel.get());
    Apdu apdu = m_untouched;
    EXPECT_EQ(builder.BuildPutKeySetDes(0, 1, 2, Pattern(47), apdu),
              GPCommandBuilder::kBadArgument);
    EXPECT_EQ(builder.BuildPutKeySetDes(0, 1, 2, Pattern(49), apdu),
              GPCommandBuilder::kBadArgument);
    EXPECT_EQ(builder.BuildPutKeyDes(0, 1, 2, Pattern(15), apdu), GPCommandBuilder::kBadArgument);
    EXPECT_EQ(builder.BuildPutKeyDes(0, 1, 2, Pattern(24), apdu), GPCommandBuilder::kBadArgument);
    EXPECT_EQ(builder.BuildPutKeyAes(0, 1, 2, Pattern(20), apdu), GPCommandBuilder::kBadArgument);
    EXPECT_EQ(builder.BuildPutKeyAes(0, 1, 2, {}, apdu), GPCommandBuilder::kBadArgument);
    EXPECT_EQ(builder.BuildPutKeySetAes(0, 1, 2, Pattern(60), 20, apdu),
              GPCommandBuilder::kBadArgument);
    EXPECT_EQ(builder.BuildPutKeySetAes(0, 1, 2, Pattern(71), 24, apdu),
              GPCommandBuilder::kBadArgument);
    ExpectUntouched(apdu);
    EXPECT_TRUE(Logged("A DES key set needs 48 key bytes, 47 given")) << m_log->Console();
}

TEST_F(BuilderRefusal, RsaComponentsAndSeriesAreBounded)
{
    GPSCP02 channel;
    GPCommandBuilder builder;
    builder.SetSecurityChannel(&channel);
    ApduList list;
    EXPECT_EQ(builder.BuildPutKeyRsaPublic(1, 2, 3, Pattern(128), {}, list),
              GPCommandBuilder::kBadArgument);
    EXPECT_EQ(builder.BuildPutKeyRsaPrivate(1, 2, 3, Pattern(4097), Pattern(128), 1, list),
              GPCommandBuilder::kBadArgument);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(Logged("RSA key component of 4097 bytes refused")) << m_log->Console();

    // A 256-byte modulus needs two commands: behind 999 held commands nothing is added.
    const uint8_t filler[] = {0x00, 0xA4, 0x04, 0x00, 0x00};
    for (int i = 0; i < 999; ++i) {
        ASSERT_EQ(list.Add(filler, sizeof filler), 0);
    }
    EXPECT_EQ(builder.BuildPutKeyRsaPublic(1, 2, 3, Pattern(256), FromHex("010001"), list),
              GPCommandBuilder::kTooManyCommands);
    EXPECT_EQ(list.GetCount(), 999);
}

// Series sizes under SCP02 at level 0 (plain): D of exactly 233 bytes is one command; a 256-byte
// modulus is A1 82 01 00 and two commands of 233 and the rest.
TEST_F(BuilderRefusal, RsaSeriesCutsAt233Bytes)
{
    GPSCP02 channel;
    GPCommandBuilder builder;
    builder.SetSecurityChannel(&channel);

    ApduList one; // 1 + (1 + 2 + 224) + (1 + 1 + 3) = 233
    ASSERT_EQ(builder.BuildPutKeyRsaPublic(0x01, 0x40, 0x05, Pattern(224), FromHex("010001"), one),
              0);
    ASSERT_EQ(one.GetCount(), 1);
    EXPECT_EQ(std::string(one.At(0).GetHex()).substr(0, 18), "80D80105E940A181E0");

    ApduList two; // 1 + (1 + 3 + 256) + (1 + 1 + 3) = 266
    ASSERT_EQ(builder.BuildPutKeyRsaPublic(0x01, 0x40, 0x05, Pattern(256), FromHex("010001"), two),
              0);
    ASSERT_EQ(two.GetCount(), 2);
    EXPECT_EQ(std::string(two.At(0).GetHex()).substr(0, 20), "80D80105E940A1820100");
    EXPECT_EQ(two.At(1).GetLength(), 5u + 33u);
    EXPECT_EQ(std::string(two.At(1).GetHex()).substr(0, 10), "80D8010521");
}

} // namespace
