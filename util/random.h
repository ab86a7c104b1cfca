#pragma once
// The program's one source of random bytes: host challenges, key indexes, session keys.

#include <cstdint>

// Fills count bytes from the operating system's secure generator and returns out; count < 1 leaves
// the buffer untouched.
uint8_t *GetRandomBytes(int count, uint8_t *out);
