/*
 * Does arithmetic on unsigned integers of bounded size, held as 32-bit words with the least
 * significant first. Results are built in local buffers and go out through SetWords or Normalize,
 * which strip leading zero words; comparison, bit length and division rely on that form.
 * BigIntModExp is the main path: it reduces the base, then sends an odd modulus to Montgomery
 * arithmetic on 64-bit limbs and an even one to plain multiplication and division. Conversions
 * from and to text and big-endian bytes close the file.
 */
#include "crypto/big_int.h"

#include "util/secure.h"

#include <bit>
#include <cstring>

namespace {

// At least one word stays, so zero has a single form: count 1 with a zero word. IsZero tests for
// exactly that.
void Normalize(BigInt &a)
{
    while (a.count > 1 && a.words[a.count - 1] == 0)
        --a.count;
}

bool IsZero(const BigInt &a)
{
    return a.count == 1 && a.words[0] == 0;
}

// Sets out from count words (least significant first), which may exceed the capacity only by
// zero words. false when the value does not fit.
bool SetWords(const uint32_t *w, uint32_t count, BigInt &out)
{
    // Zero words are stripped before the capacity test, so a full-size sum with an empty carry
    // word still fits. When the value does not fit, out is left unchanged.
    while (count > 1 && w[count - 1] == 0)
        --count;
    if (count == 0) {
        BigIntFromU64(0, out);
        return true;
    }
    if (count > BigInt::kMaxWords)
        return false;
    BigInt r;
    r.count = count;
    std::memcpy(r.words, w, count * sizeof(uint32_t));
    out = r;
    return true;
}

// Counts up to the highest set bit of the top word, so a must be normalised. The words {0, 5} give
// 32 + 3 = 35, and zero gives 0.
int BitLength(const BigInt &a)
{
    uint32_t top = a.words[a.count - 1];
    int bits = 32 * int(a.count - 1);
    while (top != 0) {
        ++bits;
        top >>= 1;
    }
    return bits;
}

int Bit(const BigInt &a, int n)
{
    uint32_t index = uint32_t(n) / 32;
    // Bits above the number read as 0; the topmost exponent window in MontgomeryModExp can reach
    // past the last word.
    if (index >= a.count)
        return 0;
    return int(a.words[index] >> (n % 32)) & 1;
}

// Remainder of u (m words) divided by v (n >= 2 words, top word non-zero), Knuth's algorithm D:
// quotient digits are estimated from the top words and corrected.
void LongDivisionRemainder(const uint32_t *u, int m, const uint32_t *v, int n, uint32_t *r)
{
    uint32_t vn[BigInt::kMaxWords];
    uint32_t un[BigInt::kMaxWords + 1];
    // Both numbers are shifted left until the divisor's top bit is set, which keeps each quotient
    // estimate close to the true digit. A top word of 1 gives s = 31.
    const int s = std::countl_zero(v[n - 1]);
    // The words are widened to 64 bits because s may be 0: a shift by 32 is then defined and
    // contributes nothing.
    for (int i = n - 1; i > 0; --i)
        vn[i] = uint32_t((uint64_t(v[i]) << s) | (uint64_t(v[i - 1]) >> (32 - s)));
    vn[0] = uint32_t(uint64_t(v[0]) << s);
    // The extra top word takes the bits shifted out of u, so the first quotient digit also has a
    // word above it.
    un[m] = uint32_t(uint64_t(u[m - 1]) >> (32 - s));
    for (int i = m - 1; i > 0; --i)
        un[i] = uint32_t((uint64_t(u[i]) << s) | (uint64_t(u[i - 1]) >> (32 - s)));
    un[0] = uint32_t(uint64_t(u[0]) << s);

    const uint64_t b = 1ull << 32;
    for (int j = m - n; j >= 0; --j) {
        uint64_t num = (uint64_t(un[j + n]) << 32) | un[j + n - 1];
        uint64_t qhat = num / vn[n - 1];
        uint64_t rhat = num % vn[n - 1];
        // The second divisor word corrects the estimate downwards. Once rhat reaches 2^32 the
        // condition can no longer hold, and shifting rhat would overflow, hence the break.
        while (qhat >= b || qhat * vn[n - 2] > ((rhat << 32) | un[j + n - 2])) {
            --qhat;
            rhat += vn[n - 1];
            if (rhat >= b)
                break;
        }
        int64_t borrow = 0;
        int64_t t = 0;
        // Subtracts qhat times the divisor from the current window of un. The borrow joins the
        // high half of the product with the negative carry from t, whose right shift keeps the
        // sign.
        for (int i = 0; i < n; ++i) {
            uint64_t p = qhat * vn[i];
            t = int64_t(un[i + j]) - borrow - int64_t(p & 0xffffffffu);
            un[i + j] = uint32_t(t);
            borrow = int64_t(p >> 32) - (t >> 32);
        }
        t = int64_t(un[j + n]) - borrow;
        un[j + n] = uint32_t(t);
        // A negative result means that the estimate was still one too large, so the divisor is
        // added back once. The carry out of the top word cancels the earlier borrow.
        if (t < 0) {
            uint64_t carry = 0;
            for (int i = 0; i < n; ++i) {
                uint64_t sum = uint64_t(un[i + j]) + vn[i] + carry;
                un[i + j] = uint32_t(sum);
                carry = sum >> 32;
            }
            un[j + n] = uint32_t(un[j + n] + carry);
        }
    }
    // The remainder is still scaled by 2^s, so it is shifted back. Quotient digits are not kept.
    for (int i = 0; i < n - 1; ++i)
        r[i] = uint32_t((uint64_t(un[i]) >> s) | (uint64_t(un[i + 1]) << (32 - s)));
    r[n - 1] = uint32_t(uint64_t(un[n - 1]) >> s);
    SecureWipe(un, sizeof(un));
}

// ---- Montgomery arithmetic on 64-bit limbs --------------------------------------------------

constexpr int kMaxLimbs = BigInt::kMaxWords / 2;
using u128 = unsigned __int128;

// SetupMontgomery fills everything but rr, which MontgomeryModExp derives later because it needs a
// squaring kernel for that. one is the number 1 in Montgomery form.
struct Montgomery
{
    int n = 0; // limbs of the modulus
    uint64_t m[kMaxLimbs] = {};
    uint64_t mInv = 0;            // -m^-1 mod 2^64
    uint64_t rr[kMaxLimbs] = {};  // R^2 mod m, R = 2^(64 n)
    uint64_t one[kMaxLimbs] = {}; // R mod m
};

void ToLimbs(const BigInt &a, int n, uint64_t *out)
{
    for (int i = 0; i < n; ++i) {
        // Words beyond a.count read as zero, so an odd word count leaves an empty upper half and a
        // short base can fill the modulus' n limbs.
        uint64_t lo = uint32_t(2 * i) < a.count ? a.words[2 * i] : 0;
        uint64_t hi = uint32_t(2 * i + 1) < a.count ? a.words[2 * i + 1] : 0;
        out[i] = lo | hi << 32;
    }
}

void FromLimbs(const uint64_t *limbs, int n, BigInt &out)
{
    uint32_t w[BigInt::kMaxWords];
    for (int i = 0; i < n; ++i) {
        w[2 * i] = uint32_t(limbs[i]);
        w[2 * i + 1] = uint32_t(limbs[i] >> 32);
    }
    SetWords(w, uint32_t(2 * n), out);
}

// x := 2x mod m for x < m.
void DoubleMod(uint64_t *x, const uint64_t *m, int n)
{
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
        uint64_t next = x[i] >> 63;
        x[i] = x[i] << 1 | carry;
        carry = next;
    }
    // A bit carried out means that 2x exceeds any n-limb modulus. Without one the limbs are
    // compared from the top; equality counts as at least m and yields 0.
    bool geq = carry != 0;
    if (!geq) {
        geq = true;
        for (int i = n - 1; i >= 0; --i) {
            if (x[i] != m[i]) {
                geq = x[i] > m[i];
                break;
            }
        }
    }
    // One subtraction is enough because x < m gives 2x < 2m.
    if (geq) {
        uint64_t borrow = 0;
        for (int i = 0; i < n; ++i) {
            u128 d = u128(x[i]) - m[i] - borrow;
            x[i] = uint64_t(d);
            // A negative difference wraps to a 128-bit value with all high bits set, so the lowest
            // of them is the borrow.
            borrow = uint64_t(d >> 64) & 1;
        }
    }
}

