/*
 * Checks key, IV and data lengths, then hands the work to the program's DES, AES and AES-CMAC
 * classes. The MAC, padding and key check value functions are built from the block functions above
 * them. A failure travels upwards as an empty vector, so the composed functions test the size of
 * an intermediate result before they slice it.
 */
#include "platform/vcard/card_crypto.h"

#include "crypto/aes.h"
#include "crypto/aes_cmac.h"
#include "crypto/des.h"

namespace vcard {

namespace {

bool IsAesKeyLength(size_t n)
{
    return n == 16 || n == 24 || n == 32;
}

} // namespace

Bytes TdesEcb(bool decrypt, std::span<const uint8_t> key, std::span<const uint8_t> data)
{
    if (key.size() != 16 || data.size() % 8 != 0 || data.size() > DES::kMaxDataLength)
        return {};
    // Empty data give the same empty vector as a refusal, so a caller that must tell the two apart
    // has to test the length first.
    if (data.empty())
        return {};
    DES des;
    Bytes out(data.size());
    int outLength = 0;
    if (des.EcbCrypt(decrypt ? 1 : 0, key.data(), data.data(), static_cast<int>(data.size()),
                     out.data(), &outLength) != 0)
        return {};
    out.resize(static_cast<size_t>(outLength));
    return out;
}

Bytes TdesCbc(bool decrypt, std::span<const uint8_t> key, std::span<const uint8_t> iv,
              std::span<const uint8_t> data)
{
    if (key.size() != 16 || iv.size() != 8 || data.empty() || data.size() % 8 != 0 ||
        data.size() > DES::kMaxDataLength)
        return {};
    DES des;
    Bytes out(data.size());
    int rc = decrypt ? des.CbcDecrypt(key.data(), iv.data(), data.data(),
                                      static_cast<int>(data.size()), out.data())
                     : des.CbcEncrypt(key.data(), iv.data(), data.data(),
                                      static_cast<int>(data.size()), out.data());
    if (rc != 0)
        return {};
    return out;
}

Bytes DesEncryptBlock(std::span<const uint8_t> key8, std::span<const uint8_t> block)
{
    // A longer key is accepted: the secure channel passes its 16-byte S-MAC key here, and single
    // DES uses eight bytes from the front.
    if (key8.size() < 8 || block.size() != 8)
        return {};
    DES des;
    Bytes out(8);
    des.Des(0, key8.data(), block.data(), out.data());
    return out;
}

Bytes RetailMac(std::span<const uint8_t> key, std::span<const uint8_t> icv,
                std::span<const uint8_t> data)
{
    // The data length is not tied to the block size, because padding is left to DES::RetailMac.
    if (key.size() != 16 || icv.size() != 8)
        return {};
    DES des;
    Bytes out(8);
    if (des.RetailMac(key.data(), data.data(), static_cast<int>(data.size()), icv.data(),
                      out.data()) != 0)
        return {};
    return out;
}

Bytes FullTdesMac(std::span<const uint8_t> key, std::span<const uint8_t> data)
{
    // Padding first guarantees at least one block, so empty data still get a MAC; 8 bytes of data
    // grow to 16, and the MAC is the last cipher block.
    Bytes padded = Pad80(data, 8);
    const uint8_t zero[8] = {};
    Bytes enc = TdesCbc(false, key, zero, padded);
    if (enc.size() < 8)
        return {};
    return Bytes(enc.end() - 8, enc.end());
}

Bytes AesEcb(bool decrypt, std::span<const uint8_t> key, std::span<const uint8_t> data)
{
    if (!IsAesKeyLength(key.size()) || data.empty() || data.size() % 16 != 0)
        return {};
    AES aes(key);
    return aes.EcbCrypt(decrypt ? 1 : 0, data, 2);
}

Bytes AesCbc(bool decrypt, std::span<const uint8_t> key, std::span<const uint8_t> iv,
             std::span<const uint8_t> data)
{
    if (!IsAesKeyLength(key.size()) || iv.size() != 16 || data.empty() || data.size() % 16 != 0)
        return {};
    AES aes(key);
    return aes.CbcCrypt(decrypt ? 1 : 0, data, iv, 2);
}

Bytes AesCmac(std::span<const uint8_t> key, std::span<const uint8_t> data)
{
    if (!IsAesKeyLength(key.size()))
        return {};
    AES_CMAC cmac(key);
    Bytes out(16);
    if (cmac.Mac(data.data(), static_cast<int>(data.size()), out.data()) != 0)
        return {};
    return out;
}

Bytes Pad80(std::span<const uint8_t> data, size_t block)
{
    // With block 8, five bytes gain 80 00 00, while eight bytes gain a whole block. block is a
    // divisor and must not be zero.
    Bytes out(data.begin(), data.end());
    out.push_back(0x80);
    while (out.size() % block != 0)
        out.push_back(0x00);
    return out;
}

bool Unpad80(Bytes &data, size_t block)
{
    if (data.empty() || data.size() % block != 0)
        return false;
    // Scans backwards over zeros to the 80 marker. For 16 bytes ending in 80 00 00 it stops at
    // index 13 and keeps 13 bytes. Data without a marker in the last block are left unchanged.
    size_t i = data.size();
    size_t limit = data.size() - block;
    while (i > limit) {
        --i;
        if (data[i] == 0x80) {
            data.resize(i);
            return true;
        }
        if (data[i] != 0x00)
            return false;
    }
    return false;
}

Bytes DesKcv(std::span<const uint8_t> key)
{
    const uint8_t zero[8] = {};
    Bytes enc = TdesEcb(false, key, zero);
    // A key of the wrong length arrives here as an empty result, which must not be sliced.
    if (enc.size() < 3)
        return {};
    return Bytes(enc.begin(), enc.begin() + 3);
}

Bytes AesKcv(std::span<const uint8_t> key)
{
    uint8_t ones[16];
    for (uint8_t &b : ones)
        b = 0x01;
    Bytes enc = AesEcb(false, key, ones);
    if (enc.size() < 3)
        return {};
    return Bytes(enc.begin(), enc.begin() + 3);
}

} // namespace vcard
