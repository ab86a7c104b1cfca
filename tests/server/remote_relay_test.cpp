// The server's reader relay against scripted user and owner installations on 127.0.0.1: the
// connect with its activation on the owner's line, the renaming and re-MACing of every message,
// the failures answered at once, the sender checks, re-sends answered from held answers, the
// session's end by stop, silence, a dropped line or a restart, and datagrams that change nothing.
#include "relay_peer.h"
#include "server_process.h"

#include "tools/server/account_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Short waits so a test takes seconds; the silence limit stays well above the keep-alives the
// tests send by hand.
const std::string kRelayTiming = "[Relay]\nActivateWait=800\nApprovalWait=3000\nSilence=4000\n";

const std::vector<uint8_t> kZero = {0};
const std::vector<uint8_t> kOne = {1};

// Gives a braced byte list a definite vector type, so it can be written straight into a field list
// or passed to With.
std::vector<uint8_t> Hex(std::initializer_list<uint8_t> b)
{
    return b;
}

// Gives each test a server process of its own with two peers. The owner offers a reader under a
// connect code and has its line on before the test body starts; the user has no reader and reaches
// the owner by that code.
class RemoteRelay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: the peers are built on the running server, and the owner's line can
        // only go on once the owner is ready. A failed assertion here makes gtest skip the test
        // body, so tests may use all three members without checking them.
        m_server = std::make_unique<ServerProcess>(kRelayTiming);
        ASSERT_TRUE(m_server->Running());
        ASSERT_NE(m_server->ReaderPort(), 0);
        m_owner = std::make_unique<RelayPeer>(*m_server, "Quorvane Virtual Card");
        m_user = std::make_unique<RelayPeer>(*m_server);
        ASSERT_TRUE(m_owner->Ready() && m_user->Ready());
        ASSERT_EQ(m_owner->LineOn(), 0);
    }

    // Sends the connect request and returns the result of the send alone; the relay's answer has
    // to be waited for separately. An empty key makes a request the relay refuses as incorrect.
    int Connect(RelayPeer &user, const std::string &code, const std::string &key = "0")
    {
        return user.Send("RRCREQ", {{0x3016, kZero},
                                    {0xB000, RelayPeer::Identity()},
                                    {0x3015, TextValue(code)},
                                    {0x3019, TextValue(key)}});
    }

    // The whole opening: connect, activation, approval, session active. The session id.
    std::string Open()
    {
        // gtest's ASSERT macros work only in functions that return void, so this one uses EXPECT
        // and returns an empty id when a message it needs does not come. Callers must assert that
        // the id is not empty.
        EXPECT_EQ(Connect(*m_user, m_owner->Code()), 0);
        const auto announce = m_owner->Wait("RRAN");
        EXPECT_TRUE(announce && announce->onLine && announce->mac == 0);
        if (!announce)
            return {};
        EXPECT_EQ(announce->Text(0x3015), m_owner->Code());
        // The activation repeats the announced code and has to come within ActivateWait, or the
        // relay fails the user's connect.
        EXPECT_EQ(m_owner->Send("RRA", {{0x3016, kZero},
                                        {0xB000, RelayPeer::Identity()},
                                        {0xB015, TextValue(m_owner->Code())}}),
                  0);
        const auto request = m_owner->Wait("RRCREQT");
        EXPECT_TRUE(request && request->mac == 0);
        if (!request)
            return {};
        // The relay picks the session id, and the owner sees it before the user does. The approval
        // below has to repeat it, and from then on both sides name the session by it.
        const std::string id = request->Text(0x301A);
        // The owner knows the user by the name in 0x3013; the identity block the user put into its
        // request is not passed on.
        EXPECT_EQ(request->Text(0x3013), m_user->Name());
        EXPECT_EQ(request->Text(0x3015), m_owner->Code());
        EXPECT_EQ(request->Text(0x3019), "0");
        EXPECT_FALSE(request->Has(0xB000));
        EXPECT_FALSE(id.empty());
        EXPECT_LE(id.size(), 199u);
        EXPECT_EQ(id.find_first_of("%-| \t"), std::string::npos) << id;

        // Zero in 0x301B is the approval. The user's answer then carries the same zero with result
        // 0, whereas a failed connect carries one there.
        EXPECT_EQ(m_owner->Send("RRCREQAS", {{0x3016, kZero},
                                             {0xB000, RelayPeer::Identity()},
                                             {0x301A, TextValue(id)},
                                             {0x3015, TextValue(m_owner->Code())},
                                             {0x3019, TextValue("0")},
                                             {0x301B, kZero}}),
                  0);
        const auto answer = m_user->Wait("RRCREQAS");
        EXPECT_TRUE(answer && answer->result == 0 && answer->mac == 0);
        if (!answer)
            return {};
        EXPECT_EQ(answer->Text(0x301A), id);
        EXPECT_EQ(answer->fields.at(0x301B), kZero);
        EXPECT_FALSE(answer->Has(0x3013));
        return id;
    }

    // Session messages name both the id and the owner's code. The relay checks the pair, so the
    // right id with another code is refused.
    PeerFields Named(const std::string &id) const
    {
        return {{0x301A, TextValue(id)}, {0x3015, TextValue(m_owner->Code())}};
    }
    // Takes the list by value and returns the longer copy, so a base list can be reused for
    // several messages. In nested calls the innermost field is added first.
    static PeerFields With(PeerFields f, uint32_t tag, std::vector<uint8_t> value)
    {
        f.emplace_back(tag, std::move(value));
        return f;
    }
    // The session still relays: the user's APDU request with key reaches the owner.
    bool StillRelays(const std::string &id, const char *key)
    {
        // The key must be one that has not been answered in this session. A repeat of an answered
        // request would be served from the held answer, would not reach the owner, and this would
        // report a broken session.
        return m_user->Send("RRAS", With(With(Named(id), 0x3019, TextValue(key)), 0x301D,
                                         kZero)) == 0 &&
               m_owner->Wait("RRAST").has_value();
    }
    // Counts lines equal to the whole text, not lines that contain it. The log is read afresh on
    // each call, so clear it first when earlier messages must not count.
    size_t LogCount(const std::string &line) const
    {
        const auto lines = m_server->LogLines();
        return size_t(std::count(lines.begin(), lines.end(), line));
    }

    // Members are destroyed in reverse order, so both peers go before the server they were built
    // on.
    std::unique_ptr<ServerProcess> m_server;
    std::unique_ptr<RelayPeer> m_owner, m_user;
};

