#pragma once
// One received answer frame: a zero-filled block of a given length.

#include <cstdint>
#include <vector>

class ReceivedBuffer
{
public:
    // Sets the length to n and the n bytes to zero.
    void Allocate(uint32_t n) { m_data.assign(n, 0); }
    void Free() { m_data.clear(); }
    uint8_t *GetData() { return m_data.data(); }
    const uint8_t *GetData() const { return m_data.data(); }
    uint32_t GetLength() const { return uint32_t(m_data.size()); }

private:
    std::vector<uint8_t> m_data;
};
