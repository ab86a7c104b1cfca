// GPSCP02 beside its vectors: the calculation trace, key masking, the wrap and unwrap forms at each
// level, MAC chaining with and without ICV encryption, refused inputs and key encipherment.

#include "crypto/des.h"
#include "engine/scp/gp_scp02.h"
#include "engine/settings/system_settings.h"
#include "scp_test_support.h"

#include <cstring>

namespace {

// Serves as the base key for diversification and, in Open, as all three static keys. The session
// keys still differ from one another there, because each is derived from its own constant.
const Bytes kKey = FromHex("404142434445464748494A4B4C4D4E4F");
// Starting value of the CBC runs that recompute session keys and level 3 data, neither of which
// takes the chained ICV.
const Bytes kZeroIv(8, 0x00);

// A 28-byte INITIALIZE UPDATE response: diversification data 00..09, key version 01, SCP 02,
// sequence counter 00 01, card challenge 11..16, card cryptogram zero until Consistent() fills it.
Bytes SampleResponse()
{
    // The diversification bytes equal their own offsets, so a derivation line in the trace shows
    // directly which response bytes went in: 040506070809 is bytes 4 to 9. The card cryptogram
    // starts at offset 10 + 2 + 2 + 6 = 20.
    return FromHex("00010203040506070809010200011112131415160000000000000000");
}

// Shared by both openings of a test. The card cryptogram covers the host challenge, so one
// calculated with another challenge would be refused the second time.
const uint8_t kHostChallenge[8] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};

// Opens channels without a card. A first opening with a zero cryptogram is refused but leaves the
// calculated one in the channel; copied into the response, it lets a second opening with the same
// keys and host challenge succeed. This only shows that the channel agrees with itself, so the
// tests recompute keys and MACs with DES separately.
class Scp02 : public ScpTest
{
protected:
    // Loads the channel's keys through setup, then returns the response with the card cryptogram
    // the card would send for them (the channel's own computation from a first, refused opening).
    template <typename Setup>
    Bytes Consistent(GPSCP02 &ch, Setup setup, Bytes response = SampleResponse())
    {
        // Setup runs after Reset, and callers repeat the pair in this order before the opening
        // that counts, so both openings start alike and give the same cryptogram.
        ch.Reset();
        setup(ch);
        Apdu out;
        ch.BuildInitializeUpdate(0x01, kHostChallenge, out);
        // The result is dropped because the zero cryptogram is meant to be refused. The calculated
        // cryptogram does not depend on the level, so 0 serves for callers that later open at
        // another one.
        ch.OpenChannel(0, response.data(), static_cast<uint32_t>(response.size()), out);
        // Writes bytes 20 to 27, so a response passed in must have at least 28 bytes.
        std::memcpy(response.data() + 20, ch.GetCardCryptogram(), 8);
        return response;
    }

    // A channel opened at the level with static keys kKey.
    void Open(GPSCP02 &ch, uint32_t level, bool icvEncryption = true)
    {
        auto keys = [](GPSCP02 &c) { c.SetStaticKeys(kKey.data(), kKey.data(), kKey.data()); };
        const Bytes response = Consistent(ch, keys);
        // The trial opening has left its own state in the channel, so it is reset and given the
        // same keys again.
        ch.Reset();
        keys(ch);
        // Must be chosen before the first command is wrapped, because it decides whether the next
        // ICV is the previous MAC or its encipherment.
        ch.SetIcvEncryption(icvEncryption);
        Apdu out;
        ch.BuildInitializeUpdate(0x01, kHostChallenge, out);
        // ASSERT_EQ can stand here because Open returns void. On failure it leaves Open, not the
        // calling test.
        ASSERT_EQ(0, ch.OpenChannel(level, response.data(), 28, out));
        // Drops the opening trace, so a test can compare the whole console with the lines of a
        // wrap or unwrap alone.
        m_log->Clear();
    }
};

// Recomputes a command MAC apart from the channel. The key pointer must reach 16 bytes. Callers
// pass unpadded data, such as 7 bytes, so the padding is left to RetailMac.
Bytes Mac(const uint8_t *key, const Bytes &data, const Bytes &iv)
{
    DES des;
    return des.RetailMac(Bytes(key, key + 16), data, iv);
}

