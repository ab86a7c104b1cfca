/*
 * Encrypts and decrypts single blocks and whole buffers with AES in ECB or CBC. Construction runs
 * Expand once, which fills one key schedule for each direction; the operations only read them
 * afterwards. A public call checks its arguments, then EncryptAny or DecryptAny turns the round
 * count into a template argument and runs the block loop, which loads big-endian words, ciphers
 * them and stores them. Padding is added as the last step of encryption and measured after
 * decryption. The vector overloads only allocate the output, call the pointer versions and trim
 * the result.
 */
#include "crypto/aes.h"

#include "util/secure.h"

#include <array>
#include <climits>
#include <cstring>

// Table-driven AES: each round is sixteen lookups in four 256-word tables that combine SubBytes,
// ShiftRows and MixColumns (and their inverses for decryption, with the round keys of the
// equivalent inverse cipher). The tables are computed at compile time from GF(2^8) arithmetic.

namespace {

// Multiplies by x in GF(2^8). A bit shifted out at the top is folded back by XOR with 0x1b, the
// low byte of the AES polynomial, so 0x80 gives 0x1b while 0x40 simply gives 0x80.
constexpr uint8_t Xtime(uint8_t x)
{
    return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1b : 0x00));
}

// Shift-and-add multiplication with XOR as the addition: a is doubled once per bit of b and added
// where the bit is set. For b = 3 the result is a ^ Xtime(a); b = 0 gives 0.
constexpr uint8_t GfMul(uint8_t a, uint8_t b)
{
    uint8_t p = 0;
    while (b != 0) {
        if (b & 1)
            p ^= a;
        a = Xtime(a);
        b >>= 1;
    }
    return p;
}

constexpr std::array<uint8_t, 256> MakeSBox()
{
    std::array<uint8_t, 256> s{};
    for (int x = 0; x < 256; ++x) {
        // Multiplicative inverse as x^254 (x^255 = 1 for x != 0); 0 maps to 0.
        uint8_t inv = 1;
        uint8_t power = uint8_t(x);
        // Square-and-multiply over the bits of 254 = 11111110b: the first pass only squares, the
        // other seven multiply in x^2, x^4 up to x^128, whose exponents add up to 254.
        for (int e = 254; e != 0; e >>= 1) {
            if (e & 1)
                inv = GfMul(inv, power);
            power = GfMul(power, power);
        }
        uint8_t b = inv;
        uint8_t r = b;
        // The affine step of SubBytes: the inverse is XORed with itself rotated left by 1, 2, 3
        // and 4 bits, then with 0x63. For x = 0 the inverse is 0, so the entry is 0x63.
        for (int i = 1; i <= 4; ++i) {
            b = uint8_t((b << 1) | (b >> 7));
            r ^= b;
        }
        s[size_t(x)] = uint8_t(r ^ 0x63);
    }
    return s;
}

constexpr auto kSBox = MakeSBox();

// The S-box is a permutation, so this loop writes each entry of the inverse exactly once; entry
// 0x63, for example, becomes 0.
constexpr std::array<uint8_t, 256> MakeInvSBox()
{
    std::array<uint8_t, 256> inv{};
    for (int x = 0; x < 256; ++x)
        inv[kSBox[size_t(x)]] = uint8_t(x);
    return inv;
}

constexpr auto kInvSBox = MakeInvSBox();

constexpr uint32_t Rotr(uint32_t x, int n)
{
    // A rotation by 0 is split off because a shift by 32 is undefined for a 32-bit word, and
    // undefined behaviour is not allowed in a constant expression.
    return n == 0 ? x : (x >> n) | (x << (32 - n));
}

using Table = std::array<std::array<uint32_t, 256>, 4>;

constexpr Table MakeEncTables()
{
    Table t{};
    for (int x = 0; x < 256; ++x) {
        uint8_t s = kSBox[size_t(x)];
        // The MixColumns column for a byte in row 0, top byte first: 2s, s, s, 3s. A byte in row i
        // gives the same column turned down by i rows, hence the rotations. For x = 0, s is 0x63
        // and the word 0xc66363a5; table 1 then holds 0xa5c66363.
        uint32_t w = uint32_t(GfMul(s, 2)) << 24 | uint32_t(s) << 16 | uint32_t(s) << 8 |
                     uint32_t(GfMul(s, 3));
        for (int i = 0; i < 4; ++i)
            t[size_t(i)][size_t(x)] = Rotr(w, 8 * i);
    }
    return t;
}

