#pragma once
// OpenSSL libcrypto as the reference implementation of the cross-checks (tests only).

#include <cstdint>
#include <string>
#include <vector>

namespace ref {

using Bytes = std::vector<uint8_t>;

// Two-key triple DES (EDE, K3 = K1) without padding; the data is block aligned.
Bytes TdesEcb(int decrypt, const Bytes &key, const Bytes &data);
Bytes TdesCbc(int decrypt, const Bytes &key, const Bytes &iv, const Bytes &data);
// Single DES, ECB or CBC (iv empty for ECB), through EDE with K1 = K2.
Bytes DesCrypt(int decrypt, const Bytes &key, const Bytes &iv, const Bytes &data);
// AES-128/192/256 by key length, without padding; the data is block aligned.
Bytes AesEcb(int decrypt, const Bytes &key, const Bytes &data);
Bytes AesCbc(int decrypt, const Bytes &key, const Bytes &iv, const Bytes &data);
Bytes AesCmac(const Bytes &key, const Bytes &msg);
Bytes Sha1(const Bytes &msg);
// base ^ exponent mod modulus, big-endian, minimal length (zero is empty).
Bytes ModExp(const Bytes &base, const Bytes &exponent, const Bytes &modulus);

struct RsaKey
{
    Bytes n, e, d, p, q, dP, dQ, qInv;
};
// A fresh key with public exponent 65537.
RsaKey GenerateRsaKey(int bits);

} // namespace ref
