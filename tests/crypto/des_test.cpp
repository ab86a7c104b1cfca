// DES and two-key triple DES: the known answers of des.vec, the padding rules, the limits, and
// in-place and chained use.

#include "crypto/des.h"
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

// Single DES over whole blocks, ECB (no iv) or CBC, through DES::Des.
Bytes SingleDes(int direction, const Bytes &key, const Bytes &iv, const Bytes &in)
{
    DES des;
    Bytes out(in.size());
    // An empty iv selects ECB, and chain then stays empty throughout. Otherwise it holds the
    // previous ciphertext block, starting with the iv.
    Bytes chain = iv;
    // Only whole blocks are processed; a shorter rest would stay zero in the output, as no padding
    // is applied here.
    for (size_t off = 0; off + 8 <= in.size(); off += 8) {
        uint8_t block[8];
        if (direction == 0) {
            for (int i = 0; i < 8; ++i)
                block[i] = uint8_t(in[off + i] ^ (chain.empty() ? 0 : chain[i]));
            des.Des(0, key.data(), block, &out[off]);
            // When encrypting, the ciphertext just written is carried on to the next block.
            if (!chain.empty())
                chain.assign(&out[off], &out[off] + 8);
        } else {
            des.Des(1, key.data(), &in[off], block);
            for (int i = 0; i < 8; ++i)
                out[off + i] = uint8_t(block[i] ^ (chain.empty() ? 0 : chain[i]));
            // When decrypting, the carried block is the ciphertext that was read, not the
            // plaintext produced. It is still intact because out is a separate vector.
            if (!chain.empty())
                chain.assign(&in[off], &in[off] + 8);
        }
    }
    return out;
}

// Three-key EDE from single-DES steps (the file keeps one three-key reference record).
Bytes ThreeKeyEde(int decrypt, const Bytes &key, const Bytes &in)
{
    // Reads 24 bytes of key, so the caller has to check the size first, as the vector test does.
    const Bytes k1(key.begin(), key.begin() + 8), k2(key.begin() + 8, key.begin() + 16),
        k3(key.begin() + 16, key.begin() + 24);
    // Reads from the inside out: encrypt with k1, decrypt with k2, encrypt with k3. The empty iv
    // makes each step ECB, so the blocks remain independent.
    if (decrypt == 0)
        return SingleDes(0, k3, {}, SingleDes(1, k2, {}, SingleDes(0, k1, {}, in)));
    // The inverse takes the keys in the opposite order and swaps encryption and decryption at each
    // step.
    return SingleDes(1, k1, {}, SingleDes(0, k2, {}, SingleDes(1, k3, {}, in)));
}

// ISO/IEC 9797-1 MAC algorithm 3 with padding method 1, composed from DES::Des.
Bytes RetailMacPadding1(const Bytes &key, const Bytes &icv, Bytes msg)
{
    // Padding method 1 adds zeros up to the next block. The empty() test turns an empty message
    // into one zero block; without it there would be no last block to take below.
    while (msg.size() % 8 != 0 || msg.empty())
        msg.push_back(0);
    const Bytes k1(key.begin(), key.begin() + 8), k2(key.begin() + 8, key.end());
    // Single DES under the first key half runs over the whole message, starting from icv. Only its
    // last block then goes through the decryption with k2 and the final encryption with k1.
    const Bytes cbc = SingleDes(0, k1, icv, msg);
    const Bytes last(cbc.end() - 8, cbc.end());
    return SingleDes(0, k1, {}, SingleDes(1, k2, {}, last));
}

} // namespace

