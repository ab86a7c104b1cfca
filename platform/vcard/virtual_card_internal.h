#pragma once
// What the virtual card's command handlers share: status words, limits and the small readers and
// writers of AIDs, TLVs and data fields. Internal to platform/vcard.

#include "platform/vcard/virtual_card.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vcard::card_detail {

inline constexpr uint16_t kSwOk = 0x9000;
inline constexpr uint16_t kSwMoreData = 0x6310;
inline constexpr uint16_t kSwWrongLength = 0x6700;
inline constexpr uint16_t kSwChannelNotSupported = 0x6881;
inline constexpr uint16_t kSwSecurityNotSatisfied = 0x6982;
inline constexpr uint16_t kSwConditions = 0x6985;
inline constexpr uint16_t kSwWrongData = 0x6A80;
inline constexpr uint16_t kSwNotFound = 0x6A82;
inline constexpr uint16_t kSwNoMemory = 0x6A84;
inline constexpr uint16_t kSwWrongP1P2 = 0x6A86;
inline constexpr uint16_t kSwRefNotFound = 0x6A88;
inline constexpr uint16_t kSwInsNotSupported = 0x6D00;
inline constexpr uint16_t kSwClaNotSupported = 0x6E00;
inline constexpr uint16_t kSwLocked = 0x6283;
inline constexpr uint16_t kSwMemoryFailure = 0x6581;

// The card's memory for load files: all of them together (a state file stays below 3 MB).
inline constexpr size_t kCardMemoryBytes = 1 << 20;
// Room left in a short response for R-MAC (8) and R-ENC padding (16).
inline constexpr size_t kMaxStatusBytes = 232;
// PUT KEY: key data too long for one command come in pieces of this size, all with the same P1
// and P2, the last piece holding the rest; the card keeps at most kMaxPutKeyDataBytes of them.
inline constexpr size_t kPutKeyPieceBytes = 233;
inline constexpr size_t kMaxPutKeyDataBytes = 4096;

inline bool Equal(std::span<const uint8_t> a, std::span<const uint8_t> b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

inline bool StartsWith(std::span<const uint8_t> aid, std::span<const uint8_t> prefix)
{
    return aid.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), aid.begin());
}

inline bool ValidAid(std::span<const uint8_t> aid)
{
    return aid.size() >= 5 && aid.size() <= 16;
}

inline void AppendTlv(Bytes &out, uint16_t tag, std::span<const uint8_t> value)
{
    if (tag > 0xFF)
        out.push_back(static_cast<uint8_t>(tag >> 8));
    out.push_back(static_cast<uint8_t>(tag));
    if (value.size() >= 0x100) {
        out.push_back(0x82);
        out.push_back(static_cast<uint8_t>(value.size() >> 8));
        out.push_back(static_cast<uint8_t>(value.size()));
    } else if (value.size() >= 0x80) {
        out.push_back(0x81);
        out.push_back(static_cast<uint8_t>(value.size()));
    } else {
        out.push_back(static_cast<uint8_t>(value.size()));
    }
    out.insert(out.end(), value.begin(), value.end());
}

// Bounded reader of INSTALL and PUT KEY data fields.
struct FieldReader
{
    std::span<const uint8_t> d;
    size_t pos = 0;
    bool ok = true;

    bool AtEnd() const { return pos == d.size(); }
    uint8_t Byte()
    {
        if (pos >= d.size()) {
            ok = false;
            return 0;
        }
        return d[pos++];
    }
    size_t BerLength()
    {
        uint8_t first = Byte();
        if (first < 0x80)
            return first;
        if (first == 0x81)
            return Byte();
        if (first == 0x82) {
            size_t hi = Byte();
            return (hi << 8) | Byte();
        }
        ok = false;
        return 0;
    }
    Bytes Take(size_t n)
    {
        if (!ok || n > d.size() - pos) {
            ok = false;
            return {};
        }
        Bytes out(d.begin() + static_cast<std::ptrdiff_t>(pos),
                  d.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
        return out;
    }
    Bytes Lv() { return Take(Byte()); }
    Bytes BerLv() { return Take(BerLength()); }
};

} // namespace vcard::card_detail
