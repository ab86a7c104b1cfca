// Connect codes against the real server on 127.0.0.1: "RCCG" hands out unique codes bound to the
// login and the reader, "RCLSC" and the sign-in's 0xB025 replace the login's enabled set, and a
// refused "RCCG" leaves nobody signed in while a network failure changes nothing.
#include "server_process.h"
#include "visitor_sign_in.h"

#include "server/messages/sign_in_messages.h"
#include "server/messages/sign_in_state.h"
#include "server/remote/connect_code_messages.h"
#include "server/remote/connect_code_service.h"
#include "server/remote/local_reader_connect_list.h"
#include "server/session/login_session.h"
#include "tools/server/account_store.h"

#include <gtest/gtest.h>

#include <set>

namespace {

ClientIdentityBlock Identity()
{
    ClientIdentityBlock id;
    id.SetHostName("host");
    id.SetUserName("tester");
    id.Serialize();
    return id;
}

// One server process serves the whole suite, while the client's process-wide state is reset before
// each test. The store opens the running server's own database file, so the tests see what the
// server saved. Tests use new visitors, which keeps codes left by earlier tests out of their
// results.
class ConnectCodes : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new ServerProcess();
        ASSERT_TRUE(s_server->Running());
    }
    // The pointer is cleared as well, since SetUp takes null to mean that there is no server.
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(s_server, nullptr);
        s_server->ResetClient();
        SetGlobalIdentity(Identity());
        // The login session and the reader list are process-wide, so what an earlier test left in
        // them would otherwise be reported to the server here.
        GetLoginSession() = LoginSession();
        GetLocalReaderConnectList().Clear();
        InstallConnectCodeListProvider();
        std::string error;
        m_store = OpenSqliteAccountStore(s_server->DataDir() + "/accounts.db", error);
        ASSERT_NE(m_store, nullptr) << error;
    }
    // Takes away the provider that SetUp installed, so that sign-ins after this fixture don't
    // report its list.
    void TearDown() override { SetConnectCodeListProvider({}); }

    // A new visitor, logged on and signed in; returns its name.
    static std::string SignInVisitor()
    {
        // EXPECT, because a function with a result can't use ASSERT. After a failure the test goes
        // on with whatever name the credential holds.
        std::string error;
        EXPECT_EQ(SignInNewVisitor(error), 0) << error;
        return GetGlobalCredential().GetName();
    }

    static std::string NewCode(const std::string &reader)
    {
        std::string code, message;
        EXPECT_EQ(RequestRemoteConnectCode(reader, code, message), 0) << message;
        return code;
    }

    // "code:reader:enabled" of the visitor's codes, oldest first.
    std::vector<std::string> Codes(const std::string &visitor)
    {
        // Kind 1 selects visitors' codes. The result is read from the database at each call, so
        // calls before and after an exchange can be compared.
        std::vector<std::string> out;
        for (const ConnectCode &c : m_store->FindConnectCodes(1, visitor))
            out.push_back(c.code + ":" + c.reader + ":" + (c.enabled ? "on" : "off"));
        return out;
    }

    static ServerProcess *s_server;
    std::unique_ptr<AccountStore> m_store;
};

// A static member needs this definition outside the class. SetUpTestSuite fills it.
ServerProcess *ConnectCodes::s_server = nullptr;

TEST_F(ConnectCodes, GenerateGivesUniqueCodesBoundToTheLoginAndReader)
{
    const std::string visitor = SignInVisitor();
    std::set<std::string> seen;
    for (int i = 0; i < 5; ++i) {
        const std::string code = NewCode("Quorvane Virtual Card");
        ASSERT_EQ(code.size(), 10u);
        EXPECT_EQ(code[0], '1');
        EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
        // insert reports false in second when the code was already in the set.
        EXPECT_TRUE(seen.insert(code).second) << "codes are unique";
    }
    const std::vector<std::string> stored = Codes(visitor);
    ASSERT_EQ(stored.size(), 5u);
    for (const std::string &s : stored)
        EXPECT_NE(s.find(":Quorvane Virtual Card:on"), std::string::npos) << s;
}

