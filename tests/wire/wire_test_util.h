/*
 * Builds the byte vectors the wire tests send and compare, from hex text with optional spaces or
 * from plain characters.
 */
#pragma once
// Byte helpers of the wire tests.

#include "util/hex.h"

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes H(const std::string &hex)
{
    std::string clean;
    for (char c : hex)
        if (c != ' ')
            clean += c;
    return FromHex(clean);
}

inline Bytes TextBytes(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}