// Compares the complete console text, so the order of lines and the separators count as much as
// the values.
TEST_F(Scp02, OpeningWritesTheDiversificationTrace)
{
    GPSCP02 ch;
    // The expected text holds the keys in clear, so they must be shown whatever the stored setting
    // says.
    ch.SetAlwaysShowKeys(true);
    auto setup = [](GPSCP02 &c) { c.SetBaseKey(kKey.data(), GPSCP02::kDiversifyCpg212); };
    const Bytes response = Consistent(ch, setup);
    ch.Reset();
    setup(ch);
    Apdu out;
    ch.BuildInitializeUpdate(0x01, kHostChallenge, out);
    // Without this the trace of the refused trial opening would stand in front of the expected
    // text.
    m_log->Clear();
    ASSERT_EQ(0, ch.OpenChannel(1, response.data(), 28, out));

    auto hex = [](const uint8_t *p, size_t n) { return ToHex(std::span<const uint8_t>(p, n)); };
    // The card key of ENC, recomputed: 3DES ECB of S F0 01 S 0F 01 with S = response bytes 4-9.
    DES des;
    EXPECT_EQ(des.EcbCrypt(0, kKey, FromHex("040506070809F0010405060708090F01")),
              Bytes(ch.GetCardEncKey(), ch.GetCardEncKey() + 16));

    const std::string sep = Sep();
    std::string expected = "\r\nDisperse Card Main Key\r\n" + sep +
                           "Key Set Deriv Rule is : Disperse Rule\r\n"
                           "Base Main Key is : 404142434445464748494A4B4C4D4E4F\r\n"
                           "Key disperse mode is : CPG212\r\n" +
                           sep;
    const char *names[3] = {"ENC", "MAC", "DEK"};
    const uint8_t *cardKeys[3] = {ch.GetCardEncKey(), ch.GetCardMacKey(), ch.GetCardDekKey()};
    for (int k = 0; k < 3; ++k) {
        // The key number, 01 for ENC, 02 for MAC and 03 for DEK, closes both halves of the data:
        // MAC gives 040506070809F002 and 0405060708090F02.
        const std::string kk = "0" + std::to_string(k + 1);
        expected += std::string(names[k]) + " Key Derivation_Data : 040506070809F0" + kk +
                    "0405060708090F" + kk + "\r\n" + names[k] +
                    " Key Card Main Key : " + hex(cardKeys[k], 16) + "\r\n" + sep;
    }
    expected += "\r\nDisperse Session Key\r\n" + sep;
    // Session derivation data is 16 bytes: a two-byte constant for the key, the sequence counter
    // 0001 from response bytes 12 and 13, then twelve zero bytes.
    const char *constants[3] = {"0182", "0101", "0181"};
    const uint8_t *sessionKeys[3] = {ch.GetSessionEncKey(), ch.GetSessionMacKey(),
                                     ch.GetSessionDekKey()};
    for (int k = 0; k < 3; ++k)
        expected += std::string(names[k]) + " Key Derivation_Data : " + constants[k] +
                    "0001000000000000000000000000\r\n" + names[k] +
                    " Key Session Key : " + hex(sessionKeys[k], 16) + "\r\n" + sep;
    const std::string cryptogram = hex(response.data() + 20, 8);
    expected += "Calculate Card Cryptogram : " + cryptogram + "\r\n" +
                "Response Card Cryptogram : " + cryptogram + "\r\n" +
                "Card Cryptogram is Correct\r\n" +
                "\r\nCalculate Host Cryptogram : " + hex(ch.GetHostCryptogram(), 8) + "\r\n";
    EXPECT_EQ(expected, m_log->Console());

    const Bytes ext = ApduBytes(out);
    // 5 header bytes, 8 of host cryptogram and 8 of MAC make 21. Lc counts the last 16 as 10 hex,
    // and P1 carries the level 1 asked for.
    ASSERT_EQ(21u, ext.size());
    EXPECT_EQ(FromHex("8482010010"), Bytes(ext.begin(), ext.begin() + 5));
}

