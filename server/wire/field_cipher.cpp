/*
 * Applies the cipher, MAC and RSA rules to single byte fields. A one-byte type picks the branch,
 * the key comes in with each call, and nothing is kept between calls. SessionDecipher removes the
 * padding that the length formula of SessionEncipher makes room for, and RsaVerifyDigest compares
 * the number RsaRaw recovers with a digest. An input span must not view the output vector, which
 * can be overwritten before the input is read.
 */
#include "server/wire/field_cipher.h"

#include "crypto/aes.h"
#include "crypto/aes_cmac.h"
#include "crypto/des.h"
#include "crypto/rsa.h"
#include "util/secure.h"

#include <algorithm>

namespace fieldcipher {

namespace {

const uint8_t kZeroIv[16] = {};

// Walks back over the zeros, so that i ends just past the last non-zero byte, which must be the
// 0x80 marker. With block 8 and 13 data bytes followed by 80 00 00, i is 14, the padding is 3
// bytes and cut becomes 13. cut is written only on success.
bool StrictPadding(const std::vector<uint8_t> &plain, size_t block, size_t &cut)
{
    size_t i = plain.size();
    while (i > 0 && plain[i - 1] == 0)
        --i;
    if (i == 0 || plain[i - 1] != 0x80 || plain.size() - (i - 1) > block)
        return false;
    cut = i - 1;
    return true;
}

} // namespace

// The marker needs at least one byte, so a full last block grows by another: for type 4, length 5
// gives 8 and length 8 gives 16.
size_t SessionEncipheredLength(uint8_t type, size_t length)
{
    switch (type) {
    case 4:
        return 8 * ((length + 8) / 8);
    case 5:
    case 6:
        return 16 * ((length + 16) / 16);
    default:
        return length;
    }
}

int SessionEncipher(uint8_t type, std::span<const uint8_t> key, std::span<const uint8_t> in,
                    std::vector<uint8_t> &out)
{
    if (type != 4 && type != 5 && type != 6) {
        out.assign(in.begin(), in.end());
        return 0;
    }
    // The largest field, 0xFFFF bytes, pads to 0x10000 with either block size, which is the most
    // SessionDecipher takes.
    if (in.size() > 0xFFFF)
        return 2;
    out.assign(SessionEncipheredLength(type, in.size()), 0);
    int outLength = 0;
    if (type == 4) {
        if (key.size() < 16)
            return 5;
        DES des;
        return des.CbcEncryptPad(key.data(), kZeroIv, in.data(), int(in.size()), out.data()) == 0
                   ? 0
                   : 2;
    }
    const AES aes(key);
    if (!aes.IsValid())
        return 5;
    const int rc =
        type == 5 ? aes.EcbCrypt(0, in.data(), int(in.size()), 0, out.data(), &outLength)
                  : aes.CbcCrypt(0, in.data(), int(in.size()), kZeroIv, 0, out.data(), &outLength);
    if (rc != 0)
        return 2;
    out.resize(size_t(outLength));
    return 0;
}

int SessionDecipher(uint8_t type, std::span<const uint8_t> key, std::span<const uint8_t> in,
                    std::vector<uint8_t> &out, bool strict)
{
    if (type != 4 && type != 5 && type != 6) {
        out.assign(in.begin(), in.end());
        return 0;
    }
    const size_t block = type == 4 ? 8 : 16;
    // Padding adds at least one byte, so even an empty field enciphers to a whole block and empty
    // input is malformed.
    if (in.empty() || in.size() % block != 0 || in.size() > 0x10000)
        return 2;
    // Deciphering goes to a temporary, so out keeps its old content on failure.
    std::vector<uint8_t> plain(in.size());
    if (type == 4) {
        if (key.size() < 16)
            return 5;
        DES des;
        if (des.CbcDecrypt(key.data(), kZeroIv, in.data(), int(in.size()), plain.data()) != 0)
            return 2;
    } else {
        const AES aes(key);
        if (!aes.IsValid())
            return 5;
        int outLength = 0;
        if (aes.CbcCrypt(1, in.data(), int(in.size()), kZeroIv, 2, plain.data(), &outLength) != 0)
            return 2;
    }
    // cut stays 0 when the lenient search finds no marker, and the call then succeeds with an
    // empty field.
    size_t cut = 0;
    if (strict) {
        if (!StrictPadding(plain, block, cut)) {
            SecureWipe(plain.data(), plain.size());
            return 2;
        }
    } else {
        // Everything from the last 0x80 on goes; without one nothing is left.
        for (size_t i = plain.size(); i > 0; --i)
            if (plain[i - 1] == 0x80) {
                cut = i - 1;
                break;
            }
    }
    out.assign(plain.begin(), plain.begin() + std::ptrdiff_t(cut));
    SecureWipe(plain.data(), plain.size());
    return 0;
}

int SessionMac(uint8_t signType, std::span<const uint8_t> key, std::span<const uint8_t> data,
               std::vector<uint8_t> &out)
{
    if (signType == 3) {
        if (key.size() < 16)
            return 5;
        DES des;
        out.assign(8, 0);
        return des.RetailMac(key.data(), data.data(), int(data.size()), kZeroIv, out.data()) == 0
                   ? 0
                   : 2;
    }
    if (signType == 4) {
        const AES_CMAC cmac(key);
        if (!cmac.IsValid())
            return 5;
        out.assign(16, 0);
        return cmac.Mac(data.data(), int(data.size()), out.data()) == 0 ? 0 : 2;
    }
    return 5;
}

int RsaRaw(const RsaKeyRecord &key, std::span<const uint8_t> in, std::vector<uint8_t> &out)
{
    if (!key.IsSet())
        return 5;
    std::vector<uint8_t> result(std::max<size_t>(key.modulus.size(), 1) + 8);
    int length = 0;
    if (RsaTransform(key.exponent.data(), int(key.exponent.size()), key.modulus.data(),
                     int(key.modulus.size()), in.data(), int(in.size()), result.data(),
                     &length) != 0)
        return 2;
    // A 126-byte result under a 128-byte modulus gets two zeros in front. The comparison keeps the
    // unsigned subtraction from wrapping.
    const size_t n = key.modulus.size();
    out.assign(n > size_t(length) ? n - size_t(length) : 0, 0);
    out.insert(out.end(), result.begin(), result.begin() + length);
    SecureWipe(result.data(), result.size());
    return 0;
}

int RsaVerifyDigest(const RsaKeyRecord &key, std::span<const uint8_t> signature,
                    std::span<const uint8_t> digest)
{
    std::vector<uint8_t> recovered;
    if (RsaRaw(key, signature, recovered) != 0)
        return 8;
    auto strip = [](std::span<const uint8_t> s) {
        while (!s.empty() && s.front() == 0)
            s = s.subspan(1);
        return s;
    };
    // recovered has at least the modulus length: 128 bytes holding a 20-byte digest start with 108
    // zeros. Stripping both sides also covers a digest that itself begins with 00.
    const auto a = strip(recovered), b = strip(digest);
    if (a.size() != b.size())
        return 8;
    return ConstantTimeEqual(a.data(), b.data(), a.size()) ? 0 : 8;
}

} // namespace fieldcipher
