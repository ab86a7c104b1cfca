/*
 * Computes SHA-1 over input arriving in pieces of any size. The context carries the five chaining
 * words, the message length in bits and up to 63 bytes that do not yet fill a block; full blocks
 * go through the compression at once. SHA1Reset must come first, then the SHA1Input calls, then
 * SHA1Result, which pads once and closes the context to further input until the next reset.
 * Sha1Digest runs the whole sequence on a local context.
 */
#include "crypto/sha1.h"

#include <cstring>

// Context handling follows the RFC 3174 reference behaviour (codes, corrupted state, result taken
// once); the compression works on whole 64-byte blocks straight from the caller's buffer when the
// context holds no partial block.

namespace {

// n must be 1 to 31, since a shift by 32 is undefined; the steps use 1, 5 and 30.
inline uint32_t Rotl(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

inline uint32_t Load32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// One 64-byte block into the five hash words. The 80 steps are unrolled with the five working
// variables renamed from step to step instead of moved, and the schedule kept in a 16-word ring.
#define SHA1_F1(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA1_F2(b, c, d) ((b) ^ (c) ^ (d))
#define SHA1_F3(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))
// Adding 13, 8 and 2 modulo 16 is the same as going back 3, 8 and 14 words, and index t itself
// still holds the word from 16 steps ago. For t = 16 it mixes w[13], w[8], w[2] and w[0], then
// overwrites w[0], so words must be produced in rising order of t, each exactly once.
#define SHA1_SCHEDULE(t)                                                                           \
    (w[(t)&15] = Rotl(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t)&15], 1))
// The new a is built in e, and b is rotated only after f has read it. x must appear once in the
// body, because SHA1_SCHEDULE changes the ring each time it is evaluated.
#define SHA1_STEP(a, b, c, d, e, f, k, x)                                                          \
    do {                                                                                           \
        e += Rotl(a, 5) + f(b, c, d) + (k) + (x);                                                  \
        b = Rotl(b, 30);                                                                           \
    } while (0)
// Each step shifts the roles of the variables by one, so after five steps every name is back in
// its place and the groups can be chained.
#define SHA1_FIVE_LOAD(t, f, k)                                                                    \
    SHA1_STEP(a, b, c, d, e, f, k, w[(t)]);                                                        \
    SHA1_STEP(e, a, b, c, d, f, k, w[(t) + 1]);                                                    \
    SHA1_STEP(d, e, a, b, c, f, k, w[(t) + 2]);                                                    \
    SHA1_STEP(c, d, e, a, b, f, k, w[(t) + 3]);                                                    \
    SHA1_STEP(b, c, d, e, a, f, k, w[(t) + 4])
#define SHA1_FIVE(t, f, k)                                                                         \
    SHA1_STEP(a, b, c, d, e, f, k, SHA1_SCHEDULE(t));                                              \
    SHA1_STEP(e, a, b, c, d, f, k, SHA1_SCHEDULE((t) + 1));                                        \
    SHA1_STEP(d, e, a, b, c, f, k, SHA1_SCHEDULE((t) + 2));                                        \
    SHA1_STEP(c, d, e, a, b, f, k, SHA1_SCHEDULE((t) + 3));                                        \
    SHA1_STEP(b, c, d, e, a, f, k, SHA1_SCHEDULE((t) + 4))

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
    constexpr uint32_t k1 = 0x5A827999u, k2 = 0x6ED9EBA1u, k3 = 0x8F1BBCDCu, k4 = 0xCA62C1D6u;

    SHA1_FIVE_LOAD(0, SHA1_F1, k1);
    SHA1_FIVE_LOAD(5, SHA1_F1, k1);
    SHA1_FIVE_LOAD(10, SHA1_F1, k1);
    // Steps 15 to 19 are written out because this group straddles the switch from loaded words to
    // scheduled ones, which starts at 16.
    SHA1_STEP(a, b, c, d, e, SHA1_F1, k1, w[15]);
    SHA1_STEP(e, a, b, c, d, SHA1_F1, k1, SHA1_SCHEDULE(16));
    SHA1_STEP(d, e, a, b, c, SHA1_F1, k1, SHA1_SCHEDULE(17));
    SHA1_STEP(c, d, e, a, b, SHA1_F1, k1, SHA1_SCHEDULE(18));
    SHA1_STEP(b, c, d, e, a, SHA1_F1, k1, SHA1_SCHEDULE(19));
    SHA1_FIVE(20, SHA1_F2, k2);
    SHA1_FIVE(25, SHA1_F2, k2);
    SHA1_FIVE(30, SHA1_F2, k2);
    SHA1_FIVE(35, SHA1_F2, k2);
    SHA1_FIVE(40, SHA1_F3, k3);
    SHA1_FIVE(45, SHA1_F3, k3);
    SHA1_FIVE(50, SHA1_F3, k3);
    SHA1_FIVE(55, SHA1_F3, k3);
    SHA1_FIVE(60, SHA1_F2, k4);
    SHA1_FIVE(65, SHA1_F2, k4);
    SHA1_FIVE(70, SHA1_F2, k4);
    SHA1_FIVE(75, SHA1_F2, k4);

    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

#undef SHA1_FIVE
#undef SHA1_FIVE_LOAD
#undef SHA1_STEP
#undef SHA1_SCHEDULE
#undef SHA1_F3
#undef SHA1_F2
#undef SHA1_F1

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
    // The first test catches bits lost in the shift by 3, the second a wrapped sum; the context
    // changes only when both pass.
    if ((bytes >> 61) != 0 || length + bits < length)
        return false;
    length += bits;
    context->Length_Low = uint32_t(length);
    context->Length_High = uint32_t(length >> 32);
    return true;
}

// Entered with at most 63 buffered bytes, so the 0x80 fits. The last 8 bytes of the final block
// hold the length: with 55 buffered bytes index becomes 56 and one block is enough; with 56 it
// becomes 57, so the rest is zeroed and processed, and a second block carries the length.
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
    // Tested before the pointers, which lets Sha1Digest hash an empty message given as null.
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
    // Tops up a partial block first. With 10 bytes buffered and 200 arriving, 54 complete the
    // block, two blocks are taken straight from the caller, and 18 stay buffered.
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
    // The buffer is empty here, so the 0 to 63 left-over bytes go to its start.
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
    // Later calls skip the padding and write the same digest again; the buffered message bytes are
    // cleared once they are hashed.
    if (!context->Computed) {
        SHA1PadMessage(context);
        std::memset(context->Message_Block, 0, sizeof(context->Message_Block));
        context->Length_Low = 0;
        context->Length_High = 0;
        context->Computed = 1;
    }
    // Takes each word highest byte first: i = 5 reads word 1 shifted right by 16.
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
