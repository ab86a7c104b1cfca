// The remote user's client against a scripted owner on loopback UDP, on a short session clock:
// connect, reset and transmit with their outcomes, re-sends and sync keys, answers that must not
// be taken, and the driver's remote path.
#include "remote_fixture.h"

#include "platform/reader/reader_drive.h"

#include <cstring>

namespace {

// ---- connect -----------------------------------------------------------------------------------

struct ConnectCase
{
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char *name;
    std::string reader;
    ScriptedPeer::Script owner; // how the far end answers "RRCREQ"
    // When not empty, the sign-in guard fails with this text and the connect stops before anything
    // is sent.
    std::string guardError;
    int result;
    // The exact text of GetLastMessage. It is empty after success and also when the guard fails a
    // connect.
    std::string message;
    // In these cases 0 means that no request was tried, 1 that the session is open, and 2 that the
    // request went out and failed.
    uint8_t state;
    // Either 0, when the connect fails before sending, or 1. Even a silent owner gets a single
    // request.
    size_t requests; // "RRCREQ" datagrams sent
};

class RemoteConnect : public RemoteFixture, public ::testing::WithParamInterface<ConnectCase>
{
};

TEST_P(RemoteConnect, EndsAsTheOwnerAnswers)
{
    // The script is set before Connect, because the answer has to arrive while Connect is waiting.
    // One body checks success and failure alike.
    const ConnectCase &c = GetParam();
    m_guardError = c.guardError;
    m_peer.SetScript(c.owner);
    EXPECT_EQ(Client().Connect(c.reader.c_str()), c.result);
    EXPECT_EQ(LastMessage(), c.message);
    EXPECT_EQ(Client().GetState(), c.state);
    EXPECT_EQ(m_peer.Received("RRCREQ").size(), c.requests) << "a connect is never re-sent";
    // Only an approved connect uses up its key: the counter goes from 0 to 1 on success and stays
    // at 0 after any failure in the table.
    EXPECT_EQ(Client().GetCounter(), c.result == 0 ? 1 : 0);
    // A failed connect must leave no trace of a session: no activation message to the far end and
    // no call to the window.
    if (c.result != 0) {
        EXPECT_TRUE(m_peer.Received("RRSA").empty());
        EXPECT_TRUE(m_sinks->Calls().empty());
    }
}

// Answers the connect request only. The "RRSA" that the client sends after approval also passes
// through the script and must get no answer.
void Approve(ScriptedPeer &peer, const SentMessage &m)
{
    if (m.code == "RRCREQ")
        peer.Push(RemoteFixture::ConnectAnswerFor(m, 0));
}

// The first five cases send one request and differ in what comes back. The last two never send: an
// unknown name ends with 6 and a failed sign-in with 3, both leaving the state at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteConnect,
    ::testing::Values(
        ConnectCase{"Approved", kLabReader, Approve, "", 0, "", 1, 1},
        ConnectCase{"Refused", kLabReader,
                    [](ScriptedPeer &peer, const SentMessage &m) {
                        // No check of the code is needed here, since a refused client sends
                        // nothing after its request.
                        peer.Push(RemoteFixture::ConnectAnswerFor(m, 1));
                    },
                    "", 3, "The remote reader reject your connect request", 2, 1},
        // The relay answers at once when the code's owner is not online: the failure text is
        // the server's, not the time-out's.
        ConnectCase{"OwnerOffline", kLabReader,
                    [](ScriptedPeer &peer, const SentMessage &) {
                        // The server's own error code and text, with no fields. The client puts
                        // its prefix and a line break before the text.
                        peer.Push(BuildPush("RRCREQAS", {}, 3, "The reader's owner is not online"));
                    },
                    "", 3, "Remote Reader Connect request Failed\r\nThe reader's owner is not online",
                    2, 1},
        ConnectCase{"OwnerSilent", kLabReader, {}, "", 3,
                    "Wait Remote Reader Connect answer Timeout", 2, 1},
        ConnectCase{"AnswerForAnotherReader", kLabReader,
                    [](ScriptedPeer &peer, const SentMessage &m) {
                        // Only the connect code is changed in the copy, so the key still matches.
                        // The client takes the answer and fails at once with a text of its own,
                        // where an answer with an old key would be passed over.
                        SentMessage other = m;
                        other.fields[TlvIdentifier(0x3015)] = Text(kPhoneCode);
                        peer.Push(RemoteFixture::ConnectAnswerFor(other, 0));
                    },
                    "", 3,
                    "Remote Reader Connect request Failed\r\nResponse Connect Code different from "
                    "local requested",
                    2, 1},
        ConnectCase{"UnknownName", "No such reader", Approve, "", 6,
                    "Get Remote Reader Information failed", 0, 0},
        ConnectCase{"SignInFails", kLabReader, Approve, "Network error", 3, "", 0, 0}),
    [](const auto &p) { return std::string(p.param.name); });

