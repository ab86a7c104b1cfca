// The remote-reader router and its handlers, fed pushed frames directly: which handler each code
// reaches, what a missing or over-wide element does on either side, MAC and server-result
// failures, "QSN" going to the side whose session it names, routing closed before the frame
// exists, and "RRAN" on the user line answered with "RRA".
#include "remote_fixture.h"

#include "server/remote/local_reader_connect_list.h"
#include "server/signin/user_session.h"
#include "server/wire/field_cipher.h"

namespace {

const std::string kOwnCode = "1000000005"; // a code this installation lends

// After ConnectLab: current reader kLabCode, session "S-7", counter 1.
PushFields AnswerFields(const std::string &code = kLabCode)
{
    // These elements echo the session that ConnectLab sets up, so an answer built from them
    // belongs to the waiting request. Passing another code, as with kPhoneCode, gives an answer
    // whose connect code does not match.
    return {{0x3015, Text(code)}, {0x301A, Text("S-7")}, {0x3019, Text("1")}};
}

// Elements are appended, not replaced: a tag already in the list would then be in the frame twice.
// A test that wants another value for a tag takes it out with Without first. The list comes in by
// value, so the caller's base set stays as it was.
PushFields With(PushFields fields, const PushFields &more)
{
    fields.insert(fields.end(), more.begin(), more.end());
    return fields;
}

// Takes out every element with the tag, and works on its own copy, so one complete set can serve
// many cases that each lack a different element.
PushFields Without(PushFields fields, uint32_t tag)
{
    std::erase_if(fields, [tag](const auto &f) { return f.first == tag; });
    return fields;
}

// A request as the lending side gets it. The sinks' record prints session, user, code and counter
// in this order, as in "connect request S-9 alice 1000000005 3". There is no APDU in it; "RRAST"
// cases add 0x301D themselves.
PushFields OwnerRequest()
{
    return {{0x301A, Text("S-9")},
            {0x3013, Text("alice")},
            {0x3015, Text(kOwnCode)},
            {0x3019, Text("3")}};
}

class RemoteRouter : public RemoteFixture
{
protected:
    void SetUp() override
    {
        RemoteFixture::SetUp();
        // The client side now holds S-7 on kLabCode and, below, the owner side gets S-9 on
        // kOwnCode. The two share no value, so an outcome shows which side a frame went to.
        ConnectLab();
        m_sinks->ownerSession = "S-9";
        m_sinks->ownerCode = kOwnCode;
    }

