#pragma once
// The card side's cryptographic steps, as small value functions over the program's DES and AES
// primitives. Every function refuses bad key or data lengths by returning an empty vector (or
// false); nothing here keeps state.

#include <cstdint>
#include <span>
#include <vector>

namespace vcard {

using Bytes = std::vector<uint8_t>;

// Two-key triple DES (16-byte key) in ECB or CBC; data must be a multiple of 8 bytes.
Bytes TdesEcb(bool decrypt, std::span<const uint8_t> key, std::span<const uint8_t> data);
Bytes TdesCbc(bool decrypt, std::span<const uint8_t> key, std::span<const uint8_t> iv,
              std::span<const uint8_t> data);
// Single DES encryption of one 8-byte block.
Bytes DesEncryptBlock(std::span<const uint8_t> key8, std::span<const uint8_t> block);
// ISO/IEC 9797-1 MAC algorithm 3 with padding method 2, chaining from icv (8 bytes).
Bytes RetailMac(std::span<const uint8_t> key, std::span<const uint8_t> icv,
                std::span<const uint8_t> data);
// Full triple-DES CBC MAC with padding method 2 always applied, zero IV.
Bytes FullTdesMac(std::span<const uint8_t> key, std::span<const uint8_t> data);

// AES (16, 24 or 32-byte key). ECB/CBC data must be a multiple of 16 bytes.
Bytes AesEcb(bool decrypt, std::span<const uint8_t> key, std::span<const uint8_t> data);
Bytes AesCbc(bool decrypt, std::span<const uint8_t> key, std::span<const uint8_t> iv,
             std::span<const uint8_t> data);
// The full 16-byte AES-CMAC tag.
Bytes AesCmac(std::span<const uint8_t> key, std::span<const uint8_t> data);

// Padding method 2: 0x80 and zeros up to the next multiple of block (always adds at least one
// byte).
Bytes Pad80(std::span<const uint8_t> data, size_t block);
// Removes padding method 2; false when the data do not end in 80 00.. within the last block.
bool Unpad80(Bytes &data, size_t block);

// Key check values: DES = first 3 bytes of 3DES-ECB(key, 00 x 8); AES = first 3 bytes of
// AES-ECB(key, 01 x 16).
Bytes DesKcv(std::span<const uint8_t> key);
Bytes AesKcv(std::span<const uint8_t> key);

} // namespace vcard
