// The reader owner's side on the virtual card: a remote user's connect, reset and APDU requests as
// the handlers hand them over, with requests delivered again, stale, for a code whose remote
// access is off, and for a reader the local user replaced.

#include "platform/reader/reader_drive.h"
#include "server/remote/local_reader_connect_list.h"
#include "server/remote/remote_clock.h"
#include "server/remote/remote_reader_owner.h"
#include "tests/remote/remote_owner_fakes.h"
#include "util/hex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

using testing_support::RecordingOwnerSender;
using testing_support::SteppedClock;

// The card's command log: the driver reports every command it sends as "Send: <hex>".
std::mutex g_logMutex;
// Guarded by g_logMutex, since a logged command need not come from the test's own thread. SetUp
// empties it, so a test counts only the commands it caused.
std::vector<std::string> g_cardCommands;

// Keeps the hex of lines that start with "Send: " and drops the rest: "Send: 00A4040000\r\n" is
// stored as "00A4040000". The buffer has room for the longest command used here, 261 bytes or 522
// hex digits plus the six characters of the prefix.
void CaptureApdu(const char *format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::string text = line;
    // With position 0 rfind looks at the start of the text only, so a line with "Send: " further
    // in does not count.
    if (text.rfind("Send: ", 0) != 0)
        return;
    text = text.substr(6);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    std::lock_guard lock(g_logMutex);
    g_cardCommands.push_back(text);
}

// Records what the owner asks for and answers nothing. A connect question or a reset therefore
// stays open until the test calls AnswerConnect or OnResetDone itself, which lets it deliver
// further requests in between.
struct FakeHost : RemoteOwnerHost
{
    void ConfirmConnect(const RemoteRequestBlock &request) override { asked.push_back(request); }
    void ResetReader(const RemoteRequestBlock &session) override { resets.push_back(session); }
    void Indicate(int kind) override { indications.push_back(kind); }
    void SessionActiveResult(bool failed, const std::string &text) override
    {
        // An accepted notice with empty text is stored as plain "active"; a failed one as "failed:
        // " and its reason.
        windowTexts.push_back((failed ? "failed: " : "active") + text);
    }
    void SessionEnded(const std::string &text) override { windowTexts.push_back("ended: " + text); }
    std::string ConnectedReader() override
    {
        std::lock_guard lock(mutex);
        return connected;
    }
    void Connect(const std::string &name)
    {
        std::lock_guard lock(mutex);
        connected = name;
    }

    std::vector<RemoteRequestBlock> asked;
    std::vector<RemoteRequestBlock> resets;
    std::vector<int> indications;
    std::vector<std::string> windowTexts;
    std::mutex mutex;
    std::string connected;
};

const std::string kCard = kVirtualReaderName;
const char *const kSelect = "00A4040000";
const char *const kGetData = "80CA9F7F00";
// The longest short command (SELECT with 255 data bytes and Le), and one byte more.
const std::string kLongest = "00A40400FF" + std::string(510, 'A') + "00";
// 262 bytes against the 261 of kLongest, which are 5 header bytes, 255 data bytes and Le.
const std::string kTooLong = kLongest + "00";

