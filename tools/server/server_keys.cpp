/*
 * Holds the server's RSA private keys by index, runs raw private-key operations with them, and
 * makes the keys in the first place. GenerateServerKeys puts PEM text into the AccountStore; Load
 * has to read it back into m_keys before Has, Public or PrivateTransform can find a key. Indexes 1
 * to 3 must be present, 4 to 254 may be, and the store tells which one is the assigned key.
 */
#include "tools/server/server_keys.h"

#include "util/hex.h"
#include "util/random.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Owns its EVP_PKEY. A copy would free the same key twice, so the struct is passed around by
// unique_ptr. EVP_PKEY_free accepts null, so FromPem can drop one whose key was not read.
struct RsaPrivateKey
{
    EVP_PKEY *key = nullptr;
    size_t size = 0;
    ~RsaPrivateKey() { EVP_PKEY_free(key); }
};

namespace {

// Returns the number as big-endian bytes without leading zeros, or nothing when the key lacks that
// parameter.
std::vector<uint8_t> BigNumParam(EVP_PKEY *key, const char *name)
{
    BIGNUM *bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1)
        return {};
    std::vector<uint8_t> out(size_t(BN_num_bytes(bn)));
    BN_bn2bin(bn, out.data());
    // The number may be a private exponent, so its memory is wiped as it is freed.
    BN_clear_free(bn);
    return out;
}

std::unique_ptr<RsaPrivateKey> FromPem(const std::string &pem)
{
    // The BIO reads pem in place without copying it, so it must be freed before pem goes away.
    BIO *bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
    if (bio == nullptr)
        return nullptr;
    auto key = std::make_unique<RsaPrivateKey>();
    key->key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (key->key == nullptr || EVP_PKEY_get_base_id(key->key) != EVP_PKEY_RSA)
        return nullptr;
    // The modulus length in bytes, 168 for a 1344-bit key; PrivateTransform sizes its buffers by
    // it.
    key->size = size_t(EVP_PKEY_get_size(key->key));
    return key;
}

// Writes a temporary file beside the target and renames it over the target, so readers see the old
// content or the new, not a part.
bool WriteOwnerOnly(const std::string &path, const std::string &text)
{
    const std::string temporary = path + ".tmp";
    ::unlink(temporary.c_str());
    // O_EXCL refuses a name that already exists, which is why a leftover is unlinked first; the
    // file is then new and has mode 0600 from its creation.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // A short write counts as failure, so a cut-off file does not replace the target.
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok && ::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace

// Defined here because a unique_ptr can delete an RsaPrivateKey only where the type is complete.
ServerKeys::ServerKeys() = default;
ServerKeys::~ServerKeys() = default;

bool ServerKeys::Load(AccountStore &store, std::string &error)
{
    for (int index = 1; index <= 254; ++index) {
        const auto pem = store.GetServerKey(index);
        if (!pem) {
            if (index <= 3) {
                error = "server key " + std::to_string(index) + " is missing (run keygen)";
                return false;
            }
            // A gap above index 3 is normal: the assigned key gets a random index.
            continue;
        }
        auto key = FromPem(*pem);
        if (!key) {
            error = "server key " + std::to_string(index) + " is unreadable";
            return false;
        }
        m_keys[index] = std::move(key);
    }
    m_assignedIndex = store.LatestAssignedKeyIndex();
    if (m_assignedIndex == 0) {
        error = "no assigned key (run keygen)";
        return false;
    }
    return true;
}

bool ServerKeys::Has(int index) const
{
    return m_keys.count(index) != 0;
}

RsaPublicPart ServerKeys::Public(int index) const
{
    const auto it = m_keys.find(index);
    if (it == m_keys.end())
        return {};
    return {BigNumParam(it->second->key, OSSL_PKEY_PARAM_RSA_N),
            BigNumParam(it->second->key, OSSL_PKEY_PARAM_RSA_E)};
}

// Raw RSA with the private key: out is as long as the modulus and still holds whatever padding the
// sender used. False for an unknown index, a number longer than the modulus or an OpenSSL failure;
// out is meaningful only on true.
bool ServerKeys::PrivateTransform(int index, std::span<const uint8_t> data,
                                  std::vector<uint8_t> &out) const
{
    const auto it = m_keys.find(index);
    if (it == m_keys.end())
        return false;
    const RsaPrivateKey &key = *it->second;
    size_t skip = 0;
    // Without padding, OpenSSL wants exactly key.size bytes. For a 128-byte key, 130 bytes with
    // two leading zeros are cut to 128, and 126 bytes get two zeros in front.
    while (skip < data.size() && data[skip] == 0)
        ++skip;
    data = data.subspan(skip);
    if (data.size() > key.size)
        return false;
    std::vector<uint8_t> in(key.size - data.size(), 0);
    in.insert(in.end(), data.begin(), data.end());
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key.key, nullptr);
    if (ctx == nullptr)
        return false;
    out.assign(key.size, 0);
    size_t outLength = out.size();
    const bool ok = EVP_PKEY_decrypt_init(ctx) == 1 &&
                    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING) == 1 &&
                    EVP_PKEY_decrypt(ctx, out.data(), &outLength, in.data(), in.size()) == 1;
    EVP_PKEY_CTX_free(ctx);
    if (!ok)
        return false;
    // Keep the modulus length: a shorter result is a number with leading zeros.
    out.resize(outLength);
    if (outLength < key.size)
        out.insert(out.begin(), key.size - outLength, 0);
    return true;
}