// Each record is routed by its section to the DES method it fits, or to one of the helpers above
// where the class does not offer the variant directly.
TEST(DesVectors, EveryRecordOfDesVecMatches)
{
    const VecFile file = ReadVecFile(SharedVectorPath("des.vec"));
    ASSERT_TRUE(file.error.empty()) << file.error;
    std::map<std::string, int> checked;
    for (const VecRecord &r : file.records) {
        SCOPED_TRACE(r.Name());
        const Bytes key = r.Bytes("Key");
        DES des;
        if (r.section == "des_ecb" || r.section == "des_cbc") {
            // SingleDes chooses between ECB and CBC by this value, so it has to be empty for the
            // des_ecb records.
            const Bytes iv = r.Bytes("Iv");
            EXPECT_EQ(ToHex(SingleDes(0, key, iv, r.Bytes("Plaintext"))), r.Text("Ciphertext"));
            EXPECT_EQ(ToHex(SingleDes(1, key, iv, r.Bytes("Ciphertext"))), r.Text("Plaintext"));
        } else if (r.section == "tdes_ecb" && key.size() == 24) {
            // The 24-byte key is recognised before the general tdes_ecb branch, because the class
            // works with two-key triple DES and 16 key bytes.
            EXPECT_EQ(ToHex(ThreeKeyEde(0, key, r.Bytes("Plaintext"))), r.Text("Ciphertext"));
            EXPECT_EQ(ToHex(ThreeKeyEde(1, key, r.Bytes("Ciphertext"))), r.Text("Plaintext"));
        } else if (r.section == "tdes_ecb") {
            EXPECT_EQ(ToHex(des.EcbCrypt(0, key, r.Bytes("Plaintext"))), r.Text("Ciphertext"));
            EXPECT_EQ(ToHex(des.EcbCrypt(1, key, r.Bytes("Ciphertext"))), r.Text("Plaintext"));
            uint8_t block[8];
            // TripleDes handles a single block, so it is compared with the first 16 hex digits,
            // which are 8 bytes.
            des.TripleDes(0, key.data(), r.Bytes("Plaintext").data(), block);
            EXPECT_EQ(ToHex(Bytes(block, block + 8)), r.Text("Ciphertext").substr(0, 16));
        } else if (r.section == "tdes_cbc") {
            const Bytes iv = r.Bytes("Iv");
            EXPECT_EQ(ToHex(des.CbcCrypt(0, key, iv, r.Bytes("Plaintext"))), r.Text("Ciphertext"));
            EXPECT_EQ(ToHex(des.CbcCrypt(1, key, iv, r.Bytes("Ciphertext"))), r.Text("Plaintext"));
        } else if (r.section == "retail_mac") {
            // RetailMac pads by method 2; method-1 records check the algorithm through DES::Des.
            const std::string want = r.Text("Mac");
            const Bytes got = r.Int("Padding") == 2
                                  ? des.RetailMac(key, r.Bytes("Msg"), r.Bytes("Icv"))
                                  : RetailMacPadding1(key, r.Bytes("Icv"), r.Bytes("Msg"));
            // A record may hold a shortened MAC, so only as many digits as it gives are compared:
            // 8 digits check the first 4 bytes.
            EXPECT_EQ(ToHex(got).substr(0, want.size()), want);
        } else if (r.section == "full_3des_mac") {
            // The cryptogram input carries its padding when it reaches CbcMac.
            const Bytes padded = Concat(r.Bytes("Msg"), {0x80, 0, 0, 0, 0, 0, 0, 0});
            EXPECT_EQ(ToHex(des.CbcMac(key, padded, r.Bytes("Icv"))), r.Text("Mac"));
        } else {
            ADD_FAILURE() << "unknown section";
            continue;
        }
        ++checked[r.section];
    }
    // Each section must have been met at least once, or a file that lost one would still pass. A
    // new section needs a branch above and an entry in this list.
    for (const char *s :
         {"des_ecb", "des_cbc", "tdes_ecb", "tdes_cbc", "retail_mac", "full_3des_mac"})
        EXPECT_GT(checked[s], 0) << "no record checked in section " << s;
}

// With equal halves the middle decryption undoes the first encryption, E(D(E(x))) = E(x), so
// triple DES reduces to single DES.
TEST(Des, SingleAndTripleDesAgreeWhenBothHalvesAreEqual)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 20; ++i) {
        const Bytes k = RandomBytes(8, rng);
        const Bytes in = RandomBytes(8, rng);
        const Bytes key = Concat(k, k);
        DES des;
        uint8_t single[8], triple[8], back[8];
        des.Des(0, k.data(), in.data(), single);
        des.TripleDes(0, key.data(), in.data(), triple);
        EXPECT_EQ(ToHex(Bytes(single, single + 8)), ToHex(Bytes(triple, triple + 8)));
        des.TripleDes(1, key.data(), triple, back);
        EXPECT_EQ(ToHex(Bytes(back, back + 8)), ToHex(in));
        // Any direction other than 1 encrypts.
        uint8_t other[8];
        des.Des(2, k.data(), in.data(), other);
        EXPECT_EQ(ToHex(Bytes(other, other + 8)), ToHex(Bytes(single, single + 8)));
    }
}