// Puts a real RemoteReaderOwner on the virtual card between a fake host and a recording sender. A
// test plays the remote user through Request and Apdu, the local user through AnswerConnect and
// ResetDone, then compares the recorded answers with the commands the card saw.
class RemoteOwnerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetRemoteClock(m_clock);
        // C1: the virtual card, remote access on; C2: another reader, remote access off.
        m_list.LoadFromText("1%" + kCard + "%C1%0|0%Other Reader%C2%0|");
        m_owner.SetHost(m_host);
        m_owner.SetSender(m_sender);
        ReaderDriveParam param;
        std::strcpy(param.name, kVirtualReaderName);
        ASSERT_EQ(SetReaderDriveParam(&param), 0);
        uint8_t atr[kAtrBufferSize];
        uint32_t atrLength = 0;
        // A real reset, so that m_atr holds the card's own ATR for the reset answers. The command
        // log is not yet installed here.
        ASSERT_EQ(ResetReaderDrive(1, atr, &atrLength), 0);
        m_atr.assign(atr, atr + atrLength);
        // The owner compares this name with the session's reader before it sends an APDU; without
        // it each command would be answered with result 1.
        m_host->Connect(kCard);
        {
            // Drops what an earlier test in the same process left behind.
            std::lock_guard lock(g_logMutex);
            g_cardCommands.clear();
        }
        SetApduLogFunc(&CaptureApdu);
    }
    void TearDown() override
    {
        // The log function and the clock are set outside the fixture and would otherwise stay in
        // place for the next test.
        SetApduLogFunc(nullptr);
        SetRemoteClock(nullptr);
    }

    static RemoteOwnerRequest Request(const std::string &key, const std::string &code = "C1",
                                      const std::string &session = "S1",
                                      const std::string &user = "bob")
    {
        // The struct takes session, user, code and key in this order, while the parameters start
        // with the key, the value that the tests vary most.
        return {session, user, code, key};
    }
    // An approved connect request with key 0 for code C1.
    void Approve()
    {
        // Needs a fresh fixture, as it expects this to be the first question asked. Afterwards the
        // state holds key 0 and the sender's first line is "RRCREQAS S1 0 0", which later
        // comparisons of Sent() have to include.
        ASSERT_EQ(m_owner.OnConnectRequest(Request("0")), 0);
        ASSERT_EQ(m_host->asked.size(), 1u);
        m_owner.AnswerConnect(m_host->asked.back(), true);
        m_owner.WaitIdle();
    }
    // Returns the owner's immediate verdict, 0 for a request taken on and 2 for one dropped. The
    // wait for idle comes before the return, so the answer and the card command are already
    // recorded when the caller looks at them.
    int Apdu(const std::string &key, const char *hex, const std::string &code = "C1")
    {
        const std::vector<uint8_t> apdu = FromHex(hex);
        const int rc = m_owner.OnApduRequest(Request(key, code), apdu);
        m_owner.WaitIdle();
        return rc;
    }
    // The host's reset for the request that asked for it, and its answer.
    void ResetDone(bool failed)
    {
        // The ATR is handed over for a failed reset too, so a test can see that the owner leaves
        // it out of the answer.
        m_owner.OnResetDone(failed, m_atr);
        m_owner.WaitIdle();
    }
    std::vector<std::string> Sent() { return m_sender->Sent(); }
    static size_t CardCommands()
    {
        std::lock_guard lock(g_logMutex);
        return g_cardCommands.size();
    }

    std::shared_ptr<SteppedClock> m_clock = std::make_shared<SteppedClock>();
    LocalReaderConnectList m_list;
    RemoteSessionState m_state;
    // Built from m_state and m_list, so it has to stay declared after them: members are
    // constructed in the order of declaration.
    RemoteReaderOwner m_owner{m_state, m_list};
    std::shared_ptr<FakeHost> m_host = std::make_shared<FakeHost>();
    std::shared_ptr<RecordingOwnerSender> m_sender = std::make_shared<RecordingOwnerSender>();
    std::vector<uint8_t> m_atr;
};

// One APDU request as the handler delivers it.
struct ApduStep
{
    const char *key;
    const char *apdu;
    const char *code = "C1";
};

struct ApduCase
{
    // Becomes the last part of the generated test's name, so it must be unique and without blanks
    // or punctuation.
    const char *name;
    std::vector<ApduStep> steps;
    // Expected answers, each "<key> <result>" followed by " data" when it carries a response.
    std::vector<std::string> answers;
    // Tells a replay from a second run: both give the remote user an answer, but only a run
    // reaches the card.
    size_t cardCommands;
    // The reader the driver holds while the requests run.
    std::string connected = kCard;
};

class RemoteOwnerApduTable : public RemoteOwnerTest, public ::testing::WithParamInterface<ApduCase>
{
};

