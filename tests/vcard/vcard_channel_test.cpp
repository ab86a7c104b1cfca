// The card's secure channels against the engine's own host side, for every i parameter and level.

#include "vcard_test_util.h"

#include "crypto/des.h"
#include "platform/vcard/card_crypto.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

using namespace vcardtest;

namespace {

vcard::CardProfile ProfileWith(uint8_t scp02I, uint8_t scp03I)
{
    vcard::CardProfile p = Bundled(vcard::kDefaultProfileName);
    p.scp02I = scp02I;
    p.scp03I = scp03I;
    return p;
}

struct ChannelCase
{
    uint8_t i;
    uint32_t level;
};

// "I15_Level3": the i parameter and the security level.
std::string ChannelCaseName(const ::testing::TestParamInfo<ChannelCase> &p)
{
    char name[32];
    std::snprintf(name, sizeof name, "I%02X_Level%u", p.param.i, p.param.level);
    return name;
}

class Scp02Channel : public ::testing::TestWithParam<ChannelCase>
{
};

class Scp03Channel : public ::testing::TestWithParam<ChannelCase>
{
};

} // namespace

// Opening, then two chained commands and a command carrying data: each is accepted at its level.
TEST_P(Scp02Channel, EngineAuthenticatesAndCommandsChain)
{
    const ChannelCase c = GetParam();
    vcard::VirtualCard card(ProfileWith(c.i, 0x70));
    GPSCP02 host;
    ASSERT_EQ(OpenScp02(card, host, FromHex(kDefaultDes), 0x00, c.level, c.i != 0x05), 0x9000);
    EXPECT_EQ(card.GetSecureChannel().GetLevel(), c.level);
    EXPECT_EQ(SendWrapped(card, host, "80F28000024F00").sw, 0x9000);
    EXPECT_EQ(SendWrapped(card, host, "80F28002024F00").sw, 0x9000);
    // Nothing loaded yet: the load file listing is empty.
    EXPECT_EQ(SendWrapped(card, host, "80F22000024F00").sw, 0x6A88);
    EXPECT_EQ(SendWrapped(card, host, "80F28000024F00").sw, 0x9000);
}

INSTANTIATE_TEST_SUITE_P(AllVariants, Scp02Channel,
                         ::testing::Values(ChannelCase{0x05, 0}, ChannelCase{0x05, 1},
                                           ChannelCase{0x05, 3}, ChannelCase{0x15, 0},
                                           ChannelCase{0x15, 1}, ChannelCase{0x15, 3},
                                           ChannelCase{0x55, 0}, ChannelCase{0x55, 1},
                                           ChannelCase{0x55, 3}),
                         ChannelCaseName);

TEST_P(Scp03Channel, EngineAuthenticatesAndCommandsChain)
{
    const ChannelCase c = GetParam();
    vcard::VirtualCard card(ProfileWith(0x55, c.i));
    GPSCP03 host;
    ASSERT_EQ(OpenScp03(card, host, FromHex(kDefaultAes), 0x30, c.level), 0x9000);
    EXPECT_EQ(card.GetSecureChannel().GetScp(), 3);
    EXPECT_EQ(SendWrapped(card, host, "80F28000024F00").sw, 0x9000);
    EXPECT_EQ(SendWrapped(card, host, "80F28002024F00").sw, 0x9000);
    EXPECT_EQ(SendWrapped(card, host, "80F22000024F00").sw, 0x6A88);
    EXPECT_EQ(SendWrapped(card, host, "80F28000024F00").sw, 0x9000);
}

INSTANTIATE_TEST_SUITE_P(AllVariants, Scp03Channel,
                         ::testing::Values(ChannelCase{0x00, 0}, ChannelCase{0x00, 1},
                                           ChannelCase{0x00, 3}, ChannelCase{0x10, 0},
                                           ChannelCase{0x10, 1}, ChannelCase{0x10, 3},
                                           ChannelCase{0x70, 0}, ChannelCase{0x70, 1},
                                           ChannelCase{0x70, 3}),
                         ChannelCaseName);

