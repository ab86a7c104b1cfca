/*
 * Collects stream bytes in one buffer and hands out each frame as soon as it is complete.
 */
#include "platform/net/frame_reassembler.h"

void FrameReassembler::Feed(const uint8_t *data, size_t n, const Sink &sink)
{
    if (data == nullptr || n == 0)
        return;
    m_pending.insert(m_pending.end(), data, data + n);
    size_t pos = 0;
    while (m_pending.size() - pos >= 2) {
        const size_t length = size_t(m_pending[pos]) << 8 | m_pending[pos + 1];
        // An incomplete frame keeps its prefix, so the next call reads the length again.
        if (m_pending.size() - pos - 2 < length)
            break;
        if (sink)
            sink(m_pending.data() + pos + 2, length);
        pos += 2 + length;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(pos));
}
