// Random keys, IVs and lengths: every mode gives the same bytes as OpenSSL's libcrypto.

#include "crypto/aes.h"
#include "crypto/aes_cmac.h"
#include "crypto/des.h"
#include "crypto/rsa.h"
#include "crypto/sha1.h"
#include "tests/support/openssl_ref.h"
#include "util/hex.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Bytes = std::vector<uint8_t>;

class CrossCheck : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so every test starts from this same seed. Its
    // draws repeat from run to run and don't depend on which other tests run; an extra draw
    // changes the later inputs of that test only.
    std::mt19937 rng{20261221};

    Bytes Random(size_t n)
    {
        Bytes b(n);
        for (auto &x : b)
            x = uint8_t(rng());
        return b;
    }
    // Both ends are included: Length(300) can return 0 as well as 300, so empty input is among the
    // cases.
    size_t Length(size_t max) { return rng() % (max + 1); }
};

// 0x80 then zeros up to a multiple of the block; always adds one byte at least.
Bytes Pad80(Bytes data, size_t block)
{
    // Seven bytes with a block of 8 gain only the 0x80, while eight bytes grow to sixteen.
    data.push_back(0x80);
    while (data.size() % block != 0)
        data.push_back(0);
    return data;
}

// Empty data counts as aligned and stays empty, which callers have to allow for.
Bytes PadIfUnaligned(Bytes data, size_t block)
{
    return data.size() % block == 0 ? data : Pad80(std::move(data), block);
}

// n must not exceed the size of b, or the range would start before the buffer.
Bytes Last(const Bytes &b, size_t n)
{
    return Bytes(b.end() - long(n), b.end());
}

} // namespace

TEST_F(CrossCheck, TripleDesEcbAndCbc)
{
    for (int i = 0; i < 200; ++i) {
        const Bytes key = Random(16), iv = Random(8), data = Random(Length(300));
        SCOPED_TRACE("trial " + std::to_string(i) + " key " + ToHex(key) + " length " +
                     std::to_string(data.size()));
        DES des;
        // The class gets the raw data and the reference gets the padded copy, so equal results
        // also prove the class's own padding: 13 bytes become 16, and 16 stay 16.
        const Bytes padded = PadIfUnaligned(data, 8);
        EXPECT_EQ(ToHex(des.EcbCrypt(0, key, data)), ToHex(ref::TdesEcb(0, key, padded)));
        // Decryption is fed the padded plaintext, since random whole blocks serve as ciphertext
        // too. The full output is compared, so no padding may be stripped from it.
        EXPECT_EQ(ToHex(des.EcbCrypt(1, key, padded)), ToHex(ref::TdesEcb(1, key, padded)));
        EXPECT_EQ(ToHex(des.CbcCrypt(0, key, iv, data)), ToHex(ref::TdesCbc(0, key, iv, padded)));
        EXPECT_EQ(ToHex(des.CbcCrypt(1, key, iv, padded)), ToHex(ref::TdesCbc(1, key, iv, padded)));
        Bytes out(data.size() + 8);
        ASSERT_EQ(
            des.CbcEncryptPad(key.data(), iv.data(), data.data(), int(data.size()), out.data()), 0);
        // The call returns a status and no length, so the length is worked out here. Padding is
        // always added: 13 bytes give 16, and 16 give 24, which the 8 spare bytes of out allow
        // for.
        out.resize((data.size() / 8 + 1) * 8);
        EXPECT_EQ(ToHex(out), ToHex(ref::TdesCbc(0, key, iv, Pad80(data, 8))));
        uint8_t block[8];
        // This is single DES on one block: only the first 8 bytes of the key count, and iv merely
        // supplies a random input block.
        des.Des(0, key.data(), iv.data(), block);
        EXPECT_EQ(ToHex(Bytes(block, block + 8)),
                  ToHex(ref::DesCrypt(0, Bytes(key.begin(), key.begin() + 8), {}, iv)));
    }
}

TEST_F(CrossCheck, RetailMacAndCbcMac)
{
    for (int i = 0; i < 200; ++i) {
        const Bytes key = Random(16), iv = Random(8), data = Random(Length(300));
        SCOPED_TRACE("trial " + std::to_string(i) + " length " + std::to_string(data.size()));
        DES des;
        const Bytes k1(key.begin(), key.begin() + 8), k2(key.begin() + 8, key.end());
        // The retail MAC runs single DES in CBC mode under the first key half and keeps only the
        // last block. It pads even aligned data, so 16 bytes are processed as 24.
        const Bytes chain = Last(ref::DesCrypt(0, k1, iv, Pad80(data, 8)), 8);
        // Decrypting with the second half and encrypting again with the first gives the final
        // block the strength of two-key triple DES.
        const Bytes retail = ref::DesCrypt(0, k1, {}, ref::DesCrypt(1, k2, {}, chain));
        EXPECT_EQ(ToHex(des.RetailMac(key, data, iv)), ToHex(retail));
        // Unlike the retail MAC, CbcMac pads only unaligned data and uses triple DES for every
        // block. With empty data there is no block to encrypt, so the MAC is the IV itself.
        const Bytes padded = PadIfUnaligned(data, 8);
        const Bytes cbcMac = padded.empty() ? iv : Last(ref::TdesCbc(0, key, iv, padded), 8);
        EXPECT_EQ(ToHex(des.CbcMac(key, data, iv)), ToHex(cbcMac));
    }
}

