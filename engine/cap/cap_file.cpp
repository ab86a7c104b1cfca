/*
 * Takes in a CAP file from disk or memory, finds its components in the ZIP archive and reads
 * package and applet details out of two of them. Load and LoadBytes both reset the object, fill
 * m_file and call Parse, which locates the components first because the header and applet parsers
 * work from the offsets and sizes recorded there. Nothing is unpacked: component pointers lead
 * straight into m_file and end with the next load or reset. A component the archive lacks keeps
 * size 0 and is passed over. After an error, earlier results may remain, so the return code
 * decides.
 */
#include "engine/cap/cap_file.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

// Pairs a component's file name with the tag that must be its first byte.
struct ComponentName
{
    const char *name;
    uint32_t tag;
};

constexpr ComponentName kComponents[] = {
    {"Header.cap", 1},       {"Directory.cap", 2}, {"Applet.cap", 3}, {"Import.cap", 4},
    {"ConstantPool.cap", 5}, {"Class.cap", 6},     {"Method.cap", 7}, {"StaticField.cap", 8},
    {"RefLocation.cap", 9},  {"Export.cap", 10},
};

// Keeps every offset and size within the 32-bit fields of CapComponentInfo.
constexpr uint64_t kMaxFileSize = 0x7FFFFFFF;
// Files read from disk: a LOAD series carries at most about 250 KB, so anything much larger is not
// a load file and is refused before it is read.
constexpr uint64_t kMaxReadSize = 16u << 20;

// ---- A small reader of ZIP archives (no ZIP64, no multi-disk) ----------------------------------

constexpr uint32_t kEndOfDirectorySignature = 0x06054B50;
constexpr uint32_t kDirectoryEntrySignature = 0x02014B50;
constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
// The three sizes cover only the fixed part of each record; names, extra fields and comments
// follow it.
constexpr uint64_t kEndOfDirectorySize = 22;
constexpr uint64_t kDirectoryEntrySize = 46;
constexpr uint64_t kLocalHeaderSize = 30;
// The comment length is a 16-bit field, which bounds how far back the end record can lie.
constexpr uint64_t kMaxCommentSize = 0xFFFF;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kFlagEncrypted = 0x0001;

// ZIP fields are little-endian: bytes 34 12 give 0x1234. The caller checks that the bytes exist.
uint16_t Le16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Le32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One archive member. The name is a view, so the file bytes must not be moved or freed while
// entries are in use.
struct ZipEntry
{
    std::string_view name; // inside the file bytes
    uint16_t flags = 0;
    uint16_t method = 0;
    uint64_t dataOffset = 0;
    uint64_t dataSize = 0; // compressed size
    uint32_t crc = 0;      // CRC-32 of the uncompressed data, from the central directory
};

// The CRC-32 of ZIP archives (reflected polynomial EDB88320).
constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    // Each slot holds the effect of shifting one byte value through the polynomial, so Crc32 can
    // take a byte per step instead of a bit.
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

