// Fuzz target: the BER-TLV list, one level and the constructed values parsed again.
#include "engine/tlv/tlv_list.h"

#include <cstddef>
#include <cstdint>

namespace {
volatile uint32_t g_sink;

// Reads every tag and value byte of each entry, so a pointer or length reaching outside its buffer
// shows up under a memory checker.
void Touch(const BerTlvList &list)
{
    uint32_t sum = 0;
    for (int i = 0; i < list.GetCount(); ++i) {
        const BerTlvEntry *e = list.GetEntry(i);
        for (uint32_t k = 0; k < e->valueLength; ++k)
            sum += e->value[k];
        for (int k = 0; k < e->tagLength; ++k)
            sum += e->tag[k];
    }
    g_sink = sum;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The cap also keeps both casts to int below in range.
    if (size > 0x10000)
        return 0;
    BerTlvList list;
    list.Parse(data, static_cast<int>(size));
    Touch(list);
    // Two lookups share this array: 9F 70 from its start, then 4F alone at offset 2.
    const uint8_t tags[] = {0x9F, 0x70, 0x4F, 0x84};
    uint32_t n = 0;
    if (const uint8_t *v = list.FindValueByTag(tags, 2, &n); v != nullptr && n > 0)
        g_sink = v[n - 1];
    list.FindValueByTag(tags + 2, 1, &n);

    BerTlvList inner;
    for (int i = 0; i < list.GetCount(); ++i) {
        const BerTlvEntry *e = list.GetEntry(i);
        // In BER, bit 0x20 of the first tag byte marks a constructed value: 0x70 is parsed again,
        // 0x4F is skipped.
        if ((e->tag[0] & 0x20) == 0)
            continue;
        inner.Parse(e->value, static_cast<int>(e->valueLength));
        Touch(inner);
    }
    return 0;
}
