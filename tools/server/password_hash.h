#pragma once
// The client sends SHA-1 digests of passwords; to the server those digests are the passwords, so
// only salted Argon2id encodings of them are stored. Verification is constant time (libargon2).

#include <cstdint>
#include <span>
#include <string>

// The Argon2id encoding ($argon2id$v=19$m=...) of secret with a fresh 16-byte salt; empty on
// failure.
std::string HashPasswordDigest(std::span<const uint8_t> secret);
bool VerifyPasswordDigest(const std::string &encoded, std::span<const uint8_t> secret);
