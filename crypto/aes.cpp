#include "crypto/aes.h"

#include "util/secure.h"

#include <array>
#include <climits>
#include <cstring>

// Table-driven AES: each round is sixteen lookups in four 256-word tables that combine SubBytes,
// ShiftRows and MixColumns (and their inverses for decryption, with the round keys of the
// equivalent inverse cipher). The tables are computed at compile time from GF(2^8) arithmetic.

namespace {

constexpr uint8_t Xtime(uint8_t x)
{
    return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1b : 0x00));
}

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
        for (int e = 254; e != 0; e >>= 1) {
            if (e & 1)
                inv = GfMul(inv, power);
            power = GfMul(power, power);
        }
        uint8_t b = inv;
        uint8_t r = b;
        for (int i = 1; i <= 4; ++i) {
            b = uint8_t((b << 1) | (b >> 7));
            r ^= b;
        }
        s[size_t(x)] = uint8_t(r ^ 0x63);
    }
    return s;
}

constexpr auto kSBox = MakeSBox();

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
    return n == 0 ? x : (x >> n) | (x << (32 - n));
}

using Table = std::array<std::array<uint32_t, 256>, 4>;

constexpr Table MakeEncTables()
{
    Table t{};
    for (int x = 0; x < 256; ++x) {
        uint8_t s = kSBox[size_t(x)];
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

// One full round from (s0..s3) into (t0..t3) with the round key at rk[4 * r].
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

[[gnu::always_inline]] inline void EncryptWords(const uint32_t *rk, int nr, uint32_t &w0,
                                                uint32_t &w1, uint32_t &w2, uint32_t &w3)
{
    const auto &T0 = kTe[0];
    const auto &T1 = kTe[1];
    const auto &T2 = kTe[2];
    const auto &T3 = kTe[3];
    uint32_t s0 = w0 ^ rk[0];
    uint32_t s1 = w1 ^ rk[1];
    uint32_t s2 = w2 ^ rk[2];
    uint32_t s3 = w3 ^ rk[3];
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
    if (nr > 10) {
        AES_ENC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, 10);
        AES_ENC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, 11);
        if (nr > 12) {
            AES_ENC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, 12);
            AES_ENC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, 13);
        }
    }
    rk += 4 * nr;
    w0 = (uint32_t(kSBox[t0 >> 24]) << 24 | uint32_t(kSBox[(t1 >> 16) & 0xff]) << 16 |
          uint32_t(kSBox[(t2 >> 8) & 0xff]) << 8 | uint32_t(kSBox[t3 & 0xff])) ^
         rk[0];
    w1 = (uint32_t(kSBox[t1 >> 24]) << 24 | uint32_t(kSBox[(t2 >> 16) & 0xff]) << 16 |
          uint32_t(kSBox[(t3 >> 8) & 0xff]) << 8 | uint32_t(kSBox[t0 & 0xff])) ^
         rk[1];
    w2 = (uint32_t(kSBox[t2 >> 24]) << 24 | uint32_t(kSBox[(t3 >> 16) & 0xff]) << 16 |
          uint32_t(kSBox[(t0 >> 8) & 0xff]) << 8 | uint32_t(kSBox[t1 & 0xff])) ^
         rk[2];
    w3 = (uint32_t(kSBox[t3 >> 24]) << 24 | uint32_t(kSBox[(t0 >> 16) & 0xff]) << 16 |
          uint32_t(kSBox[(t1 >> 8) & 0xff]) << 8 | uint32_t(kSBox[t2 & 0xff])) ^
         rk[3];
}

[[gnu::always_inline]] inline void DecryptWords(const uint32_t *rk, int nr, uint32_t &w0,
                                                uint32_t &w1, uint32_t &w2, uint32_t &w3)
{
    const auto &T0 = kTd[0];
    const auto &T1 = kTd[1];
    const auto &T2 = kTd[2];
    const auto &T3 = kTd[3];
    uint32_t s0 = w0 ^ rk[0];
    uint32_t s1 = w1 ^ rk[1];
    uint32_t s2 = w2 ^ rk[2];
    uint32_t s3 = w3 ^ rk[3];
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
    if (nr > 10) {
        AES_DEC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, 10);
        AES_DEC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, 11);
        if (nr > 12) {
            AES_DEC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, 12);
            AES_DEC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, 13);
        }
    }
    rk += 4 * nr;
    w0 = (uint32_t(kInvSBox[t0 >> 24]) << 24 | uint32_t(kInvSBox[(t3 >> 16) & 0xff]) << 16 |
          uint32_t(kInvSBox[(t2 >> 8) & 0xff]) << 8 | uint32_t(kInvSBox[t1 & 0xff])) ^
         rk[0];
    w1 = (uint32_t(kInvSBox[t1 >> 24]) << 24 | uint32_t(kInvSBox[(t0 >> 16) & 0xff]) << 16 |
          uint32_t(kInvSBox[(t3 >> 8) & 0xff]) << 8 | uint32_t(kInvSBox[t2 & 0xff])) ^
         rk[1];
    w2 = (uint32_t(kInvSBox[t2 >> 24]) << 24 | uint32_t(kInvSBox[(t1 >> 16) & 0xff]) << 16 |
          uint32_t(kInvSBox[(t0 >> 8) & 0xff]) << 8 | uint32_t(kInvSBox[t3 & 0xff])) ^
         rk[2];
    w3 = (uint32_t(kInvSBox[t3 >> 24]) << 24 | uint32_t(kInvSBox[(t2 >> 16) & 0xff]) << 16 |
          uint32_t(kInvSBox[(t1 >> 8) & 0xff]) << 8 | uint32_t(kInvSBox[t0 & 0xff])) ^
         rk[3];
}

