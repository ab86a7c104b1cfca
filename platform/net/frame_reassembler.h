#pragma once
// Cuts a byte stream into frames behind their 2-byte big-endian length prefix. Bytes arrive in any
// pieces (one byte at a time, several frames coalesced, a frame split across reads); every
// complete frame is handed to the sink once, without its prefix, in arrival order. What is held
// between calls is at most one unfinished frame (below 65538 bytes). Used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class FrameReassembler
{
public:
    using Sink = std::function<void(const uint8_t *frame, size_t length)>;

    // Appends n bytes and passes every frame they complete to sink (the pointer is valid only
    // during the call).
    void Feed(const uint8_t *data, size_t n, const Sink &sink);
    // Forgets an unfinished frame (a new connection starts a new stream).
    void Reset() { m_pending.clear(); }
    size_t Pending() const { return m_pending.size(); }

private:
    std::vector<uint8_t> m_pending;
};
