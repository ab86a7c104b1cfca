/*
 * Converts between bytes and hex text, and handles byte arrays as big-endian numbers. BytesToHex
 * and HexToBytes work on raw buffers; the string, span and vector forms take care of lengths and
 * storage and then rely on them. Decoding is plain arithmetic on the characters, so bad digits
 * yield bytes and not an error.
 */
#include "util/hex.h"

#include <cstdio>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The value of one hex character: letters (above 0x40) are moved down by 7, then the low four
// bits count. Characters outside 0-9 A-F a-f are not reported; they give whatever bits remain.
uint8_t DigitValue(char c)
{
    auto v = static_cast<uint8_t>(c);
    // 'A' is 0x41 and 'a' is 0x61; less 7 they are 0x3A and 0x5A, and both end in the nibble A.
    if (v > 0x40)
        v = static_cast<uint8_t>(v - 7);
    return static_cast<uint8_t>(v & 0x0F);
}

} // namespace

void BytesToHex(const uint8_t *bytes, int n, char *out)
{
    if (n < 1)
        return;
    for (int i = 0; i < n; ++i) {
        out[2 * i] = kHexDigits[bytes[i] >> 4];
        out[2 * i + 1] = kHexDigits[bytes[i] & 0x0F];
    }
    out[2 * n] = '\0';
}

void HexToBytes(const char *hex, int n, uint8_t *out)
{
    if (n < 1)
        return;
    int pairs = n / 2;
    for (int i = 0; i < pairs; ++i)
        out[i] = static_cast<uint8_t>((DigitValue(hex[2 * i]) << 4) | DigitValue(hex[2 * i + 1]));
    if (n % 2 != 0)
        out[pairs] = static_cast<uint8_t>(DigitValue(hex[n - 1]) << 4);
}

uint8_t *StdStringHexToBytes(const std::string &hex, uint8_t *out)
{
    // An odd length is refused before out is touched. Empty text is even, so it returns out with
    // nothing written.
    if (hex.size() % 2 != 0)
        return nullptr;
    HexToBytes(hex.data(), static_cast<int>(hex.size()), out);
    return out;
}

uint8_t *CStringHexToBytes(const std::string &hex, uint8_t *out)
{
    return StdStringHexToBytes(hex, out);
}

std::string &BytesToHexStdString(const uint8_t *bytes, int n, std::string &out)
{
    out.clear();
    if (n < 1)
        return out;
    // The extra character takes the terminator that BytesToHex writes; the resize below drops it
    // again.
    std::string text(static_cast<size_t>(2 * n) + 1, '\0');
    BytesToHex(bytes, n, text.data());
    text.resize(static_cast<size_t>(2 * n));
    out = std::move(text);
    return out;
}

std::string &BytesToHexCString(const uint8_t *bytes, int n, std::string &out)
{
    return BytesToHexStdString(bytes, n, out);
}

std::string ToHex(std::span<const uint8_t> bytes)
{
    std::string out;
    BytesToHexStdString(bytes.data(), static_cast<int>(bytes.size()), out);
    return out;
}

std::vector<uint8_t> FromHex(std::string_view hex)
{
    std::vector<uint8_t> out((hex.size() + 1) / 2);
    HexToBytes(hex.data(), static_cast<int>(hex.size()), out.data());
    return out;
}

int BytesToInt(const uint8_t *bytes, int count)
{
    // strtol over the hex text saturates at 0x7FFFFFFF; the same arithmetic without the text.
    constexpr uint64_t kMax = 0x7FFFFFFF;
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | bytes[i];
        // Stopping here also keeps the shift from overflowing: value is at most 0x7FFFFFFF before
        // each step, and further bytes could not bring it back down.
        if (value > kMax)
            return static_cast<int>(kMax);
    }
    return static_cast<int>(value);
}

void IncrementCounter(uint8_t *buffer, int length)
{
    for (int i = length - 1; i >= 0; --i) {
        // A byte that becomes 0 carries into the one before it: 01 FF turns into 02 00.
        if (++buffer[i] != 0)
            return;
    }
}