// Sends the steps one after the other in one approved session, then reduces each APDU answer to
// key, result and whether data came along.
TEST_P(RemoteOwnerApduTable, AnswersAndCardCommands)
{
    const ApduCase &c = GetParam();
    Approve();
    // Comes after the approval, so the session belongs to the virtual card even in the rows where
    // another reader, or none, is connected by now.
    m_host->Connect(c.connected);
    for (const ApduStep &step : c.steps)
        Apdu(step.key, step.apdu, step.code);
    std::vector<std::string> answers;
    for (const std::string &line : Sent()) {
        if (line.rfind("RRASA ", 0) != 0)
            continue;
        // "RRASA S1 <key> <result> <hex>": keep key and result, and whether data came along.
        char key[32], hex[600] = {};
        int result = -1;
        // Two conversions are enough, because an answer without response ends after the result:
        // "RRASA S1 1 1 " leaves hex empty and gives "1 1". The widths keep the scan inside both
        // buffers; cut hex would do no harm, as only its presence counts.
        ASSERT_GE(std::sscanf(line.c_str(), "RRASA S1 %31s %d %599s", key, &result, hex), 2);
        answers.push_back(std::string(key) + " " + std::to_string(result) +
                          (hex[0] ? " data" : ""));
    }
    EXPECT_EQ(answers, c.answers);
    EXPECT_EQ(CardCommands(), c.cardCommands);
}

// The key decides first: a greater one runs, an equal one with the same bytes is replayed, an
// equal one with other bytes or a smaller one gets silence. An unknown or switched-off code is
// silent too, while a wrong reader or an overlong command is answered with result 1 and never
// reaches the card. The steps keep bare pointers, which kLongest and kTooLong can supply because
// they live as long as the program.
INSTANTIATE_TEST_SUITE_P(
    Owner, RemoteOwnerApduTable,
    ::testing::Values(
        ApduCase{"NewKeyRunsOnce", {{"1", kSelect}}, {"1 0 data"}, 1},
        ApduCase{"RepeatSameApduAnsweredFromRecord",
                 {{"1", kSelect}, {"1", kSelect}, {"1", kSelect}},
                 {"1 0 data", "1 0 data", "1 0 data"},
                 1},
        ApduCase{"RepeatOtherApduNotAnswered", {{"1", kSelect}, {"1", kGetData}}, {"1 0 data"}, 1},
        ApduCase{"StaleKeyNotAnswered", {{"2", kSelect}, {"1", kSelect}}, {"2 0 data"}, 1},
        ApduCase{"EachNewKeyRuns", {{"1", kSelect}, {"2", kGetData}}, {"1 0 data", "2 0 data"}, 2},
        ApduCase{"RemoteAccessOffNotAnswered", {{"1", kSelect, "C2"}}, {}, 0},
        ApduCase{"UnknownCodeNotAnswered", {{"1", kSelect, "C9"}}, {}, 0},
        ApduCase{"AnotherReaderConnectedGivesResultOne",
                 {{"1", kSelect}, {"1", kSelect}},
                 {"1 1", "1 1"},
                 0,
                 "Some PC/SC Reader"},
        ApduCase{"NoReaderConnectedGivesResultOne", {{"1", kSelect}}, {"1 1"}, 0, ""},
        ApduCase{"LongestShortCommandRuns", {{"1", kLongest.c_str()}}, {"1 0 data"}, 1},
        ApduCase{"LongerCommandGivesResultOne", {{"1", kTooLong.c_str()}}, {"1 1"}, 0}),
    [](const ::testing::TestParamInfo<ApduCase> &param) { return std::string(param.param.name); });

TEST_F(RemoteOwnerTest, ResponseCarriesDataAndBothStatusBytes)
{
    Approve();
    Apdu("1", kSelect);
    const std::vector<std::string> sent = Sent();
    ASSERT_FALSE(sent.empty());
    const std::string &line = sent.back();
    // The virtual card's answer to SELECT ends with 9000: SW1 first, then SW2.
    EXPECT_EQ(line.substr(line.size() - 4), "9000") << line;
    // The served request's key replaces the 0 of the connect request; the next request is compared
    // with it.
    EXPECT_EQ(m_state.GetRequest().syncKey, "1");
}

