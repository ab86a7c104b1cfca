// Big integers and the raw RSA transform: the stated edge cases, the arithmetic, and round trips
// with and without the factors at the key sizes in use.

#include "crypto/big_int.h"
#include "crypto/rsa.h"
#include "tests/support/openssl_ref.h"
#include "util/hex.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Bytes = std::vector<uint8_t>;

// A parse failure is recorded with EXPECT because ASSERT can't be used in a function that returns
// a value. The test then goes on with whatever v holds.
BigInt Hex(const char *text)
{
    BigInt v;
    EXPECT_EQ(BigIntFromText(text, 16, v), 0);
    return v;
}

// Returns the result as hex, or "refused" for a nonzero return code. That word isn't hex, and an
// empty string already stands for a result of zero, so the three outcomes can't be confused.
std::string Transform(const Bytes &e, const Bytes &n, const Bytes &x, int *rc = nullptr)
{
    // The 0xEE fill makes bytes that are counted but never written show up in the hex. A length
    // left at -5 after success would become a huge size and make resize throw.
    Bytes out(n.size() + 8, 0xEE);
    int outLength = -5;
    const int r = RsaTransform(e.data(), int(e.size()), n.data(), int(n.size()), x.data(),
                               int(x.size()), out.data(), &outLength);
    if (rc)
        *rc = r;
    if (r != 0)
        return "refused";
    out.resize(size_t(outLength));
    return ToHex(out);
}

} // namespace

TEST(Rsa, SmallTransformsGiveTheFewestBytes)
{
    // 2 cubed is 8, already below the modulus 13.
    EXPECT_EQ(Transform({0x03}, {0x0D}, {0x02}), "08");
    EXPECT_EQ(Transform({0x03}, {0x0D}, {0x00}), "") << "zero gives length 0";
    EXPECT_EQ(Transform({0x03}, {0x0D}, {}), "");
    // An exponent of 0 gives 1, whatever the data.
    EXPECT_EQ(Transform({0x00}, {0x0D}, {0x05}), "01");
    // Everything is 0 modulo 1, so the result has no bytes.
    EXPECT_EQ(Transform({0x03}, {0x01}, {0x05}), "");
    EXPECT_EQ(Transform({0x02}, {0x0C}, {0x05}), "01") << "even modulus: 25 mod 12";
    EXPECT_EQ(Transform({0x01}, {0x0D}, {0x20}), "06") << "data above the modulus is reduced";
    // Leading zeros in the modulus and the data don't change the value: 2 to the 5th is 32, and 32
    // mod 13 is 6.
    EXPECT_EQ(Transform({0x05}, {0x00, 0x00, 0x0D}, {0x00, 0x02}), "06");
    // 0x0101 ^ 1 mod 0x0103: a two-byte modulus and a one-byte result of 0x01 00 .. form.
    EXPECT_EQ(Transform({0x01}, {0x01, 0x03}, {0x00, 0x05}), "05");
    int rc = 0;
    EXPECT_EQ(Transform({0x03}, {0x00}, {0x02}, &rc), "refused");
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(Transform({0x03}, {}, {0x02}, &rc), "refused");
    // 1025 bytes is one more than the limit of 8192 bits.
    EXPECT_EQ(Transform({0x03}, Bytes(1025, 0xFF), {0x02}, &rc), "refused");
    // Even moduli have a lower limit of 2048 bits, and 257 bytes is just above it.
    Bytes evenLong(257, 0xFF);
    evenLong.back() = 0xFE;
    EXPECT_EQ(Transform({0x03}, evenLong, {0x02}, &rc), "refused");
}

TEST(Rsa, LeadingZeroOfTheResultIsDropped)
{
    // Find data whose result is below 2^(8(k-1)) for a 1024-bit key: one byte shorter.
    const ref::RsaKey key = ref::GenerateRsaKey(1024);
    std::mt19937 rng(53);
    int found = 0;
    // A result this short turns up roughly once in 128 to 256 tries, so 4000 tries make a miss
    // very unlikely. The loop stops at the first one, after comparing every result on the way with
    // the reference.
    for (int i = 0; i < 4000 && found == 0; ++i) {
        Bytes x(key.n.size());
        for (auto &b : x)
            b = uint8_t(rng());
        // A zero top byte keeps x below the modulus.
        x[0] = 0;
        const std::string hex = Transform(key.d, key.n, x);
        const Bytes want = ref::ModExp(x, key.d, key.n);
        ASSERT_EQ(hex, ToHex(want));
        if (want.size() < key.n.size()) {
            EXPECT_EQ(hex.size(), 2 * (key.n.size() - 1));
            ++found;
        }
    }
    EXPECT_EQ(found, 1) << "no short result found";
}

