// Each sign-in message against the real server on 127.0.0.1, with its side effects; forged tokens,
// MACs and replays refused; a proxy that flips one answer byte never gets a key assigned.
#include "server_process.h"

#include "crypto/sha1.h"
#include "platform/net/net_io.h"
#include "platform/net/tcp_exchange_client.h"
#include "server/messages/sign_in_messages.h"
#include "server/messages/sign_in_state.h"
#include "server/session/login_session.h"
#include "util/hex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/socket.h>
#include <thread>

namespace {

// Written to the server's server.ini before it starts; the version and sign-in tests compare
// answers with these values. SecondNumber is negative so the sign has to survive the trip, and
// Texts holds two bars so that splitting at the first one differs from splitting at both.
const std::string kRelease = "[Release]\nMajor=2\nMinor=7\nFirstNumber=17\nSecondNumber=-2\n"
                             "KitDigest=00112233445566778899AABBCCDDEEFF00112233\n"
                             "Notes=Fixes\nDate=20261224183000\n"
                             "[SignIn]\nTexts=https://guide|https://docs|more\n";

// Serialize comes after the last setter, so a field added here belongs above it.
ClientIdentityBlock Identity()
{
    ClientIdentityBlock id;
    id.SetHostName("host");
    id.SetUserName("tester");
    id.SetMacAddress("02:00:00:00:00:01");
    id.SetCpuId("0000000000000000");
    id.SetOsName("Debian GNU/Linux 12");
    id.Serialize();
    return id;
}

// The digest is sized to SHA-1's 20 bytes beforehand because Sha1Digest writes through the bare
// pointer. The result is what a LoginInfoRecord carries in place of the clear password.
std::vector<uint8_t> Sha1(const std::string &text)
{
    std::vector<uint8_t> d(20);
    Sha1Digest(reinterpret_cast<const uint8_t *>(text.data()), int(text.size()), d.data());
    return d;
}

// One server process serves the whole suite, while SetUp gives each test a clean client side.
// Accounts, visitors and logins made by one test therefore remain on the server for the next, and
// a test must not count on an untouched server. The client state is process-wide, so these tests
// cannot run in parallel threads.
class ServerSignIn : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new ServerProcess(kRelease);
        ASSERT_TRUE(s_server->Running());
        // The country and company given here are read back from the user record in
        // SystemUserLogsOnByNameOrEmailAndSignsIn, so both places change together.
        ASSERT_TRUE(s_server->AddAccount("alice", "alice@example.org", "correct horse",
                                         "--country 44 --company Velmor --phone 123"));
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(s_server, nullptr);
        s_server->ResetClient();
        // The login session is an object apart from the security context and the credential, so it
        // is replaced separately; otherwise a test would begin with the names and keys of the one
        // before.
        GetLoginSession() = LoginSession();
    }

    // Gives the client its assigned server key. The visitor and user messages secured with that
    // key need this first: without it VIG returns 5 and sends nothing.
    static int SignIn()
    {
        SysSignIn ssi;
        return ssi.Request(Identity(), kClientVersion);
    }
    // VIG then VLO: a visitor with installed keys.
    static void LoginVisitor()
    {
        ASSERT_EQ(SignIn(), 0);
        VistorInfoGen vig;
        ASSERT_EQ(vig.Request(Identity(), kClientVersion), 0);
        // The session gets the generated name and digest before VLO runs, and the login record
        // below carries the same pair to the server.
        GetLoginSession().SetVisitorName(vig.GetVisitorName());
        GetLoginSession().SetName(vig.GetVisitorName());
        GetLoginSession().SetVisitorPasswordDigest(vig.GetPasswordDigest());
        LoginInfoRecord login;
        login.SetName(vig.GetVisitorName());
        login.SetPasswordDigest(vig.GetPasswordDigest());
        VistorLoginOn vlo;
        ASSERT_EQ(vlo.Request(Identity(), kClientVersion, login), 0) << vlo.GetResultText();
    }

    static ServerProcess *s_server;
};

ServerProcess *ServerSignIn::s_server = nullptr;

