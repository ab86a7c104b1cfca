#include "tests/support/builder_cap.h"

#include "tests/support/cap_archive.h"

using testing_support::CapComponent;

CapBytes FillerComponent(uint8_t tag, size_t size)
{
    return CapComponent(tag, CapBytes(size - 3, 0x00));
}

CapBytes HeaderComponent21()
{
    // magic DECAFFED, CAP format 2.1, flags 04, package minor 0 major 1, AID, empty name.
    return CapComponent(0x01, {0xDE, 0xCA, 0xFF, 0xED, 0x01, 0x02, 0x04, 0x00, 0x01, 0x07, 0xA0,
                               0x00, 0x00, 0x00, 0x62, 0x03, 0x01, 0x00});
}

CapBytes AppletComponent14()
{
    // one applet: AID length 5, AID, install method offset 0010, two spare bytes.
    return CapComponent(0x03, {0x01, 0x05, 0xA0, 0x00, 0x00, 0x00, 0x62, 0x00, 0x10, 0x00, 0x00});
}

CapBytes MakeCapArchive(const std::vector<std::pair<std::string, CapBytes>> &components)
{
    std::vector<testing_support::ZipItem> items;
    items.reserve(components.size());
    for (const auto &[base, data] : components)
        items.push_back({"pkg/javacard/" + base, data});
    return testing_support::MakeZip(items);
}