TEST(BigIntArithmetic, OperationsOnWordBoundaries)
{
    // a fills two 32-bit words exactly, so adding 1 carries into a third, which the count of 3
    // confirms.
    BigInt a = Hex("FFFFFFFFFFFFFFFF"), b, r;
    BigIntFromU64(1, b);
    ASSERT_EQ(BigIntAdd(a, b, r), 0);
    EXPECT_EQ(BigIntToHex(r), "010000000000000000");
    EXPECT_EQ(r.count, 3u);
    // The output is also an input here, so the subtraction must work in place. The count has to
    // shrink again once the top word is zero.
    BigIntSub(r, b, r);
    EXPECT_EQ(BigIntToHex(r), "ffffffffffffffff");
    EXPECT_EQ(r.count, 2u);
    BigIntSub(b, a, r);
    EXPECT_EQ(BigIntToHex(r), "") << "a negative difference is 0";
    // Zero keeps a count of 1, not 0, although its hex text is empty.
    EXPECT_EQ(r.count, 1u);
    ASSERT_EQ(BigIntAddU64(a, 0xFFFFFFFFFFFFFFFFull, r), 0);
    EXPECT_EQ(BigIntToHex(r), "01fffffffffffffffe");
    ASSERT_EQ(BigIntMulWord(a, 0x10, r), 0);
    EXPECT_EQ(BigIntToHex(r), "0ffffffffffffffff0");
    ASSERT_EQ(BigIntMul(a, a, r), 0);
    EXPECT_EQ(BigIntToHex(r), "fffffffffffffffe0000000000000001");
    uint32_t rem = 0;
    // Dividing by 0x10000 shifts right by four hex digits, and the digits shifted out, 0123, are
    // the remainder.
    ASSERT_EQ(BigIntDivWord(Hex("0123456789ABCDEF0123"), 0x10000, r, &rem), 0);
    EXPECT_EQ(BigIntToHex(r), "0123456789abcdef");
    EXPECT_EQ(rem, 0x0123u);
    EXPECT_EQ(BigIntDivWord(a, 0, r, &rem), -1);
    EXPECT_EQ(BigIntCompare(a, b), 1);
    EXPECT_EQ(BigIntCompare(b, a), -1);
    // Leading zeros in the text don't affect the comparison.
    EXPECT_EQ(BigIntCompare(a, Hex("00FFFFFFFFFFFFFFFF")), 0);
    // (m q + r) mod m = r, with quotient digits that need correcting (top words all ones).
    const BigInt m = Hex("FFFFFFFF00000001FFFFFFFF"), q = Hex("FFFFFFFFFFFFFFFFFFFFFFFF");
    BigInt x;
    ASSERT_EQ(BigIntMul(m, q, x), 0);
    // Adds m - 1, the largest remainder possible, so a quotient digit that is off by one would
    // give a wrong result.
    ASSERT_EQ(BigIntAdd(x, Hex("FFFFFFFF00000001FFFFFFFE"), x), 0);
    ASSERT_EQ(BigIntMod(x, m, r), 0);
    EXPECT_EQ(BigIntToHex(r), "ffffffff00000001fffffffe");
    // q + 1 is 2^96, so x equals m * 2^96 - 1 and its low 96 bits are all ones. Modulo 16 that
    // leaves 0x0f.
    ASSERT_EQ(BigIntMod(x, Hex("10"), r), 0);
    EXPECT_EQ(BigIntToHex(r), "0f");
    EXPECT_EQ(BigIntMod(x, Hex("00"), r), -1);
}

