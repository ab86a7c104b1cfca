// The key list and PUT KEY of key sets, single keys and RSA keys against the virtual card; the
// channel then opens with the keys put.

#include "operation_fixture.h"

#include "engine/scp/gp_scp02.h"
#include "engine/scp/security_channel.h"

#include "util/hex.h"

using namespace optest;

namespace {

const std::string kMasterHex = "404142434445464748494A4B4C4D4E4F";
// Ten bytes are the least that works here, because mode 2 of the diversification reads up to index
// 9.
const Bytes kDivData = FromHex("112233445566778899AA");

// Id and version must both match, since the card holds id 1 in version 20 as well as in version
// 30. A null result also serves the tests as proof that a key was deleted or replaced. The pointer
// leads into the card's key list, so look it up again after a command that changes keys.
const vcard::CardKey *FindKey(const vcard::VirtualCard &card, uint8_t id, uint8_t version)
{
    for (const vcard::CardKey &k : card.GetState().keys)
        if (k.id == id && k.version == version)
            return &k;
    return nullptr;
}

using KeysTest = OperationTest;

TEST_F(KeysTest, KeyInformation)
{
    // The blank record put in beforehand must be gone afterwards: the call replaces the list, or
    // the size below would be 7.
    std::vector<KeyInfoRecord> keys = {KeyInfoRecord{}};
    uint8_t version = 0;
    ASSERT_EQ(GpGetKeyInformation(keys, version), 0) << Log();
    // The key list does not say which version is the default; this value goes with the INITIALIZE
    // UPDATE sent as the third command.
    EXPECT_EQ(version, 0x20);
    // The card has ids 1 to 3 twice, as DES keys of type 80 in version 20 and as AES keys of type
    // 88 in version 30.
    ASSERT_EQ(keys.size(), 6u);
    EXPECT_EQ(keys[0].keyId, 1);
    EXPECT_EQ(keys[0].keyVersion, 0x20);
    EXPECT_EQ(keys[0].keyType, 0x80);
    EXPECT_EQ(keys[5].keyId, 3);
    EXPECT_EQ(keys[5].keyVersion, 0x30);
    EXPECT_EQ(keys[5].keyType, 0x88);
    const std::vector<std::string> plain = PlainCommands();
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[0], "00A4040008A000000003000000");
    EXPECT_EQ(plain[1], "80CA00E000");
    // Only the header and length are compared, because the eight bytes that follow are the host
    // challenge.
    EXPECT_EQ(plain[2].substr(0, 10), "8050000008");
    EXPECT_TRUE(
        LogHasInOrder({"Select...\r\n", "\r\nGet Data (Tag = E0) : \r\n",
                       "\r\nInitialize Update : \r\n", "\r\nDefault Key Version Number : 20\r\n"}));

    // Select mode 1 selects without an AID; the listing opens no channel and drops an open one.
    ASSERT_EQ(GpOpenSecurityChannel(1), 0);
    // Level 3 shows that a channel is open before the listing, so the level 0 found afterwards can
    // only come from the listing dropping it.
    EXPECT_EQ(g_pGPSCP02->GetSecurityLevel(), 3u);
    SetSelection(1, "ISD", kIsdAidHex);
    Card().ClearCommandLog();
    ASSERT_EQ(GpGetKeyInformation(keys, version), 0);
    EXPECT_EQ(PlainCommands().at(0), "00A4040000");
    EXPECT_EQ(g_pGPSCP02->GetSecurityLevel(), 0u);
    EXPECT_TRUE(m_notices.empty());
}

TEST_F(KeysTest, KeyInformationFailures)
{
    std::vector<KeyInfoRecord> keys;
    uint8_t version = 0;
    // The key listing sends SELECT, GET DATA and INITIALIZE UPDATE, so index 1 is the GET DATA and
    // index 2, used further down, the INITIALIZE UPDATE.
    ScriptAnswer(1, "6A88");
    EXPECT_EQ(GpGetKeyInformation(keys, version), 1);
    EXPECT_EQ(m_notices, std::vector<std::string>{"Executing Get Data APDU SW incorrect!"});
    EXPECT_NE(Log().find("\r\nGet Data (Tag = E0) fail!!\r\n"), std::string::npos);

    // A locked security domain (62 83) is not accepted here.
    vcard::CardProfile locked = DefaultProfile();
    locked.cardLifeCycle = 0x7F;
    UseCard(locked);
    // UseCard replaces the card but leaves the notices, so they are cleared by hand. The check
    // below then shows that a refused SELECT is only logged and raises no notice.
    m_notices.clear();
    EXPECT_EQ(GpGetKeyInformation(keys, version), 1);
    EXPECT_NE(Log().find("Executing select security domain APDU SW incorrect!\r\n"),
              std::string::npos);
    EXPECT_TRUE(m_notices.empty());

    UseCard(DefaultProfile());
    m_notices.clear();
    FailTransport(2);
    EXPECT_EQ(GpGetKeyInformation(keys, version), 1);
    EXPECT_EQ(m_notices,
              std::vector<std::string>{"Executing Authentication initialize update APDU failed!"});
}

