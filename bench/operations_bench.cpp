// Host time per APDU of a whole card operation: helloworld.cap loaded (DELETE, INSTALL [for load],
// the LOAD series) and installed (two DELETE, INSTALL [for install and make selectable]) at SCP03
// level 3, each opening its own channel, against the in-process virtual card. The card's own
// processing is timed apart and taken out, so host_us_per_apdu is what the program adds to each
// exchange (building, wrapping, logging, settings reads, the driver); card_us_per_apdu is the
// virtual card's share, the in-run reference. The log goes to a sink that keeps nothing, so the
// texts are still formatted as they would be for the Output pane.

#include "engine/cap/cap_file.h"
#include "engine/keysets/aes_keyset_store.h"
#include "engine/keysets/keyset_store.h"
#include "engine/operations/card_operations.h"
#include "engine/operations/engine_globals.h"
#include "engine/settings/card_manager_config.h"
#include "engine/settings/security_channel_config.h"

#include "platform/reader/reader_drive.h"
#include "platform/vcard/virtual_card.h"
#include "util/log.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<vcard::VirtualCard> g_card;
Clock::duration g_cardTime{};
int64_t g_apdus = 0;

int Connect(const char *)
{
    return 0;
}

int Reset(uint8_t *atr, uint32_t *atrLength)
{
    const std::vector<uint8_t> answer = g_card->Reset();
    std::memcpy(atr, answer.data(), answer.size());
    *atrLength = static_cast<uint32_t>(answer.size());
    return 0;
}

int Transmit(const uint8_t *command, uint32_t count, uint8_t *response, uint32_t *responseLength,
             uint8_t *sw)
{
    const Clock::time_point start = Clock::now();
    const std::vector<uint8_t> answer =
        g_card->ProcessApdu(std::span<const uint8_t>(command, count));
    g_cardTime += Clock::now() - start;
    ++g_apdus;
    const size_t n = answer.size() - 2;
    std::memcpy(response, answer.data(), n);
    *responseLength = static_cast<uint32_t>(n);
    sw[0] = answer[n];
    sw[1] = answer[n + 1];
    return 0;
}

void Nothing()
{
}

const char *NoMessage()
{
    return "";
}

class DiscardSink : public LogSink
{
public:
    void Write(LogChannel, const std::string &text) override { m_bytes += text.size(); }

private:
    size_t m_bytes = 0;
};

bool Prepare(std::string &why)
{
    vcard::CardProfile profile;
    if (vcard::ParseCardProfile(vcard::BundledProfileText(vcard::kDefaultProfileName), profile,
                                &why) != 0)
        return false;
    g_card = std::make_unique<vcard::VirtualCard>(std::move(profile));
    static const ExternDeviceInterface table = {Connect, Reset, Transmit, Nothing, NoMessage};
    SetExternDeviceInterface(&table);
    ReaderDriveParam param;
    param.remote = 1;
    std::snprintf(param.name, sizeof param.name, "Benchmark Reader");
    SetReaderDriveParam(&param);
    uint8_t atr[kAtrBufferSize];
    uint32_t atrLength = 0;
    if (ResetReaderDrive(1, atr, &atrLength) != 0) {
        why = "reset failed";
        return false;
    }
    CreateEngineGlobals();
    AESKeySetRecord keys;
    const char *key = "7D3A91C05E28B6F4A1D7093C6E52B8F17A4C0E93D6B2158F3C7A09E4D61B8325";
    keys.SetName("Default");
    keys.SetVersion("30");
    keys.SetEncHex(key);
    keys.SetMacHex(key);
    keys.SetDekHex(key);
    g_pAESKeySetStore->Add(keys);
    g_pAESKeySetStore->SetDefaultKeySetName("Default");
    g_pSecurityChannelConfig->SetProtocol(5);
    g_pSecurityChannelConfig->SetSecurityLevelSCP03(3);
    g_pCardManagerConfig->SetAidSelectMode(0);
    g_pCardManagerConfig->SetDefaultSDName("ISD");
    g_pCardManagerConfig->AddSDInfo("ISD", "A000000003000000");
    SetLogSink(std::make_shared<DiscardSink>());
    return true;
}

void BM_LoadAndInstallScp03Level3(benchmark::State &state)
{
    std::string why;
    if (!Prepare(why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    CapFile cap;
    if (cap.Load(std::string(QUORVANE_SHARED_TESTDATA) + "/helloworld.cap") != 0) {
        state.SkipWithError("helloworld.cap not readable");
        return;
    }
    InstallRequest install;
    install.elfAid.assign(cap.GetPackageAid(), cap.GetPackageAid() + cap.GetPackageAidLength());
    const CapAppletEntry &applet = cap.GetAppletTable()[0];
    install.moduleAid.assign(applet.aid.begin(), applet.aid.begin() + applet.aidLength);
    install.applicationAid = install.moduleAid;
    install.privileges = {0x00};
    install.parameters = {0xC9, 0x00};
    install.makeSelectable = 1;

    g_cardTime = {};
    g_apdus = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        if (GpLoadElf(1, LoadRequest{}, cap) != 0 || GpInstallForInstall(1, install) != 0) {
            state.SkipWithError("load or install failed");
            break;
        }
        g_card->ClearCommandLog();
    }
    const double total = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    const double card = std::chrono::duration<double, std::micro>(g_cardTime).count();
    if (g_apdus > 0) {
        state.counters["apdus_per_iteration"] =
            static_cast<double>(g_apdus) / static_cast<double>(state.iterations());
        state.counters["host_us_per_apdu"] = (total - card) / static_cast<double>(g_apdus);
        state.counters["card_us_per_apdu"] = card / static_cast<double>(g_apdus);
    }
    SetLogSink(nullptr);
    DeleteEngineGlobals();
    SetReaderDriveParam(nullptr);
    g_card.reset();
}
BENCHMARK(BM_LoadAndInstallScp03Level3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The settings live in a folder of the run's own.
    if (!std::getenv("QUORVANE_HOME")) {
        char folder[] = "/tmp/quorvane-bench-XXXXXX";
        if (mkdtemp(folder))
            setenv("QUORVANE_HOME", folder, 1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
