// The builder object: SD AID, channel, state and diversification data forwarding, and the
// layouts of the unsecured reads.

#include "engine/apdu/apdu.h"
#include "engine/builder/gp_command_builder.h"
#include "engine/scp/gp_scp02.h"
#include "tests/builder/builder_session.h"
#include "util/hex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A fresh builder has no channel to ask, so the channel state reads as 0 and the diversification
// data is refused with a code, without a null channel being followed.
TEST(BuilderObject, StartsWithoutSdAidAndChannel)
{
    GPCommandBuilder builder;
    EXPECT_EQ(builder.GetSdAidLength(), 0u);
    EXPECT_EQ(builder.GetSecurityChannel(), nullptr);
    EXPECT_EQ(builder.GetChannelState(), 0u);
    uint8_t out[12] = {};
    EXPECT_EQ(builder.GetDiversificationData(out), GPCommandBuilder::kNoChannel);
}

TEST(BuilderObject, SetSdAidKeepsLengthsFiveToSixteen)
{
    struct Row
    {
        size_t length;
        int result;
    };
    // The rows sit on both sides of each bound: 4 and 17 are refused with 2, 5 and 16 are taken.
    // Length 0 is refused as well, so an empty AID does not clear the stored one.
    const Row rows[] = {{0, 2}, {4, 2}, {5, 0}, {16, 0}, {17, 2}};
    for (const Row &row : rows) {
        GPCommandBuilder builder;
        // This valid 8-byte AID gives the refused rows something to keep. Without it, a refusal
        // that wiped the AID would go unnoticed.
        const std::vector<uint8_t> previous = FromHex("A000000003000000");
        ASSERT_EQ(builder.SetSdAid(previous), 0);
        const std::vector<uint8_t> aid = Pattern(row.length, 0xA0);
        EXPECT_EQ(builder.SetSdAid(aid), row.result) << row.length;
        const std::vector<uint8_t> kept(builder.GetSdAid().begin(), builder.GetSdAid().end());
        EXPECT_EQ(kept, row.result == 0 ? aid : previous) << row.length;
    }
}

// The same Apdu is built into three times, so a build has to replace the whole command: the last
// one shrinks from 12 bytes back to 5.
TEST(BuilderObject, SelectFollowsTheSdAid)
{
    GPCommandBuilder builder;
    Apdu apdu;
    ASSERT_EQ(builder.BuildSelectSd(apdu), 0);
    EXPECT_STREQ(apdu.GetHex(), "00A4040000");

    ASSERT_EQ(builder.SetSdAid(FromHex("A0000001510000")), 0);
    ASSERT_EQ(builder.BuildSelectSd(apdu), 0);
    EXPECT_STREQ(apdu.GetHex(), "00A4040007A0000001510000");

    builder.ClearSdAid();
    ASSERT_EQ(builder.BuildSelectSd(apdu), 0);
    EXPECT_STREQ(apdu.GetHex(), "00A4040000");
}

TEST(BuilderObject, GetDataTagForms)
{
    struct Row
    {
        const char *tag;
        const char *command;
    };
    // One tag byte goes to P2 behind a zero P1, and two bytes fill P1 and P2. The three-byte tag
    // still gives five bytes, ending in one 00 and not two.
    const Row rows[] = {{"66", "80CA006600"},
                        {"E0", "80CA00E000"},
                        {"9F7F", "80CA9F7F00"},
                        {"FF2100", "80CAFF2100"}};
    for (const Row &row : rows) {
        Apdu apdu;
        EXPECT_EQ(GPCommandBuilder::BuildGetData(FromHex(row.tag), apdu), 0);
        EXPECT_STREQ(apdu.GetHex(), row.command) << row.tag;
    }
}