// The zero cryptogram of the sample response gets the opening refused, but the derivation lines
// are written before that check, so no consistent response is needed.
TEST_F(Scp02, DiversificationDataFollowsTheMode)
{
    struct Case
    {
        uint32_t mode;
        const char *modeLine;
        const char *encData; // empty: no derivation
    };
    // Mode 1 takes response bytes 0-1 and 4-7, giving 000104050607 ahead of F001 and again ahead
    // of 0F01. Mode 2 takes bytes 4-9. Mode 0 and the unknown mode 7 both leave the base key
    // underived.
    const Case cases[] = {
        {0, "Key disperse mode is : Not disperse mode\r\n", ""},
        {1, "Key disperse mode is : CPG202\r\n",
         "ENC Key Derivation_Data : 000104050607F0010001040506070F01\r\n"},
        {2, "Key disperse mode is : CPG212\r\n",
         "ENC Key Derivation_Data : 040506070809F0010405060708090F01\r\n"},
        {7, "Key disperse mode is : Not disperse mode\r\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        GPSCP02 ch;
        ch.SetBaseKey(kKey.data(), c.mode);
        const Bytes response = SampleResponse();
        Apdu out;
        ch.BuildInitializeUpdate(0, kHostChallenge, out);
        m_log->Clear();
        EXPECT_EQ(GPSCP02::kCryptogramMismatch, ch.OpenChannel(0, response.data(), 28, out));
        const std::string log = m_log->Console();
        EXPECT_NE(std::string::npos, log.find(c.modeLine));
        if (c.encData[0] != '\0') {
            EXPECT_NE(std::string::npos, log.find(c.encData));
        } else {
            EXPECT_EQ(std::string::npos, log.find("Key Card Main Key"));
            // With no derivation the base key itself has to serve as the card key.
            EXPECT_EQ(Bytes(kKey), Bytes(ch.GetCardMacKey(), ch.GetCardMacKey() + 16));
        }
    }
}

TEST_F(Scp02, ResetUsesTheDefaultCardKey)
{
    // No key is loaded and Reset is not called, so a new channel must already hold the default
    // key. The refusal comes after the session keys are derived, which leaves them readable.
    GPSCP02 ch;
    const Bytes response = SampleResponse();
    Apdu out;
    ch.BuildInitializeUpdate(0, kHostChallenge, out);
    EXPECT_EQ(GPSCP02::kCryptogramMismatch, ch.OpenChannel(0, response.data(), 28, out));

    const Bytes defaultKey = FromHex(SystemSettings::kDefaultDesKey);
    DES des;
    // Two CBC blocks from a zero IV give the 16-byte key. Only the first two bytes of the input
    // differ between the three session keys.
    EXPECT_EQ(des.CbcCrypt(0, defaultKey, kZeroIv, FromHex("01820001000000000000000000000000")),
              Bytes(ch.GetSessionEncKey(), ch.GetSessionEncKey() + 16));
    EXPECT_EQ(des.CbcCrypt(0, defaultKey, kZeroIv, FromHex("01010001000000000000000000000000")),
              Bytes(ch.GetSessionMacKey(), ch.GetSessionMacKey() + 16));
    EXPECT_EQ(des.CbcCrypt(0, defaultKey, kZeroIv, FromHex("01810001000000000000000000000000")),
              Bytes(ch.GetSessionDekKey(), ch.GetSessionDekKey() + 16));
}

TEST_F(Scp02, KeysInTheTraceFollowTheSetting)
{
    struct Case
    {
        bool setting;
        bool always;
        bool shown;
    };
    // Either switch alone is enough to show the keys; they are masked when both are off.
    const Case cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << c.always);
        // The setting is written through a temporary object, so it has to be kept outside that
        // object for the channel to see it.
        ASSERT_EQ(0, SystemSettings().SetShowKeysInTrace(c.setting));
        GPSCP02 ch;
        ch.SetAlwaysShowKeys(c.always);
        // A diversifying mode is needed here, because card key lines are written only when card
        // keys are derived.
        ch.SetBaseKey(kKey.data(), GPSCP02::kDiversifyCpg202);
        const Bytes response = SampleResponse();
        Apdu out;
        ch.BuildInitializeUpdate(0, kHostChallenge, out);
        m_log->Clear();
        ch.OpenChannel(0, response.data(), 28, out);
        const std::string log = m_log->Console();
        // One asterisk for each hex digit, so a masked 16-byte key keeps the width of a shown one.
        const std::string masked(32, '*');
        const std::string session = ToHex(std::span<const uint8_t>(ch.GetSessionEncKey(), 16));
        const std::string card = ToHex(std::span<const uint8_t>(ch.GetCardDekKey(), 16));
        const std::string base = ToHex(kKey);
        EXPECT_EQ(c.shown, log.find("Base Main Key is : " + base + "\r\n") != std::string::npos);
        EXPECT_EQ(c.shown, log.find("DEK Key Card Main Key : " + card) != std::string::npos);
        EXPECT_EQ(c.shown, log.find("ENC Key Session Key : " + session) != std::string::npos);
        EXPECT_EQ(!c.shown,
                  log.find("ENC Key Session Key : " + masked + "\r\n") != std::string::npos);
        EXPECT_EQ(!c.shown, log.find("Base Main Key is : " + masked + "\r\n") != std::string::npos);
        if (!c.shown) {
            // Searches the whole log, so the base key may not turn up on some other line either.
            EXPECT_EQ(std::string::npos, log.find(base));
        }
    }
}

