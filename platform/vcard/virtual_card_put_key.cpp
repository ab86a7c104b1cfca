// The virtual card's PUT KEY and the reader of its key data.

#include "platform/vcard/virtual_card.h"
#include "platform/vcard/virtual_card_internal.h"

namespace vcard {

using namespace card_detail;

namespace {

// PUT KEY key data layout.
//
// After the new key version the key data hold one entry per key or key component: the key type,
// its length field(s) and bytes. DES (80) and AES (88) keys carry one-byte lengths (under SCP03
// the enciphered length + 1, then the clear key length) and a check value with a one-byte length.
// RSA components (A0 to A8) are written in two ways by hosts: GlobalPlatform 2.1.1 hosts give the
// length as ONE byte 00..FF (so a 128-byte component has the length byte 80), GlobalPlatform 2.2
// hosts as a BER length (up to 7F in one byte, then 81 xx, 82 xx xx). Under SCP03 a component has
// two such fields: the length of what follows (the component's length + 1), then the component's
// length. The bytes 81 and 82 read either way, so the card decides by what fits the remaining key
// data: a reading fits when its bytes lie within the data, a component has at least one byte, an
// enciphered component is a whole number of cipher blocks, SCP03's outer length matches the inner
// one (inner + 1, or inner + the inner field's width), and everything after the component again
// reads as components up to the end of the data. Where only one reading fits, it is taken. Where
// both fit, a minimal BER form (81 80..FF, 82 0100..FFFF) is taken first: the one-byte reading of
// 81 80 would be a 129-byte component starting with 80, which no key has, while 81 80 is the
// GlobalPlatform 2.2 length of every 128-byte component. Then the single byte, then a non-minimal
// BER form (81 00..7F, 82 0000..00FF). Key data whose last component runs past the end of the data
// are incomplete: they may go on in the next PUT KEY of a series.

struct LengthReading
{
    size_t value = 0;
    size_t width = 0;
};

// The readings of the length field at p in the order they are tried; cut is set when a BER form
// would run past the end of the data.
size_t LengthReadings(std::span<const uint8_t> d, size_t p, LengthReading (&out)[3], bool &cut)
{
    if (p >= d.size()) {
        cut = true;
        return 0;
    }
    const uint8_t first = d[p];
    LengthReading ber;
    if (first == 0x81 && p + 1 < d.size())
        ber = {d[p + 1], 2};
    else if (first == 0x82 && p + 2 < d.size())
        ber = {(static_cast<size_t>(d[p + 1]) << 8) | d[p + 2], 3};
    else if (first == 0x81 || first == 0x82)
        cut = true;
    const bool minimal = ber.width == 2 ? ber.value >= 0x80 : ber.value >= 0x100;
    size_t count = 0;
    if (ber.width != 0 && minimal)
        out[count++] = ber;
    out[count++] = {first, 1};
    if (ber.width != 0 && !minimal)
        out[count++] = ber;
    return count;
}

} // namespace

struct VirtualCard::KeyDataLayout
{
    enum class Fit : uint8_t {
        Complete,   // the data read as components up to their end
        Incomplete, // the last component runs past the end of the data
        Malformed
    };
    struct Field
    {
        uint8_t type = 0;
        size_t value = 0, length = 0; // offset and length of the key bytes
        size_t clearLength = 0;       // DES and AES: the clear key's length
        size_t kcv = 0, kcvLength = 0;
    };
    Fit fit = Fit::Malformed;
    std::vector<Field> fields; // when Complete
};

namespace {

using KeyField = VirtualCard::KeyDataLayout::Field;
using KeyDataFit = VirtualCard::KeyDataLayout::Fit;

// Reads the DES or AES key at p into f: Complete when its bytes and its check value lie within
// the data, Incomplete when the data end before them.
KeyDataFit SymmetricKeyAt(std::span<const uint8_t> d, size_t p, bool scp03, KeyField &f)
{
    const size_t n = d.size();
    size_t pos = p + 1;
    if (pos >= n)
        return KeyDataFit::Incomplete;
    size_t length = d[pos++];
    f.clearLength = length;
    if (scp03) {
        if (pos >= n)
            return KeyDataFit::Incomplete;
        f.clearLength = d[pos++];
        length = length == 0 ? 0 : length - 1;
    }
    f.value = pos;
    f.length = length;
    if (length > n - pos)
        return KeyDataFit::Incomplete;
    pos += length;
    if (pos >= n)
        return KeyDataFit::Incomplete;
    f.kcvLength = d[pos++];
    if (f.kcvLength != 0 && f.kcvLength != 3)
        return KeyDataFit::Malformed;
    f.kcv = pos;
    if (f.kcvLength > n - pos)
        return KeyDataFit::Incomplete;
    return KeyDataFit::Complete;
}

} // namespace

// Reads the layout of PUT KEY key data. Works backwards over the positions of the data, so that
// each position's fit (whether the data from there on read as components to the end) is known
// when a reading before it is weighed; each position is weighed once.
VirtualCard::KeyDataLayout VirtualCard::ReadKeyDataLayout(std::span<const uint8_t> d) const
{
    KeyDataLayout layout;
    if (d.empty())
        return layout;
    const bool scp03 = m_channel.GetScp() == 3;
    const size_t block = scp03 ? 16 : 8;
    const size_t n = d.size();
    std::vector<KeyDataFit> fit(n + 1, KeyDataFit::Malformed);
    std::vector<KeyField> chosen(n + 1);
    fit[n] = KeyDataFit::Complete;
    for (size_t p = n; p-- > 1;) {
        const uint8_t type = d[p];
        KeyField f;
        f.type = type;
        if (type == kKeyTypeDes || type == kKeyTypeAes) {
            KeyDataFit own = SymmetricKeyAt(d, p, scp03, f);
            fit[p] = own == KeyDataFit::Complete ? fit[f.kcv + f.kcvLength] : own;
            chosen[p] = f;
            continue;
        }
        if (type < 0xA0 || type > 0xA8)
            continue; // not a key type: malformed
        bool incomplete = false;
        LengthReading outer[3];
        size_t outerCount = 1;
        if (scp03)
            outerCount = LengthReadings(d, p + 1, outer, incomplete);
        for (size_t o = 0; o < outerCount && fit[p] != KeyDataFit::Complete; ++o) {
            LengthReading inner[3];
            const size_t innerAt = p + 1 + outer[o].width;
            const size_t innerCount = LengthReadings(d, innerAt, inner, incomplete);
            for (size_t i = 0; i < innerCount; ++i) {
                const size_t length = inner[i].value;
                if (length == 0 || (scp03 && outer[o].value != length + 1 &&
                                    outer[o].value != length + inner[i].width))
                    continue;
                // Components other than the public exponent and the clear modulus are enciphered.
                if (type != 0xA0 && type != 0xA1 && length % block != 0)
                    continue;
                const size_t value = innerAt + inner[i].width;
                if (length > n - value) {
                    incomplete = true;
                    continue;
                }
                size_t next = value + length;
                if (next < n && d[next] == 0x00)
                    ++next; // an empty check value
                if (fit[next] == KeyDataFit::Incomplete)
                    incomplete = true;
                if (fit[next] != KeyDataFit::Complete)
                    continue;
                f.value = value;
                f.length = length;
                chosen[p] = f;
                fit[p] = KeyDataFit::Complete;
                break;
            }
        }
        if (fit[p] != KeyDataFit::Complete && incomplete)
            fit[p] = KeyDataFit::Incomplete;
    }
    layout.fit = n == 1 ? KeyDataFit::Complete : fit[1];
    if (layout.fit != KeyDataFit::Complete)
        return layout;
    for (size_t p = 1; p < n;) {
        const KeyField &f = chosen[p];
        layout.fields.push_back(f);
        if (f.type == kKeyTypeDes || f.type == kKeyTypeAes) {
            p = f.kcv + f.kcvLength;
        } else {
            p = f.value + f.length;
            if (p < n && d[p] == 0x00)
                ++p;
        }
    }
    return layout;
}

VirtualCard::Answer VirtualCard::PutKey(const Command &c)
{
    Bytes data;
    // A continuation names the same key version and identifier; P1 b8 may differ, as the last
    // command of a series that announces its continuations has it clear.
    if (!m_pendingPutKey.empty() && (c.p1 & 0x7F) == (m_pendingPutKeyP1 & 0x7F) &&
        c.p2 == m_pendingPutKeyP2) {
        data = m_pendingPutKey;
        data.insert(data.end(), c.data.begin(), c.data.end());
    } else {
        data = c.data;
    }
    m_pendingPutKey.clear();
    const KeyDataLayout layout = ReadKeyDataLayout(data);
    if (layout.fit == KeyDataLayout::Fit::Malformed)
        return {{}, kSwWrongData};
    // The key data go on in the next PUT KEY for the same key when P1 b8 says more commands
    // follow, or when they end inside a component at the end of a full piece of a series.
    // Incomplete data in a shorter command are truncated: no piece follows that could complete
    // them, so the card refuses them instead of waiting for data that never come.
    const bool more = (c.p1 & 0x80) != 0;
    const bool incomplete = layout.fit == KeyDataLayout::Fit::Incomplete;
    if (incomplete && !more && c.data.size() < kPutKeyPieceBytes)
        return {{}, kSwWrongData};
    if (incomplete || more) {
        if (data.size() > kMaxPutKeyDataBytes)
            return {{}, kSwWrongData};
        m_pendingPutKey = std::move(data);
        m_pendingPutKeyP1 = c.p1;
        m_pendingPutKeyP2 = c.p2;
        return {};
    }
    return ApplyPutKey(c.p1, c.p2, data, layout);
}

VirtualCard::Answer VirtualCard::ApplyPutKey(uint8_t p1, uint8_t p2, std::span<const uint8_t> d,
                                             const KeyDataLayout &layout)
{
    const uint8_t oldVersion = p1 & 0x7F;
    const uint8_t firstId = p2 & 0x7F;
    const uint8_t newVersion = d[0];
    if (newVersion == 0x00 || newVersion > 0x7F || firstId == 0 || firstId > 0x7F)
        return {{}, kSwWrongData};
    const bool scp03 = m_channel.GetScp() == 3;

    std::vector<CardKey> keys;
    Bytes response = {newVersion};
    CardKey rsa;
    rsa.id = firstId;
    rsa.version = newVersion;
    bool rsaKey = false;
    for (const KeyDataLayout::Field &f : layout.fields) {
        const auto bytes = d.subspan(f.value, f.length);
        if (f.type == kKeyTypeDes || f.type == kKeyTypeAes) {
            const auto kcv = d.subspan(f.kcv, f.kcvLength);
            Bytes clear = m_channel.DecipherKeyData(bytes);
            if (clear.size() < f.clearLength)
                return {{}, kSwWrongData};
            clear.resize(f.clearLength);
            const bool des = f.type == kKeyTypeDes;
            if ((des && clear.size() != 16) ||
                (!des && clear.size() != 16 && clear.size() != 24 && clear.size() != 32))
                return {{}, kSwWrongData};
            Bytes expected = des ? DesKcv(clear) : AesKcv(clear);
            if (f.kcvLength == 3 && !Equal(expected, kcv))
                return {{}, kSwWrongData};
            CardKey k;
            k.id = static_cast<uint8_t>(firstId + keys.size());
            k.version = newVersion;
            k.type = f.type;
            k.value = std::move(clear);
            keys.push_back(std::move(k));
            response.insert(response.end(), expected.begin(), expected.end());
        } else {
            Bytes value(bytes.begin(), bytes.end());
            // Components other than the public exponent and the clear modulus are enciphered.
            if (f.type != 0xA0 && f.type != 0xA1) {
                value = m_channel.DecipherKeyData(value);
                if (!Unpad80(value, scp03 ? 16 : 8))
                    return {{}, kSwWrongData};
            }
            rsa.components.emplace_back(f.type, std::move(value));
            rsaKey = true;
        }
    }
    if (rsaKey) {
        if (!keys.empty())
            return {{}, kSwWrongData};
        bool privateParts = false;
        for (const auto &comp : rsa.components)
            privateParts = privateParts || comp.first >= 0xA2;
        rsa.type = privateParts ? 0xA3 : 0xA1;
        keys.push_back(std::move(rsa));
    }
    if (keys.empty())
        return {{}, kSwWrongData};
    if ((p2 & 0x80) == 0 && keys.size() != 1)
        return {{}, kSwWrongData};

    auto &all = m_state.keys;
    auto sameSlot = [&](const CardKey &k, uint8_t version) {
        return k.version == version && std::any_of(keys.begin(), keys.end(),
                                                   [&](const CardKey &n) { return n.id == k.id; });
    };
    if (oldVersion == 0) {
        if (std::any_of(all.begin(), all.end(),
                        [&](const CardKey &k) { return sameSlot(k, newVersion); }))
            return {{}, kSwWrongData};
    } else {
        auto it = std::remove_if(all.begin(), all.end(),
                                 [&](const CardKey &k) { return sameSlot(k, oldVersion); });
        if (it == all.end())
            return {{}, kSwRefNotFound};
        all.erase(it, all.end());
        if (std::any_of(all.begin(), all.end(),
                        [&](const CardKey &k) { return sameSlot(k, newVersion); }))
            return {{}, kSwWrongData};
    }
    for (CardKey &k : keys)
        all.push_back(std::move(k));
    Changed();
    return {response, kSwOk};
}

} // namespace vcard
