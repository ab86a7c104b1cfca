#pragma once
// SHA-1 (FIPS 180-1) in the context form of RFC 3174, with its result codes, and a one-call
// digest. A context is used by one thread at a time.

#include <array>
#include <cstdint>
#include <string_view>

enum {
    shaSuccess = 0,
    shaNull = 1,         // null pointer argument; also the code of a bit-length overflow
    shaInputTooLong = 2, // kept for the code table; an overflow is reported as 1
    shaStateError = 3    // input after the result was taken
};

constexpr int SHA1HashSize = 20;

struct SHA1Context
{
    uint32_t Intermediate_Hash[SHA1HashSize / 4];
    uint32_t Length_Low; // message length in bits
    uint32_t Length_High;
    int16_t Message_Block_Index;
    uint8_t Message_Block[64];
    int32_t Computed;
    int32_t Corrupted;
};

// Initial hash values, cleared length, index and flags. 1 for a null context, else 0.
int SHA1Reset(SHA1Context *context);
// Absorbs count bytes. count 0 returns 0 at once; a null argument gives 1; input after the result
// sets the corrupted code to 3 and returns 3; a corrupted context returns its code.
int SHA1Input(SHA1Context *context, const uint8_t *message_array, unsigned int length);
// Pads and finishes on the first call, then writes the 20-byte digest (big-endian). 1 for a null
// argument; a corrupted context returns its code and writes nothing.
int SHA1Result(SHA1Context *context, uint8_t Message_Digest[SHA1HashSize]);

// Reset, Input and Result in one: 0, or -1 on any failure (null out, negative count, null bytes
// with a positive count).
int Sha1Digest(const uint8_t *bytes, int count, uint8_t *out);
// The digest of a text's bytes (a password's, where the server takes its digest in its place).
inline std::array<uint8_t, SHA1HashSize> Sha1Of(std::string_view text)
{
    std::array<uint8_t, SHA1HashSize> digest{};
    Sha1Digest(reinterpret_cast<const uint8_t *>(text.data()), int(text.size()), digest.data());
    return digest;
}
