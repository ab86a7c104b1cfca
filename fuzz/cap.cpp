// Fuzz target: the CAP file model (ZIP directory, component location, Header and Applet).
#include "engine/cap/cap_file.h"

#include <cstddef>
#include <cstdint>

namespace {
// The volatile store keeps the compiler from discarding the sums, and with them the reads that a
// memory checker is meant to watch.
volatile uint32_t g_sink;

const char *const kNames[] = {"Header.cap",       "Directory.cap", "Applet.cap", "Import.cap",
                              "ConstantPool.cap", "Class.cap",     "Method.cap", "StaticField.cap",
                              "RefLocation.cap",  "Export.cap",    "Debug.cap"};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 0x100000)
        return 0;
    CapFile cap;
    // No result is tested, so the accessors below also run after a failed load, and their lengths
    // must still match their pointers.
    cap.LoadBytes(data, size);
    uint32_t sum = 0;
    for (const char *name : kNames) {
        const uint8_t *c = cap.GetComponentData(name);
        const uint32_t n = cap.GetComponentSize(name);
        // A null component is skipped whatever size is reported for it.
        for (uint32_t i = 0; c != nullptr && i < n; ++i)
            sum += c[i];
    }
    for (uint32_t i = 0; i < cap.GetPackageAidLength(); ++i)
        sum += cap.GetPackageAid()[i];
    for (uint32_t a = 0; a < cap.GetAppletCount(); ++a) {
        const CapAppletEntry &e = cap.GetAppletTable()[a];
        for (uint32_t i = 0; i < e.aidLength; ++i)
            sum += e.aid[i];
    }
    // The walk stops only at a zero byte, so a non-null name must be terminated.
    if (const char *name = cap.GetPackageName())
        for (; *name; ++name)
            sum += static_cast<uint8_t>(*name);
    g_sink = sum;
    return 0;
}
