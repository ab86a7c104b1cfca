/*
 * Builds small CAP files in memory, so tests can choose the exact size of each component. A
 * component is its tag, a two-byte size and its content; the archive step then packs named
 * components into a zip without compression. It writes the entries and collects the central
 * directory side by side, and appends the directory and its end record last. Component sizes are
 * big-endian, while the zip's numbers are little-endian.
 */
#include "tests/builder/builder_cap.h"

namespace {

// Low byte first. Bits above 16 are dropped, so a larger value is cut without notice.
void Put16(CapBytes &b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(CapBytes &b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

uint32_t Crc32(const CapBytes &data)
{
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t byte : data) {
        crc ^= byte;
        for (int i = 0; i < 8; ++i) {
            // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied only for a set bit, without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

CapBytes WithSize(uint8_t tag, CapBytes content)
{
    CapBytes c;
    c.reserve(content.size() + 3);
    c.push_back(tag);
    // High byte first, and the three bytes before the content are not counted: 18 content bytes
    // give 00 12.
    c.push_back(static_cast<uint8_t>(content.size() >> 8));
    c.push_back(static_cast<uint8_t>(content.size()));
    c.insert(c.end(), content.begin(), content.end());
    return c;
}

} // namespace

// The size is that of the whole component and must be at least 3. A size of 300 gives 297 zeros
// behind the tag and 01 29; 65538 is the largest whose content length still fits two bytes.
CapBytes FillerComponent(uint8_t tag, size_t size)
{
    return WithSize(tag, CapBytes(size - 3, 0x00));
}

// 18 content bytes and the 3 in front make the 21 in the name.
CapBytes HeaderComponent21()
{
    // magic DECAFFED, CAP format 2.1, flags 04, package minor 0 major 1, AID, empty name.
    return WithSize(0x01, {0xDE, 0xCA, 0xFF, 0xED, 0x01, 0x02, 0x04, 0x00, 0x01, 0x07, 0xA0, 0x00,
                           0x00, 0x00, 0x62, 0x03, 0x01, 0x00});
}

// 11 content bytes and the 3 in front make 14.
CapBytes AppletComponent14()
{
    // one applet: AID length 5, AID, install method offset 0010, two spare bytes.
    return WithSize(0x03, {0x01, 0x05, 0xA0, 0x00, 0x00, 0x00, 0x62, 0x00, 0x10, 0x00, 0x00});
}

CapBytes MakeCapArchive(const std::vector<std::pair<std::string, CapBytes>> &components)
{
    CapBytes zip;
    CapBytes directory;
    for (const auto &[base, data] : components) {
        const std::string name = "pkg/javacard/" + base;
        // Taken before the local header is written, because the directory entry must point to that
        // header's first byte.
        const auto offset = static_cast<uint32_t>(zip.size());
        const auto size = static_cast<uint32_t>(data.size());
        const auto nameLength = static_cast<uint32_t>(name.size());
        Put32(zip, 0x04034B50);
        Put16(zip, 10); // version needed
        Put16(zip, 0);  // flags
        Put16(zip, 0);  // stored
        Put32(zip, 0);  // time and date
        Put32(zip, Crc32(data));
        // Compressed and uncompressed size are equal because the data is stored as it is.
        Put32(zip, size);
        Put32(zip, size);
        Put16(zip, nameLength);
        Put16(zip, 0);
        zip.insert(zip.end(), name.begin(), name.end());
        zip.insert(zip.end(), data.begin(), data.end());

        // Kept in a second buffer, since the directory has to follow the last entry.
        Put32(directory, 0x02014B50);
        Put16(directory, 20);
        Put16(directory, 10);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, Crc32(data));
        Put32(directory, size);
        Put32(directory, size);
        Put16(directory, nameLength);
        Put16(directory, 0); // extra
        Put16(directory, 0); // comment
        Put16(directory, 0); // disk
        Put16(directory, 0); // internal attributes
        Put32(directory, 0); // external attributes
        Put32(directory, offset);
        directory.insert(directory.end(), name.begin(), name.end());
    }
    // Must be read before the directory is appended, or it would point behind it.
    const auto directoryOffset = static_cast<uint32_t>(zip.size());
    zip.insert(zip.end(), directory.begin(), directory.end());
    Put32(zip, 0x06054B50);
    Put16(zip, 0);
    Put16(zip, 0);
    // The entry count is written twice: for this disk and for the whole archive.
    Put16(zip, static_cast<uint32_t>(components.size()));
    Put16(zip, static_cast<uint32_t>(components.size()));
    Put32(zip, static_cast<uint32_t>(directory.size()));
    Put32(zip, directoryOffset);
    Put16(zip, 0);
    return zip;
}