constexpr Table MakeDecTables()
{
    Table t{};
    for (int x = 0; x < 256; ++x) {
        uint8_t s = kInvSBox[size_t(x)];
        // The inverse column uses the factors 14, 9, 13 and 11. The inverse S-box is already
        // applied to the index, which Expand has to cancel when it wants InvMixColumns alone.
        uint32_t w = uint32_t(GfMul(s, 14)) << 24 | uint32_t(GfMul(s, 9)) << 16 |
                     uint32_t(GfMul(s, 13)) << 8 | uint32_t(GfMul(s, 11));
        for (int i = 0; i < 4; ++i)
            t[size_t(i)][size_t(x)] = Rotr(w, 8 * i);
    }
    return t;
}

constexpr Table kTe = MakeEncTables();
constexpr Table kTd = MakeDecTables();

inline uint32_t Load32(const uint8_t *p)
{
    // Assembled byte by byte, so the first byte lands in the top bits on any host byte order and p
    // needs no alignment. The round macros rely on row 0 being the top byte.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void Store32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

inline uint32_t SubWord(uint32_t w)
{
    return uint32_t(kSBox[w >> 24]) << 24 | uint32_t(kSBox[(w >> 16) & 0xff]) << 16 |
           uint32_t(kSBox[(w >> 8) & 0xff]) << 8 | uint32_t(kSBox[w & 0xff]);
}

// The rounds are written out in full for each key size (Nr = 10, 12 or 14 as a template argument),
// so the state stays in four 32-bit locals and no loop or size test sits between rounds. The four
// tables share one array, so a single base register addresses all of them.

#define AES_ENC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, r)                                           \
    do {                                                                                           \
        const uint32_t *k = rk + 4 * (r);                                                          \
        t0 = (T0[s0 >> 24] ^ T1[(s1 >> 16) & 0xff]) ^ (T2[(s2 >> 8) & 0xff] ^ T3[s3 & 0xff]) ^     \
             k[0];                                                                                 \
        t1 = (T0[s1 >> 24] ^ T1[(s2 >> 16) & 0xff]) ^ (T2[(s3 >> 8) & 0xff] ^ T3[s0 & 0xff]) ^     \
             k[1];                                                                                 \
        t2 = (T0[s2 >> 24] ^ T1[(s3 >> 16) & 0xff]) ^ (T2[(s0 >> 8) & 0xff] ^ T3[s1 & 0xff]) ^     \
             k[2];                                                                                 \
        t3 = (T0[s3 >> 24] ^ T1[(s0 >> 16) & 0xff]) ^ (T2[(s1 >> 8) & 0xff] ^ T3[s2 & 0xff]) ^     \
             k[3];                                                                                 \
    } while (0)

// InvShiftRows moves the rows the other way, so t0 draws on s0, s3, s2, s1 where encryption uses
// s0, s1, s2, s3. The lookups apply InvMixColumns before the key is XORed in, which is why rk must
// be the transformed schedule m_dec and not m_enc.
#define AES_DEC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, r)                                           \
    do {                                                                                           \
        const uint32_t *k = rk + 4 * (r);                                                          \
        t0 = (T0[s0 >> 24] ^ T1[(s3 >> 16) & 0xff]) ^ (T2[(s2 >> 8) & 0xff] ^ T3[s1 & 0xff]) ^     \
             k[0];                                                                                 \
        t1 = (T0[s1 >> 24] ^ T1[(s0 >> 16) & 0xff]) ^ (T2[(s3 >> 8) & 0xff] ^ T3[s2 & 0xff]) ^     \
             k[1];                                                                                 \
        t2 = (T0[s2 >> 24] ^ T1[(s1 >> 16) & 0xff]) ^ (T2[(s0 >> 8) & 0xff] ^ T3[s3 & 0xff]) ^     \
             k[2];                                                                                 \
        t3 = (T0[s3 >> 24] ^ T1[(s2 >> 16) & 0xff]) ^ (T2[(s1 >> 8) & 0xff] ^ T3[s0 & 0xff]) ^     \
             k[3];                                                                                 \
    } while (0)

// Last encryption round (no MixColumns): each byte of a table word at its position is the plain
// S-box value, so masking the word gives SubBytes without a byte table or shifts.
#define AES_ENC_LAST(w, a, b, c, d, k)                                                             \
    w = ((T2[a >> 24] & 0xff000000u) ^ (T3[(b >> 16) & 0xff] & 0x00ff0000u)) ^                     \
        ((T0[(c >> 8) & 0xff] & 0x0000ff00u) ^ (T1[d & 0xff] & 0x000000ffu)) ^ (k)

// Masking a table word cannot work here: the decryption tables hold only the multiples by 14, 9,
// 13 and 11, never the plain inverse S-box byte, so the byte table is read instead.
#define AES_DEC_LAST(w, a, b, c, d, k)                                                             \
    w = (uint32_t(kInvSBox[a >> 24]) << 24 | uint32_t(kInvSBox[(b >> 16) & 0xff]) << 16 |          \
         uint32_t(kInvSBox[(c >> 8) & 0xff]) << 8 | uint32_t(kInvSBox[d & 0xff])) ^                \
        (k)

// The cipher state as four columns, each a big-endian word with row 0 in the top byte.
struct Block
{
    uint32_t w0, w1, w2, w3;
};

// Enciphers b in place with the schedule m_enc. Odd rounds read s and write t, even rounds the
// reverse. Nr is even, so the last full round, Nr - 1, is odd and leaves the state in t for each
// key size; a round added or dropped singly would break that.
template <int Nr> [[gnu::always_inline]] inline void Encrypt(const uint32_t *rk, Block &b)
{
    static_assert(Nr == 10 || Nr == 12 || Nr == 14);
    const auto &T0 = kTe[0];
    const auto &T1 = kTe[1];
    const auto &T2 = kTe[2];
    const auto &T3 = kTe[3];
    uint32_t s0 = b.w0 ^ rk[0];
    uint32_t s1 = b.w1 ^ rk[1];
    uint32_t s2 = b.w2 ^ rk[2];
    uint32_t s3 = b.w3 ^ rk[3];
    uint32_t t0, t1, t2, t3;
    AES_ENC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, 1);
    AES_ENC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, 2);
    AES_ENC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, 3);
    AES_ENC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, 4);
    AES_ENC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, 5);
    AES_ENC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, 6);
    AES_ENC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, 7);
    AES_ENC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, 8);
    AES_ENC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, 9);
    // Twelve and fourteen rounds both pass through here; fourteen then also takes the next branch.
    if constexpr (Nr >= 12) {
        AES_ENC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, 10);
        AES_ENC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, 11);
    }
    if constexpr (Nr == 14) {
        AES_ENC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, 12);
        AES_ENC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, 13);
    }
    // The last round key starts at word 4 Nr, for Nr = 10 words 40 to 43 of 44. The last round
    // reads only t, so b can be overwritten word by word.
    const uint32_t *k = rk + 4 * Nr;
    AES_ENC_LAST(b.w0, t0, t1, t2, t3, k[0]);
    AES_ENC_LAST(b.w1, t1, t2, t3, t0, k[1]);
    AES_ENC_LAST(b.w2, t2, t3, t0, t1, k[2]);
    AES_ENC_LAST(b.w3, t3, t0, t1, t2, k[3]);
}

