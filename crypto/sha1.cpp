#include "crypto/sha1.h"

#include <cstring>

// Context handling follows the RFC 3174 reference behaviour (codes, corrupted state, result taken
// once); the compression works on whole 64-byte blocks straight from the caller's buffer when the
// context holds no partial block.

namespace {

inline uint32_t Rotl(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

inline uint32_t Load32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// One 64-byte block into the five hash words.
void SHA1ProcessBlock(uint32_t *h, const uint8_t *block)
{
    uint32_t w[16];
    for (int t = 0; t < 16; ++t)
        w[t] = Load32(block + 4 * t);
    uint32_t a = h[0];
    uint32_t b = h[1];
    uint32_t c = h[2];
    uint32_t d = h[3];
    uint32_t e = h[4];

#define SHA1_W(t)                                                                                  \
    (w[(t)&15] = Rotl(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t)&15], 1))
#define SHA1_STEP(f, k, wt)                                                                        \
    do {                                                                                           \
        uint32_t tmp = Rotl(a, 5) + (f) + e + (k) + (wt);                                          \
        e = d;                                                                                     \
        d = c;                                                                                     \
        c = Rotl(b, 30);                                                                           \
        b = a;                                                                                     \
        a = tmp;                                                                                   \
    } while (0)
#define F1 (d ^ (b & (c ^ d)))
#define F2 (b ^ c ^ d)
#define F3 ((b & c) | (d & (b | c)))

    for (int t = 0; t < 16; ++t)
        SHA1_STEP(F1, 0x5A827999u, w[t]);
    for (int t = 16; t < 20; ++t)
        SHA1_STEP(F1, 0x5A827999u, SHA1_W(t));
    for (int t = 20; t < 40; ++t)
        SHA1_STEP(F2, 0x6ED9EBA1u, SHA1_W(t));
    for (int t = 40; t < 60; ++t)
        SHA1_STEP(F3, 0x8F1BBCDCu, SHA1_W(t));
    for (int t = 60; t < 80; ++t)
        SHA1_STEP(F2, 0xCA62C1D6u, SHA1_W(t));

#undef F1
#undef F2
#undef F3
#undef SHA1_STEP
#undef SHA1_W

    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

void SHA1ProcessMessageBlock(SHA1Context *context)
{
    SHA1ProcessBlock(context->Intermediate_Hash, context->Message_Block);
    context->Message_Block_Index = 0;
}

// Adds bits to the 64-bit length; false when it overflows.
bool AddLength(SHA1Context *context, uint64_t bytes)
{
    uint64_t length = (uint64_t(context->Length_High) << 32 | context->Length_Low);
    const uint64_t bits = bytes << 3;
    if ((bytes >> 61) != 0 || length + bits < length)
        return false;
    length += bits;
    context->Length_Low = uint32_t(length);
    context->Length_High = uint32_t(length >> 32);
    return true;
}

void SHA1PadMessage(SHA1Context *context)
{
    int index = context->Message_Block_Index;
    context->Message_Block[index++] = 0x80;
    if (index > 56) {
        std::memset(context->Message_Block + index, 0, size_t(64 - index));
        SHA1ProcessMessageBlock(context);
        index = 0;
    }
    std::memset(context->Message_Block + index, 0, size_t(56 - index));
    const uint32_t hi = context->Length_High;
    const uint32_t lo = context->Length_Low;
    for (int i = 0; i < 4; ++i) {
        context->Message_Block[56 + i] = uint8_t(hi >> (24 - 8 * i));
        context->Message_Block[60 + i] = uint8_t(lo >> (24 - 8 * i));
    }
    SHA1ProcessMessageBlock(context);
}

} // namespace

int SHA1Reset(SHA1Context *context)
{
    if (context == nullptr)
        return shaNull;
    context->Length_Low = 0;
    context->Length_High = 0;
    context->Message_Block_Index = 0;
    context->Intermediate_Hash[0] = 0x67452301u;
    context->Intermediate_Hash[1] = 0xEFCDAB89u;
    context->Intermediate_Hash[2] = 0x98BADCFEu;
    context->Intermediate_Hash[3] = 0x10325476u;
    context->Intermediate_Hash[4] = 0xC3D2E1F0u;
    std::memset(context->Message_Block, 0, sizeof(context->Message_Block));
    context->Computed = 0;
    context->Corrupted = 0;
    return shaSuccess;
}

int SHA1Input(SHA1Context *context, const uint8_t *message_array, unsigned int length)
{
    if (length == 0)
        return shaSuccess;
    if (context == nullptr || message_array == nullptr)
        return shaNull;
    if (context->Computed) {
        context->Corrupted = shaStateError;
        return shaStateError;
    }
    if (context->Corrupted)
        return context->Corrupted;
    if (context->Message_Block_Index < 0 || context->Message_Block_Index >= 64)
        return shaStateError; // not a context this code produced
    if (!AddLength(context, length)) {
        context->Corrupted = 1;
        return context->Corrupted;
    }
    size_t rest = length;
    const uint8_t *p = message_array;
    if (context->Message_Block_Index > 0) {
        size_t take = 64 - size_t(context->Message_Block_Index);
        if (take > rest)
            take = rest;
        std::memcpy(context->Message_Block + context->Message_Block_Index, p, take);
        context->Message_Block_Index = int16_t(context->Message_Block_Index + int(take));
        p += take;
        rest -= take;
        if (context->Message_Block_Index < 64)
            return shaSuccess;
        SHA1ProcessMessageBlock(context);
    }
    while (rest >= 64) {
        SHA1ProcessBlock(context->Intermediate_Hash, p);
        p += 64;
        rest -= 64;
    }
    std::memcpy(context->Message_Block, p, rest);
    context->Message_Block_Index = int16_t(rest);
    return shaSuccess;
}

int SHA1Result(SHA1Context *context, uint8_t Message_Digest[SHA1HashSize])
{
    if (context == nullptr || Message_Digest == nullptr)
        return shaNull;
    if (context->Corrupted)
        return context->Corrupted;
    if (!context->Computed) {
        SHA1PadMessage(context);
        std::memset(context->Message_Block, 0, sizeof(context->Message_Block));
        context->Length_Low = 0;
        context->Length_High = 0;
        context->Computed = 1;
    }
    for (int i = 0; i < SHA1HashSize; ++i)
        Message_Digest[i] = uint8_t(context->Intermediate_Hash[i >> 2] >> (8 * (3 - (i & 3))));
    return shaSuccess;
}

int Sha1Digest(const uint8_t *bytes, int count, uint8_t *out)
{
    if (out == nullptr || count < 0 || (count > 0 && bytes == nullptr))
        return -1;
    SHA1Context context;
    if (SHA1Reset(&context) != shaSuccess ||
        SHA1Input(&context, bytes, unsigned(count)) != shaSuccess ||
        SHA1Result(&context, out) != shaSuccess)
        return -1;
    return 0;
}