TEST_F(CrossCheck, AesEcbAndCbcEveryKeyLength)
{
    for (int i = 0; i < 300; ++i) {
        // Gives 16, 24 or 32 bytes, the three AES key lengths.
        const size_t keyLength = 16 + 8 * (rng() % 3);
        const Bytes key = Random(keyLength), iv = Random(16), data = Random(Length(400));
        const int padMode = int(rng() % 3);
        SCOPED_TRACE("trial " + std::to_string(i) + " key " + ToHex(key) + " length " +
                     std::to_string(data.size()) + " mode " + std::to_string(padMode));
        const AES aes(key);
        // Builds by hand what each pad mode should do: 0 always adds 0x80 and zeros, 1 does so
        // only for unaligned data, and 2 adds zeros alone. In mode 2, 17 bytes become 32, while 16
        // and 0 stay as they are.
        Bytes padded = data;
        if (padMode == 0)
            padded = Pad80(data, 16);
        else if (padMode == 1)
            padded = PadIfUnaligned(data, 16);
        else
            padded.resize((data.size() + 15) / 16 * 16, 0);
        // Empty data stays empty in modes 1 and 2. The expected output is then empty too, and the
        // reference isn't called.
        const Bytes ecb = padded.empty() ? Bytes{} : ref::AesEcb(0, key, padded);
        const Bytes cbc = padded.empty() ? Bytes{} : ref::AesCbc(0, key, iv, padded);
        EXPECT_EQ(ToHex(aes.EcbCrypt(0, data, padMode)), ToHex(ecb));
        EXPECT_EQ(ToHex(aes.CbcCrypt(0, data, iv, padMode)), ToHex(cbc));
        if (!padded.empty()) {
            EXPECT_EQ(ToHex(aes.EcbCrypt(1, padded, 1)), ToHex(ref::AesEcb(1, key, padded)));
            EXPECT_EQ(ToHex(aes.CbcCrypt(1, padded, iv, 1)),
                      ToHex(ref::AesCbc(1, key, iv, padded)));
        }
    }
}

TEST_F(CrossCheck, AesCmac)
{
    for (int i = 0; i < 300; ++i) {
        // Lengths from 0 to 200 bring both full and partial last blocks, which CMAC masks with
        // different subkeys.
        const Bytes key = Random(16 + 8 * (rng() % 3)), msg = Random(Length(200));
        SCOPED_TRACE("trial " + std::to_string(i) + " key " + ToHex(key) + " length " +
                     std::to_string(msg.size()));
        const auto tag = AES_CMAC(key).Mac(msg);
        EXPECT_EQ(ToHex(tag), ToHex(ref::AesCmac(key, msg)));
    }
}

TEST_F(CrossCheck, Sha1)
{
    for (int i = 0; i < 200; ++i) {
        // The first hundred messages stay short, so many fall near the 64-byte block edges where
        // SHA-1 padding may need an extra block. The rest run through many blocks.
        const Bytes msg = Random(Length(i < 100 ? 200 : 5000));
        SCOPED_TRACE("trial " + std::to_string(i) + " length " + std::to_string(msg.size()));
        uint8_t out[20];
        ASSERT_EQ(Sha1Digest(msg.data(), int(msg.size()), out), 0);
        EXPECT_EQ(ToHex(Bytes(out, out + 20)), ToHex(ref::Sha1(msg)));
    }
}

TEST_F(CrossCheck, RawRsa)
{
    for (int bits : {1024, 2048}) {
        const ref::RsaKey key = ref::GenerateRsaKey(bits);
        const RsaCrtKey crt{key.p, key.q, key.dP, key.dQ, key.qInv};
        for (int i = 0; i < 8; ++i) {
            Bytes x = Random(key.n.size());
            // The modulus has its top bit set, so clearing the top two bits of x keeps it below n.
            // RsaCrtTransform refuses data that isn't.
            x[0] &= 0x3F;
            // The first trial uses a single byte, which covers data much shorter than the modulus.
            if (i == 0)
                x.assign(1, 0x02);
            SCOPED_TRACE(std::to_string(bits) + " trial " + std::to_string(i));
            for (const Bytes *exponent : {&key.e, &key.d}) {
                Bytes out(key.n.size());
                int n = 0;
                ASSERT_EQ(RsaTransform(exponent->data(), int(exponent->size()), key.n.data(),
                                       int(key.n.size()), x.data(), int(x.size()), out.data(), &n),
                          0);
                // The transform drops leading zeros and reports the length it wrote, so the buffer
                // is cut to n before comparing.
                out.resize(size_t(n));
                EXPECT_EQ(ToHex(out), ToHex(ref::ModExp(x, *exponent, key.n)));
            }
            Bytes out(key.n.size());
            int n = 0;
            ASSERT_EQ(RsaCrtTransform(crt, x.data(), int(x.size()), out.data(), &n), 0);
            out.resize(size_t(n));
            // The factors must lead to the same value as the plain private exponent.
            EXPECT_EQ(ToHex(out), ToHex(ref::ModExp(x, key.d, key.n)));
        }
    }
}
