#pragma once
// Helpers shared by the secure-channel tests.

#include "engine/apdu.h"
#include "tests/support/vec_file.h"
#include "util/hex.h"
#include "util/log.h"
#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes ApduBytes(const Apdu &apdu)
{
    return Bytes(apdu.GetBytes(), apdu.GetBytes() + apdu.GetLength());
}

inline Bytes View(const uint8_t *p, size_t n)
{
    return Bytes(p, p + n);
}

inline Apdu MakeApdu(const Bytes &bytes)
{
    Apdu apdu;
    apdu.SetBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return apdu;
}

inline Bytes Cat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The separator line of the channels' trace.
inline std::string Sep()
{
    return std::string(84, '-') + "\r\n\r\n";
}

// A command of the public vectors split into what the channels secure (CLA INS P1 P2 Lc data) and
// the Le that follows the C-MAC unsecured. A case-1 command (4 bytes) gains Lc 00; a case-2
// command's last byte is its Le.
struct SplitCommand
{
    Bytes body;
    Bytes le;
};

inline SplitCommand SplitForWrap(const Bytes &plain)
{
    if (plain.size() == 4)
        return {Cat(plain, {0x00}), {}};
    if (plain.size() == 5)
        return {Cat(Bytes(plain.begin(), plain.begin() + 4), {0x00}), {plain[4]}};
    if (plain.size() == 6u + plain[4])
        return {Bytes(plain.begin(), plain.end() - 1), {plain.back()}};
    return {plain, {}};
}

// The records of a vector file's section grouped by their Session field, each group in the order of
// its Step fields (records of the same step keep their file order).
inline std::map<std::string, std::vector<const VecRecord *>> BySession(const VecFile &file,
                                                                       const std::string &section)
{
    std::map<std::string, std::vector<const VecRecord *>> out;
    for (const VecRecord *r : file.Section(section))
        out[r->Text("Session")].push_back(r);
    for (auto &[id, steps] : out)
        std::stable_sort(steps.begin(), steps.end(), [](const VecRecord *a, const VecRecord *b) {
            return a->Int("Step") < b->Int("Step");
        });
    return out;
}

// Every test of the group gets a SysConfig.ini folder of its own, so that a test which writes
// [System] ShowKeysInTrace never meets another one's file, and a capturing log sink.
class ScpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The group's folder as the test runner gave it, read once per process.
        static const std::filesystem::path folder = [] {
            const char *base = std::getenv("QUORVANE_HOME");
            return base != nullptr && base[0] != '\0'
                       ? std::filesystem::path(base)
                       : std::filesystem::temp_directory_path() / "quorvane-scp-test";
        }();
        std::string leaf = std::string(info->test_suite_name()) + "." + info->name();
        for (char &c : leaf)
            if (c == '/')
                c = '_';
        const std::string name = (folder / leaf).string();
        std::filesystem::remove_all(name);
        std::filesystem::create_directories(name);
        setenv("QUORVANE_HOME", name.c_str(), 1);
        m_log = LogCapture::Install();
    }

    void TearDown() override { SetLogSink(nullptr); }

    std::shared_ptr<LogCapture> m_log;
};
