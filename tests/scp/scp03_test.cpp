// GPSCP03 beside its vectors: the calculation trace, key masking, the card challenge check, key
// lengths, wrap and unwrap at each level, refused inputs and key encipherment.

#include "crypto/aes.h"
#include "crypto/aes_cmac.h"
#include "engine/scp/gp_scp03.h"
#include "engine/settings/system_settings.h"
#include "scp_test_support.h"

namespace {

// pySim's AES-128 session at level 03 (scp03.vec, AES128_03): i = 70, pseudo-random challenge.
const Bytes kEnc = FromHex("000102030405060708090A0B0C0D0E0F");
// The three static keys differ, so using one in place of another would change the recorded
// results.
const Bytes kMac = FromHex("101112131415161718191A1B1C1D1E1F");
const Bytes kDek = FromHex("202122232425262728292A2B2C2D2E2F");
// Enters the calculation of the pseudo-random card challenge together with the sequence counter,
// so it must be loaded before an opening that checks the challenge.
const Bytes kAid = FromHex("A0000005591010FFFFFFFF8900000100");
// Belongs to the recorded response: its card cryptogram is right only for this host challenge.
const Bytes kHostChallenge = FromHex("8E1552D0513C60F3");
// 32 bytes: 10 of diversification data, key information 30 03 70, the card challenge at 13-20, the
// card cryptogram at 21-28 and the sequence counter 000001 at 29-31.
const Bytes kResponse = FromHex("0000000000000000000030037030760CD2C47C1DD395065FE5EAD8A9D7000001");

// Works from a recorded response, so the first opening succeeds and no trial opening is needed.
// Prepare brings a channel to the point just before OpenChannel; Open goes on through it and
// clears the log for the wrap and unwrap tests.
class Scp03 : public ScpTest
{
protected:
    static void Prepare(GPSCP03 &ch, const Bytes &key = kEnc)
    {
        ch.Reset();
        // The vector's key set, or the given key as all three keys.
        const bool vectorKeys = key == kEnc;
        // One length goes with all three keys, so they must be of equal size.
        const uint32_t n = static_cast<uint32_t>(key.size());
        ASSERT_EQ(0, ch.SetStaticKeys(key.data(), vectorKeys ? kMac.data() : key.data(),
                                      vectorKeys ? kDek.data() : key.data(), n));
        ASSERT_EQ(0, ch.SetAid(kAid.data(), static_cast<uint32_t>(kAid.size())));
        Apdu out;
        // The command itself is dropped. Building it hands the channel the host challenge that
        // OpenChannel derives from.
        ch.BuildInitializeUpdate(0x30, kHostChallenge.data(), out);
    }

    // Returns the result where the SCP02 fixture asserts it, so each caller states what it
    // expects.
    int Open(GPSCP03 &ch, uint32_t level, const Bytes &response = kResponse)
    {
        Prepare(ch);
        Apdu out;
        const int rc =
            ch.OpenChannel(level, response.data(), static_cast<uint32_t>(response.size()), out);
        m_extAuth = ApduBytes(out);
        m_log->Clear();
        return rc;
    }

