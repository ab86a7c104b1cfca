// Fuzz target: the push clients' stream reassembler, fed in pieces whose sizes the input picks;
// the frames must be the same as when the stream arrives whole.
#include "platform/net/frame_reassembler.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 0x30000)
        return 0;
    const size_t piece = size_t(data[0] % 17) + 1;
    const uint8_t *stream = data + 1;
    const size_t n = size - 1;
    std::vector<std::vector<uint8_t>> whole, pieces;
    FrameReassembler a, b;
    a.Feed(stream, n, [&](const uint8_t *f, size_t len) { whole.emplace_back(f, f + len); });
    for (size_t at = 0; at < n; at += piece)
        b.Feed(stream + at, at + piece < n ? piece : n - at,
               [&](const uint8_t *f, size_t len) { pieces.emplace_back(f, f + len); });
    if (whole != pieces || a.Pending() != b.Pending() || a.Pending() > 65537)
        std::abort();
    return 0;
}