namespace {

// Ecb and Cbc pad only an unaligned input, while CbcPad pads every input and so adds a whole block
// to an aligned one. Eight bytes give 8, 16 and 8 bytes of output in the order of the names.
enum class PadOp { Ecb, CbcPad, Cbc };

struct PadCase
{
    PadOp op;
    int length;
    int outLength;
    // Its byte count is outLength minus length: 17 bytes in Ecb give 24, so 7 bytes of padding
    // follow.
    const char *padding; // what follows the data in the deciphered output
};

} // namespace

TEST(Des, PaddingOfEveryEncryptingOperation)
{
    const PadCase cases[] = {
        {PadOp::Ecb, 0, 0, ""},
        {PadOp::Ecb, 7, 8, "80"},
        {PadOp::Ecb, 8, 8, ""},
        {PadOp::Ecb, 16, 16, ""},
        {PadOp::Ecb, 17, 24, "80000000000000"},
        {PadOp::CbcPad, 0, 8, "8000000000000000"},
        {PadOp::CbcPad, 5, 8, "800000"},
        {PadOp::CbcPad, 7, 8, "80"},
        {PadOp::CbcPad, 8, 16, "8000000000000000"},
        {PadOp::CbcPad, 9, 16, "80000000000000"},
        {PadOp::Cbc, 0, 0, ""},
        {PadOp::Cbc, 1, 8, "80000000000000"},
        {PadOp::Cbc, 8, 8, ""},
        {PadOp::Cbc, 15, 16, "80"},
        {PadOp::Cbc, 16, 16, ""},
    };
    std::mt19937 rng(11);
    const Bytes key = RandomBytes(16, rng);
    const Bytes iv = RandomBytes(8, rng);
    for (const PadCase &c : cases) {
        SCOPED_TRACE("op " + std::to_string(int(c.op)) + " length " + std::to_string(c.length));
        const Bytes data = RandomBytes(size_t(c.length), rng);
        DES des;
        // The padding is at most 8 bytes, so with 16 spare ones the byte after the output lies
        // inside the buffer and can show an overrun.
        Bytes out(size_t(c.length) + 16, 0xEE);
        // The two CBC calls return just a code, so for them the length is preset and the
        // comparison below holds trivially. EcbCrypt reports a length, which is why its branch
        // starts from the impossible -5.
        int outLength = c.outLength;
        if (c.op == PadOp::Ecb) {
            outLength = -5;
            ASSERT_EQ(des.EcbCrypt(0, key.data(), data.data(), c.length, out.data(), &outLength),
                      0);
        } else if (c.op == PadOp::CbcPad) {
            ASSERT_EQ(des.CbcEncryptPad(key.data(), iv.data(), data.data(), c.length, out.data()),
                      0);
        } else {
            ASSERT_EQ(des.CbcEncrypt(key.data(), iv.data(), data.data(), c.length, out.data()), 0);
        }
        EXPECT_EQ(outLength, c.outLength);
        EXPECT_EQ(out[size_t(c.outLength)], 0xEE) << "wrote beyond the padded length";
        out.resize(size_t(c.outLength));
        Bytes plain(out.size());
        if (c.op == PadOp::Ecb) {
            int plainLength = 0;
            ASSERT_EQ(des.EcbCrypt(1, key.data(), out.data(), int(out.size()), plain.data(),
                                   &plainLength),
                      0);
            // ECB decryption strips nothing: it reports the padded length.
            EXPECT_EQ(plainLength, c.outLength);
        } else {
            // CbcDecrypt leaves the padding in place, so the added bytes can be compared with the
            // table.
            ASSERT_EQ(
                des.CbcDecrypt(key.data(), iv.data(), out.data(), int(out.size()), plain.data()),
                0);
        }
        EXPECT_EQ(ToHex(plain), ToHex(Concat(data, FromHex(c.padding))));
    }
}

// The ten bytes are filled up to 16 before deciphering, so the second block is 88 99 followed by
// 80 and five zeros. It must decipher like that block on its own.
TEST(Des, EcbDecryptionPadsAnUnalignedInputToo)
{
    const Bytes key = FromHex("0123456789ABCDEFFEDCBA9876543210");
    const Bytes data = FromHex("00112233445566778899");
    DES des;
    const Bytes out = des.EcbCrypt(1, key, data);
    ASSERT_EQ(out.size(), 16u);
    EXPECT_EQ(ToHex(Bytes(out.begin() + 8, out.end())),
              ToHex(des.EcbCrypt(1, key, FromHex("8899800000000000"))));
}

