/*
 * Wraps OpenSSL's ciphers, CMAC, SHA-1 and big-number arithmetic in single calls that take and
 * return byte vectors, so a test can compare results directly. The DES and AES functions choose a
 * cipher and all run through Crypt; single DES is first turned into two-key triple DES. Numbers
 * leave through BnBytes, both for ModExp and for the parts of a generated RSA key. No state is
 * kept between calls, and a failing OpenSSL step is reported as a std::runtime_error naming it.
 */
#include "tests/support/openssl_ref.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rsa.h>

#include <memory>
#include <stdexcept>

namespace ref {
namespace {

// Only pointers to key and iv reach OpenSSL, which reads as many bytes as the cipher calls for, so
// the caller must supply the right lengths: 16 key bytes for two-key triple DES, for instance. An
// empty iv becomes null, which is what ECB needs.
Bytes Crypt(const EVP_CIPHER *cipher, int decrypt, const Bytes &key, const Bytes &iv,
            const Bytes &data)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    if (!EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.empty() ? nullptr : iv.data(),
                           decrypt ? 0 : 1))
        throw std::runtime_error("EVP_CipherInit_ex");
    // This has to come before the update. With padding left on, encryption would append a block
    // and decryption would try to strip one. With it off, the final call fails when the data is
    // not a whole number of blocks.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // Room to spare, trimmed afterwards to what was written: 16 bytes in give a 48-byte buffer,
    // then n = 16 and m = 0, so 16 bytes are returned.
    Bytes out(data.size() + 32);
    int n = 0, m = 0;
    if (!EVP_CipherUpdate(ctx.get(), out.data(), &n, data.data(), int(data.size())) ||
        !EVP_CipherFinal_ex(ctx.get(), out.data() + n, &m))
        throw std::runtime_error("EVP_Cipher");
    out.resize(size_t(n + m));
    return out;
}

const EVP_CIPHER *AesEcbCipher(size_t keyLength)
{
    // Every length other than 16 and 24 selects AES-256, so the key must then hold 32 bytes.
    return keyLength == 16   ? EVP_aes_128_ecb()
           : keyLength == 24 ? EVP_aes_192_ecb()
                             : EVP_aes_256_ecb();
}

const EVP_CIPHER *AesCbcCipher(size_t keyLength)
{
    return keyLength == 16   ? EVP_aes_128_cbc()
           : keyLength == 24 ? EVP_aes_192_cbc()
                             : EVP_aes_256_cbc();
}

Bytes BnBytes(const BIGNUM *bn)
{
    // BN_num_bytes counts no leading zeros: 65537 gives the three bytes 01 00 01, and zero gives
    // an empty vector.
    Bytes out(size_t(BN_num_bytes(bn)));
    BN_bn2bin(bn, out.data());
    return out;
}

Bytes Param(EVP_PKEY *pkey, const char *name)
{
    // Starting from null makes OpenSSL allocate the number, which this function then owns and must
    // free.
    BIGNUM *bn = nullptr;
    if (!EVP_PKEY_get_bn_param(pkey, name, &bn))
        throw std::runtime_error(std::string("EVP_PKEY_get_bn_param ") + name);
    Bytes out = BnBytes(bn);
    // The value may be a private part of the key, so it is wiped as it is freed.
    BN_clear_free(bn);
    return out;
}

} // namespace

Bytes TdesEcb(int decrypt, const Bytes &key, const Bytes &data)
{
    return Crypt(EVP_des_ede_ecb(), decrypt, key, {}, data);
}

Bytes TdesCbc(int decrypt, const Bytes &key, const Bytes &iv, const Bytes &data)
{
    return Crypt(EVP_des_ede_cbc(), decrypt, key, iv, data);
}

Bytes DesCrypt(int decrypt, const Bytes &key, const Bytes &iv, const Bytes &data)
{
    // EDE encrypts with K1, decrypts with K2 and encrypts with K1 again. With the 8-byte key
    // repeated to 16 bytes, the first two steps cancel and one plain DES encryption remains.
    Bytes doubled = key;
    doubled.insert(doubled.end(), key.begin(), key.end());
    return iv.empty() ? TdesEcb(decrypt, doubled, data) : TdesCbc(decrypt, doubled, iv, data);
}

