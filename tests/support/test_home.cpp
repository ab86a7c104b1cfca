/*
 * Creates a uniquely named folder for the process, points the environment at it and registers its
 * removal at exit. The path is kept in g_home because an atexit handler takes no arguments.
 */
#include "tests/support/test_home.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace testing_support {
namespace {
std::string g_home;

void RemoveTestHome()
{
    if (std::getenv("QUORVANE_KEEP_TEST_HOME"))
        return;
    // With an error_code, a failed removal is ignored instead of throwing during exit.
    std::error_code ec;
    std::filesystem::remove_all(g_home, ec);
}
} // namespace

void IsolateTestHome()
{
    namespace fs = std::filesystem;
    const char *groupHome = std::getenv("QUORVANE_HOME");
    std::error_code ec;
    fs::path base = (groupHome && *groupHome) ? fs::path(groupHome) : fs::temp_directory_path(ec);
    fs::create_directories(base, ec);
    std::string pattern = (base / "run-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real path.
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    const fs::path home(pattern);
    fs::create_directories(home / "data", ec);
    setenv("QUORVANE_HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    g_home = home.string();
    std::atexit(RemoveTestHome);
}

} // namespace testing_support
