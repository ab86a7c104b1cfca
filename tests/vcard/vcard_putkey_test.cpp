// PUT KEY of RSA keys on the virtual card: component lengths written as one byte (as the
// engine's builder writes 128-byte components) or in BER form, series of commands, and key data
// that are malformed or end too early.
#include "vcard_test_util.h"

#include "engine/builder/gp_command_builder.h"

#include <cstdio>
#include <functional>

using namespace vcardtest;

namespace {

const vcard::CardKey *FindKey(const vcard::VirtualCard &card, uint8_t version)
{
    for (const vcard::CardKey &k : card.GetState().keys)
        if (k.version == version)
            return &k;
    return nullptr;
}

// n bytes counting up from first, so that a component read at a wrong offset shows.
Bytes Counting(size_t n, uint8_t first)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(first + i);
    return b;
}

using Components = std::vector<std::pair<uint8_t, Bytes>>;

struct BuilderCase
{
    const char *name;
    int scp;
    // Builds the series and gives the components the card is to keep, in order.
    std::function<int(GPCommandBuilder &, ApduList &, Components &)> build;
    const char *lengthField; // the start of the first component as the builder writes it
};

int Public(GPCommandBuilder &b, ApduList &list, Components &want)
{
    const Bytes modulus = Counting(128, 0x90), exponent = {0x01, 0x00, 0x01};
    want = {{0xA1, modulus}, {0xA0, exponent}};
    return b.BuildPutKeyRsaPublic(0x00, 0x41, 0x01, modulus, exponent, list);
}

int PrivateClearModulus(GPCommandBuilder &b, ApduList &list, Components &want)
{
    const Bytes modulus = Counting(128, 0x90), exponent = Counting(128, 0x07);
    want = {{0xA1, modulus}, {0xA3, exponent}};
    return b.BuildPutKeyRsaPrivate(0x00, 0x41, 0x01, modulus, exponent, 1, list);
}

// CRT parts of `size` bytes; parts of 120 bytes are 128 bytes once padded and enciphered.
int Crt(GPCommandBuilder &b, ApduList &list, Components &want, size_t size)
{
    const Bytes p = Counting(size, 0x10), q = Counting(size, 0x20), dp1 = Counting(size, 0x30),
                dq1 = Counting(size, 0x40), pq = Counting(size, 0x50);
    want = {{0xA4, p}, {0xA5, q}, {0xA6, pq}, {0xA7, dp1}, {0xA8, dq1}};
    return b.BuildPutKeyRsaPrivateCrt(0x00, 0x41, 0x01, p, q, dp1, dq1, pq, list);
}

class VcardPutKeyBuilder : public ::testing::TestWithParam<BuilderCase>
{
};

// The series the builder writes are kept whole, whatever form its length fields take.
TEST_P(VcardPutKeyBuilder, SeriesIsKeptWhole)
{
    const BuilderCase &tc = GetParam();
    vcard::VirtualCard card(Bundled(vcard::kDefaultProfileName));
    GPSCP02 host02;
    GPSCP03 host03;
    GPCommandBuilder builder;
    if (tc.scp == 2) {
        ASSERT_EQ(OpenScp02(card, host02, FromHex(kDefaultDes), 0x00, 3, true), 0x9000);
        builder.SetSecurityChannel(&host02);
    } else {
        ASSERT_EQ(OpenScp03(card, host03, FromHex(kDefaultAes), 0x30, 3), 0x9000);
        builder.SetSecurityChannel(&host03);
    }
    ApduList list;
    Components want;
    ASSERT_EQ(tc.build(builder, list, want), 0);
    ASSERT_GE(list.GetCount(), 1);
    Reply r;
    for (int i = 0; i < list.GetCount(); ++i) {
        r = Send(card, list.At(i));
        ASSERT_EQ(r.sw, 0x9000) << "command " << i;
        if (i == 0) {
            // Header, Lc and the new version 41 come before the first component.
            const std::string plain = ToHex(card.GetCommandLog().back().plain);
            EXPECT_EQ(plain.substr(12, std::string(tc.lengthField).size()), tc.lengthField);
        }
    }
    EXPECT_EQ(ToHex(r.data), "41");
    const vcard::CardKey *key = FindKey(card, 0x41);
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->components.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(key->components[i].first, want[i].first) << i;
        EXPECT_EQ(ToHex(key->components[i].second), ToHex(want[i].second)) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rsa1024, VcardPutKeyBuilder,
    ::testing::Values(
        BuilderCase{"PublicScp02", 2, Public, "A180"},
        BuilderCase{"PublicScp03", 3, Public, "A1818180"},
        BuilderCase{"PrivateClearModulusScp02", 2, PrivateClearModulus, "A180"},
        BuilderCase{"PrivateClearModulusScp03", 3, PrivateClearModulus, "A1818180"},
        BuilderCase{"CrtScp02", 2, [](auto &b, auto &l, auto &w) { return Crt(b, l, w, 64); },
                    "A448"},
        BuilderCase{"CrtScp03", 3, [](auto &b, auto &l, auto &w) { return Crt(b, l, w, 64); },
                    "A45150"},
        BuilderCase{"Crt128EncipheredScp02", 2,
                    [](auto &b, auto &l, auto &w) { return Crt(b, l, w, 120); }, "A480"},
        BuilderCase{"Crt128EncipheredScp03", 3,
                    [](auto &b, auto &l, auto &w) { return Crt(b, l, w, 120); }, "A4818180"}),
    [](const auto &test) { return std::string(test.param.name); });

