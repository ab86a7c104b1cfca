#pragma once
// One command or response APDU held as bytes with their length and as hex text for the trace.
// Plain values: copied whole, owning nothing else.

#include <cstdint>
#include <vector>

class Apdu
{
public:
    static constexpr uint32_t kMaxBytes = 255;
    static constexpr uint32_t kMaxHexDigits = 2 * kMaxBytes;

    // length := digits / 2 (rounded down), bytes := HexToBytes of the text (an odd last digit fills
    // one further byte's high nibble), the text kept as given (letter case too). Returns 0, or 1
    // without changing anything when the text has more than 510 digits.
    int SetHex(const char *hex);
    // Copies the bytes and rebuilds the text in upper case. Returns 0, or 1 without changing
    // anything when length is above 255.
    int SetBytes(const uint8_t *bytes, uint32_t length);

    const uint8_t *GetBytes() const { return m_bytes; }
    uint8_t *GetBytes() { return m_bytes; }
    uint32_t GetLength() const { return m_length; }
    const char *GetHex() const { return m_hex; }

private:
    char m_hex[kMaxHexDigits + 3] = {};
    uint8_t m_bytes[kMaxBytes + 1] = {};
    uint32_t m_length = 0;
};

// Up to 1000 APDUs built before they are sent one by one (the LOAD series, RSA PUT KEY series).
class ApduList
{
public:
    static constexpr int kCapacity = 1000;

    // 1 when the list is full (nothing changes), 1 also when the APDU is over 255 bytes; else 0.
    int Add(const uint8_t *bytes, uint32_t length);
    int AddApdu(const Apdu &apdu);
    // Copies entry index (below GetCount) into out and returns out.
    Apdu &GetAt(Apdu &out, int index) const;
    const Apdu &At(int index) const { return m_entries[index]; }
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    void Clear() { m_entries.clear(); }

private:
    std::vector<Apdu> m_entries;
};