TEST(OperationKeyTemplate, ParsesTheTemplate)
{
    std::vector<KeyInfoRecord> keys;
    // The first template (0C = 12 bytes) holds two entries of the extended form, where FF is
    // followed by the real type 88. The second (09) holds one entry that ends right after FF and
    // one with no type at all; neither names a type, so both are left out and two keys remain.
    const Bytes answer = FromHex("E00CC00401"
                                 "20FF88C0040220FF88"
                                 "E009C0030320FFC00201"
                                 "20");
    ASSERT_EQ(
        ParseKeyInformationTemplate(answer.data(), static_cast<uint32_t>(answer.size()), keys), 0);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].keyId, 1);
    EXPECT_EQ(keys[0].keyVersion, 0x20);
    EXPECT_EQ(keys[0].keyType, 0x88);
    EXPECT_EQ(keys[1].keyId, 2);
    EXPECT_EQ(keys[1].keyType, 0x88);

    // The length byte promises five bytes and only one follows, so the parser must refuse the data
    // instead of reading past its end.
    const Bytes junk = FromHex("E005C0");
    EXPECT_EQ(ParseKeyInformationTemplate(junk.data(), static_cast<uint32_t>(junk.size()), keys),
              1);

    // Two templates of 60 keys each: the list keeps 100.
    Bytes many;
    for (int t = 0; t < 2; ++t) {
        Bytes inner;
        for (int i = 0; i < 60; ++i)
            inner.insert(inner.end(), {0xC0, 0x03, static_cast<uint8_t>(i + 1), 0x20, 0x80});
        // Sixty entries of five bytes make 300 bytes, or 012C. That is more than one length byte
        // can express, so the length is written as 82 01 2C.
        many.insert(many.end(), {0xE0, 0x82, static_cast<uint8_t>(inner.size() >> 8),
                                 static_cast<uint8_t>(inner.size())});
        many.insert(many.end(), inner.begin(), inner.end());
    }
    keys.clear();
    ASSERT_EQ(ParseKeyInformationTemplate(many.data(), static_cast<uint32_t>(many.size()), keys),
              0);
    // The two templates carry 120 keys together. The surplus is dropped without an error, as the
    // return value of 0 shows.
    EXPECT_EQ(keys.size(), 100u);
}

