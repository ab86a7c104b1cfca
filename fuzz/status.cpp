// Fuzz target: the GET STATUS list parsers (both formats), the key information template and the
// secure-channel protocol entries. The first byte picks the parser and its mode.
#include "engine/status/card_status.h"

#include <cstddef>
#include <cstdint>

namespace {
volatile uint32_t g_sink;

// Reads as many bytes as each stored length claims, so a length larger than its buffer shows up as
// an out-of-bounds read. GetRecord must give a record for every index below GetCount, since the
// pointer is used untested.
void Touch(const ElfStatusTable &t)
{
    uint32_t sum = 0;
    for (int i = 0; i < t.GetCount(); ++i) {
        const ElfStatusRecord *r = t.GetRecord(i);
        for (uint32_t k = 0; k < r->aidLength; ++k)
            sum += r->aid[k];
        for (uint32_t k = 0; k < r->sdAidLength; ++k)
            sum += r->sdAid[k];
        for (const ElfModuleEntry &m : r->modules)
            for (uint32_t k = 0; k < m.aidLength; ++k)
                sum += m.aid[k];
    }
    g_sink = sum;
}

void Touch(const AppStatusTable &t)
{
    uint32_t sum = 0;
    for (int i = 0; i < t.GetCount(); ++i) {
        const AppStatusRecord *r = t.GetRecord(i);
        for (uint32_t k = 0; k < r->aidLength; ++k)
            sum += r->aid[k];
        for (uint32_t k = 0; k < r->privilegesLength; ++k)
            sum += r->privileges[k];
        for (uint32_t k = 0; k < r->elfAidLength; ++k)
            sum += r->elfAid[k];
        for (uint32_t k = 0; k < r->sdAidLength; ++k)
            sum += r->sdAid[k];
    }
    g_sink = sum;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 0x10000)
        return 0;
    const uint8_t mode = data[0];
    // A one-byte input leaves length 0 and body just past the data, so a parser must check the
    // length before its first read.
    const uint8_t *body = data + 1;
    const auto length = static_cast<uint32_t>(size - 1);
    const uint32_t format = (mode & 0x01) ? 2 : 0;
    // Bit 0 gives the format, bits 1 and 2 the parser, and bit 3 matters to case 0 alone. Mode
    // 0x09 gives format 2, case 0 and kLoadFilesOnly; mode 0x02 gives format 0 and case 1.
    switch ((mode >> 1) & 0x03) {
    case 0: {
        ElfStatusTable t;
        const uint8_t p1 =
            (mode & 0x08) ? ElfStatusTable::kLoadFilesOnly : ElfStatusTable::kLoadFilesAndModules;
        t.Parse(format, body, length, p1);
        t.Parse(format, body, length, p1); // appending to a partly filled table
        Touch(t);
        break;
    }
    case 1: {
        AppStatusTable t;
        t.Parse(format, body, length);
        // The second pass meets the state left by the first, even if that one stopped early.
        t.Parse(format, body, length);
        Touch(t);
        break;
    }
    case 2: {
        KeyInfoList list;
        list.ParseKeyInfo(body, length);
        uint32_t sum = 0;
        for (int i = 0; i < list.GetKeyCount(); ++i)
            sum += list.GetKeyEntry(i)->keyType;
        g_sink = sum;
        break;
    }
    // The two-bit mask leaves only the value 3 for this branch.
    default: {
        KeyInfoList list;
        list.ParseScpInfo(body, length);
        list.SetCardData(body, length);
        // Entry 0 is read only when the list has one; otherwise g_sink keeps its earlier value.
        if (list.GetScpCount() > 0)
            g_sink = list.GetScpEntry(0)->keyVersion;
        break;
    }
    }
    return 0;
}
