// AES and AES-CMAC: the known answers of aes.vec and cmac.vec, the pad modes, in-place use.

#include "crypto/aes.h"
#include "crypto/aes_cmac.h"
#include "tests/support/test_bytes.h"
#include "tests/support/vec_file.h"
#include "util/hex.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

using Bytes = std::vector<uint8_t>;

using testing_support::Concat;
using testing_support::RandomBytes;

} // namespace

// Each record is run in both directions, with the file's own plaintext and ciphertext as inputs,
// so an error in one direction cannot be cancelled out by the other.
TEST(AesVectors, EveryRecordOfAesVecMatches)
{
    const VecFile file = ReadVecFile(SharedVectorPath("aes.vec"));
    // A file that could not be read must stop the test with its reason instead of passing on for
    // lack of records.
    ASSERT_TRUE(file.error.empty()) << file.error;
    std::map<std::string, int> checked;
    for (const VecRecord &r : file.records) {
        SCOPED_TRACE(r.Name());
        const AES aes(r.Bytes("Key"));
        ASSERT_TRUE(aes.IsValid());
        const Bytes plain = r.Bytes("Plaintext"), cipher = r.Bytes("Ciphertext");
        if (r.section == "aes_ecb") {
            // The first argument is the direction, 0 to encrypt and 1 to decrypt. Pad mode 1 adds
            // nothing to whole blocks, so the output has the length of the vector; mode 0 would
            // append a further block.
            EXPECT_EQ(ToHex(aes.EcbCrypt(0, plain, 1)), r.Text("Ciphertext"));
            EXPECT_EQ(ToHex(aes.EcbCrypt(1, cipher, 1)), r.Text("Plaintext"));
            uint8_t block[16];
            aes.EncryptBlock(plain.data(), block);
            // The single-block calls handle the first 16 bytes only, which are the first 32 hex
            // digits of the record.
            EXPECT_EQ(ToHex(Bytes(block, block + 16)), r.Text("Ciphertext").substr(0, 32));
            aes.DecryptBlock(cipher.data(), block);
            EXPECT_EQ(ToHex(Bytes(block, block + 16)), r.Text("Plaintext").substr(0, 32));
        } else if (r.section == "aes_cbc") {
            const Bytes iv = r.Bytes("Iv");
            EXPECT_EQ(ToHex(aes.CbcCrypt(0, plain, iv, 1)), r.Text("Ciphertext"));
            EXPECT_EQ(ToHex(aes.CbcCrypt(1, cipher, iv, 1)), r.Text("Plaintext"));
        } else {
            ADD_FAILURE() << "unknown section";
            continue;
        }
        ++checked[r.section];
    }
    // Without these counts, a file with no records for a section would pass unnoticed. operator[]
    // creates a missing entry as 0, which then fails the check.
    EXPECT_GT(checked["aes_ecb"], 0);
    EXPECT_GT(checked["aes_cbc"], 0);
}

TEST(AesVectors, EveryRecordOfCmacVecMatches)
{
    const VecFile file = ReadVecFile(SharedVectorPath("cmac.vec"));
    ASSERT_TRUE(file.error.empty()) << file.error;
    std::map<std::string, int> checked;
    for (const VecRecord &r : file.records) {
        SCOPED_TRACE(r.Name());
        const Bytes key = r.Bytes("Key");
        const AES_CMAC cmac(key);
        ASSERT_TRUE(cmac.IsValid());
        if (r.section == "aes_cmac_subkeys") {
            uint8_t l[16] = {};
            // L is the AES encryption of a block of zeros, done in place here, and both CMAC
            // subkeys are derived from it. Checking it first separates a cipher error from an
            // error in deriving K1 and K2.
            AES(key).EncryptBlock(l, l);
            EXPECT_EQ(ToHex(Bytes(l, l + 16)), r.Text("L"));
            uint8_t k[16];
            cmac.GetK1(k);
            EXPECT_EQ(ToHex(Bytes(k, k + 16)), r.Text("K1"));
            cmac.GetK2(k);
            EXPECT_EQ(ToHex(Bytes(k, k + 16)), r.Text("K2"));
        } else if (r.section == "aes_cmac") {
            const auto tag = cmac.Mac(r.Bytes("Msg"));
            EXPECT_EQ(ToHex(tag), r.Text("Mac"));
        } else {
            ADD_FAILURE() << "unknown section";
            continue;
        }
        ++checked[r.section];
    }
    EXPECT_GT(checked["aes_cmac_subkeys"], 0);
    EXPECT_GT(checked["aes_cmac"], 0);
}