// Returns unencrypted PEM, empty on failure. The two outputs are optional: null skips them.
std::string GenerateRsaKeyPem(int bits, std::vector<uint8_t> *modulus,
                              std::vector<uint8_t> *privateExponent)
{
    EVP_PKEY *key = EVP_RSA_gen(unsigned(bits));
    if (key == nullptr)
        return {};
    std::string pem;
    if (BIO *bio = BIO_new(BIO_s_mem()); bio != nullptr) {
        if (PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
            char *data = nullptr;
            const long n = BIO_get_mem_data(bio, &data);
            // data points into the BIO's own buffer, so it is copied before BIO_free.
            pem.assign(data, size_t(n));
        }
        BIO_free(bio);
    }
    if (modulus)
        *modulus = BigNumParam(key, OSSL_PKEY_PARAM_RSA_N);
    if (privateExponent)
        *privateExponent = BigNumParam(key, OSSL_PKEY_PARAM_RSA_D);
    EVP_PKEY_free(key);
    return pem;
}

bool GenerateServerKeys(AccountStore &store, const std::string &clientKeyFile, int assignedBits,
                        std::string &error)
{
    const int sizes[3] = {1024, 1344, 1584};
    const int64_t now = int64_t(std::time(nullptr));
    std::string file = "[ServerKeys]\n";
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> n;
        const std::string pem = GenerateRsaKeyPem(sizes[i], &n);
        if (pem.empty() || !store.PutServerKey(i + 1, pem, now)) {
            error = "cannot make server key " + std::to_string(i + 1);
            return false;
        }
        file += "Modulus" + std::to_string(i + 1) + "=" + ToHex(n) + "\n";
    }
    file += "[ClientKeys]\n";
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> n, d;
        // The client pairs are not stored on the server: the PEM only shows success, and n and d
        // go to the file.
        if (GenerateRsaKeyPem(sizes[i], &n, &d).empty()) {
            error = "cannot make client key pair " + std::to_string(i + 1);
            return false;
        }
        file += "Modulus" + std::to_string(i + 1) + "=" + ToHex(n) + "\n";
        file += "PrivateExponent" + std::to_string(i + 1) + "=" + ToHex(d) + "\n";
    }
    uint8_t r = 0;
    int index = 0;
    // Draws a byte until it lies in 4 to 254: 2 or 255 is drawn again. This keeps the assigned key
    // off the fixed indexes 1 to 3, and each allowed index is equally likely.
    do {
        GetRandomBytes(1, &r);
        index = r;
    } while (index < 4 || index > 254);
    const std::string assigned = GenerateRsaKeyPem(assignedBits);
    if (assigned.empty() || !store.PutServerKey(index, assigned, now)) {
        error = "cannot make the assigned key";
        return false;
    }
    if (!WriteOwnerOnly(clientKeyFile, file)) {
        error = "cannot write " + clientKeyFile;
        return false;
    }
    return true;
}