TEST(BuilderObject, ForwardsStateAndDiversificationDataOfTheChannel)
{
    auto channel = OpenSession(2, 1);
    ASSERT_NE(channel, nullptr);
    GPCommandBuilder builder;
    builder.SetSecurityChannel(channel.get());
    EXPECT_EQ(builder.GetSecurityChannel(), channel.get());
    // The state is set after the channel was attached, so the builder has to ask the channel at
    // the time of the call and not keep an earlier value.
    channel->SetState(2);
    EXPECT_EQ(builder.GetChannelState(), 2u);

    // Bytes 0-11 of session V5's INITIALIZE UPDATE response.
    uint8_t out[12] = {};
    ASSERT_EQ(builder.GetDiversificationData(out), 0);
    std::string hex;
    EXPECT_EQ(BytesToHexStdString(out, 12, hex), "000000000000000000007002");
}

// Plain layouts of the secured commands, as the channel sees them before wrapping (level 0).
TEST(BuilderObject, PlainLayoutsBeforeWrapping)
{
    GPSCP02 channel; // level 0 after construction: the wrap leaves the command as built
    GPCommandBuilder builder;
    builder.SetSecurityChannel(&channel);
    Apdu apdu;

    ASSERT_EQ(builder.BuildGetStatus(0x80, 0x00, 0, {}, apdu), 0);
    EXPECT_STREQ(apdu.GetHex(), "80F28000024F00");
    // The third argument sets the low bit of P2, here 00 to 01; the data stays the empty AID
    // search 4F 00.
    ASSERT_EQ(builder.BuildGetStatus(0x80, 0x00, 1, {}, apdu), 0);
    EXPECT_STREQ(apdu.GetHex(), "80F28001024F00");
    // The tag list follows the AID search under 5C with its own length: Lc 8 = 2 + 2 + 4.
    ASSERT_EQ(builder.BuildGetStatus(0x20, 0x02, 0, FromHex("4F9F70CC"), apdu), 0);
    EXPECT_STREQ(apdu.GetHex(), "80F22002084F005C044F9F70CC");

    // Empty parameters and token end in two zero BER lengths; 200 bytes of parameters carry 81 C8.
    const std::vector<uint8_t> elf = FromHex("D0D1D2D3D4D501");
    const std::vector<uint8_t> app = FromHex("D0D1D2D3D4D50101");
    // Lc 1E is 30 = 8 + 9 + 9 + 2 + 1 + 1, the four filled fields with their length bytes and then
    // the two empty ones. The last argument picks P1: 0 gives 04 here, 1 gives 0C below.
    ASSERT_EQ(builder.BuildInstallForInstall(elf, app, app, FromHex("00"), {}, {}, 0, apdu), 0);
    EXPECT_STREQ(apdu.GetHex(), "80E604001E07D0D1D2D3D4D50108D0D1D2D3D4D50101"
                                "08D0D1D2D3D4D5010101000000");
    const std::vector<uint8_t> params(200, 0x11);
    ASSERT_EQ(builder.BuildInstallForInstall(elf, app, app, FromHex("00"), params, {}, 1, apdu), 0);
    const std::string hex = apdu.GetHex();
    EXPECT_EQ(hex.substr(0, 10), "80E60C00E7"); // Lc 4 + 7 + 8 + 8 + 1 + 2 + 200 + 1 = 231
    // Ten digits of header and Lc, then 28 bytes (8 + 9 + 9 + 2) of AIDs and privileges, stand
    // before the parameter length.
    EXPECT_EQ(hex.substr(10 + 2 * 28, 4), "81C8");
    EXPECT_EQ(hex.substr(hex.size() - 2), "00");

    // The application AID takes the third field: Lc 14 = two empty fields, 1 + 8 for the AID,
    // three empty fields.
    ASSERT_EQ(builder.BuildInstallForPersonalization(app, apdu), 0);
    EXPECT_STREQ(apdu.GetHex(), "80E620000E000008D0D1D2D3D4D50101000000");

    ASSERT_EQ(builder.BuildDelete(app, 1, apdu), 0);
    EXPECT_STREQ(apdu.GetHex(), "80E400800A4F08D0D1D2D3D4D50101");
    ASSERT_EQ(builder.BuildSetStatus({}, 0x80, 0x7F, apdu), 0);
    EXPECT_STREQ(apdu.GetHex(), "80F0807F00");
}

} // namespace