// No SignIn comes first: the version query succeeds on a context that has no assigned server key
// yet.
TEST_F(ServerSignIn, VersionQueryAnswersTheConfiguredRelease)
{
    GetLastVerInfor glvi;
    ASSERT_EQ(glvi.Request(Identity()), 0) << glvi.GetResultText();
    const VersionRecord &v = glvi.GetVersionRecord();
    EXPECT_EQ(v.major, 2);
    EXPECT_EQ(v.minor, 7);
    EXPECT_EQ(v.firstNumber, 17);
    EXPECT_EQ(v.secondNumber, -2);
    EXPECT_EQ(ToHex(v.kitDigest), "00112233445566778899AABBCCDDEEFF00112233");
    EXPECT_EQ(v.releaseNotes, "Fixes");
    EXPECT_EQ(v.releaseTime, "20261224183000");
}

TEST_F(ServerSignIn, SignInAssignsTheVerifiedKeyAndSplitsTheTexts)
{
    // Shows that the reset left no key behind, so the flag found true below is the work of this
    // request.
    EXPECT_FALSE(CurrentSecurityContext()->serverKeyAssigned);
    SysSignIn ssi;
    ASSERT_EQ(ssi.Request(Identity(), kClientVersion), 0) << ssi.GetResultText();
    const auto context = CurrentSecurityContext();
    ASSERT_TRUE(context->serverKeyAssigned);
    EXPECT_GE(context->assignedKeyIndex, 4);
    EXPECT_LE(context->assignedKeyIndex, 254);
    EXPECT_EQ(context->assignedKey.modulus.size(), 1024u) << "an 8192-bit key";
    EXPECT_EQ(ssi.GetFirstText(), "https://guide");
    EXPECT_EQ(ssi.GetSecondText(), "https://docs|more");
}

TEST_F(ServerSignIn, AssignSecuredWithoutAnAssignedKeyIsRefusedBeforeSending)
{
    SetGeneralServer("127.0.0.1", 1); // nothing listens: a send would give 4
    VistorInfoGen vig;
    // The distinct code and the empty sent frame together show that the request stopped on the
    // client, before the unreachable port mattered.
    EXPECT_EQ(vig.Request(Identity(), kClientVersion), 5);
    EXPECT_TRUE(vig.GetSentFrame().empty());
}

// Follows one visitor through its whole life: generated, logged on, signed in with the resulting
// keys, logged off, then refused when the same credential is used again. Each step needs the state
// left by the one before, so the order is fixed.
TEST_F(ServerSignIn, VisitorGenerateLoginOnSignInAndLogOff)
{
    ASSERT_EQ(SignIn(), 0);
    VistorInfoGen vig;
    ASSERT_EQ(vig.Request(Identity(), kClientVersion), 0) << vig.GetResultText();
    const std::string name = vig.GetVisitorName();
    ASSERT_FALSE(name.empty());
    EXPECT_LE(name.size(), 99u);
    // The bar also separates the sign-in texts; a generated name has to be free of all three of
    // these characters.
    EXPECT_EQ(name.find_first_of("@&|"), std::string::npos);
    ASSERT_EQ(vig.GetPasswordDigest().size(), 20u);

    GetLoginSession().SetName(name);
    LoginInfoRecord login;
    login.SetName(name);
    login.SetPasswordDigest(vig.GetPasswordDigest());
    VistorLoginOn vlo;
    ASSERT_EQ(vlo.Request(Identity(), kClientVersion, login), 0) << vlo.GetResultText();
    const LoginSession &session = GetLoginSession();
    EXPECT_EQ(session.GetEncKey().length, 32u);
    EXPECT_EQ(session.GetEncAlg(), 6u);
    EXPECT_EQ(session.GetMacAlg(), 4u);
    EXPECT_EQ(session.GetTokenAlg(), 2u);
    const auto context = CurrentSecurityContext();
    // VLO fills the session and also installs the keys in the security context, for requests and
    // for answers; the algorithm here has to agree with the session's.
    EXPECT_EQ(context->request.encAlgorithm, 6);
    EXPECT_EQ(context->receive.macKey.size(), 32u);
    const SessionCredential credential = GetGlobalCredential();
    EXPECT_EQ(credential.GetMode(), 1);
    EXPECT_EQ(credential.GetName(), name);
    EXPECT_EQ(GetAuthCode().size(), 32u);

    // The stored keys come back from the profile.
    LoginSession reloaded;
    // Nothing in this test calls Save, so keys that a separate object can load must have been
    // stored during the logon.
    reloaded.Load();
    EXPECT_EQ(ToHex(reloaded.GetMacKey().Bytes()), ToHex(session.GetMacKey().Bytes()));

    // Emptied so that the 32 characters found after VSI come from its answer and are not left over
    // from VLO.
    SetAuthCode("");
    VisitorSignIn vsi;
    vsi.SetCredential(GetGlobalCredential());
    ASSERT_EQ(vsi.Request(Identity()), 0) << vsi.GetResultText();
    EXPECT_EQ(GetLoginState(), 1);
    EXPECT_EQ(GetAuthCode().size(), 32u);

    VisitorLoginOff off;

    // The global credential is fetched anew for each message, because the exchanges before it may
    // have changed it.
    off.SetCredential(GetGlobalCredential());
    ASSERT_EQ(off.Request(Identity()), 0) << off.GetResultText();
    VisitorSignIn again;
    again.SetCredential(GetGlobalCredential());
    EXPECT_EQ(again.Request(Identity()), 6) << "the login has ended";
    EXPECT_EQ(again.GetResultText(), "Unknown login");
    // The state was 1 after the first VSI; with the login ended and the second one refused,
    // neither the state nor the credential's mode still claims a visitor.
    EXPECT_EQ(GetLoginState(), 0);
    EXPECT_EQ(GetGlobalCredential().GetMode(), 0);
}