    Bytes m_extAuth;
};

// The values come from the recorded session and not from the channel's getters, so this also
// checks the derivation itself.
TEST_F(Scp03, OpeningWritesTheTrace)
{
    GPSCP03 ch;
    ch.SetAlwaysShowKeys(true);
    // Prepare is called before the log is cleared, which leaves only the opening in the compared
    // text.
    Prepare(ch);
    Apdu out;
    m_log->Clear();
    ASSERT_EQ(0, ch.OpenChannel(3, kResponse.data(), 32, out));
    const std::string sep = Sep();
    const std::string expected =
        "\r\nSCP03 Values of Parameter 'i' : 70\r\n\r\n"
        "Pseudo-random card challenge\r\n"
        "Calculate Pseudo-random Card Challenge : 30760CD2C47C1DD3\r\n"
        "Response Pseudo-random Card Challenge : 30760CD2C47C1DD3\r\n"
        "Card Challenge is Correct\r\n"
        "\r\nDisperse Session Key\r\n" +
        sep + "ENC Key Session Key : EE54985E150155E021725489F717D645\r\n" + sep +
        "MAC Key Session Key : 59B76DDFF91DBA0515A9644DE3A48863\r\n" + sep +
        "RMAC Key Session Key : 5942BF778C5942F17037DA8278F9330D\r\n" + sep +
        "Calculate Card Cryptogram : 95065FE5EAD8A9D7\r\n"
        "Response Card Cryptogram : 95065FE5EAD8A9D7\r\n"
        "Card Cryptogram is Correct\r\n";
    EXPECT_EQ(expected, m_log->Console());
    // Header 84 82, level 03 in P1 and Lc 10 for 16 bytes: 8 of host cryptogram, then 8 of MAC.
    EXPECT_EQ(FromHex("8482030010FD4721A14D9B07003C451D2F8AE6BB21"), ApduBytes(out));
    // The counter stands at 1 after the opening, ready for the first enciphered command.
    EXPECT_EQ(FromHex("00000000000000000000000000000001"), View(ch.GetEncryptionCounter(), 16));
}

TEST_F(Scp03, SessionKeysInTheTraceFollowTheSetting)
{
    for (bool show : {false, true}) {
        SCOPED_TRACE(show);
        // Written through a temporary object, so the channel can only learn it from where the
        // settings are kept.
        ASSERT_EQ(0, SystemSettings().SetShowKeysInTrace(show));
        GPSCP03 ch;
        Prepare(ch);
        Apdu out;
        m_log->Clear();
        ASSERT_EQ(0, ch.OpenChannel(1, kResponse.data(), 32, out));
        const std::string log = m_log->Console();
        const std::string masked(32, '*');
        // The three session keys are derived and traced at level 1 as well, so the masking can be
        // checked for each of them.
        for (const char *label :
             {"ENC Key Session Key : ", "MAC Key Session Key : ", "RMAC Key Session Key : "})
            EXPECT_EQ(!show, log.find(label + masked + "\r\n") != std::string::npos) << label;
        EXPECT_EQ(show, log.find("EE54985E150155E021725489F717D645") != std::string::npos);
    }
}

// The check runs only if the flag is set and bit 10 hex of the i parameter announces a
// pseudo-random challenge: 70 has that bit, 60 does not. A failed check must end the opening
// before session keys are derived, which the absent text shows.
TEST_F(Scp03, CardChallengeCheckFollowsTheIParameterAndTheFlag)
{
    struct Case
    {
        uint8_t i;
        uint8_t flag;
        int flipChallengeBit; // -1: none
        uint32_t aidLength;
        int result;
        const char *present;
        const char *absent;
    };
    // With the flag off, even the line naming the i parameter is missing. The row with 60 still
    // opens, because i is not part of the card cryptogram.
    const Case cases[] = {
        {0x70, 1, -1, 16, 0, "Card Challenge is Correct\r\n", "Random card challenge"},
        {0x60, 1, -1, 16, 0, "SCP03 Values of Parameter 'i' : 60\r\n\r\nRandom card challenge\r\n",
         "Pseudo-random"},
        {0x70, 0, -1, 16, 0, "Card Cryptogram is Correct\r\n", "SCP03 Values"},
        {0x70, 1, 0, 16, 3, "Card Challenge is incorrect!!!\r\n", "Disperse Session Key"},
        // 19 bytes and a 30-byte AID do not fit the 48 bytes of derivation data.
        {0x70, 1, -1, 30, 1, "Pseudo-random card challenge\r\n", "Disperse Session Key"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.i) << " flag " << int(c.flag));
        GPSCP03 ch;
        Prepare(ch);
        ch.SetCheckChallenge(c.flag);
        const Bytes aid(c.aidLength, 0xA0);
        // Only the 30-byte case replaces the AID; the others need the recorded one, or their
        // challenge would not match.
        if (c.aidLength != kAid.size())
            ch.SetAid(aid.data(), c.aidLength);
        Bytes response = kResponse;
        // Byte 12 is the i parameter and byte 13 the first of the card challenge. Flipping bit 0
        // there turns 30 into 31.
        response[12] = c.i;
        if (c.flipChallengeBit >= 0)
            response[13] ^= static_cast<uint8_t>(1 << c.flipChallengeBit);
        Apdu out;
        m_log->Clear();
        EXPECT_EQ(c.result, ch.OpenChannel(3, response.data(), 32, out));
        const std::string log = m_log->Console();
        EXPECT_NE(std::string::npos, log.find(c.present));
        EXPECT_EQ(std::string::npos, log.find(c.absent));
    }
}