TEST(BigIntArithmetic, TextAndBytes)
{
    BigInt v;
    ASSERT_EQ(BigIntFromText("1234567890123456789012345678901234567890", 10, v), 0);
    EXPECT_EQ(BigIntToHex(v), "03a0c92075c0dbf3b8acbc5f96ce3f0ad2");
    ASSERT_EQ(BigIntFromText("abcDEF", 16, v), 0);
    EXPECT_EQ(BigIntToHex(v), "abcdef");
    ASSERT_EQ(BigIntFromText("1x1", 16, v), 0) << "other characters count as 0";
    EXPECT_EQ(BigIntToHex(v), "0101");
    ASSERT_EQ(BigIntFromText("101", 2, v), 0);
    EXPECT_EQ(BigIntToHex(v), "05");
    EXPECT_EQ(BigIntFromText("1", 1, v), -1);
    // 2100 hex digits of 4 bits each make 8400 bits.
    EXPECT_EQ(BigIntFromText(std::string(2100, 'F'), 16, v), -1) << "beyond 8192 bits";
    ASSERT_EQ(BigIntFromText("", 16, v), 0);
    EXPECT_EQ(BigIntToHex(v), "");

    const Bytes bytes = FromHex("000102030405060708090A");
    ASSERT_EQ(BigIntFromBytes(bytes.data(), int(bytes.size()), v), 0);
    EXPECT_EQ(BigIntToHex(v), "0102030405060708090a");
    uint8_t out[16];
    // BigIntToBytes takes no buffer size, so the caller must provide enough room; this value needs
    // 10 of the 16 bytes. The call finishes before the vector copies from out.
    EXPECT_EQ(ToHex(Bytes(out, out + BigIntToBytes(v, out))), "0102030405060708090A");
    EXPECT_EQ(BigIntFromBytes(Bytes(1025, 1).data(), 1025, v), -1);
    // 1200 bytes exceed the 1024-byte limit, but all are leading zeros, so the value is 0 and is
    // accepted.
    EXPECT_EQ(BigIntFromBytes(Bytes(1200, 0).data(), 1200, v), 0) << "leading zeros are not counted";
    EXPECT_EQ(BigIntToBytes(v, out), 0);
}

TEST(BigIntArithmetic, ResultsBeyond8192BitsAreRefused)
{
    BigInt big, r;
    // 2048 digits of F give 2^8192 - 1, the largest value that fits, so even adding 1 overflows.
    ASSERT_EQ(BigIntFromText(std::string(2048, 'F'), 16, big), 0);
    // r starts at 7 so that the comparison at the end can show that none of the three refused
    // calls wrote to it.
    BigIntFromU64(7, r);
    const BigInt seven = r;
    EXPECT_EQ(BigIntAddU64(big, 1, r), -1);
    EXPECT_EQ(BigIntMulWord(big, 2, r), -1);
    EXPECT_EQ(BigIntMul(big, big, r), -1);
    EXPECT_EQ(BigIntCompare(r, seven), 0) << "a refused result leaves out unchanged";
}

TEST(BigIntArithmetic, ModExpMatchesTheReferenceForOddAndEvenModuli)
{
    std::mt19937 rng(59);
    auto random = [&](size_t n) {
        Bytes b(n);
        for (auto &x : b)
            x = uint8_t(rng());
        return b;
    };
    for (int i = 0; i < 40; ++i) {
        // At most 200 bytes, or 1600 bits, which keeps the even moduli within their 2048-bit
        // limit.
        Bytes m = random(1 + rng() % 200);
        // For a modulus longer than one byte this keeps the top byte nonzero, so the length drawn
        // is its real length. The last byte then sets the parity: odd on odd trials, even on the
        // others.
        m[0] |= 1;
        if (i % 2)
            m.back() |= 1;
        else
            m.back() &= 0xFE;
        // The base can be empty or longer than the modulus, so reduction before the exponentiation
        // is exercised as well.
        const Bytes base = random(rng() % 260), e = random(1 + rng() % 64);
        SCOPED_TRACE(ToHex(m));
        EXPECT_EQ(Transform(e, m, base), ToHex(ref::ModExp(base, e, m)));
    }
}

TEST(BigIntArithmetic, ModExpMatchesTheReferenceUpTo8192BitOddModuli)
{
    std::mt19937 rng(67);
    // The sizes run from 4104 bits, just past 4096, up to the 8192-bit limit.
    for (size_t bytes : {size_t(513), size_t(768), size_t(1023), size_t(1024)}) {
        Bytes m(bytes);
        for (auto &x : m)
            x = uint8_t(rng());
        // The top bit gives the modulus its full bit length, and the low bit makes it odd, since
        // even ones of this size are refused.
        m[0] |= 0x80;
        m.back() |= 1;
        // The base is one byte shorter than the modulus and so already below it. The exponent is
        // 65537.
        Bytes base(bytes - 1), e = {0x01, 0x00, 0x01};
        for (auto &x : base)
            x = uint8_t(rng());
        SCOPED_TRACE(bytes);
        EXPECT_EQ(Transform(e, m, base), ToHex(ref::ModExp(base, e, m)));
    }
    // 300 bytes are 2400 bits, well inside the general limit, so it is the even last byte that
    // causes the refusal.
    Bytes even(300, 0xC3);
    even.back() = 0x02;
    uint8_t out[1024];
    int outLength = 0;
    const Bytes one = {0x03};
    EXPECT_EQ(RsaTransform(one.data(), 1, even.data(), int(even.size()), one.data(), 1, out,
                           &outLength),
              -1)
        << "even moduli stay limited to 2048 bits";
}

