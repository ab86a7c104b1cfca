// The remote user's client through the real server's reader relay on 127.0.0.1, the reader's
// owner scripted on the wire library (a login of its own): a whole session with the sync keys as
// the owner sees them, the connect failures the relay answers at once, an owner that refuses or
// falls silent, the owner's stop, and a server restart ending the session at the next request.
#include "remote_fixture.h"

#include "../server/relay_peer.h"
#include "../server/server_process.h"
#include "../server/visitor_sign_in.h"

#include "server/messages/sign_in_state.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

// Passed to the server process when it starts, so the relay's waits are fixed by the test. The
// owner scripts below answer straight away and the silent cases simply let a wait run out.
const std::string kRelayTiming = "[Relay]\nActivateWait=800\nApprovalWait=3000\nSilence=4000\n";
// The result byte 0, which the owner's answers carry to mean success.
const Bytes kZero{0};

// Both ends of the relay live in this one process. The owner is a RelayPeer with a login of its
// own, and the remote user is the process-wide client singleton, so SetUp has to finish the
// owner's side before it resets the login and signs in again.
class RemoteClientRelay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<ServerProcess>(kRelayTiming);
        ASSERT_TRUE(m_server->Running());
        m_owner = std::make_unique<RelayPeer>(*m_server, "Quorvane Virtual Card");
        ASSERT_TRUE(m_owner->Ready());
        // A connect only reaches the owner while its line is on. Without this step the relay would
        // answer "Remote reader owner not online", as the offline case below shows.
        ASSERT_EQ(m_owner->LineOn(), 0);

        // This process is the remote user: signed in as a visitor of its own.
        m_server->ResetClient();
        std::string error;
        ASSERT_EQ(SignInNewVisitor(error), 0) << error;
        SetSignInGuard([](std::string &e) { return SignInNewVisitor(e); });
        // The client takes its waits from this scaled clock, which keeps the time-out tests short.
        SetRemoteClock(std::make_shared<ScaledRemoteClock>(20));
        RemoteReaderInfoList &list = GetRemoteReaderInfoList();
        list.Clear();
        // Connect looks a reader up by name, and this entry ties that name to the code the server
        // gave the owner.
        ASSERT_EQ(list.Add({1, kLabReader, m_owner->Code(), "0", ""}), 0);
        // The singleton outlives each test. The key checks below count from a connect with key 0,
        // so a counter left over from an earlier test would break them.
        RemoteReaderClient::Instance().ResetForTest();
        m_channel.SetServer("127.0.0.1", m_server->ReaderPort(), 10000);
        ASSERT_EQ(m_channel.Open(), 0);
        // The callback is in place before the receive thread starts, so no frame can arrive
        // without a handler.
        m_channel.SetReceiveCallback(
            [](const uint8_t *frame, size_t length) { RemoteReaderMessageRouter(frame, length); });
        m_channel.StartReceiveThread();
        SetRemoteReaderChannel(&m_channel);
        m_window = std::make_shared<RecordingSinks>();
        SetRemoteClientWindow(m_window);
        SetRemoteReaderRoutingOpen(true);
    }

    void TearDown() override
    {
        // A test that stops early on a fatal assertion leaves this thread running, and destroying
        // a joinable std::thread terminates the process.
        if (m_ownerThread.joinable())
            m_ownerThread.join();
        // Routing closes and receiving stops before the global pointer to m_channel is withdrawn.
        // The channel is a member of this object and dies with it, so nothing global may still
        // refer to it afterwards.
        SetRemoteReaderRoutingOpen(false);
        m_channel.StopReceive();
        SetRemoteReaderChannel(nullptr);
        SetRemoteClientWindow(nullptr);
        SetSignInGuard({});
        SetRemoteClock(nullptr);
    }

    static RemoteReaderClient &Client() { return RemoteReaderClient::Instance(); }

    // The owner's side of the opening, on a thread of its own while the client waits: the
    // activation, then the answer to the request (0 approve, 1 reject).
    void OwnerOpens(uint8_t answer)
    {
        // The previous owner thread must be joined before this, since assigning over a joinable
        // std::thread terminates the process. A wait that brings nothing just ends the thread, and
        // the failure then shows in the result of the client's Connect.
        m_ownerThread = std::thread([this, answer] {
            const auto announce = m_owner->Wait("RRAN");
            if (!announce)
                return;
            m_owner->Send("RRA", {{0x3016, kZero},
                                  {0xB000, RelayPeer::Identity()},
                                  {0xB015, TextValue(m_owner->Code())}});
            const auto request = m_owner->Wait("RRCREQT");
            if (!request)
                return;
            // The session id comes from the relay's request, not from the script. The thread
            // writes it without a lock, so the test reads it only after the join.
            m_sessionId = request->Text(0x301A);
            // The session id and sync key are echoed from the request, because the client matches
            // an answer to its request by them.
            m_owner->Send("RRCREQAS", {{0x3016, kZero},
                                       {0xB000, RelayPeer::Identity()},
                                       {0x301A, TextValue(m_sessionId)},
                                       {0x3015, TextValue(m_owner->Code())},
                                       {0x3019, TextValue(request->Text(0x3019))},
                                       {0x301B, {answer}}});
        });
    }

    void Open()
    {
        // Connect blocks until the answer arrives, so the owner's thread has to be running first.
        OwnerOpens(0);
        ASSERT_EQ(Client().Connect(kLabReader.c_str()), 0) << Client().GetLastMessage();
        m_ownerThread.join();
        // After an approved connect the owner is told that the session is active, under the same
        // id it was asked with.
        const auto active = m_owner->Wait("RRSAN");
        ASSERT_TRUE(active.has_value());
        EXPECT_EQ(active->Text(0x301A), m_sessionId);
    }

    // The fields that name a session, a reader and a request. Callers append the result byte and
    // any data to the returned list.
    PeerFields Named(const std::string &key) const
    {
        return {{0x301A, TextValue(m_sessionId)},
                {0x3015, TextValue(m_owner->Code())},
                {0x3019, TextValue(key)}};
    }

    // Members are destroyed in reverse order, so the owner's peer goes before the server it was
    // built on.
    std::unique_ptr<ServerProcess> m_server;
    std::unique_ptr<RelayPeer> m_owner;
    UdpPushClient m_channel;
    std::shared_ptr<RecordingSinks> m_window;
    std::thread m_ownerThread;
    std::string m_sessionId;
};

