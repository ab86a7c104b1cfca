#pragma once
// Tests of files that cannot be read or written: root reads and writes everything, so a root test
// process runs such a step as an ordinary user.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

// Runs f with the permissions of an ordinary user: a root test process (which reads and writes
// everything) takes the identity of "nobody" for the call, with the test's home folder open to
// pass through.
template <typename F> void AsOrdinaryUser(F f)
{
    if (geteuid() != 0) {
        f();
        return;
    }
    const char *home = std::getenv("QUORVANE_HOME");
    ASSERT_TRUE(home != nullptr);
    struct stat st
    {
    };
    ASSERT_EQ(stat(home, &st), 0);
    ASSERT_EQ(chmod(home, (st.st_mode & 07777) | 0111), 0);
    ASSERT_EQ(seteuid(65534), 0);
    f();
    ASSERT_EQ(seteuid(0), 0);
    ASSERT_EQ(chmod(home, st.st_mode & 07777), 0);
}

} // namespace testing_support
