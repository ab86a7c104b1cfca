#pragma once
// A remote user's installation in one test process: session keys and a visitor credential, two
// registered remote readers, the sign-in guard, a short session clock (1 real ms = 20 session
// ms: the 30 s waits take 1.5 s, a 5 s re-send step 250 ms, ample for a loopback answer even on a
// loaded machine), the reader channel pointed at a scripted peer on loopback,
// routing open, and recording fakes in place of the session windows and the owner side.

#include "remote_peer.h"

#include "server/remote/connect_code_service.h"
#include "server/remote/remote_clock.h"
#include "server/remote/remote_reader_client.h"
#include "server/remote/remote_reader_handlers.h"
#include "server/remote/remote_reader_info_list.h"
#include "server/remote/remote_reader_messages.h"
#include "server/remote/remote_session_sinks.h"
#include "server/wire/security_context.h"
#include "server/wire/session_credential.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

inline const std::string kLabReader = "Lab reader";
inline const std::string kLabCode = "1000000001";
inline const std::string kPhoneReader = "Phone OMA";
inline const std::string kPhoneCode = "3000000002";
inline const std::string kPhoneAid = "A000000151000000";

// Every call the handlers make into the owner side and the client's window, as text.
class RecordingSinks : public RemoteOwnerSink, public RemoteClientWindow
{
public:
    int OnConnectRequest(const RemoteOwnerRequest &r) override
    {
        return Note("connect request " + Fields(r));
    }
    int OnSessionActive(const std::string &s, const std::string &c, const std::string &u) override
    {
        return Note("session active " + s + " " + c + " " + u);
    }
    void OnSessionActiveFailed(const std::string &text) override { Note("active failed " + text); }
    int OnResetRequest(const RemoteOwnerRequest &r) override
    {
        return Note("reset request " + Fields(r));
    }
    int OnApduRequest(const RemoteOwnerRequest &r, std::span<const uint8_t> apdu) override
    {
        return Note("apdu request " + Fields(r) + " " + std::to_string(apdu.size()) + " bytes");
    }
    int OnUserKeepAlive(const std::string &s, const std::string &c) override
    {
        return Note("user keep-alive " + s + " " + c);
    }
    bool IsOwnerSession(const std::string &s, const std::string &c) const override
    {
        std::lock_guard lock(m_mutex);
        return s == ownerSession && c == ownerCode;
    }
    int OnSessionQuit(const std::string &s, const std::string &c, uint8_t reason) override
    {
        return Note("owner quit " + s + " " + c + " " + std::to_string(reason));
    }
    void SessionOpened(const std::string &name, const std::string &id) override
    {
        Note("opened " + name + " " + id);
    }
    void RequestIndication(int kind) override
    {
        std::lock_guard lock(m_mutex);
        indications.push_back(kind);
    }
    void SessionEnded(const std::string &text) override { Note("ended " + text); }

    std::vector<std::string> Calls() const
    {
        std::lock_guard lock(m_mutex);
        return calls;
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        calls.clear();
        indications.clear();
    }

