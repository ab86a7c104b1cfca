#pragma once
// AES (FIPS 197) with 16-, 24- or 32-byte keys, and ECB/CBC over whole buffers with the program's
// padding modes.
//
// Pad modes (encryption):
//   0  0x80 always appended, then zeros to the next multiple of 16 (an aligned input gains a block;
//      an empty input gives one block).
//   1  0x80 and zeros only when the length is not a multiple of 16.
//   other  zeros only, up to the next multiple of 16 (an aligned length stays as it is).
// Decryption deciphers only whole blocks (trailing bytes of a partial block are ignored). Mode 0
// then sets the out length to the index of the last 0x80 searched from the last byte down to index
// 1 (0 when none, -1 for an empty input); other modes give the deciphered length.
// out needs room for the padded length (up to 16 bytes more than the input). in and out may be the
// same buffer. An AES object holds no state besides its key schedule: one object may be used by
// several threads at once. The schedule is wiped on destruction.

#include <cstdint>
#include <span>
#include <vector>

class AES
{
public:
    static constexpr int kBlockSize = 16;

    // Expands the key. A key length other than 16, 24 or 32 (or a null key) leaves the object
    // invalid: IsValid() is false and every operation returns -1.
    AES(const uint8_t *key, int keyLength);
    explicit AES(std::span<const uint8_t> key);
    virtual ~AES();
    AES(const AES &other) = default;
    AES &operator=(const AES &other) = default;

    bool IsValid() const { return m_nk != 0; }
    int KeyLength() const { return 4 * m_nk; }

    // decrypt 0 encrypts, other decrypts. iv (16 bytes) is copied, the caller's stays unchanged.
    // 0, or -1 for an invalid key, a negative length or a null buffer.
    int CbcCrypt(int decrypt, const uint8_t *data, int length, const uint8_t *iv, int padMode,
                 uint8_t *out, int *outLength) const;
    int EcbCrypt(int decrypt, const uint8_t *data, int length, int padMode, uint8_t *out,
                 int *outLength) const;

    // One block; in and out may be the same buffer. Nothing happens for an invalid key.
    void EncryptBlock(const uint8_t *in, uint8_t *out) const;
    void DecryptBlock(const uint8_t *in, uint8_t *out) const;

    // Conveniences: the output trimmed to the out length (empty on refusal or out length <= 0).
    std::vector<uint8_t> CbcCrypt(int decrypt, std::span<const uint8_t> data,
                                  std::span<const uint8_t> iv, int padMode) const;
    std::vector<uint8_t> EcbCrypt(int decrypt, std::span<const uint8_t> data, int padMode) const;

private:
    void Expand(const uint8_t *key, int keyLength);

    int m_nb = 4;
    int m_nk = 0; // 0: invalid key
    int m_nr = 0;
    uint8_t m_key[32] = {};
    uint32_t m_enc[60] = {}; // expanded key schedule, 4 x (Nr + 1) words
    uint32_t m_dec[60] = {}; // schedule of the equivalent inverse cipher
};
