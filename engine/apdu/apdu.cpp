/*
 * Fills an Apdu from hex text or raw bytes and gathers finished APDUs in a bounded list. Both
 * setters check their input before touching a field, so a refusal leaves the old value whole. List
 * entries are built through SetBytes, which regenerates their hex text from the bytes.
 */
#include "engine/apdu/apdu.h"

#include "util/hex.h"

#include <cstring>

int Apdu::SetHex(const char *hex)
{
    if (hex == nullptr)
        return 1;
    // Looking one digit past the limit tells a 510-digit text from a longer one without scanning
    // further.
    size_t digits = strnlen(hex, kMaxHexDigits + 1);
    if (digits > kMaxHexDigits)
        return 1;
    std::memset(m_bytes, 0, sizeof m_bytes);
    HexToBytes(hex, static_cast<int>(digits), m_bytes);
    m_length = static_cast<uint32_t>(digits / 2);
    std::memset(m_hex, 0, sizeof m_hex);
    std::memcpy(m_hex, hex, digits);
    return 0;
}

int Apdu::SetBytes(const uint8_t *bytes, uint32_t length)
{
    if (length > kMaxBytes || (bytes == nullptr && length != 0))
        return 1;
    // The source may be this APDU's own bytes (GetBytes of the same object).
    if (length != 0)
        std::memmove(m_bytes, bytes, length);
    std::memset(m_bytes + length, 0, sizeof m_bytes - length);
    m_length = length;
    std::memset(m_hex, 0, sizeof m_hex);
    BytesToHex(m_bytes, static_cast<int>(length), m_hex);
    return 0;
}

int ApduList::Add(const uint8_t *bytes, uint32_t length)
{
    if (GetCount() >= kCapacity || length > Apdu::kMaxBytes)
        return 1;
    Apdu entry;
    if (entry.SetBytes(bytes, length) != 0)
        return 1;
    m_entries.push_back(entry);
    return 0;
}

int ApduList::AddApdu(const Apdu &apdu)
{
    return Add(apdu.GetBytes(), apdu.GetLength());
}

Apdu &ApduList::GetAt(Apdu &out, int index) const
{
    if (index >= 0 && index < GetCount())
        out = m_entries[static_cast<size_t>(index)];
    // An index out of range leaves out as the caller passed it.
    return out;
}