namespace {

// What a host that verifies R-MACs checks of an SCP03 answer: the last eight data bytes are the
// CMAC, under the session R-MAC key, of the command's MAC chaining value, the rest of the data and
// the status word.
bool RMacVerifies(const GPSCP03 &host, const Bytes &raw)
{
    if (raw.size() < 10)
        return false;
    const Bytes sw(raw.end() - 2, raw.end());
    const Bytes body(raw.begin(), raw.end() - 10);
    Bytes input(host.GetMacChainingValue(), host.GetMacChainingValue() + 16);
    input.insert(input.end(), body.begin(), body.end());
    input.insert(input.end(), sw.begin(), sw.end());
    const Bytes key(host.GetSessionRmacKey(), host.GetSessionRmacKey() + host.GetKeyLength());
    const Bytes tag = vcard::AesCmac(key, input);
    return std::equal(tag.begin(), tag.begin() + 8, raw.end() - 10);
}

struct ErrorAnswerCase
{
    const char *name;
    const char *command; // plain, wrapped by the host
    uint16_t sw;
};

class Scp03ErrorAnswer
    : public ::testing::TestWithParam<std::tuple<uint32_t, ErrorAnswerCase>>
{
};

} // namespace

// At every level with R-MAC an error answer is its status word alone, and the session goes on:
// the next answer carries an R-MAC the host accepts.
TEST_P(Scp03ErrorAnswer, IsTheStatusWordAloneAndTheSessionGoesOn)
{
    const auto [level, c] = GetParam();
    vcard::VirtualCard card(ProfileWith(0x55, 0x70));
    GPSCP03 host;
    ASSERT_EQ(OpenScp03(card, host, FromHex(kDefaultAes), 0x30, level & 0x03,
                        static_cast<uint8_t>(level)),
              0x9000);
    ASSERT_EQ(card.GetSecureChannel().GetLevel(), level);
    for (int round = 0; round < 2; ++round) {
        Apdu error;
        error.SetHex(c.command);
        ASSERT_EQ(host.WrapApdu(error), 0);
        const Bytes raw = card.ProcessApdu({error.GetBytes(), error.GetLength()});
        EXPECT_EQ(ToHex(raw), ToHex(Bytes{static_cast<uint8_t>(c.sw >> 8),
                                          static_cast<uint8_t>(c.sw)}));

        Apdu good;
        good.SetHex("80F28000024F00");
        ASSERT_EQ(host.WrapApdu(good), 0);
        const Bytes answer = card.ProcessApdu({good.GetBytes(), good.GetLength()});
        ASSERT_GE(answer.size(), 2u);
        EXPECT_EQ(answer[answer.size() - 2], 0x90);
        EXPECT_TRUE(RMacVerifies(host, answer)) << ToHex(answer);
    }
}

INSTANTIATE_TEST_SUITE_P(
    RMacLevels, Scp03ErrorAnswer,
    ::testing::Combine(
        ::testing::Values(0x11u, 0x33u),
        ::testing::Values(
            ErrorAnswerCase{"DeleteOfAnAbsentAid", "80E40000074F05A000000099", 0x6A88},
            ErrorAnswerCase{"EmptyLoadFileListing", "80F22000024F00", 0x6A88},
            ErrorAnswerCase{"InstallFromAnAbsentLoadFile",
                            "80E60C001905A00000009905A00000009906A0000000990101000200C900",
                            0x6A88},
            ErrorAnswerCase{"UnknownGetStatusP1", "80F20100024F00", 0x6A86})),
    [](const auto &p) {
        return std::string(std::get<0>(p.param) == 0x11u ? "CMacRMac" : "FullProtection") + "_" +
               std::get<1>(p.param).name;
    });

// The INITIALIZE UPDATE answer carries the diversification data, key version, protocol and
// sequence counter; the pseudo-random challenge follows the counter, which moves on.
TEST(VcardChannel, InitializeUpdateAnswerLayout)
{
    vcard::VirtualCard card(Bundled(vcard::kDefaultProfileName));
    card.SetSequenceCounters(0x0102, 0x000007);
    Reply r = SendHex(card, "8050000008112233445566778800");
    ASSERT_EQ(r.sw, 0x9000);
    ASSERT_EQ(r.data.size(), 28u);
    EXPECT_EQ(ToHex(std::span(r.data).first(12)), "51554F52000000000001"
                                                  "2002");
    EXPECT_EQ(ToHex(std::span(r.data).subspan(12, 2)), "0102");

    Reply a = SendHex(card, "80503000081122334455667788");
    ASSERT_EQ(a.sw, 0x9000);
    ASSERT_EQ(a.data.size(), 32u);
    EXPECT_EQ(ToHex(std::span(a.data).subspan(10, 3)), "300370");
    EXPECT_EQ(ToHex(std::span(a.data).last(3)), "000007");
    Reply b = SendHex(card, "80503000081122334455667788");
    EXPECT_EQ(ToHex(std::span(b.data).last(3)), "000008");
    EXPECT_NE(ToHex(std::span(a.data).subspan(13, 8)), ToHex(std::span(b.data).subspan(13, 8)));

    // A random-challenge SCP03 card answers 29 bytes.
    vcard::VirtualCard random(ProfileWith(0x55, 0x00));
    EXPECT_EQ(SendHex(random, "80503000081122334455667788").data.size(), 29u);
}

