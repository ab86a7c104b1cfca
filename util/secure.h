#pragma once
// Handling of secrets: constant-time comparison of MACs and cryptograms, wiping of key buffers.

#include <cstddef>
#include <cstdint>

// true when the n bytes are equal; the time taken does not depend on where they differ.
bool ConstantTimeEqual(const uint8_t *a, const uint8_t *b, size_t n);
// Overwrites n bytes with zero in a way the compiler does not remove.
void SecureWipe(void *p, size_t n);
