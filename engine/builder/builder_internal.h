#pragma once
// Helpers shared by the builder's source files: the GlobalPlatform class byte and a command
// buffer. Internal to the builder unit.

#include "engine/apdu/apdu.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace builder_detail {

constexpr uint8_t kClaGp = 0x80;

// A command's first bytes, in a buffer with room for a whole APDU.
inline std::vector<uint8_t> Command(std::initializer_list<uint8_t> head)
{
    std::vector<uint8_t> cmd;
    cmd.reserve(Apdu::kMaxBytes + 1);
    cmd.insert(cmd.end(), head);
    return cmd;
}

inline uint32_t CeilDiv(uint32_t a, uint32_t b)
{
    return (a + b - 1) / b;
}

} // namespace builder_detail
