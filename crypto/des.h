#pragma once
// Single DES (FIPS 46-3) and two-key triple DES (EDE, K1 = key bytes 0..7, K2 = bytes 8..15,
// K3 = K1) with the ECB, CBC and MAC forms the secure channels and the server client use.
//
// Contracts shared by every operation:
// - Keys are 8 bytes (single DES) or 16 bytes (triple DES); parity bits are ignored. IVs and MACs
//   are 8 bytes.
// - Lengths are byte counts. Operations with a stated maximum refuse a longer input (or a negative
//   length, or a null buffer with a positive length) by returning -1 without writing anything.
// - Padding "80": 0x80 then zeros up to the next multiple of 8 (ISO/IEC 9797-1 method 2).
// - in and out may be the same buffer (in-place) wherever both are given.
// - A DES object is used by one thread at a time; objects on different threads are independent.
//   Round keys are wiped when the object is destroyed.

#include <cstdint>
#include <span>
#include <vector>

class DES
{
public:
    static constexpr int kBlockSize = 8;
    // Largest input of EcbCrypt, CbcEncrypt and CbcMac when aligned (4095 when not aligned), and
    // of CbcEncryptPad.
    static constexpr int kMaxDataLength = 4096;

    DES() = default;
    ~DES();
    DES(const DES &) = delete;
    DES &operator=(const DES &) = delete;

    // One block of single DES: direction 1 decrypts, any other value encrypts. Null pointers do
    // nothing (as for every operation below).
    void Des(int direction, const uint8_t *key, const uint8_t *in, uint8_t *out);

    // One block of two-key triple DES. decrypt 0: out = E_K1(D_K2(E_K1(in))); otherwise
    // out = D_K1(E_K2(D_K1(in))).
    void TripleDes(int decrypt, const uint8_t *key, const uint8_t *in, uint8_t *out);

    // Triple DES ECB. An unaligned length is padded "80" (in both directions); an aligned one is
    // not. *outLength := 8 x number of blocks. At most 4096 bytes (4095 unaligned). 0 or -1.
    int EcbCrypt(int decrypt, const uint8_t *key, const uint8_t *data, int length, uint8_t *out,
                 int *outLength);

    // Triple DES CBC encryption, always padded "80": out receives 8 x (length / 8 + 1) bytes.
    // At most 4095 bytes. 0 or -1.
    int CbcEncryptPad(const uint8_t *key, const uint8_t *iv, const uint8_t *data, int length,
                      uint8_t *out);

    // Triple DES CBC encryption, padded "80" only when the length is unaligned: out receives
    // 8 x ceil(length / 8) bytes. At most 4096 bytes (4095 unaligned). 0 or -1.
    int CbcEncrypt(const uint8_t *key, const uint8_t *iv, const uint8_t *data, int length,
                   uint8_t *out);

    // Triple DES CBC decryption of length bytes into out; no padding is removed. -1 (nothing
    // written) when the length is not a multiple of 8 or negative, else 0.
    int CbcDecrypt(const uint8_t *key, const uint8_t *iv, const uint8_t *data, int length,
                   uint8_t *out);

    // mode 0: CbcEncrypt; mode 1: CbcDecrypt; any other mode does nothing and returns 0.
    int CbcCrypt(int mode, const uint8_t *key, const uint8_t *iv, const uint8_t *data, int length,
                 uint8_t *out);

    // CbcDecrypt, then *outLength := index of the last 0x80 of the plaintext searched from its
    // last byte down to index 1 (0 when none is found, -1 for an empty input). The following bytes
    // are not checked and stay in out. -1 (nothing written) for an unaligned length.
    int CbcDecryptUnpad(const uint8_t *key, const uint8_t *iv, const uint8_t *data, int length,
                        uint8_t *out, int *outLength);