// Has the same shape as Encrypt, with rounds counting upwards too, because Expand stores m_dec in
// the order in which decryption consumes it.
template <int Nr> [[gnu::always_inline]] inline void Decrypt(const uint32_t *rk, Block &b)
{
    static_assert(Nr == 10 || Nr == 12 || Nr == 14);
    const auto &T0 = kTd[0];
    const auto &T1 = kTd[1];
    const auto &T2 = kTd[2];
    const auto &T3 = kTd[3];
    uint32_t s0 = b.w0 ^ rk[0];
    uint32_t s1 = b.w1 ^ rk[1];
    uint32_t s2 = b.w2 ^ rk[2];
    uint32_t s3 = b.w3 ^ rk[3];
    uint32_t t0, t1, t2, t3;
    AES_DEC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, 1);
    AES_DEC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, 2);
    AES_DEC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, 3);
    AES_DEC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, 4);
    AES_DEC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, 5);
    AES_DEC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, 6);
    AES_DEC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, 7);
    AES_DEC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, 8);
    AES_DEC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, 9);
    if constexpr (Nr >= 12) {
        AES_DEC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, 10);
        AES_DEC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, 11);
    }
    if constexpr (Nr == 14) {
        AES_DEC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, 12);
        AES_DEC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, 13);
    }
    const uint32_t *k = rk + 4 * Nr;
    AES_DEC_LAST(b.w0, t0, t3, t2, t1, k[0]);
    AES_DEC_LAST(b.w1, t1, t0, t3, t2, k[1]);
    AES_DEC_LAST(b.w2, t2, t1, t0, t3, k[2]);
    AES_DEC_LAST(b.w3, t3, t2, t1, t0, k[3]);
}