// Follows one opening in full, then connects twice more while the session is open: to the same
// reader, which costs nothing, and to another, which takes a new request.
TEST_F(RemoteFixture, AnApprovedConnectOpensTheSessionAndTellsTheWindow)
{
    m_peer.SetScript([](ScriptedPeer &peer, const SentMessage &m) {
        // An id unlike the "S-7" the other tests see, which proves that the client takes it from
        // the answer.
        if (m.code == "RRCREQ")
            peer.Push(ConnectAnswerFor(m, 0, "S-42"));
    });
    ASSERT_EQ(Client().Connect(kLabReader.c_str()), 0);
    const SentMessage request = m_peer.Received("RRCREQ").at(0);
    EXPECT_EQ(request.TextOf(0x3015), kLabCode);
    EXPECT_EQ(request.TextOf(0x3019), "0");
    EXPECT_FALSE(request.Has(0x3029)) << "no applet AID for a PC/SC reader";
    // Connect may return before this datagram has reached the peer, so the test waits for it
    // instead of reading the list at once.
    ASSERT_TRUE(m_peer.WaitFor("RRSA", 1));
    const SentMessage active = m_peer.Received("RRSA").at(0);
    EXPECT_EQ(active.TextOf(0x301A), "S-42");
    EXPECT_EQ(active.TextOf(0x3015), kLabCode);
    EXPECT_EQ(Client().GetSessionId(), "S-42");
    EXPECT_EQ(Client().GetConnectedConnectId(), kLabCode);
    EXPECT_EQ(m_sinks->Calls(), std::vector<std::string>{"opened " + kLabReader + " " + kLabCode});

    // The open session's reader again: connected at once, nothing sent.
    m_peer.Clear();
    EXPECT_EQ(Client().Connect(kLabReader.c_str()), 0);
    EXPECT_TRUE(m_peer.Received().empty());
    // The shortcut uses no key either. The counter still stands at 1, the value the first connect
    // left.
    EXPECT_EQ(Client().GetCounter(), 1);

    // Another reader while the session is open: a new request with the next key.
    EXPECT_EQ(Client().Connect(kPhoneReader.c_str()), 0);
    const auto second = m_peer.Received("RRCREQ");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].TextOf(0x3015), kPhoneCode);
    // The key counter runs on across sessions: the first connect took 0, so the second takes 1 and
    // does not start over.
    EXPECT_EQ(second[0].TextOf(0x3019), "1");
    EXPECT_EQ(Client().GetConnectedConnectId(), kPhoneCode);
}

TEST_F(RemoteFixture, AnAndroidOmaReaderIsAskedForItsApplet)
{
    m_peer.SetScript([](ScriptedPeer &peer, const SentMessage &m) {
        if (m.code == "RRCREQ")
            peer.Push(ConnectAnswerFor(m, 0));
    });
    ASSERT_EQ(Client().Connect(kPhoneReader.c_str()), 0);
    // The applet field comes from the reader's list entry and is sent for this kind of reader,
    // while the lab reader's request has no such field.
    EXPECT_EQ(m_peer.Received("RRCREQ").at(0).TextOf(0x3029), kPhoneAid);
}

// ---- reset and transmit ------------------------------------------------------------------------

