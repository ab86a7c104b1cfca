// The LOAD series: the load file is C4, the BER length of the components' total size and the
// components in the Java Card order, cut per component into blocks of the channel's level, the
// last block with P1 80.

#include "engine/apdu/apdu.h"
#include "engine/builder/gp_command_builder.h"
#include "engine/cap/cap_file.h"
#include "engine/scp/gp_scp02.h"
#include "engine/scp/security_channel.h"
#include "tests/support/builder_cap.h"
#include "tests/builder/builder_session.h"
#include "util/log.h"
#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The order in which the load file must hold the components. It does not follow the tags:
// ConstantPool with tag 5 comes after Class with tag 6. The names are also the keys for reading
// the components from the CapFile.
const char *const kLoadOrder[] = {
    "Header.cap", "Directory.cap",   "Import.cap", "Applet.cap",       "Class.cap",
    "Method.cap", "StaticField.cap", "Export.cap", "ConstantPool.cap", "RefLocation.cap"};

// One LOAD command after unwrapping: its P1, its P2 and its data field without the five header
// bytes.
struct Block
{
    uint8_t p1;
    uint8_t p2;
    Bytes data;
};

// The plain blocks of a series built under an SCP02 channel (deciphered and MAC dropped by
// UnwrapApdu; at level 0 the command is already plain).
std::vector<Block> PlainBlocks(GPSCP02 &channel, const ApduList &list)
{
    std::vector<Block> blocks;
    for (int i = 0; i < list.GetCount(); ++i) {
        // A copy, because UnwrapApdu changes the command in place and the list is const.
        Apdu apdu = list.At(i);
        EXPECT_EQ(channel.UnwrapApdu(apdu), 0) << i;
        const uint8_t *b = apdu.GetBytes();
        EXPECT_EQ(b[0], 0x80);
        EXPECT_EQ(b[1], 0xE8);
        // Five header bytes and the stated data length must be the whole command. A MAC or padding
        // left behind would make it longer.
        EXPECT_EQ(apdu.GetLength(), 5u + b[4]) << i;
        blocks.push_back({b[2], b[3], Bytes(b + 5, b + apdu.GetLength())});
    }
    return blocks;
}

std::vector<size_t> Sizes(const std::vector<Block> &blocks)
{
    std::vector<size_t> sizes;
    for (const Block &b : blocks) {
        sizes.push_back(b.data.size());
    }
    return sizes;
}

// Checks nothing for an empty series, so the tests also check the number of blocks themselves.
void ExpectNumbering(const std::vector<Block> &blocks)
{
    for (size_t k = 0; k < blocks.size(); ++k) {
        EXPECT_EQ(blocks[k].p1, k + 1 == blocks.size() ? 0x80 : 0x00) << k;
        // P2 is one byte, so the numbering starts again at 00 with block 256.
        EXPECT_EQ(blocks[k].p2, static_cast<uint8_t>(k)) << k;
    }
}

std::unique_ptr<GPSCP02> OpenScp02(uint32_t level)
{
    auto channel = OpenSession(2, level);
    // The cast relies on OpenSession giving a GPSCP02 for protocol 2. Ownership moves to the new
    // pointer, and a null result stays null for the caller to check.
    return std::unique_ptr<GPSCP02>(static_cast<GPSCP02 *>(channel.release()));
}

// Components of the sizes the load file example uses: T = 522, Export absent.
Bytes ExampleCap()
{
    // 21 + 32 + 21 + 14 + 21 + 300 + 13 + 60 + 40 = 522, which is 020A in the length behind C4.
    // Only Method is larger than a block.
    return MakeCapArchive({{"Header.cap", HeaderComponent21()},
                           {"Directory.cap", FillerComponent(2, 32)},
                           {"Import.cap", FillerComponent(4, 21)},
                           {"Applet.cap", AppletComponent14()},
                           {"Class.cap", FillerComponent(6, 21)},
                           {"Method.cap", FillerComponent(7, 300)},
                           {"StaticField.cap", FillerComponent(8, 13)},
                           {"ConstantPool.cap", FillerComponent(5, 60)},
                           {"RefLocation.cap", FillerComponent(9, 40)}});
}

TEST(BuilderLoad, HelloWorldIsTheComponentsInJavaCardOrderBehindC4)
{
    CapFile cap;
    ASSERT_EQ(cap.Load(std::string(QUORVANE_SHARED_TESTDATA) + "/helloworld.cap"), 0);
    for (uint32_t level : {0u, 1u, 3u}) {
        SCOPED_TRACE("level " + std::to_string(level));
        auto channel = OpenScp02(level);
        ASSERT_NE(channel, nullptr);
        GPCommandBuilder builder;
        builder.SetSecurityChannel(channel.get());
        ApduList list;
        ASSERT_EQ(builder.BuildLoad(cap, list), 0);

        // Every present component is smaller than a block: one block each, Header first with
        // C4 81 F7 (247 bytes in all, Export absent).
        std::vector<Bytes> expected;
        uint32_t total = 0;
        for (const char *name : kLoadOrder) {
            // An absent component has size 0. It adds nothing to the total and gets no block.
            const uint32_t size = cap.GetComponentSize(name);
            total += size;
            if (size != 0) {
                const uint8_t *data = cap.GetComponentData(name);
                expected.emplace_back(data, data + size);
            }
        }
        // 247 is F7, above the 127 that fits one length byte, which is why the length takes the
        // two bytes 81 F7.
        ASSERT_EQ(total, 247u);
        // The tag and length travel in the first block, in front of the Header component, and do
        // not get a block of their own.
        expected.front().insert(expected.front().begin(), {0xC4, 0x81, 0xF7});

        const std::vector<Block> blocks = PlainBlocks(*channel, list);
        // Ten names in the load order less the absent Export.
        ASSERT_EQ(blocks.size(), 9u);
        ExpectNumbering(blocks);
        for (size_t k = 0; k < blocks.size(); ++k) {
            EXPECT_EQ(blocks[k].data, expected[k]) << k;
        }
    }
}