TEST_F(ServerSignIn, SystemUserLogsOnByNameOrEmailAndSignsIn)
{
    // One sign-in is enough for all three cases: the assigned key stays usable after a failed
    // login and after a successful one.
    ASSERT_EQ(SignIn(), 0);
    struct Case
    {
        bool byEmail;
        std::string password;
        int expected;
    };
    for (const Case &c : {Case{false, "wrong", 6}, Case{true, "correct horse", 0},
                          Case{false, "correct horse", 0}}) {
        SCOPED_TRACE(c.byEmail);
        // Taken anew in each round, so the failing case is compared with the context just before
        // it.
        const auto before = CurrentSecurityContext();
        LoginInfoRecord login;
        // Only one of the two fields is filled; the other keeps its default, which tells the
        // server how to look the account up.
        if (c.byEmail)
            login.SetEmail("alice@example.org");
        else
            login.SetName("alice");
        login.SetPasswordDigest(Sha1(c.password));
        SysUserLoginOn sulo;
        ASSERT_EQ(sulo.Request(Identity(), kClientVersion, login), c.expected)
            << sulo.GetResultText();
        if (c.expected != 0) {
            EXPECT_EQ(sulo.GetResultText(), "Login failed");
            EXPECT_EQ(CurrentSecurityContext()->request.macKey, before->request.macKey)
                << "a failed login installs nothing";
            continue;
        }
        const SessionCredential credential = GetGlobalCredential();
        EXPECT_EQ(credential.GetMode(), 2);
        // Holds for the e-mail case too, where the client never set a name: it has to come from
        // the server's answer.
        EXPECT_EQ(credential.GetName(), "alice");
        EXPECT_EQ(credential.GetUserRecord().GetCompany(), "Velmor");
        EXPECT_EQ(GetLoginSession().GetName(), "alice");
    }
    SysUserSignIn susi;
    susi.SetCredential(GetGlobalCredential());
    ASSERT_EQ(susi.Request(Identity()), 0) << susi.GetResultText();
    EXPECT_EQ(GetLoginState(), 2);
    // The last case logged on by name, so the e-mail address is likewise the server's and not an
    // echo of the client's input.
    EXPECT_EQ(GetGlobalCredential().GetUserRecord().GetEmail(), "alice@example.org");
    EXPECT_EQ(GetGlobalCredential().GetUserRecord().GetCountry(), "44");
    SysUserLoginOff off;
    off.SetCredential(GetGlobalCredential());
    EXPECT_EQ(off.Request(Identity()), 0) << off.GetResultText();
}

