// Host time of securing one command: a 240-byte command (235 data bytes) wrapped at level 3
// (C-MAC and C-ENC) by an opened SCP02 and SCP03 channel. Each iteration wraps a fresh copy of
// the plain command, so the MAC chaining and the encryption counter move on as in a session.

#include "engine/apdu.h"
#include "engine/gp_scp02.h"
#include "engine/gp_scp03.h"

#include <benchmark/benchmark.h>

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
BENCHMARK(BM_Scp03WrapLevel3);

} // namespace

BENCHMARK_MAIN();
