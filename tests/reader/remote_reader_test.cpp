// The remote path: with the remote flag set, connect, reset and transmit go through the registered
// table, and failure texts come from it.

#include "tests/reader/apdu_log_capture.h"

#include "platform/reader/reader_drive.h"
#include "platform/reader/reader_result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Shared between the tests and the five table functions below. Those are plain function pointers
// with no context argument, so a global is their only way to reach a test's settings. A test sets
// the results beforehand; each function records what it was given and answers from here.
struct RemoteState
{
    std::vector<std::string> calls;
    std::string connectedName;
    int connectResult = 0;
    int resetResult = 0;
    int transmitResult = 0;
    // Reported to the caller independently of the four bytes RemoteReset really writes, so a test
    // can claim 300 without overrunning the buffer. The same holds for responseLength and the two
    // response bytes.
    uint32_t atrLength = 4;
    uint32_t responseLength = 2;
    std::string message;
    std::string failText; // becomes the message when a call fails
    std::vector<uint8_t> lastCommand;
};
RemoteState g_remote;

// Ends connect, reset and transmit alike. Only a nonzero result touches the message; with failText
// left empty the message becomes empty too, which is how a failure without a text is produced.
int Outcome(int result)
{
    if (result != 0)
        g_remote.message = g_remote.failText;
    return result;
}

int RemoteConnect(const char *name)
{
    g_remote.calls.push_back("connect");
    g_remote.connectedName = name;
    return Outcome(g_remote.connectResult);
}

int RemoteReset(uint8_t *atr, uint32_t *atrLength)
{
    g_remote.calls.push_back("reset");
    const uint8_t value[] = {0x3B, 0x8F, 0x80, 0x01};
    std::memcpy(atr, value, sizeof value);
    *atrLength = g_remote.atrLength;
    return Outcome(g_remote.resetResult);
}

// Writes two data bytes and the status 90 00 even when it is set to fail, so a caller has to go by
// the result and not by the buffers.
int RemoteTransmit(const uint8_t *command, uint32_t count, uint8_t *response,
                   uint32_t *responseLength, uint8_t *sw)
{
    g_remote.calls.push_back("transmit");
    g_remote.lastCommand.assign(command, command + count);
    response[0] = 0xCA;
    response[1] = 0xFE;
    *responseLength = g_remote.responseLength;
    sw[0] = 0x90;
    sw[1] = 0x00;
    return Outcome(g_remote.transmitResult);
}

// Records itself as well, which lets a test check that old messages are cleared before a call and
// not after it.
void RemoteClear()
{
    g_remote.calls.push_back("clear");
    g_remote.message.clear();
}

const char *RemoteLast()
{
    return g_remote.message.c_str();
}

class RemoteReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The global outlives each test, so calls, results and texts of the previous one are wiped
        // first.
        g_remote = RemoteState{};
        g_apduLines.clear();
        const ExternDeviceInterface table{RemoteConnect, RemoteReset, RemoteTransmit, RemoteClear,
                                          RemoteLast};
        SetExternDeviceInterface(&table);
        SetApduLogFunc(CaptureApduLine);
        param.remote = 1;
        std::strcpy(param.name, "Remote: Lab Reader 01");
        SetReaderDriveParam(&param);
    }
    void TearDown() override
    {
        // Powering down comes first, while the reader and the table are still registered.
        PowerDownReaderDrive();
        SetReaderDriveParam(nullptr);
        SetExternDeviceInterface(nullptr);
        SetApduLogFunc(nullptr);
    }
    int Reset()
    {
        // Zeroed so that a length left by an earlier reset cannot pass for a new answer.
        atrLength = 0;
        return ResetReaderDrive(1, atr, &atrLength);
    }
    int Send(const std::vector<uint8_t> &command)
    {
        length = 0;
        return SendAPDU(command.data(), uint32_t(command.size()), response, &length, sw);
    }
    std::string ErrorText()
    {
        // The text is turned into a std::string before this local buffer goes away.
        char buffer[kErrorMsgSize] = {};
        return GetErrorMsg(buffer);
    }

    ReaderDriveParam param;
    uint8_t atr[kAtrBufferSize] = {};
    uint32_t atrLength = 0;
    uint8_t response[kResponseBufferSize] = {};
    uint32_t length = 0;
    uint8_t sw[2] = {};
};

