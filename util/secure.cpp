/*
 * Compares and wipes secret bytes.
 */
#include "util/secure.h"

#include <cstring>

bool ConstantTimeEqual(const uint8_t *a, const uint8_t *b, size_t n)
{
    volatile uint8_t diff = 0;
    // Differences are gathered without an early exit, so timing does not show the first mismatch.
    for (size_t i = 0; i < n; ++i)
        diff = static_cast<uint8_t>(diff | (a[i] ^ b[i]));
    return diff == 0;
}

void SecureWipe(void *p, size_t n)
{
    if (p == nullptr || n == 0)
        return;
    explicit_bzero(p, n);
}
