#pragma once
// Helpers shared by the secure-channel tests.

#include "engine/apdu/apdu.h"
#include "engine/scp/security_channel.h"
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
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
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

// One row of an EncryptWithDek table: pad mode, data length, capacity, the result and length
// expected, and the padding the channel appends to the data (nullptr: nothing is written).
struct DekCase
{
    uint32_t mode;
    uint32_t length;
    uint32_t capacity;
    int result;
    uint32_t outLength;
    const char *padding;
};

// Runs the table through ch.EncryptWithDek with data bytes i * step + first; reference(padded
// plain) is the cipher text expected. blockSize bytes past the capacity must stay untouched.
template <typename Reference>
void ExpectDekCases(const SecurityChannel &ch, std::span<const DekCase> cases, uint32_t blockSize,
                    uint8_t step, uint8_t first, Reference reference)
{
    for (const DekCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " length " << c.length);
        Bytes data(c.length);
        for (uint32_t i = 0; i < c.length; ++i)
            data[i] = static_cast<uint8_t>(i * step + first);
        Bytes out(c.capacity + blockSize, 0xEE);
        uint32_t outLength = 99;
        EXPECT_EQ(c.result, ch.EncryptWithDek(data.data(), c.length, c.mode, out.data(), c.capacity,
                                              &outLength));
        EXPECT_EQ(c.outLength, outLength);
        if (c.padding == nullptr) {
            EXPECT_EQ(Bytes(c.capacity + blockSize, 0xEE), out);
            continue;
        }
        EXPECT_EQ(reference(Cat(data, FromHex(c.padding))),
                  Bytes(out.begin(), out.begin() + outLength));
        EXPECT_EQ(0xEE, out[outLength]);
    }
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

// A vector session's INITIALIZE UPDATE built by the channel: the vector's command without the Le
// 00 that the channel does not add.
inline void ExpectInitializeUpdate(GPSecureChannel &ch, const VecRecord &s)
{
    const Bytes initUpdateCmd = s.Bytes("InitUpdateCmd");
    Apdu initUpdate;
    ASSERT_EQ(0, ch.BuildInitializeUpdate(initUpdateCmd.at(2), s.Bytes("HostChallenge").data(),
                                          initUpdate));
    EXPECT_EQ(Bytes(initUpdateCmd.begin(), initUpdateCmd.begin() + 13), ApduBytes(initUpdate));
}

// The cryptograms, key version and diversification data of an opened channel against its vector
// session.
inline void ExpectSessionIdentity(const GPSecureChannel &ch, const VecRecord &s)
{
    EXPECT_EQ(s.Bytes("CardCryptogram"), View(ch.GetCardCryptogram(), 8));
    EXPECT_EQ(s.Bytes("HostCryptogram"), View(ch.GetHostCryptogram(), 8));
    EXPECT_EQ(s.Bytes("KeyVersion").at(0), ch.GetKeyVersion());
    uint8_t divData[12];
    ASSERT_EQ(0, ch.GetDiversificationData(divData));
    EXPECT_EQ(Cat(Cat(s.Bytes("KeyDivData"), s.Bytes("KeyVersion")), s.Bytes("ScpId")),
              View(divData, 12));
}

// The vector's EXTERNAL AUTHENTICATE: as the channel built it at levels 0, 1 and 3. The channel
// opens only at those: for another level the command with the vector's own P1 is rebuilt from the
// same host cryptogram with the channel's C-MAC step, after zeroChain() set the MAC chaining to
// zero.
template <typename ZeroChain>
void ExpectExternalAuthenticate(GPSecureChannel &ch, const Bytes &expectedExtAuth, uint32_t level,
                                const Apdu &extAuth, ZeroChain zeroChain)
{
    if (level == 0 || level == 1 || level == 3) {
        EXPECT_EQ(expectedExtAuth, ApduBytes(extAuth));
        return;
    }
    ASSERT_EQ(21u, expectedExtAuth.size());
    EXPECT_EQ(Bytes(expectedExtAuth.begin() + 5, expectedExtAuth.begin() + 13),
              View(ch.GetHostCryptogram(), 8));
    zeroChain();
    uint8_t mac[8];
    ASSERT_EQ(0, ch.ComputeCMac(expectedExtAuth.data(), 13, mac));
    EXPECT_EQ(Bytes(expectedExtAuth.begin() + 13, expectedExtAuth.end()), View(mac, 8));
}

// Every record of the vector file belongs to one of the sections the test reads.
inline void ExpectOnlySections(const VecFile &file, std::initializer_list<std::string> sections)
{
    for (const VecRecord &r : file.records) {
        const bool known = std::find(sections.begin(), sections.end(), r.section) != sections.end();
        EXPECT_TRUE(known) << r.Name();
    }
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