TEST(BuilderLoad, BlocksAreCutPerComponentByTheLevelsBlockSize)
{
    CapFile cap;
    const Bytes file = ExampleCap();
    ASSERT_EQ(cap.LoadBytes(file.data(), file.size()), 0);
    struct Row
    {
        uint32_t level;
        std::vector<size_t> sizes;
    };
    // Header's 21 bytes grow to 25 by C4 82 02 0A. Method's 300 bytes are cut by level: 250 + 50
    // plain, 242 + 58 with room for an 8-byte MAC. At level 3, 239 bytes and one padding byte make
    // 240, and the MAC makes 248; one byte more would pad to 248 and reach 256 with the MAC, over
    // the 250. The rest of a component is not filled up from the next one.
    const Row rows[] = {
        {0, {25, 32, 21, 14, 21, 250, 50, 13, 60, 40}},
        {1, {25, 32, 21, 14, 21, 242, 58, 13, 60, 40}},
        {3, {25, 32, 21, 14, 21, 239, 61, 13, 60, 40}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE("level " + std::to_string(row.level));
        auto channel = OpenScp02(row.level);
        ASSERT_NE(channel, nullptr);
        GPCommandBuilder builder;
        builder.SetSecurityChannel(channel.get());
        ApduList list;
        ASSERT_EQ(builder.BuildLoad(cap, list), 0);
        const std::vector<Block> blocks = PlainBlocks(*channel, list);
        EXPECT_EQ(Sizes(blocks), row.sizes);
        ExpectNumbering(blocks);
        ASSERT_FALSE(blocks.empty());
        EXPECT_EQ(Bytes(blocks[0].data.begin(), blocks[0].data.begin() + 4),
                  (Bytes{0xC4, 0x82, 0x02, 0x0A}));
        for (int i = 0; i < list.GetCount(); ++i) {
            // Five header bytes and 250 of data are the most a command may take, with the MAC and
            // padding counted in.
            EXPECT_LE(list.At(i).GetLength(), 255u);
        }
    }
}

TEST(BuilderLoad, LoadFileLengthHeaderForms)
{
    struct Row
    {
        size_t directorySize; // Header is 21 bytes
        Bytes header;
    };
    // The two sides of the BER length limit: 21 + 106 = 127 still fits one byte as 7F, while 21 +
    // 107 = 128 needs 81 80.
    const Row rows[] = {{106, {0xC4, 0x7F}}, {107, {0xC4, 0x81, 0x80}}};
    for (const Row &row : rows) {
        CapFile cap;
        const Bytes file =
            MakeCapArchive({{"Header.cap", HeaderComponent21()},
                            {"Directory.cap", FillerComponent(2, row.directorySize)}});
        ASSERT_EQ(cap.LoadBytes(file.data(), file.size()), 0);
        GPSCP02 channel; // level 0
        GPCommandBuilder builder;
        builder.SetSecurityChannel(&channel);
        ApduList list;
        ASSERT_EQ(builder.BuildLoad(cap, list), 0);
        ASSERT_EQ(list.GetCount(), 2);
        const Apdu &first = list.At(0);
        EXPECT_EQ(Bytes(first.GetBytes() + 5, first.GetBytes() + 5 + row.header.size()),
                  row.header);
        // The first block holds the five command bytes, the load file's tag and length, and the
        // whole 21-byte Header. Directory follows in the second block.
        EXPECT_EQ(first.GetLength(), 5 + row.header.size() + 21);
    }
}

class BuilderLoadRefusal : public ::testing::Test
{
protected:
    void SetUp() override { m_log = LogCapture::Install(); }
    // Takes the capture out of the log again, so later tests do not write into it.
    void TearDown() override { SetLogSink(nullptr); }
    std::shared_ptr<LogCapture> m_log;
};

// Four components of 65,538 bytes need 4 x 263 blocks of 250: more than a list holds. The series
// is refused whole instead of losing its last blocks.
TEST_F(BuilderLoadRefusal, MoreThanThousandBlocksIsRefused)
{
    CapFile cap;
    const Bytes file = MakeCapArchive({{"Header.cap", HeaderComponent21()},
                                       {"Class.cap", FillerComponent(6, 65538)},
                                       {"Method.cap", FillerComponent(7, 65538)},
                                       {"StaticField.cap", FillerComponent(8, 65538)},
                                       {"ConstantPool.cap", FillerComponent(5, 65538)}});
    ASSERT_EQ(cap.LoadBytes(file.data(), file.size()), 0);
    GPSCP02 channel;
    GPCommandBuilder builder;
    builder.SetSecurityChannel(&channel);
    ApduList list;
    EXPECT_EQ(builder.BuildLoad(cap, list), GPCommandBuilder::kTooManyCommands);
    // The count is known before the first block is added, so a refusal leaves the list empty.
    EXPECT_EQ(list.GetCount(), 0);
    // 65538 / 250 rounds up to 263 blocks, four times that is 1052, and the Header block makes
    // 1053.
    EXPECT_NE(m_log->Console().find("1053 LOAD commands"), std::string::npos) << m_log->Console();
}

// The series must fit the room the list has left: nine blocks fit behind 991 commands, not
// behind 992.
TEST_F(BuilderLoadRefusal, SeriesMustFitTheListsFreeRoom)
{
    CapFile cap;
    ASSERT_EQ(cap.Load(std::string(QUORVANE_SHARED_TESTDATA) + "/helloworld.cap"), 0);
    GPSCP02 channel;
    GPCommandBuilder builder;
    builder.SetSecurityChannel(&channel);
    // Only takes up places in the list.
    const uint8_t filler[] = {0x00, 0xA4, 0x04, 0x00, 0x00};
    // 991 + 9 is exactly the 1000 commands a list holds; 992 + 9 would be one too many.
    for (int held : {991, 992}) {
        ApduList list;
        for (int i = 0; i < held; ++i) {
            ASSERT_EQ(list.Add(filler, sizeof filler), 0);
        }
        const int result = builder.BuildLoad(cap, list);
        if (held == 991) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(list.GetCount(), 1000);
            // P1 80 in the last place shows that the series was added to its end.
            EXPECT_EQ(list.At(999).GetBytes()[2], 0x80);
        } else {
            EXPECT_EQ(result, GPCommandBuilder::kTooManyCommands);
            // The commands already held stay, and no part of the series is added.
            EXPECT_EQ(list.GetCount(), 992);
        }
    }
}