#undef AES_ENC_ROUND
#undef AES_DEC_ROUND

struct Block
{
    uint32_t w0, w1, w2, w3;
};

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

[[gnu::always_inline]] inline void Encrypt(const uint32_t *rk, int nr, Block &b)
{
    EncryptWords(rk, nr, b.w0, b.w1, b.w2, b.w3);
}

[[gnu::always_inline]] inline void Decrypt(const uint32_t *rk, int nr, Block &b)
{
    DecryptWords(rk, nr, b.w0, b.w1, b.w2, b.w3);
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
    if (padMode == 0)
        return (length / 16 + 1) * 16;
    return (length + 15) / 16 * 16;
}

// Block at offset of the padded input: the data, or the last partial block completed in tmp.
inline const uint8_t *PaddedBlock(const uint8_t *data, int length, int offset, int padMode,
                                  uint8_t *tmp)
{
    if (offset + 16 <= length)
        return data + offset;
    std::memset(tmp, 0, 16);
    int rest = length - offset;
    if (rest > 0)
        std::memcpy(tmp, data + offset, size_t(rest));
    if (padMode == 0 || padMode == 1)
        tmp[rest] = 0x80;
    return tmp;
}

int UnpaddedLength(const uint8_t *plain, int length, int padMode)
{
    if (padMode != 0)
        return length;
    if (length == 0)
        return -1;
    for (int i = length - 1; i >= 1; --i) {
        if (plain[i] == 0x80)
            return i;
    }
    return 0;
}

} // namespace

AES::AES(const uint8_t *key, int keyLength)
{
    Expand(key, keyLength);
}

AES::AES(std::span<const uint8_t> key)
{
    Expand(key.data(), key.size() > 32 ? 0 : int(key.size()));
}

AES::~AES()
{
    SecureWipe(m_key, sizeof(m_key));
    SecureWipe(m_enc, sizeof(m_enc));
    SecureWipe(m_dec, sizeof(m_dec));
}

void AES::Expand(const uint8_t *key, int keyLength)
{
    if (key == nullptr || (keyLength != 16 && keyLength != 24 && keyLength != 32))
        return;
    m_nk = keyLength / 4;
    m_nr = m_nk + 6;
    std::memcpy(m_key, key, size_t(keyLength));
    const int total = m_nb * (m_nr + 1);
    for (int i = 0; i < m_nk; ++i)
        m_enc[i] = Load32(key + 4 * i);
    uint32_t rcon = 0x01;
    for (int i = m_nk; i < total; ++i) {
        uint32_t temp = m_enc[i - 1];
        if (i % m_nk == 0) {
            temp = SubWord((temp << 8) | (temp >> 24)) ^ (rcon << 24);
            rcon = Xtime(uint8_t(rcon));
        } else if (m_nk > 6 && i % m_nk == 4) {
            temp = SubWord(temp);
        }
        m_enc[i] = m_enc[i - m_nk] ^ temp;
    }
    // Equivalent inverse cipher: round keys in reverse order, InvMixColumns on the inner ones.
    for (int round = 0; round <= m_nr; ++round) {
        for (int c = 0; c < 4; ++c) {
            uint32_t w = m_enc[4 * (m_nr - round) + c];
            if (round != 0 && round != m_nr) {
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
    Block b = LoadBlock(in);
    Encrypt(m_enc, m_nr, b);
    StoreBlock(out, b);
}

void AES::DecryptBlock(const uint8_t *in, uint8_t *out) const
{
    if (!IsValid())
        return;
    Block b = LoadBlock(in);
    Decrypt(m_dec, m_nr, b);
    StoreBlock(out, b);
}

int AES::CbcCrypt(int decrypt, const uint8_t *data, int length, const uint8_t *iv, int padMode,
                  uint8_t *out, int *outLength) const
{
    if (!IsValid() || iv == nullptr || out == nullptr || outLength == nullptr || length < 0 ||
        length > INT_MAX - 32 || (length > 0 && data == nullptr))
        return -1;
    Block chain = LoadBlock(iv);
    if (decrypt == 0) {
        const int padded = PaddedLength(length, padMode);
        uint8_t tmp[16];
        for (int off = 0; off < padded; off += 16) {
            Xor(chain, LoadBlock(PaddedBlock(data, length, off, padMode, tmp)));
            Encrypt(m_enc, m_nr, chain);
            StoreBlock(out + off, chain);
        }
        *outLength = padded;
        return 0;
    }
    const int whole = length / 16 * 16;
    for (int off = 0; off < whole; off += 16) {
        const Block cipher = LoadBlock(data + off);
        Block b = cipher;
        Decrypt(m_dec, m_nr, b);
        Xor(b, chain);
        chain = cipher;
        StoreBlock(out + off, b);
    }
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
        const int padded = PaddedLength(length, padMode);
        uint8_t tmp[16];
        for (int off = 0; off < padded; off += 16) {
            Block b = LoadBlock(PaddedBlock(data, length, off, padMode, tmp));
            Encrypt(m_enc, m_nr, b);
            StoreBlock(out + off, b);
        }
        *outLength = padded;
        return 0;
    }
    const int whole = length / 16 * 16;
    for (int off = 0; off < whole; off += 16) {
        Block b = LoadBlock(data + off);
        Decrypt(m_dec, m_nr, b);
        StoreBlock(out + off, b);
    }
    *outLength = UnpaddedLength(out, whole, padMode);
    return 0;
}

std::vector<uint8_t> AES::CbcCrypt(int decrypt, std::span<const uint8_t> data,
                                   std::span<const uint8_t> iv, int padMode) const
{
    if (iv.size() < 16 || data.size() > size_t(INT_MAX - 32))
        return {};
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