// A DES key set put as three keys and as a main key (as is, CPG202, CPG212); the card holds what
// the engine derived, and the channel opens with the new set.
TEST_F(KeysTest, PutDesKeySetsAndOpenWithThem)
{
    vcard::CardProfile profile = DefaultProfile();
    profile.keyDiversificationData = kDivData;
    UseCard(profile);
    const Bytes master = FromHex(kMasterHex);
    const Bytes enc = FromHex("00112233445566778899AABBCCDDEEFF");
    const Bytes mac = FromHex("0123456789ABCDEFFEDCBA9876543210");
    const Bytes dek = FromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F");

    // The engine takes the three keys as one run of 48 bytes in the order ENC, MAC, DEK.
    Bytes three = enc;
    three.insert(three.end(), mac.begin(), mac.end());
    three.insert(three.end(), dek.begin(), dek.end());
    ASSERT_EQ(GpPutKeySetDes(0x00, 0x01, 0x21, three, 1, 0), 0) << Log();
    // P1 00 adds a new version, and P2 81 is key id 1 with the bit for several keys set. Each key
    // takes 22 bytes (type, length, 16 bytes of key, check value length, 3 bytes of check value),
    // so the data is 1 + 3 * 22 = 67 bytes, or 43. The new version 21 follows.
    EXPECT_EQ(PlainCommands().at(3).substr(0, 12), "80D800814321");
    ASSERT_NE(FindKey(Card(), 3, 0x21), nullptr);
    // The card holds the key in the clear, so a match shows that the encryption for transport was
    // undone correctly on its side.
    EXPECT_EQ(ToHex(FindKey(Card(), 2, 0x21)->value), ToHex(mac));
    // The engine must know the new keys as its default set, or the opening below would still use
    // version 20.
    SetDesKeySet("Set21", "21", ToHex(enc), ToHex(mac), ToHex(dek));
    m_log->Clear();
    ASSERT_EQ(GpOpenSecurityChannel(1), 0) << Log();
    EXPECT_NE(Log().find("Current Auth Key Set Version : 21\r\n"), std::string::npos);

    struct Case
    {
        int mode;
        uint8_t version;
    };
    // Each mode gets its own version, so the sets lie side by side on the card and none replaces
    // another.
    for (const Case &c : {Case{0, 0x22}, Case{1, 0x23}, Case{2, 0x24}}) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(GpPutKeySetDesHex(0x00, 0x01, c.version, kMasterHex, 0, c.mode), 0) << Log();
        for (uint8_t k = 1; k <= 3; ++k) {
            const vcard::CardKey *key = FindKey(Card(), k, c.version);
            ASSERT_NE(key, nullptr);
            // Without diversification all three keys equal the main key. Otherwise the expected
            // value is worked out by the test itself and not by the engine, so an error in the
            // engine's derivation cannot hide.
            EXPECT_EQ(ToHex(key->value),
                      ToHex(c.mode == 0 ? master : DiversifiedKey(master, c.mode, kDivData, k)));
        }
        char version[3];
        std::snprintf(version, sizeof version, "%02X", c.version);
        // The same name is used in each round, and the helper replaces the earlier set. The next
        // PUT KEY therefore runs over a channel opened with the keys of this round.
        SetDesMainKeySet("Main", version, kMasterHex, static_cast<uint32_t>(c.mode));
        ASSERT_EQ(GpOpenSecurityChannel(1), 0) << Log();
    }
    // Replacing version 21 (P1 21) with a set of version 25.
    ASSERT_EQ(GpPutKeySetDes(0x21, 0x01, 0x25, three, 1, 0), 0) << Log();
    // A version other than 00 in P1 means replacing, so id 1 of version 21 must be gone and not
    // merely joined by version 25.
    EXPECT_EQ(FindKey(Card(), 1, 0x21), nullptr);
    EXPECT_NE(FindKey(Card(), 1, 0x25), nullptr);

    // An unknown diversification mode is refused before anything is sent.
    Card().ClearCommandLog();
    EXPECT_EQ(GpPutKeySetDes(0x00, 0x01, 0x26, master, 0, 3), 1);
    EXPECT_TRUE(PlainCommands().empty());
}

TEST_F(KeysTest, PutAesKeySetsAndOpenWithThem)
{
    SetProtocol(5);
    for (int length : {16, 24, 32}) {
        SCOPED_TRACE(length);
        Bytes keys(3 * static_cast<size_t>(length));
        for (size_t i = 0; i < keys.size(); ++i)
            keys[i] = static_cast<uint8_t>(i * 7 + length);
        // The versions come out as 32, 33 and 34 for 16, 24 and 32 bytes, clear of version 30 that
        // the card already holds.
        const uint8_t version = static_cast<uint8_t>(0x30 + length / 8);
        // The record is emptied in each round so that index 3 is this round's PUT KEY and not that
        // of the first.
        Card().ClearCommandLog();
        ASSERT_EQ(GpPutKeySetAesHex(0x00, 0x01, version, ToHex(keys), length), 0) << Log();
        EXPECT_EQ(PlainCommands().at(3).substr(0, 8), "80D80081");
        const vcard::CardKey *encKey = FindKey(Card(), 1, version);
        ASSERT_NE(encKey, nullptr);
        EXPECT_EQ(encKey->type, 0x88);
        EXPECT_EQ(encKey->value.size(), static_cast<size_t>(length));

        const std::string hex = ToHex(keys);
        char v[3];
        std::snprintf(v, sizeof v, "%02X", version);
        // Two hex digits stand for a byte, so with 16-byte keys the three parts start at digits 0,
        // 32 and 64.
        SetAesKeySet("AES" + std::to_string(length), v, hex.substr(0, 2 * length),
                     hex.substr(2 * length, 2 * length), hex.substr(4 * length, 2 * length));
        m_log->Clear();
        ASSERT_EQ(GpOpenSecurityChannel(1), 0) << Log();
        EXPECT_NE(Log().find(std::string("Current Auth Key Set Version : ") + v),
                  std::string::npos);
    }
}

