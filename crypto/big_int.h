#pragma once
// Fixed-size unsigned big integers for the RSA transform: up to 256 32-bit words (8192 bits),
// least significant word first. Results are normalised (no zero top word; zero is count 1, word
// 0). Every operation writes its result through an out value, which may alias an input. An
// operation whose result would not fit in 8192 bits returns -1 and leaves out unchanged.

#include <cstdint>
#include <string>
#include <string_view>

struct BigInt
{
    static constexpr uint32_t kMaxWords = 256;
    // Even moduli take the division path, whose products need twice the modulus length.
    static constexpr uint32_t kMaxEvenModulusWords = 64;
    uint32_t count = 1;
    uint32_t words[kMaxWords] = {};
};

void BigIntFromU64(uint64_t value, BigInt &out);
void BigIntCopy(const BigInt &in, BigInt &out);
int BigIntAdd(const BigInt &a, const BigInt &b, BigInt &out);
int BigIntAddU64(const BigInt &a, uint64_t b, BigInt &out);
int BigIntMulWord(const BigInt &a, uint32_t w, BigInt &out);
// quotient := a / w, *remainder := a mod w. -1 for w = 0.
int BigIntDivWord(const BigInt &a, uint32_t w, BigInt &quotient, uint32_t *remainder);
// 1 when a > b, 0 when equal, -1 when a < b.
int BigIntCompare(const BigInt &a, const BigInt &b);
// a - b, or 0 when b > a.
void BigIntSub(const BigInt &a, const BigInt &b, BigInt &out);
// Schoolbook product; -1 when it does not fit.
int BigIntMul(const BigInt &a, const BigInt &b, BigInt &out);
// a mod m by long division; -1 for m = 0.
int BigIntMod(const BigInt &a, const BigInt &m, BigInt &out);
// base ^ exponent mod modulus. Odd moduli use Montgomery multiplication (up to 8192 bits); even
// moduli square-and-multiply with division (up to 2048 bits). -1 for a zero modulus or an even
// modulus that is too long. A modulus of 1 gives 0.
int BigIntModExp(const BigInt &base, const BigInt &exponent, const BigInt &modulus, BigInt &out);
// Digits 0-9, A-F, a-f in the given radix (2..16); any other character counts as digit 0. -1 when
// the value does not fit or the radix is out of range.
int BigIntFromText(std::string_view text, int radix, BigInt &out);
// Lower-case hex, with a leading 0 when the digit count is odd; zero gives an empty text.
std::string BigIntToHex(const BigInt &a);
// Big-endian bytes. -1 when more than 1024 significant bytes are given.
int BigIntFromBytes(const uint8_t *bytes, int length, BigInt &out);
// Big-endian in the fewest bytes (zero gives 0 bytes); out needs 4 x count bytes. Returns the
// number of bytes written.
int BigIntToBytes(const BigInt &a, uint8_t *out);
