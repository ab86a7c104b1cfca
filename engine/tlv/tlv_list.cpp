/*
 * Walks a byte string object by object, copying values into one fixed store and appending entries
 * that point at the copies. Parse drives the walk: ParseTag, ParseLength and ParseValue run in
 * that order on one shared position, while AddPadding takes the filler runs. The lookups read what
 * the latest Parse left; the next Parse reuses the store, so pointers obtained earlier are good
 * only until then.
 */
#include "engine/tlv/tlv_list.h"

#include <cstring>

namespace {
constexpr int kEmpty = 1;
// card_status.cpp repeats this value as kTlvFull and accepts such a partial list, so the two must
// change together.
constexpr int kFull = 3;
constexpr int kMalformed = -1;

bool IsFiller(uint8_t b)
{
    return b == 0x00 || b == 0xFF;
}
} // namespace

// The store gets its full size here and is never resized, so value pointers stay good while a
// parse adds more entries.
BerTlvList::BerTlvList() : m_store(kStoreCapacity)
{
    m_entries.reserve(kMaxEntries);
}

int BerTlvList::Parse(const uint8_t *bytes, int length)
{
    // Clearing comes before the input check, so null or empty input also leaves an empty list.
    m_entries.clear();
    m_storeUsed = 0;
    if (bytes == nullptr || length < 1)
        return kEmpty;

    const auto total = static_cast<uint32_t>(length);
    uint32_t pos = 0;
    while (pos < total) {
        // Filler counts only where an object would start; 00 and FF inside a value are passed over
        // by its length. Without this test FF would begin a multi-byte tag.
        if (IsFiller(bytes[pos])) {
            if (int rc = AddPadding(bytes, total, pos); rc != 0)
                return rc;
            continue;
        }
        BerTlvEntry entry;
        if (int rc = ParseTag(bytes, total, pos, entry); rc != 0)
            return rc;
        if (int rc = ParseLength(bytes, total, pos, entry); rc != 0)
            return rc;
        // Only the short form 00 lands here, as a long-form field starts with 81 to 84. The
        // pointer is still set, so a null from FindValueByTag means an absent tag, not an empty
        // value.
        if (entry.rawLength[0] == 0x00) {
            entry.value = m_store.data() + m_storeUsed;
            entry.valueLength = 0;
            if (int rc = AddEntry(entry); rc != 0)
                return rc;
            continue;
        }
        if (int rc = ParseValue(bytes, total, pos, entry); rc != 0)
            return rc;
    }
    return 0;
}

int BerTlvList::ParseTag(const uint8_t *bytes, uint32_t length, uint32_t &pos, BerTlvEntry &entry)
{
    entry.tag[0] = bytes[pos];
    entry.tagLength = 1;
    ++pos;
    if ((entry.tag[0] & 0x1F) != 0x1F)
        return 0;
    // Multi-byte tag: following bytes belong to it while their top bit is set.
    for (;;) {
        if (pos >= length || entry.tagLength >= entry.tag.size())
            return kMalformed;
        const uint8_t b = bytes[pos++];
        entry.tag[entry.tagLength++] = b;
        if ((b & 0x80) == 0)
            return 0;
    }
}

int BerTlvList::ParseLength(const uint8_t *bytes, uint32_t length, uint32_t &pos,
                            BerTlvEntry &entry)
{
    if (pos >= length)
        return kMalformed;
    const uint8_t first = bytes[pos];
    if (first < 0x80) {
        entry.rawLength[0] = first;
        entry.lengthFieldLength = 1;
        ++pos;
        return 0;
    }
    const uint32_t n = first & 0x7F;
    // 80 (indefinite) and more than four length bytes are not accepted; the field and at least
    // one more byte must lie inside the input.
    if (n < 1 || n > 4 || n + 1 >= length - pos)
        return kMalformed;
    std::memcpy(entry.rawLength.data(), bytes + pos, n + 1);
    entry.lengthFieldLength = static_cast<uint8_t>(n + 1);
    pos += n + 1;
    return 0;
}

