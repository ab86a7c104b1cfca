/*
 * Wraps libargon2 to make and check encoded password hashes. Both functions hold one of four slots
 * while they compute, so a fifth caller blocks until a slot is free.
 */
#include "tools/server/password_hash.h"

#include "util/random.h"

#include <argon2.h>

#include <semaphore>
#include <vector>

namespace {

// OWASP's Argon2id minimum: 19 MiB, 2 passes, one lane.
constexpr uint32_t kMemoryKiB = 19 * 1024;
constexpr uint32_t kPasses = 2;
constexpr uint32_t kLanes = 1;
constexpr size_t kSaltLength = 16;
constexpr size_t kHashLength = 32;

// Bounds the memory that concurrent hashing takes.
std::counting_semaphore<4> g_hashSlots(4);

// Holds a slot for its lifetime, so every return path gives it back.
struct Slot
{
    Slot() { g_hashSlots.acquire(); }
    ~Slot() { g_hashSlots.release(); }
};

} // namespace

std::string HashPasswordDigest(std::span<const uint8_t> secret)
{
    uint8_t salt[kSaltLength];
    GetRandomBytes(int(kSaltLength), salt);
    const size_t length =
        argon2_encodedlen(kPasses, kMemoryKiB, kLanes, kSaltLength, kHashLength, Argon2_id);
    // One spare byte, zeroed, keeps the text terminated for the conversion to std::string.
    std::vector<char> encoded(length + 1, '\0');
    Slot slot;
    if (argon2id_hash_encoded(kPasses, kMemoryKiB, kLanes, secret.data(), secret.size(), salt,
                              kSaltLength, kHashLength, encoded.data(),
                              encoded.size()) != ARGON2_OK)
        return {};
    return encoded.data();
}

bool VerifyPasswordDigest(const std::string &encoded, std::span<const uint8_t> secret)
{
    // Other Argon2 variants and the empty string that a failed hash returns stop here, before a
    // slot is taken.
    if (encoded.rfind("$argon2id$", 0) != 0)
        return false;
    Slot slot;
    return argon2id_verify(encoded.c_str(), secret.data(), secret.size()) == ARGON2_OK;
}