struct ExchangeCase
{
    // One row type serves both the transmit and the reset suite. Each suite turns the name into a
    // test name, so it must be unique within its own suite.
    const char *name;
    ScriptedPeer::Script owner; // how the far end answers "RRCR" or "RRAS"
    int result;
    std::string message;
    // Decides the next request's key. With a step of 0 the next request goes out with the same key
    // again, and with 1 it takes the following one.
    int counterStep; // how far the sync-key counter moves
    // The upper limit seen here is 6: the first send and five re-sends to an owner that stays
    // silent.
    size_t sends;    // datagrams of the request, re-sends included
    // Compared after success only for a transmit, but in every case for a reset.
    Bytes data;      // ATR, or response data
    Bytes sw;        // transmit: the two status bytes
};

// An answer to the n-th send of a request only (1-based; the peer has recorded it already).
ScriptedPeer::Script OnSend(const std::string &code, size_t n,
                            std::function<Bytes(const SentMessage &)> answer)
{
    // The peer records a message before it runs the script, so the count already includes the
    // current one. With n = 3 the first two sends go unanswered and the client has to re-send
    // twice. Everything is captured by value, because the closure outlives this call.
    return [=](ScriptedPeer &peer, const SentMessage &m) {
        if (m.code == code && peer.Received(code).size() == n)
            peer.Push(answer(m));
    };
}

class RemoteTransmit : public RemoteFixture, public ::testing::WithParamInterface<ExchangeCase>
{
};

TEST_P(RemoteTransmit, EndsAsTheOwnerAnswers)
{
    // Opens the lab session first and installs the owner's script only then, so that the script
    // sees the exchange and not the connect.
    const ExchangeCase &c = GetParam();
    ConnectLab();
    const int32_t before = Client().GetCounter();
    m_peer.SetScript(c.owner);
    const Bytes apdu{0x80, 0xCA, 0x9F, 0x7F, 0x00};
    uint8_t response[256] = {};
    // An absurd starting length, so the success cases prove that Transmit sets it, even to 0 when
    // the answer is a bare status word.
    uint32_t length = 999;
    uint8_t sw[2] = {};
    EXPECT_EQ(Client().Transmit(apdu.data(), uint32_t(apdu.size()), response, &length, sw),
              c.result);
    EXPECT_EQ(LastMessage(), c.message);
    EXPECT_EQ(Client().GetCounter() - before, c.counterStep);
    const auto sent = m_peer.Received("RRAS");
    ASSERT_EQ(sent.size(), c.sends);
    for (const SentMessage &m : sent) {
        // The counter's value before the call is the key of the request, and it moves on only when
        // the exchange is over. That way a late answer to the first send still fits a re-send.
        EXPECT_EQ(m.TextOf(0x3019), std::to_string(before)) << "re-sends keep the key";
        EXPECT_EQ(m.BytesOf(0x301D), apdu);
        EXPECT_EQ(m.TextOf(0x301A), "S-7");
    }
    if (c.result == 0) {
        EXPECT_EQ(Bytes(response, response + length), c.data);
        EXPECT_EQ(Bytes(sw, sw + 2), c.sw) << "sw[0] is the first status byte";
    }
    // The window gets one indication per transmit, with the value 2, however many times the
    // datagram is re-sent.
    EXPECT_EQ(m_sinks->indications, std::vector<int>{2});
}

Bytes Answer(const SentMessage &m, uint8_t result, const Bytes &response)
{
    return RemoteFixture::ApduAnswerFor(m, result, response);
}

