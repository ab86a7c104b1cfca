// Host time of securing one command: a 240-byte command (235 data bytes) wrapped at level 3
// (C-MAC and C-ENC) by an opened SCP02 and SCP03 channel. Each iteration wraps a fresh copy of
// the plain command, so the MAC chaining and the encryption counter move on as in a session.
// With OpenSSL at hand, each protocol's cipher work for the same command done by libcrypto with
// keys set up beforehand runs beside it as the reference (the ratio wrap / reference is what
// the numbers mean): SCP02 3DES-CBC of the 240 padded bytes, single-DES CBC over the 248-byte
// MAC input and its final 3DES block; SCP03 one AES block for the counter IV, AES-CBC of the 240
// padded bytes and AES-CMAC over the chaining value and the 253-byte MAC input.

#include "engine/apdu/apdu.h"
#include "engine/scp/gp_scp02.h"
#include "engine/scp/gp_scp03.h"

#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> PlainCommand()
{
    std::vector<uint8_t> command = {0x80, 0xE8, 0x00, 0x00, 235};
    for (int i = 0; i < 235; ++i)
        command.push_back(static_cast<uint8_t>(i));
    return command;
}

// The measured loop: wraps a fresh copy of the plain command per iteration on an opened channel.
template <typename Channel> void WrapEachIteration(benchmark::State &state, Channel &ch)
{
    const std::vector<uint8_t> plain = PlainCommand();
    Apdu command;
    for (auto _ : state) {
        command.SetBytes(plain.data(), static_cast<uint32_t>(plain.size()));
        if (ch.WrapApdu(command) != 0) {
            state.SkipWithError("wrap failed");
            break;
        }
        benchmark::DoNotOptimize(command.GetBytes());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(plain.size()));
}

void BM_Scp02WrapLevel3(benchmark::State &state)
{
    const uint8_t key[16] = {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47,
                             0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F};
    GPSCP02 ch;
    ch.SetStaticKeys(key, key, key);
    const uint8_t hostChallenge[8] = {};
    Apdu out;
    ch.BuildInitializeUpdate(0, hostChallenge, out);
    // Open once to derive the session; the second opening carries the matching cryptogram.
    uint8_t response[28] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 0, 1, 1, 2, 3, 4, 5, 6};
    ch.OpenChannel(3, response, sizeof response, out);
    std::memcpy(response + 20, ch.GetCardCryptogram(), 8);
    ch.Reset();
    ch.SetStaticKeys(key, key, key);
    ch.BuildInitializeUpdate(0, hostChallenge, out);
    if (ch.OpenChannel(3, response, sizeof response, out) != 0) {
        state.SkipWithError("opening failed");
        return;
    }

    WrapEachIteration(state, ch);
}
BENCHMARK(BM_Scp02WrapLevel3);

void BM_Scp03WrapLevel3(benchmark::State &state)
{
    std::vector<uint8_t> enc(16), mac(16), dek(16);
    for (int i = 0; i < 16; ++i) {
        enc[i] = static_cast<uint8_t>(i);
        mac[i] = static_cast<uint8_t>(0x10 + i);
        dek[i] = static_cast<uint8_t>(0x20 + i);
    }
    GPSCP03 ch;
    ch.SetStaticKeys(enc.data(), mac.data(), dek.data(), 16);
    ch.SetCheckChallenge(0);
    const uint8_t hostChallenge[8] = {};
    Apdu out;
    ch.BuildInitializeUpdate(0, hostChallenge, out);
    uint8_t response[29] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x30, 3, 0x60, 1, 2, 3, 4, 5, 6, 7, 8};
    ch.OpenChannel(3, response, sizeof response, out);
    std::memcpy(response + 21, ch.GetCardCryptogram(), 8);
    ch.Reset();
    ch.BuildInitializeUpdate(0, hostChallenge, out);
    if (ch.OpenChannel(3, response, sizeof response, out) != 0) {
        state.SkipWithError("opening failed");
        return;
    }

    WrapEachIteration(state, ch);
}
BENCHMARK(BM_Scp03WrapLevel3);

