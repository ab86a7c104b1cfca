#pragma once
// AES-CMAC (NIST SP 800-38B; RFC 4493 for 16-byte keys) over an AES object it owns.
// Thread use as for AES: Mac and the getters do not change the object. Key and subkeys are wiped
// on destruction.

#include "crypto/aes.h"

#include <array>
#include <cstdint>
#include <span>

class AES_CMAC
{
public:
    // Copies the key, expands it and derives K1 and K2. An invalid key length leaves IsValid()
    // false; Mac then writes 16 zero bytes and returns -1.
    AES_CMAC(const uint8_t *key, int keyLength);
    explicit AES_CMAC(std::span<const uint8_t> key);
    virtual ~AES_CMAC();
    AES_CMAC(const AES_CMAC &) = delete;
    AES_CMAC &operator=(const AES_CMAC &) = delete;

    bool IsValid() const { return m_aes.IsValid(); }

    // The full 16-byte tag of length bytes (callers truncate it themselves). 0, or -1 for an
    // invalid key, a negative length or a null message with a positive length.
    int Mac(const uint8_t *message, int length, uint8_t *out) const;
    std::array<uint8_t, 16> Mac(std::span<const uint8_t> message) const;

    void GetK1(uint8_t *out) const;
    void GetK2(uint8_t *out) const;

private:
    AES m_aes;
    uint8_t m_key[32] = {};
    uint8_t m_k1[16] = {};
    uint8_t m_k2[16] = {};
};
