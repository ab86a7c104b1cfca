#pragma once
// A folder of a test's own below the test process's home (QUORVANE_HOME, else /tmp), made anew
// and empty: whatever an earlier test left there is removed first.

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string FreshTestFolder(const std::string &name)
{
    const char *home = std::getenv("QUORVANE_HOME");
    const std::string dir = std::string(home ? home : "/tmp") + "/" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}