// Sends one message of each relayed kind through a single session. The rows run in order, so each
// owner's answer follows the user's request with the same key: the reset under key 1, then the
// APDU under key 2.
TEST_F(RemoteRelay, EveryMessageReachesTheOtherSideRenamedUnderItsOwnKeys)
{
    const std::string id = Open();
    ASSERT_FALSE(id.empty());
    struct Case
    {
        // The sender decides the direction, and the last member is the code under which the
        // message arrives. RRAS from the user comes out as RRAST at the owner, while RRASA keeps
        // its code on the way back.
        bool fromUser;
        const char *code;
        PeerFields extra;
        const char *pushed;
    };
    const Case cases[] = {
        {true, "RRSA", {}, "RRSAN"},
        {true, "RRCR", {{0x3019, TextValue("1")}}, "RRCRT"},
        {false,
         "RRCRSTAS",
         {{0x3019, TextValue("1")}, {0x301C, kZero}, {0x3018, Hex({0x3B, 0x8F, 0x80, 0x01})}},
         "RRCRSTAS"},
        {true,
         "RRAS",
         {{0x3019, TextValue("2")}, {0x301D, Hex({0x80, 0xCA, 0x00, 0x66, 0x00})}},
         "RRAST"},
        {false,
         "RRASA",
         {{0x3019, TextValue("2")}, {0x301F, kZero}, {0x301E, Hex({0x66, 0x01, 0x90, 0x00})}},
         "RRASA"},
        {true, "SUSPOP", {}, "SPOPNRR"},
        {false, "RRSPOP", {}, "SPOPNS"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        RelayPeer &from = c.fromUser ? *m_user : *m_owner;
        RelayPeer &to = c.fromUser ? *m_owner : *m_user;
        PeerFields fields = Named(id);
        fields.insert(fields.end(), c.extra.begin(), c.extra.end());
        // The identity block goes into each message, so the check below that it is missing from
        // the push tests its removal and not merely that it was never sent.
        fields.emplace_back(0xB000, RelayPeer::Identity());
        ASSERT_EQ(from.Send(c.code, fields), 0);
        const auto push = to.Wait(c.pushed);
        ASSERT_TRUE(push.has_value());
        EXPECT_EQ(push->mac, 0) << "MAC'd with the recipient's keys";
        EXPECT_EQ(push->result, 0);
        EXPECT_FALSE(push->onLine);
        EXPECT_EQ(push->Text(0x301A), id);
        EXPECT_EQ(push->Text(0x3015), m_owner->Code());
        // The lookup with at() throws for a field that did not arrive, and gtest reports that as a
        // failure of the test.
        for (const auto &[tag, value] : c.extra)
            EXPECT_EQ(push->fields.at(tag), value) << std::hex << tag;
        EXPECT_FALSE(push->Has(0xB000)) << "the identity block stays with the relay";
        // The name is added in one direction only: pushes to the owner say which user speaks,
        // pushes to the user carry no name.
        EXPECT_EQ(push->Text(0x3013), c.fromUser ? m_user->Name() : std::string());
        EXPECT_TRUE(from.Drain(100ms).empty()) << "nothing comes back to the sender";
    }
}

// Each way a connect can fail before the owner is asked has its own text. The owner's and the
// disabled reader's lines are both on, so an announcement sent by mistake would show up in the
// drains at the end.
TEST_F(RemoteRelay, AFailedConnectIsAnsweredAtOnceWithAText)
{
    RelayPeer other(*m_server);
    RelayPeer offline(*m_server, "Offline Reader"); // has a code, never puts its line on
    RelayPeer disabled(*m_server, "Disabled Reader");
    ASSERT_EQ(disabled.LineOn(), 0);
    // A session on the owner's code, for the "already in session" case.
    const std::string id = Open();
    ASSERT_FALSE(id.empty());
    {
        // The code is switched off in the database while the server is running and the reader's
        // line is on. The expected refusal therefore also shows that the server notices the change
        // without a restart.
        std::string error;
        auto store = OpenSqliteAccountStore(m_server->DataDir() + "/accounts.db", error);
        ASSERT_NE(store, nullptr) << error;
        ASSERT_TRUE(store->SetEnabledConnectCodes(1, disabled.Name(), {}));
    }
    struct Case
    {
        std::string code;
        std::string key;
        const char *text;
    };
    // The last two rows name the same busy code. With key 0 the session is the reason given; with
    // an empty key the request itself is refused, so its fields are checked before the state of
    // the code.
    const Case cases[] = {
        {"1999999999", "0", "Remote reader connect code not exist"},
        {disabled.Code(), "0", "Remote reader not open to remote connect"},
        {offline.Code(), "0", "Remote reader owner not online"},
        {m_owner->Code(), "0", "Remote reader already in session"},
        {m_owner->Code(), "", "Remote reader connect request incorrect"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(Connect(other, c.code, c.key), 0);
        const auto answer = other.Wait("RRCREQAS", 2s);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->mac, 0);
        EXPECT_NE(answer->result, 0);
        EXPECT_EQ(answer->text, c.text);
        EXPECT_EQ(answer->Text(0x3015), c.code);
        EXPECT_EQ(answer->fields.at(0x301B), kOne);
    }
    EXPECT_TRUE(m_owner->Drain(100ms).empty()) << "the owner hears of none of them";
    EXPECT_TRUE(disabled.Drain(100ms).empty());
}

// The announcement arrives but no RRA follows, which leaves the end of ActivateWait as the event
// that answers the user. The 5 s allowed for it is well above the 800 set in kRelayTiming.
TEST_F(RemoteRelay, AnOwnerThatNeverActivatesFailsTheConnectAfterTheWait)
{
    ASSERT_EQ(Connect(*m_user, m_owner->Code()), 0);
    ASSERT_TRUE(m_owner->Wait("RRAN").has_value());
    const auto answer = m_user->Wait("RRCREQAS", 5s);
    ASSERT_TRUE(answer.has_value());
    EXPECT_NE(answer->result, 0);
    EXPECT_EQ(answer->text, "Remote reader owner not answer");
    // The code is free again: the next connect is announced anew and goes through.
    EXPECT_FALSE(Open().empty());
}

// The messages here go out like genuine ones, from peers with logins of their own. They must fail
// because of who sends them, which code they name or how long a field is, and they must fail
// without a word to anyone.
TEST_F(RemoteRelay, OnlyTheSessionsPartiesAreHeard)
{
    // The stranger has a reader and a real connect code, so the row that names its code under this
    // session's id fails on the mismatch and not because the code is unknown.
    RelayPeer stranger(*m_server, "Stranger Reader");
    const std::string id = Open();
    ASSERT_FALSE(id.empty());
    m_server->ClearLog();
    struct Case
    {
        RelayPeer *from;
        const char *code;
        PeerFields fields;
    };
    const Case cases[] = {
        // Another login names the session.
        {&stranger, "RRAS", With(With(Named(id), 0x3019, TextValue("5")), 0x301D, kZero)},
        {&stranger, "RRASA", With(With(Named(id), 0x3019, TextValue("5")), 0x301F, kZero)},
        {&stranger, "SUQS", Named(id)},
        // The user speaks for the owner, the owner for the user.
        {m_user.get(), "RRASA", With(With(Named(id), 0x3019, TextValue("5")), 0x301F, kZero)},
        {m_user.get(), "RRQS", Named(id)},
        {m_owner.get(), "RRAS", With(With(Named(id), 0x3019, TextValue("5")), 0x301D, kZero)},
        {m_owner.get(), "SUQS", Named(id)},
        // Another code under the right session id.
        {m_user.get(), "RRAS",
         {{0x301A, TextValue(id)}, {0x3015, TextValue(stranger.Code())}, {0x3019, TextValue("5")}}},
        // Somebody else's code activated.
        {&stranger, "RRA", {{0x3016, kZero}, {0xB015, TextValue(m_owner->Code())}}},
        // Oversized fields.
        {m_user.get(), "RRAS",
         With(With(Named(id), 0x3019, TextValue("5")), 0x301D, std::vector<uint8_t>(262, 0x80))},
    };
    // All rows are sent before anything is read. The drains then cover the whole table: no message
    // reached the other side and no sender got an answer.
    for (const Case &c : cases)
        ASSERT_EQ(c.from->Send(c.code, c.fields), 0) << c.code;
    EXPECT_TRUE(m_owner->Drain().empty());
    EXPECT_TRUE(m_user->Drain().empty());
    EXPECT_TRUE(stranger.Drain().empty());
    // Four rows send RRAS. The stranger's, the owner's and the one under the stranger's code are
    // logged with result 5; the one with a command of 262 bytes is logged with result 2.
    EXPECT_EQ(LogCount("relay RRAS result 5"), 3u);
    EXPECT_EQ(LogCount("relay RRAS result 2"), 1u);

    // Key 5 is the one the refused rows used. That it still reaches the owner shows a refused
    // request leaves no trace in the session's record of keys.
    EXPECT_TRUE(StillRelays(id, "5")) << "the session is as it was";
}

// Plays a lost answer twice, first for a card reset under key 1 and then for an APDU under key 2.
// The relay has to repeat the answer itself, because sending the command to the card again could
// change the card's state.
TEST_F(RemoteRelay, ARepeatedRequestIsAnsweredFromTheHeldAnswer)
{
    const std::string id = Open();
    ASSERT_FALSE(id.empty());
    const std::vector<uint8_t> atr = Hex({0x3B, 0x8F, 0x80, 0x01});
    const std::vector<uint8_t> getData = Hex({0x80, 0xCA, 0x00, 0x66, 0x00});
    const std::vector<uint8_t> select = Hex({0x00, 0xA4, 0x04, 0x00, 0x00});
    const std::vector<uint8_t> response = Hex({0x66, 0x01, 0x90, 0x00});

    const PeerFields reset = With(Named(id), 0x3019, TextValue("1"));
    ASSERT_EQ(m_user->Send("RRCR", reset), 0);
    ASSERT_TRUE(m_owner->Wait("RRCRT").has_value());
    ASSERT_EQ(m_owner->Send("RRCRSTAS",
                            With(With(With(Named(id), 0x3019, TextValue("1")), 0x301C, kZero),
                                 0x3018, atr)),
              0);
    ASSERT_TRUE(m_user->Wait("RRCRSTAS").has_value());
    // A re-send carries the same fields in a new frame. The identical frame sent twice would count
    // as a replay and get no answer, as the test of malformed datagrams shows.
    ASSERT_EQ(m_user->Send("RRCR", reset), 0); // the answer was lost: sent again
    auto again = m_user->Wait("RRCRSTAS");
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->mac, 0);
    EXPECT_EQ(again->fields.at(0x3018), atr);

    const PeerFields apdu = With(With(Named(id), 0x3019, TextValue("2")), 0x301D, getData);
    ASSERT_EQ(m_user->Send("RRAS", apdu), 0);
    ASSERT_TRUE(m_owner->Wait("RRAST").has_value());
    ASSERT_EQ(m_owner->Send("RRASA",
                            With(With(With(Named(id), 0x3019, TextValue("2")), 0x301F, kZero),
                                 0x301E, response)),
              0);
    ASSERT_TRUE(m_user->Wait("RRASA").has_value());
    // Two rounds show that the held answer is not used up by the first re-send.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(m_user->Send("RRAS", apdu), 0);
        again = m_user->Wait("RRASA");
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->fields.at(0x301E), response);
        EXPECT_EQ(again->Text(0x3019), "2");
    }
    // The waits above have taken the first RRCRT and RRAST, so anything still here would be a
    // re-send that was passed on.
    EXPECT_TRUE(m_owner->Drain().empty()) << "the owner saw each request once";

    // The same key with another command is the owner's to judge.
    ASSERT_EQ(m_user->Send("RRAS", With(With(Named(id), 0x3019, TextValue("2")), 0x301D, select)),
              0);
    // The key alone does not select the held answer. Key 2 was answered for getData, so key 2 with
    // select is a different request and goes to the owner.
    const auto forwarded = m_owner->Wait("RRAST");
    ASSERT_TRUE(forwarded.has_value());
    EXPECT_EQ(forwarded->fields.at(0x301D), select);
}