// Spoils one thing at a time and puts the rest back in between, so that each refusal has a single
// cause. The result texts tell which check refused the request, since the code is 6 for all three
// forgeries.
TEST_F(ServerSignIn, ForgedTokenMacOrAuthCodeAndReplaysAreRefused)
{
    LoginVisitor();
    // A token made with another key.
    UpdateGlobalCredential(
        [](SessionCredential &c) { c.SetTokenKey(std::vector<uint8_t>(32, 0x11), 2); });
    VisitorSignIn forgedToken;
    forgedToken.SetCredential(GetGlobalCredential());
    EXPECT_EQ(forgedToken.Request(Identity()), 6);
    EXPECT_EQ(forgedToken.GetResultText(), "Unknown login");

    // The right token, a MAC under another key (the failed sign-in cleared the mode).
    auto restore = [] {
        // Only the credential was altered, so the login session still holds the right token key to
        // copy back. The mode has to be set again as well, because a refusal clears it.
        UpdateGlobalCredential([](SessionCredential &c) {
            c.SetMode(1);
            c.SetTokenKey(GetLoginSession().GetTokenKey().Bytes(), 2);
        });
    };
    restore();
    // Kept to be reinstalled later; this relies on UpdateSecurityContext leaving the object held
    // here unchanged.
    const auto good = CurrentSecurityContext();
    UpdateSecurityContext([](SecurityContext &c) { c.request.macKey.assign(32, 0x22); });
    VisitorSignIn forgedMac;
    forgedMac.SetCredential(GetGlobalCredential());
    EXPECT_EQ(forgedMac.Request(Identity()), 6);
    // A different text from the forged token's: with the right token the server finds the login
    // and gets as far as the MAC.
    EXPECT_EQ(forgedMac.GetResultText(), "MAC mismatch");
    InstallSecurityContext(*good);
    restore();

    // As long as a real code, so only its value is wrong. The log-off must be refused for the
    // login to survive until the sign-in below.
    SetAuthCode("00000000000000000000000000000000");
    VisitorLoginOff wrongCode;
    wrongCode.SetCredential(GetGlobalCredential());
    EXPECT_EQ(wrongCode.Request(Identity()), 6);

    // The same frame twice: the second is a replay.
    restore();
    VisitorSignIn vsi;
    vsi.SetCredential(GetGlobalCredential());
    ASSERT_EQ(vsi.Request(Identity()), 0) << vsi.GetResultText();
    // Sending the saved bytes through TcpExchangeClient repeats them exactly; another vsi.Request
    // would build a frame of its own.
    const std::vector<uint8_t> frame = vsi.GetSentFrame();
    TcpExchangeClient exchange;
    exchange.SetServer("127.0.0.1", s_server->Port(), 10000);
    ReceivedBuffer answer;
    ASSERT_EQ(exchange.Exchange(frame.data(), frame.size(), answer), 0);
    ResponseFrame parsed;
    ASSERT_EQ(parsed.Parse(answer.GetData(), answer.GetLength()), 0);
    EXPECT_EQ(parsed.GetResult().GetText(), "Repeated request");
    EXPECT_NE(parsed.GetResult().GetCode(), 0);
}