TEST_F(KeysTest, PutSingleKeysAndDeleteKeys)
{
    const Bytes des = FromHex("000102030405060708090A0B0C0D0E0F");
    ASSERT_EQ(GpPutKeyDes(0x00, 0x40, 0x04, des), 0) << Log();
    ASSERT_NE(FindKey(Card(), 4, 0x40), nullptr);
    EXPECT_EQ(FindKey(Card(), 4, 0x40)->type, 0x80);
    // A single key goes without the bit for several keys, so P2 is plain 04. The data is the
    // version and one key block, 1 + 22 = 23 bytes, or 17.
    EXPECT_EQ(PlainCommands().at(3).substr(0, 10), "80D8000417");

    SetProtocol(5);
    // These are 24 bytes, so the key is put as AES-192 with its full length, as the size check
    // below confirms.
    ASSERT_EQ(GpPutKeyAesHex(0x00, 0x41, 0x05, "000102030405060708090A0B0C0D0E0F1011121314151617"),
              0)
        << Log();
    ASSERT_NE(FindKey(Card(), 5, 0x41), nullptr);
    EXPECT_EQ(FindKey(Card(), 5, 0x41)->value.size(), 24u);

    Card().ClearCommandLog();
    m_log->Clear();
    KeyInfoRecord present, absent;
    present.SetKeyId(4);
    present.SetKeyVersion(0x40);
    // The second record names a key the card does not hold. Deletion carries on past it, and the
    // final count of 2 includes it.
    absent.SetKeyId(9);
    absent.SetKeyVersion(0x63);
    const std::vector<KeyInfoRecord> keys = {present, absent};
    ASSERT_EQ(GpDeleteKeys(keys), 0) << Log();
    // A key is named by its id in D0 and its version in D2, which makes two fields of three bytes.
    EXPECT_EQ(PlainCommands().at(3), "80E4000006D00104D20140");
    EXPECT_EQ(FindKey(Card(), 4, 0x40), nullptr);
    EXPECT_TRUE(
        LogHasInOrder({"\r\nGet Delete (Key 1) APDU...\r\n", "\r\nGet Delete (Key 2) APDU...\r\n",
                       "Referenced data not found\r\n", "\r\nExecute Delete Key Successful!!!\r\n",
                       "Delete Key count : 2\r\n"}));

    // Key lengths the forms cannot carry are refused before anything is sent.
    Card().ClearCommandLog();
    // The key given has 16 bytes: 20 is no AES key length, 24 does not match the bytes given, and
    // the two set calls need three keys, 48 bytes, where only one is passed.
    EXPECT_EQ(GpPutKeyAes(0x00, 0x42, 0x06, des, 20), 1);
    EXPECT_EQ(GpPutKeyAes(0x00, 0x42, 0x06, des, 24), 1);
    EXPECT_EQ(GpPutKeySetAes(0x00, 0x01, 0x33, des, 16), 1);
    EXPECT_EQ(GpPutKeySetDes(0x00, 0x01, 0x26, des, 1, 0), 1);
    EXPECT_TRUE(PlainCommands().empty());

    // The card refuses a PUT KEY of version 00.
    m_log->Clear();
    // Unlike the calls above, this one is sent, and the failure is the card's own status word.
    EXPECT_EQ(GpPutKeyDes(0x00, 0x00, 0x04, des), 1);
    EXPECT_NE(Log().find("Executing Put Key APDU (3DES) SW incorrect!\r\n"), std::string::npos);
}