void SetupMontgomery(const BigInt &modulus, Montgomery &ctx)
{
    // An odd word count rounds up: 33 words need 17 limbs.
    ctx.n = int((modulus.count + 1) / 2);
    ToLimbs(modulus, ctx.n, ctx.m);
    // Newton iteration for m^-1 mod 2^64 (m odd): each step doubles the correct low bits.
    uint64_t inv = ctx.m[0];
    // The square of an odd number is 1 mod 8, so m[0] starts as its own inverse in 3 bits. The
    // steps raise that to 6, 12, 24, 48 and 96 bits, which covers 64.
    for (int i = 0; i < 6; ++i)
        inv *= 2 - ctx.m[0] * inv;
    ctx.mInv = 0 - inv;
    // R mod m by doubling 1; R^2 mod m follows in MontgomeryModExp.
    uint64_t x[kMaxLimbs] = {};
    // DoubleMod needs x < m, so the modulus must exceed 1; BigIntModExp answers modulus 1 before
    // coming here.
    x[0] = 1;
    for (int i = 0; i < 64 * ctx.n; ++i)
        DoubleMod(x, ctx.m, ctx.n);
    std::memcpy(ctx.one, x, sizeof(uint64_t) * size_t(ctx.n));
}

// c2:c1:c0 += a b.
inline void MulAcc(uint64_t a, uint64_t b, uint64_t &c0, uint64_t &c1, uint64_t &c2)
{
    const u128 p = u128(a) * b;
    const uint64_t lo = uint64_t(p);
    uint64_t hi = uint64_t(p >> 64);
    // An unsigned sum smaller than what was added has wrapped, so each comparison yields the carry
    // into the next word.
    c0 += lo;
    hi += c0 < lo; // hi <= 2^64 - 2: no overflow
    c1 += hi;
    c2 += c1 < hi;
}