int BerTlvList::ParseValue(const uint8_t *bytes, uint32_t length, uint32_t &pos, BerTlvEntry &entry)
{
    uint32_t valueLength = entry.rawLength[0];
    if (entry.lengthFieldLength > 1) {
        // The field 82 01 00 has lengthFieldLength 3, so the two bytes 01 00 give 256.
        const int64_t v = BytesToUInt(entry.rawLength.data() + 1, entry.lengthFieldLength - 1);
        if (v < 0)
            return kMalformed;
        valueLength = static_cast<uint32_t>(v);
    }
    // Comparing with what remains, instead of adding to pos, cannot wrap even for a length near
    // 2^32.
    if (valueLength > length - pos)
        return kMalformed;
    return AddWithValue(entry, bytes, pos, valueLength);
}

int BerTlvList::AddPadding(const uint8_t *bytes, uint32_t length, uint32_t &pos)
{
    uint32_t run = 0;
    while (pos + run < length && IsFiller(bytes[pos + run]))
        ++run;
    BerTlvEntry entry;
    entry.tag[0] = 0x00;
    entry.tagLength = 1;
    // The count is stored without a long-form prefix: a run of 300 gives 01 2C, a run of 200 the
    // single byte C8.
    entry.lengthFieldLength = static_cast<uint8_t>(UIntToBytes(entry.rawLength.data(), run));
    return AddWithValue(entry, bytes, pos, run);
}

int BerTlvList::AddWithValue(BerTlvEntry &entry, const uint8_t *bytes, uint32_t &pos, uint32_t n)
{
    if (n > kStoreCapacity - m_storeUsed)
        return kFull;
    std::memcpy(m_store.data() + m_storeUsed, bytes + pos, n);
    entry.value = m_store.data() + m_storeUsed;
    entry.valueLength = n;
    m_storeUsed += n;
    pos += n;
    return AddEntry(entry);
}

int BerTlvList::AddEntry(const BerTlvEntry &entry)
{
    // Padding runs take up entries too, so they count towards this limit.
    if (m_entries.size() >= static_cast<size_t>(kMaxEntries))
        return kFull;
    m_entries.push_back(entry);
    return 0;
}

const BerTlvEntry *BerTlvList::FindEntryByTag(const uint8_t *tag, int tagLength) const
{
    if (tag == nullptr || tagLength < 1)
        return nullptr;
    for (const BerTlvEntry &entry : m_entries) {
        // Skipping shorter tags keeps the unused zero bytes of the array out of the match and the
        // comparison within its four bytes.
        if (tagLength > entry.tagLength)
            continue;
        if (std::memcmp(entry.tag.data(), tag, static_cast<size_t>(tagLength)) == 0)
            return &entry;
    }
    return nullptr;
}

const uint8_t *BerTlvList::FindValueByTag(const uint8_t *tag, int tagLength,
                                          uint32_t *valueLength) const
{
    const BerTlvEntry *entry = FindEntryByTag(tag, tagLength);
    if (entry == nullptr)
        return nullptr;
    if (valueLength != nullptr)
        *valueLength = entry->valueLength;
    return entry->value;
}

const BerTlvEntry *BerTlvList::GetEntry(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return &m_entries[static_cast<size_t>(index)];
}

int64_t BerTlvList::BytesToUInt(const uint8_t *bytes, int count)
{
    // The wider return type keeps -1 apart from four FF bytes, which are the valid number
    // 4294967295.
    if (bytes == nullptr || count < 1 || count > 4)
        return -1;
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

int BerTlvList::UIntToBytes(uint8_t *out, uint32_t value)
{
    int n = 0;
    if (value > 0xFFFFFF)
        n = 4;
    else if (value > 0xFFFF)
        n = 3;
    else if (value > 0xFF)
        n = 2;
    else if (value > 0)
        n = 1;
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * (n - 1 - i)));
    return n;
}
