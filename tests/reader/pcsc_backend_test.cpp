// The PC/SC backend over a fake PC/SC: T=0 status handling, removal, a stopped daemon, the reader
// list, the error texts and the APDU log.

#include "tests/reader/apdu_log_capture.h"
#include "tests/support/fake_pcsc.h"

#include "platform/reader/pcsc_backend.h"
#include "platform/reader/reader_drive.h"
#include "platform/reader/reader_result.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

using Bytes = FakePcsc::Bytes;

// Every test gets a fresh fixture, so the fake, its script and the name table start new each time,
// but the driver and the captured log lines are process-wide. SetUp points the driver at this
// fixture's objects and TearDown detaches them again; a test that skipped either would leak a
// selected reader or a pointer to a destroyed fake into the next one.
class PcscBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetPcscApi(&fake);
        SetApduLogFunc(CaptureApduLine);
        SetExternDeviceInterface(nullptr);
        // The line list is a global that outlives the fixture. The log test compares the whole
        // list, so lines left by an earlier test would make it fail.
        g_apduLines.clear();
        // InitReaderDrive takes an array of pointers, so each entry points at one zeroed row of
        // the table. An entry the driver does not write therefore reads as an empty string.
        for (int i = 0; i < kReaderNameCount; ++i)
            names[i] = table[i];
    }
    void TearDown() override
    {
        // Power-down comes first, while the fake is still installed and a reader may still be
        // selected. The fake is detached last, before the fixture that owns it is destroyed.
        PowerDownReaderDrive();
        SetReaderDriveParam(nullptr);
        SetApduLogFunc(nullptr);
        SetPcscApi(nullptr);
    }

    // Selects the reader by name and resets it, returning the result of the reset. Zero means a
    // card is connected and Send can be used; the ATR is dropped because only the warm reset test
    // looks at it.
    int Select(const char *reader)
    {
        ReaderDriveParam param;
        std::strncpy(param.name, reader, sizeof param.name - 1);
        SetReaderDriveParam(&param);
        uint8_t atr[kAtrBufferSize] = {};
        uint32_t atrLength = 0;
        return ResetReaderDrive(1, atr, &atrLength);
    }

    struct Reply
    {
        int result = -1;
        Bytes data;
        uint8_t sw[2] = {};
    };
    // Runs one command through SendAPDU. The response bytes are copied only when the result is 0,
    // so after a failure the data is empty and only the result counts. The status word travels
    // apart from the data: a card answer of 01 02 03 04 90 00 gives four data bytes and 90 00 in
    // sw.
    Reply Send(const Bytes &command)
    {
        Reply reply;
        uint8_t response[kResponseBufferSize] = {};
        uint32_t length = 0;
        reply.result =
            SendAPDU(command.data(), uint32_t(command.size()), response, &length, reply.sw);
        if (reply.result == 0)
            reply.data.assign(response, response + length);
        return reply;
    }

    // Reads the text left by the driver call made just before, so it has to be called before any
    // further driver call. An empty string means that call left no reason.
    std::string ErrorText()
    {
        char buffer[kErrorMsgSize] = {};
        return GetErrorMsg(buffer);
    }

    FakePcsc fake;
    char table[kReaderNameCount][kReaderNameSize] = {};
    char *names[kReaderNameCount] = {};
};

struct StatusCase
{
    const char *what;
    DWORD protocol;
    // The script of the card: each command frame is paired with the replies it gives, data and
    // status word together, in the order they are handed out.
    std::vector<std::pair<Bytes, std::deque<Bytes>>> card;
    Bytes command;
    Bytes data; // expected response data
    Bytes sw;   // expected status word
    // Every frame expected to reach the card, in order, including those the driver builds itself.
    std::vector<Bytes> sent;
};

// The parentheses matter: they choose the constructor taking a count and a value, while braces
// would make a list of two elements.
Bytes Repeat(uint8_t value, size_t n)
{
    return Bytes(n, value);
}