// Derivation data for constant c with L bits and counter i over host || card challenge.
Bytes Derivation(uint8_t c, uint16_t bits, uint8_t i)
{
    // Eleven zero bytes, the constant, a zero separator, two bytes of L and the counter make 16;
    // the two challenges bring the data to 32. For a 192-bit key L is written 00C0, high byte
    // first.
    Bytes d(11, 0x00);
    d.insert(d.end(), {c, 0x00, static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits), i});
    return Cat(Cat(d, kHostChallenge), Bytes(kResponse.begin() + 13, kResponse.begin() + 21));
}

TEST_F(Scp03, SessionKeysOfEachKeyLength)
{
    for (size_t n : {16u, 24u, 32u}) {
        SCOPED_TRACE(n);
        Bytes key(n);
        for (size_t i = 0; i < n; ++i)
            key[i] = static_cast<uint8_t>(0x40 + i);
        GPSCP03 ch;
        Prepare(ch, key);
        // The recorded challenge was made with another key. Checking it would end the opening with
        // the same result 3, but before any session key was derived.
        ch.SetCheckChallenge(0);
        Apdu out;
        // The cryptogram belongs to other keys: the opening stops after deriving.
        EXPECT_EQ(3, ch.OpenChannel(1, kResponse.data(), 32, out));
        EXPECT_EQ(n, ch.GetKeyLength());

        // Session keys are derived under the static key, which is the same for ENC and MAC in this
        // test.
        const AES_CMAC cmac(key);
        const uint16_t bits = static_cast<uint16_t>(8 * n);
        Bytes expected;
        // One CMAC block gives 16 bytes, so 24- and 32-byte keys take a second one with counter
        // 02. For 24 bytes the resize below keeps just the first 8 of it.
        for (uint8_t i = 1; expected.size() < n; ++i) {
            const auto block = cmac.Mac(Derivation(0x04, bits, i));
            expected.insert(expected.end(), block.begin(), block.end());
        }
        expected.resize(n);
        EXPECT_EQ(expected, View(ch.GetSessionEncKey(), n));

        // The card cryptogram keeps L = 0040 and counter 01 whatever the key length.
        const AES_CMAC smac(ch.GetSessionMacKey(), static_cast<int>(n));
        const auto tag = smac.Mac(Derivation(0x00, 0x0040, 0x01));
        // The cryptogram is the first half of the 16-byte tag. The channel keeps its calculated
        // value after the refusal, so it can be read here.
        EXPECT_EQ(Bytes(tag.begin(), tag.begin() + 8), View(ch.GetCardCryptogram(), 8));
    }
}

TEST_F(Scp03, UnwrapGivesBackThePlainCommandAtEveryLevel)
{
    for (uint32_t level : {0u, 1u, 3u}) {
        // The lengths surround the 16-byte block: 15 is padded to 16, while 16 grows to 32. 239
        // pads to 240, the largest that fits at level 3.
        for (size_t dataLength : {0u, 1u, 15u, 16u, 17u, 100u, 239u}) {
            SCOPED_TRACE(testing::Message() << "level " << level << " data " << dataLength);
            GPSCP03 ch;
            ASSERT_EQ(0, Open(ch, level));
            Bytes plain = {0x80, 0xE2, 0x90, 0x00, static_cast<uint8_t>(dataLength)};
            for (size_t i = 0; i < dataLength; ++i)
                plain.push_back(static_cast<uint8_t>(0x80 + i));
            // Kept because a level 3 wrap moves the counter, and deciphering needs the value the
            // command was enciphered with.
            const Bytes counter = View(ch.GetEncryptionCounter(), 16);
            Apdu command = MakeApdu(plain);
            ASSERT_EQ(0, ch.WrapApdu(command));
            if (level != 0) {
                EXPECT_NE(plain, ApduBytes(command));
            }
            // Without this step the level 3 data would be deciphered from the next counter value
            // and would not come back.
            ch.SetEncryptionCounter(counter.data());
            ASSERT_EQ(0, ch.UnwrapApdu(command));
            EXPECT_EQ(plain, ApduBytes(command));
        }
    }
}

