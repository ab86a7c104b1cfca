// Time per APDU through the real PC/SC stack (a private pcscd, vsmartcard's vpcd and
// quorvane-vicc, as in the end-to-end tests), beside the same exchange with the in-process virtual
// card behind the reader driver. The goal is under 1 ms per APDU through the stack; the program
// prints both times, their ratio and whether the goal is met. Needs root (its own namespaces).

#include "platform/reader/reader_drive.h"
#include "tests/support/pcsc_stack.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;

constexpr int kVpcdPort = 35972;
constexpr double kGoalMicroseconds = 1000.0;
// SELECT of the issuer security domain by its AID (as the bundled profiles give it).
const std::vector<uint8_t> kSelect = {0x00, 0xA4, 0x04, 0x00, 0x08, 0xA0, 0x00, 0x00,
                                      0x00, 0x03, 0x00, 0x00, 0x00, 0x00};

std::string g_pcscReader;
double g_pcscMicroseconds = 0;
double g_inProcessMicroseconds = 0;

// Selects the reader and resets its card; false when the card does not answer.
bool Connect(const std::string &name)
{
    ReaderDriveParam param;
    std::snprintf(param.name, sizeof param.name, "%s", name.c_str());
    SetReaderDriveParam(&param);
    uint8_t atr[kAtrBufferSize] = {};
    uint32_t length = 0;
    return ResetReaderDrive(1, atr, &length) == 0;
}

// Waits (bounded) for the vpcd reader to be listed and its card to answer a reset.
std::string WaitForVpcdReader()
{
    for (int attempt = 0; attempt < 150; ++attempt) {
        char table[kReaderNameCount][kReaderNameSize] = {};
        char *names[kReaderNameCount];
        for (int n = 0; n < kReaderNameCount; ++n)
            names[n] = table[n];
        InitReaderDrive("", names);
        for (int n = 0; n < kReaderNameCount && names[n][0]; ++n) {
            if (std::strncmp(names[n], "Virtual PCD", 11) == 0 && Connect(names[n]))
                return names[n];
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

void Exchange(benchmark::State &state, const std::string &reader, double &microseconds)
{
    if (!Connect(reader)) {
        state.SkipWithError("the card does not answer");
        return;
    }
    uint8_t response[kResponseBufferSize];
    uint32_t length = 0;
    uint8_t sw[2] = {};
    int64_t count = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        if (SendAPDU(kSelect.data(), uint32_t(kSelect.size()), response, &length, sw) != 0) {
            state.SkipWithError("the exchange failed");
            return;
        }
        benchmark::DoNotOptimize(response);
        ++count;
    }
    const double elapsed = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    microseconds = count > 0 ? elapsed / double(count) : 0;
    state.counters["us_per_apdu"] = microseconds;
}

void BM_ApduThroughPcscd(benchmark::State &state)
{
    Exchange(state, g_pcscReader, g_pcscMicroseconds);
}
BENCHMARK(BM_ApduThroughPcscd)->UseRealTime()->MinTime(1.0);

void BM_ApduInProcess(benchmark::State &state)
{
    Exchange(state, kVirtualReaderName, g_inProcessMicroseconds);
}
BENCHMARK(BM_ApduInProcess)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    const std::string why = EnterPrivateNamespaces();
    if (!why.empty()) {
        std::fprintf(stderr, "pcsc_bench needs its own mount and network namespace (root): %s\n",
                     why.c_str());
        return 1;
    }
    char folder[] = "/tmp/quorvane-pcsc-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        return 1;
    const std::string config = WriteVpcdReaderConfig(folder, kVpcdPort);
    Child pcscd;
    Child vicc;
    if (config.empty() ||
        !pcscd.Start({PcscdPath(), "--foreground", "-c", config}, std::string(folder) + "/pcscd.log") ||
        !vicc.Start({QUORVANE_VICC_PATH, "--port", std::to_string(kVpcdPort), "--profile",
                     QUORVANE_PCSC_PROFILE},
                    std::string(folder) + "/vicc.log")) {
        std::fprintf(stderr, "pcsc_bench: the stack did not start\n");
        return 1;
    }
    g_pcscReader = WaitForVpcdReader();
    int rc = 0;
    if (g_pcscReader.empty()) {
        std::fprintf(stderr, "pcsc_bench: the vpcd reader never answered\npcscd:\n%s\nvicc:\n%s\n",
                     pcscd.Log().c_str(), vicc.Log().c_str());
        rc = 1;
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        const double ratio =
            g_inProcessMicroseconds > 0 ? g_pcscMicroseconds / g_inProcessMicroseconds : 0;
        std::printf("Per APDU: %.1f us through pcscd, %.1f us in process (ratio %.1f); "
                    "goal under %.0f us: %s\n",
                    g_pcscMicroseconds, g_inProcessMicroseconds, ratio, kGoalMicroseconds,
                    g_pcscMicroseconds > 0 && g_pcscMicroseconds < kGoalMicroseconds ? "met"
                                                                                      : "missed");
    }
    PowerDownReaderDrive();
    SetReaderDriveParam(nullptr);
    vicc.Stop();
    pcscd.Stop();
    std::remove((config + "/vpcd").c_str());
    ::rmdir(config.c_str());
    std::remove((std::string(folder) + "/pcscd.log").c_str());
    std::remove((std::string(folder) + "/vicc.log").c_str());
    ::rmdir(folder);
    return rc;
}