TEST(Rsa, RoundTripsAtTheKeySizesInUse)
{
    std::mt19937 rng(61);
    // 1584 bits are 49 and a half 32-bit words, so this size also tests a modulus that ends inside
    // a word.
    for (int bits : {1024, 1344, 1584, 2048}) {
        SCOPED_TRACE(bits);
        const ref::RsaKey key = ref::GenerateRsaKey(bits);
        ASSERT_EQ(int(key.n.size()), bits / 8);
        const RsaCrtKey crt{key.p, key.q, key.dP, key.dQ, key.qInv};
        for (int i = 0; i < 3; ++i) {
            Bytes msg(key.n.size());
            for (auto &b : msg)
                b = uint8_t(rng());
            // The modulus has its top bit set, so clearing that of the message keeps it below n.
            // Otherwise the round trip would return the message reduced modulo n.
            msg[0] &= 0x7F;
            Bytes sig(key.n.size()), crtSig(key.n.size()), back(key.n.size());
            int sigLength = 0, crtLength = 0, backLength = 0;
            ASSERT_EQ(RsaTransform(key.d.data(), int(key.d.size()), key.n.data(), int(key.n.size()),
                                   msg.data(), int(msg.size()), sig.data(), &sigLength),
                      0);
            ASSERT_EQ(RsaCrtTransform(crt, msg.data(), int(msg.size()), crtSig.data(), &crtLength),
                      0);
            sig.resize(size_t(sigLength));
            crtSig.resize(size_t(crtLength));
            EXPECT_EQ(ToHex(crtSig), ToHex(sig)) << "the CRT gives the plain private result";
            // The signature is passed in at its trimmed length, so a leading zero that was dropped
            // must not matter.
            ASSERT_EQ(RsaTransform(key.e.data(), int(key.e.size()), key.n.data(), int(key.n.size()),
                                   sig.data(), int(sig.size()), back.data(), &backLength),
                      0);
            back.resize(size_t(backLength));
            // The transform never returns leading zeros, so they are removed from the message
            // before it is compared.
            Bytes trimmed = msg;
            while (!trimmed.empty() && trimmed[0] == 0)
                trimmed.erase(trimmed.begin());
            EXPECT_EQ(ToHex(back), ToHex(trimmed));
        }
    }
}

TEST(Rsa, CrtRefusesUnsoundKeysAndData)
{
    const ref::RsaKey key = ref::GenerateRsaKey(1024);
    Bytes out(256);
    int outLength = 0;
    const Bytes one = {1};
    RsaCrtKey crt{key.p, key.q, key.dP, key.dQ, key.qInv};
    // RsaTransform reduces data that is too large, but the CRT version refuses it, starting at n
    // itself.
    EXPECT_EQ(RsaCrtTransform(crt, key.n.data(), int(key.n.size()), out.data(), &outLength), -1)
        << "data equal to the modulus";
    Bytes even = key.p;
    // The prime p is odd, so clearing its lowest bit makes it even without changing its length.
    even.back() &= 0xFE;
    crt.p = even;
    EXPECT_EQ(RsaCrtTransform(crt, one.data(), 1, out.data(), &outLength), -1);
    const Bytes zero = {0};
    crt.p = zero;
    EXPECT_EQ(RsaCrtTransform(crt, one.data(), 1, out.data(), &outLength), -1);
    // With p restored, the null output pointer is the only reason left for the next refusal.
    crt.p = key.p;
    EXPECT_EQ(RsaCrtTransform(crt, one.data(), 1, nullptr, &outLength), -1);
    // The same key and data succeed once there is an output buffer, which ties the refusals above
    // to the values changed. 1 to any power is 1, so one byte comes back.
    ASSERT_EQ(RsaCrtTransform(crt, one.data(), 1, out.data(), &outLength), 0);
    EXPECT_EQ(outLength, 1);
    EXPECT_EQ(out[0], 1);
}
