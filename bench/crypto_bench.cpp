// Time of our primitives against OpenSSL's for the sizes the program uses, and the ratio
// ours / OpenSSL per primitive with its goal.

#include "crypto/aes.h"
#include "crypto/aes_cmac.h"
#include "crypto/des.h"
#include "crypto/rsa.h"
#include "crypto/sha1.h"
#include "tests/support/openssl_ref.h"

#include "bench/bench_ratio.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The generator is seeded with a fixed value and lives on across calls, so each call continues the
// sequence where the last one stopped. The constants below get the same bytes at every start, as
// long as the order of the calls stays the same.
Bytes Random(size_t n)
{
    static std::mt19937 rng(5);
    Bytes b(n);
    for (auto &x : b)
        x = uint8_t(rng());
    return b;
}

// Both sides of a pair work on the same input, filled before main so that making it is never
// timed.
const Bytes kKey16 = Random(16);
const Bytes kIv16 = Random(16);
const Bytes kData4K = Random(4096);
const Bytes kData1K = Random(1024);
const Bytes kData64K = Random(65536);

// Owns an OpenSSL cipher context whose key is set once, outside the measured loop. With padding
// off, whole blocks give exactly as many bytes as went in.
struct CipherCtx
{
    EVP_CIPHER_CTX *ctx;
    explicit CipherCtx(const EVP_CIPHER *cipher, const Bytes &key) : ctx(EVP_CIPHER_CTX_new())
    {
        EVP_EncryptInit_ex(ctx, cipher, nullptr, key.data(), kIv16.data());
        EVP_CIPHER_CTX_set_padding(ctx, 0);
    }
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

// The object is made inside the loop and gets the key with each call, so whatever it does with the
// key counts as measured time.
void Tdes_Ours(benchmark::State &state)
{
    Bytes out(4096);
    for (auto _ : state) {
        DES des;
        des.CbcEncrypt(kKey16.data(), kIv16.data(), kData4K.data(), 4096, out.data());
        // Makes the result count as used; otherwise the compiler might drop the work being timed.
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
}

void Tdes_OpenSSL(benchmark::State &state)
{
    CipherCtx c(EVP_des_ede_cbc(), kKey16);
    Bytes out(4096 + 16);
    for (auto _ : state) {
        int n = 0;
        // Null for cipher and key keeps what the constructor set and only puts the IV back.
        // Without it an iteration would chain on from the last block of the one before.
        EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, nullptr, kIv16.data());
        EVP_EncryptUpdate(c.ctx, out.data(), &n, kData4K.data(), 4096);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
}

void Aes_Ours(benchmark::State &state)
{
    // Made before the loop, so its construction is not timed, just as the OpenSSL side sets its
    // key beforehand.
    const AES aes(kKey16);
    Bytes out(4096 + 16);
    for (auto _ : state) {
        int n = 0;
        aes.CbcCrypt(0, kData4K.data(), 4096, kIv16.data(), 1, out.data(), &n);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
}

void Aes_OpenSSL(benchmark::State &state)
{
    CipherCtx c(EVP_aes_128_cbc(), kKey16);
    Bytes out(4096 + 16);
    for (auto _ : state) {
        int n = 0;
        EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, nullptr, kIv16.data());
        // 4096 bytes are 256 whole AES blocks, so the update writes all of them and no final call
        // is needed.
        EVP_EncryptUpdate(c.ctx, out.data(), &n, kData4K.data(), 4096);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
}

void Cmac_Ours(benchmark::State &state)
{
    const AES_CMAC cmac(kKey16);
    uint8_t tag[16];
    for (auto _ : state) {
        cmac.Mac(kData1K.data(), 1024, tag);
        benchmark::DoNotOptimize(tag);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1024);
}

void Cmac_OpenSSL(benchmark::State &state)
{
    EVP_MAC *mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
    EVP_MAC_CTX *ctx = EVP_MAC_CTX_new(mac);
    // A writable array because the parameter constructor takes a char pointer; the length 0 passed
    // with it lets OpenSSL measure the string.
    char cipher[] = "AES-128-CBC";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("cipher", cipher, 0),
                           OSSL_PARAM_construct_end()};
    EVP_MAC_init(ctx, kKey16.data(), 16, params);
    uint8_t tag[16];
    for (auto _ : state) {
        size_t n = 0;
        // A null key restarts the context with the key set above. The restart is needed because
        // the final call ended the previous computation.
        EVP_MAC_init(ctx, nullptr, 0, nullptr);
        EVP_MAC_update(ctx, kData1K.data(), 1024);
        EVP_MAC_final(ctx, tag, &n, sizeof(tag));
        benchmark::DoNotOptimize(tag);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1024);
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
}

void Sha1_Ours(benchmark::State &state)
{
    uint8_t digest[20];
    for (auto _ : state) {
        Sha1Digest(kData64K.data(), 65536, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 65536);
}

void Sha1_OpenSSL(benchmark::State &state)
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    uint8_t digest[20];
    for (auto _ : state) {
        unsigned int n = 0;
        // Starts a new digest in the same context, so only its allocation stays outside the
        // measured time.
        EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
        EVP_DigestUpdate(ctx, kData64K.data(), 65536);
        EVP_DigestFinal_ex(ctx, digest, &n);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 65536);
    EVP_MD_CTX_free(ctx);
}

// A fresh 2048-bit key, kept both as OpenSSL's own object and as big-endian byte strings for our
// code, with one message for both sides.
struct RsaFixture
{
    EVP_PKEY *pkey = nullptr;
    ref::RsaKey key;
    Bytes message;

    RsaFixture()
    {
        pkey = EVP_RSA_gen(2048);
        BIGNUM *bn = nullptr;
        // OpenSSL allocates the number when bn is null, so it must be freed and set back to null
        // before the next name is read.
        auto get = [&](const char *name) {
            EVP_PKEY_get_bn_param(pkey, name, &bn);
            Bytes out(size_t(BN_num_bytes(bn)));
            BN_bn2bin(bn, out.data());
            BN_clear_free(bn);
            bn = nullptr;
            return out;
        };
        key.n = get("n");
        key.p = get("rsa-factor1");
        key.q = get("rsa-factor2");
        key.dP = get("rsa-exponent1");
        key.dQ = get("rsa-exponent2");
        key.qInv = get("rsa-coefficient1");
        message = Random(key.n.size());
        // The raw operation needs a message below the modulus. A 2048-bit modulus has its top bit
        // set, so clearing the message's top bit keeps it smaller at the same length of 256 bytes.
        message[0] &= 0x7F;
    }
    ~RsaFixture() { EVP_PKEY_free(pkey); }
};

// The key is generated on first use, before a loop starts, so its cost is never timed and a run
// without the RSA benchmarks skips it.
RsaFixture &Rsa()
{
    static RsaFixture fixture;
    return fixture;
}

void Rsa_Ours(benchmark::State &state)
{
    RsaFixture &f = Rsa();
    const RsaCrtKey crt{f.key.p, f.key.q, f.key.dP, f.key.dQ, f.key.qInv};
    Bytes out(256);
    for (auto _ : state) {
        int n = 0;
        RsaCrtTransform(crt, f.message.data(), int(f.message.size()), out.data(), &n);
        benchmark::DoNotOptimize(out.data());
    }
}

void Rsa_OpenSSL(benchmark::State &state)
{
    RsaFixture &f = Rsa();
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(f.pkey, nullptr);
    EVP_PKEY_decrypt_init(ctx);
    // Without padding this is the bare private operation, the counterpart of RsaCrtTransform.
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING);
    Bytes out(256);
    for (auto _ : state) {
        // Set anew each time: the call reads it as the room in out and overwrites it with the
        // length written.
        size_t n = out.size();
        if (EVP_PKEY_decrypt(ctx, out.data(), &n, f.message.data(), f.message.size()) <= 0)
            state.SkipWithError("EVP_PKEY_decrypt failed");
        benchmark::DoNotOptimize(out.data());
    }
    EVP_PKEY_CTX_free(ctx);
}

// One primitive timed on both sides. The goal is the largest ratio that still counts as met, and
// the name is the stem of both benchmark names.
struct Pair
{
    const char *name;
    void (*ours)(benchmark::State &);
    void (*openssl)(benchmark::State &);
    double goal;
};

const Pair kPairs[] = {
    {"3DES-CBC (2-key) 4 KiB", Tdes_Ours, Tdes_OpenSSL, 1.5},
    {"AES-128-CBC 4 KiB", Aes_Ours, Aes_OpenSSL, 5.0},
    {"AES-CMAC 1 KiB", Cmac_Ours, Cmac_OpenSSL, 5.0},
    {"SHA-1 64 KiB", Sha1_Ours, Sha1_OpenSSL, 4.0},
    {"RSA-2048 private (CRT)", Rsa_Ours, Rsa_OpenSSL, 4.0},
};

} // namespace

