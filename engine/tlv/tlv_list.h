#pragma once
// One level of a BER-TLV byte string (ISO/IEC 8825-1 tags and definite lengths) as a flat list of
// entries holding copies of their values. Constructed values stay raw: parse them again with
// another list. Runs of filler bytes 00/FF between objects become pseudo-entries with tag 00.
//
// Bounds: at most 100 entries and 10240 value bytes per parse; tags of 1 to 4 bytes; length fields
// of 1 byte (short form) or 81..84 followed by 1 to 4 bytes. Value lengths are kept in full.
// A list is a plain object used by one thread at a time.

#include <array>
#include <cstdint>
#include <vector>

struct BerTlvEntry
{
    std::array<uint8_t, 4> tag{};       // the tag bytes as received
    std::array<uint8_t, 5> rawLength{}; // the length field as received
    const uint8_t *value = nullptr;     // the value's copy in the list's store (never null)
    uint8_t tagLength = 0;              // 1 to 4
    uint8_t lengthFieldLength = 0;      // 1 to 5
    uint32_t valueLength = 0;
};

class BerTlvList
{
public:
    static constexpr int kMaxEntries = 100;
    static constexpr uint32_t kStoreCapacity = 10240;

    BerTlvList();
    BerTlvList(const BerTlvList &) = delete; // entries point into the store
    BerTlvList &operator=(const BerTlvList &) = delete;

    // Replaces the list's content with the objects of bytes[0..length). Results: 0 success;
    // 1 empty input (length below 1 or no bytes); 3 more than 100 entries or more than 10240 value
    // bytes; -1 malformed (bad tag or length field, or the input ends inside an object). On failure
    // the entries completed before it stay.
    int Parse(const uint8_t *bytes, int length);

    // Value of the first entry whose first tagLength tag bytes equal tag (so 9F matches 9F 70 too:
    // pass full tags); null when none. valueLength, when given, receives the value's length.
    const uint8_t *FindValueByTag(const uint8_t *tag, int tagLength,
                                  uint32_t *valueLength = nullptr) const;
    // The entry FindValueByTag would use, or null.
    const BerTlvEntry *FindEntryByTag(const uint8_t *tag, int tagLength) const;

    // The entry, or null when index is negative or not below the count.
    const BerTlvEntry *GetEntry(int index) const;
    int GetCount() const { return static_cast<int>(m_entries.size()); }

    // 1 to 4 big-endian bytes as an unsigned number; -1 for another count.
    static int64_t BytesToUInt(const uint8_t *bytes, int count);
    // The value in the fewest big-endian bytes (0 gives none) written to out (room for 4);
    // returns the number of bytes.
    static int UIntToBytes(uint8_t *out, uint32_t value);

private:
    int ParseTag(const uint8_t *bytes, uint32_t length, uint32_t &pos, BerTlvEntry &entry);
    int ParseLength(const uint8_t *bytes, uint32_t length, uint32_t &pos, BerTlvEntry &entry);
    int ParseValue(const uint8_t *bytes, uint32_t length, uint32_t &pos, BerTlvEntry &entry);
    int AddPadding(const uint8_t *bytes, uint32_t length, uint32_t &pos);
    // Copies the n bytes at pos into the store as entry's value, moves pos past them and adds the
    // entry; kFull when the store has no room for them.
    int AddWithValue(BerTlvEntry &entry, const uint8_t *bytes, uint32_t &pos, uint32_t n);
    int AddEntry(const BerTlvEntry &entry);

    std::vector<uint8_t> m_store;
    uint32_t m_storeUsed = 0;
    std::vector<BerTlvEntry> m_entries;
};