// out := u - m when top:u (n limbs and a top word, below 2m) is at least m, else u; the same
// work either way.
[[gnu::always_inline]] inline void SubtractModulusOnce(const uint64_t *u, uint64_t top,
                                                       const uint64_t *m, int n, uint64_t *out)
{
    uint64_t d[kMaxLimbs];
    uint64_t borrow = 0;
    for (int i = 0; i < n; ++i) {
        const u128 diff = u128(u[i]) - m[i] - borrow;
        d[i] = uint64_t(diff);
        borrow = uint64_t(diff >> 64) & 1;
    }
    // A borrow with no top word means u < m. With a top word the borrow is paid from it, and the
    // difference is the right result.
    const bool keep = top == 0 && borrow != 0;
    for (int i = 0; i < n; ++i)
        out[i] = keep ? u[i] : d[i];
}

// out := a b R^-1 mod m, product scanning: column k of a b and of q m is summed in a three-word
// accumulator, q[k] chosen to clear the low word of the columns below n. One store per column
// instead of one per product. a, b < m; out may alias a or b. N > 0 fixes the limb count at
// compile time so that the loops unroll for the common key sizes; N = 0 takes it from the context.
template <int N>
void MontMulColumns(const uint64_t *a, const uint64_t *b, const Montgomery &ctx, uint64_t *out)
{
    const int n = N > 0 ? N : ctx.n;
    const uint64_t *m = ctx.m;
    uint64_t q[kMaxLimbs];
    uint64_t u[kMaxLimbs];
    uint64_t c0 = 0, c1 = 0, c2 = 0;
#pragma GCC unroll 32
    for (int k = 0; k < n; ++k) {
#pragma GCC unroll 32
        for (int j = 0; j < k; ++j) {
            MulAcc(a[j], b[k - j], c0, c1, c2);
            MulAcc(q[j], m[k - j], c0, c1, c2);
        }
        MulAcc(a[k], b[0], c0, c1, c2);
        // mInv is -m^-1, so adding q[k] m[0] makes the low word of the column zero.
        q[k] = c0 * ctx.mInv;
        MulAcc(q[k], m[0], c0, c1, c2);
        // Dropping that zero word divides by 2^64. After n columns the sum has been divided by R.
        c0 = c1;
        c1 = c2;
        c2 = 0;
    }
#pragma GCC unroll 32
    // The upper columns use only products whose two indices are both below n. For n = 2 there is
    // one column, k = 2, with a[1] b[1] and q[1] m[1]; for n = 1 there is none.
    for (int k = n; k < 2 * n - 1; ++k) {
#pragma GCC unroll 32
        for (int j = k - n + 1; j < n; ++j) {
            MulAcc(a[j], b[k - j], c0, c1, c2);
            MulAcc(q[j], m[k - j], c0, c1, c2);
        }
        u[k - n] = c0;
        c0 = c1;
        c1 = c2;
        c2 = 0;
    }
    u[n - 1] = c0;
    const uint64_t top = c1; // u < 2m
    // This is the first write to out, after the last read of a and b, which is why out may alias
    // them.
    SubtractModulusOnce(u, top, m, n, out);
}

