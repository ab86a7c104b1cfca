#pragma once
// CAP archives built by the tests: CAP components (tag, two size bytes, content) and the ZIP file
// that holds them, written as archivers write it (local headers with the data, then the central
// directory and its end record). Header-only, so a group may compile a user of it without linking
// anything more.

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

using ArchiveBytes = std::vector<uint8_t>;

// A component: tag, content size as two big-endian bytes, content.
inline ArchiveBytes CapComponent(uint8_t tag, const ArchiveBytes &content)
{
    ArchiveBytes c;
    c.reserve(content.size() + 3);
    c.push_back(tag);
    c.push_back(static_cast<uint8_t>(content.size() >> 8));
    c.push_back(static_cast<uint8_t>(content.size()));
    c.insert(c.end(), content.begin(), content.end());
    return c;
}

// One entry of an archive: its full name and bytes. A deflated entry is written with method 8 as
// a single final deflate block kept without compression (01, LEN, ~LEN, data): its first byte
// equals the Header component's tag, so only the entry's method tells it apart.
struct ZipItem
{
    std::string name;
    ArchiveBytes data;
    bool deflated = false;
};

namespace zip_detail {

inline void Put16(ArchiveBytes &b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

inline void Put32(ArchiveBytes &b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

inline uint32_t Crc32(const ArchiveBytes &data)
{
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t byte : data) {
        crc ^= byte;
        for (int i = 0; i < 8; ++i)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline ArchiveBytes DeflateStored(const ArchiveBytes &data)
{
    ArchiveBytes out = {0x01};
    Put16(out, static_cast<uint32_t>(data.size()));
    Put16(out, static_cast<uint32_t>(~data.size() & 0xFFFF));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

} // namespace zip_detail

// A ZIP archive of the items, in their order.
inline ArchiveBytes MakeZip(const std::vector<ZipItem> &items)
{
    using zip_detail::Put16;
    using zip_detail::Put32;
    ArchiveBytes zip;
    ArchiveBytes directory;
    for (const ZipItem &item : items) {
        const ArchiveBytes stored =
            item.deflated ? zip_detail::DeflateStored(item.data) : item.data;
        const uint16_t method = item.deflated ? 8 : 0;
        const uint32_t crc = zip_detail::Crc32(item.data);
        const auto offset = static_cast<uint32_t>(zip.size());
        const auto nameLength = static_cast<uint32_t>(item.name.size());
        Put32(zip, 0x04034B50);
        Put16(zip, 10); // version needed
        Put16(zip, 0);  // flags
        Put16(zip, method);
        Put32(zip, 0); // time and date
        Put32(zip, crc);
        Put32(zip, static_cast<uint32_t>(stored.size()));
        Put32(zip, static_cast<uint32_t>(item.data.size()));
        Put16(zip, nameLength);
        Put16(zip, 0); // extra
        zip.insert(zip.end(), item.name.begin(), item.name.end());
        zip.insert(zip.end(), stored.begin(), stored.end());

        Put32(directory, 0x02014B50);
        Put16(directory, 20); // version made by
        Put16(directory, 10); // version needed
        Put16(directory, 0);  // flags
        Put16(directory, method);
        Put32(directory, 0); // time and date
        Put32(directory, crc);
        Put32(directory, static_cast<uint32_t>(stored.size()));
        Put32(directory, static_cast<uint32_t>(item.data.size()));
        Put16(directory, nameLength);
        Put16(directory, 0); // extra
        Put16(directory, 0); // comment
        Put16(directory, 0); // disk
        Put16(directory, 0); // internal attributes
        Put32(directory, 0); // external attributes
        Put32(directory, offset);
        directory.insert(directory.end(), item.name.begin(), item.name.end());
    }
    const auto directoryOffset = static_cast<uint32_t>(zip.size());
    zip.insert(zip.end(), directory.begin(), directory.end());
    Put32(zip, 0x06054B50);
    Put16(zip, 0); // this disk
    Put16(zip, 0); // directory's disk
    Put16(zip, static_cast<uint32_t>(items.size()));
    Put16(zip, static_cast<uint32_t>(items.size()));
    Put32(zip, static_cast<uint32_t>(directory.size()));
    Put32(zip, directoryOffset);
    Put16(zip, 0); // comment
    return zip;
}

} // namespace testing_support
