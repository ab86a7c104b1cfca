#pragma once
// The cipher, MAC and raw-RSA rules both ends of the wire apply to message fields and digests.
// The formats force weak choices that are kept for the peer: raw RSA without padding, 2-key
// triple DES, the retail MAC, AES-ECB for type 5 and zero IVs.
//
// Cipher types: 4 triple DES CBC (first 16 key bytes), 5 AES-ECB when enciphering and AES-CBC when
// deciphering, 6 AES-CBC; all with a zero IV and padding 80 00.. always appended; any other type
// copies. MAC (sign) types: 3 retail MAC (8 bytes, first 16 key bytes), 4 AES-CMAC (16 bytes).
// Results: 0; 2 malformed input (bad length, strict padding broken, a field too long for the RSA
// key); 5 unsupported type or missing key.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// An RSA key as the wire carries it: big-endian modulus and exponent (public or private).
struct RsaKeyRecord
{
    std::vector<uint8_t> modulus;
    std::vector<uint8_t> exponent;
    bool IsSet() const { return !modulus.empty() && !exponent.empty(); }
};

namespace fieldcipher {

// The enciphered length of a field of length bytes under a session cipher type.
size_t SessionEncipheredLength(uint8_t type, size_t length);
int SessionEncipher(uint8_t type, std::span<const uint8_t> key, std::span<const uint8_t> in,
                    std::vector<uint8_t> &out);
// strict 0: everything from the last 0x80 on is removed (none found leaves nothing). strict 1:
// the padding must be one 0x80 followed only by zeros within the last block, else 2.
int SessionDecipher(uint8_t type, std::span<const uint8_t> key, std::span<const uint8_t> in,
                    std::vector<uint8_t> &out, bool strict);
// The session MAC of data under the sign type.
int SessionMac(uint8_t signType, std::span<const uint8_t> key, std::span<const uint8_t> data,
               std::vector<uint8_t> &out);
// in ^ exponent mod modulus, left-padded with zeros to the modulus length. 2 when in has more
// bytes than the transform takes (more than 1024), 5 without a key.
int RsaRaw(const RsaKeyRecord &key, std::span<const uint8_t> in, std::vector<uint8_t> &out);
// A raw RSA signature checked as a number: signature ^ e mod n must equal the digest, leading zero
// bytes of either side not counting. 0 or 8.
int RsaVerifyDigest(const RsaKeyRecord &key, std::span<const uint8_t> signature,
                    std::span<const uint8_t> digest);

} // namespace fieldcipher