// out := a^2 R^-1 mod m, product scanning as MontMulColumns with each cross product a[i] a[j]
// (i < j) summed once per column and doubled. a < m; out may alias a.
template <int N>
void MontSqrColumns(const uint64_t *a, const uint64_t *, const Montgomery &ctx, uint64_t *out)
{
    // The unnamed second operand is ignored; it gives the function the same signature as the
    // multiplication, so both fit MontMulFn.
    const int n = N > 0 ? N : ctx.n;
    const uint64_t *m = ctx.m;
    uint64_t q[kMaxLimbs];
    uint64_t u[kMaxLimbs];
    uint64_t c0 = 0, c1 = 0, c2 = 0;
    // Adds column k of a^2: twice the cross products of the column, and its square term.
    auto squareColumn = [&](int k, int low) {
        uint64_t e0 = 0, e1 = 0, e2 = 0;
        // Stopping at 2j < k takes each pair once: column 3 has a[0] a[3] and a[1] a[2]. low keeps
        // k - j below n in the upper columns.
        for (int j = low; 2 * j < k; ++j)
            MulAcc(a[j], a[k - j], e0, e1, e2);
        // Doubling runs from the top word down, so each word receives the top bit of a lower word
        // not yet shifted.
        e2 = e2 << 1 | e1 >> 63;
        e1 = e1 << 1 | e0 >> 63;
        e0 <<= 1;
        // An even column has a middle square, which occurs once in a^2 and is therefore added
        // after the doubling.
        if (k % 2 == 0)
            MulAcc(a[k / 2], a[k / 2], e0, e1, e2);
        // Adds the three words of e to the accumulator. The middle word can wrap twice, from the
        // carry and from e1, and both wraps count towards c2.
        c0 += e0;
        const uint64_t k1 = c0 < e0;
        c1 += k1;
        const uint64_t k2 = c1 < k1;
        c1 += e1;
        c2 += k2 + (c1 < e1) + e2;
    };
#pragma GCC unroll 32
    for (int k = 0; k < n; ++k) {
        squareColumn(k, 0);
#pragma GCC unroll 32
        for (int j = 0; j < k; ++j)
            MulAcc(q[j], m[k - j], c0, c1, c2);
        q[k] = c0 * ctx.mInv;
        MulAcc(q[k], m[0], c0, c1, c2);
        c0 = c1;
        c1 = c2;
        c2 = 0;
    }
#pragma GCC unroll 32
    for (int k = n; k < 2 * n - 1; ++k) {
        squareColumn(k, k - n + 1);
#pragma GCC unroll 32
        for (int j = k - n + 1; j < n; ++j)
            MulAcc(q[j], m[k - j], c0, c1, c2);
        u[k - n] = c0;
        c0 = c1;
        c1 = c2;
        c2 = 0;
    }
    u[n - 1] = c0;
    const uint64_t top = c1; // u < 2m
    SubtractModulusOnce(u, top, m, n, out);
}

using MontMulFn = void (*)(const uint64_t *, const uint64_t *, const Montgomery &, uint64_t *);

// The kernel instantiated for the limb count (the common key sizes), else its general form.
// kernel.template operator()<N>() returns the kernel for N limbs.
template <typename Kernel> MontMulFn ForLimbCount(int n, Kernel kernel)
{
    // Sixteen limbs, for instance, hold a 1024-bit modulus. A count not listed uses the general
    // form, which gives the same result with loops of run-time length.
    switch (n) {
    case 8:
        return kernel.template operator()<8>();
    case 11:
        return kernel.template operator()<11>();
    case 13:
        return kernel.template operator()<13>();
    case 16:
        return kernel.template operator()<16>();
    case 21:
        return kernel.template operator()<21>();
    case 25:
        return kernel.template operator()<25>();
    case 32:
        return kernel.template operator()<32>();
    default:
        return kernel.template operator()<0>();
    }
}

MontMulFn SelectMontSqr(int n)
{
    return ForLimbCount(n, []<int N>() -> MontMulFn { return MontSqrColumns<N>; });
}