// The first operand is taken by value, so it can be extended in place without changing the
// caller's bytes.
Bytes Cat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each row compares the data, the final status word and the exact frames sent. In the joined case
// 61 02 leads to a GET RESPONSE for 2 bytes, which brings AA BB and 61 01; the next asks for 1
// byte and brings CC 63 10, so the caller sees AA BB CC with 63 10. For 6C, a five-byte command
// has its last byte replaced, while a four-byte header grows by one. The class byte of GET
// RESPONSE keeps only the channel: 84 becomes 00 and 81 becomes 01.
TEST_F(PcscBackendTest, T0StatusWordsAreCompletedAsTheCardAsks)
{
    const Bytes getData{0x80, 0xCA, 0x9F, 0x7F, 0x00};
    const std::vector<StatusCase> cases = {
        {"61xx fetches the data with GET RESPONSE",
         SCARD_PROTOCOL_T0,
         {{getData, {{0x61, 0x04}}}, {{0x00, 0xC0, 0x00, 0x00, 0x04}, {{1, 2, 3, 4, 0x90, 0x00}}}},
         getData,
         {1, 2, 3, 4},
         {0x90, 0x00},
         {getData, {0x00, 0xC0, 0x00, 0x00, 0x04}}},
        {"repeated 61xx joins the parts in order",
         SCARD_PROTOCOL_T0,
         {{{0x84, 0xF2, 0x80, 0x00, 0x02, 0x4F, 0x00}, {{0x61, 0x02}}},
          {{0x00, 0xC0, 0x00, 0x00, 0x02}, {{0xAA, 0xBB, 0x61, 0x01}}},
          {{0x00, 0xC0, 0x00, 0x00, 0x01}, {{0xCC, 0x63, 0x10}}}},
         {0x84, 0xF2, 0x80, 0x00, 0x02, 0x4F, 0x00},
         {0xAA, 0xBB, 0xCC},
         {0x63, 0x10},
         {{0x84, 0xF2, 0x80, 0x00, 0x02, 0x4F, 0x00},
          {0x00, 0xC0, 0x00, 0x00, 0x02},
          {0x00, 0xC0, 0x00, 0x00, 0x01}}},
        {"6Cxx re-sends with Le set to xx",
         SCARD_PROTOCOL_T0,
         {{{0x00, 0xB0, 0x00, 0x00, 0x00}, {{0x6C, 0x03}}},
          {{0x00, 0xB0, 0x00, 0x00, 0x03}, {{7, 8, 9, 0x90, 0x00}}}},
         {0x00, 0xB0, 0x00, 0x00, 0x00},
         {7, 8, 9},
         {0x90, 0x00},
         {{0x00, 0xB0, 0x00, 0x00, 0x00}, {0x00, 0xB0, 0x00, 0x00, 0x03}}},
        {"6Cxx on a header-only command appends Le, then 61xx is fetched",
         SCARD_PROTOCOL_T0,
         {{{0x80, 0xCA, 0x00, 0x66}, {{0x6C, 0x02}}},
          {{0x80, 0xCA, 0x00, 0x66, 0x02}, {{0x61, 0x02}}},
          {{0x00, 0xC0, 0x00, 0x00, 0x02}, {{0x66, 0x00, 0x90, 0x00}}}},
         {0x80, 0xCA, 0x00, 0x66},
         {0x66, 0x00},
         {0x90, 0x00},
         {{0x80, 0xCA, 0x00, 0x66},
          {0x80, 0xCA, 0x00, 0x66, 0x02},
          {0x00, 0xC0, 0x00, 0x00, 0x02}}},
        {"GET RESPONSE keeps the logical channel of the command",
         SCARD_PROTOCOL_T0,
         {{{0x81, 0xCA, 0x00, 0x66, 0x00}, {{0x61, 0x01}}},
          {{0x01, 0xC0, 0x00, 0x00, 0x01}, {{0x42, 0x90, 0x00}}}},
         {0x81, 0xCA, 0x00, 0x66, 0x00},
         {0x42},
         {0x90, 0x00},
         {{0x81, 0xCA, 0x00, 0x66, 0x00}, {0x01, 0xC0, 0x00, 0x00, 0x01}}},
        {"T=1 hands 61xx and 6Cxx to the caller unchanged",
         SCARD_PROTOCOL_T1,
         {{getData, {{0x61, 0x04}}}},
         getData,
         {},
         {0x61, 0x04},
         {getData}},
        {"a 6C status with data is an ordinary answer",
         SCARD_PROTOCOL_T0,
         {{getData, {{0x01, 0x6C, 0x02}}}},
         getData,
         {0x01},
         {0x6C, 0x02},
         {getData}},
    };
    for (const StatusCase &c : cases) {
        // The assertions below are shared by all rows, so the trace is what names the failing one.
        // A failed ASSERT ends the whole test, and the rows after it do not run.
        SCOPED_TRACE(c.what);
        fake.protocol = c.protocol;
        fake.answers.clear();
        // One fake serves all rows. Without clearing, the frames of earlier rows would remain in
        // the list that is compared whole at the end of the loop.
        fake.sent.clear();
        for (const auto &[command, responses] : c.card)
            fake.Answer(command, responses);
        ASSERT_EQ(Select("Fake Reader 00 00"), 0) << ErrorText();
        const Reply reply = Send(c.command);
        ASSERT_EQ(reply.result, 0) << ErrorText();
        EXPECT_EQ(reply.data, c.data);
        EXPECT_EQ(Bytes(reply.sw, reply.sw + 2), c.sw);
        EXPECT_EQ(fake.sent, c.sent);
    }
}

