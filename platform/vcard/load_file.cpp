/*
 * Walks the load file data in two layers, first the BER-TLV wrapping and then the CAP components
 * inside C4, which have a 1-byte tag and a 2-byte size. ReadTlvHeader handles the outer layer and
 * checks that a value fits before anyone steps over it; ParseLoadFileData hands the Header and
 * Applet components to their own parsers and passes over the rest. On failure out may be partly
 * filled, so its content counts only after 0.
 */
#include "platform/vcard/load_file.h"

namespace vcard {

bool ReadTlvHeader(std::span<const uint8_t> data, size_t &pos, uint16_t &tag, size_t &length)
{
    if (pos >= data.size())
        return false;
    tag = data[pos++];
    // Low five bits all set announce a second tag byte: 9F 7F is read as the tag 0x9F7F.
    if ((tag & 0x1F) == 0x1F) {
        if (pos >= data.size())
            return false;
        tag = static_cast<uint16_t>((tag << 8) | data[pos++]);
    }
    if (pos >= data.size())
        return false;
    // Below 0x80 the byte is the length itself; 82 01 00 gives 256. Longer forms and the
    // indefinite 80 are refused.
    uint8_t first = data[pos++];
    if (first < 0x80) {
        length = first;
    } else if (first == 0x81) {
        if (pos + 1 > data.size())
            return false;
        length = data[pos++];
    } else if (first == 0x82) {
        if (pos + 2 > data.size())
            return false;
        length = (static_cast<size_t>(data[pos]) << 8) | data[pos + 1];
        pos += 2;
    } else if (first == 0x83) {
        if (pos + 3 > data.size())
            return false;
        length = (static_cast<size_t>(data[pos]) << 16) |
                 (static_cast<size_t>(data[pos + 1]) << 8) | data[pos + 2];
        pos += 3;
    } else {
        return false;
    }
    // pos never passes the end here, so the subtraction cannot wrap, and callers may add length to
    // pos without a further check.
    return length <= data.size() - pos;
}

namespace {

int ParseHeader(std::span<const uint8_t> c, LoadFileInfo &out)
{
    // magic (4), minor, major, flags, then package_info: minor, major, AID length, AID
    if (c.size() < 10 || c[0] != 0xDE || c[1] != 0xCA || c[2] != 0xFF || c[3] != 0xED)
        return 2;
    size_t aidLength = c[9];
    // The size test at the top covers only the bytes up to the AID length; this one covers the
    // AID.
    if (aidLength < 5 || aidLength > 16 || 10 + aidLength > c.size())
        return 2;
    out.version = {c[7], c[8]};
    out.packageAid.assign(c.begin() + 10, c.begin() + 10 + static_cast<std::ptrdiff_t>(aidLength));
    return 0;
}

int ParseApplets(std::span<const uint8_t> c, LoadFileInfo &out)
{
    if (c.empty())
        return 2;
    size_t count = c[0];
    size_t pos = 1;
    for (size_t k = 0; k < count; ++k) {
        if (pos >= c.size())
            return 2;
        size_t aidLength = c[pos++];
        // The 2 extra bytes are the install method offset, which must be there even for the last
        // applet.
        if (aidLength < 5 || aidLength > 16 || pos + aidLength + 2 > c.size())
            return 2;
        out.appletAids.emplace_back(c.begin() + static_cast<std::ptrdiff_t>(pos),
                                    c.begin() + static_cast<std::ptrdiff_t>(pos + aidLength));
        pos += aidLength + 2; // AID, install method offset
    }
    return 0;
}

} // namespace

int ParseLoadFileData(std::span<const uint8_t> data, LoadFileInfo &out)
{
    out = {};
    size_t pos = 0;
    uint16_t tag = 0;
    size_t length = 0;
    if (!ReadTlvHeader(data, pos, tag, length))
        return 1;
    if (tag == 0xE2) { // DAP block
        pos += length;
        if (!ReadTlvHeader(data, pos, tag, length))
            return 1;
    }
    // C4 must reach exactly to the end, so trailing bytes are refused.
    if (tag != 0xC4 || pos + length != data.size())
        return 1;
    out.blockOffset = pos;
    out.blockLength = length;
    std::span<const uint8_t> comps = data.subspan(pos, length);
    bool header = false;
    size_t p = 0;
    while (p < comps.size()) {
        if (p + 3 > comps.size())
            return 2;
        uint8_t componentTag = comps[p];
        size_t size = (static_cast<size_t>(comps[p + 1]) << 8) | comps[p + 2];
        p += 3;
        // Compared with what remains after the 3 header bytes, so subspan stays within the block.
        if (size > comps.size() - p)
            return 2;
        std::span<const uint8_t> body = comps.subspan(p, size);
        if (componentTag == 1) {
            if (int rc = ParseHeader(body, out))
                return rc;
            header = true;
        } else if (componentTag == 3) {
            if (int rc = ParseApplets(body, out))
                return rc;
        }
        p += size;
    }
    return header ? 0 : 3;
}

} // namespace vcard