#undef AES_ENC_ROUND
#undef AES_DEC_ROUND
#undef AES_ENC_LAST
#undef AES_DEC_LAST

inline Block LoadBlock(const uint8_t *p)
{
    return {Load32(p), Load32(p + 4), Load32(p + 8), Load32(p + 12)};
}

inline void StoreBlock(uint8_t *p, const Block &b)
{
    Store32(p, b.w0);
    Store32(p + 4, b.w1);
    Store32(p + 8, b.w2);
    Store32(p + 12, b.w3);
}

inline void Xor(Block &a, const Block &b)
{
    a.w0 ^= b.w0;
    a.w1 ^= b.w1;
    a.w2 ^= b.w2;
    a.w3 ^= b.w3;
}

// Length after encryption padding (see the pad modes in the header).
inline int PaddedLength(int length, int padMode)
{
    // Mode 0 turns lengths 0, 15 and 16 into 16, 16 and 32; the others turn 0, 16 and 17 into 0,
    // 16 and 32. Callers limit length to INT_MAX - 32, so the sums do not overflow.
    if (padMode == 0)
        return (length / 16 + 1) * 16;
    return (length + 15) / 16 * 16;
}

// The last, partial (or empty) block of the padded input completed in tmp.
inline const uint8_t *PaddedTail(const uint8_t *data, int length, int offset, int padMode,
                                 uint8_t *tmp)
{
    // Clearing first supplies the zero padding. With length 20 and offset 16, four data bytes are
    // copied, the marker goes to index 4 in modes 0 and 1, and eleven zeros follow.
    std::memset(tmp, 0, 16);
    int rest = length - offset;
    if (rest > 0)
        std::memcpy(tmp, data + offset, size_t(rest));
    // offset is length rounded down to a block, so rest is 0 to 15 and the marker stays inside
    // tmp.
    if (padMode == 0 || padMode == 1)
        tmp[rest] = 0x80;
    return tmp;
}

int UnpaddedLength(const uint8_t *plain, int length, int padMode)
{
    // Only mode 0 always writes a marker, so only there can the padding be located; otherwise it
    // stays part of the returned length.
    if (padMode != 0)
        return length;
    if (length == 0)
        return -1;
    // The index of the marker is the length before it: 0x80 at index 4 of a block gives 4. Index 0
    // needs no test, since a marker there and no marker at all both give 0.
    for (int i = length - 1; i >= 1; --i) {
        if (plain[i] == 0x80)
            return i;
    }
    return 0;
}

// Encryption over the padded input: the whole blocks straight from data, then the padded tail
// (at most one block: padded - whole is 0 or 16). chain is the IV for CBC and unused for ECB.
template <int Nr, bool Cbc>
void EncryptBlocks(const uint32_t *rk, const uint8_t *data, int length, int padMode, Block chain,
                   uint8_t *out)
{
    const int whole = length / 16 * 16;
    for (int off = 0; off < whole; off += 16) {
        // The block is loaded completely before its place in out is written, which lets data and
        // out be the same buffer.
        Block b = LoadBlock(data + off);
        if constexpr (Cbc) {
            // chain holds the previous ciphertext block, or the IV at first; after the XOR it is
            // the cipher input.
            Xor(chain, b);
            b = chain;
        }
        Encrypt<Nr>(rk, b);
        if constexpr (Cbc)
            chain = b;
        StoreBlock(out + off, b);
    }
    // For length 20 the loop covers 16 bytes and this block the other four. An aligned length gets
    // here only in mode 0, with a block made of padding alone.
    if (PaddedLength(length, padMode) > whole) {
        uint8_t tmp[16];
        Block b = LoadBlock(PaddedTail(data, length, whole, padMode, tmp));
        if constexpr (Cbc) {
            Xor(chain, b);
            b = chain;
        }
        Encrypt<Nr>(rk, b);
        StoreBlock(out + whole, b);
    }
}

