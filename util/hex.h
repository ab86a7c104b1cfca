#pragma once
// Bytes and their upper-case hex text. Byte strings travel as pointer and count; the caller owns
// and sizes every buffer. None of these functions validate hex digits: callers that need checked
// input test it first with IsHexString or their own length rules.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Writes each byte as "%02X", no separators, followed by a terminating zero: out needs 2n+1 bytes.
// n < 1 writes nothing, not even the terminator.
void BytesToHex(const uint8_t *bytes, int n, char *out);

// Converts pairs of characters into bytes (see the digit rule in hex.cpp). An odd n gives one more
// byte whose high nibble is the last character and low nibble 0 ("ABC" gives AB C0). Writes
// ceil(n/2) bytes; n < 1 writes nothing.
void HexToBytes(const char *hex, int n, uint8_t *out);

// nullptr when the text length is odd; otherwise HexToBytes over the whole text, returning out.
// The CString form is the same function for text that came from a window.
uint8_t *StdStringHexToBytes(const std::string &hex, uint8_t *out);
uint8_t *CStringHexToBytes(const std::string &hex, uint8_t *out);

// The string is set to the hex text of the bytes (empty for n < 1). Returns out.
std::string &BytesToHexStdString(const uint8_t *bytes, int n, std::string &out);
std::string &BytesToHexCString(const uint8_t *bytes, int n, std::string &out);

// Conveniences over the functions above for code that holds vectors and spans.
std::string ToHex(std::span<const uint8_t> bytes);
std::vector<uint8_t> FromHex(std::string_view hex); // HexToBytes rules, ceil(n/2) bytes

// The bytes read as a big-endian number through their hex text parsed as signed 32-bit base 16:
// 0 bytes give 0, a value above 0x7FFFFFFF gives 0x7FFFFFFF. Used on 1 to 4 bytes.
int BytesToInt(const uint8_t *bytes, int count);

// Adds 1 to the buffer taken as a big-endian number; all 0xFF wraps to all zero; length < 1 does
// nothing.
void IncrementCounter(uint8_t *buffer, int length);