// The limit counts the joined data without status words. Two parts of 128 bytes make exactly 256
// and are accepted; one more part would make 384 and is refused.
TEST_F(PcscBackendTest, ChainedResponsesUpTo256BytesFitAndLongerOnesAreRefused)
{
    const Bytes command{0x80, 0xF2, 0x40, 0x00, 0x00};
    const Bytes getResponse{0x00, 0xC0, 0x00, 0x00, 0x80};
    fake.Answer(command, {{0x61, 0x80}});
    fake.Answer(getResponse,
                {Cat(Repeat(0x11, 128), {0x61, 0x80}), Cat(Repeat(0x22, 128), {0x90, 0x00})});
    ASSERT_EQ(Select("Fake Reader 00 00"), 0);
    Reply reply = Send(command);
    ASSERT_EQ(reply.result, 0) << ErrorText();
    EXPECT_EQ(reply.data, Cat(Repeat(0x11, 128), Repeat(0x22, 128)));

    // A card that keeps announcing more data stops at the buffer's size.
    fake.Answer(getResponse, {Cat(Repeat(0x33, 128), {0x61, 0x80})});
    // The single scripted reply stands for every GET RESPONSE of this command, so the
    // announcements never end and only the driver's own limit stops the exchange.
    reply = Send(command);
    EXPECT_EQ(reply.result, kReaderResponseTooLong);
    EXPECT_NE(ErrorText().find("longer than 256 bytes"), std::string::npos);

    // A card that answers 61xx without ever sending data is not followed for ever.
    fake.Answer(getResponse, {{0x61, 0x80}});
    reply = Send(command);
    EXPECT_EQ(reply.result, kReaderResponseTooLong);
    // No data arrives here, so the size limit alone could not end the loop. The list was not
    // cleared, so the bound covers the frames of all three commands together.
    EXPECT_LT(fake.sent.size(), 200u);
}

// T=1 rules out any chaining, so the limit is tested on a single frame: 257 data bytes plus the
// two status bytes. The second half covers the other extreme, a one-byte answer too short to hold
// a status word.
TEST_F(PcscBackendTest, OneFrameLongerThan256BytesIsRefused)
{
    fake.protocol = SCARD_PROTOCOL_T1;
    const Bytes command{0x00, 0xB0, 0x00, 0x00, 0x00};
    fake.Answer(command, {Cat(Repeat(0x44, 257), {0x90, 0x00})});
    ASSERT_EQ(Select("Fake Reader 00 00"), 0);
    EXPECT_EQ(Send(command).result, kReaderResponseTooLong);
    fake.Answer(command, {{0x90}});
    EXPECT_EQ(Send(command).result, kReaderCardFailure);
    EXPECT_NE(ErrorText().find("without a status word"), std::string::npos);
}

