#pragma once
// The TLV lists every server message is built from. Tags are one byte (below 256, kept below
// 0x40) or two bytes ((tag >> 8) | 0x40, tag & 0xFF); bit 0x80 of the first tag byte marks an
// enciphered field (0xB000 is 0x3000 enciphered, written F0 00). An element's identifier ignores
// that bit, so 0xB025 is found as 0x3025; a two-byte tag never equals a one-byte one. Lengths are
// minimal BER when written; reading accepts up to 4 length bytes (more gives 2).
//
// A list holds at most 100 elements (AddElement beyond gives 1; Parse skips them and goes on).
// Serialize writes the elements in ascending identifier order, an identifier added twice keeping
// its last element; enciphered fields go through the encipher owner when one is set (flag 1) or as
// their received bytes (flag 0). Parse reads any order; an enciphered field of a list with a
// decipher owner is deciphered through it, keeping both forms. Codes: 0; 1 full; 2 malformed;
// 3 nothing to write; an owner's code passes through. One thread at a time.

#include "server/wire/message_interfaces.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct TlvElement
{
    uint8_t tag[2] = {};
    int tagCount = 1;
    std::vector<uint8_t> value; // deciphered value of a received enciphered field
    std::vector<uint8_t> raw;   // the bytes as received, for a deciphered field; else empty
    bool twoByteTag = false;
    bool enciphered = false;

    // The identifier lookups and ordering use (see TlvIdentifier).
    uint32_t Identifier() const;
    std::span<const uint8_t> Value() const { return value; }
    std::span<const uint8_t> Raw() const { return raw; }
};

// The identifier of a tag as the program names it (0xB025 and 0x3025 give the same one).
uint32_t TlvIdentifier(uint32_t tag);

class TlvList
{
public:
    static constexpr int kMaxElements = 100;

    void SetOwners(ReqBaseInterface *encipherOwner, RspBaseInterface *decipherOwner);
    int AddElement(uint32_t tag, const uint8_t *data, size_t length);
    int AddElement(uint32_t tag, std::span<const uint8_t> value)
    {
        return AddElement(tag, value.data(), value.size());
    }
    // The first element with the identifier of id, or null.
    const TlvElement *Find(uint32_t id) const;
    int Serialize(int flag);
    const std::vector<uint8_t> &GetBuffer() const { return m_buffer; }
    size_t GetSize() const { return m_buffer.size(); }
    int Parse(const uint8_t *bytes, size_t length);
    int Parse(std::span<const uint8_t> bytes) { return Parse(bytes.data(), bytes.size()); }
    const std::vector<uint8_t> &GetInput() const { return m_input; }
    void Clear();
    int GetCount() const { return int(m_elements.size()); }
    const TlvElement &At(int index) const { return *m_elements[size_t(index)]; }

private:
    ReqBaseInterface *m_encipherOwner = nullptr;
    RspBaseInterface *m_decipherOwner = nullptr;
    std::vector<std::unique_ptr<TlvElement>> m_elements;
    std::vector<uint8_t> m_buffer;
    std::vector<uint8_t> m_input;
};

// Appends the minimal BER form of n to out.
void AppendBerLength(std::vector<uint8_t> &out, size_t n);
// Appends tag, BER length and value (for building frames and records by hand).
void AppendTlv(std::vector<uint8_t> &out, uint32_t tag, std::span<const uint8_t> value);