    // What one frame did: the router's result, the sinks' calls, the client's last message, and
    // whether the client's last received moved.
    std::string Route(const Bytes &frame)
    {
        // Both records are emptied first, so the returned text holds the effects of this frame and
        // nothing left by the one before.
        Client().ClearMessage();
        m_sinks->Clear();
        const uint32_t received = Client().GetLastReceived();
        // The step comes after the old time is read and before routing. Without it, a refresh
        // would store the same time again and "received" could not be told from no refresh.
        m_clock->Step(40);
        std::string out = std::to_string(RemoteReaderMessageRouter(frame.data(), frame.size()));
        // The parts come in a fixed order: result, sink calls, message, received. The expected
        // strings compare the whole text, so a side effect that a case does not name makes it fail
        // too.
        for (const std::string &call : m_sinks->Calls())
            out += " | " + call;
        if (!LastMessage().empty())
            out += " | message " + LastMessage();
        if (Client().GetLastReceived() != received)
            out += " | received";
        return out;
    }
};

struct RouteCase
{
    // The push code, also printed when a case fails.
    std::string code;
    PushFields fields;
    // The whole text from Route in the first test. The test on missing elements holds just what
    // follows "0 | message ".
    std::string outcome;
};

TEST_F(RemoteRouter, EachCodeReachesItsHandler)
{
    // Five bytes long, which is the "5 bytes" in the "RRAST" outcome below.
    const Bytes apdu{0x00, 0xA4, 0x04, 0x00, 0x00};
    // Result 0 means that a handler took the frame, even if the handler then reports a failure.
    // The first case names another reader's code and leaves the received time alone, while the
    // reset and APDU answers with result 1 match the session and so move it before their failure
    // is shown. For "QSN", the client side turns the reason into a text (0 and 4 here), and the
    // owner side gets the number.
    const std::vector<RouteCase> cases = {
        {"RRCREQAS", With(AnswerFields(kPhoneCode), {{0x301B, {0}}}),
         "0 | message Remote Reader Connect request Failed\r\nResponse Connect Code different "
         "from local requested"},
        {"RRCREQT", OwnerRequest(), "0 | connect request S-9 alice 1000000005 3"},
        {"RRSAN",
         {{0x3013, Text("alice")}, {0x3015, Text(kOwnCode)}, {0x301A, Text("S-9")}},
         "0 | session active S-9 1000000005 alice"},
        {"RRCRSTAS", With(AnswerFields(), {{0x301C, {1}}}),
         "0 | message Remote Reader Reset Failed\r\nConnect Reset failed | received"},
        {"RRCRT", OwnerRequest(), "0 | reset request S-9 alice 1000000005 3"},
        {"RRASA", With(AnswerFields(), {{0x301F, {1}}}),
         "0 | message Remote Reader APDUS Send Failed\r\nRemote Reader Execute APDU failed | "
         "received"},
        {"RRAST", With(OwnerRequest(), {{0x301D, apdu}}),
         "0 | apdu request S-9 alice 1000000005 3 5 bytes"},
        {"SPOPNS", {{0x3015, Text(kLabCode)}, {0x301A, Text("S-7")}}, "0 | received"},
        {"SPOPNRR", {{0x3015, Text(kOwnCode)}, {0x301A, Text("S-9")}},
         "0 | user keep-alive S-9 1000000005"},
        {"QSN", {{0x3015, Text(kLabCode)}, {0x301A, Text("S-7")}, {0x3020, {0}}},
         "0 | ended Remote reader quit session"},
        {"QSN", {{0x3015, Text(kOwnCode)}, {0x301A, Text("S-9")}, {0x3020, {1}}},
         "0 | owner quit S-9 1000000005 1"},
        {"QSN", {{0x3015, Text(kLabCode)}, {0x301A, Text("S-7")}, {0x3020, {4}}},
         "0 | ended Session exception quit"},
        // Not one of the ten (the user line's notice included): dropped, nothing happens.
        {"RRAN", {{0x3015, Text(kOwnCode)}}, "1"},
        {"RRCREQ", With(AnswerFields(), {{0x301B, {0}}}), "1"},
        {"XYZ", {}, "1"},
    };
    // The cases run in turn on one fixture. The last "QSN" for S-7 still finds its session
    // although an earlier one has already reported the end.
    for (const RouteCase &c : cases)
        EXPECT_EQ(Route(BuildPush(c.code, c.fields)), c.outcome) << c.code;
    // Three bytes that form no frame give the same result as an unknown code, with no call to
    // either side.
    const Bytes junk{0x01, 0x02, 0x03};
    EXPECT_EQ(Route(junk), "1");
}

TEST_F(RemoteRouter, AnswersMissingAnElementFailTheWaitingRequestWithItsText)
{
    const std::string connect = "Remote Reader Connect request Failed\r\n";
    const std::string reset = "Remote Reader Reset Failed\r\n";
    const std::string apdu = "Remote Reader APDUS Send Failed\r\n";
    // Three complete answers with result 0. Each case below spoils one element of one of them, so
    // the text it expects can have no other cause.
    const PushFields connectOk = With(AnswerFields(), {{0x301B, {0}}});
    const PushFields resetOk = With(AnswerFields(), {{0x301C, {0}}, {0x3018, {0x3B, 0x00}}});
    const PushFields apduOk = With(AnswerFields(), {{0x301F, {0}}, {0x301E, {0x90, 0x00}}});
    // A wrong width is reported with the same text as a missing element: an ATR of 257 bytes (one
    // over the limit), a result of two bytes, APDU data of 259 bytes (one over) and APDU data of
    // no bytes.
    const std::vector<RouteCase> cases = {
        {"RRCREQAS", Without(connectOk, 0x3015), connect + "Response Connect Code not exist"},
        {"RRCREQAS", Without(connectOk, 0x301A), connect + "Response Session ID not exist"},
        {"RRCREQAS", Without(connectOk, 0x3019), connect + "Response synchro key not exist"},
        {"RRCREQAS", Without(connectOk, 0x301B),
         connect + "Response Session Request result not exist"},
        {"RRCRSTAS", Without(resetOk, 0x3015), reset + "Response Connect Code not exist"},
        {"RRCRSTAS", Without(resetOk, 0x301C), reset + "Response Session Reset result not exist"},
        {"RRCRSTAS", Without(resetOk, 0x3018), reset + "Response ATR not exist"},
        {"RRCRSTAS", With(Without(resetOk, 0x3018), {{0x3018, Bytes(257, 0x3B)}}),
         reset + "Response ATR not exist"},
        {"RRASA", Without(apduOk, 0x301A), apdu + "Response Session ID not exist"},
        {"RRASA", Without(apduOk, 0x301F), apdu + "Response APDU response result not exist"},
        {"RRASA", With(Without(apduOk, 0x301F), {{0x301F, {0, 0}}}),
         apdu + "Response APDU response result not exist"},
        {"RRASA", Without(apduOk, 0x301E), apdu + "Apdu execute Response data not exist"},
        {"RRASA", With(Without(apduOk, 0x301E), {{0x301E, Bytes(259, 0x90)}}),
         apdu + "Apdu execute Response data not exist"},
        {"RRASA", With(Without(apduOk, 0x301E), {{0x301E, {}}}),
         apdu + "Apdu execute Response data not exist"},
    };
    // The comparison is exact, so it also proves that an incomplete answer does not move the
    // received time: there is no " | received" at the end.
    for (const RouteCase &c : cases)
        EXPECT_EQ(Route(BuildPush(c.code, c.fields)), "0 | message " + c.outcome)
            << c.code << " " << c.outcome;

    // The widest accepted fields pass: 256 ATR bytes, 256 data bytes and the status word.
    EXPECT_EQ(Route(BuildPush("RRCRSTAS", With(Without(resetOk, 0x3018),
                                               {{0x3018, Bytes(256, 0x3B)}}))),
              "0 | received");
    EXPECT_EQ(Route(BuildPush("RRASA", With(Without(apduOk, 0x301E),
                                            {{0x301E, Bytes(258, 0x90)}}))),
              "0 | received");
}

TEST_F(RemoteRouter, OwnerRequestsThatFailTheirChecksAreDroppedSilently)
{
    // In turn: no user, no counter, a session ID of 200 bytes, no APDU, an APDU of 262 bytes, a
    // MAC that does not verify (the last argument), a keep-alive without a session, and a quit
    // reason of two bytes.
    const std::vector<Bytes> frames = {
        BuildPush("RRCREQT", Without(OwnerRequest(), 0x3013)),
        BuildPush("RRCRT", Without(OwnerRequest(), 0x3019)),
        BuildPush("RRCRT", With(Without(OwnerRequest(), 0x301A), {{0x301A, Bytes(200, 'S')}})),
        BuildPush("RRAST", OwnerRequest()),
        BuildPush("RRAST", With(OwnerRequest(), {{0x301D, Bytes(262, 0)}})),
        BuildPush("RRCREQT", OwnerRequest(), 0, "", true),
        BuildPush("SPOPNRR", {{0x3015, Text(kOwnCode)}}),
        BuildPush("QSN", {{0x3015, Text(kOwnCode)}, {0x301A, Text("S-9")}, {0x3020, {0, 0}}}),
    };
    // The bare "0" says that the router knew the code, yet neither a sink call nor a message
    // followed.
    for (const Bytes &frame : frames)
        EXPECT_EQ(Route(frame), "0");
    // The widest APDU a short command has still reaches the owner.
    EXPECT_EQ(Route(BuildPush("RRAST", With(OwnerRequest(), {{0x301D, Bytes(261, 0)}}))),
              "0 | apdu request S-9 alice 1000000005 3 261 bytes");
}

TEST_F(RemoteRouter, SessionNoticeFailuresReachTheOwnersWindowOnlyForItsSession)
{
    // One fixed text serves all the failures here. The server's own "Session unknown" does not
    // appear in it.
    const std::string failed = "0 | active failed Session active notify param incorrect";
    EXPECT_EQ(Route(BuildPush("RRSAN", {{0x3015, Text(kOwnCode)}, {0x301A, Text("S-9")}})),
              failed);
    // No element is needed to choose the side here, since "RRSAN" concerns the owner alone. A
    // failed "QSN" must still carry its code and session, because they decide who is told.
    EXPECT_EQ(Route(BuildPush("RRSAN", {}, 6, "Session unknown")), failed);
    EXPECT_EQ(Route(BuildPush("QSN",
                              {{0x3015, Text(kOwnCode)}, {0x301A, Text("S-9")}, {0x3020, {0}}},
                              6, "Session unknown")),
              failed);
    // A failed "QSN" about the remote user's own session is not the owner's business.
    EXPECT_EQ(Route(BuildPush("QSN",
                              {{0x3015, Text(kLabCode)}, {0x301A, Text("S-7")}, {0x3020, {0}}},
                              6, "Session unknown")),
              "0");
    // A "QSN" naming neither session ends nothing.
    EXPECT_EQ(Route(BuildPush("QSN",
                              {{0x3015, Text(kPhoneCode)}, {0x301A, Text("S-1")}, {0x3020, {0}}})),
              "0");
}

TEST_F(RemoteRouter, AnAnswerWhoseMacDoesNotVerifyFailsTheWaitingRequest)
{
    // Result and data would be accepted as they stand, so the MAC is the sole reason for the
    // failure. The message ends after its heading, with no detail line, and the received time does
    // not move.
    EXPECT_EQ(Route(BuildPush("RRASA", With(AnswerFields(), {{0x301F, {0}}, {0x301E, {0x90, 0}}}),
                              0, "", true)),
              "0 | message Remote Reader APDUS Send Failed\r\n");
}

TEST_F(RemoteRouter, BeforeTheFrameExistsEveryPushIsDroppedUntouched)
{
    SetRemoteReaderRoutingOpen(false);
    // Frames for both sides. With routing open, these same frames have a visible effect in the
    // first test, so a plain "1" here shows that the gate comes before the handlers.
    const std::vector<Bytes> frames = {
        BuildPush("RRCREQAS", With(AnswerFields(kPhoneCode), {{0x301B, {0}}})),
        BuildPush("RRCREQT", OwnerRequest()),
        BuildPush("RRASA", With(AnswerFields(), {{0x301F, {1}}})),
        BuildPush("SPOPNS", {{0x3015, Text(kLabCode)}, {0x301A, Text("S-7")}}),
        BuildPush("QSN", {{0x3015, Text(kLabCode)}, {0x301A, Text("S-7")}, {0x3020, {0}}}),
    };
    for (const Bytes &frame : frames)
        EXPECT_EQ(Route(frame), "1");
    // The last frame named the client's own session, yet the client is still connected.
    EXPECT_EQ(Client().GetState(), 1);
}

// ---- "RRAN" on the user line -------------------------------------------------------------------

class ReaderActiveNotice : public RemoteFixture
{
protected:
    void SetUp() override
    {
        RemoteFixture::SetUp();
        InstallRemoteReaderRouting();
        // The list is shared by the whole process, so it is emptied before use and again in
        // TearDown; otherwise kOwnCode would still be known to later tests.
        LocalReaderConnectList &list = GetLocalReaderConnectList();
        list.Clear();
        // Remote access switched off: the notice is still answered.
        ASSERT_EQ(list.Add({0, "Quorvane Virtual Card", kOwnCode, "0", ""}), 0);
        // The reader channel's receiver is only used once the network starts; the test's own
        // channel stands in for it.
        m_peer.SetScript({});
    }
    void TearDown() override
    {
        // The route is taken away before the base fixture goes, so no later notice is sent through
        // this test's channel.
        SetReaderActiveNotifyRoute({});
        GetLocalReaderConnectList().Clear();
        RemoteFixture::TearDown();
    }
    // Goes in through the user line's router. RemoteReaderMessageRouter drops the same code with
    // result 1.
    static int Notice(const std::string &code)
    {
        const Bytes frame = BuildPush("RRAN", {{0x3015, Text(code)}});
        return UserMessageRouter(frame.data(), frame.size());
    }
    // The connect code of an "RRA", deciphered with the session ENC key.
    static std::string ActivatedCode(const SentMessage &m)
    {
        std::vector<uint8_t> plain;
        fieldcipher::SessionDecipher(6, Bytes(16, 0x22), m.BytesOf(0x3015), plain, false);
        // The whole deciphered buffer becomes the string, so any padding left in it would make the
        // comparison with kOwnCode fail.
        return std::string(plain.begin(), plain.end());
    }
};

TEST_F(ReaderActiveNotice, AKnownCodeIsActivatedOnTheReaderChannelAndAnUnknownOneIsNot)
{
    // The channel must have sent once before the peer knows where to answer; not needed here:
    // the peer only listens.
    EXPECT_EQ(Notice("1999999999"), 0);
    // The unknown code returned 0 as well, so the return value does not tell the two apart; what
    // the peer receives does. The known code goes second, so that waiting for its "RRA" also
    // covers anything sent for the first.
    EXPECT_EQ(Notice(kOwnCode), 0);
    ASSERT_TRUE(m_peer.WaitFor("RRA", 1));
    const auto sent = m_peer.Received();
    ASSERT_EQ(sent.size(), 1u) << "the unknown code, handled first, sent nothing";
    EXPECT_EQ(sent[0].code, "RRA");
    EXPECT_EQ(sent[0].BytesOf(0x3016), Bytes{0});
    EXPECT_TRUE(sent[0].Has(0x3000)) << "the identity block";
    EXPECT_EQ(ActivatedCode(sent[0]), kOwnCode);
}

TEST_F(ReaderActiveNotice, BeforeTheFrameExistsTheNoticeGetsNoAnswer)
{
    SetRemoteReaderRoutingOpen(false);
    // Result 1 while routing is closed. The same notice gives 0 once it is open again.
    EXPECT_EQ(Notice(kOwnCode), 1);
    SetRemoteReaderRoutingOpen(true);
    EXPECT_EQ(Notice(kOwnCode), 0);
    ASSERT_TRUE(m_peer.WaitFor("RRA", 1));
    // Exactly one "RRA" for two notices: the refused one was not kept and answered later.
    EXPECT_EQ(m_peer.Received().size(), 1u);
}

} // namespace