TEST_F(Scp02, WrapFormsAtEachLevel)
{
    const Bytes plain = FromHex("80F28000024F00");
    for (uint32_t level : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(level);
        GPSCP02 ch;
        Open(ch, level);
        // Copied before wrapping, since a secured wrap replaces the ICV with the one for the next
        // command.
        const Bytes icv(ch.GetIcv(), ch.GetIcv() + 8);
        Apdu command = MakeApdu(plain);
        ASSERT_EQ(0, ch.WrapApdu(command));
        const Bytes wrapped = ApduBytes(command);
        const std::string log = m_log->Console();
        if (level == 0 || level == 2) {
            // Level 2 is no level of the channel: the opening took it as 0.
            EXPECT_EQ(0u, ch.GetSecurityLevel());
            EXPECT_EQ(plain, wrapped);
            EXPECT_EQ("", log);
            continue;
        }
        // The MAC input has the secure messaging bit set, 80 to 84, and an Lc that already counts
        // the MAC: 2 + 8 = 0A. The data in it is plain at level 3 too.
        const Bytes macInput = FromHex("84F280000A4F00");
        const Bytes mac = Mac(ch.GetSessionMacKey(), macInput, icv);
        EXPECT_EQ("Apdu plaintext : 80F28000024F00\r\n", log);
        if (level == 1) {
            EXPECT_EQ(Cat(macInput, mac), wrapped);
        } else {
            DES des;
            // The data 4F00 is padded with 80 and zeros to one block, then enciphered from a zero
            // IV.
            const Bytes enc =
                des.CbcCrypt(0, Bytes(ch.GetSessionEncKey(), ch.GetSessionEncKey() + 16), kZeroIv,
                             FromHex("4F00800000000000"));
            // The Lc sent is 8 enciphered bytes + 8 of MAC = 10 hex, although the MAC was computed
            // over a header with 0A.
            EXPECT_EQ(Cat(Cat(FromHex("84F2800010"), enc), mac), wrapped);
        }
    }
}

TEST_F(Scp02, MacsChainAcrossConsecutiveCommands)
{
    for (bool icvEncryption : {true, false}) {
        SCOPED_TRACE(icvEncryption);
        GPSCP02 ch;
        Open(ch, 1, icvEncryption);
        const uint8_t *smac = ch.GetSessionMacKey();
        Bytes icv(ch.GetIcv(), ch.GetIcv() + 8);
        // The last command has no data, so the chain is also carried over a MAC of the header
        // alone.
        for (const char *hex : {"80F28000024F00", "80F24000024F00", "80E60C0000"}) {
            Apdu command = MakeApdu(FromHex(hex));
            ASSERT_EQ(0, ch.WrapApdu(command));
            const Bytes wrapped = ApduBytes(command);
            // Everything before the last 8 bytes is the MAC input. This holds at level 1 only, as
            // level 3 sends other data and another Lc than it puts under the MAC.
            const Bytes body(wrapped.begin(), wrapped.end() - 8);
            const Bytes mac(wrapped.end() - 8, wrapped.end());
            EXPECT_EQ(Mac(smac, body, icv), mac);
            // The next command's ICV: the MAC itself (i=05) or its single-DES encipherment
            // under the first half of S-MAC (i=15, i=55).
            Bytes next = mac;
            if (icvEncryption) {
                DES des;
                des.Des(0, smac, mac.data(), next.data());
            }
            EXPECT_EQ(next, Bytes(ch.GetIcv(), ch.GetIcv() + 8));
            icv = next;
        }
    }
}