MontMulFn SelectMontMul(int n)
{
    return ForLimbCount(n, []<int N>() -> MontMulFn { return MontMulColumns<N>; });
}

// base^exponent mod an odd modulus; base < modulus.
void MontgomeryModExp(const BigInt &base, const BigInt &exponent, const BigInt &modulus,
                      BigInt &out)
{
    constexpr int kWindow = 5;
    Montgomery ctx;
    SetupMontgomery(modulus, ctx);
    const int n = ctx.n;
    const size_t bytes = sizeof(uint64_t) * size_t(n);
    const MontMulFn MontMul = SelectMontMul(n);
    const MontMulFn MontSqr = SelectMontSqr(n);
    // R^2 mod m: R 2^n is 2^n in Montgomery form; six squarings make it 2^(64 n) = R.
    std::memcpy(ctx.rr, ctx.one, bytes);
    for (int i = 0; i < n; ++i)
        DoubleMod(ctx.rr, ctx.m, n);
    // Squaring R 2^e in Montgomery form gives R 2^(2e), so the exponent goes n, 2n, 4n and so on
    // up to 64n.
    for (int i = 0; i < 6; ++i)
        MontSqr(ctx.rr, ctx.rr, ctx, ctx.rr);

    uint64_t table[1 << kWindow][kMaxLimbs];
    uint64_t a[kMaxLimbs] = {};
    ToLimbs(base, n, a);
    // table[i] becomes base^i in Montgomery form. Multiplying a by R^2 and dividing by R gives a
    // R, the form of base^1; each further entry is one more multiplication.
    std::memcpy(table[0], ctx.one, bytes);
    MontMul(a, ctx.rr, ctx, table[1]);
    for (int i = 2; i < (1 << kWindow); ++i)
        MontMul(table[i - 1], table[1], ctx, table[i]);

    uint64_t acc[kMaxLimbs];
    std::memcpy(acc, ctx.one, bytes);
    const int bits = BitLength(exponent);
    // Rounded up to whole windows so that the last one ends at bit 0. A 17-bit exponent starts at
    // 20, and the first window covers bits 19 to 15, the top three reading as 0.
    int pos = (bits + kWindow - 1) / kWindow * kWindow;
    bool first = true;
    while (pos > 0) {
        pos -= kWindow;
        int index = 0;
        for (int k = kWindow - 1; k >= 0; --k)
            index = index << 1 | Bit(exponent, pos + k);
        // The first window is loaded directly, since squaring the initial 1 would change nothing.
        if (first) {
            std::memcpy(acc, table[index], bytes);
            first = false;
            continue;
        }
        // Five squarings shift the exponent so far by one window; the table entry then adds the
        // window's value to it.
        for (int k = 0; k < kWindow; ++k)
            MontSqr(acc, acc, ctx, acc);
        if (index != 0)
            MontMul(acc, table[index], ctx, acc);
    }
    // Leave the Montgomery domain: acc R^-1.
    uint64_t unit[kMaxLimbs] = {};
    unit[0] = 1;
    MontMul(acc, unit, ctx, acc);
    FromLimbs(acc, n, out);
    SecureWipe(table, sizeof(table));
    SecureWipe(acc, sizeof(acc));
    SecureWipe(a, sizeof(a));
}

} // namespace

void BigIntFromU64(uint64_t value, BigInt &out)
{
    BigInt r;
    r.words[0] = uint32_t(value);
    r.words[1] = uint32_t(value >> 32);
    r.count = 2;
    Normalize(r);
    out = r;
}

void BigIntCopy(const BigInt &in, BigInt &out)
{
    out = in;
}

int BigIntAdd(const BigInt &a, const BigInt &b, BigInt &out)
{
    // One word more than the capacity holds the final carry, and SetWords refuses the sum only if
    // that carry is needed. The local buffer lets out be a or b.
    uint32_t w[BigInt::kMaxWords + 1];
    const uint32_t n = a.count > b.count ? a.count : b.count;
    uint64_t carry = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t sum = carry + (i < a.count ? a.words[i] : 0) + (i < b.count ? b.words[i] : 0);
        w[i] = uint32_t(sum);
        carry = sum >> 32;
    }
    w[n] = uint32_t(carry);
    return SetWords(w, n + 1, out) ? 0 : -1;
}

int BigIntAddU64(const BigInt &a, uint64_t b, BigInt &out)
{
    BigInt t;
    BigIntFromU64(b, t);
    return BigIntAdd(a, t, out);
}