// Stops the session once from each side. The second pass opens a new session on the same code,
// which works only if the first stop has freed it.
TEST_F(RemoteRelay, AStopEndsTheSessionWithReasonZero)
{
    for (const bool byUser : {true, false}) {
        SCOPED_TRACE(byUser ? "SUQS" : "RRQS");
        const std::string id = Open();
        ASSERT_FALSE(id.empty());
        // Nothing may be left over from the opening or the previous pass, or an old QSN could be
        // taken for the notice expected below.
        ASSERT_TRUE(m_owner->Drain(50ms).empty());
        RelayPeer &from = byUser ? *m_user : *m_owner;
        RelayPeer &to = byUser ? *m_owner : *m_user;
        ASSERT_EQ(from.Send(byUser ? "SUQS" : "RRQS", Named(id)), 0);
        const auto notice = to.Wait("QSN");
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->mac, 0);
        // 0x3020 carries the reason for the end: zero for a stop by one of the parties, one for
        // silence, a dropped line or a session the relay does not know.
        EXPECT_EQ(notice->fields.at(0x3020), kZero);
        EXPECT_EQ(notice->Text(0x301A), id);
        EXPECT_EQ(notice->Text(0x3013), byUser ? m_user->Name() : std::string());
        // The session is gone: a request in it ends it on the sender's side too and fails at
        // once.
        ASSERT_EQ(m_user->Send("RRAS", With(With(Named(id), 0x3019, TextValue("1")), 0x301D,
                                            Hex({0x80, 0xCA, 0x00, 0x66, 0x00}))),
                  0);
        // One late request brings two messages, the failed answer and a QSN. Both are taken here
        // so that the drains at the end can demand silence. The user sends it in both passes,
        // whether it or the owner stopped the session.
        const auto failed = m_user->Wait("RRASA");
        ASSERT_TRUE(failed.has_value());
        EXPECT_NE(failed->result, 0);
        EXPECT_EQ(failed->text, "Remote reader session not open");
        const auto ended = m_user->Wait("QSN");
        ASSERT_TRUE(ended.has_value());
        EXPECT_EQ(ended->fields.at(0x3020), kOne);
        EXPECT_EQ(ended->Text(0x301A), id);
        EXPECT_TRUE(m_owner->Drain(100ms).empty());
        EXPECT_TRUE(m_user->Drain(100ms).empty());
    }
}