// The host still reports the card as connected, so the owner's check of the reader passes and the
// failure comes from the driver.
TEST_F(RemoteOwnerTest, FailingSendApduIsAnsweredWithResultOneAndNoResponse)
{
    Approve();
    // The driver lost the reader under the session: the exchange itself fails.
    SetReaderDriveParam(nullptr);
    Apdu("1", kSelect);
    ASSERT_FALSE(Sent().empty());
    // The blank at the end belongs to the line: the sender writes it before the response, which is
    // empty here.
    EXPECT_EQ(Sent().back(), "RRASA S1 1 1 ");
    // The failure is kept like a success, as the record from which a repeat of key 1 would be
    // answered.
    const ApduReplayRecord record = m_state.GetLastProcessed();
    EXPECT_EQ(record.result, 1);
    EXPECT_TRUE(record.response.empty());
}

// A lost answer makes the remote side send its request again, and the local user must not see a
// second question for it. Both repeats are dropped with 2, and one answer goes out.
TEST_F(RemoteOwnerTest, ConnectRequestDeliveredTwiceIsAskedOnce)
{
    EXPECT_EQ(m_owner.OnConnectRequest(Request("0")), 0);
    // The same request again while the question is open, and after the answer.
    EXPECT_EQ(m_owner.OnConnectRequest(Request("0")), 2);
    ASSERT_EQ(m_host->asked.size(), 1u);
    // The request names only the code; the owner looks up the reader's name in the connect list.
    EXPECT_EQ(m_host->asked[0].readerName, kCard);
    m_owner.AnswerConnect(m_host->asked[0], true);
    EXPECT_EQ(m_owner.OnConnectRequest(Request("0")), 2);
    m_owner.WaitIdle();
    EXPECT_EQ(m_host->asked.size(), 1u);
    EXPECT_EQ(Sent(), std::vector<std::string>{"RRCREQAS S1 0 0"});
}

// The second user's request is accepted with 0 but held back: one question is open at a time, and
// the state stays with S1 until it is answered.
TEST_F(RemoteOwnerTest, SecondRequestWaitsForTheFirstAnswer)
{
    EXPECT_EQ(m_owner.OnConnectRequest(Request("0", "C1", "S1", "bob")), 0);
    EXPECT_EQ(m_owner.OnConnectRequest(Request("0", "C1", "S2", "eve")), 0);
    ASSERT_EQ(m_host->asked.size(), 1u);
    EXPECT_EQ(m_state.GetRequest().sessionId, "S1");
    // Asks the next user before it returns, which is why the checks below need no WaitIdle.
    m_owner.AnswerConnect(m_host->asked[0], false);
    // Rejected: the answer says so, and the next user is asked with the state recorded anew.
    ASSERT_EQ(m_host->asked.size(), 2u);
    EXPECT_EQ(m_host->asked[1].userName, "eve");
    EXPECT_EQ(m_state.GetRequest().sessionId, "S2");
    // The refusal of S1 would have left 2; the request of S2 sets the state back to 1 while its
    // question is still open.
    EXPECT_EQ(m_state.GetState(), 1);
    m_owner.WaitIdle();
    // The last number is the result, 1 for a rejection and 0 for an approval. S2 has no line yet,
    // because nobody answered its question.
    EXPECT_EQ(Sent(), std::vector<std::string>{"RRCREQAS S1 0 1"});
}

// The reset carries key 1, newer than the recorded 0, and matches in session, user and code, so
// the refusal alone is what drops it.
TEST_F(RemoteOwnerTest, RejectMakesTheStateRefused)
{
    ASSERT_EQ(m_owner.OnConnectRequest(Request("0")), 0);
    m_owner.AnswerConnect(m_host->asked[0], false);
    EXPECT_EQ(m_state.GetState(), 2);
    // A refused session serves nothing.
    EXPECT_EQ(m_owner.OnResetRequest(Request("1")), 2);
    EXPECT_TRUE(m_host->resets.empty());
}

// C2 is in the list with remote access off, C9 is not in the list. Neither may leave a trace in
// the state, which stays 0.
TEST_F(RemoteOwnerTest, ConnectForCodeWithRemoteAccessOffIsNotAsked)
{
    EXPECT_EQ(m_owner.OnConnectRequest(Request("0", "C2")), 2);
    EXPECT_EQ(m_owner.OnConnectRequest(Request("0", "C9")), 2);
    EXPECT_TRUE(m_host->asked.empty());
    EXPECT_EQ(m_state.GetState(), 0);
}

