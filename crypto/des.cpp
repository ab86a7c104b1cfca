/*
 * Runs DES and two-key triple DES in ECB and CBC mode, plus two MACs built on them. MakeSchedule
 * expands a key into 32 round key words; each block then passes through InitialPermutation, one or
 * three runs of Rounds, and FinalPermutation. The mode functions in the unnamed namespaces hold
 * the shared logic and take ready schedules. DES expands the caller's key into m_keys per call,
 * overwriting what an earlier call left there, while DesKey expands once in SetKey and its const
 * methods only read the result. The span overloads check sizes, allocate the output and forward to
 * the pointer versions.
 */
#include "crypto/des.h"

#include "util/secure.h"

#include <array>
#include <cstring>

// The round function works on the halves rotated right by 3 bits: then the eight 6-bit groups of
// the expansion E are the four low 6-bit fields of each byte of R (groups 0, 2, 4, 6) and of R
// rotated right by 4 (groups 7, 1, 3, 5), so one round is two XORs with the round key words and
// eight lookups in tables that combine each S-box with the permutation P (and the same rotation).

namespace {

// The first 28 entries fill half C and the last 28 half D, each naming a key bit counted from 1 at
// the top of byte 0. Bits 8, 16, ... 64 do not occur, so the lowest bit of each key byte has no
// effect on the schedule.
constexpr uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                              10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                              63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                              14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// Positions in the joined 56-bit CD, counted from 1. The first 24 entries stay within C (1 to 28)
// and the last 24 within D (29 to 56).
constexpr uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                              26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                              51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// Left rotations applied to C and D before each round's selection. They add up to 28, the full
// width of a half, so the last round sees C and D as kPC1 loaded them.
constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Entry i names the input bit, counted from 1 at the top, that becomes output bit i + 1.
constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// Each box is four rows of 16 laid end to end. The values fit in 4 bits, so the eight outputs can
// sit side by side in one 32-bit word.
constexpr uint8_t kSBox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11}};