TEST_F(RemoteRelay, ASilentPartyEndsTheSessionWithReasonOne)
{
    const std::string id = Open();
    ASSERT_FALSE(id.empty());
    // The owner keeps its keep-alives coming; the user says nothing.
    std::optional<PeerPush> notice;
    // Each pass sends a keep-alive and waits up to 250 ms, so the owner speaks far more often than
    // the Silence limit of 4000 requires. Sixty passes give up after about 15 s.
    for (int i = 0; i < 60 && !notice; ++i) {
        ASSERT_EQ(m_owner->Send("RRSPOP", Named(id)), 0);
        notice = m_owner->Wait("QSN", 250ms);
    }
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->fields.at(0x3020), kOne);
    EXPECT_EQ(notice->Text(0x3013), m_user->Name());
    EXPECT_FALSE(m_user->Wait("QSN", 100ms).has_value()) << "only the other side is told";
}

TEST_F(RemoteRelay, ADroppedLineEndsTheSessionWithReasonOne)
{
    const std::string id = Open();
    ASSERT_FALSE(id.empty());
    m_owner->DropLine();
    // Both keep talking, so only the dropped line can end the session.
    std::optional<PeerPush> notice;
    // Twenty passes of up to 50 ms make about one second, well below the Silence limit of 4000, so
    // a notice within the loop cannot come from silence. The owner's keep-alives are datagrams and
    // still go out without the line.
    for (int i = 0; i < 20 && !notice; ++i) {
        ASSERT_EQ(m_owner->Send("RRSPOP", Named(id)), 0);
        ASSERT_EQ(m_user->Send("SUSPOP", Named(id)), 0);
        notice = m_user->Wait("QSN", 50ms);
    }
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->fields.at(0x3020), kOne);
    EXPECT_EQ(notice->Text(0x301A), id);
}

