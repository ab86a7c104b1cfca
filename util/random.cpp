#include "util/random.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/random.h>

uint8_t *GetRandomBytes(int count, uint8_t *out)
{
    if (count < 1)
        return out;
    size_t done = 0;
    const auto wanted = static_cast<size_t>(count);
    while (done < wanted) {
        ssize_t got = getrandom(out + done, wanted - done, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Without a secure generator no challenge or key can be made safely: stop here rather
            // than hand out predictable bytes.
            std::perror("getrandom");
            std::abort();
        }
        done += static_cast<size_t>(got);
    }
    return out;
}