    // ISO/IEC 9797-1 MAC algorithm 3 (retail MAC) with padding "80" always added, chaining from iv:
    // single DES under K1 per block, then E_K1(D_K2(last)). No length limit. 0 or -1.
    int RetailMac(const uint8_t *key, const uint8_t *data, int length, const uint8_t *iv,
                  uint8_t *out);

    // ISO/IEC 9797-1 MAC algorithm 1 with triple DES: last block of CBC encryption from iv, padded
    // "80" only when unaligned. An empty input gives iv. At most 4096 bytes (4095 unaligned).
    int CbcMac(const uint8_t *key, const uint8_t *data, int length, const uint8_t *iv,
               uint8_t *out);

    // Conveniences over the operations above for callers holding vectors: the output at its exact
    // length (MACs 8 bytes), or an empty vector when the operation refuses its input, the key is
    // shorter than 16 bytes or the IV shorter than 8. CbcCrypt with a mode other than 0 or 1
    // gives an empty vector.
    std::vector<uint8_t> EcbCrypt(int decrypt, std::span<const uint8_t> key,
                                  std::span<const uint8_t> data);
    std::vector<uint8_t> CbcCrypt(int mode, std::span<const uint8_t> key,
                                  std::span<const uint8_t> iv, std::span<const uint8_t> data);
    std::vector<uint8_t> RetailMac(std::span<const uint8_t> key, std::span<const uint8_t> data,
                                   std::span<const uint8_t> iv);
    std::vector<uint8_t> CbcMac(std::span<const uint8_t> key, std::span<const uint8_t> data,
                                std::span<const uint8_t> iv);

private:
    // Round keys of one single-DES schedule in the form the round function consumes: two words
    // per round.
    struct Schedule
    {
        uint32_t k[32];
    };

    Schedule m_keys[2] = {}; // K1 and K2 of the last schedule computed
};

// A two-key triple-DES key (K1 = bytes 0..7, K2 = bytes 8..15) with the round keys of both halves
// computed once, for callers that use one key for many operations (a secure channel's session
// keys). The operations are those of DES under this key, with the same contracts and results;
// single-DES ones use K1. Without a key (default construction, Clear) every operation returns -1
// or, where it returns nothing, writes nothing. Operations are const: one object may be used by
// several threads at once. The key and round keys are wiped on Clear, on SetKey and on
// destruction.
class DesKey
{
public:
    DesKey() = default;
    // A null key gives an object without a key.
    explicit DesKey(const uint8_t *key);
    ~DesKey();
    DesKey(const DesKey &) = default;
    DesKey &operator=(const DesKey &) = default;

    // Takes the 16-byte key (null: as Clear).
    void SetKey(const uint8_t *key);
    void Clear();
    bool IsSet() const { return m_set; }
    // Whether the object holds exactly this 16-byte key (compared in constant time).
    bool Holds(const uint8_t *key) const;

    void Des(int direction, const uint8_t *in, uint8_t *out) const;
    void TripleDes(int decrypt, const uint8_t *in, uint8_t *out) const;
    int EcbCrypt(int decrypt, const uint8_t *data, int length, uint8_t *out, int *outLength) const;
    int CbcEncryptPad(const uint8_t *iv, const uint8_t *data, int length, uint8_t *out) const;
    int CbcEncrypt(const uint8_t *iv, const uint8_t *data, int length, uint8_t *out) const;
    int CbcDecrypt(const uint8_t *iv, const uint8_t *data, int length, uint8_t *out) const;
    int CbcDecryptUnpad(const uint8_t *iv, const uint8_t *data, int length, uint8_t *out,
                        int *outLength) const;
    int RetailMac(const uint8_t *data, int length, const uint8_t *iv, uint8_t *out) const;
    int CbcMac(const uint8_t *data, int length, const uint8_t *iv, uint8_t *out) const;

private:
    bool m_set = false;
    uint8_t m_key[16] = {};
    uint32_t m_k1[32] = {};
    uint32_t m_k2[32] = {};
};