int BigIntMulWord(const BigInt &a, uint32_t w, BigInt &out)
{
    uint32_t r[BigInt::kMaxWords + 1];
    uint64_t carry = 0;
    for (uint32_t i = 0; i < a.count; ++i) {
        // The largest product plus the largest carry, (2^32 - 1)^2 + 2^32 - 1, stays below 2^64.
        uint64_t p = uint64_t(a.words[i]) * w + carry;
        r[i] = uint32_t(p);
        carry = p >> 32;
    }
    r[a.count] = uint32_t(carry);
    return SetWords(r, a.count + 1, out) ? 0 : -1;
}

int BigIntDivWord(const BigInt &a, uint32_t w, BigInt &quotient, uint32_t *remainder)
{
    if (w == 0)
        return -1;
    uint32_t q[BigInt::kMaxWords];
    uint64_t rem = 0;
    // Long division from the top word. rem is below w, so each quotient digit fits 32 bits: the
    // words {0, 1} divided by 10 give 429496729 with remainder 6.
    for (int i = int(a.count) - 1; i >= 0; --i) {
        uint64_t cur = rem << 32 | a.words[i];
        q[i] = uint32_t(cur / w);
        rem = cur % w;
    }
    SetWords(q, a.count, quotient);
    if (remainder != nullptr)
        *remainder = uint32_t(rem);
    return 0;
}

int BigIntCompare(const BigInt &a, const BigInt &b)
{
    // Comparing word counts first is valid only because neither number has leading zero words.
    if (a.count != b.count)
        return a.count > b.count ? 1 : -1;
    for (int i = int(a.count) - 1; i >= 0; --i) {
        if (a.words[i] != b.words[i])
            return a.words[i] > b.words[i] ? 1 : -1;
    }
    return 0;
}

void BigIntSub(const BigInt &a, const BigInt &b, BigInt &out)
{
    // The numbers have no sign, so a difference below zero becomes 0: 3 - 5 gives 0. Past this
    // point a is larger, so the last borrow is 0.
    if (BigIntCompare(a, b) <= 0) {
        BigIntFromU64(0, out);
        return;
    }
    uint32_t w[BigInt::kMaxWords];
    int64_t borrow = 0;
    for (uint32_t i = 0; i < a.count; ++i) {
        int64_t d = int64_t(a.words[i]) - (i < b.count ? b.words[i] : 0) - borrow;
        borrow = d < 0 ? 1 : 0;
        w[i] = uint32_t(d);
    }
    SetWords(w, a.count, out);
}

int BigIntMul(const BigInt &a, const BigInt &b, BigInt &out)
{
    uint32_t w[2 * BigInt::kMaxWords] = {};
    for (uint32_t i = 0; i < a.count; ++i) {
        uint64_t carry = 0;
        for (uint32_t j = 0; j < b.count; ++j) {
            // A product plus two full words is at most 2^64 - 1, so p cannot overflow.
            uint64_t p = uint64_t(a.words[i]) * b.words[j] + w[i + j] + carry;
            w[i + j] = uint32_t(p);
            carry = p >> 32;
        }
        // No earlier row has reached this word, so the carry is stored and not added.
        w[i + b.count] = uint32_t(carry);
    }
    const bool fits = SetWords(w, a.count + b.count, out);
    SecureWipe(w, sizeof(w));
    return fits ? 0 : -1;
}

int BigIntMod(const BigInt &a, const BigInt &m, BigInt &out)
{
    if (IsZero(m))
        return -1;
    // Besides being a shortcut, this ensures that a has at least as many words as m, which the
    // long division needs.
    if (BigIntCompare(a, m) < 0) {
        out = a;
        return 0;
    }
    // The long division reads the divisor's two top words, so a one-word modulus goes through
    // BigIntDivWord.
    if (m.count == 1) {
        BigInt q;
        uint32_t rem = 0;
        BigIntDivWord(a, m.words[0], q, &rem);
        BigIntFromU64(rem, out);
        return 0;
    }
    uint32_t r[BigInt::kMaxWords];
    LongDivisionRemainder(a.words, int(a.count), m.words, int(m.count), r);
    SetWords(r, m.count, out);
    SecureWipe(r, sizeof(r));
    return 0;
}