TEST_F(RemoteRelay, MalformedAndForeignDatagramsChangeNothing)
{
    const std::string id = Open();
    ASSERT_FALSE(id.empty());
    const PeerFields apdu =
        With(With(Named(id), 0x3019, TextValue("3")), 0x301D, Hex({0x80, 0xCA, 0x00, 0x66, 0x00}));
    std::vector<uint8_t> tampered = m_user->Frame("RRAS", apdu);
    // One flipped bit in the middle keeps the length right, so the frame has to be refused for its
    // content.
    tampered[tampered.size() / 2] ^= 0x01;
    const std::vector<uint8_t> replayed = m_user->Frame("RRAS", apdu);
    std::vector<uint8_t> big = m_user->Frame("RRAS", With(Named(id), 0x3029, std::vector<uint8_t>(
                                                                             150, 'A')));
    big.resize(1300, 0); // one frame, then padding past the datagram bound
    std::vector<uint8_t> tooLong = replayed;
    tooLong[1] = uint8_t(tooLong[1] + 1); // announces a byte more than came

    net::SocketHandle raw(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(raw.IsOpen());
    sockaddr_in relay{};
    ASSERT_TRUE(net::MakeAddress("127.0.0.1", m_server->ReaderPort(), relay));
    auto send = [&](const std::vector<uint8_t> &d) {
        ::sendto(raw.Get(), d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&relay),
                 sizeof(relay));
    };
    m_server->ClearLog();
    // A datagram starts with a length of two bytes, high byte first. 00 05 01 announces five bytes
    // and brings one, 00 00 announces none, and 00 03 00 01 00 has the right length but holds no
    // message.
    const std::vector<std::vector<uint8_t>> datagrams = {
        {}, {0x00}, {0x00, 0x05, 0x01}, {0x00, 0x00}, Hex({0x00, 0x03, 0x00, 0x01, 0x00}),
        tampered, tooLong, big, std::vector<uint8_t>(600, 0xFF),
    };
    for (const auto &d : datagrams)
        send(d);
    // The genuine frame is sent from the raw socket and not from the user's own, yet it is
    // forwarded. The relay knows the sender by the frame and not by the port it came from.
    send(replayed);
    send(replayed); // the same frame twice: the second is a replay
    const auto forwarded = m_owner->Wait("RRAST");
    ASSERT_TRUE(forwarded.has_value()) << "the genuine frame went through once";
    EXPECT_TRUE(m_owner->Drain().empty());
    EXPECT_TRUE(m_user->Drain().empty());
    // A single RRAS with result 0 means that the tampered, overlong and padded copies were not
    // taken for requests. The replay is counted under ERR, not under its message code.
    EXPECT_EQ(LogCount("relay RRAS result 0"), 1u);
    EXPECT_EQ(LogCount("relay ERR result 5"), 1u) << "the replay";

    EXPECT_TRUE(StillRelays(id, "4")) << "the session works as before";
}

