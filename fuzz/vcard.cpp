// Fuzz target: the virtual card's input parsers. The first byte picks what the rest is fed to:
// 0 a series of command APDUs (each preceded by its length byte) sent to a card with an open
// level-0 session, so that the content commands are reached; 1 the LOAD file data parser; 2 the
// profile text; 3 the state file text.
#include "engine/apdu/apdu.h"
#include "engine/scp/gp_scp02.h"
#include "platform/vcard/card_profile.h"
#include "platform/vcard/card_state.h"
#include "platform/vcard/load_file.h"
#include "platform/vcard/virtual_card.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

volatile size_t g_sink;

void FeedCard(const uint8_t *data, size_t size)
{
    vcard::CardProfile profile;
    if (vcard::ParseCardProfile(vcard::BundledProfileText(vcard::kDefaultProfileName), profile) !=
        0)
        return;
    vcard::VirtualCard card(profile);
    card.Reset();
    GPSCP02 host;
    host.Reset();
    const uint8_t key[16] = {0x9C, 0x27, 0xE1, 0xB0, 0x5D, 0xA8, 0x3F, 0x66,
                             0x12, 0xC4, 0xE7, 0x09, 0x3B, 0xD5, 0x8A, 0x71};
    host.SetStaticKeys(key, key, key);
    const uint8_t challenge[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Apdu iu, ea;
    host.BuildInitializeUpdate(0, challenge, iu);
    auto answer = card.ProcessApdu({iu.GetBytes(), iu.GetLength()});
    if (answer.size() < 30 ||
        host.OpenChannel(0, answer.data(), static_cast<uint32_t>(answer.size() - 2), ea) != 0)
        return;
    card.ProcessApdu({ea.GetBytes(), ea.GetLength()});
    size_t pos = 0;
    while (pos < size) {
        size_t n = data[pos++];
        if (n > size - pos)
            n = size - pos;
        g_sink = card.ProcessApdu({data + pos, n}).size();
        pos += n;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0] % 4;
    ++data;
    --size;
    std::string_view text(reinterpret_cast<const char *>(data), size);
    switch (mode) {
    case 0:
        FeedCard(data, size);
        break;
    case 1: {
        vcard::LoadFileInfo info;
        g_sink = static_cast<size_t>(vcard::ParseLoadFileData({data, size}, info));
        break;
    }
    case 2: {
        vcard::CardProfile p;
        g_sink = static_cast<size_t>(vcard::ParseCardProfile(text, p));
        break;
    }
    default: {
        vcard::CardState s;
        g_sink = static_cast<size_t>(vcard::ParseCardState(text, s));
        break;
    }
    }
    return 0;
}