int BigIntModExp(const BigInt &base, const BigInt &exponent, const BigInt &modulus, BigInt &out)
{
    if (IsZero(modulus))
        return -1;
    // Montgomery reduction needs an inverse of the modulus mod 2^64, which exists only for odd
    // numbers. The even path forms full products of two residues before reducing them, hence its
    // smaller size limit.
    const bool odd = (modulus.words[0] & 1) != 0;
    if (!odd && modulus.count > BigInt::kMaxEvenModulusWords)
        return -1;
    BigInt one;
    BigIntFromU64(1, one);
    // Everything is 0 modulo 1, even a zeroth power, so this test precedes the one for a zero
    // exponent.
    if (BigIntCompare(modulus, one) == 0) {
        BigIntFromU64(0, out);
        return 0;
    }
    BigInt b;
    BigIntMod(base, modulus, b);
    if (IsZero(exponent)) {
        out = one;
        return 0;
    }
    if (odd) {
        MontgomeryModExp(b, exponent, modulus, out);
        SecureWipe(&b, sizeof(b));
        return 0;
    }
    // Even modulus: left-to-right square-and-multiply, reducing after every product.
    BigInt acc = one;
    // For exponent 5 = 101b, acc goes from 1 to b, then b^2, then b^4 b = b^5, reduced at each
    // product.
    for (int i = BitLength(exponent) - 1; i >= 0; --i) {
        BigIntMul(acc, acc, acc);
        BigIntMod(acc, modulus, acc);
        if (Bit(exponent, i)) {
            BigIntMul(acc, b, acc);
            BigIntMod(acc, modulus, acc);
        }
    }
    out = acc;
    SecureWipe(&acc, sizeof(acc));
    SecureWipe(&b, sizeof(b));
    return 0;
}

int BigIntFromText(std::string_view text, int radix, BigInt &out)
{
    if (radix < 2 || radix > 16)
        return -1;
    BigInt r;
    for (char c : text) {
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = uint32_t(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = uint32_t(c - 'a' + 10);
        // Each character multiplies the value so far by the radix and adds its digit: "1f" in
        // radix 16 gives 1, then 16 + 15 = 31. out is set only once the whole text has fitted.
        if (BigIntMulWord(r, uint32_t(radix), r) != 0 || BigIntAddU64(r, digit, r) != 0)
            return -1;
    }
    out = r;
    return 0;
}

std::string BigIntToHex(const BigInt &a)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (int i = int(a.count) - 1; i >= 0; --i) {
        for (int shift = 28; shift >= 0; shift -= 4)
            text.push_back(kDigits[(a.words[i] >> shift) & 15]);
    }
    // Leading zeros go first, then one returns if the digit count is odd, so the text holds whole
    // bytes: 0x123 gives "0123". Zero gives an empty string.
    size_t first = text.find_first_not_of('0');
    if (first == std::string::npos)
        return {};
    text.erase(0, first);
    if (text.size() % 2 != 0)
        text.insert(text.begin(), '0');
    return text;
}

int BigIntFromBytes(const uint8_t *bytes, int length, BigInt &out)
{
    if (length < 0 || (length > 0 && bytes == nullptr))
        return -1;
    // Leading zero bytes are skipped before the size check, so they do not count towards the
    // capacity.
    while (length > 0 && bytes[0] == 0) {
        ++bytes;
        --length;
    }
    if (length > int(4 * BigInt::kMaxWords))
        return -1;
    BigInt r;
    r.count = uint32_t(length + 3) / 4;
    if (r.count == 0)
        r.count = 1;
    for (int i = 0; i < length; ++i) {
        // The input is big-endian, so positions are counted from its end. The first of five bytes
        // has fromEnd 4 and lands in the low byte of words[1].
        int fromEnd = length - 1 - i;
        r.words[fromEnd / 4] |= uint32_t(bytes[i]) << (8 * (fromEnd % 4));
    }
    Normalize(r);
    out = r;
    return 0;
}

int BigIntToBytes(const BigInt &a, uint8_t *out)
{
    if (IsZero(a))
        return 0;
    // Writes the shortest big-endian form: 256 gives the two bytes 1 and 0, and zero writes
    // nothing. A caller that needs a fixed width must pad in front using the returned count.
    const int bytes = (BitLength(a) + 7) / 8;
    for (int i = 0; i < bytes; ++i) {
        int fromEnd = bytes - 1 - i;
        out[i] = uint8_t(a.words[fromEnd / 4] >> (8 * (fromEnd % 4)));
    }
    return bytes;
}
