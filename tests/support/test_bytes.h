#pragma once
// Byte-string helpers of the tests that build inputs at random or from parts.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace testing_support {

// n bytes from rng (the low byte of each draw), so a fixed seed gives fixed inputs.
inline std::vector<uint8_t> RandomBytes(size_t n, std::mt19937 &rng)
{
    std::vector<uint8_t> b(n);
    for (auto &x : b)
        x = uint8_t(rng());
    return b;
}

// a followed by b.
inline std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace testing_support