TEST_F(PcscBackendTest, RemovedCardFailsWithItsTextAndTheNextResetConnectsAgain)
{
    const Bytes select{0x00, 0xA4, 0x04, 0x00, 0x00};
    fake.Answer(select, {{0x90, 0x00}});
    ASSERT_EQ(Select("Fake Reader 00 00"), 0);
    ASSERT_EQ(Send(select).result, 0);

    fake.transmitResult = SCARD_W_REMOVED_CARD;
    EXPECT_EQ(Send(select).result, kReaderNoCard);
    EXPECT_EQ(ErrorText(), "Cannot send the APDU: the card was removed from the reader "
                           "(SCARD_W_REMOVED_CARD 0x80100069)");
    fake.transmitResult = SCARD_S_SUCCESS;
    // The fake would accept the transmission again, so this failure comes from the driver's own
    // state: after a removal it gives up the connection and needs a reset before the next command.
    EXPECT_EQ(Send(select).result, kReaderNoSelection);
    EXPECT_EQ(ErrorText(), "No card is connected: reset the card first");

    fake.connectResult = SCARD_E_NO_SMARTCARD;
    EXPECT_EQ(Select("Fake Reader 00 00"), kReaderNoCard);
    EXPECT_NE(ErrorText().find("there is no card in the reader"), std::string::npos);
    fake.connectResult = SCARD_S_SUCCESS;
    EXPECT_EQ(Select("Fake Reader 00 00"), 0);
    // The two entries are the first selection and the last one; the attempt that failed for lack
    // of a card is not among them.
    EXPECT_EQ(fake.connectedTo.size(), 2u);
    EXPECT_EQ(Send(select).result, 0);
}

TEST_F(PcscBackendTest, ResetOfAConnectedCardIsAWarmResetAndPowerDownUnpowers)
{
    ASSERT_EQ(Select("Fake Reader 00 00"), 0);
    uint8_t atr[kAtrBufferSize] = {};
    uint32_t atrLength = 0;
    ASSERT_EQ(ResetReaderDrive(1, atr, &atrLength), 0);
    EXPECT_EQ(Bytes(atr, atr + atrLength), fake.atr);
    EXPECT_EQ(fake.connectedTo.size(), 1u);
    // Selecting already resets once after connecting, and the explicit reset adds the second
    // entry. The single connect above shows that the second reset reuses the existing connection.
    EXPECT_EQ(fake.reconnects, (std::vector<DWORD>{SCARD_RESET_CARD, SCARD_RESET_CARD}));
    PowerDownReaderDrive();
    EXPECT_EQ(fake.disconnects, std::vector<DWORD>{SCARD_UNPOWER_CARD});
    const Bytes select{0x00, 0xA4, 0x04, 0x00, 0x00};
    EXPECT_EQ(Send(select).result, kReaderNoSelection);
}

TEST_F(PcscBackendTest, StoppedDaemonStillListsTheVirtualReaderAndResetsFailWithAText)
{
    fake.establishResult = SCARD_E_NO_SERVICE;
    // Listing succeeds even without the daemon, because the virtual reader can still be offered.
    // The cause is left in the error text, so a caller who wants to know why the list is short
    // must read it there.
    ASSERT_EQ(InitReaderDrive("", names), 0);
    EXPECT_STREQ(names[0], kVirtualReaderName);
    EXPECT_STREQ(names[1], "");
    EXPECT_EQ(ErrorText(), "Cannot list the PC/SC readers: the PC/SC service (pcscd) is not "
                           "running (SCARD_E_NO_SERVICE 0x8010001D)");

    EXPECT_EQ(Select("Fake Reader 00 00"), kReaderNoService);
    EXPECT_EQ(ErrorText(), "Cannot connect to the card in reader \"Fake Reader 00 00\": the PC/SC "
                           "service (pcscd) is not running (SCARD_E_NO_SERVICE 0x8010001D)");

    // The daemon comes back: the next calls work with a new context.
    fake.establishResult = SCARD_S_SUCCESS;
    ASSERT_EQ(InitReaderDrive("", names), 0);
    EXPECT_STREQ(names[0], "Fake Reader 00 00");
    // A listing that reached the daemon leaves no reason behind.
    EXPECT_EQ(ErrorText(), "");
    EXPECT_EQ(Select("Fake Reader 00 00"), 0);
}