// Codes start enabled, so one that the list holds as disabled has to turn off. A second visitor's
// code shows that the exchange reaches no further than the login that sends it.
TEST_F(ConnectCodes, SynchronisationReplacesTheEnabledSetOfTheLoginOnly)
{
    const std::string other = SignInVisitor();
    const std::string foreign = NewCode("Other Reader");

    // Drops the first visitor's client state, so that the next sign-in makes a login of its own.
    s_server->ResetClient();
    const std::string visitor = SignInVisitor();
    // a is requested before b, and Codes lists the oldest first, so the expected vectors below
    // have a in front.
    const std::string a = NewCode("Reader A"), b = NewCode("Reader B");
    // The first field is the enabled flag. Reader A has 1 and stays on, Reader B has 0 and goes
    // off.
    ASSERT_EQ(GetLocalReaderConnectList().Add({1, "Reader A", a, "0", ""}), 0);
    ASSERT_EQ(GetLocalReaderConnectList().Add({0, "Reader B", b, "0", ""}), 0);
    // Somebody else's code in the list is ignored.
    ASSERT_EQ(GetLocalReaderConnectList().Add({1, "Stolen", foreign, "0", ""}), 0);

    std::string message;
    ASSERT_EQ(SyncRemoteConnectCodes(message), 0) << message;
    EXPECT_EQ(Codes(visitor), (std::vector<std::string>{a + ":Reader A:on", b + ":Reader B:off"}));
    // The foreign code keeps both its reader name and its state, although the list had it under
    // "Stolen".
    EXPECT_EQ(Codes(other), (std::vector<std::string>{foreign + ":Other Reader:on"}));

    // Both disabled: an empty set.
    GetLocalReaderConnectList().Modify("Reader A", 0);
    // "Stolen" is still marked enabled, so it must leave the list for the reported set to be
    // empty.
    GetLocalReaderConnectList().Delete("Stolen");
    ASSERT_EQ(SyncRemoteConnectCodes(message), 0) << message;
    EXPECT_EQ(Codes(visitor), (std::vector<std::string>{a + ":Reader A:off", b + ":Reader B:off"}));

    // The next sign-in reports the enabled codes in 0xB025.
    GetLocalReaderConnectList().Modify("Reader B", 1);
    // No synchronisation is called here, so the change from A off, B off to A off, B on can come
    // only from the sign-in.
    VisitorSignIn vsi;
    vsi.SetCredential(GetGlobalCredential());
    ASSERT_EQ(vsi.Request(Identity()), 0) << vsi.GetResultText();
    EXPECT_EQ(Codes(visitor), (std::vector<std::string>{a + ":Reader A:off", b + ":Reader B:on"}));
}

TEST_F(ConnectCodes, LoginOnReportsTheEnabledCodes)
{
    const std::string visitor = SignInVisitor();
    const std::string a = NewCode("Reader A");
    // The new code is on at the server and 0 in the list. Its turning off shows that the login
    // carried the set; a 1 here would change nothing and prove nothing.
    ASSERT_EQ(GetLocalReaderConnectList().Add({0, "Reader A", a, "0", ""}), 0);
    LoginInfoRecord login;
    login.SetName(visitor);
    // The digest that SignInVisitor left in the session, needed to log the same visitor on again.
    login.SetPasswordDigest(GetLoginSession().GetVisitorPasswordDigest());
    VistorLoginOn vlo;
    ASSERT_EQ(vlo.Request(Identity(), kClientVersion, login), 0) << vlo.GetResultText();
    EXPECT_EQ(Codes(visitor), (std::vector<std::string>{a + ":Reader A:off"}));
}

// Three calls in a set order: one that reaches no server, one that the server refuses, and one
// made after the refusal has signed the client out. The last relies on the state the second
// leaves.
TEST_F(ConnectCodes, RefusedGenerateSignsOutAndANetworkFailureChangesNothing)
{
    SignInVisitor();
    ASSERT_EQ(GetLoginState(), 1);
    ASSERT_EQ(GetGlobalCredential().GetMode(), 1);

    SetGeneralServer("127.0.0.1", 1); // nothing listens
    std::string code, message;
    EXPECT_EQ(RequestRemoteConnectCode("Reader A", code, message), 1);
    EXPECT_EQ(message, "Net Working failed");
    EXPECT_EQ(GetLoginState(), 1);
    EXPECT_EQ(GetGlobalCredential().GetMode(), 1);

    SetGeneralServer("127.0.0.1", s_server->Port());
    // Only the name changes, so the server gets a request for a login it doesn't know. This is a
    // refusal by the server, unlike the failed connection above.
    UpdateGlobalCredential([](SessionCredential &c) { c.SetName("nobody"); });
    EXPECT_EQ(RequestRemoteConnectCode("Reader A", code, message), 1);
    EXPECT_EQ(message, "Generate connect code failed,Unknown login");
    EXPECT_TRUE(code.empty());
    EXPECT_EQ(GetLoginState(), 0) << "the next operation signs in anew";
    EXPECT_EQ(GetGlobalCredential().GetMode(), 0);

    // Nobody signed in and no guard installed: nothing is sent.
    EXPECT_EQ(RequestRemoteConnectCode("Reader A", code, message), 1);
    EXPECT_EQ(message, "Not signed in to the server");
}

TEST_F(ConnectCodes, GenerateWithoutAReaderNameIsRefused)
{
    SignInVisitor();
    // Sends the message directly instead of through RequestRemoteConnectCode, which returned 1 for
    // both failures above. Here the code 6 itself can be checked.
    RemoteConnectCodeGen request;
    request.SetCredential(GetGlobalCredential());
    EXPECT_EQ(request.Request(Identity(), ""), 6);
    EXPECT_EQ(request.GetResultText(), "Reader name absent");
}

} // namespace
