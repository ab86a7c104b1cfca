#pragma once
// The store key: a 32-byte AES key, random per user, that enciphers the secrets of the local
// credential store. It lives in "store.key" beside the profile, readable by its owner only, and is
// made on first use. Its value is never shown or logged.

#include <array>
#include <cstdint>
#include <string>

// The key file's path (beside the profile's file).
std::string StoreKeyPath();
// The key, made (and written owner-only) when the file is missing or does not hold 32 bytes.
// false when it can be neither read nor made; out is then zero.
bool GetStoreKey(std::array<uint8_t, 32> &out);