TEST(Des, UnpaddingFindsTheLastPaddingByte)
{
    std::mt19937 rng(13);
    const Bytes key = RandomBytes(16, rng);
    const Bytes iv = RandomBytes(8, rng);
    DES des;
    for (int length : {0, 1, 5, 7, 8, 9, 15, 16, 100}) {
        SCOPED_TRACE(length);
        const Bytes data = RandomBytes(size_t(length), rng);
        // CbcEncryptPad output is the next multiple of 8 above the length: 7 gives 8, 8 gives 16
        // and 100 gives 104.
        Bytes cipher(size_t(length / 8 + 1) * 8);
        ASSERT_EQ(des.CbcEncryptPad(key.data(), iv.data(), data.data(), length, cipher.data()), 0);
        Bytes plain(cipher.size());
        int outLength = -7;
        ASSERT_EQ(des.CbcDecryptUnpad(key.data(), iv.data(), cipher.data(), int(cipher.size()),
                                      plain.data(), &outLength),
                  0);
        // Random data may contain 0x80 itself. The round trip still returns the right length,
        // because the padding byte comes later and the last one counts.
        EXPECT_EQ(outLength, length);
        EXPECT_EQ(ToHex(Bytes(plain.begin(), plain.begin() + length)), ToHex(data));
    }

    struct Plain
    {
        const char *text;
        int outLength;
    };
    // In the third row 0x80 stands at index 2 and at index 5, and 5 is reported.
    const Plain plains[] = {
        {"0000000000000000", 0},                  // no padding byte at all
        {"8000000000000000", 0},                  // index 0 is not searched
        {"1122803344800000", 5},                  // the last 0x80 counts
        {"11223344556677881122334455667780", 15}, // last byte
    };
    for (const Plain &p : plains) {
        SCOPED_TRACE(p.text);
        const Bytes plain = FromHex(p.text);
        // CbcCrypt in mode 0 adds nothing to whole blocks, so the bytes of the table come back
        // unchanged for the unpadding to search.
        const Bytes cipher = des.CbcCrypt(0, key, iv, plain);
        Bytes out(cipher.size());
        int outLength = -7;
        ASSERT_EQ(des.CbcDecryptUnpad(key.data(), iv.data(), cipher.data(), int(cipher.size()),
                                      out.data(), &outLength),
                  0);
        EXPECT_EQ(outLength, p.outLength);
        // Unpadding only reports where the data ends. A caller has to cut the buffer to outLength
        // itself.
        EXPECT_EQ(ToHex(out), p.text) << "the padding stays in the output";
    }

    int outLength = 3;
    uint8_t out[16];
    // A null input is accepted with length 0. The call returns success but sets the length to -1,
    // so a caller must look at outLength before using it as a size.
    EXPECT_EQ(des.CbcDecryptUnpad(key.data(), iv.data(), nullptr, 0, out, &outLength), 0);
    EXPECT_EQ(outLength, -1);
}

TEST(Des, RefusesWhatItCannotHold)
{
    DES des;
    const Bytes key(16, 0x11), iv(8, 0);
    // Large enough for the longest input tried, 4200 bytes for the retail MAC, so accepted calls
    // stay within both buffers.
    Bytes data(4200, 0x5A), out(4300, 0xEE);
    int outLength = 0;
    struct Limit
    {
        const char *what;
        int length;
        int result;
    };
    // The limit is 4096 bytes. 4095 is accepted because its padding ends exactly there, and 4097
    // is refused. The same rows apply to EcbCrypt, CbcEncrypt and CbcMac.
    const Limit ecb[] = {{"ecb aligned max", 4096, 0},
                         {"ecb unaligned max", 4095, 0},
                         {"ecb aligned over", 4097, -1},
                         {"ecb over by a block", 4104, -1},
                         {"ecb negative", -1, -1}};
    for (const Limit &l : ecb) {
        SCOPED_TRACE(l.what);
        EXPECT_EQ(des.EcbCrypt(0, key.data(), data.data(), l.length, out.data(), &outLength),
                  l.result);
        EXPECT_EQ(des.CbcEncrypt(key.data(), iv.data(), data.data(), l.length, out.data()),
                  l.result);
        uint8_t mac[8];
        EXPECT_EQ(des.CbcMac(key.data(), data.data(), l.length, iv.data(), mac), l.result);
    }
    // This operation adds at least one byte, so its limit is one lower: 4095 pads to 4096, while
    // 4096 would need 4104.
    EXPECT_EQ(des.CbcEncryptPad(key.data(), iv.data(), data.data(), 4095, out.data()), 0);
    // The successful calls above have written to out, so it is filled again before checking that
    // the refused ones leave it alone.
    std::fill(out.begin(), out.end(), 0xEE);
    EXPECT_EQ(des.CbcEncryptPad(key.data(), iv.data(), data.data(), 4096, out.data()), -1);
    EXPECT_EQ(out[0], 0xEE) << "a refused call writes nothing";
    // 15 and 1 are not multiples of 8. -8 is one, so it can only be refused by a check of the
    // sign.
    for (int length : {15, 1, -8}) {
        EXPECT_EQ(des.CbcDecrypt(key.data(), iv.data(), data.data(), length, out.data()), -1);
        EXPECT_EQ(
            des.CbcDecryptUnpad(key.data(), iv.data(), data.data(), length, out.data(), &outLength),
            -1);
    }
    // No call has succeeded since the refill, so the fill must still be there after the refused
    // decryptions as well.
    EXPECT_EQ(out[0], 0xEE);
    // The retail MAC has no limit.
    uint8_t mac[8];
    EXPECT_EQ(des.RetailMac(key.data(), data.data(), 4200, iv.data(), mac), 0);
}

