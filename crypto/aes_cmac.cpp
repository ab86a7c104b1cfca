/*
 * Computes a 16-byte CMAC tag with AES. The constructor expands the key and derives the two
 * subkeys K1 and K2, which Mac only reads. Mac chains the blocks before the last one as CBC with a
 * zero IV does, and mixes one subkey into the last block, chosen by whether that block is full.
 */
#include "crypto/aes_cmac.h"

#include "util/secure.h"

#include <cstring>

namespace {

// Doubling in GF(2^128) as SP 800-38B derives the subkeys: shift left one bit, XOR Rb = 0x87 into
// the last byte when the top bit was set.
void Double(const uint8_t *in, uint8_t *out)
{
    const uint8_t carry = in[0] & 0x80;
    for (int i = 0; i < 15; ++i)
        out[i] = uint8_t(in[i] << 1 | in[i + 1] >> 7);
    out[15] = uint8_t(in[15] << 1);
    // For example, 0x80 followed by fifteen zero bytes becomes fifteen zero bytes and 0x87.
    if (carry)
        out[15] ^= 0x87;
}

} // namespace

AES_CMAC::AES_CMAC(const uint8_t *key, int keyLength) : m_aes(key, keyLength)
{
    if (!m_aes.IsValid())
        return;
    std::memcpy(m_key, key, size_t(keyLength));
    uint8_t l[16] = {};
    m_aes.EncryptBlock(l, l);
    // K1 is the doubled encryption of the zero block and K2 is K1 doubled, so l would reveal both
    // and is wiped.
    Double(l, m_k1);
    Double(m_k1, m_k2);
    SecureWipe(l, sizeof(l));
}

AES_CMAC::AES_CMAC(std::span<const uint8_t> key)
    : AES_CMAC(key.data(), key.size() > 32 ? 0 : int(key.size()))
{
}

AES_CMAC::~AES_CMAC()
{
    SecureWipe(m_key, sizeof(m_key));
    SecureWipe(m_k1, sizeof(m_k1));
    SecureWipe(m_k2, sizeof(m_k2));
}

int AES_CMAC::Mac(const uint8_t *message, int length, uint8_t *out) const
{
    if (out == nullptr)
        return -1;
    // Clearing comes before the other checks so that a refusal leaves a zero tag; out must
    // therefore not overlap message.
    std::memset(out, 0, 16);
    if (!IsValid() || length < 0 || (length > 0 && message == nullptr))
        return -1;
    // Forty bytes make three blocks: the last holds 8 bytes, 0x80 at index 8, and takes K2.
    // Thirty-two bytes make two, the second taking K1.
    const int blocks = length == 0 ? 1 : (length + 15) / 16;
    const bool complete = length > 0 && length % 16 == 0;
    uint8_t x[16] = {};
    for (int b = 0; b < blocks - 1; ++b) {
        for (int i = 0; i < 16; ++i)
            x[i] ^= message[16 * b + i];
        m_aes.EncryptBlock(x, x);
    }
    uint8_t last[16] = {};
    const int offset = 16 * (blocks - 1);
    const int rest = length - offset;
    if (rest > 0)
        std::memcpy(last, message + offset, size_t(rest));
    if (complete) {
        for (int i = 0; i < 16; ++i)
            last[i] ^= m_k1[i];
    } else {
        last[rest] = 0x80;
        for (int i = 0; i < 16; ++i)
            last[i] ^= m_k2[i];
    }
    for (int i = 0; i < 16; ++i)
        x[i] ^= last[i];
    m_aes.EncryptBlock(x, out);
    return 0;
}

std::array<uint8_t, 16> AES_CMAC::Mac(std::span<const uint8_t> message) const
{
    std::array<uint8_t, 16> tag{};
    if (message.size() <= 0x7fffffffu)
        Mac(message.data(), int(message.size()), tag.data());
    return tag;
}

void AES_CMAC::GetK1(uint8_t *out) const
{
    std::memcpy(out, m_k1, 16);
}

void AES_CMAC::GetK2(uint8_t *out) const
{
    std::memcpy(out, m_k2, 16);
}