TEST_F(RemoteClientRelay, AWholeSessionThroughTheRelay)
{
    Open();
    EXPECT_EQ(Client().GetSessionId(), m_sessionId);
    EXPECT_EQ(m_window->Calls(),
              std::vector<std::string>{"opened " + kLabReader + " " + m_owner->Code()});

    const Bytes atr{0x3B, 0x8A, 0x80, 0x01, 0x80, 0x31, 0x80, 0x65, 0xB0, 0x85};
    m_ownerThread = std::thread([&] {
        const auto reset = m_owner->Wait("RRCRT");
        if (!reset)
            return;
        PeerFields answer = Named(reset->Text(0x3019));
        answer.push_back({0x301C, kZero});
        answer.push_back({0x3018, atr});
        m_owner->Send("RRCRSTAS", answer);
    });
    uint8_t atrOut[256] = {};
    uint32_t atrLength = 0;
    ASSERT_EQ(Client().Reset(atrOut, &atrLength), 0) << Client().GetLastMessage();
    m_ownerThread.join();
    EXPECT_EQ(Bytes(atrOut, atrOut + atrLength), atr);

    const Bytes apdu{0x80, 0xCA, 0x00, 0x66, 0x00};
    std::string seenKey;
    Bytes seenApdu;
    m_ownerThread = std::thread([&] {
        const auto request = m_owner->Wait("RRAST");
        if (!request)
            return;
        seenKey = request->Text(0x3019);
        seenApdu = request->fields.at(0x301D);
        PeerFields answer = Named(seenKey);
        answer.push_back({0x301F, kZero});
        // The last two bytes are the status and the rest is data: 66 01 61 0C gives a response of
        // 66 01 with length 2, and sw 61 0C.
        answer.push_back({0x301E, {0x66, 0x01, 0x61, 0x0C}});
        m_owner->Send("RRASA", answer);
    });
    uint8_t response[256] = {}, sw[2] = {};
    uint32_t length = 0;
    ASSERT_EQ(Client().Transmit(apdu.data(), uint32_t(apdu.size()), response, &length, sw), 0)
        << Client().GetLastMessage();
    // The join comes before seenKey and seenApdu are read, as the thread writes both.
    m_ownerThread.join();
    EXPECT_EQ(seenKey, "2") << "connect 0, reset 1, this APDU 2";
    EXPECT_EQ(seenApdu, apdu);
    EXPECT_EQ(Bytes(response, response + length), (Bytes{0x66, 0x01}));
    EXPECT_EQ(sw[0], 0x61);
    EXPECT_EQ(sw[1], 0x0C);

    // The owner stops: the client's window ends the session.
    ASSERT_EQ(m_owner->Send("RRQS", {{0x301A, TextValue(m_sessionId)},
                                     {0x3015, TextValue(m_owner->Code())}}),
              0);
    // The stop is handled on the receive thread, so the test polls for the window's second call,
    // for at most 200 times 10 ms, about two seconds.
    for (int i = 0; i < 200 && m_window->Calls().size() < 2; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(m_window->Calls().back(), "ended Remote reader quit session");
}

TEST_F(RemoteClientRelay, AConnectTheRelayCannotServeFailsAtOnceWithItsText)
{
    RelayPeer offline(*m_server, "Offline Reader"); // a code whose owner never puts its line on
    std::string error;
    // Signs the process in again as a visitor once the second peer has been built, the same order
    // SetUp uses for the first owner.
    m_server->ResetClient();
    ASSERT_EQ(SignInNewVisitor(error), 0) << error;
    struct Case
    {
        std::string code;
        std::string text;
    };
    const Case cases[] = {
        {offline.Code(), "Remote reader owner not online"},
        {"1999999999", "Remote reader connect code not exist"},
    };
    for (const Case &c : cases) {
        GetRemoteReaderInfoList().Clear();
        ASSERT_EQ(GetRemoteReaderInfoList().Add({1, "Far reader", c.code, "0", ""}), 0);
        EXPECT_EQ(Client().Connect("Far reader"), 3);
        EXPECT_EQ(std::string(Client().GetLastMessage()),
                  "Remote Reader Connect request Failed\r\n" + c.text)
            << "the relay's answer, not the client's time-out";
        EXPECT_EQ(Client().GetState(), 2);
    }
    // Neither failed connect may reach the owner that is online.
    EXPECT_TRUE(m_owner->Drain(100ms).empty());
}

TEST_F(RemoteClientRelay, AnOwnerThatRefusesEndsTheConnect)
{
    OwnerOpens(1);
    EXPECT_EQ(Client().Connect(kLabReader.c_str()), 3);
    EXPECT_STREQ(Client().GetLastMessage(), "The remote reader reject your connect request");
    // A refused connect uses up no key, so the counter is still 0.
    EXPECT_EQ(Client().GetCounter(), 0);
}

TEST_F(RemoteClientRelay, ASilentOwnerGetsTheApduSixTimesWithOneKey)
{
    Open();
    const Bytes apdu{0x00, 0xB0, 0x00, 0x00, 0x10};
    uint8_t response[256], sw[2];
    uint32_t length = 0;
    EXPECT_EQ(Client().Transmit(apdu.data(), uint32_t(apdu.size()), response, &length, sw), 3);
    EXPECT_STREQ(Client().GetLastMessage(), "Wait Remote Reader APDU send answer Timeout");
    std::vector<std::string> keys;
    // Nobody answered after Open, so the pushes have piled up at the owner. Only the APDU ones
    // count here.
    for (const PeerPush &p : m_owner->Drain())
        if (p.code == "RRAST")
            keys.push_back(p.Text(0x3019));
    // The connect took key 0, so the APDU has key 1 on the first send and on all five re-sends.
    EXPECT_EQ(keys, std::vector<std::string>(6, "1"));
    EXPECT_EQ(Client().GetCounter(), 2) << "the next request takes the next key";
}

TEST_F(RemoteClientRelay, AfterAServerRestartTheNextRequestFailsAtOnceAndTheCodeConnectsAgain)
{
    Open();
    // The client is not told of the restart and still believes its session is open until the
    // Transmit below.
    ASSERT_TRUE(m_server->Restart());
    const Bytes apdu{0x00, 0xB0, 0x00, 0x00, 0x10};
    uint8_t response[256], sw[2];
    uint32_t length = 0;
    EXPECT_EQ(Client().Transmit(apdu.data(), uint32_t(apdu.size()), response, &length, sw), 3);
    EXPECT_STREQ(Client().GetLastMessage(),
                 "Remote Reader APDUS Send Failed\r\nRemote reader session not open")
        << "the relay's answer, not the client's time-out";
    EXPECT_EQ(Client().GetState(), 2) << "the relay holds no session: it has ended";

    // The owner's line comes back; the same code connects anew.
    m_owner->DropLine();
    ASSERT_EQ(m_owner->LineOn(), 0);
    // Throws away pushes left from before, so the waits in OwnerOpens see only the new connect.
    m_owner->Drain(100ms);
    // Kept aside because the owner's thread overwrites m_sessionId during the new opening.
    const std::string oldSession = m_sessionId;
    OwnerOpens(0);
    ASSERT_EQ(Client().Connect(kLabReader.c_str()), 0) << Client().GetLastMessage();
    m_ownerThread.join();
    EXPECT_EQ(Client().GetState(), 1);
    EXPECT_EQ(Client().GetSessionId(), m_sessionId);
    EXPECT_NE(m_sessionId, oldSession);
}

} // namespace
