#pragma once
// Files in tests: whole reads and writes, and steps run without root's power over file
// permissions (for the tests of files that cannot be read or written).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

inline std::string ReadFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the file with the text.
inline void WriteFile(const std::filesystem::path &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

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
