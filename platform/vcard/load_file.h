#pragma once
// Reads the load file data a host sends with LOAD: an optional DAP block (E2), then C4 with the
// CAP components in their Java Card encoding. Only what the registry needs is taken: the package
// AID and version from the Header component and the applet AIDs from the Applet component.

#include <cstdint>
#include <span>
#include <vector>

namespace vcard {

struct LoadFileInfo
{
    std::vector<uint8_t> packageAid;
    std::vector<uint8_t> version; // minor, major
    std::vector<std::vector<uint8_t>> appletAids;
    // Where the load file data block (the value of C4: the components) lies in the data.
    size_t blockOffset = 0;
    size_t blockLength = 0;
};

// 0 success; 1 not a well-formed load file data block (bad BER length, trailing bytes, no C4), 2 a
// component is cut short or malformed, 3 no Header component. Never reads outside data.
int ParseLoadFileData(std::span<const uint8_t> data, LoadFileInfo &out);

// Reads one BER-TLV header (tag of 1 or 2 bytes, length of up to 3 bytes after 81/82) at pos.
// false when it does not fit; on true pos is on the value and length its size (checked to fit).
bool ReadTlvHeader(std::span<const uint8_t> data, size_t &pos, uint16_t &tag, size_t &length);

} // namespace vcard