template <int Nr, bool Cbc>
void DecryptBlocks(const uint32_t *rk, const uint8_t *data, int whole, Block chain, uint8_t *out)
{
    for (int off = 0; off < whole; off += 16) {
        // A copy of the ciphertext is kept because it chains into the next block, and with data
        // and out the same buffer the store below overwrites it.
        const Block cipher = LoadBlock(data + off);
        Block b = cipher;
        Decrypt<Nr>(rk, b);
        if constexpr (Cbc) {
            Xor(b, chain);
            chain = cipher;
        }
        StoreBlock(out + off, b);
    }
}

template <bool Cbc>
void EncryptAny(int nr, const uint32_t *rk, const uint8_t *data, int length, int padMode,
                const Block &chain, uint8_t *out)
{
    // The last branch takes whatever is not 10 or 12, so callers must have checked IsValid first;
    // an invalid object has a round count of 0.
    if (nr == 10)
        EncryptBlocks<10, Cbc>(rk, data, length, padMode, chain, out);
    else if (nr == 12)
        EncryptBlocks<12, Cbc>(rk, data, length, padMode, chain, out);
    else
        EncryptBlocks<14, Cbc>(rk, data, length, padMode, chain, out);
}

template <bool Cbc>
void DecryptAny(int nr, const uint32_t *rk, const uint8_t *data, int whole, const Block &chain,
                uint8_t *out)
{
    if (nr == 10)
        DecryptBlocks<10, Cbc>(rk, data, whole, chain, out);
    else if (nr == 12)
        DecryptBlocks<12, Cbc>(rk, data, whole, chain, out);
    else
        DecryptBlocks<14, Cbc>(rk, data, whole, chain, out);
}

} // namespace

AES::AES(const uint8_t *key, int keyLength)
{
    Expand(key, keyLength);
}

AES::AES(std::span<const uint8_t> key)
{
    // The size is tested before it is narrowed to int: 2^32 + 16 would otherwise become 16 and
    // pass as a valid length. The 0 makes Expand refuse the key.
    Expand(key.data(), key.size() > 32 ? 0 : int(key.size()));
}

AES::~AES()
{
    // Both schedules are wiped along with the key because they reveal it: the first m_nk words of
    // m_enc are the key itself.
    SecureWipe(m_key, sizeof(m_key));
    SecureWipe(m_enc, sizeof(m_enc));
    SecureWipe(m_dec, sizeof(m_dec));
}

void AES::Expand(const uint8_t *key, int keyLength)
{
    // Returning here leaves m_nk at 0, which is what IsValid tests.
    if (key == nullptr || (keyLength != 16 && keyLength != 24 && keyLength != 32))
        return;
    m_nk = keyLength / 4;
    m_nr = m_nk + 6;
    std::memcpy(m_key, key, size_t(keyLength));
    // This gives 44, 52 or 60 words for the three key sizes; the largest fills m_enc exactly.
    const int total = m_nb * (m_nr + 1);
    for (int i = 0; i < m_nk; ++i)
        m_enc[i] = Load32(key + 4 * i);
    uint32_t rcon = 0x01;
    for (int i = m_nk; i < total; ++i) {
        uint32_t temp = m_enc[i - 1];
        // The first word of each group of m_nk is rotated by a byte, substituted and given a round
        // constant in its top byte. A 16-byte key needs ten constants, so after 0x80 the reduction
        // in Xtime supplies 0x1b and 0x36.
        if (i % m_nk == 0) {
            temp = SubWord((temp << 8) | (temp >> 24)) ^ (rcon << 24);
            rcon = Xtime(uint8_t(rcon));
        } else if (m_nk > 6 && i % m_nk == 4) {
            // Only 32-byte keys come here, for i = 12, 20, 28 and so on, midway between the
            // rotated words.
            temp = SubWord(temp);
        }
        m_enc[i] = m_enc[i - m_nk] ^ temp;
    }
    // Equivalent inverse cipher: round keys in reverse order, InvMixColumns on the inner ones.
    for (int round = 0; round <= m_nr; ++round) {
        for (int c = 0; c < 4; ++c) {
            // With ten rounds, m_dec words 0 to 3 come from m_enc words 40 to 43, and the last
            // four from words 0 to 3.
            uint32_t w = m_enc[4 * (m_nr - round) + c];
            if (round != 0 && round != m_nr) {
                // The S-box cancels the inverse S-box built into kTd, leaving InvMixColumns alone.
                // The first and last round keys stay as they are, since no InvMixColumns happens
                // next to them.
                w = kTd[0][kSBox[w >> 24]] ^ kTd[1][kSBox[(w >> 16) & 0xff]] ^
                    kTd[2][kSBox[(w >> 8) & 0xff]] ^ kTd[3][kSBox[w & 0xff]];
            }
            m_dec[4 * round + c] = w;
        }
    }
}