TEST_F(RemoteReaderTest, ConnectResetAndTransmitGoThroughTheTable)
{
    ASSERT_EQ(Reset(), 0);
    EXPECT_EQ(g_remote.connectedName, "Remote: Lab Reader 01");
    EXPECT_EQ(std::vector<uint8_t>(atr, atr + atrLength),
              (std::vector<uint8_t>{0x3B, 0x8F, 0x80, 0x01}));
    const std::vector<uint8_t> select{0x00, 0xA4, 0x04, 0x00, 0x00};
    ASSERT_EQ(Send(select), 0);
    EXPECT_EQ(g_remote.lastCommand, select);
    EXPECT_EQ(std::vector<uint8_t>(response, response + length),
              (std::vector<uint8_t>{0xCA, 0xFE}));
    EXPECT_EQ(sw[0], 0x90);
    EXPECT_EQ(sw[1], 0x00);
    // A second reset of the same reader does not connect again.
    ASSERT_EQ(Reset(), 0);
    // The first reset gives clear, connect, reset; the command gives clear, transmit; the second
    // reset gives only clear, reset.
    EXPECT_EQ(g_remote.calls, (std::vector<std::string>{"clear", "connect", "reset", "clear",
                                                        "transmit", "clear", "reset"}));
    // The received line holds the data followed by the status, CAFE and then 9000. Resets add no
    // lines.
    EXPECT_EQ(g_apduLines,
              (std::vector<std::string>{"Send: 00A4040000\r\n", "Recv: CAFE9000\r\n"}));
}

TEST_F(RemoteReaderTest, FailureTextsComeFromTheTable)
{
    struct Case
    {
        const char *what;
        // A pointer to member names the result to fail, so one loop serves all three calls.
        int RemoteState::*result;
        const char *text;
    };
    const Case cases[] = {
        {"connect", &RemoteState::connectResult, "Remote reader is offline"},
        {"reset", &RemoteState::resetResult, "Card mute after reset"},
        {"transmit", &RemoteState::transmitResult, "Session closed by the owner"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_remote = RemoteState{};
        // Selecting the reader afresh makes the next reset connect, which it skips for a reader
        // already connected.
        SetReaderDriveParam(nullptr);
        SetReaderDriveParam(&param);
        g_remote.failText = c.text;
        // A transmit needs a card that was reset, so this case resets with success before it
        // fails.
        if (c.result == &RemoteState::transmitResult) {
            ASSERT_EQ(Reset(), 0);
            g_remote.transmitResult = 5;
            EXPECT_EQ(Send({0x00, 0xA4, 0x04, 0x00}), kReaderRemoteFailure);
        } else {
            // Member access binds tighter than .*, so this sets the field c.result points to. Any
            // nonzero value would do: the caller sees kReaderRemoteFailure, not the 5.
            g_remote.*c.result = 5;
            EXPECT_EQ(Reset(), kReaderRemoteFailure);
        }
        EXPECT_EQ(ErrorText(), c.text);
    }
    // A failure without a text of its own still explains itself.
    g_remote = RemoteState{};
    SetReaderDriveParam(nullptr);
    SetReaderDriveParam(&param);
    // failText is empty after the fresh state, so the table has no text to offer and the drive's
    // own is expected.
    g_remote.connectResult = 1;
    EXPECT_EQ(Reset(), kReaderRemoteFailure);
    EXPECT_EQ(ErrorText(), "Cannot connect to the remote reader");
}

TEST_F(RemoteReaderTest, AFailedResetConnectsAgainNextTime)
{
    g_remote.resetResult = 3;
    EXPECT_EQ(Reset(), kReaderRemoteFailure);
    // The connect itself worked, yet after the failed reset no card counts as selected.
    EXPECT_EQ(Send({0x00, 0xA4, 0x04, 0x00}), kReaderNoSelection);
    g_remote.resetResult = 0;
    ASSERT_EQ(Reset(), 0);
    // One connect for each reset: the failed one does not leave a connection to be reused.
    EXPECT_EQ(std::count(g_remote.calls.begin(), g_remote.calls.end(), "connect"), 2);
}

TEST_F(RemoteReaderTest, OversizedLengthsFromTheTableAreRefused)
{
    g_remote.atrLength = 300;
    EXPECT_EQ(Reset(), kReaderRemoteFailure);
    EXPECT_NE(ErrorText().find("ATR longer than 256 bytes"), std::string::npos);
    g_remote.atrLength = 4;
    ASSERT_EQ(Reset(), 0);
    g_remote.responseLength = 257;
    EXPECT_EQ(Send({0x00, 0xA4, 0x04, 0x00}), kReaderResponseTooLong);
}

TEST_F(RemoteReaderTest, MissingTableIsAFailureNotACrash)
{
    SetExternDeviceInterface(nullptr);
    EXPECT_EQ(Reset(), kReaderRemoteFailure);
    EXPECT_EQ(ErrorText(), "No remote reader interface is registered");
    // Only connect and reset are filled in. The drive has to manage without the clear and
    // last-message entries, and falls back to its own text for the failed connect.
    const ExternDeviceInterface partial{RemoteConnect, RemoteReset, nullptr, nullptr, nullptr};
    SetExternDeviceInterface(&partial);
    g_remote.connectResult = 2;
    EXPECT_EQ(Reset(), kReaderRemoteFailure);
    EXPECT_EQ(ErrorText(), "Cannot connect to the remote reader");
    g_remote.connectResult = 0;
    ASSERT_EQ(Reset(), 0);
    // The absent transmit entry does not hinder the reset; it shows only when a command is sent.
    EXPECT_EQ(Send({0x00, 0xA4, 0x04, 0x00}), kReaderRemoteFailure);
}

} // namespace
