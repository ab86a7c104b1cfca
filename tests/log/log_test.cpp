/*
 * Drives the log functions and reads back what reaches the sink, mostly through a capture object
 * that keeps the texts of the console and APDU channels apart. The sink and the time source are
 * global, so the fixture installs a new capture before a test and resets both afterwards. The
 * first tests check exact texts on one thread: formatting, hex, time stamp, cutting and a missing
 * sink. The last two write from eight threads and join them before reading, to check order and
 * wholeness of the lines.
 */
#include "util/clock.h"
#include "util/log.h"
#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace {

class LogTest : public ::testing::Test
{
protected:
    void SetUp() override { m_capture = LogCapture::Install(); }
    void TearDown() override
    {
        // The time source set by a test is a lambda that refers to locals of the test body, so it
        // must be gone before anything logs again.
        SetLogSink(nullptr);
        SetLocalTimeSource(nullptr);
    }

    std::shared_ptr<LogCapture> m_capture;
};

TEST_F(LogTest, OutputLogFormatsWithoutAddingALineEnd)
{
    OutputLog("ResetReaderDrive failed,%d\r\n", 7);
    OutputLog("%s", "no end");
    EXPECT_EQ(m_capture->ConsoleTexts(),
              (std::vector<std::string>{"ResetReaderDrive failed,7\r\n", "no end"}));
    EXPECT_TRUE(m_capture->Apdu().empty());
}

TEST_F(LogTest, HexLogging)
{
    const uint8_t aid[] = {0xA0, 0x00, 0x00, 0x01, 0x51};
    // With length 0 the label is still logged, while OutputHex with 0 or -1 logs nothing, so five
    // calls leave three texts.
    OutputHexLog("SD Aid : ", aid, 0);
    OutputHexLog("SD Aid : ", aid, 5);
    OutputHex(aid, 0);
    OutputHex(aid, -1);
    OutputHex(aid, 2);
    EXPECT_EQ(m_capture->ConsoleTexts(),
              (std::vector<std::string>{"SD Aid : ", "SD Aid : A000000151", "A000"}));
}

TEST_F(LogTest, ApduLineIsStampedWithLocalTime)
{
    // Milliseconds are padded to two digits, not three: 7 ends the stamp as "03:07" and 123 as
    // "03:123".
    struct
    {
        unsigned ms;
        const char *line;
    } cases[] = {
        {7, "2017-12-29 09:05:03:07 ==> 00A40400\r\n"},
        {123, "2017-12-29 09:05:03:123 ==> 00A40400\r\n"},
    };
    for (const auto &c : cases) {
        SetLocalTimeSource([&] { return LocalTime{2017, 12, 29, 9, 5, 3, c.ms}; });
        m_capture->Clear();
        ApduLogCallback("==> %s\r\n", "00A40400");
        EXPECT_EQ(m_capture->ApduTexts(), std::vector<std::string>{c.line});
        EXPECT_TRUE(m_capture->Console().empty());
    }
}

TEST_F(LogTest, LongTextsAreCut)
{
    std::string huge(200000, 'x');
    OutputLog("%s", huge.c_str());
    ApduLogCallback("%s", huge.c_str());
    ASSERT_EQ(m_capture->ConsoleTexts().size(), 1u);
    EXPECT_EQ(m_capture->ConsoleTexts()[0].size(), 102399u);
    ASSERT_EQ(m_capture->ApduTexts().size(), 1u);
    EXPECT_EQ(m_capture->ApduTexts()[0].size(), 10239u); // stamp included

    // Exactly the longest console text: 102399 characters must arrive whole, which shows that the
    // limit is inclusive.
    std::string exact(102399, 'y');
    m_capture->Clear();
    OutputLog("%s", exact.c_str());
    EXPECT_EQ(m_capture->Console(), exact);
}

TEST_F(LogTest, TextIsDroppedWithoutSink)
{
    SetLogSink(nullptr);
    OutputLog("lost\r\n");
    ApduLogCallback("lost\r\n");
    // The new capture must hold only what is logged after it, so text written without a sink is
    // not kept back and delivered later.
    m_capture = LogCapture::Install();
    OutputLog("kept\r\n");
    EXPECT_EQ(m_capture->Console(), "kept\r\n");
}

constexpr int kThreads = 8;
constexpr int kLines = 2000;

TEST_F(LogTest, ThreadsKeepLinesWholeAndInOrder)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                // Even lines go to the console and odd ones to the APDU channel, so each channel
                // gets 1000 lines per thread.
                if (i % 2 == 0)
                    OutputLog("thread %d line %d %s\r\n", t, i, "padding-padding-padding");
                else
                    ApduLogCallback("thread %d line %d\r\n", t, i);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    auto check = [](const std::vector<std::string> &texts, int first, const char *suffix) {
        std::vector<int> next(kThreads, first);
        for (const std::string &text : texts) {
            size_t at = text.find("thread ");
            ASSERT_NE(at, std::string::npos) << text;
            int t = -1;
            int i = -1;
            ASSERT_EQ(std::sscanf(text.c_str() + at, "thread %d line %d", &t, &i), 2) << text;
            ASSERT_GE(t, 0);
            ASSERT_LT(t, kThreads);
            EXPECT_EQ(i, next[static_cast<size_t>(t)]) << "out of order: " << text;
            next[static_cast<size_t>(t)] = i + 2;
            std::string tail = std::to_string(i) + suffix;
            EXPECT_EQ(text.compare(text.size() - tail.size(), tail.size(), tail), 0) << text;
        }
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(next[static_cast<size_t>(t)], kLines + first);
    };
    check(m_capture->ConsoleTexts(), 0, " padding-padding-padding\r\n");
    check(m_capture->ApduTexts(), 1, "\r\n");
}

// A sink that joins texts into one stream the way a pane would, to see that nothing interleaves
// inside one channel.
class StreamSink : public LogSink
{
public:
    void Write(LogChannel channel, const std::string &text) override
    {
        if (channel == LogChannel::Console)
            m_stream += text; // the channel lock is the only guard
    }
    std::string m_stream;
};

TEST_F(LogTest, ChannelLockSerialisesTheSink)
{
    auto sink = std::make_shared<StreamSink>();
    SetLogSink(sink);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i)
                OutputLog("<%d:%d>\r\n", t, i);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    SetLogSink(nullptr);

    size_t lines = 0;
    size_t pos = 0;
    while (pos < sink->m_stream.size()) {
        size_t end = sink->m_stream.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        std::string line = sink->m_stream.substr(pos, end - pos);
        ASSERT_EQ(line.front(), '<') << line;
        ASSERT_EQ(line.back(), '>') << line;
        // A second '<' before the line end would mean that another thread's text got in between.
        ASSERT_EQ(line.find('<', 1), std::string::npos) << line;
        ++lines;
        pos = end + 2;
    }
    EXPECT_EQ(lines, 8u * 500u);
}

} // namespace