TEST_F(KeysTest, PutRsaKeys)
{
    // 2048-bit keys: each component takes two commands.
    Bytes modulus(256), exponent = {0x01, 0x00, 0x01}, d(256), part(64);
    for (size_t i = 0; i < modulus.size(); ++i) {
        // The top bit is set in each byte, the first included, so the modulus really has its full
        // 2048 bits.
        modulus[i] = static_cast<uint8_t>(0x80 | i);
        if (i < d.size())
            d[i] = static_cast<uint8_t>(i * 3);
    }
    for (size_t i = 0; i < part.size(); ++i)
        part[i] = static_cast<uint8_t>(i + 1);

    ASSERT_EQ(GpPutKeyRsaPublic(0x00, 0x50, 0x01, modulus, exponent), 0) << Log();
    // Three commands open the channel and two carry the key.
    EXPECT_EQ(PlainCommands().size(), 5u);
    const vcard::CardKey *key = FindKey(Card(), 1, 0x50);
    ASSERT_NE(key, nullptr);
    ASSERT_FALSE(key->components.empty());

    ASSERT_EQ(GpPutKeyRsaPrivateHex(0x00, 0x51, 0x01, ToHex(modulus), ToHex(d), 1), 0) << Log();
    ASSERT_NE(FindKey(Card(), 1, 0x51), nullptr);

    // The same 64 bytes are used for all five components, since the test checks how many arrive
    // and not whether they form a working key.
    ASSERT_EQ(GpPutKeyRsaPrivateCrt(0x00, 0x52, 0x01, part, part, part, part, part), 0) << Log();
    key = FindKey(Card(), 1, 0x52);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->components.size(), 5u);

    // The second command of a CRT series refused: the index is counted from 0.
    UseCard(DefaultProfile());
    // Index 3 is the first PUT KEY and index 4 the second, which the log calls (1). The call must
    // come after UseCard, which would drop it.
    ForceSw(4, 0x6A80);
    m_log->Clear();
    EXPECT_EQ(GpPutKeyRsaPrivateCrt(0x00, 0x53, 0x01, part, part, part, part, part), 1);
    EXPECT_NE(Log().find("Executing Put Key (RSA Private Key) APDU (1) SW incorrect!\r\n"),
              std::string::npos);
    // An empty component is refused by the builder.
    m_log->Clear();
    EXPECT_EQ(GpPutKeyRsaPublic(0x00, 0x54, 0x01, {}, exponent), 1);
    EXPECT_NE(Log().find("Get Put Key (RSA Public Key) APDU Set failed!\r\n"), std::string::npos);
}

// A mistyped key text is never put on a card: nothing is sent, not even the SELECT.
TEST_F(KeysTest, KeyTextsMustBeHex)
{
    const std::string good = kMasterHex;
    // This has the right number of digits but a G in second place, so a check of the length alone
    // would let it through.
    const std::string bad = "4G4142434445464748494A4B4C4D4E4F";
    const std::string odd = good.substr(1);
    // Each call breaks one rule: a character that is no hex digit, an odd digit count, a byte too
    // many or too few, one key where three are needed, a wrong third key, an AES length of 20, a
    // trailing space, an empty text and a 0x prefix.
    const std::function<int()> calls[] = {
        [&] { return GpPutKeyDesHex(0, 0x40, 4, bad); },
        [&] { return GpPutKeyDesHex(0, 0x40, 4, odd); },
        [&] { return GpPutKeyDesHex(0, 0x40, 4, good + "00"); },
        [&] { return GpPutKeyAesHex(0, 0x40, 4, bad); },
        [&] { return GpPutKeyAesHex(0, 0x40, 4, good.substr(0, 30)); },
        [&] { return GpPutKeySetDesHex(0, 1, 0x21, bad, 0, 0); },
        [&] { return GpPutKeySetDesHex(0, 1, 0x21, good, 1, 0); },
        [&] { return GpPutKeySetAesHex(0, 1, 0x31, good + good + bad, 16); },
        [&] { return GpPutKeySetAesHex(0, 1, 0x31, good + good + good, 20); },
        [&] { return GpPutKeyRsaPublicHex(0, 0x50, 1, good + " ", "010001"); },
        [&] { return GpPutKeyRsaPrivateHex(0, 0x50, 1, good, "", 0); },
        [&] { return GpPutKeyRsaPrivateCrtHex(0, 0x50, 1, good, good, good, good, "0x10"); },
    };
    int i = 0;
    for (const auto &call : calls) {
        SCOPED_TRACE(i++);
        m_log->Clear();
        EXPECT_EQ(call(), 1);
        // The whole log is compared, not searched, so any further line, such as one from opening a
        // channel, fails the test.
        EXPECT_EQ(Log(), "Key value is not a valid hex string!\r\n");
    }
    EXPECT_TRUE(PlainCommands().empty());
    // The reader counts commands before they reach the card, so this also catches one that the
    // card's own record would not show.
    EXPECT_EQ(Reader().commandCount, 0);
}

} // namespace