TEST(VcardChannel, WrongCardCryptogramIsRefusedByTheHost)
{
    vcard::VirtualCard card(Bundled(vcard::kDefaultProfileName));
    GPSCP02 host02;
    card.InjectWrongCardCryptogram();
    EXPECT_EQ(OpenScp02(card, host02, FromHex(kDefaultDes), 0x00, 1, true),
              GPSCP02::kCryptogramMismatch);
    // Only the next answer is wrong.
    EXPECT_EQ(OpenScp02(card, host02, FromHex(kDefaultDes), 0x00, 1, true), 0x9000);

    GPSCP03 host03;
    card.InjectWrongCardCryptogram();
    EXPECT_EQ(OpenScp03(card, host03, FromHex(kDefaultAes), 0x30, 1), GPSCP03::kMismatch);
}

TEST(VcardChannel, WrongKeysFailExternalAuthenticate)
{
    vcard::VirtualCard card(Bundled(vcard::kDefaultProfileName));
    // The host with other keys sees a card cryptogram it cannot reproduce.
    GPSCP02 host;
    EXPECT_EQ(OpenScp02(card, host, FromHex("404142434445464748494A4B4C4D4E4F"), 0x00, 1, true),
              GPSCP02::kCryptogramMismatch);
    // A forged host cryptogram gets 6300 and no session.
    EXPECT_EQ(SendHex(card, "8050000008112233445566778800").sw, 0x9000);
    EXPECT_EQ(SendHex(card, "848201001000000000000000000000000000000000").sw, 0x6300);
    EXPECT_EQ(SendHex(card, "84F28000024F00").sw, 0x6982);
    // EXTERNAL AUTHENTICATE without INITIALIZE UPDATE.
    EXPECT_EQ(SendHex(card, "848201001000000000000000000000000000000000").sw, 0x6985);
    // Unknown key version.
    EXPECT_EQ(SendHex(card, "8050550008112233445566778800").sw, 0x6A88);
}

// One wrong MAC byte: 6982, and the session is closed, so a correct command is refused too.
TEST(VcardChannel, OneWrongMacByteGets6982AndClosesTheSession)
{
    for (int scp : {2, 3}) {
        SCOPED_TRACE(scp);
        vcard::VirtualCard card(Bundled(vcard::kDefaultProfileName));
        GPSCP02 host02;
        GPSCP03 host03;
        SecurityChannel *host = nullptr;
        if (scp == 2) {
            ASSERT_EQ(OpenScp02(card, host02, FromHex(kDefaultDes), 0x00, 1, true), 0x9000);
            host = &host02;
        } else {
            ASSERT_EQ(OpenScp03(card, host03, FromHex(kDefaultAes), 0x30, 1), 0x9000);
            host = &host03;
        }
        Apdu a;
        a.SetHex("80F28000024F00");
        ASSERT_EQ(host->WrapApdu(a), 0);
        Bytes bad(a.GetBytes(), a.GetBytes() + a.GetLength());
        bad.back() ^= 0x01;
        EXPECT_EQ(Send(card, bad).sw, 0x6982);
        EXPECT_EQ(card.GetSecureChannel().GetPhase(), vcard::CardSecureChannel::Phase::Closed);
        EXPECT_EQ(SendWrapped(card, *host, "80F28000024F00").sw, 0x6982);
    }
}

