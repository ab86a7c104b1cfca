/*
 * Keeps the process's keys behind one shared pointer to a const value and supplies the RSA and
 * key-setup steps that work on such a value. Because the published value is const, the methods
 * that change keys run on a private copy, either the one UpdateSecurityContext passes to its
 * callback or one later given to InstallSecurityContext. LoadKeyFile only fills the context it is
 * handed; its keys reach readers once the caller installs that context.
 */
#include "server/wire/security_context.h"

#include "platform/ini/ini_file.h"
#include "util/hex.h"
#include "util/random.h"
#include "util/text.h"

#include <mutex>

namespace {

std::mutex g_contextMutex;
// Starts as a default context, so CurrentSecurityContext has a non-null pointer to return before
// any key is loaded.
std::shared_ptr<const SecurityContext> g_context = std::make_shared<SecurityContext>();

} // namespace

int SecurityContext::ClientRsaTransform(int index, std::span<const uint8_t> data,
                                        std::vector<uint8_t> &out) const
{
    // Indexes count from 1 and the array from 0. The range test comes first, so the subscript is
    // reached only for 1 to 3.
    if (index < 1 || index > 3 || !clientKeyPairs[size_t(index - 1)].IsSet())
        return 2;
    const RsaKeyRecord &pair = clientKeyPairs[size_t(index - 1)];
    if (data.size() > pair.modulus.size())
        return 3;
    return fieldcipher::RsaRaw(pair, data, out) == 0 ? 0 : 3;
}

// The pointer leads into this context, so the caller must hold the snapshot for as long as it uses
// the key.
const RsaKeyRecord *SecurityContext::GetServerPublicKey(int index) const
{
    if (index < 1 || index > 3 || !serverKeys[size_t(index - 1)].IsSet())
        return nullptr;
    return &serverKeys[size_t(index - 1)];
}

int SecurityContext::SetAssignedServerKey(uint8_t index, std::span<const uint8_t> modulus,
                                          std::span<const uint8_t> exponent)
{
    if (modulus.empty() || modulus.size() > 1024 || exponent.empty() || exponent.size() > 8)
        return 2;
    assignedKeyIndex = index;
    assignedKey.modulus.assign(modulus.begin(), modulus.end());
    assignedKey.exponent.assign(exponent.begin(), exponent.end());
    serverKeyAssigned = true;
    return 0;
}

void SecurityContext::GenerateSessionKey(int bits)
{
    // Whole bytes only: 128 bits give 16 bytes, 130 also give 16, and anything below 8 leaves the
    // key empty.
    sessionKey.assign(size_t(bits > 0 ? bits / 8 : 0), 0);
    if (!sessionKey.empty())
        GetRandomBytes(int(sessionKey.size()), sessionKey.data());
}

// The spans must not point into the three sets, whose vectors are reassigned one after another.
// Spans into sessionKey are fine, as it is not touched here.
void SecurityContext::InstallSessionKeys(uint8_t macAlgorithm, std::span<const uint8_t> macKey,
                                         uint8_t encAlgorithm, std::span<const uint8_t> encKey)
{
    for (SessionKeySet *set : {&request, &send, &receive}) {
        set->macAlgorithm = macAlgorithm;
        set->macKey.assign(macKey.begin(), macKey.end());
        set->encAlgorithm = encAlgorithm;
        set->encKey.assign(encKey.begin(), encKey.end());
    }
}

std::shared_ptr<const SecurityContext> CurrentSecurityContext()
{
    std::lock_guard lock(g_contextMutex);
    return g_context;
}

void InstallSecurityContext(SecurityContext context)
{
    auto next = std::make_shared<const SecurityContext>(std::move(context));
    std::lock_guard lock(g_contextMutex);
    g_context = std::move(next);
}

// The lock is held while fn runs and the mutex is not recursive, so fn must not call any of the
// functions here that take it. Holding it throughout keeps two updates from copying the same old
// value and losing one change. If fn throws, the current context stays.
void UpdateSecurityContext(const std::function<void(SecurityContext &)> &fn)
{
    std::lock_guard lock(g_contextMutex);
    SecurityContext copy = *g_context;
    fn(copy);
    g_context = std::make_shared<const SecurityContext>(std::move(copy));
}

uint8_t RandomKeyIndex()
{
    uint8_t b = 0;
    GetRandomBytes(1, &b);
    // Gives 1 to 3: a byte of 0x06 yields 2, while 0x04 has both low bits clear and yields 1.
    const uint8_t index = b & 3;
    return index == 0 ? 1 : index;
}

int LoadKeyFile(const std::string &path, SecurityContext &context)
{
    // 65537 in big-endian bytes. The file holds only moduli for the server keys, so this exponent
    // is added to each.
    const uint8_t e[] = {0x01, 0x00, 0x01};
    auto read = [&](const char *section, const std::string &key, std::vector<uint8_t> &out) {
        const std::string hex = ini::GetString(path, section, key, "", 4096);
        if (hex.size() % 2 != 0 || IsHexString(hex) != 0)
            return false;
        out = FromHex(hex);
        return true;
    };
    // Starting from a copy keeps whatever else context holds, such as session keys, and a failure
    // at any key returns with context unchanged.
    SecurityContext next = context;
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i + 1);
        RsaKeyRecord &server = next.serverKeys[size_t(i)];
        RsaKeyRecord &client = next.clientKeyPairs[size_t(i)];
        if (!read("ServerKeys", "Modulus" + n, server.modulus) ||
            !read("ClientKeys", "Modulus" + n, client.modulus) ||
            !read("ClientKeys", "PrivateExponent" + n, client.exponent))
            return 2;
        server.exponent.assign(e, e + 3);
    }
    context = std::move(next);
    return 0;
}