// The counter moves only at level 3 (with or without data), the chaining value at levels 1 and 3,
// and only secured levels log the plain command.
TEST_F(Scp03, WrapMovesTheCounterOnlyAtLevelThree)
{
    for (uint32_t level : {0u, 1u, 3u}) {
        SCOPED_TRACE(level);
        GPSCP03 ch;
        ASSERT_EQ(0, Open(ch, level));
        // Taken after the opening, so the comparison below shows the effect of the two wraps
        // alone.
        const Bytes chain = View(ch.GetMacChainingValue(), 16);
        for (const char *hex : {"80F2200200", "80F22002024F00"}) {
            Apdu command = MakeApdu(FromHex(hex));
            ASSERT_EQ(0, ch.WrapApdu(command));
        }
        Bytes expected(16, 0x00);
        // The opening leaves 1, and two wraps at level 3 make 3. The first command has no data, so
        // it must count too.
        expected[15] = level == 3 ? 0x03 : 0x01;
        EXPECT_EQ(expected, View(ch.GetEncryptionCounter(), 16));
        // Compares two truth values, so it fails both if level 0 moves the chain and if a secured
        // level leaves it.
        EXPECT_EQ(level == 0, chain == View(ch.GetMacChainingValue(), 16));
        EXPECT_EQ(level == 0 ? ""
                             : "Apdu plaintext : 80F2200200\r\nApdu plaintext : 80F22002024F00\r\n",
                  m_log->Console());
    }
}

TEST_F(Scp03, WrapRefusesWhatCannotBeSecured)
{
    struct Case
    {
        uint32_t level;
        size_t length;
    };
    // 240 data bytes encipher to 256; 248 bytes at level 1 would be 256 with the MAC.
    const Case cases[] = {{1, 4}, {3, 245}, {1, 248}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.length);
        GPSCP03 ch;
        ASSERT_EQ(0, Open(ch, c.level));
        Bytes plain(c.length, 0x11);
        plain[0] = 0x80;
        // Lc matches the data wherever there is one, so those commands are refused for their size
        // and not for a wrong Lc.
        if (c.length >= 5)
            plain[4] = static_cast<uint8_t>(c.length - 5);
        const Bytes chain = View(ch.GetMacChainingValue(), 16);
        const Bytes counter = View(ch.GetEncryptionCounter(), 16);
        Apdu command = MakeApdu(plain);
        EXPECT_EQ(1, ch.WrapApdu(command));
        EXPECT_EQ(plain, ApduBytes(command));
        // A refusal must leave the chaining value and counter as they were, or the next command
        // would be out of step with the card.
        EXPECT_EQ(chain, View(ch.GetMacChainingValue(), 16));
        EXPECT_EQ(counter, View(ch.GetEncryptionCounter(), 16));
    }
    GPSCP03 ch;
    ASSERT_EQ(0, Open(ch, 3));
    // 239 bytes pad to 240, and 5 + 240 + 8 = 253. The limit is the same as in SCP02, as 240 is a
    // multiple of both block sizes.
    Apdu largest = MakeApdu(Cat(FromHex("80E29000EF"), Bytes(239, 0x22)));
    EXPECT_EQ(0, ch.WrapApdu(largest));
    EXPECT_EQ(253u, largest.GetLength());
}