TEST_F(Scp02, UnwrapGivesBackThePlainCommandAtEveryLevel)
{
    for (uint32_t level : {0u, 1u, 3u}) {
        // The lengths surround the 8-byte block: 7 is padded to 8, but 8 grows to 16 because
        // padding is added even to a full block. 239 is the largest that fits at level 3.
        for (size_t dataLength : {0u, 1u, 7u, 8u, 15u, 100u, 239u}) {
            SCOPED_TRACE(testing::Message() << "level " << level << " data " << dataLength);
            GPSCP02 ch;
            Open(ch, level);
            Bytes plain = {0x80, 0xE2, 0x90, 0x00, static_cast<uint8_t>(dataLength)};
            // The data starts with 80, the same value as the first padding byte. Unwrapping a
            // single byte 80 must therefore strip only the last 80 and its zeros.
            for (size_t i = 0; i < dataLength; ++i)
                plain.push_back(static_cast<uint8_t>(0x80 + i));
            Apdu command = MakeApdu(plain);
            ASSERT_EQ(0, ch.WrapApdu(command));
            if (level != 0) {
                // Rules out a wrap that changes nothing, which would also pass the comparison
                // after unwrapping.
                EXPECT_NE(plain, ApduBytes(command));
            }
            ASSERT_EQ(0, ch.UnwrapApdu(command));
            EXPECT_EQ(plain, ApduBytes(command));
        }
    }
}

TEST_F(Scp02, WrapRefusesWhatCannotBeSecured)
{
    struct Case
    {
        uint32_t level;
        size_t length; // of the whole plain command, Lc = length - 5
    };
    // 4 bytes: no Lc. 248 bytes at level 1 and 245 (240 data, 248 enciphered) at level 3 would
    // exceed 255 bytes once secured.
    const Case cases[] = {{1, 4}, {0, 4}, {1, 248}, {3, 245}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.length);
        GPSCP02 ch;
        Open(ch, c.level);
        Bytes plain(c.length, 0x11);
        plain[0] = 0x80;
        // Keeps Lc in step with the data, so the length alone causes the refusal. A 4-byte command
        // has no fifth byte to set.
        if (c.length >= 5)
            plain[4] = static_cast<uint8_t>(c.length - 5);
        const Bytes icv(ch.GetIcv(), ch.GetIcv() + 8);
        Apdu command = MakeApdu(plain);
        EXPECT_EQ(1, ch.WrapApdu(command));
        EXPECT_EQ(plain, ApduBytes(command));
        // A refused command must not move the ICV, or the next MAC would no longer match the
        // card's chain.
        EXPECT_EQ(icv, Bytes(ch.GetIcv(), ch.GetIcv() + 8));
    }
    GPSCP02 ch;
    Open(ch, 3);
    // 239 bytes pad to 240, and 5 + 240 + 8 = 253. One more data byte would pad to 248 and make
    // 261.
    Apdu largest = MakeApdu(Cat(FromHex("80E29000EF"), Bytes(239, 0x22)));
    EXPECT_EQ(0, ch.WrapApdu(largest));
    EXPECT_EQ(253u, largest.GetLength());
}