// n must be 1 to 31: n = 0 would shift left by 32, which is undefined for a 32-bit value.
constexpr uint32_t Rotr(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

// S-box j followed by P, rotated right by 3, for each 6-bit group value.
constexpr std::array<std::array<uint32_t, 64>, 8> MakeSpTables()
{
    std::array<std::array<uint32_t, 64>, 8> sp{};
    for (int j = 0; j < 8; ++j) {
        for (int x = 0; x < 64; ++x) {
            // The two outer bits of the group choose the row and the four inner bits the column.
            // For x = 27 (011011) that is row 1, column 13, where box 0 holds 5.
            int row = ((x >> 4) & 2) | (x & 1);
            int col = (x >> 1) & 15;
            // Box 0 lands in the top nibble and box 7 in the lowest. The 5 from box 0 becomes
            // 0x50000000.
            uint32_t s = static_cast<uint32_t>(kSBox[j][row * 16 + col]) << (28 - 4 * j);
            uint32_t p = 0;
            for (int i = 0; i < 32; ++i) {
                // kP counts from the top bit, so 32 - kP[i] is a shift from 0 to 31. In the
                // example bits 2 and 4 of s are set; entries 16 and 30 of kP pick them up and p
                // becomes 0x00008002.
                if (s & (1u << (32 - kP[i])))
                    p |= 1u << (31 - i);
            }
            // Rotating the table entries once here means no round has to rotate its result before
            // the XOR into the other half. The example ends as 0x40001000.
            sp[j][x] = Rotr(p, 3);
        }
    }
    return sp;
}

// Evaluated at compile time. Different boxes feed different output bits, so XORing eight entries
// merges them without overlap.
constexpr auto kSp = MakeSpTables();

inline uint32_t Load32(const uint8_t *p)
{
    // Building the word byte by byte makes the result independent of host byte order and of the
    // alignment of p. The casts keep the shift by 24 out of signed int.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void Store32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Exchanges the bits of a selected by (mask << n) with the bits of b selected by mask.
inline void SwapMove(uint32_t &a, uint32_t &b, int n, uint32_t mask)
{
    // t marks the positions where the two fields differ, and the XORs flip just those. With a =
    // 0xF0, b = 0x05, n = 4 and mask 0x0f, t is 0x0A, giving b = 0x0F and a = 0x50. A second
    // identical call restores both words.
    uint32_t t = ((a >> n) ^ b) & mask;
    b ^= t;
    a ^= t << n;
}

// Initial permutation of the block (l, r), leaving the halves rotated right by 3.
inline void InitialPermutation(uint32_t &l, uint32_t &r)
{
    // Each exchange works on the layout left by the one before, so the order is fixed.
    SwapMove(l, r, 4, 0x0f0f0f0fu);
    SwapMove(l, r, 16, 0x0000ffffu);
    SwapMove(r, l, 2, 0x33333333u);
    SwapMove(r, l, 8, 0x00ff00ffu);
    SwapMove(l, r, 1, 0x55555555u);
    l = Rotr(l, 3);
    r = Rotr(r, 3);
}

// Inverse of InitialPermutation.
inline void FinalPermutation(uint32_t &l, uint32_t &r)
{
    // Rotating right by 29 is rotating left by 3. It must come before the exchanges, whose masks
    // expect unrotated halves; they then run in reverse order, each undoing its counterpart
    // because SwapMove is its own inverse.
    l = Rotr(l, 29);
    r = Rotr(r, 29);
    SwapMove(l, r, 1, 0x55555555u);
    SwapMove(r, l, 8, 0x00ff00ffu);
    SwapMove(r, l, 2, 0x33333333u);
    SwapMove(l, r, 16, 0x0000ffffu);
    SwapMove(l, r, 4, 0x0f0f0f0fu);
}

inline uint32_t Feistel(uint32_t r, uint32_t ka, uint32_t kb)
{
    // The key words carry 6 bits per byte with the top two clear, so the 0x3f masks below only
    // drop neighbouring bits of R that belong to other groups.
    uint32_t u = r ^ ka;
    uint32_t t = Rotr(r, 4) ^ kb;
    // The box order 0, 2, 4, 6 and 7, 1, 3, 5 must match the way MakeSchedule packs the chunks
    // into each pair of words.
    return kSp[0][(u >> 24) & 0x3f] ^ kSp[2][(u >> 16) & 0x3f] ^ kSp[4][(u >> 8) & 0x3f] ^
           kSp[6][u & 0x3f] ^ kSp[7][(t >> 24) & 0x3f] ^ kSp[1][(t >> 16) & 0x3f] ^
           kSp[3][(t >> 8) & 0x3f] ^ kSp[5][t & 0x3f];
}

// Sixteen rounds; on return (r, l) is the pre-output block (the halves are not swapped back).
template <bool Decrypt> inline void Rounds(uint32_t &l, uint32_t &r, const uint32_t *k)
{
    if constexpr (!Decrypt) {
#pragma GCC unroll 8
        // One pass does two rounds with the roles of l and r exchanged, which replaces the swap
        // after each round. Each round uses two key words, hence the step of 4.
        for (int i = 0; i < 32; i += 4) {
            l ^= Feistel(r, k[i], k[i + 1]);
            r ^= Feistel(l, k[i + 2], k[i + 3]);
        }
    } else {
#pragma GCC unroll 8
        // Decryption takes the same rounds with the key pairs in reverse, but keeps the order
        // inside a pair: words 30 and 31, then 28 and 29, down to 0 and 1.
        for (int i = 30; i >= 0; i -= 4) {
            l ^= Feistel(r, k[i], k[i + 1]);
            r ^= Feistel(l, k[i - 2], k[i - 1]);
        }
    }
}

// Bit n (1 = most significant) of an 8-byte key.
inline int KeyBit(const uint8_t *key, int n)
{
    // n runs from 1 to 64. For n = 57 this reads key[7] shifted right by 7, the top bit of the
    // last byte.
    return (key[(n - 1) / 8] >> (7 - (n - 1) % 8)) & 1;
}

// Single DES over words already through the initial permutation.
template <bool Decrypt> inline void DesCore(uint32_t &l, uint32_t &r, const uint32_t *k)
{
    Rounds<Decrypt>(l, r, k);
    // Rounds leaves the block as (r, l), so this exchange puts the halves in the order
    // FinalPermutation expects.
    uint32_t t = l;
    l = r;
    r = t;
}

// E_K1(D_K2(E_K1)) or D_K1(E_K2(D_K1)) over permuted words.
template <bool Decrypt>
inline void TripleCore(uint32_t &l, uint32_t &r, const uint32_t *k1, const uint32_t *k2)
{
    Rounds<Decrypt>(l, r, k1);
    // Passing r before l supplies the swap that Rounds leaves out, without moving data; after this
    // stage the block is in (l, r) order again for the third. The final and initial permutations
    // between stages would cancel, so they are skipped. If K1 and K2 are equal, the first two
    // stages undo each other and the result is single DES.
    Rounds<!Decrypt>(r, l, k2);
    Rounds<Decrypt>(l, r, k1);
    uint32_t t = l;
    l = r;
    r = t;
}

// Reads 8 key bytes and writes 32 words, two per round, in encryption order. The same schedule
// serves decryption, since Rounds walks it backwards.
void MakeSchedule(const uint8_t *key, uint32_t *out)
{
    uint32_t c = 0;
    uint32_t d = 0;
    for (int i = 0; i < 28; ++i) {
        c = c << 1 | uint32_t(KeyBit(key, kPC1[i]));
        d = d << 1 | uint32_t(KeyBit(key, kPC1[i + 28]));
    }
    for (int round = 0; round < 16; ++round) {
        // The rotations accumulate: each round continues from the C and D of the round before.
        for (int s = 0; s < kShifts[round]; ++s) {
            // Bit 27 wraps round to bit 0, and the mask removes the copy that was pushed beyond
            // the 28 bits.
            c = ((c << 1) | (c >> 27)) & 0x0fffffffu;
            d = ((d << 1) | (d >> 27)) & 0x0fffffffu;
        }
        uint64_t cd = uint64_t(c) << 28 | d; // bit 56 - n is CD bit n
        uint32_t chunk[8] = {};
        for (int i = 0; i < 48; ++i) {
            // The first entry of kPC2 is 14, so the shift is 42 and the bit comes from C, which
            // sits above the 28 bits of D.
            uint32_t bit = uint32_t(cd >> (56 - kPC2[i])) & 1u;
            chunk[i / 6] = chunk[i / 6] << 1 | bit;
        }
        // Each 6-bit chunk gets its own byte, so Feistel can apply four of them with one XOR.
        out[2 * round] = chunk[0] << 24 | chunk[2] << 16 | chunk[4] << 8 | chunk[6];
        out[2 * round + 1] = chunk[7] << 24 | chunk[1] << 16 | chunk[3] << 8 | chunk[5];
    }
}

// Padded length of an input: with always = true a whole block is added to aligned input.
inline int PaddedLength(int length, bool always)
{
    // Length 5 gives 8 either way; length 8 gives 16 with always and 8 without; length 0 gives 8
    // or 0.
    if (always || length % 8 != 0)
        return (length / 8 + 1) * 8;
    return length;
}

// Block i of the padded input: the data itself, or the last partial block with 80 00.. in tmp.
inline const uint8_t *PaddedBlock(const uint8_t *data, int length, int offset, uint8_t *tmp)
{
    // Whole blocks are used in place without a copy. Otherwise the result points into tmp, which
    // the next partial block overwrites.
    if (offset + 8 <= length)
        return data + offset;
    std::memset(tmp, 0, 8);
    // Between 0 and 7, because callers stop at the padded length. With length 13 and offset 8 the
    // block is five data bytes, 80, 00, 00. When aligned input gets an extra block, offset equals
    // length, rest is 0 and data is not read, so it may be null for empty input.
    int rest = length - offset;
    if (rest > 0)
        std::memcpy(tmp, data + offset, size_t(rest));
    tmp[rest] = 0x80;
    return tmp;
}

bool BadBuffers(const void *a, const void *b, int length)
{
    // Null pointers are accepted for zero length only, so empty input needs no buffer.
    return length < 0 || (length > 0 && (a == nullptr || b == nullptr));
}

} // namespace

namespace {

// The operations over computed round keys (k1, k2: the schedules of K1 and K2); the callers have
// checked the key. Shared by DES, which computes the schedules per call, and DesKey, which keeps
// them.

void SingleBlock(int direction, const uint32_t *k1, const uint8_t *in, uint8_t *out)
{
    // A null buffer makes the call a silent no-op, as there is no result code.
    if (in == nullptr || out == nullptr)
        return;
    // Both halves are loaded before anything is stored, so in and out may be the same buffer.
    uint32_t l = Load32(in);
    uint32_t r = Load32(in + 4);
    InitialPermutation(l, r);
    // Only the value 1 decrypts here; any other direction encrypts. TripleBlock differs: it
    // decrypts for any non-zero value.
    if (direction == 1)
        DesCore<true>(l, r, k1);
    else
        DesCore<false>(l, r, k1);
    FinalPermutation(l, r);
    Store32(out, l);
    Store32(out + 4, r);
}

void TripleBlock(int decrypt, const uint32_t *k1, const uint32_t *k2, const uint8_t *in,
                 uint8_t *out)
{
    if (in == nullptr || out == nullptr)
        return;
    uint32_t l = Load32(in);
    uint32_t r = Load32(in + 4);
    InitialPermutation(l, r);
    if (decrypt != 0)
        TripleCore<true>(l, r, k1, k2);
    else
        TripleCore<false>(l, r, k1, k2);
    FinalPermutation(l, r);
    Store32(out, l);
    Store32(out + 4, r);
}

bool EcbRefused(const uint8_t *data, int length, uint8_t *out, int *outLength)
{
    // The sign of length is checked before PaddedLength uses it.
    if (outLength == nullptr || BadBuffers(data, out, length))
        return true;
    const int padded = PaddedLength(length, false);
    // The limit applies to the padded length, so an unaligned input just below it can still be
    // refused.
    return padded > DES::kMaxDataLength || (padded > 0 && out == nullptr);
}

void EcbBlocks(int decrypt, const uint32_t *k1, const uint32_t *k2, const uint8_t *data, int length,
               uint8_t *out, int *outLength)
{
    // The output takes this many bytes, up to 7 more than length. Unaligned input is padded when
    // decrypting as well as when encrypting.
    const int padded = PaddedLength(length, false);
    uint8_t tmp[8];
    for (int off = 0; off < padded; off += 8) {
        const uint8_t *block = PaddedBlock(data, length, off, tmp);
        uint32_t l = Load32(block);
        uint32_t r = Load32(block + 4);
        InitialPermutation(l, r);
        if (decrypt != 0)
            TripleCore<true>(l, r, k1, k2);
        else
            TripleCore<false>(l, r, k1, k2);
        FinalPermutation(l, r);
        Store32(out + off, l);
        Store32(out + off + 4, r);
    }
    *outLength = padded;
}

// Triple-DES CBC encryption of the padded input; the last cipher block is left in chain.
void CbcEncryptBlocks(const uint32_t *k1, const uint32_t *k2, const uint8_t *iv,
                      const uint8_t *data, int length, int padded, uint8_t *out, uint8_t *chain)
{
    // The IV plays the part of the cipher block before the first. With padded = 0 the loop does
    // not run and chain receives the IV itself.
    uint32_t cl = Load32(iv);
    uint32_t cr = Load32(iv + 4);
    uint8_t tmp[8];
    for (int off = 0; off < padded; off += 8) {
        const uint8_t *block = PaddedBlock(data, length, off, tmp);
        uint32_t l = Load32(block) ^ cl;
        uint32_t r = Load32(block + 4) ^ cr;
        InitialPermutation(l, r);
        TripleCore<false>(l, r, k1, k2);
        FinalPermutation(l, r);
        cl = l;
        cr = r;
        // CbcMacImpl passes a null out because it needs only the last block.
        if (out != nullptr) {
            Store32(out + off, l);
            Store32(out + off + 4, r);
        }
    }
    Store32(chain, cl);
    Store32(chain + 4, cr);
}

int CbcEncryptPadImpl(const uint32_t *k1, const uint32_t *k2, const uint8_t *iv,
                      const uint8_t *data, int length, uint8_t *out)
{
    // out is required even for empty input, since the padding alone fills one block.
    if (iv == nullptr || out == nullptr || BadBuffers(data, out, length))
        return -1;
    // The caller gets no length back: out must hold (length / 8 + 1) * 8 bytes, for example 24 for
    // 16 bytes of data.
    const int padded = PaddedLength(length, true);
    if (padded > DES::kMaxDataLength)
        return -1;
    uint8_t chain[8];
    CbcEncryptBlocks(k1, k2, iv, data, length, padded, out, chain);
    return 0;
}

int CbcEncryptImpl(const uint32_t *k1, const uint32_t *k2, const uint8_t *iv, const uint8_t *data,
                   int length, uint8_t *out)
{
    if (iv == nullptr || BadBuffers(data, out, length))
        return -1;
    // Aligned input stays unpadded, so the output is as long as the data. Empty input succeeds and
    // writes nothing.
    const int padded = PaddedLength(length, false);
    if (padded > DES::kMaxDataLength || (padded > 0 && out == nullptr))
        return -1;
    uint8_t chain[8];
    CbcEncryptBlocks(k1, k2, iv, data, length, padded, out, chain);
    return 0;
}

bool CbcDecryptRefused(const uint8_t *iv, const uint8_t *data, int length, uint8_t *out)
{
    // Decryption adds no padding, so a length that is not a multiple of 8 is refused.
    return iv == nullptr || BadBuffers(data, out, length) || length % 8 != 0;
}

void CbcDecryptBlocks(const uint32_t *k1, const uint32_t *k2, const uint8_t *iv,
                      const uint8_t *data, int length, uint8_t *out)
{
    uint32_t cl = Load32(iv);
    uint32_t cr = Load32(iv + 4);
    for (int off = 0; off < length; off += 8) {
        // The cipher block is kept in nl and nr because it chains into the next block, and the
        // store below would destroy it when out is the same buffer as data.
        const uint32_t nl = Load32(data + off);
        const uint32_t nr = Load32(data + off + 4);
        uint32_t l = nl;
        uint32_t r = nr;
        InitialPermutation(l, r);
        TripleCore<true>(l, r, k1, k2);
        FinalPermutation(l, r);
        Store32(out + off, l ^ cl);
        Store32(out + off + 4, r ^ cr);
        cl = nl;
        cr = nr;
    }
}

// *outLength := index of the last 0x80 of a deciphered text (see CbcDecryptUnpad).
void UnpadLength(const uint8_t *out, int length, int *outLength)
{
    // Empty text is reported as -1, which keeps it apart from a result of 0.
    if (length == 0) {
        *outLength = -1;
        return;
    }
    *outLength = 0;
    // The scan runs backwards and stops before index 0, as 0 is already the result. So 0 stands
    // both for a marker in the first byte and for no marker at all. A block of 41 42 80 and five
    // zeros gives 2.
    for (int i = length - 1; i >= 1; --i) {
        if (out[i] == 0x80) {
            *outLength = i;
            break;
        }
    }
}

int RetailMacImpl(const uint32_t *k1, const uint32_t *k2, const uint8_t *data, int length,
                  const uint8_t *iv, uint8_t *out)
{
    if (iv == nullptr || out == nullptr || BadBuffers(data, out, length))
        return -1;
    // Padding is added even to aligned data, so at least one block is processed, also for empty
    // input.
    const int padded = PaddedLength(length, true);
    uint32_t cl = Load32(iv);
    uint32_t cr = Load32(iv + 4);
    uint8_t tmp[8];
    for (int off = 0; off < padded; off += 8) {
        const uint8_t *block = PaddedBlock(data, length, off, tmp);
        uint32_t l = Load32(block) ^ cl;
        uint32_t r = Load32(block + 4) ^ cr;
        InitialPermutation(l, r);
        // Each block costs only one DES under K1; the second key comes in after the loop.
        DesCore<false>(l, r, k1);
        FinalPermutation(l, r);
        cl = l;
        cr = r;
    }
    // The last chaining value is deciphered under K2 and enciphered again under K1. One initial
    // and one final permutation enclose both steps, since the pair between them would cancel. With
    // K1 equal to K2 the two steps cancel and leave a single-DES CBC MAC.
    InitialPermutation(cl, cr);
    DesCore<true>(cl, cr, k2);
    DesCore<false>(cl, cr, k1);
    FinalPermutation(cl, cr);
    Store32(out, cl);
    Store32(out + 4, cr);
    return 0;
}

int CbcMacImpl(const uint32_t *k1, const uint32_t *k2, const uint8_t *data, int length,
               const uint8_t *iv, uint8_t *out)
{
    if (iv == nullptr || out == nullptr || BadBuffers(data, out, length))
        return -1;
    // Aligned data is not padded here, unlike in RetailMacImpl. Empty data gives no blocks, so the
    // result is then a copy of the IV.
    const int padded = PaddedLength(length, false);
    if (padded > DES::kMaxDataLength)
        return -1;
    uint8_t chain[8];
    CbcEncryptBlocks(k1, k2, iv, data, length, padded, nullptr, chain);
    std::memcpy(out, chain, 8);
    return 0;
}

} // namespace

DES::~DES()
{
    // m_keys holds the schedules of the latest call until this point.
    SecureWipe(m_keys, sizeof(m_keys));
}

void DES::Des(int direction, const uint8_t *key, const uint8_t *in, uint8_t *out)
{
    if (key == nullptr || in == nullptr || out == nullptr)
        return;
    // Only slot 0 is replaced; slot 1 keeps whatever an earlier triple-DES call put there.
    MakeSchedule(key, m_keys[0].k);
    SingleBlock(direction, m_keys[0].k, in, out);
}

void DES::TripleDes(int decrypt, const uint8_t *key, const uint8_t *in, uint8_t *out)
{
    if (key == nullptr || in == nullptr || out == nullptr)
        return;
    MakeSchedule(key, m_keys[0].k);
    // The key is 16 bytes: K1 in the first 8 and K2 in the rest.
    MakeSchedule(key + 8, m_keys[1].k);
    TripleBlock(decrypt, m_keys[0].k, m_keys[1].k, in, out);
}

int DES::EcbCrypt(int decrypt, const uint8_t *key, const uint8_t *data, int length, uint8_t *out,
                  int *outLength)
{
    // Checking the arguments first means a refused call leaves the schedules in m_keys as they
    // were.
    if (key == nullptr || EcbRefused(data, length, out, outLength))
        return -1;
    MakeSchedule(key, m_keys[0].k);
    MakeSchedule(key + 8, m_keys[1].k);
    EcbBlocks(decrypt, m_keys[0].k, m_keys[1].k, data, length, out, outLength);
    return 0;
}

int DES::CbcEncryptPad(const uint8_t *key, const uint8_t *iv, const uint8_t *data, int length,
                       uint8_t *out)
{
    if (key == nullptr)
        return -1;
    MakeSchedule(key, m_keys[0].k);
    MakeSchedule(key + 8, m_keys[1].k);
    return CbcEncryptPadImpl(m_keys[0].k, m_keys[1].k, iv, data, length, out);
}

int DES::CbcEncrypt(const uint8_t *key, const uint8_t *iv, const uint8_t *data, int length,
                    uint8_t *out)
{
    if (key == nullptr)
        return -1;
    MakeSchedule(key, m_keys[0].k);
    MakeSchedule(key + 8, m_keys[1].k);
    return CbcEncryptImpl(m_keys[0].k, m_keys[1].k, iv, data, length, out);
}

int DES::CbcDecrypt(const uint8_t *key, const uint8_t *iv, const uint8_t *data, int length,
                    uint8_t *out)
{
    if (key == nullptr || CbcDecryptRefused(iv, data, length, out))
        return -1;
    MakeSchedule(key, m_keys[0].k);
    MakeSchedule(key + 8, m_keys[1].k);
    CbcDecryptBlocks(m_keys[0].k, m_keys[1].k, iv, data, length, out);
    return 0;
}

int DES::CbcCrypt(int mode, const uint8_t *key, const uint8_t *iv, const uint8_t *data, int length,
                  uint8_t *out)
{
    if (mode == 0)
        return CbcEncrypt(key, iv, data, length, out) == 0 ? 0 : -1;
    if (mode == 1)
        return CbcDecrypt(key, iv, data, length, out);
    return 0;
}

int DES::CbcDecryptUnpad(const uint8_t *key, const uint8_t *iv, const uint8_t *data, int length,
                         uint8_t *out, int *outLength)
{
    // UnpadLength must run after the decryption because it searches the plain text in out. The
    // whole text stays in out, and the caller cuts it at *outLength; a refused call leaves
    // *outLength unchanged.
    if (outLength == nullptr || CbcDecrypt(key, iv, data, length, out) != 0)
        return -1;
    UnpadLength(out, length, outLength);
    return 0;
}

int DES::RetailMac(const uint8_t *key, const uint8_t *data, int length, const uint8_t *iv,
                   uint8_t *out)
{
    if (key == nullptr || iv == nullptr || out == nullptr || BadBuffers(data, out, length))
        return -1;
    MakeSchedule(key, m_keys[0].k);
    MakeSchedule(key + 8, m_keys[1].k);
    return RetailMacImpl(m_keys[0].k, m_keys[1].k, data, length, iv, out);
}

int DES::CbcMac(const uint8_t *key, const uint8_t *data, int length, const uint8_t *iv,
                uint8_t *out)
{
    if (key == nullptr)
        return -1;
    MakeSchedule(key, m_keys[0].k);
    MakeSchedule(key + 8, m_keys[1].k);
    return CbcMacImpl(m_keys[0].k, m_keys[1].k, data, length, iv, out);
}

std::vector<uint8_t> DES::EcbCrypt(int decrypt, std::span<const uint8_t> key,
                                   std::span<const uint8_t> data)
{
    // The sizes are checked before the conversion to int below. A key longer than 16 bytes is
    // accepted and its tail ignored.
    if (key.size() < 16 || data.size() > size_t(kMaxDataLength))
        return {};
    // Padding adds at most 7 bytes, so 8 extra always suffice and also keep out.data() non-null
    // for empty data. The vector is cut to the real length afterwards.
    std::vector<uint8_t> out(data.size() + 8);
    int outLength = 0;
    if (EcbCrypt(decrypt, key.data(), data.data(), int(data.size()), out.data(), &outLength) != 0)
        return {};
    out.resize(size_t(outLength));
    return out;
}

std::vector<uint8_t> DES::CbcCrypt(int mode, std::span<const uint8_t> key,
                                   std::span<const uint8_t> iv, std::span<const uint8_t> data)
{
    // The pointer version returns 0 for other modes without writing out, so without this mode
    // check the caller would receive a vector of zeros as a result.
    if (key.size() < 16 || iv.size() < 8 || data.size() > size_t(kMaxDataLength) ||
        (mode != 0 && mode != 1))
        return {};
    std::vector<uint8_t> out(data.size() + 8);
    if (CbcCrypt(mode, key.data(), iv.data(), data.data(), int(data.size()), out.data()) != 0)
        return {};
    // Encryption rounds up to whole blocks, so 13 bytes give 16, in agreement with PaddedLength.
    // Decrypted text keeps the input size, with any padding still attached.
    out.resize(mode == 0 ? (data.size() + 7) / 8 * 8 : data.size());
    return out;
}

std::vector<uint8_t> DES::RetailMac(std::span<const uint8_t> key, std::span<const uint8_t> data,
                                    std::span<const uint8_t> iv)
{
    // At this limit the padded length is 0x7ffffff8, which still fits in an int.
    if (key.size() < 16 || iv.size() < 8 || data.size() > 0x7ffffff0u)
        return {};
    std::vector<uint8_t> out(8);
    if (RetailMac(key.data(), data.data(), int(data.size()), iv.data(), out.data()) != 0)
        return {};
    return out;
}

std::vector<uint8_t> DES::CbcMac(std::span<const uint8_t> key, std::span<const uint8_t> data,
                                 std::span<const uint8_t> iv)
{
    if (key.size() < 16 || iv.size() < 8 || data.size() > size_t(kMaxDataLength))
        return {};
    std::vector<uint8_t> out(8);
    if (CbcMac(key.data(), data.data(), int(data.size()), iv.data(), out.data()) != 0)
        return {};
    return out;
}

DesKey::DesKey(const uint8_t *key)
{
    // With a null key the object stays without a key, and its operations refuse or do nothing
    // until SetKey succeeds.
    SetKey(key);
}

DesKey::~DesKey()
{
    Clear();
}

void DesKey::SetKey(const uint8_t *key)
{
    // The old key goes first, so a null argument leaves no key behind rather than the previous
    // one.
    Clear();
    if (key == nullptr)
        return;
    std::memcpy(m_key, key, sizeof m_key);
    MakeSchedule(key, m_k1);
    MakeSchedule(key + 8, m_k2);
    // Set last, once the key copy and both schedules are in place, because the operations test
    // only this flag.
    m_set = true;
}

void DesKey::Clear()
{
    m_set = false;
    SecureWipe(m_key, sizeof m_key);
    SecureWipe(m_k1, sizeof m_k1);
    SecureWipe(m_k2, sizeof m_k2);
}

bool DesKey::Holds(const uint8_t *key) const
{
    // This compares the raw key bytes. Two keys that differ only in the bits kPC1 leaves out count
    // as different here, although their schedules are equal.
    return m_set && key != nullptr && ConstantTimeEqual(m_key, key, sizeof m_key);
}

void DesKey::Des(int direction, const uint8_t *in, uint8_t *out) const
{
    // Uses only the K1 half of the key. Without a key, out is left untouched and the caller gets
    // no signal.
    if (m_set)
        SingleBlock(direction, m_k1, in, out);
}

void DesKey::TripleDes(int decrypt, const uint8_t *in, uint8_t *out) const
{
    if (m_set)
        TripleBlock(decrypt, m_k1, m_k2, in, out);
}

int DesKey::EcbCrypt(int decrypt, const uint8_t *data, int length, uint8_t *out,
                     int *outLength) const
{
    // m_set is tested first, so without a key neither out nor *outLength is written.
    if (!m_set || EcbRefused(data, length, out, outLength))
        return -1;
    EcbBlocks(decrypt, m_k1, m_k2, data, length, out, outLength);
    return 0;
}

int DesKey::CbcEncryptPad(const uint8_t *iv, const uint8_t *data, int length, uint8_t *out) const
{
    return m_set ? CbcEncryptPadImpl(m_k1, m_k2, iv, data, length, out) : -1;
}

int DesKey::CbcEncrypt(const uint8_t *iv, const uint8_t *data, int length, uint8_t *out) const
{
    return m_set ? CbcEncryptImpl(m_k1, m_k2, iv, data, length, out) : -1;
}

int DesKey::CbcDecrypt(const uint8_t *iv, const uint8_t *data, int length, uint8_t *out) const
{
    if (!m_set || CbcDecryptRefused(iv, data, length, out))
        return -1;
    CbcDecryptBlocks(m_k1, m_k2, iv, data, length, out);
    return 0;
}

int DesKey::CbcDecryptUnpad(const uint8_t *iv, const uint8_t *data, int length, uint8_t *out,
                            int *outLength) const
{
    // A missing key is caught inside CbcDecrypt, so it needs no test of its own here.
    if (outLength == nullptr || CbcDecrypt(iv, data, length, out) != 0)
        return -1;
    UnpadLength(out, length, outLength);
    return 0;
}

int DesKey::RetailMac(const uint8_t *data, int length, const uint8_t *iv, uint8_t *out) const
{
    return m_set ? RetailMacImpl(m_k1, m_k2, data, length, iv, out) : -1;
}

int DesKey::CbcMac(const uint8_t *data, int length, const uint8_t *iv, uint8_t *out) const
{
    return m_set ? CbcMacImpl(m_k1, m_k2, data, length, iv, out) : -1;
}