// The last two bytes of an answer are the status: 01 02 90 00 gives data 01 02 and status 90 00,
// 6A 82 gives no data, and a single byte is too short and fails. An answered failure leaves the
// counter where it was, while success and a time-out both move it by 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteTransmit,
    ::testing::Values(
        ExchangeCase{"DataAndStatus",
                     OnSend("RRAS", 1, [](auto &m) { return Answer(m, 0, {0x01, 0x02, 0x90, 0x00}); }),
                     0, "", 1, 1, {0x01, 0x02}, {0x90, 0x00}},
        ExchangeCase{"StatusWordOnly",
                     OnSend("RRAS", 1, [](auto &m) { return Answer(m, 0, {0x6A, 0x82}); }), 0, "",
                     1, 1, {}, {0x6A, 0x82}},
        ExchangeCase{"OneByteAnswer",
                     OnSend("RRAS", 1, [](auto &m) { return Answer(m, 0, {0x90}); }), 3,
                     "Remote Reader APDU Response incorrect", 0, 1, {}, {}},
        ExchangeCase{"OwnerFailed", OnSend("RRAS", 1, [](auto &m) { return Answer(m, 1, {}); }),
                     3, "Remote Reader APDUS Send Failed\r\nRemote Reader Execute APDU failed", 0,
                     1, {}, {}},
        // A result byte that is neither 0 nor 1 carries no data: never success.
        ExchangeCase{"UnknownResultWithoutData",
                     OnSend("RRAS", 1, [](auto &m) { return Answer(m, 2, {}); }), 3,
                     "Remote Reader APDUS Send Failed\r\nRemote Reader Execute APDU failed", 0, 1,
                     {}, {}},
        ExchangeCase{"ServerRefused",
                     OnSend("RRAS", 1,
                            [](auto &) { return BuildPush("RRASA", {}, 7, "Session not found"); }),
                     3, "Remote Reader APDUS Send Failed\r\nSession not found", 0, 1, {}, {}},
        ExchangeCase{"AnotherReadersAnswer",
                     OnSend("RRAS", 1,
                            [](const SentMessage &m) {
                                // The key and session stay right and only the connect code is
                                // wrong, so the request ends at once with an error after one send.
                                SentMessage other = m;
                                other.fields[TlvIdentifier(0x3015)] = Text(kPhoneCode);
                                return Answer(other, 0, {0x90, 0x00});
                            }),
                     3,
                     "Remote Reader APDUS Send Failed\r\nResponse Connect Code different from "
                     "local requested",
                     0, 1, {}, {}},
        ExchangeCase{"AnsweredAfterTwoResends",
                     OnSend("RRAS", 3, [](auto &m) { return Answer(m, 0, {0x55, 0x90, 0x00}); }),
                     0, "", 1, 3, {0x55}, {0x90, 0x00}},
        ExchangeCase{"OwnerSilent", {}, 3, "Wait Remote Reader APDU send answer Timeout", 1, 6, {},
                     {}}),
    [](const auto &p) { return std::string(p.param.name); });

class RemoteReset : public RemoteFixture, public ::testing::WithParamInterface<ExchangeCase>
{
};

// Works like the transmit suite, but the counter rule differs: a reset moves the counter by 1 in
// every case of its table, failures included.
TEST_P(RemoteReset, EndsAsTheOwnerAnswers)
{
    const ExchangeCase &c = GetParam();
    ConnectLab();
    const int32_t before = Client().GetCounter();
    m_peer.SetScript(c.owner);
    uint8_t atr[256] = {};
    // Starts at 0 because the data check below runs for failures too: a failed reset has to leave
    // the length at 0.
    uint32_t length = 0;
    EXPECT_EQ(Client().Reset(atr, &length), c.result);
    EXPECT_EQ(LastMessage(), c.message);
    EXPECT_EQ(Client().GetCounter() - before, c.counterStep);
    const auto sent = m_peer.Received("RRCR");
    ASSERT_EQ(sent.size(), c.sends);
    for (const SentMessage &m : sent)
        EXPECT_EQ(m.TextOf(0x3019), std::to_string(before));
    EXPECT_EQ(Bytes(atr, atr + length), c.data);
    // A reset shows as indication 1, where a transmit shows as 2, and again only once despite
    // re-sends.
    EXPECT_EQ(m_sinks->indications, std::vector<int>{1});
}

const Bytes kAtr{0x3B, 0x8A, 0x80, 0x01, 0x80, 0x31, 0x80, 0x65, 0xB0};

