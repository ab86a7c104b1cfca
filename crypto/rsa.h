#pragma once
// The raw RSA transform over big-endian byte strings: no padding scheme, the caller hands in the
// exact block. Results are written in the fewest bytes (no leading zero bytes; zero gives length
// 0), so out needs the modulus length. Safe to call from several threads at once.

#include <cstdint>
#include <span>

// out := data ^ exponent mod modulus. 0, or -1 (nothing written) for a zero modulus, a null
// buffer with a positive length, or a number beyond the limits of BigIntModExp (odd modulus up to
// 8192 bits, even up to 2048; exponent and data up to 8192 bits).
int RsaTransform(const uint8_t *exponent, int exponentLength, const uint8_t *modulus,
                 int modulusLength, const uint8_t *data, int dataLength, uint8_t *out,
                 int *outLength);

// A private key with its factors: n = p q, dP = d mod (p - 1), dQ = d mod (q - 1),
// qInv = q^-1 mod p, all big-endian.
struct RsaCrtKey
{
    std::span<const uint8_t> p;
    std::span<const uint8_t> q;
    std::span<const uint8_t> dP;
    std::span<const uint8_t> dQ;
    std::span<const uint8_t> qInv;
};

// The private transform data ^ d mod p q through the Chinese remainder theorem; the same output
// as RsaTransform with d and n. 0, or -1 (nothing written) when a factor is even, zero or longer
// than 2048 bits, or the data is not below p q.
int RsaCrtTransform(const RsaCrtKey &key, const uint8_t *data, int dataLength, uint8_t *out,
                    int *outLength);