// Mode 0 must act as CbcEncrypt and mode 1 as CbcDecrypt, including the refusal of 23 bytes.
TEST(Des, CbcCryptDispatchesOnTheMode)
{
    std::mt19937 rng(17);
    const Bytes key = RandomBytes(16, rng), iv = RandomBytes(8, rng), data = RandomBytes(24, rng);
    DES des;
    Bytes a(24), b(24, 0xEE);
    ASSERT_EQ(des.CbcCrypt(0, key.data(), iv.data(), data.data(), 24, a.data()), 0);
    ASSERT_EQ(des.CbcEncrypt(key.data(), iv.data(), data.data(), 24, b.data()), 0);
    EXPECT_EQ(a, b);
    ASSERT_EQ(des.CbcCrypt(1, key.data(), iv.data(), a.data(), 24, b.data()), 0);
    EXPECT_EQ(b, data);
    EXPECT_EQ(des.CbcCrypt(1, key.data(), iv.data(), a.data(), 23, b.data()), -1);
    Bytes untouched(24, 0xEE);
    // Any other mode, here 2, returns 0 and writes nothing, so a result of 0 alone does not prove
    // that out was filled.
    EXPECT_EQ(des.CbcCrypt(2, key.data(), iv.data(), data.data(), 24, untouched.data()), 0);
    EXPECT_EQ(untouched, Bytes(24, 0xEE));
}

TEST(Des, MacsOfShortAndEmptyInput)
{
    const Bytes key = FromHex("404142434445464748494A4B4C4D4E4F");
    const Bytes iv = FromHex("0102030405060708");
    DES des;
    // CbcMac of nothing is the IV; of 16 bytes it is the second CBC block.
    EXPECT_EQ(ToHex(des.CbcMac(key, {}, iv)), ToHex(iv));
    const Bytes sixteen = FromHex("00112233445566778899AABBCCDDEEFF");
    // Encryption of two whole blocks adds no padding, so the bytes from 8 on are the last
    // ciphertext block, which is the CBC-MAC.
    const Bytes cbc = des.CbcCrypt(0, key, iv, sixteen);
    EXPECT_EQ(ToHex(des.CbcMac(key, sixteen, iv)), ToHex(Bytes(cbc.begin() + 8, cbc.end())));
    // RetailMac of nothing enciphers the single block 80 00 .. 00.
    const Bytes k1(key.begin(), key.begin() + 8), k2(key.begin() + 8, key.end());
    Bytes block = FromHex("8000000000000000");
    // With only one block, the chaining comes down to a single XOR with the IV before the first
    // encryption.
    for (int i = 0; i < 8; ++i)
        block[size_t(i)] ^= iv[size_t(i)];
    // The whole retail MAC for one block: encrypt with k1, decrypt with k2, encrypt with k1 again.
    const Bytes expected = SingleDes(0, k1, {}, SingleDes(1, k2, {}, SingleDes(0, k1, {}, block)));
    EXPECT_EQ(ToHex(des.RetailMac(key, {}, iv)), ToHex(expected));
}