namespace {

struct AesPadCase
{
    // Mode 0 appends 0x80 and zeros every time, a whole block if the data is already aligned. Mode
    // 1 appends the same bytes but only to unaligned data, and mode 2 fills unaligned data with
    // zeros. The one row with mode 7 expects the result of mode 2.
    int padMode;
    int length;
    // The data length plus the padding: 17 bytes in mode 0 take 15 bytes of padding and give 32.
    int outLength;
    const char *padding; // what follows the data in the deciphered blocks
};

} // namespace

TEST(Aes, PadModesOfEncryption)
{
    const AesPadCase cases[] = {
        {0, 0, 16, "80000000000000000000000000000000"},
        {0, 1, 16, "800000000000000000000000000000"},
        {0, 15, 16, "80"},
        {0, 16, 32, "80000000000000000000000000000000"},
        {0, 17, 32, "800000000000000000000000000000"},
        {1, 0, 0, ""},
        {1, 15, 16, "80"},
        {1, 16, 16, ""},
        {1, 17, 32, "800000000000000000000000000000"},
        {2, 0, 0, ""},
        {2, 15, 16, "00"},
        {2, 16, 16, ""},
        {2, 17, 32, "000000000000000000000000000000"},
        {7, 17, 32, "000000000000000000000000000000"},
    };
    // The fixed seed gives the same key, IV and data on every run, so a failing row can be
    // repeated.
    std::mt19937 rng(29);
    const AES aes(RandomBytes(16, rng));
    const Bytes iv = RandomBytes(16, rng);
    for (const AesPadCase &c : cases) {
        for (bool cbc : {false, true}) {
            SCOPED_TRACE(std::string(cbc ? "cbc" : "ecb") + " mode " + std::to_string(c.padMode) +
                         " length " + std::to_string(c.length));
            const Bytes data = RandomBytes(size_t(c.length), rng);
            // The padding adds at most 16 bytes, so with 32 spare ones the byte just after the
            // output is inside the buffer and still holds 0xEE if it was not touched.
            Bytes out(size_t(c.length) + 32, 0xEE);
            // No row expects -5, so a call that fails to set the length is noticed.
            int outLength = -5;
            const int rc =
                cbc ? aes.CbcCrypt(0, data.data(), c.length, iv.data(), c.padMode, out.data(),
                                   &outLength)
                    : aes.EcbCrypt(0, data.data(), c.length, c.padMode, out.data(), &outLength);
            ASSERT_EQ(rc, 0);
            // Fatal on a mismatch, because the value is used as an index and as a size right
            // below.
            ASSERT_EQ(outLength, c.outLength);
            EXPECT_EQ(out[size_t(outLength)], 0xEE) << "wrote beyond the padded length";
            out.resize(size_t(outLength));
            // Deciphered without unpadding (mode 1 keeps the deciphered length).
            const Bytes plain = cbc ? aes.CbcCrypt(1, out, iv, 1) : aes.EcbCrypt(1, out, 1);
            // Compares data and padding together: for 17 bytes in mode 2 the deciphered 32 bytes
            // must be the data followed by 15 zeros.
            EXPECT_EQ(ToHex(plain), ToHex(Concat(data, FromHex(c.padding))));
        }
    }
}