// Counted from the request at 50000, the session would start out 8000 ms old and come that much
// closer to its timeout.
TEST_F(RemoteOwnerTest, LivenessClockStartsAtApproval)
{
    m_clock->now = 50000;
    ASSERT_EQ(m_owner.OnConnectRequest(Request("0")), 0);
    m_clock->now = 58000; // the user took 8 s to answer
    m_owner.AnswerConnect(m_host->asked[0], true);
    EXPECT_EQ(m_state.LastRequest(), 58000u);
    EXPECT_EQ(m_state.LastActivity(), 58000u);
}

// Follows key 1 through its three deliveries: the first starts the reset, the second arrives while
// it runs, the third comes after the answer. The host is asked once, and the answer goes out
// twice.
TEST_F(RemoteOwnerTest, ResetRepeatedIsAnsweredFromTheKeptAnswer)
{
    Approve();
    EXPECT_EQ(m_owner.OnResetRequest(Request("1")), 0);
    // Sent again while the reset runs: nothing new, its answer is on the way.
    EXPECT_EQ(m_owner.OnResetRequest(Request("1")), 0);
    ASSERT_EQ(m_host->resets.size(), 1u);
    EXPECT_EQ(m_host->resets[0].syncKey, "1");
    EXPECT_EQ(m_host->resets[0].readerName, kCard);
    ResetDone(false);
    // Its answer was lost: the same request once more gets the same answer, the card untouched.
    EXPECT_EQ(m_owner.OnResetRequest(Request("1")), 0);
    m_owner.WaitIdle();
    EXPECT_EQ(m_host->resets.size(), 1u);
    const std::string answer = "RRCRSTAS S1 1 0 " + ToHex(m_atr);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"RRCREQAS S1 0 0", answer, answer}));
    // An older key is stale.
    EXPECT_EQ(m_owner.OnResetRequest(Request("0")), 2);
}

// The key moves on to 1 although the reset failed, so the request counts as processed and a repeat
// is no new reset.
TEST_F(RemoteOwnerTest, FailedResetIsAnsweredWithoutAtr)
{
    Approve();
    ASSERT_EQ(m_owner.OnResetRequest(Request("1")), 0);
    ResetDone(true);
    EXPECT_EQ(Sent().back(), "RRCRSTAS S1 1 1 ");
    EXPECT_EQ(m_state.GetRequest().syncKey, "1");
}

// Key 1 would be new enough each time; the requests differ from the approved session in the
// session id, the user and the code in turn.
TEST_F(RemoteOwnerTest, ResetForAnotherSessionOrUserIsDropped)
{
    Approve();
    EXPECT_EQ(m_owner.OnResetRequest(Request("1", "C1", "S9")), 2);
    EXPECT_EQ(m_owner.OnResetRequest(Request("1", "C1", "S1", "eve")), 2);
    EXPECT_EQ(m_owner.OnResetRequest(Request("1", "C2")), 2);
    EXPECT_TRUE(m_host->resets.empty());
}

// The last argument selects the text for the window. The second call still finds the session, so
// OnSessionQuit itself does not clear the state; that is left to the host.
TEST_F(RemoteOwnerTest, SessionEndNoticeOnlyForTheOwnersSession)
{
    Approve();
    EXPECT_FALSE(m_owner.IsOwnerSession("S9", "C1"));
    EXPECT_EQ(m_owner.OnSessionQuit("S9", "C1", 0), 2);
    EXPECT_TRUE(m_host->windowTexts.empty());
    EXPECT_TRUE(m_owner.IsOwnerSession("S1", "C1"));
    EXPECT_EQ(m_owner.OnSessionQuit("S1", "C1", 0), 0);
    EXPECT_EQ(m_owner.OnSessionQuit("S1", "C1", 1), 0);
    EXPECT_EQ(m_host->windowTexts, (std::vector<std::string>{"ended: Remote user quit session",
                                                             "ended: Session exception quit"}));
}