int main(int argc, char **argv)
{
    // Ours and OpenSSL's alternate in short runs, so that each pair sees the same machine load.
    constexpr int kRounds = 11;
    // Each name is registered once per round, which gives it 11 times. The reporter keeps them in
    // run order, so the i-th time of ours is divided by the i-th of OpenSSL's from the same round.
    for (int round = 0; round < kRounds; ++round) {
        for (const Pair &p : kPairs) {
            benchmark::RegisterBenchmark((std::string(p.name) + "/ours").c_str(), p.ours)
                ->MinTime(0.03);
            benchmark::RegisterBenchmark((std::string(p.name) + "/openssl").c_str(), p.openssl)
                ->MinTime(0.03);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nRatio of our time to OpenSSL's, median of %d side-by-side runs (lower is "
                "better):\n",
                kRounds);
    for (const Pair &p : kPairs) {
        // The suffixes must match those used at registration; a name without times yields an empty
        // list.
        const double ratio = bench::MedianRatio(reporter.times[std::string(p.name) + "/ours"],
                                         reporter.times[std::string(p.name) + "/openssl"]);
        // MedianRatio gives 0 when no pair exists, for example when a filter ran one side only;
        // the line is then left out.
        if (ratio <= 0)
            continue;
        // An AES ratio of 5.0 still meets its goal of 5.0, while 5.1 is reported as missed. The
        // exit code stays 0 either way.
        std::printf("  %-26s %6.2fx  (goal <= %.1fx) %s\n", p.name, ratio, p.goal,
                    ratio <= p.goal ? "met" : "MISSED");
    }
    benchmark::Shutdown();
    return 0;
}