// Key data written by hand: the new version 41, then clear components. Each piece is one PUT KEY
// with P2 01 and its own P1; the card answers each with the status given.
struct DataCase
{
    const char *name;
    int scp;
    std::vector<std::pair<uint8_t, std::string>> pieces; // P1, key data in hex
    std::vector<uint16_t> sws;
    size_t modulusLength; // of the key kept; 0: no key kept
};

std::string Fill(size_t n, uint8_t byte = 0x5A)
{
    return ToHex(Bytes(n, byte));
}

const std::string kExp = "A003010001";
const std::string kExp03 = "A00403010001";

// The key data cut into pieces of 233 bytes, the last holding the rest, all with P1 00.
std::vector<std::pair<uint8_t, std::string>> Series(const std::string &hex)
{
    std::vector<std::pair<uint8_t, std::string>> out;
    for (size_t at = 0; at < hex.size(); at += 2 * 233)
        out.emplace_back(0x00, hex.substr(at, 2 * 233));
    return out;
}

class VcardPutKeyData : public ::testing::TestWithParam<DataCase>
{
};

TEST_P(VcardPutKeyData, AnswersAndKeptKey)
{
    const DataCase &tc = GetParam();
    ASSERT_EQ(tc.pieces.size(), tc.sws.size());
    vcard::VirtualCard card(Bundled(vcard::kDefaultProfileName));
    GPSCP02 host02;
    GPSCP03 host03;
    SecurityChannel *host = &host02;
    if (tc.scp == 2) {
        ASSERT_EQ(OpenScp02(card, host02, FromHex(kDefaultDes), 0x00, 1, true), 0x9000);
    } else {
        ASSERT_EQ(OpenScp03(card, host03, FromHex(kDefaultAes), 0x30, 1), 0x9000);
        host = &host03;
    }
    for (size_t i = 0; i < tc.pieces.size(); ++i) {
        const std::string &data = tc.pieces[i].second;
        char head[16];
        std::snprintf(head, sizeof head, "80D8%02X01%02X", tc.pieces[i].first,
                      static_cast<unsigned>(data.size() / 2));
        EXPECT_EQ(SendWrapped(card, *host, head + data).sw, tc.sws[i]) << "piece " << i;
    }
    const vcard::CardKey *key = FindKey(card, 0x41);
    if (tc.modulusLength == 0) {
        EXPECT_EQ(key, nullptr);
        return;
    }
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->components.size(), 2u);
    EXPECT_EQ(key->components[0].first, 0xA1);
    EXPECT_EQ(key->components[0].second.size(), tc.modulusLength);
    EXPECT_EQ(ToHex(key->components[1].second), "010001");
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, VcardPutKeyData,
    ::testing::Values(
        // One byte, 00..FF.
        DataCase{"SingleByte80", 2, {{0x00, "41A180" + Fill(128) + kExp}}, {0x9000}, 128},
        DataCase{"SingleByteC0", 2, {{0x00, "41A1C0" + Fill(192) + kExp}}, {0x9000}, 192},
        // 81 00 is no minimal BER form: 81 is the length 129.
        DataCase{"SingleByte81", 2, {{0x00, "41A18100" + Fill(128) + kExp}}, {0x9000}, 129},
        // BER forms.
        DataCase{"Ber8180", 2, {{0x00, "41A18180" + Fill(128) + kExp}}, {0x9000}, 128},
        DataCase{"Ber8181", 2, {{0x00, "41A18181" + Fill(129) + kExp}}, {0x9000}, 129},
        DataCase{"Ber820100InTwoCommands",
                 2,
                 Series("41A1820100" + Fill(256) + kExp),
                 {0x9000, 0x9000},
                 256},
        DataCase{"Ber8180Scp03", 3, {{0x00, "41A181828180" + Fill(128) + kExp03}}, {0x9000}, 128},
        // P1 b8: more commands follow, even though the first holds a whole component.
        DataCase{"MoreCommandsAnnounced",
                 2,
                 {{0x80, "41A180" + Fill(128)}, {0x00, kExp}},
                 {0x9000, 0x9000},
                 128},
        // Malformed or truncated key data.
        DataCase{"TruncatedComponent", 2, {{0x00, "41A180" + Fill(100)}}, {0x6A80}, 0},
        DataCase{"TruncatedBerComponent", 2, {{0x00, "41A18190" + Fill(100)}}, {0x6A80}, 0},
        DataCase{"TruncatedLengthField", 2, {{0x00, "41A003010001A182"}}, {0x6A80}, 0},
        DataCase{"SeriesEndsTruncated", 2, Series("41A1820140" + Fill(290)), {0x9000, 0x6A80}, 0},
        DataCase{"UnknownKeyType", 2, {{0x00, "41A180" + Fill(128) + "B503010001"}}, {0x6A80}, 0},
        DataCase{"MalformedInAFullPiece",
                 2,
                 Series("41A180" + Fill(128) + "77" + Fill(200)),
                 {0x6A80, 0x6A80},
                 0},
        DataCase{"EmptyComponent", 2, {{0x00, "41A100" + kExp}}, {0x6A80}, 0}),
    [](const auto &test) { return std::string(test.param.name); });

} // namespace