TEST_F(PcscBackendTest, DaemonStoppingOrRestartingFailsOnceAndRecovers)
{
    const Bytes select{0x00, 0xA4, 0x04, 0x00, 0x00};
    fake.Answer(select, {{0x90, 0x00}});
    ASSERT_EQ(Select("Fake Reader 00 00"), 0);
    fake.transmitResult = SCARD_E_SERVICE_STOPPED;
    EXPECT_EQ(Send(select).result, kReaderNoService);
    EXPECT_NE(ErrorText().find("the PC/SC service (pcscd) has stopped"), std::string::npos);
    fake.transmitResult = SCARD_S_SUCCESS;
    EXPECT_EQ(Select("Fake Reader 00 00"), 0);
    EXPECT_EQ(Send(select).result, 0);

    // A restarted daemon no longer knows the context the driver holds: it takes a new one.
    ASSERT_EQ(InitReaderDrive("", names), 0);
    const int before = fake.contexts;
    // Marks the context the driver currently holds as one the service rejects. The count of
    // contexts handed out so far doubles as the value of the latest one.
    fake.staleContext = SCARDCONTEXT(before);
    // The table is emptied so that the name found below must come from the second listing and not
    // from the first.
    std::memset(table, 0, sizeof table);
    ASSERT_EQ(InitReaderDrive("", names), 0);
    EXPECT_STREQ(names[0], "Fake Reader 00 00");
    // Exactly one more context shows that the driver replaced the stale one once and did not keep
    // asking for new ones.
    EXPECT_EQ(fake.contexts, before + 1);
}

TEST_F(PcscBackendTest, ReaderListPutsThePcscReadersFirstAndCutsLongNames)
{
    // The name is 7 + 120 + 6 = 133 characters long, too long for a table entry, which keeps
    // kReaderNameSize - 1 characters and the terminator.
    const std::string longName = "Reader " + std::string(120, 'x') + " 00 00";
    fake.readers = {"Alpha 00 00", longName};
    ASSERT_EQ(InitReaderDrive("", names), 0);
    EXPECT_STREQ(names[0], "Alpha 00 00");
    EXPECT_EQ(std::string(names[1]), longName.substr(0, kReaderNameSize - 1));
    EXPECT_STREQ(names[2], kVirtualReaderName);
    EXPECT_STREQ(names[3], "");

    // The cut name still reaches its reader.
    EXPECT_EQ(Select(names[1]), 0) << ErrorText();
    // The connection has to use the full name, so the driver must map the cut name it was given
    // back to the reader it came from.
    EXPECT_EQ(fake.connectedTo.back(), longName);

    // No reader attached is not a failure.
    fake.readers.clear();
    for (auto &entry : table)
        std::memset(entry, 0, sizeof entry);
    ASSERT_EQ(InitReaderDrive("", names), 0);
    EXPECT_STREQ(names[0], kVirtualReaderName);
    EXPECT_EQ(Select("Alpha 00 00"), kReaderUnknown);
    EXPECT_NE(ErrorText().find("the reader is not known"), std::string::npos);
}

TEST_F(PcscBackendTest, AFullTableKeepsTheLastEntryForTheVirtualReader)
{
    fake.readers.clear();
    for (int i = 0; i < 120; ++i)
        fake.readers.push_back("Reader " + std::to_string(i));
    ASSERT_EQ(InitReaderDrive("", names), 0);
    // Reader numbers equal their table index, so index kReaderNameCount - 2 holding "Reader 98"
    // means a table of 100 entries: 0 to 98 for PC/SC readers and 99 for the virtual one. Readers
    // 99 to 119 are dropped.
    EXPECT_STREQ(names[kReaderNameCount - 2], "Reader 98");
    EXPECT_STREQ(names[kReaderNameCount - 1], kVirtualReaderName);
}

TEST_F(PcscBackendTest, ErrorTextsNameTheCauseAndTheCode)
{
    const std::vector<std::pair<LONG, std::string>> cases = {
        {SCARD_E_NO_SERVICE,
         "the PC/SC service (pcscd) is not running (SCARD_E_NO_SERVICE 0x8010001D)"},
        {SCARD_W_REMOVED_CARD,
         "the card was removed from the reader (SCARD_W_REMOVED_CARD 0x80100069)"},
        {SCARD_E_NO_SMARTCARD, "there is no card in the reader (SCARD_E_NO_SMARTCARD 0x8010000C)"},
        {SCARD_E_SHARING_VIOLATION, "another program holds the card exclusively "
                                    "(SCARD_E_SHARING_VIOLATION 0x8010000B)"},
        {LONG(0x80100099), "PC/SC error 0x80100099"},
    };
    // The last code has no text of its own and falls back to the bare hexadecimal number, so an
    // unknown failure can still be identified.
    for (const auto &[rv, text] : cases)
        EXPECT_EQ(DescribePcscResult(rv), text);
}