TEST_F(RemoteRelay, ARestartEndsTheSessionOnBothSidesAndTheCodeSurvives)
{
    const std::string id = Open();
    ASSERT_FALSE(id.empty());
    // Restart keeps the data folder and the ports, so logins, codes and the peers' sockets stay
    // usable. The sessions do not outlive the process.
    ASSERT_TRUE(m_server->Restart());
    // Each keep-alive names a session the new process does not hold, and the QSN is its answer.
    // Both sides have to speak so that both are told.
    ASSERT_EQ(m_user->Send("SUSPOP", Named(id)), 0);
    ASSERT_EQ(m_owner->Send("RRSPOP", Named(id)), 0);
    for (RelayPeer *side : {m_user.get(), m_owner.get()}) {
        const auto notice = side->Wait("QSN");
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->fields.at(0x3020), kOne);
        EXPECT_EQ(notice->Text(0x301A), id);
    }
    ASSERT_EQ(m_user->Send("RRCR", With(Named(id), 0x3019, TextValue("1"))), 0);
    const auto failed = m_user->Wait("RRCRSTAS");
    ASSERT_TRUE(failed.has_value());
    EXPECT_NE(failed->result, 0);

    // The owner's line comes back; the same code connects again.
    ASSERT_EQ(m_owner->LineOn(), 0);
    const std::string again = Open();
    EXPECT_FALSE(again.empty());
    EXPECT_NE(again, id);
}