uint32_t Crc32(const uint8_t *data, uint64_t size)
{
    // Starting from all ones and inverting at the end is part of the ZIP definition; empty data
    // gives 0.
    uint32_t crc = 0xFFFFFFFF;
    for (uint64_t i = 0; i < size; ++i)
        crc = kCrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Reads the central directory; 0 or CapFile::kOutOfFile.
int ReadZipDirectory(const std::vector<uint8_t> &file, std::vector<ZipEntry> &entries)
{
    const uint8_t *data = file.data();
    const uint64_t size = file.size();
    // Also keeps the subtraction for `last` from wrapping below zero.
    if (size < kEndOfDirectorySize)
        return CapFile::kOutOfFile;

    // The end record sits at the end, followed only by its comment.
    std::optional<uint64_t> end;
    const uint64_t last = size - kEndOfDirectorySize;
    const uint64_t first = last > kMaxCommentSize ? last - kMaxCommentSize : 0;
    // Searches backwards for the record nearest the end. The decrement sits in the test so that
    // `first` itself is tried even when it is 0: a 22-byte file starts with p = 1, tries 0 and
    // stops.
    for (uint64_t p = last + 1; p-- > first;) {
        // The signature could occur by chance, so the comment length it implies must also fit in
        // the file.
        if (Le32(data + p) == kEndOfDirectorySignature &&
            p + kEndOfDirectorySize + Le16(data + p + 20) <= size) {
            end = p;
            break;
        }
    }
    if (!end)
        return CapFile::kOutOfFile;

    const uint8_t *e = data + *end;
    const uint16_t disk = Le16(e + 4);
    const uint16_t directoryDisk = Le16(e + 6);
    const uint16_t count = Le16(e + 10);
    const uint64_t directorySize = Le32(e + 12);
    const uint64_t directoryOffset = Le32(e + 16);
    // The directory must end before the end record; the sum is 64-bit and cannot wrap.
    if (disk != 0 || directoryDisk != 0 || directoryOffset + directorySize > *end)
        return CapFile::kOutOfFile;

    uint64_t p = directoryOffset;
    const uint64_t directoryEnd = directoryOffset + directorySize;
    for (uint16_t i = 0; i < count; ++i) {
        // The fixed part is checked before any field is read, and the whole record again once its
        // variable lengths are known.
        if (p + kDirectoryEntrySize > directoryEnd || Le32(data + p) != kDirectoryEntrySignature)
            return CapFile::kOutOfFile;
        const uint8_t *d = data + p;
        ZipEntry entry;
        entry.flags = Le16(d + 8);
        entry.method = Le16(d + 10);
        entry.crc = Le32(d + 16);
        // Taken from the central directory because a local header may hold zeros here when the
        // sizes follow the data.
        entry.dataSize = Le32(d + 20);
        const uint64_t nameLength = Le16(d + 28);
        const uint64_t extraLength = Le16(d + 30);
        const uint64_t commentLength = Le16(d + 32);
        const uint64_t localOffset = Le32(d + 42);
        const uint64_t recordSize = kDirectoryEntrySize + nameLength + extraLength + commentLength;
        if (p + recordSize > directoryEnd)
            return CapFile::kOutOfFile;
        entry.name = std::string_view(reinterpret_cast<const char *>(d + kDirectoryEntrySize),
                                      static_cast<size_t>(nameLength));

        if (localOffset + kLocalHeaderSize > size ||
            Le32(data + localOffset) != kLocalHeaderSignature)
            return CapFile::kOutOfFile;
        const uint8_t *l = data + localOffset;
        // The local name and extra lengths are read afresh, as the extra field can differ from the
        // one in the directory. A header at 0 with a 22-byte name and no extra field puts the data
        // at 30 + 22 = 52.
        entry.dataOffset = localOffset + kLocalHeaderSize + Le16(l + 26) + Le16(l + 28);
        if (entry.dataOffset > size || entry.dataSize > size - entry.dataOffset)
            return CapFile::kOutOfFile;

        entries.push_back(entry);
        p += recordSize;
    }
    return 0;
}

// The last path segment of an entry name.
std::string_view BaseName(std::string_view name)
{
    // "a/javacard/Header.cap" gives "Header.cap"; a folder entry ending in a slash gives an empty
    // name, which matches no component.
    const size_t slash = name.find_last_of('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The first match wins when several folders hold the same component. The comparison is
// case-sensitive, and the pointer is valid only while the vector is unchanged.
const ZipEntry *FindEntry(const std::vector<ZipEntry> &entries, std::string_view component)
{
    for (const ZipEntry &entry : entries) {
        if (BaseName(entry.name) == component)
            return &entry;
    }
    return nullptr;
}

} // namespace

// Returns the lowest matching index, or -1 for no match, a null pointer or an empty pattern. With
// length 5 and a pattern of 2, positions 0 to 3 are tried.
int FindBytes(const uint8_t *buffer, int length, const uint8_t *pattern, int patternLength)
{
    if (buffer == nullptr || pattern == nullptr || length < 0 || patternLength < 1 ||
        patternLength > length)
        return -1;
    for (int i = 0; i <= length - patternLength; ++i) {
        if (std::memcmp(buffer + i, pattern, static_cast<size_t>(patternLength)) == 0)
            return i;
    }
    return -1;
}

CapFile::CapFile()
{
    Reset();
}

// Puts every known component back into the table with size 0. The parsers dereference their find
// results unchecked and rely on those names being present.
void CapFile::Reset()
{
    m_file.clear();
    m_file.shrink_to_fit();
    m_components.clear();
    for (const ComponentName &c : kComponents)
        m_components.emplace(c.name, CapComponentInfo{c.tag, 0, 0});
    m_packageName.clear();
    m_hasPackageName = false;
    m_versionText.clear();
    m_minorVersion = 0;
    m_majorVersion = 0;
    m_packageAid.fill(0);
    m_packageAidLength = 0;
    m_applets.clear();
}

int CapFile::Load(const std::string &path)
{
    Reset();
    // The error_code overloads report failure through ec or their result instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return kCannotOpen;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxReadSize)
        return kCannotOpen;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return kCannotOpen;
    m_file.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char *>(m_file.data()), static_cast<std::streamsize>(size));
    if (static_cast<uintmax_t>(in.gcount()) != size) {
        // Keeps only the bytes that arrived; they are not parsed, so the component table stays
        // empty.
        m_file.resize(static_cast<size_t>(in.gcount()));
        return kShortRead;
    }
    return Parse();
}

int CapFile::LoadBytes(const uint8_t *bytes, size_t length)
{
    Reset();
    // A null pointer with length 0 passes as an empty file, which the directory reader then
    // refuses as too short.
    if (length > kMaxFileSize || (bytes == nullptr && length > 0))
        return kCannotOpen;
    m_file.assign(bytes, bytes + length);
    return Parse();
}

int CapFile::Parse()
{
    if (int rc = LocateComponents(); rc != 0)
        return rc;
    if (int rc = ParseHeader(); rc != 0)
        return rc;
    return ParseApplet();
}

int CapFile::LocateComponents()
{
    std::vector<ZipEntry> entries;
    if (int rc = ReadZipDirectory(m_file, entries); rc != 0)
        return rc;
    // Ascending name order, as the table is kept.
    for (auto &[name, info] : m_components) {
        const ZipEntry *entry = FindEntry(entries, name);
        if (entry == nullptr)
            continue;
        // Must come before the checksum: the CRC covers uncompressed data, and only for a stored
        // entry are those the bytes in the file.
        if (entry->method != kMethodStored || (entry->flags & kFlagEncrypted) != 0)
            return kBadComponent;
        // A component whose bytes do not match the archive's checksum is damaged.
        if (Crc32(m_file.data() + entry->dataOffset, entry->dataSize) != entry->crc)
            return kOutOfFile;
        // Tag and two length bytes are the least a component can hold, and the subtraction of 3
        // below depends on it.
        if (entry->dataSize < 3)
            return kOutOfFile;
        const uint8_t *c = m_file.data() + entry->dataOffset;
        if (c[0] != info.tag)
            return kBadComponent;
        // Component lengths are big-endian, unlike the ZIP fields, and leave out the three leading
        // bytes: 01 00 0F means 15 bytes of content and a recorded size of 18.
        const uint32_t contentLength = (static_cast<uint32_t>(c[1]) << 8) | c[2];
        if (contentLength > entry->dataSize - 3)
            return kOutOfFile;
        info.offset = static_cast<uint32_t>(entry->dataOffset);
        info.size = contentLength + 3;
    }
    return 0;
}

// A missing header is no error; the package fields then keep their reset values.
int CapFile::ParseHeader()
{
    const CapComponentInfo &info = m_components.find("Header.cap")->second;
    if (info.size == 0)
        return 0;
    const uint8_t *h = m_file.data() + info.offset;
    const uint32_t size = info.size;
    // tag, size (2), magic (4), CAP minor and major version, flags, then the package: minor and
    // major version, AID length, AID, and optionally the name length and name (converters often
    // leave the name out, so 13 bytes and the AID are all a header must hold).
    if (size < 13)
        return kBadComponent;
    m_minorVersion = h[10];
    m_majorVersion = h[11];
    const uint32_t aidLength = h[12];
    // An AID has 5 to 16 bytes; the test also bounds the copy into m_packageAid.
    if (aidLength < 5 || aidLength > 16)
        return kBadPackageAid;
    if (13 + aidLength > size)
        return kBadComponent;
    std::memcpy(m_packageAid.data(), h + 13, aidLength);
    m_packageAidLength = aidLength;
    uint32_t pos = 13 + aidLength;
    // A byte left over is the name length. If it is 0 the package has an empty name, which is kept
    // distinct from having none.
    if (pos < size) {
        const uint32_t nameLength = h[pos++];
        if (nameLength > size - pos)
            return kBadComponent;
        m_packageName.assign(reinterpret_cast<const char *>(h + pos), nameLength);
        m_hasPackageName = true;
    }
    // Both numbers are single bytes, so the longest text, "255.255", fits easily.
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d", m_majorVersion, m_minorVersion);
    m_versionText = text;
    return 0;
}

int CapFile::ParseApplet()
{
    m_applets.clear();
    const CapComponentInfo &info = m_components.find("Applet.cap")->second;
    if (info.size == 0)
        return 0;
    const uint8_t *a = m_file.data() + info.offset;
    const uint32_t size = info.size;
    // The least size with one applet: 4 bytes up to the count, a length byte, a 5-byte AID and a
    // 2-byte offset make 12.
    if (size < 12)
        return kBadComponent;
    const uint32_t count = a[3];
    if (count > kMaxApplets)
        return kBadComponent;
    uint32_t pos = 4;
    for (uint32_t i = 0; i < count; ++i) {
        if (pos >= size)
            return kBadComponent;
        const uint32_t aidLength = a[pos];
        if (aidLength < 5 || aidLength > 16)
            return kBadAppletAid;
        // Leaves room for the two offset bytes after the AID. With size 12, pos 4 and a 5-byte
        // AID, 10 > 10 is false and the entry just fits.
        if (pos + aidLength + 1 > size - 2)
            return kBadComponent;
        CapAppletEntry entry;
        entry.aidLength = aidLength;
        std::memcpy(entry.aid.data(), a + pos + 1, aidLength);
        entry.installMethodOffset =
            (static_cast<uint32_t>(a[pos + aidLength + 1]) << 8) | a[pos + aidLength + 2];
        m_applets.push_back(entry);
        // Steps over the length byte, the AID and the two offset bytes.
        pos += aidLength + 3;
    }
    return 0;
}

// Null means an unknown name. A known component that is absent has offset 0 and yields the start
// of the file bytes, so callers must go by the size to tell whether it is there.
const uint8_t *CapFile::GetComponentData(std::string_view name) const
{
    const auto it = m_components.find(name);
    if (it == m_components.end())
        return nullptr;
    return m_file.data() + it->second.offset;
}

// Gives the size with tag and length bytes included, and 0 for both unknown and absent components.
uint32_t CapFile::GetComponentSize(std::string_view name) const
{
    const auto it = m_components.find(name);
    return it == m_components.end() ? 0 : it->second.size;
}

// Null when the header carried no name, an empty string when it carried one of length 0. The
// pointer is into this object and does not outlast a reset.
const char *CapFile::GetPackageName() const
{
    return m_hasPackageName ? m_packageName.c_str() : nullptr;
}
