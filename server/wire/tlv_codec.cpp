/*
 * Converts between TLV elements in memory and their wire bytes. AddElement or Parse fills the
 * list, and Serialize builds the output aside and stores it in the buffer when every element has
 * succeeded. Enciphered fields pass through the owners given to SetOwners, which therefore must be
 * set before Parse or Serialize and outlive their use. Lookup, duplicate handling and ordering all
 * compare identifiers, not raw tag bytes.
 */
#include "server/wire/tlv_codec.h"

#include "util/text.h"

#include <algorithm>

namespace {

// Lies above the 14 identifier bits of a two-byte tag, so two-byte tags also sort after one-byte
// ones.
constexpr uint32_t kTwoByteMark = 0x10000;

void MakeTag(uint32_t tag, TlvElement &e)
{
    if (tag < 256) {
        e.tag[0] = uint8_t(tag);
        e.tagCount = 1;
    } else {
        // 0xB025 becomes F0 25. Identifier then masks 0x7025 down to 0x3025 and adds the mark,
        // giving 0x13025, the same as for 0x3025.
        e.tag[0] = uint8_t((tag >> 8) | 0x40);
        e.tag[1] = uint8_t(tag);
        e.tagCount = 2;
    }
    e.twoByteTag = (e.tag[0] & 0x40) != 0;
    e.enciphered = (e.tag[0] & 0x80) != 0;
}

void AppendTag(std::vector<uint8_t> &out, const TlvElement &e)
{
    out.insert(out.end(), e.tag, e.tag + e.tagCount);
}

} // namespace

uint32_t TlvElement::Identifier() const
{
    if (tagCount == 1)
        return uint32_t(tag[0] & 0x7F);
    return kTwoByteMark | ((uint32_t(tag[0] & 0x7F) << 8 | tag[1]) & 0x3FFF);
}

uint32_t TlvIdentifier(uint32_t tag)
{
    TlvElement e;
    MakeTag(tag, e);
    return e.Identifier();
}

void AppendBerLength(std::vector<uint8_t> &out, size_t n)
{
    uint8_t ber[5];
    int count = 0;
    // The length is passed on as 32 bits, so n must fit in them; ber holds a prefix and four
    // length bytes.
    EncodeBerLength(uint32_t(n), ber, &count);
    out.insert(out.end(), ber, ber + count);
}

void AppendTlv(std::vector<uint8_t> &out, uint32_t tag, std::span<const uint8_t> value)
{
    TlvElement e;
    MakeTag(tag, e);
    AppendTag(out, e);
    AppendBerLength(out, value.size());
    out.insert(out.end(), value.begin(), value.end());
}

void TlvList::SetOwners(ReqBaseInterface *encipherOwner, RspBaseInterface *decipherOwner)
{
    m_encipherOwner = encipherOwner;
    m_decipherOwner = decipherOwner;
}

int TlvList::AddElement(uint32_t tag, const uint8_t *data, size_t length)
{
    if (m_elements.size() >= size_t(kMaxElements))
        return 1;
    auto e = std::make_unique<TlvElement>();
    MakeTag(tag, *e);
    if (data != nullptr && length > 0)
        e->value.assign(data, data + length);
    m_elements.push_back(std::move(e));
    return 0;
}

const TlvElement *TlvList::Find(uint32_t id) const
{
    const uint32_t want = TlvIdentifier(id);
    // Returns the first of several equal identifiers, whereas Serialize writes the last.
    for (const auto &e : m_elements)
        if (e->Identifier() == want)
            return e.get();
    return nullptr;
}

int TlvList::Serialize(int flag)
{
    // Ascending identifiers; of an identifier added twice the last element is written.
    std::vector<const TlvElement *> order;
    for (const auto &e : m_elements) {
        auto same = std::find_if(order.begin(), order.end(), [&](const TlvElement *o) {
            return o->Identifier() == e->Identifier();
        });
        if (same != order.end())
            *same = e.get();
        else
            order.push_back(e.get());
    }
    std::stable_sort(order.begin(), order.end(), [](const TlvElement *a, const TlvElement *b) {
        return a->Identifier() < b->Identifier();
    });
    std::vector<uint8_t> out;
    std::vector<uint8_t> enciphered;
    for (const TlvElement *e : order) {
        AppendTag(out, *e);
        // An empty value, or a list without an encipher owner, is written as it stands, and the
        // tag keeps its 0x80 bit.
        if (e->value.empty() || !e->enciphered || m_encipherOwner == nullptr) {
            AppendBerLength(out, e->value.size());
            out.insert(out.end(), e->value.begin(), e->value.end());
        } else if (flag == 0) {
            AppendBerLength(out, e->raw.size());
            out.insert(out.end(), e->raw.begin(), e->raw.end());
        } else {
            enciphered.clear();
            if (const int rc = m_encipherOwner->Encipher(e->value, enciphered); rc != 0)
                return rc;
            AppendBerLength(out, enciphered.size());
            out.insert(out.end(), enciphered.begin(), enciphered.end());
        }
    }
    // Even an empty element writes a tag and a length, so no output means an empty list.
    if (out.empty())
        return 3;
    m_buffer = std::move(out);
    return 0;
}

int TlvList::Parse(const uint8_t *bytes, size_t n)
{
    if (bytes == nullptr && n > 0)
        return 2;
    size_t p = 0;
    while (p < n) {
        const size_t t = (bytes[p] & 0x40) != 0 ? 2 : 1;
        // The tag bytes and one length byte must be present before either is read.
        if (n - p < t + 1)
            return 2;
        const uint8_t first = bytes[p];
        auto e = std::make_unique<TlvElement>();
        e->tag[0] = first;
        e->tag[1] = t == 2 ? bytes[p + 1] : 0;
        e->tagCount = int(t);
        e->twoByteTag = t == 2;
        e->enciphered = (first & 0x80) != 0;
        p += t;
        size_t length = bytes[p++];
        // 82 01 00 has k = 2 and gives 256. Longer forms than needed, such as 81 05, are accepted.
        if ((length & 0x80) != 0) {
            const size_t k = length & 0x7F;
            if (k > 4 || n - p < k)
                return 2;
            length = 0;
            for (size_t i = 0; i < k; ++i)
                length = length << 8 | bytes[p++];
        }
        // Compared with what is left rather than as p + length, which could overflow.
        if (length > n - p)
            return 2;
        const uint8_t *value = bytes + p;
        if (e->enciphered && m_decipherOwner != nullptr && length > 0) {
            if (const int rc = m_decipherOwner->Decipher({value, length}, e->value); rc != 0)
                return rc;
            e->raw.assign(value, value + length);
        } else {
            e->value.assign(value, value + length);
        }
        // An element beyond the limit has still been checked and deciphered, so its errors end the
        // parse as well.
        if (m_elements.size() < size_t(kMaxElements))
            m_elements.push_back(std::move(e));
        p += length;
    }
    // Parse adds to the elements already held, so a list being reused needs Clear first. After a
    // failure the input is not updated, while elements read before it remain.
    m_input.assign(bytes, bytes + n);
    return 0;
}

void TlvList::Clear()
{
    m_elements.clear();
    m_buffer.clear();
    m_input.clear();
}