TEST_F(BuilderLoadRefusal, NoChannelIsRefused)
{
    CapFile cap;
    ASSERT_EQ(cap.Load(std::string(QUORVANE_SHARED_TESTDATA) + "/helloworld.cap"), 0);
    // No channel is set on this builder. Building must end with the error code and a log message,
    // and leave the list empty.
    GPCommandBuilder builder;
    ApduList list;
    EXPECT_EQ(builder.BuildLoad(cap, list), GPCommandBuilder::kNoChannel);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_FALSE(m_log->Console().empty());
}

// A level-0 channel whose wrap fails from the given call on.
class FailingChannel : public SecurityChannel
{
public:
    explicit FailingChannel(int failFrom) : m_failFrom(failFrom) {}
    // The count goes up before the comparison, so calls are numbered from 1: with failFrom 4,
    // three calls succeed and the fourth fails. The command itself stays as it was.
    int WrapApdu(Apdu &) override { return ++m_calls >= m_failFrom ? 1 : 0; }
    int EncryptWithDek(const uint8_t *data, uint32_t length, uint32_t, uint8_t *out,
                       uint32_t outCapacity, uint32_t *outLength) const override
    {
        // Checked before copying, so a buffer that is too small is not written at all. The data is
        // passed on unencrypted.
        if (length > outCapacity) {
            return 1;
        }
        std::copy(data, data + length, out);
        *outLength = length;
        return 0;
    }
    int GetDiversificationData(uint8_t out[12]) const override
    {
        std::fill(out, out + 12, 0);
        return 0;
    }
    int GetScpNumber() const override { return 2; }

private:
    int m_failFrom;
    int m_calls = 0;
};

// A failed wrap is reported, not hidden: the series stops there and the blocks before it stay.
TEST_F(BuilderLoadRefusal, WrapFailureStopsTheSeries)
{
    CapFile cap;
    ASSERT_EQ(cap.Load(std::string(QUORVANE_SHARED_TESTDATA) + "/helloworld.cap"), 0);
    FailingChannel channel(4);
    GPCommandBuilder builder;
    builder.SetSecurityChannel(&channel);
    ApduList list;
    // The 1 is the channel's own return value, handed through by the builder. The three blocks
    // wrapped before it stay in the list.
    EXPECT_EQ(builder.BuildLoad(cap, list), 1);
    EXPECT_EQ(list.GetCount(), 3);

    // The same rule for a key: the 256-byte modulus needs a second command, its wrap fails, and
    // the first command stays.
    FailingChannel rsaChannel(2);
    builder.SetSecurityChannel(&rsaChannel);
    ApduList rsa;
    EXPECT_EQ(builder.BuildPutKeyRsaPublic(1, 2, 3, Pattern(256), Pattern(3), rsa), 1);
    EXPECT_EQ(rsa.GetCount(), 1);
}

} // namespace
