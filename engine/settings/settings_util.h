#pragma once
// Small helpers shared by the SysConfig.ini accessors and the key-set stores.
// Internal to the engine's settings and key-set units: not for use elsewhere.

#include "util/secure.h"

#include <climits>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace settings_detail {

// A decimal number read as the C library's atoi reads it (leading blanks, an optional sign,
// leading digits; none gives 0), kept to the int range instead of overflowing.
inline int AtoiLike(const std::string &text)
{
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

inline bool HasListSeparator(const std::string &text)
{
    return text.find_first_of("-|") != std::string::npos;
}

inline void Wipe(std::string &text)
{
    SecureWipe(text.data(), text.size());
}

// Containers of key texts that are wiped when they go out of scope, whichever way.
struct WipedPieces
{
    std::map<int, std::string> map;
    ~WipedPieces()
    {
        for (auto &entry : map)
            Wipe(entry.second);
    }
};

struct WipedFields
{
    std::vector<std::string> list;
    ~WipedFields()
    {
        for (std::string &text : list)
            Wipe(text);
    }
};

struct WipedText
{
    std::string text;
    ~WipedText() { Wipe(text); }
};

} // namespace settings_detail