struct Cipher
{
    EVP_CIPHER *cipher = nullptr;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    Cipher(const char *name, const char *properties, const uint8_t *key)
    {
        cipher = EVP_CIPHER_fetch(nullptr, name, properties);
        if (cipher != nullptr) {
            EVP_EncryptInit_ex(ctx, cipher, nullptr, key, nullptr);
            EVP_CIPHER_CTX_set_padding(ctx, 0);
        }
    }
    ~Cipher()
    {
        EVP_CIPHER_CTX_free(ctx);
        EVP_CIPHER_free(cipher);
    }
    // Enciphers n bytes from a zero (or the given) IV, without re-keying.
    void Run(const uint8_t *in, int n, uint8_t *out, const uint8_t *iv = nullptr)
    {
        static const uint8_t zero[16] = {};
        EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, iv != nullptr ? iv : zero);
        int length = 0;
        EVP_EncryptUpdate(ctx, out, &length, in, n);
    }
};

void BM_Scp02CipherWork_OpenSsl(benchmark::State &state)
{
    // Single DES lives in the legacy provider; loading one provider by hand stops the default
    // one from loading by itself, so both stay loaded for the rest of the run.
    static OSSL_PROVIDER *const legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER *const base = OSSL_PROVIDER_load(nullptr, "default");
    benchmark::DoNotOptimize(legacy);
    benchmark::DoNotOptimize(base);
    const uint8_t key[16] = {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47,
                             0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F};
    {
        Cipher tdesCbc("DES-EDE-CBC", nullptr, key);
        Cipher tdesEcb("DES-EDE-ECB", nullptr, key);
        Cipher desCbc("DES-CBC", "provider=legacy", key);
        if (tdesCbc.cipher == nullptr || tdesEcb.cipher == nullptr || desCbc.cipher == nullptr) {
            state.SkipWithError("libcrypto lacks DES (legacy provider)");
        } else {
            uint8_t in[248] = {};
            uint8_t out[248];
            for (auto _ : state) {
                tdesCbc.Run(in, 240, out);
                desCbc.Run(in, 248, out);
                tdesEcb.Run(out + 240, 8, out);
                benchmark::DoNotOptimize(out);
            }
        }
    }
}
BENCHMARK(BM_Scp02CipherWork_OpenSsl);

void BM_Scp03CipherWork_OpenSsl(benchmark::State &state)
{
    uint8_t key[16] = {};
    Cipher aesCbc("AES-128-CBC", nullptr, key);
    Cipher aesEcb("AES-128-ECB", nullptr, key);
    EVP_MAC *mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
    EVP_MAC_CTX *macCtx = mac != nullptr ? EVP_MAC_CTX_new(mac) : nullptr;
    char cipherName[] = "AES-128-CBC";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, cipherName, 0),
                           OSSL_PARAM_construct_end()};
    if (macCtx == nullptr || EVP_MAC_init(macCtx, key, sizeof key, params) != 1) {
        state.SkipWithError("libcrypto lacks AES-CMAC");
    } else {
        uint8_t in[16 + 253] = {};
        uint8_t out[272];
        uint8_t iv[16];
        for (auto _ : state) {
            aesEcb.Run(in, 16, iv);
            aesCbc.Run(in, 240, out, iv);
            size_t tagLength = 0;
            EVP_MAC_init(macCtx, nullptr, 0, nullptr);
            EVP_MAC_update(macCtx, in, sizeof in);
            EVP_MAC_final(macCtx, out, &tagLength, sizeof out);
            benchmark::DoNotOptimize(out);
        }
    }
    EVP_MAC_CTX_free(macCtx);
    EVP_MAC_free(mac);
}
BENCHMARK(BM_Scp03CipherWork_OpenSsl);

} // namespace

BENCHMARK_MAIN();
