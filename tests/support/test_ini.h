#pragma once
// A private INI file per test in the group's configuration folder, and raw file access
// (test_files.h), for the tests of the SysConfig.ini stores. CopyFixture copies from
// tests/data/keystore/.

#include "platform/ini/ini_file.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace testing_support {

// <config folder>/<suite>.<test>.ini, removed first so every test starts without a file.
inline std::string FreshIniPath()
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name() + ".ini";
    for (char &c : name) {
        if (c == '/')
            c = '_';
    }
    std::filesystem::path folder = ini::ConfigFolder();
    std::filesystem::create_directories(folder);
    std::filesystem::path path = folder / name;
    std::filesystem::remove(path);
    return path.string();
}

inline bool FileExists(const std::string &path)
{
    return std::filesystem::exists(path);
}

inline void CopyFixture(const std::string &name, const std::string &to)
{
    std::filesystem::copy_file(std::string(QUORVANE_TEST_DATA) + "/keystore/" + name, to,
                               std::filesystem::copy_options::overwrite_existing);
}

} // namespace testing_support