// A result byte of 0 is not enough for success: without an ATR in the answer the reset still
// fails. The silent case ends after six sends, as it does for a transmit.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteReset,
    ::testing::Values(
        ExchangeCase{"Atr",
                     OnSend("RRCR", 1,
                            [](auto &m) { return RemoteFixture::ResetAnswerFor(m, 0, kAtr); }),
                     0, "", 1, 1, kAtr, {}},
        ExchangeCase{"OwnerFailed",
                     OnSend("RRCR", 1,
                            [](auto &m) { return RemoteFixture::ResetAnswerFor(m, 1, {}); }),
                     3, "Remote Reader Reset Failed\r\nConnect Reset failed", 1, 1, {}, {}},
        ExchangeCase{"SuccessWithoutAtr",
                     OnSend("RRCR", 1,
                            [](auto &m) { return RemoteFixture::ResetAnswerFor(m, 0, {}); }),
                     3, "Remote Reader Reset Failed\r\nResponse ATR not exist", 1, 1, {}, {}},
        ExchangeCase{"AnsweredAfterOneResend",
                     OnSend("RRCR", 2,
                            [](auto &m) { return RemoteFixture::ResetAnswerFor(m, 0, kAtr); }),
                     0, "", 1, 2, kAtr, {}},
        ExchangeCase{"OwnerSilent", {}, 3, "Wait Remote Reader Reset answer Timeout", 1, 6, {},
                     {}}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(RemoteFixture, TheFirstResetCarriesTheKeyAfterTheConnectsAndTheNextTransmitTheOneAfter)
{
    ConnectLab();
    const std::string connectKey = "0";
    // One script answers both requests, so the two calls run back to back in one session and their
    // keys can be compared.
    m_peer.SetScript([](ScriptedPeer &peer, const SentMessage &m) {
        if (m.code == "RRCR")
            peer.Push(ResetAnswerFor(m, 0, kAtr));
        if (m.code == "RRAS")
            peer.Push(ApduAnswerFor(m, 0, {0x90, 0x00}));
    });
    uint8_t atr[256];
    uint32_t length = 0;
    ASSERT_EQ(Client().Reset(atr, &length), 0);
    const Bytes apdu{0x00, 0xA4, 0x04, 0x00};
    uint8_t response[256], sw[2];
    ASSERT_EQ(Client().Transmit(apdu.data(), 4, response, &length, sw), 0);
    // The connect used key 0, the reset takes 1 and the transmit 2: one counter serves all three
    // kinds of request.
    EXPECT_EQ(m_peer.Received("RRCR").at(0).TextOf(0x3019), "1");
    EXPECT_EQ(m_peer.Received("RRAS").at(0).TextOf(0x3019), "2");
}

TEST_F(RemoteFixture, AnAnswerWithAnOlderKeyIsIgnoredAndTheRequestKeepsWaiting)
{
    ConnectLab();
    // The counter is 1 after the connect, so the older key is "0", the one the connect itself
    // used.
    const std::string older = std::to_string(Client().GetCounter() - 1);
    m_peer.SetScript([older](ScriptedPeer &peer, const SentMessage &m) {
        if (m.code != "RRAS")
            return;
        // The stale answer goes out first. A client that did not compare keys would return AA, so
        // getting BB shows that the first one was skipped and the wait went on.
        peer.Push(ApduAnswerFor(m, 0, {0xAA, 0x90, 0x00}, older));
        peer.Push(ApduAnswerFor(m, 0, {0xBB, 0x90, 0x00}));
    });
    const Bytes apdu{0x00, 0xB0, 0x00, 0x00, 0x01};
    uint8_t response[256] = {}, sw[2] = {};
    uint32_t length = 0;
    ASSERT_EQ(Client().Transmit(apdu.data(), 5, response, &length, sw), 0);
    EXPECT_EQ(Bytes(response, response + length), Bytes{0xBB});
}

// The held answer is cleared before each wait: an answer that carries no data after one that
// did never hands the earlier data back as success.
TEST_F(RemoteFixture, AnAnswerWithoutDataNeverReturnsTheLastOnesData)
{
    ConnectLab();
    // Shared through a pointer, since the lambda is stored as a script and cannot change a plain
    // captured value.
    auto round = std::make_shared<int>(0);
    m_peer.SetScript([round](ScriptedPeer &peer, const SentMessage &m) {
        // Counts messages, not rounds: the first two, one reset and one transmit, get answers with
        // data. Later ones get result 2 with no data at all.
        const bool first = (*round)++ < 2;
        if (m.code == "RRCR")
            peer.Push(first ? ResetAnswerFor(m, 0, kAtr) : ResetAnswerFor(m, 2, {}));
        if (m.code == "RRAS")
            peer.Push(first ? ApduAnswerFor(m, 0, {0x01, 0x90, 0x00}) : ApduAnswerFor(m, 2, {}));
    });
    uint8_t atr[256] = {};
    uint32_t atrLength = 0;
    ASSERT_EQ(Client().Reset(atr, &atrLength), 0);
    const Bytes apdu{0x00, 0xB0, 0x00, 0x00, 0x01};
    uint8_t response[256] = {}, sw[2] = {};
    uint32_t length = 0;
    ASSERT_EQ(Client().Transmit(apdu.data(), 5, response, &length, sw), 0);

    // Both lengths are set back to 0 before the second round, so a value other than 0 afterwards
    // could only come from the earlier answer.
    atrLength = 0;
    EXPECT_EQ(Client().Reset(atr, &atrLength), 3);
    EXPECT_EQ(atrLength, 0u);
    length = 0;
    EXPECT_EQ(Client().Transmit(apdu.data(), 5, response, &length, sw), 3);
    EXPECT_EQ(length, 0u);
}

TEST_F(RemoteFixture, RequestsThatCannotGoOutFailWithTheirTexts)
{
    ConnectLab();
    UdpPushClient closed; // never opened: every send fails
    SetRemoteReaderChannel(&closed);
    const int32_t before = Client().GetCounter();
    uint8_t buffer[256], sw[2];
    uint32_t length = 0;
    // A send that fails ends the request with 4 and a text for each kind of request, without
    // waiting for an answer.
    EXPECT_EQ(Client().Reset(buffer, &length), 4);
    EXPECT_EQ(LastMessage(), "Remote Reader Reset,Network send failed");
    // The reset uses up its key although nothing went out. The transmit below does not, so the
    // counter is still at before + 1 after both.
    EXPECT_EQ(Client().GetCounter(), before + 1);
    const Bytes apdu{0x00, 0xB0, 0x00, 0x00};
    EXPECT_EQ(Client().Transmit(apdu.data(), 4, buffer, &length, sw), 4);
    EXPECT_EQ(LastMessage(), "Remote Reader APDU Send,Network send failed");
    EXPECT_EQ(Client().GetCounter(), before + 1);
    // This has to be the other reader, as a connect to the reader of an open session returns 0
    // without sending and would never meet the closed channel.
    EXPECT_EQ(Client().Connect(kPhoneReader.c_str()), 4);
    EXPECT_EQ(LastMessage(), "Remote Reader Connect Request,Network send failed");
    EXPECT_EQ(Client().GetState(), 2);
    // The closed channel is a local of this test, so the global pointer must not be left on it
    // when the test returns.
    SetRemoteReaderChannel(&m_channel);
}

TEST_F(RemoteFixture, AResetWhoseSignInFailsEndsTheSessionWithTheGuardsText)
{
    ConnectLab();
    // Set after ConnectLab, whose own sign-in has to succeed.
    m_guardError = "Getting network information failed";
    uint8_t atr[256];
    uint32_t length = 0;
    // The guard runs before the reset is sent. Its failure gives 5 and ends the session, but uses
    // no key and sends nothing: the counter keeps the 1 left by the connect.
    EXPECT_EQ(Client().Reset(atr, &length), 5);
    EXPECT_EQ(LastMessage(), "Visitor User Login On failed,Getting network information failed");
    EXPECT_EQ(Client().GetState(), 2);
    EXPECT_EQ(Client().GetCounter(), 1);
    EXPECT_TRUE(m_peer.Received().empty());
}

TEST_F(RemoteFixture, OwnerKeepAlivesMoveLastReceivedOnlyForTheCurrentReader)
{
    ConnectLab();
    const uint32_t before = Client().GetLastReceived();
    // Moves the clock on, so that a keep-alive that is taken gives a visibly later time than the
    // one saved above.
    m_clock->Step(100);
    // Has the right session id but another reader's code, so the code alone decides that it does
    // not count.
    const Bytes other = BuildPush("SPOPNS", {{0x3015, Text(kPhoneCode)}, {0x301A, Text("S-7")}});
    // The frame goes straight into the router, without the socket, so its effect can be checked as
    // soon as the call returns. The router returns 0 here even though the time does not move.
    ASSERT_EQ(RemoteReaderMessageRouter(other.data(), other.size()), 0);
    EXPECT_EQ(Client().GetLastReceived(), before);
    const Bytes own = BuildPush("SPOPNS", {{0x3015, Text(kLabCode)}, {0x301A, Text("S-7")}});
    ASSERT_EQ(RemoteReaderMessageRouter(own.data(), own.size()), 0);
    EXPECT_GT(Client().GetLastReceived(), before);
}

// ---- the driver's remote path ------------------------------------------------------------------

TEST_F(RemoteFixture, TheDriverReachesTheRemoteReaderThroughTheRegisteredClient)
{
    // The driver finds the client through this registration, and the test undoes it at the end.
    RegisterRemoteReaderClient();
    // The test never calls Connect itself. The script has to answer a connect request as well,
    // because the driver's path opens the session on its own.
    m_peer.SetScript([](ScriptedPeer &peer, const SentMessage &m) {
        if (m.code == "RRCREQ")
            peer.Push(ConnectAnswerFor(m, 0));
        if (m.code == "RRCR")
            peer.Push(ResetAnswerFor(m, 0, kAtr));
        if (m.code == "RRAS")
            peer.Push(ApduAnswerFor(m, 0, {0x9F, 0x7F, 0x61, 0x10}));
    });
    ReaderDriveParam param;
    param.remote = 1;
    // The driver passes this name on, so it must match an entry in the remote reader list.
    std::strcpy(param.name, kLabReader.c_str());
    ASSERT_EQ(SetReaderDriveParam(&param), 0);
    uint8_t atr[256] = {};
    uint32_t atrLength = 0;
    ASSERT_EQ(ResetReaderDrive(1, atr, &atrLength), 0);
    EXPECT_EQ(Bytes(atr, atr + atrLength), kAtr);
    const Bytes apdu{0x80, 0xCA, 0x9F, 0x7F, 0x00};
    uint8_t response[256] = {}, sw[2] = {};
    uint32_t length = 0;
    ASSERT_EQ(SendAPDU(apdu.data(), uint32_t(apdu.size()), response, &length, sw), 0);
    // The answer 9F 7F 61 10 is split as in a direct Transmit: two bytes of data, then status 61
    // 10.
    EXPECT_EQ(Bytes(response, response + length), (Bytes{0x9F, 0x7F}));
    EXPECT_EQ(sw[0], 0x61) << "the first status byte";
    EXPECT_EQ(sw[1], 0x10);

    // A failing owner reaches the driver's caller with the client's text.
    m_peer.SetScript([](ScriptedPeer &peer, const SentMessage &m) {
        if (m.code == "RRAS")
            peer.Push(ApduAnswerFor(m, 1, {}));
    });
    EXPECT_NE(SendAPDU(apdu.data(), uint32_t(apdu.size()), response, &length, sw), 0);
    // GetErrorMsg fills the caller's buffer, which is given the driver's own message size.
    char text[kErrorMsgSize];
    EXPECT_STREQ(GetErrorMsg(text),
                 "Remote Reader APDUS Send Failed\r\nRemote Reader Execute APDU failed");
    // The drive settings and the registration are global, so both are cleared to keep later tests
    // off the remote path.
    SetReaderDriveParam(nullptr);
    UnregisterRemoteReaderClient();
}

} // namespace