// In a network namespace of this test's own (loopback only), a relay that listens on every
// address answers a datagram sent to 127.0.0.2 from 127.0.0.2: the client takes answers only from
// the address it sends to.
TEST(RemoteRelayAddress, TheAnswerLeavesFromTheAddressTheClientSentTo)
{
    // A new network namespace needs privileges that many build machines do not give, hence the
    // skip. The server started below is a child of this thread and so runs in the same namespace.
    if (::unshare(CLONE_NEWNET) != 0)
        GTEST_SKIP() << "no network namespace of our own: " << std::strerror(errno);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    // The loopback interface of a new namespace starts down, and no 127.x address works until it
    // is up. The flags are read first so that setting two of them keeps the rest.
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    ASSERT_EQ(::ioctl(fd, SIOCGIFFLAGS, &request), 0);
    request.ifr_flags |= IFF_UP | IFF_RUNNING;
    ASSERT_EQ(::ioctl(fd, SIOCSIFFLAGS, &request), 0);
    ::close(fd);

    ServerProcess server(kRelayTiming, "0.0.0.0");
    ASSERT_TRUE(server.Running());
    for (const char *address : {"127.0.0.2", "127.0.0.1"}) {
        SCOPED_TRACE(address);
        RelayPeer user(server, "", address);
        ASSERT_TRUE(user.Ready());
        // A code that does not exist gets its answer without an owner, so one peer is enough to
        // see where answers come from.
        ASSERT_EQ(user.Send("RRCREQ", {{0x3015, TextValue("1999999999")},
                                       {0x3019, TextValue("0")}}),
                  0);
        const auto answer = user.Wait("RRCREQAS", 3s);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->text, "Remote reader connect code not exist");
    }
}

} // namespace