TEST(Des, InPlaceEqualsOutOfPlace)
{
    std::mt19937 rng(19);
    const Bytes key = RandomBytes(16, rng), iv = RandomBytes(8, rng);
    for (int length : {0, 3, 8, 13, 64, 257}) {
        SCOPED_TRACE(length);
        const Bytes data = RandomBytes(size_t(length), rng);
        DES des;
        // Runs the operation twice on equal data, first into a separate buffer and then with input
        // and output at the same address. Each call builds its own buffers, so the operations do
        // not affect one another.
        auto run = [&](auto op) {
            Bytes separate = data; // bytes an operation does not write compare equal
            // CbcEncryptPad lengthens aligned data by 8 bytes, 64 to 72, so both buffers need that
            // room.
            separate.resize(size_t(length) + 8);
            Bytes inplace = data;
            inplace.resize(size_t(length) + 8);
            op(data.data(), separate.data());
            op(inplace.data(), inplace.data());
            EXPECT_EQ(ToHex(separate), ToHex(inplace));
        };
        int n = 0;
        run([&](const uint8_t *in, uint8_t *out) {
            des.EcbCrypt(0, key.data(), in, length, out, &n);
        });
        run([&](const uint8_t *in, uint8_t *out) {
            des.CbcEncryptPad(key.data(), iv.data(), in, length, out);
        });
        run([&](const uint8_t *in, uint8_t *out) {
            des.CbcEncrypt(key.data(), iv.data(), in, length, out);
        });
        // CbcDecrypt and CbcDecryptUnpad refuse a length that is not a multiple of 8, so it is
        // rounded down: 257 becomes 256, 13 becomes 8 and 3 becomes 0.
        const int aligned = length / 8 * 8;
        run([&](const uint8_t *in, uint8_t *out) {
            des.CbcDecrypt(key.data(), iv.data(), in, aligned, out);
        });
        run([&](const uint8_t *in, uint8_t *out) {
            des.EcbCrypt(1, key.data(), in, aligned, out, &n);
        });
        run([&](const uint8_t *in, uint8_t *out) {
            des.CbcDecryptUnpad(key.data(), iv.data(), in, aligned, out, &n);
        });
        // Des and TripleDes read a full block, which the lengths 0 and 3 do not provide.
        if (length < 8)
            continue;
        run([&](const uint8_t *in, uint8_t *out) { des.Des(0, key.data(), in, out); });
        run([&](const uint8_t *in, uint8_t *out) { des.TripleDes(1, key.data(), in, out); });
    }
}

TEST(Des, ChainedPartsEqualOneCall)
{
    // CBC over aligned parts, each started from the last cipher block of the one before, gives
    // the one-call result; the same holds for the CBC-MAC.
    std::mt19937 rng(23);
    const Bytes key = RandomBytes(16, rng), iv = RandomBytes(8, rng);
    const Bytes data = RandomBytes(80, rng);
    DES des;
    const Bytes whole = des.CbcCrypt(0, key, iv, data);
    const Bytes wholeMac = des.CbcMac(key, data, iv);
    // Each split is a multiple of 8; any other would have padding inserted at the end of the first
    // part, and the joined result would differ.
    for (size_t split : {8u, 16u, 40u, 72u}) {
        SCOPED_TRACE(split);
        const Bytes a(data.begin(), data.begin() + long(split)),
            b(data.begin() + long(split), data.end());
        const Bytes first = des.CbcCrypt(0, key, iv, a);
        const Bytes chain(first.end() - 8, first.end());
        EXPECT_EQ(ToHex(Concat(first, des.CbcCrypt(0, key, chain, b))), ToHex(whole));
        // The MAC of the first part is its last ciphertext block, so it serves directly as the IV
        // for the second.
        EXPECT_EQ(ToHex(des.CbcMac(key, b, des.CbcMac(key, a, iv))), ToHex(wholeMac));
        const Bytes plainA =
            des.CbcCrypt(1, key, iv, Bytes(whole.begin(), whole.begin() + long(split)));
        // When decrypting, the IV of the second part is the ciphertext block just before the
        // split, bytes 32 to 39 for a split at 40.
        const Bytes plainB = des.CbcCrypt(
            1, key, Bytes(whole.begin() + long(split) - 8, whole.begin() + long(split)),
            Bytes(whole.begin() + long(split), whole.end()));
        EXPECT_EQ(ToHex(Concat(plainA, plainB)), ToHex(data));
    }
}