TEST(Aes, PadModesOfDecryption)
{
    std::mt19937 rng(31);
    const AES aes(RandomBytes(32, rng));
    const Bytes iv = RandomBytes(16, rng);
    // Mode 0 gives back the input length whatever the input holds.
    for (int length : {0, 1, 15, 16, 17, 31, 32, 100}) {
        SCOPED_TRACE(length);
        Bytes data = RandomBytes(size_t(length), rng);
        // Puts a 0x80 inside the data itself. Unpadding goes by the last 0x80, which is the one
        // added as padding, so this earlier one must not cut the data short.
        if (length > 2)
            data[1] = 0x80;
        for (bool cbc : {false, true}) {
            // Mode 0 can add up to 16 bytes, as it does for lengths 0, 16 and 32.
            Bytes cipher(size_t(length) + 16);
            int n = 0;
            if (cbc)
                aes.CbcCrypt(0, data.data(), length, iv.data(), 0, cipher.data(), &n);
            else
                aes.EcbCrypt(0, data.data(), length, 0, cipher.data(), &n);
            Bytes plain(static_cast<size_t>(n));
            int outLength = -7;
            ASSERT_EQ(
                cbc ? aes.CbcCrypt(1, cipher.data(), n, iv.data(), 0, plain.data(), &outLength)
                    : aes.EcbCrypt(1, cipher.data(), n, 0, plain.data(), &outLength),
                0);
            EXPECT_EQ(outLength, length);
        }
    }

    struct Case
    {
        const char *plain;
        int padMode;
        int outLength;
    };
    // In mode 0 the reported length is the index of the last 0x80. The fifth row has one at index
    // 1 and one at index 11 and gives 11. The last row gives 15 although non-zero bytes follow, so
    // what comes after the 0x80 is not examined. Modes 1 and 5 report the full deciphered length.
    const Case cases[] = {
        {"", 0, -1},
        {"", 1, 0},
        {"00000000000000000000000000000000", 0, 0},
        {"80000000000000000000000000000000", 0, 0}, // index 0 is not searched
        {"11800000000000000000008000000000", 0, 11},
        {"11800000000000000000008000000000", 1, 16},
        {"11800000000000000000008000000000", 5, 16},
        {"1111111111111111111111111111118011111111111111111111111111111111", 0, 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.plain) + " mode " + std::to_string(c.padMode));
        const Bytes plain = FromHex(c.plain);
        // Mode 1 adds no padding to these whole blocks, so decryption meets exactly the bytes
        // written in the table.
        const Bytes cipher = aes.EcbCrypt(0, plain, 1);
        Bytes out(plain.size() + 16);
        int outLength = -7;
        ASSERT_EQ(
            aes.EcbCrypt(1, cipher.data(), int(cipher.size()), c.padMode, out.data(), &outLength),
            0);
        EXPECT_EQ(outLength, c.outLength);
    }

    // Only whole blocks are deciphered: 32 bytes are two blocks, trailing bytes are ignored.
    const Bytes two = RandomBytes(32, rng);
    const Bytes cipher = aes.CbcCrypt(0, two, iv, 1);
    for (int extra : {0, 1, 15}) {
        // The inputs are 32, 33 and 47 bytes long; each holds two whole blocks, so the reported
        // length stays 32.
        Bytes in = cipher;
        in.resize(32 + size_t(extra), 0x55);
        Bytes out(48, 0xEE);
        int outLength = 0;
        ASSERT_EQ(aes.CbcCrypt(1, in.data(), int(in.size()), iv.data(), 1, out.data(), &outLength),
                  0);
        EXPECT_EQ(outLength, 32);
        EXPECT_EQ(ToHex(Bytes(out.begin(), out.begin() + 32)), ToHex(two));
        // The trailing 0x55 bytes must be neither deciphered nor copied, so the byte after the
        // second block keeps its fill.
        EXPECT_EQ(out[32], 0xEE);
    }
}

TEST(Aes, InvalidKeysAndArgumentsAreRefused)
{
    // 33 bytes cover the longest key length tried below. The same buffer also serves as input and
    // IV.
    const Bytes key(33, 1);
    // AES takes keys of 16, 24 or 32 bytes. The list holds the neighbours of 16 and 32 and some
    // lengths further off.
    for (int length : {0, 8, 15, 17, 20, 31, 33}) {
        SCOPED_TRACE(length);
        const AES aes(key.data(), length);
        EXPECT_FALSE(aes.IsValid());
        uint8_t out[32];
        int outLength = 0;
        // Sixteen bytes of input in mode 1 would be accepted under a valid key, so the -1 comes
        // from the key alone.
        EXPECT_EQ(aes.EcbCrypt(0, key.data(), 16, 1, out, &outLength), -1);
        EXPECT_EQ(aes.CbcCrypt(0, key.data(), 16, key.data(), 1, out, &outLength), -1);
        const AES_CMAC cmac(key.data(), length);
        EXPECT_FALSE(cmac.IsValid());
        EXPECT_EQ(cmac.Mac(key.data(), 16, out), -1);
    }
    // From here on the key is valid, so the refusals are due to the arguments: a negative length,
    // then a null input with a length of 16.
    const AES aes(key.data(), 16);
    uint8_t out[32];
    int outLength = 0;
    EXPECT_EQ(aes.EcbCrypt(0, key.data(), -1, 1, out, &outLength), -1);
    EXPECT_EQ(aes.CbcCrypt(0, nullptr, 16, key.data(), 1, out, &outLength), -1);
}

// CBC carries a running block from one step to the next. It has to be kept apart from the caller's
// buffer, otherwise a second call with the same IV would start from another value. Both directions
// run before the comparison.
TEST(Aes, CbcLeavesTheCallersIvUnchanged)
{
    const Bytes key(16, 3);
    const AES aes(key);
    const Bytes iv = FromHex("000102030405060708090A0B0C0D0E0F");
    Bytes ivCopy = iv;
    const Bytes data(48, 0x42);
    Bytes out(64);
    int n = 0;
    aes.CbcCrypt(0, data.data(), 48, ivCopy.data(), 1, out.data(), &n);
    aes.CbcCrypt(1, out.data(), 48, ivCopy.data(), 1, out.data(), &n);
    EXPECT_EQ(ivCopy, iv);
}

