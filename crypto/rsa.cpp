/*
 * Raises big-endian numbers to a power modulo n, either directly or through two smaller powers
 * modulo the factors p and q that are then recombined. Both paths convert their byte strings
 * first, refuse bad input with -1, and touch out and outLength only after the last check, so a
 * failure leaves the caller's buffers as they were. Private values sit in wrappers that wipe them
 * on every return.
 */
#include "crypto/rsa.h"

#include "crypto/big_int.h"
#include "util/secure.h"

namespace {

// Wipes a big integer holding secret material when it goes out of scope.
struct SecretBigInt
{
    BigInt value;
    ~SecretBigInt() { SecureWipe(&value, sizeof(value)); }
};

bool IsOdd(const BigInt &a)
{
    return (a.words[0] & 1) != 0;
}

// Counts on zero being held as one word of value 0.
bool IsZero(const BigInt &a)
{
    return a.count == 1 && a.words[0] == 0;
}

} // namespace

int RsaTransform(const uint8_t *exponent, int exponentLength, const uint8_t *modulus,
                 int modulusLength, const uint8_t *data, int dataLength, uint8_t *out,
                 int *outLength)
{
    if (out == nullptr || outLength == nullptr)
        return -1;
    SecretBigInt e;
    BigInt n;
    SecretBigInt x;
    SecretBigInt r;
    if (BigIntFromBytes(exponent, exponentLength, e.value) != 0 ||
        BigIntFromBytes(modulus, modulusLength, n) != 0 ||
        BigIntFromBytes(data, dataLength, x.value) != 0)
        return -1;
    if (BigIntModExp(x.value, e.value, n, r.value) != 0)
        return -1;
    *outLength = BigIntToBytes(r.value, out);
    return 0;
}

int RsaCrtTransform(const RsaCrtKey &key, const uint8_t *data, int dataLength, uint8_t *out,
                    int *outLength)
{
    if (out == nullptr || outLength == nullptr)
        return -1;
    constexpr size_t kMaxFactorBytes = 256;
    // Bounds the raw strings before their lengths are narrowed to int; the tighter 256-byte limit
    // on p and q applies to the converted numbers below.
    if (key.p.size() > 512 || key.q.size() > 512 || key.dP.size() > 512 || key.dQ.size() > 512 ||
        key.qInv.size() > 512)
        return -1;
    SecretBigInt p, q, dP, dQ, qInv, c;
    if (BigIntFromBytes(key.p.data(), int(key.p.size()), p.value) != 0 ||
        BigIntFromBytes(key.q.data(), int(key.q.size()), q.value) != 0 ||
        BigIntFromBytes(key.dP.data(), int(key.dP.size()), dP.value) != 0 ||
        BigIntFromBytes(key.dQ.data(), int(key.dQ.size()), dQ.value) != 0 ||
        BigIntFromBytes(key.qInv.data(), int(key.qInv.size()), qInv.value) != 0 ||
        BigIntFromBytes(data, dataLength, c.value) != 0)
        return -1;
    if (IsZero(p.value) || IsZero(q.value) || !IsOdd(p.value) || !IsOdd(q.value) ||
        p.value.count * 4 > kMaxFactorBytes || q.value.count * 4 > kMaxFactorBytes)
        return -1;
    SecretBigInt n;
    if (BigIntMul(p.value, q.value, n.value) != 0 || BigIntCompare(c.value, n.value) >= 0)
        return -1;

    // m1 = c^dP mod p, m2 = c^dQ mod q, h = qInv (m1 - m2) mod p, m = m2 + h q.
    SecretBigInt m1, m2, h, t;
    if (BigIntModExp(c.value, dP.value, p.value, m1.value) != 0 ||
        BigIntModExp(c.value, dQ.value, q.value, m2.value) != 0)
        return -1;
    BigIntMod(m2.value, p.value, t.value);
    // Adding p keeps the subtraction from going negative. With p = 5, q = 11, dP = 3, dQ = 7, qInv
    // = 1 and data 20, m1 = 0 and m2 = t = 4, so m1 becomes 5, h = 1 and the result is 1 * 11 + 4
    // = 15.
    if (BigIntCompare(m1.value, t.value) < 0)
        BigIntAdd(m1.value, p.value, m1.value);
    BigIntSub(m1.value, t.value, h.value);
    BigIntMul(h.value, qInv.value, h.value);
    BigIntMod(h.value, p.value, h.value);
    BigIntMul(h.value, q.value, t.value);
    BigIntAdd(t.value, m2.value, t.value);
    *outLength = BigIntToBytes(t.value, out);
    return 0;
}