TEST_F(PcscBackendTest, EveryPhysicalExchangeIsLogged)
{
    const Bytes getData{0x80, 0xCA, 0x9F, 0x7F, 0x00};
    fake.Answer(getData, {{0x61, 0x02}});
    fake.Answer({0x00, 0xC0, 0x00, 0x00, 0x02}, {{0xAB, 0xCD, 0x90, 0x00}});
    ASSERT_EQ(Select("Fake Reader 00 00"), 0);
    ASSERT_EQ(Send(getData).result, 0);
    // One SendAPDU call gives four lines, since the GET RESPONSE made by the driver is logged like
    // the command itself. The status word is part of the received line, the line end is part of
    // the text, and selecting the reader adds no line.
    EXPECT_EQ(g_apduLines,
              (std::vector<std::string>{"Send: 80CA9F7F00\r\n", "Recv: 6102\r\n",
                                        "Send: 00C0000002\r\n", "Recv: ABCD9000\r\n"}));
}

TEST_F(PcscBackendTest, BadArgumentsAreRefusedWithoutTouchingTheCard)
{
    ASSERT_EQ(Select("Fake Reader 00 00"), 0);
    // Three bytes is one short of the four-byte header, and 262 is one more than the longest short
    // command: 4 header bytes, Lc, 255 data bytes and Le make 261.
    EXPECT_EQ(Send({0x00, 0xA4, 0x04}).result, kReaderBadArgument);
    EXPECT_EQ(Send(Bytes(262, 0)).result, kReaderBadArgument);
    EXPECT_NE(ErrorText().find("4 to 261 bytes"), std::string::npos);
    uint8_t sw[2];
    uint32_t length = 0;
    const uint8_t command[] = {0x00, 0xA4, 0x04, 0x00};
    EXPECT_EQ(SendAPDU(command, 4, nullptr, &length, sw), kReaderBadArgument);
    EXPECT_EQ(ResetReaderDrive(1, nullptr, &length), kReaderBadArgument);
    EXPECT_EQ(InitReaderDrive("", nullptr), kReaderBadArgument);
    EXPECT_EQ(GetErrorMsg(nullptr), nullptr);
    // All refusals above must come before anything is transmitted. The check stands before the
    // reader is deselected, while a card is still connected and could have received a frame.
    EXPECT_TRUE(fake.sent.empty());

    SetReaderDriveParam(nullptr);
    EXPECT_EQ(Send({0x00, 0xA4, 0x04, 0x00}).result, kReaderNoSelection);
    // The result code is the same as for a reader whose card is not connected; only the text tells
    // the two states apart.
    EXPECT_EQ(ErrorText(), "No reader is selected");
}

// The four threads share one connection and send 50 commands each, every one needing a GET
// RESPONSE. The calls must be serialised over the whole exchange, not just per transmission, or
// one thread could fetch the data meant for another.
TEST_F(PcscBackendTest, CallsFromSeveralThreadsNeverOverlap)
{
    const Bytes command{0x80, 0xCA, 0x00, 0x66, 0x00};
    fake.Answer(command, {{0x61, 0x01}});
    fake.Answer({0x00, 0xC0, 0x00, 0x00, 0x01}, {{0x01, 0x90, 0x00}});
    ASSERT_EQ(Select("Fake Reader 00 00"), 0);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                uint8_t response[kResponseBufferSize];
                uint32_t length = 0;
                uint8_t sw[2];
                // Workers only count failures, and the count is checked after they have joined.
                // The expected length is 1 because the scripted GET RESPONSE carries a single data
                // byte before 90 00.
                if (SendAPDU(command.data(), 5, response, &length, sw) != 0 || length != 1)
                    ++failures;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    // This shows that no two PC/SC calls ran at once, but it would also hold if the threads took
    // turns between a command and its GET RESPONSE. The pairwise check below rules that out.
    EXPECT_EQ(fake.maxInFlight, 1);
    // Each command is followed by its own GET RESPONSE.
    for (size_t i = 0; i + 1 < fake.sent.size(); i += 2) {
        EXPECT_EQ(fake.sent[i], command);
        // The second byte of the frame is the instruction, and C0 is GET RESPONSE.
        EXPECT_EQ(fake.sent[i + 1][1], 0xC0);
    }
}

} // namespace