// Forwards one exchange to the server, flipping one byte of the answer frame: the byte at flipAt,
// counted from the end when negative (the answer's length depends on the key that signed it).
class FlippingProxy
{
public:
    // Binding to port 0 lets the system choose a free port, which getsockname then reads back. The
    // thread starts last, once the listening socket and m_port are set.
    FlippingProxy(uint16_t serverPort, long flipAt) : m_serverPort(serverPort), m_flipAt(flipAt)
    {
        sockaddr_in a{};
        net::MakeAddress("127.0.0.1", 0, a);
        m_listen.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ::bind(m_listen.Get(), reinterpret_cast<sockaddr *>(&a), sizeof(a));
        ::listen(m_listen.Get(), 4);
        socklen_t n = sizeof(a);
        ::getsockname(m_listen.Get(), reinterpret_cast<sockaddr *>(&a), &n);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    // Shutting the listener down wakes an accept that no client ever reached, so the join cannot
    // wait for a connection. The join is needed because destroying a joinable std::thread ends the
    // program.
    ~FlippingProxy()
    {
        ::shutdown(m_listen.Get(), SHUT_RDWR);
        m_thread.join();
    }
    uint16_t Port() const { return m_port; }
    // 0 until the server's answer has been read; counts the frame without its two-byte prefix.
    size_t AnswerLength() const { return m_answerLength; }

private:
    // Reads a two-byte big-endian length and then that many bytes: 0x01 0x10 announces 272. A zero
    // length yields an empty frame and true; a close or an error before the end yields false.
    static bool ReadFrame(int fd, std::vector<uint8_t> &out)
    {
        uint8_t p[2];
        auto readAll = [&](uint8_t *b, size_t n) {
            size_t got = 0;
            // TCP may deliver a frame in pieces, so recv is repeated until all n bytes are in.
            while (got < n) {
                const ssize_t r = ::recv(fd, b + got, n - got, 0);
                if (r <= 0)
                    return false;
                got += size_t(r);
            }
            return true;
        };
        if (!readAll(p, 2))
            return false;
        out.assign(size_t(p[0]) << 8 | p[1], 0);
        return out.empty() || readAll(out.data(), out.size());
    }
    // Serves a single connection and returns, closing both sockets through their handles. Every
    // further request through a proxy therefore needs a new one.
    void Run()
    {
        net::SocketHandle client(::accept(m_listen.Get(), nullptr, nullptr));
        if (!client.IsOpen())
            return;
        std::vector<uint8_t> request, answer;
        if (!ReadFrame(client.Get(), request))
            return;
        sockaddr_in a{};
        net::MakeAddress("127.0.0.1", m_serverPort, a);
        net::SocketHandle server = net::ConnectTcp(a, 5000);
        const auto deadline = net::Clock::now() + std::chrono::seconds(10);
        const std::string out = net::PrefixFrame(request.data(), request.size());
        if (!net::SendAll(server.Get(), reinterpret_cast<const uint8_t *>(out.data()), out.size(),
                          deadline) ||
            !ReadFrame(server.Get(), answer))
            return;
        // Stored before the answer goes back, so a test whose request has succeeded reads the
        // final length.
        m_answerLength = answer.size();
        // With an answer of 1200 bytes, -1 becomes 1199 and -150 becomes 1050. A position outside
        // the answer flips nothing.
        const long at = m_flipAt < 0 ? long(answer.size()) + m_flipAt : m_flipAt;
        if (at >= 0 && size_t(at) < answer.size())
            answer[size_t(at)] ^= 0x01;
        // The prefix is made afresh from the unchanged size, so the flip damages only the frame
        // and never its announced length.
        const std::string back = net::PrefixFrame(answer.data(), answer.size());
        net::SendAll(client.Get(), reinterpret_cast<const uint8_t *>(back.data()), back.size(),
                     deadline);
    }

    uint16_t m_serverPort;
    long m_flipAt;
    net::SocketHandle m_listen;
    uint16_t m_port = 0;
    std::atomic<size_t> m_answerLength{0};
    std::thread m_thread;
};

TEST_F(ServerSignIn, AProxyFlippingOneAnswerByteLeavesNoKeyAssigned)
{
    size_t length = 0;
    {
        // 1 << 20 lies beyond the 65535 bytes a two-byte prefix can announce, so this pass changes
        // nothing. It proves that sign-in works through the proxy and measures the answer.
        FlippingProxy probe(s_server->Port(), 1 << 20);
        SetGeneralServer("127.0.0.1", probe.Port());
        ASSERT_EQ(SignIn(), 0);
        length = probe.AnswerLength();
    }
    // Keeps the positions below inside the answer: 1000 is in range, and -150 falls at 951 or
    // later.
    ASSERT_GT(length, 1100u);
    // Positions in the header, the key record's modulus and exponent, the result and the trailer.
    for (long at : {5L, 20L, 40L, 60L, 300L, 1000L, -150L, -40L, -1L}) {
        SCOPED_TRACE(at);
        s_server->ResetClient();
        FlippingProxy proxy(s_server->Port(), at);
        // Has to follow ResetClient, which points the general server back at the real process and
        // also drops any key assigned earlier.
        SetGeneralServer("127.0.0.1", proxy.Port());
        SysSignIn ssi;
        // The exact code is left open, since it may depend on which part of the frame was damaged.
        EXPECT_NE(ssi.Request(Identity(), kClientVersion), 0);
        EXPECT_FALSE(CurrentSecurityContext()->serverKeyAssigned);
    }
}

} // namespace