TEST_F(Scp03, UnwrapRefusesMalformedCommands)
{
    struct Case
    {
        uint32_t level;
        const char *hex;
        const char *message;
    };
    // The first command has three bytes behind Lc 02. The second has a fitting Lc but class 80,
    // without the secure messaging bit.
    const Case cases[] = {
        {1, "84F28000024F0011", "Apdu incorrect!\r\n\r\n"},
        {3, "80F280000A4F001122334455667788", "Apdu secured text isn't Secure messaging\r\n\r\n"},
        // Eight enciphered bytes are no AES block.
        {3,
         "84F2800010"
         "0011223344556677"
         "1122334455667788",
         "Apdu secured text LC isn't multiple of 16\r\n\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hex);
        GPSCP03 ch;
        ASSERT_EQ(0, Open(ch, c.level));
        Apdu command = MakeApdu(FromHex(c.hex));
        EXPECT_EQ(GPSCP03::kFormatError, ch.UnwrapApdu(command));
        EXPECT_EQ(FromHex(c.hex), ApduBytes(command));
        EXPECT_EQ(std::string("Apdu secured : ") + c.hex + "\r\n" + c.message, m_log->Console());
    }
}

TEST_F(Scp03, ACardCryptogramOneBitOffIsRefused)
{
    Bytes response = kResponse;
    // Byte 28 is the last of the cryptogram, so the comparison has to reach its end.
    response[28] ^= 0x80;
    GPSCP03 ch;
    Prepare(ch);
    Apdu out;
    // Prepare drops its own command, so it is built again to have something in the output that a
    // refusal must leave alone. The challenge is the same, so nothing else changes.
    ch.BuildInitializeUpdate(0x30, kHostChallenge.data(), out);
    const Bytes before = ApduBytes(out);
    m_log->Clear();
    EXPECT_EQ(GPSCP03::kMismatch, ch.OpenChannel(3, response.data(), 32, out));
    EXPECT_EQ(before, ApduBytes(out));
    EXPECT_NE(std::string::npos, m_log->Console().find("Card cryptogram is incorrect!!!\r\n"));
    // A refused opening must not start the counter, which is 1 after an accepted one.
    EXPECT_EQ(Bytes(16, 0x00), View(ch.GetEncryptionCounter(), 16));
}

TEST_F(Scp03, AShortInitializeUpdateResponseIsRefused)
{
    struct Case
    {
        uint32_t length;
        uint8_t flag;
        int result;
    };
    // 29 bytes end after the cryptogram; the sequence counter is needed only for a checked
    // pseudo-random challenge.
    const Case cases[] = {{0, 1, 1}, {28, 0, 1}, {31, 1, 1}, {29, 0, 0}, {32, 1, 0}};
    // 31 bytes cut the last byte of the sequence counter, which the checked challenge needs. The
    // same recorded response is accepted at 29 bytes once the check is off.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " flag " << int(c.flag));
        GPSCP03 ch;
        Prepare(ch);
        ch.SetCheckChallenge(c.flag);
        Apdu out;
        m_log->Clear();
        EXPECT_EQ(c.result,
                  ch.OpenChannel(3, c.length ? kResponse.data() : nullptr, c.length, out));
        if (c.result == 1) {
            EXPECT_EQ("Initialize Update Response Data incorrect!\r\n", m_log->Console());
            EXPECT_EQ(Bytes(), ApduBytes(out));
        } else {
            // The same command is expected with and without the challenge check, so neither the
            // check nor the sequence counter affects it.
            EXPECT_EQ(FromHex("8482030010FD4721A14D9B07003C451D2F8AE6BB21"), ApduBytes(out));
        }
    }
}

// The channel is prepared but not opened: SCP03 enciphers keys under the static DEK, so no session
// key is needed.
TEST_F(Scp03, EncryptWithDekPadsAndRefusesWhatDoesNotFit)
{
    GPSCP03 ch;
    Prepare(ch);
    // Methods 1 and 2 fill 24 bytes to 32 and 13 to 16, while 3 and 4 add a whole block to 16. 256
    // bytes therefore need room for 272, and method 5 is refused.
    const DekCase cases[] = {
        {0, 16, 272, 0, 16, ""},
        {1, 24, 272, 0, 32, "0000000000000000"},
        {2, 13, 272, 0, 16, "800000"},
        {3, 16, 272, 0, 32, "80000000000000000000000000000000"},
        {4, 16, 272, 0, 32, "80000000000000000000000000000000"},
        {3, 256, 272, 0, 272, "80000000000000000000000000000000"},
        {3, 256, 256, 1, 0, nullptr},
        {5, 16, 272, 1, 0, nullptr},
    };
    const AES aes(kDek);
    // Recomputes the expected ciphertext with AES CBC from a zero IV, where SCP02 uses ECB.
    ExpectDekCases(ch, cases, 16, 5, 3, [&](const Bytes &padded) {
        return aes.CbcCrypt(0, padded, Bytes(16, 0x00), 2);
    });
}

TEST_F(Scp03, AidAndIdentity)
{
    GPSCP03 ch;
    ASSERT_EQ(0, ch.SetAidHex("A000000151000000"));
    EXPECT_EQ(FromHex("A000000151000000"), View(ch.GetAid(), ch.GetAidLength()));
    // 202 hex digits are 101 bytes, too long for an AID. The refusal must keep the 8-byte AID set
    // before.
    EXPECT_EQ(1, ch.SetAidHex(std::string(202, 'A').c_str()));
    EXPECT_EQ(8u, ch.GetAidLength());
    EXPECT_EQ(3, ch.GetScpNumber());
    // 20 is not an AES key length, and the length reported afterwards must not have become 20.
    EXPECT_EQ(1, ch.SetStaticKeys(kEnc.data(), kMac.data(), kDek.data(), 20));
    EXPECT_EQ(16u, ch.GetKeyLength());
}

} // namespace