TEST_F(Scp02, UnwrapRefusesMalformedCommands)
{
    struct Case
    {
        uint32_t level;
        const char *hex;
        int result;
        const char *message;
    };
    // In turn: Lc 02 with three bytes behind it, class 80 without the secure messaging bit, Lc 04
    // that is too short for a MAC, and 12 bytes that leave only 4 enciphered ones.
    const Case cases[] = {
        {1, "84F28000024F0011", 4, "Apdu incorrect!\r\n\r\n"},
        {1, "80F280000A4F001122334455667788", 4,
         "Apdu secured text isn't Secure messaging\r\n\r\n"},
        {1, "84F28000044F001122", 4, "Apdu incorrect!\r\n\r\n"},
        {3, "84F280000C4F0011221122334455667788", 4,
         "Apdu secured text LC isn't multiple of 8\r\n\r\n"},
        // Nothing enciphered behind the MAC: deciphering fails and the unwrap reports 1.
        {3, "84F28000081122334455667788", 1,
         "Security channel deciphering data failed,data incorrect!!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hex);
        GPSCP02 ch;
        Open(ch, c.level);
        Apdu command = MakeApdu(FromHex(c.hex));
        EXPECT_EQ(c.result, ch.UnwrapApdu(command));
        // After a refusal the caller still holds the command as it was received.
        EXPECT_EQ(FromHex(c.hex), ApduBytes(command));
        EXPECT_EQ(std::string("Apdu secured : ") + c.hex + "\r\n" + c.message, m_log->Console());
    }
}

TEST_F(Scp02, ACardCryptogramOneBitOffIsRefused)
{
    GPSCP02 ch;
    auto keys = [](GPSCP02 &c) { c.SetStaticKeys(kKey.data(), kKey.data(), kKey.data()); };
    Bytes response = Consistent(ch, keys);
    // Byte 27 is the last of the cryptogram, so a comparison that stopped early would miss the
    // change.
    response[27] ^= 0x01;
    ch.Reset();
    keys(ch);
    Apdu out;
    ch.BuildInitializeUpdate(0x01, kHostChallenge, out);
    // The output still holds INITIALIZE UPDATE here; a refused opening must not replace it with
    // EXTERNAL AUTHENTICATE.
    const Bytes before = ApduBytes(out);
    m_log->Clear();
    EXPECT_EQ(GPSCP02::kCryptogramMismatch, ch.OpenChannel(3, response.data(), 28, out));
    EXPECT_EQ(before, ApduBytes(out));
    const std::string log = m_log->Console();
    EXPECT_NE(std::string::npos, log.find("Card cryptogram is incorrect!!!\r\n"));
    EXPECT_EQ(std::string::npos, log.find("Calculate Host Cryptogram"));
}

TEST_F(Scp02, AShortInitializeUpdateResponseIsRefused)
{
    GPSCP02 ch;
    const Bytes response = SampleResponse();
    Apdu out;
    ch.BuildInitializeUpdate(0, kHostChallenge, out);
    const Bytes before = ApduBytes(out);
    // 27 is one byte short of a full response. With length 0 the pointer is null, so the length
    // has to be checked before any byte is read.
    for (uint32_t length : {0u, 27u}) {
        m_log->Clear();
        EXPECT_EQ(1, ch.OpenChannel(1, length ? response.data() : nullptr, length, out));
        EXPECT_EQ("Initialize Update Response Data incorrect!\r\n", m_log->Console());
        EXPECT_EQ(before, ApduBytes(out));
    }
}

TEST_F(Scp02, EncryptWithDekPadsAndRefusesWhatDoesNotFit)
{
    GPSCP02 ch;
    Open(ch, 1);
    // Taken after the opening, because key encipherment here uses the session DEK and not the
    // static one.
    const Bytes dek(ch.GetSessionDekKey(), ch.GetSessionDekKey() + 16);
    // The padding is appended to the data before 3DES ECB.
    const DekCase cases[] = {
        {0, 16, 264, 0, 16, ""},
        {1, 13, 264, 0, 16, "000000"},
        {2, 13, 264, 0, 16, "800000"},
        {2, 16, 264, 0, 16, ""},
        {3, 16, 264, 0, 24, "8000000000000000"},
        {3, 256, 264, 0, 264, "8000000000000000"},
        {3, 256, 256, 1, 0, nullptr},
        {0, 13, 8, 1, 0, nullptr},
        {4, 16, 264, 1, 0, nullptr},
    };
    DES des;
    // The expected ciphertext is recomputed from the padded data. Only the fourth padding method
    // adds a block to data that is already full, so 256 bytes need room for 264 and are refused
    // with 256.
    ExpectDekCases(ch, cases, 8, 7, 1,
                   [&](const Bytes &padded) { return des.EcbCrypt(0, dek, padded); });
}

TEST_F(Scp02, InitializeUpdateAndIdentity)
{
    GPSCP02 ch;
    Apdu out;
    EXPECT_EQ(0, ch.BuildInitializeUpdate(0x20, kHostChallenge, out));
    // The key version goes into P1, and the 8 challenge bytes follow Lc unchanged.
    EXPECT_EQ(FromHex("8050200008A1A2A3A4A5A6A7A8"), ApduBytes(out));
    EXPECT_EQ(2, ch.GetScpNumber());
    const uint8_t icv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ch.SetIcv(icv);
    EXPECT_EQ(Bytes(icv, icv + 8), Bytes(ch.GetIcv(), ch.GetIcv() + 8));
    // Gives the state and, above, the ICV values other than zero, so that the checks after Reset
    // show that it clears them.
    ch.SetState(2);
    ch.Reset();
    EXPECT_EQ(0u, ch.GetState());
    EXPECT_EQ(Bytes(8, 0), Bytes(ch.GetIcv(), ch.GetIcv() + 8));
}

} // namespace