// Security levels are enforced: plain commands inside a MAC session and content commands
// without a session are refused.
TEST(VcardChannel, SecurityLevelIsEnforced)
{
    vcard::VirtualCard card(Bundled(vcard::kDefaultProfileName));
    EXPECT_EQ(SendHex(card, "80F28000024F00").sw, 0x6982);
    EXPECT_EQ(SendHex(card, "84F28000024F00").sw, 0x6982);

    GPSCP02 host;
    ASSERT_EQ(OpenScp02(card, host, FromHex(kDefaultDes), 0x00, 1, true), 0x9000);
    // GET DATA may come plain within the session; GET STATUS may not.
    EXPECT_EQ(SendHex(card, "80CA006600").sw, 0x9000);
    EXPECT_EQ(SendWrapped(card, host, "80F28000024F00").sw, 0x9000);
    EXPECT_EQ(SendHex(card, "80F28000024F00").sw, 0x6982);
    EXPECT_EQ(SendWrapped(card, host, "80F28000024F00").sw, 0x6982);

    // At level 0 the session accepts plain commands.
    ASSERT_EQ(OpenScp02(card, host, FromHex(kDefaultDes), 0x00, 0, true), 0x9000);
    EXPECT_EQ(SendHex(card, "80F28000024F00").sw, 0x9000);
    // An unsupported level is refused.
    EXPECT_EQ(SendHex(card, "8050000008112233445566778800").sw, 0x9000);
    EXPECT_EQ(SendHex(card, "848207001000000000000000000000000000000000").sw, 0x6A86);
    // R-MAC without C-MAC is no SCP02 level of this card.
    EXPECT_EQ(SendHex(card, "8050000008112233445566778800").sw, 0x9000);
    EXPECT_EQ(SendHex(card, "848210001000000000000000000000000000000000").sw, 0x6A86);
}

// A key set given by PUT KEY is used by the next opening; its check values are verified.
TEST(VcardChannel, PutKeyReplacesTheKeySet)
{
    vcard::VirtualCard card(Bundled(vcard::kDefaultProfileName));
    GPSCP02 host;
    ASSERT_EQ(OpenScp02(card, host, FromHex(kDefaultDes), 0x20, 3, true), 0x9000);
    const Bytes newKey = FromHex("404142434445464748494A4B4C4D4E4F");
    // 80 D8 20 81 43 21 (80 10 key 03 kcv) x 3, the keys under the session DEK.
    std::string plain = "80D8208143"
                        "21";
    uint8_t enc[16];
    uint32_t encLength = 0;
    ASSERT_EQ(host.EncryptWithDek(newKey.data(), 16, 0, enc, sizeof enc, &encLength), 0);
    for (int k = 0; k < 3; ++k)
        plain += "8010" + ToHex(std::span<const uint8_t>(enc, 16)) + "03" + "8BAF47";
    Reply r = SendWrapped(card, host, plain);
    ASSERT_EQ(r.sw, 0x9000);
    EXPECT_EQ(ToHex(r.data), "218BAF478BAF478BAF47");

    EXPECT_EQ(OpenScp02(card, host, FromHex(kDefaultDes), 0x20, 1, true), 0x6A88);
    ASSERT_EQ(OpenScp02(card, host, newKey, 0x21, 1, true), 0x9000);

    // A wrong check value is refused and changes nothing.
    std::string bad = "80D8218143"
                      "22";
    ASSERT_EQ(host.EncryptWithDek(newKey.data(), 16, 0, enc, sizeof enc, &encLength), 0);
    for (int k = 0; k < 3; ++k)
        bad += "8010" + ToHex(std::span<const uint8_t>(enc, 16)) + "03" + "000000";
    EXPECT_EQ(SendWrapped(card, host, bad).sw, 0x6A80);
    ASSERT_EQ(OpenScp02(card, host, newKey, 0x21, 1, true), 0x9000);
}

// i=55: the card challenge is the first 6 bytes of the retail MAC of the ISD AID under the session
// MAC key of the current sequence counter; it changes only when a session moved the counter.
TEST(VcardChannel, Scp02PseudoRandomChallenge)
{
    vcard::VirtualCard card(ProfileWith(0x55, 0x70));
    card.SetSequenceCounters(0x0005, 1);
    const Bytes key = FromHex(kDefaultDes);
    DES des;
    const Bytes derivation = FromHex("01010005000000000000000000000000");
    const Bytes zero(8, 0);
    Bytes sMac = des.CbcCrypt(0, key, zero, derivation);
    Bytes expected = des.RetailMac(sMac, kIsdAid, zero);
    expected.resize(6);

    Reply a = SendHex(card, "8050000008112233445566778800");
    Reply b = SendHex(card, "8050000008AABBCCDDEEFF001100");
    ASSERT_EQ(a.sw, 0x9000);
    EXPECT_EQ(ToHex(std::span(a.data).subspan(14, 6)), ToHex(expected));
    EXPECT_EQ(ToHex(std::span(b.data).subspan(14, 6)), ToHex(expected));
    GPSCP02 host;
    ASSERT_EQ(OpenScp02(card, host, key, 0x00, 1, true), 0x9000);
    Reply c = SendHex(card, "8050000008112233445566778800");
    EXPECT_EQ(ToHex(std::span(c.data).subspan(12, 2)), "0006");
    EXPECT_NE(ToHex(std::span(c.data).subspan(14, 6)), ToHex(expected));
}