    std::string ownerSession, ownerCode; // the owner's recorded session
    std::vector<int> indications;

private:
    static std::string Fields(const RemoteOwnerRequest &r)
    {
        return r.sessionId + " " + r.userName + " " + r.connectCode + " " + r.syncKey;
    }
    int Note(const std::string &call)
    {
        std::lock_guard lock(m_mutex);
        calls.push_back(call);
        return 0;
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> calls;
};

// The fixture's session clock: the scaled clock, plus the session milliseconds a test stepped it
// on, so a test that needs a later "now" gets one without waiting for it.
class SteppableScaledClock : public RemoteClock
{
public:
    uint32_t NowMs() const override { return m_scaled.NowMs() + m_stepped.load(); }
    std::chrono::milliseconds RealDuration(uint32_t ms) const override
    {
        return m_scaled.RealDuration(ms);
    }
    void Step(uint32_t ms) { m_stepped.fetch_add(ms); }

private:
    ScaledRemoteClock m_scaled{20};
    std::atomic<uint32_t> m_stepped{0};
};

class RemoteFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SecurityContext context;
        context.InstallSessionKeys(4, Bytes(16, 0x11), 6, Bytes(16, 0x22));
        InstallSecurityContext(context);
        UpdateGlobalCredential([](SessionCredential &c) {
            c.SetMode(1);
            c.SetName("visitor-b");
        });
        SetSignInGuard([this](std::string &error) {
            error = m_guardError;
            return m_guardError.empty() ? 0 : 1;
        });
        SetRemoteClock(m_clock);
        RemoteReaderInfoList &list = GetRemoteReaderInfoList();
        list.Clear();
        ASSERT_EQ(list.Add({1, kLabReader, kLabCode, "0", ""}), 0);
        ASSERT_EQ(list.Add({3, kPhoneReader, kPhoneCode, "0", kPhoneAid}), 0);
        RemoteReaderClient::Instance().ResetForTest();
        m_channel.SetServer("127.0.0.1", m_peer.Port(), 10000);
        ASSERT_EQ(m_channel.Open(), 0);
        m_channel.SetReceiveCallback([](const uint8_t *frame, size_t length) {
            RemoteReaderMessageRouter(frame, length);
        });
        m_channel.StartReceiveThread();
        SetRemoteReaderChannel(&m_channel);
        m_sinks = std::make_shared<RecordingSinks>();
        SetRemoteOwnerSink(m_sinks);
        SetRemoteClientWindow(m_sinks);
        SetRemoteReaderRoutingOpen(true);
    }

    void TearDown() override
    {
        SetRemoteReaderRoutingOpen(false);
        m_channel.StopReceive();
        SetRemoteReaderChannel(nullptr);
        SetRemoteOwnerSink(nullptr);
        SetRemoteClientWindow(nullptr);
        SetSignInGuard({});
        SetRemoteClock(nullptr);
    }

public:
    static RemoteReaderClient &Client() { return RemoteReaderClient::Instance(); }
    static std::string LastMessage() { return Client().GetLastMessage(); }

    // The owner's answers to a request m, as the server hands them on.
    static Bytes ConnectAnswerFor(const SentMessage &m, uint8_t refused,
                               const std::string &session = "S-7")
    {
        return BuildPush("RRCREQAS", {{0x3015, m.BytesOf(0x3015)},
                                      {0x301A, Text(session)},
                                      {0x3019, m.BytesOf(0x3019)},
                                      {0x301B, {refused}}});
    }
    static Bytes ResetAnswerFor(const SentMessage &m, uint8_t result, const Bytes &atr)
    {
        PushFields f{{0x3015, m.BytesOf(0x3015)},
                     {0x301A, m.BytesOf(0x301A)},
                     {0x3019, m.BytesOf(0x3019)},
                     {0x301C, {result}}};
        if (!atr.empty())
            f.push_back({0x3018, atr});
        return BuildPush("RRCRSTAS", f);
    }
    static Bytes ApduAnswerFor(const SentMessage &m, uint8_t result, const Bytes &response,
                            const std::string &key = std::string())
    {
        PushFields f{{0x3015, m.BytesOf(0x3015)},
                     {0x301A, m.BytesOf(0x301A)},
                     {0x3019, key.empty() ? m.BytesOf(0x3019) : Text(key)},
                     {0x301F, {result}}};
        if (!response.empty())
            f.push_back({0x301E, response});
        return BuildPush("RRASA", f);
    }

protected:
    // A connect to the lab reader that the owner approves with session "S-7".
    void ConnectLab()
    {
        m_peer.SetScript([](ScriptedPeer &peer, const SentMessage &m) {
            if (m.code == "RRCREQ")
                peer.Push(ConnectAnswerFor(m, 0));
        });
        ASSERT_EQ(Client().Connect(kLabReader.c_str()), 0) << LastMessage();
        ASSERT_TRUE(m_peer.WaitFor("RRSA", 1));
        m_peer.SetScript({});
        m_peer.Clear();
        m_sinks->Clear();
    }

    std::string m_guardError;
    std::shared_ptr<SteppableScaledClock> m_clock = std::make_shared<SteppableScaledClock>();
    ScriptedPeer m_peer;
    UdpPushClient m_channel;
    std::shared_ptr<RecordingSinks> m_sinks;
};