Bytes AesEcb(int decrypt, const Bytes &key, const Bytes &data)
{
    return Crypt(AesEcbCipher(key.size()), decrypt, key, {}, data);
}

Bytes AesCbc(int decrypt, const Bytes &key, const Bytes &iv, const Bytes &data)
{
    return Crypt(AesCbcCipher(key.size()), decrypt, key, iv, data);
}

Bytes AesCmac(const Bytes &key, const Bytes &msg)
{
    EVP_MAC *mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
    EVP_MAC_CTX *ctx = EVP_MAC_CTX_new(mac);
    const char *cipher = key.size() == 16   ? "AES-128-CBC"
                         : key.size() == 24 ? "AES-192-CBC"
                                            : "AES-256-CBC";
    // A length of 0 tells OpenSSL to measure the string itself. The end marker is required, since
    // the array is passed without a count.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, const_cast<char *>(cipher), 0),
        OSSL_PARAM_construct_end()};
    Bytes out(16);
    size_t n = 0;
    // The chain stops at the first failing step, and the outcome is kept so that both objects are
    // freed before the throw.
    const bool ok = EVP_MAC_init(ctx, key.data(), key.size(), params) &&
                    EVP_MAC_update(ctx, msg.data(), msg.size()) &&
                    EVP_MAC_final(ctx, out.data(), &n, out.size());
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    if (!ok)
        throw std::runtime_error("CMAC");
    return out;
}

Bytes Sha1(const Bytes &msg)
{
    Bytes out(20);
    unsigned int n = 0;
    if (!EVP_Digest(msg.data(), msg.size(), out.data(), &n, EVP_sha1(), nullptr))
        throw std::runtime_error("EVP_Digest");
    return out;
}

// The result loses its leading zeros: 4 ^ 13 mod 497 is 445, returned as 01 BD whatever the length
// of the modulus. Compare it with a fixed-width value only after padding one or trimming the
// other.
Bytes ModExp(const Bytes &base, const Bytes &exponent, const Bytes &modulus)
{
    BN_CTX *ctx = BN_CTX_new();
    BIGNUM *b = BN_bin2bn(base.data(), int(base.size()), nullptr);
    BIGNUM *e = BN_bin2bn(exponent.data(), int(exponent.size()), nullptr);
    BIGNUM *m = BN_bin2bn(modulus.data(), int(modulus.size()), nullptr);
    BIGNUM *r = BN_new();
    if (!BN_mod_exp(r, b, e, m, ctx))
        throw std::runtime_error("BN_mod_exp");
    Bytes out = BnBytes(r);
    BN_free(r);
    BN_free(m);
    BN_free(e);
    BN_free(b);
    BN_CTX_free(ctx);
    return out;
}

RsaKey GenerateRsaKey(int bits)
{
    EVP_PKEY *pkey = EVP_RSA_gen(unsigned(bits));
    if (pkey == nullptr)
        throw std::runtime_error("EVP_RSA_gen");
    // Param copies each part out, so the returned key does not depend on pkey and stays valid
    // after it is freed. A part whose top byte is zero comes out shorter than its nominal length.
    RsaKey key;
    key.n = Param(pkey, OSSL_PKEY_PARAM_RSA_N);
    key.e = Param(pkey, OSSL_PKEY_PARAM_RSA_E);
    key.d = Param(pkey, OSSL_PKEY_PARAM_RSA_D);
    key.p = Param(pkey, OSSL_PKEY_PARAM_RSA_FACTOR1);
    key.q = Param(pkey, OSSL_PKEY_PARAM_RSA_FACTOR2);
    key.dP = Param(pkey, OSSL_PKEY_PARAM_RSA_EXPONENT1);
    key.dQ = Param(pkey, OSSL_PKEY_PARAM_RSA_EXPONENT2);
    key.qInv = Param(pkey, OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
    EVP_PKEY_free(pkey);
    return key;
}

} // namespace ref