void AES::EncryptBlock(const uint8_t *in, uint8_t *out) const
{
    if (!IsValid())
        return;
    // With length 16, pad mode 2 adds no block, so exactly 16 bytes are written to out.
    EncryptAny<false>(m_nr, m_enc, in, 16, 2, Block{}, out);
}

void AES::DecryptBlock(const uint8_t *in, uint8_t *out) const
{
    if (!IsValid())
        return;
    DecryptAny<false>(m_nr, m_dec, in, 16, Block{}, out);
}

int AES::CbcCrypt(int decrypt, const uint8_t *data, int length, const uint8_t *iv, int padMode,
                  uint8_t *out, int *outLength) const
{
    if (!IsValid() || iv == nullptr || out == nullptr || outLength == nullptr || length < 0 ||
        length > INT_MAX - 32 || (length > 0 && data == nullptr))
        return -1;
    // The IV is read into a local block before anything is written to out.
    const Block chain = LoadBlock(iv);
    if (decrypt == 0) {
        EncryptAny<true>(m_nr, m_enc, data, length, padMode, chain, out);
        *outLength = PaddedLength(length, padMode);
        return 0;
    }
    const int whole = length / 16 * 16;
    // The deciphered padding is written to out as well; only the out length leaves it out. An
    // input of 20 bytes deciphers 16.
    DecryptAny<true>(m_nr, m_dec, data, whole, chain, out);
    *outLength = UnpaddedLength(out, whole, padMode);
    return 0;
}

int AES::EcbCrypt(int decrypt, const uint8_t *data, int length, int padMode, uint8_t *out,
                  int *outLength) const
{
    if (!IsValid() || out == nullptr || outLength == nullptr || length < 0 ||
        length > INT_MAX - 32 || (length > 0 && data == nullptr))
        return -1;
    if (decrypt == 0) {
        // ECB passes an empty chain block merely because the shared templates take one; they never
        // read it in this mode.
        EncryptAny<false>(m_nr, m_enc, data, length, padMode, Block{}, out);
        *outLength = PaddedLength(length, padMode);
        return 0;
    }
    const int whole = length / 16 * 16;
    DecryptAny<false>(m_nr, m_dec, data, whole, Block{}, out);
    *outLength = UnpaddedLength(out, whole, padMode);
    return 0;
}

std::vector<uint8_t> AES::CbcCrypt(int decrypt, std::span<const uint8_t> data,
                                   std::span<const uint8_t> iv, int padMode) const
{
    // An IV longer than 16 bytes is accepted and its first 16 bytes are used. The size limit is
    // checked before data.size() is cast to int.
    if (iv.size() < 16 || data.size() > size_t(INT_MAX - 32))
        return {};
    // Sixteen spare bytes cover the largest growth by padding, and keep out.data() non-null for
    // empty input, which the call below would otherwise refuse.
    std::vector<uint8_t> out(data.size() + 16);
    int outLength = 0;
    if (CbcCrypt(decrypt, data.data(), int(data.size()), iv.data(), padMode, out.data(),
                 &outLength) != 0 ||
        outLength <= 0)
        return {};
    out.resize(size_t(outLength));
    return out;
}

std::vector<uint8_t> AES::EcbCrypt(int decrypt, std::span<const uint8_t> data, int padMode) const
{
    if (data.size() > size_t(INT_MAX - 32))
        return {};
    std::vector<uint8_t> out(data.size() + 16);
    int outLength = 0;
    if (EcbCrypt(decrypt, data.data(), int(data.size()), padMode, out.data(), &outLength) != 0 ||
        outLength <= 0)
        return {};
    out.resize(size_t(outLength));
    return out;
}