// In-place CBC decryption is the delicate combination: each block needs the ciphertext block
// before it, whose place in the buffer already holds plaintext by then.
TEST(Aes, InPlaceEqualsOutOfPlace)
{
    std::mt19937 rng(37);
    for (size_t keyLength : {16u, 24u, 32u}) {
        const AES aes(RandomBytes(keyLength, rng));
        const Bytes iv = RandomBytes(16, rng);
        for (int length : {0, 5, 16, 33, 160}) {
            for (int padMode : {0, 1, 2}) {
                for (int decrypt : {0, 1}) {
                    for (bool cbc : {false, true}) {
                        SCOPED_TRACE(std::to_string(keyLength) + " " + std::to_string(length) +
                                     " " + std::to_string(padMode) + " " + std::to_string(decrypt) +
                                     (cbc ? " cbc" : " ecb"));
                        const Bytes data = RandomBytes(size_t(length), rng);
                        Bytes separate = data;
                        // Room for the extra block that mode 0 adds, 160 to 176 bytes. Both
                        // buffers start with the same content, so bytes that a call leaves alone
                        // compare equal.
                        separate.resize(size_t(length) + 16);
                        Bytes inplace = separate;
                        int n1 = 0, n2 = 0;
                        if (cbc) {
                            aes.CbcCrypt(decrypt, data.data(), length, iv.data(), padMode,
                                         separate.data(), &n1);
                            aes.CbcCrypt(decrypt, inplace.data(), length, iv.data(), padMode,
                                         inplace.data(), &n2);
                        } else {
                            aes.EcbCrypt(decrypt, data.data(), length, padMode, separate.data(),
                                         &n1);
                            aes.EcbCrypt(decrypt, inplace.data(), length, padMode, inplace.data(),
                                         &n2);
                        }
                        EXPECT_EQ(n1, n2);
                        EXPECT_EQ(ToHex(separate), ToHex(inplace));
                    }
                }
            }
        }
    }
}

TEST(Aes, CbcInChainedPartsEqualsOneCall)
{
    std::mt19937 rng(41);
    const AES aes(RandomBytes(16, rng));
    const Bytes iv = RandomBytes(16, rng);
    const Bytes data = RandomBytes(96, rng);
    // Mode 1 matters here: mode 0 would end each part with a padding block of its own, and the
    // joined parts would be longer than the whole.
    const Bytes whole = aes.CbcCrypt(0, data, iv, 1);
    for (long split : {16L, 48L, 80L}) {
        SCOPED_TRACE(split);
        const Bytes first = aes.CbcCrypt(0, Bytes(data.begin(), data.begin() + split), iv, 1);
        // The second part starts from the last ciphertext block of the first, which is the value
        // the single call has at that point. This works because each split is a multiple of 16.
        const Bytes second = aes.CbcCrypt(0, Bytes(data.begin() + split, data.end()),
                                          Bytes(first.end() - 16, first.end()), 1);
        EXPECT_EQ(ToHex(Concat(first, second)), ToHex(whole));
    }
}

TEST(AesCmac, EqualsCbcMacWithTheSubkeyApplied)
{
    // The tag of an aligned message is the last CBC block with K1 folded into the last block;
    // of an unaligned one, with 0x80 padding and K2.
    std::mt19937 rng(43);
    const Bytes key = RandomBytes(16, rng);
    const AES aes(key);
    const AES_CMAC cmac(key);
    uint8_t k1[16], k2[16];
    cmac.GetK1(k1);
    cmac.GetK2(k2);
    for (int length : {0, 1, 15, 16, 17, 32, 63, 64}) {
        SCOPED_TRACE(length);
        Bytes msg = RandomBytes(size_t(length), rng);
        // 0 % 16 is 0 as well, so the length is tested separately: an empty message counts as
        // incomplete and becomes one padded block with K2.
        const bool complete = length > 0 && length % 16 == 0;
        Bytes prepared = msg;
        if (!complete) {
            // A message of 17 bytes grows to 18 with the 0x80 and then to 32 with zeros.
            prepared.push_back(0x80);
            while (prepared.size() % 16 != 0)
                prepared.push_back(0);
        }
        const uint8_t *sub = complete ? k1 : k2;
        for (int i = 0; i < 16; ++i)
            prepared[prepared.size() - 16 + size_t(i)] ^= sub[i];
        // The input is whole blocks by now, so mode 1 adds nothing. CMAC starts from a zero IV,
        // and the last ciphertext block is the tag.
        const Bytes cbc = aes.CbcCrypt(0, prepared, Bytes(16, 0), 1);
        EXPECT_EQ(ToHex(cmac.Mac(msg)), ToHex(Bytes(cbc.end() - 16, cbc.end())));
    }
}