// Unlike a quit notice for a foreign session, a refused active notice is reported to the window,
// with its own text for an unknown code, a code with access off and a wrong user.
TEST_F(RemoteOwnerTest, SessionActiveNoticeChecks)
{
    Approve();
    EXPECT_EQ(m_owner.OnSessionActive("S1", "C9", "bob"), 2);
    EXPECT_EQ(m_owner.OnSessionActive("S1", "C2", "bob"), 2);
    EXPECT_EQ(m_owner.OnSessionActive("S1", "C1", "eve"), 2);
    EXPECT_EQ(m_owner.OnSessionActive("S1", "C1", "bob"), 0);
    EXPECT_EQ(m_host->windowTexts,
              (std::vector<std::string>{
                  "failed: Session active notify exception,Connect code not exist",
                  "failed: Session active notify exception,The Connect code not connect allow",
                  "failed: Session active notify exception,data incorrect", "active"}));
}

// 9000 lies before the approval at 100000, so the value can only come from the keep-alive under
// test.
TEST_F(RemoteOwnerTest, KeepAliveMovesTheLivenessClockOfItsSessionOnly)
{
    Approve();
    m_clock->now = 9000;
    EXPECT_EQ(m_owner.OnUserKeepAlive("S9", "C1"), 2);
    EXPECT_NE(m_state.LastRequest(), 9000u);
    EXPECT_EQ(m_owner.OnUserKeepAlive("S1", "C1"), 0);
    EXPECT_EQ(m_state.LastRequest(), 9000u);
}

// The state is cleared inside Stop, so the APDU that follows is dropped without reaching the card.
// The peer still gets its notice with session and code, although the state no longer holds them.
TEST_F(RemoteOwnerTest, StopClearsAtOnceAndTellsThePeer)
{
    Approve();
    m_owner.Stop();
    EXPECT_EQ(m_state.GetState(), 0);
    EXPECT_EQ(Apdu("1", kSelect), 2);
    m_owner.WaitIdle();
    EXPECT_EQ(Sent().back(), "RRQS S1 C1");
    EXPECT_EQ(CardCommands(), 0u);
}

// Each of these calls would have an effect with a host: a question, an answer, a failure text for
// the unknown code C9. m_host is kept by the fixture, so it can show that nothing arrived.
TEST_F(RemoteOwnerTest, WithoutHostNothingIsTouched)
{
    m_owner.SetHost(nullptr);
    EXPECT_EQ(m_owner.OnConnectRequest(Request("0")), 2);
    EXPECT_EQ(m_owner.OnApduRequest(Request("1"), FromHex(kSelect)), 2);
    EXPECT_EQ(m_owner.OnSessionActive("S1", "C9", "bob"), 2);
    m_owner.WaitIdle();
    EXPECT_EQ(m_state.GetState(), 0);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(m_host->windowTexts.empty());
}

// As text "9" would sort after "10", and the tenth request of a session would look stale. The
// result is -1 for an older key, 0 for the same and 1 for a newer one.
TEST(RemoteSessionStateTest, KeysCompareAsNumbers)
{
    RemoteSessionState state;
    // Session, user, code, key and reader name, in this order; MatchRequest below takes session,
    // code, user.
    state.RecordRequest({"S", "u", "C", "10", "R"});
    EXPECT_EQ(state.CompareKey("10"), 0);
    EXPECT_EQ(state.CompareKey("9"), -1);
    EXPECT_EQ(state.CompareKey("11"), 1);
    // A leading zero changes nothing: the key is read as decimal 10, not as octal 8.
    EXPECT_EQ(state.CompareKey("010"), 0);
    // Not a number: stale.
    EXPECT_EQ(state.CompareKey("x"), -1);
    EXPECT_EQ(state.CompareKey(""), -1);
    EXPECT_EQ(state.MatchRequest("S", "C", "u"), 0);
    // The first difference decides: 2 for the session, 3 for the code, 4 for the user. Here all
    // three differ, and the session is reported.
    EXPECT_EQ(state.MatchRequest("T", "D", "v"), 2);
    EXPECT_EQ(state.MatchRequest("S", "D", "v"), 3);
    EXPECT_EQ(state.MatchRequest("S", "C", "v"), 4);
    state.SetRefused();
    // The three values match, yet the refusal gives 1.
    EXPECT_EQ(state.CheckSession("S", "C", "u"), 1);
}

} // namespace
