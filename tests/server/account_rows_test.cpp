// The account rows against the real server on 127.0.0.1, run through the workers' helpers: check
// codes read back from the server's outbox, sign-up and its refusals, the data change with its
// kind-3 rule, the password change that logs the account's other line out, the recovery rows that
// answer alike for unknown accounts, and the limits.
#include "outbox_reader.h"
#include "server_process.h"
#include "sign_in_setup.h"
#include "visitor_sign_in.h"

#include "crypto/sha1.h"
#include "platform/net/tcp_push_client.h"
#include "server/messages/account_messages.h"
#include "server/messages/sign_in_state.h"
#include "server/session/login_session.h"
#include "server/signin/account_requests.h"
#include "server/signin/user_login.h"
#include "server/signin/user_session.h"
#include "server/wire/security_context.h"
#include "server/wire/session_credential.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

// No limits unless a test sets them; a short line interval for the heartbeat test.
const std::string kNoLimits = "[User]\nInterval=200\nTimeout=3000\n"
                              "[Accounts]\nCheckCodeLimitTarget=0\nCheckCodeLimitIdentity=0\n"
                              "CheckCodeLimitPeer=0\nRecoveryLimitTarget=0\n"
                              "RecoveryLimitIdentity=0\nRecoveryLimitPeer=0\n"
                              "LoginFailureLimitTarget=0\nLoginFailureLimitIdentity=0\n"
                              "LoginFailureLimitPeer=0\n";

// The password digest is always taken from the name plus "-secret", so an account signed up as
// "bob" logs in with "bob-secret". Tests rely on this pairing when they call Login after a
// sign-up.
SignUpInfoRecord Form(const std::string &name, const std::string &email,
                      const std::string &phone = std::string(), const std::string &country = "004")
{
    SignUpInfoRecord r;
    r.SetName(name);
    r.SetSex(1);
    r.SetCountry(country);
    r.SetPasswordDigest(Sha1Of(name + "-secret"));
    r.SetPhone(phone);
    r.SetEmail(email);
    r.SetCompany("Velmor");
    r.SetAddress("1 Quay Street");
    return r;
}

// Each test gets a server process of its own, but the client side (security context, credential,
// login session, sign-in service, line) is shared by the whole test program. The fixture therefore
// has to put that shared state back by hand, in Start before a test and in TearDown after it.
class AccountRows : public ::testing::Test
{
protected:
    void SetUp() override { Start(kNoLimits); }
    void TearDown() override
    {
        // A line-off handler set by a test captures that test's locals by reference, so it may not
        // stay on the shared session manager. The server is still running here, because m_server
        // is destroyed only with the fixture, after TearDown.
        UserSessionManager::Instance().SetOffline();
        UserSessionManager::Instance().SetLineOffHandler({});
    }

    void Start(const std::string &ini)
    {
        // The old server has to be gone before the new one is built. A plain assignment would
        // construct the second process first and only then destroy the first, so both would run
        // side by side when a test calls Start again.
        m_server.reset();
        m_server = std::make_unique<ServerProcess>(ini);
        // During SetUp a fatal failure here makes googletest skip the test body, so no test runs
        // against a server that did not come up.
        ASSERT_TRUE(m_server->Running());
        PointSignInAt(*m_server);
        // Together with the fresh LoginSession below this makes the client look newly started: no
        // server key and no login left from the test before. Tests that count system sign-ins
        // depend on it.
        m_server->ResetClient();
        GetLoginSession() = LoginSession();
    }

    // "GSCC" for the address, and the code the server mailed to it.
    std::string SignUpCode(const std::string &email)
    {
        // A non-fatal check, since ASSERT_ macros need a void function. The outbox is read right
        // after the answer without waiting, so the tests count on the mail being stored by the
        // time the server replies. If no mail is found the code is empty and the caller's own
        // check fails.
        const AccountResult r = RunSignUpCheckCode(email);
        EXPECT_EQ(r.code, 0) << r.text;
        const auto mail = LatestMailTo(m_server->DataDir(), email);
        return mail ? CheckCodeIn(mail->text) : std::string();
    }

    AccountResult SignUp(const SignUpInfoRecord &form, const std::string &code)
    {
        return RunSignUp(form, code, {});
    }

    static UserLoginResult Login(const std::string &account, const std::string &password)
    {
        UserLoginInput input;
        input.account = account;
        input.byEmail = account.find('@') != std::string::npos;
        input.passwordDigest = Sha1Of(password);
        // RunUserLogin is called here with the sign-in lock already held by the caller, unlike the
        // other Run helpers, which the tests call without it.
        std::lock_guard lock(SignInLock());
        const UserLoginResult result = RunUserLogin(input, [](const std::string &) {});
        if (result.code == 0)
            SetLoginState(2); // as the login page does after a successful login
        return result;
    }

    // An account made by sign-up, logged in.
    void SignUpAndLogin(const std::string &name, const std::string &email)
    {
        // The code is requested while the arguments are evaluated, so its mail is in the outbox
        // before the sign-up itself is sent. The phone number is there so that later tests can see
        // it kept or cleared.
        ASSERT_EQ(SignUp(Form(name, email, "0123456789"), SignUpCode(email)).code, 0);
        const UserLoginResult login = Login(name, name + "-secret");
        ASSERT_EQ(login.code, 0) << login.text;
    }

    std::unique_ptr<ServerProcess> m_server;
};

TEST_F(AccountRows, FirstCheckCodeOfTheRunGoesInClearAndMailsSixDigits)
{
    // Key index 0 stands for no key assigned by the server yet. The rest of the test depends on
    // this start, since the clear cipher type checked below follows from it.
    ASSERT_EQ(CurrentSecurityContext()->assignedKeyIndex, 0);
    GenSysCheckCode gscc;
    gscc.SetCredential(GetGlobalCredential());
    EXPECT_EQ(gscc.RequestHeader().GetCipherType(), 0) << "no server key yet: cipher type 0";
    ASSERT_EQ(
        gscc.Request(SignInService::Instance().GetIdentity(), "new@example.org", kCheckCodeSignUp),
        0)
        << gscc.GetResultText();
    // The whole log is compared, not searched, so a system sign-in sent ahead of the check code
    // request would show up as an extra line and fail the test.
    EXPECT_EQ(m_server->LogLines(), (std::vector<std::string>{"request GSCC result 0"}))
        << "no system sign-in before it";

    const auto mails = ReadOutbox(m_server->DataDir());
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].to, "new@example.org");
    EXPECT_EQ(mails[0].subject, "Quorvane developer sign up check code");
    const std::string code = CheckCodeIn(mails[0].text);
    ASSERT_EQ(code.size(), 6u) << mails[0].text;
    EXPECT_NE(mails[0].text.find("10 minutes"), std::string::npos) << mails[0].text;
    struct stat st
    {
    };
    ASSERT_EQ(::stat((m_server->DataDir() + "/outbox/" + mails[0].file).c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and leaves the nine permission bits, which must
    // be read and write for the owner and nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "mail holds codes: owner only";
}

TEST_F(AccountRows, SignUpWithTheMailedCodeSignsTheSystemInAndTheAccountLogsInWithoutPhone)
{
    const std::string code = SignUpCode("bob@example.org");
    std::vector<std::string> busy;
    // The code request before this left the system without a sign-in, so the sign-up has to do it
    // first. That is why signedInSystem is set and why the progress texts begin with the sign-in
    // text.
    const AccountResult r = RunSignUp(Form("bob", "bob@example.org"), code,
                                      [&](const std::string &t) { busy.push_back(t); });
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_TRUE(r.signedInSystem);
    EXPECT_EQ(busy, (std::vector<std::string>{"System sign in processing......",
                                              "Developer member sign up successful"}));

    // The same account is logged in once by name and once by address, which takes both branches of
    // byEmail in Login. Both must give the same stored record, including the empty phone.
    for (const std::string account : {"bob", "bob@example.org"}) {
        const UserLoginResult login = Login(account, "bob-secret");
        ASSERT_EQ(login.code, 0) << account << ": " << login.text;
        const UserRecord user = GetGlobalCredential().GetUserRecord();
        EXPECT_EQ(user.GetName(), "bob");
        EXPECT_EQ(user.GetPhone(), "") << "signed up without a phone";
        EXPECT_EQ(user.GetEmail(), "bob@example.org");
        EXPECT_EQ(user.GetCountry(), "004");
        EXPECT_EQ(user.GetSex(), 1u);
        EXPECT_EQ(user.GetAddress(), "1 Quay Street");
    }
    // The name "bob2" is free and only the address is taken. The answer must name the address, not
    // complain about a code that was already used once.
    EXPECT_EQ(SignUp(Form("bob2", "bob@example.org"), code).text,
              "Email address already signed up");
}

TEST_F(AccountRows, EveryLaterSystemSignInReportsTheServersGuideTextsOnce)
{
    using Texts = std::vector<std::pair<std::string, std::string>>;
    const std::string cn = "https://cn.guide.invalid/start", en = "https://en.guide.invalid/start";
    // kNoLimits ends with a line break, so a new section can be appended to it directly. The two
    // texts are one setting split at the "|", and the handler gets them as separate arguments in
    // that order.
    Start(kNoLimits + "[SignIn]\nTexts=" + cn + "|" + en + "\n");
    std::mutex mutex;
    Texts reported;
    // The handler stays on the shared service across the restart below and refers to locals of
    // this test, so it is taken off again before the final check.
    SignInService::Instance().SetSignInTextsHandler(
        [&](const std::string &first, const std::string &second) {
            std::lock_guard lock(mutex);
            reported.emplace_back(first, second);
        });
    // Each runs twice: the second finds the key the first one's sign-in assigned.
    struct Case
    {
        const char *name;
        std::function<void()> run;
    };
    // Two of these cases end in a refusal on purpose. The texts belong to the system sign-in that
    // runs first, so they must be reported even when the request after it is turned down.
    const Case cases[] = {
        {"visitor sign-in",
         [] {
             std::string error;
             EXPECT_EQ(SignInService::Instance().EnsureSignedIn(error), 0) << error;
         }},
        {"refused login", [] { EXPECT_NE(Login("nobody", "wrong").code, 0); }},
        {"sign-up refused after the sign-in",
         [this] { EXPECT_NE(SignUp(Form("gina", "gina@example.org"), "000000").code, 0); }},
        {"password reset", [] { EXPECT_EQ(RunPasswordReset("nobody", {}).code, 0); }},
        {"name retrieval", [] { EXPECT_EQ(RunNameRetrieve("nobody@example.org", {}).code, 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset only the first case would sign the system in. The later ones would
        // find its key, report nothing and fail the comparison with exactly one pair.
        m_server->ResetClient();
        GetLoginSession() = LoginSession();
        {
            // The inner braces give the lock back before the two runs. The handler takes the same
            // mutex, so holding it over c.run() could block the sign-in for good.
            std::lock_guard lock(mutex);
            reported.clear();
        }
        c.run();
        c.run();
        std::lock_guard lock(mutex);
        EXPECT_EQ(reported, (Texts{{cn, en}}));
    }

    // A server without texts: nothing to report.
    Start(kNoLimits);
    {
        std::lock_guard lock(mutex);
        reported.clear();
    }
    std::string error;
    EXPECT_EQ(SignInService::Instance().EnsureSignedIn(error), 0) << error;
    SignInService::Instance().SetSignInTextsHandler({});
    EXPECT_TRUE(reported.empty());
}

TEST_F(AccountRows, WorkersStartingTogetherSignTheSystemInOnce)
{
    // Without the sign-in lock each worker would find no key and sign in on its own.
    std::vector<std::thread> workers;
    // The vector has its full size before the first thread starts and never grows, so each worker
    // writes its own element without a lock. The index is captured by value because the loop
    // changes it while the threads run.
    std::vector<AccountResult> results(8);
    for (size_t i = 0; i < results.size(); ++i)
        workers.emplace_back([&results, i] {
            results[i] = RunNameRetrieve("w" + std::to_string(i) + "@example.org", {});
        });
    for (auto &w : workers)
        w.join();
    int signedIn = 0;
    for (const AccountResult &r : results) {
        EXPECT_EQ(r.code, 0) << r.text;
        signedIn += r.signedInSystem ? 1 : 0;
    }
    // The count is checked from both ends: one worker of eight says it did the sign-in, and the
    // server log shows one SSI request beside eight SUNR requests. The addresses belong to no
    // account, yet each request still answers 0.
    EXPECT_EQ(signedIn, 1);
    const auto lines = m_server->LogLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "request SSI result 0"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "request SUNR result 0"), 8);
}

TEST_F(AccountRows, SignUpRefusalsNameTheFaultAndStoreNothing)
{
    // Alice is needed for the last two rows, which take her name and her address. Her password is
    // "pw" and not "alice-secret", so the login check in the loop also shows that a refused form
    // did not overwrite her digest.
    ASSERT_TRUE(m_server->AddAccount("alice", "alice@example.org", "pw", "--country 004"));
    struct Case
    {
        const char *name;
        const char *email;
        const char *country;
        bool wrongCode;
        const char *text;
    };
    // Each row has a single fault and is otherwise acceptable, so the expected text can come from
    // that fault alone. The rows share one address where they can, which means many codes for
    // carol and works only with the per-address limit off.
    const Case cases[] = {
        {"carol", "carol@example.org", "004", true, "Check code incorrect"},
        {"car@ol", "carol@example.org", "004", false,
         "Developer name may not contain \"@\", \"&\" or \"|\""},
        {"car&ol", "carol@example.org", "004", false,
         "Developer name may not contain \"@\", \"&\" or \"|\""},
        {"car|ol", "carol@example.org", "004", false,
         "Developer name may not contain \"@\", \"&\" or \"|\""},
        {"carol", "car&ol@example.org", "004", false, "Email format incorrect"},
        {"carol", "car|ol@example.org", "004", false, "Email format incorrect"},
        {"carol", "carol@example.org", "999", false, "Country or area unknown"},
        {"carol", "carol@example.org", "", false, "Country or area unknown"},
        {"alice", "carol@example.org", "004", false, "Developer name already taken"},
        {"carol", "alice@example.org", "004", false, "Email address already signed up"},
    };
    for (const Case &c : cases) {
        // The code of the address when it can be mailed one, else any six digits.
        std::string code = "123456";
        if (RunSignUpCheckCode(c.email).code == 0)
            code = CheckCodeIn(LatestMailTo(m_server->DataDir(), c.email)->text);
        // The wrong code must differ from the mailed one even if chance produced the same digits:
        // it is "000000" unless that is the real code, and then "000001".
        if (c.wrongCode)
            code = code == "000000" ? "000001" : "000000";
        const AccountResult r = SignUp(Form(c.name, c.email, "", c.country), code);
        EXPECT_EQ(r.code, 1) << c.name << " " << c.email;
        EXPECT_EQ(r.text, c.text) << c.name << " " << c.email << " " << c.country;
        EXPECT_NE(Login(c.name, std::string(c.name) + "-secret").code, 0) << "nothing stored";
    }
    // The refusals before the code check left carol's last code usable.
    const AccountResult ok =
        SignUp(Form("carol", "carol@example.org"),
               CheckCodeIn(LatestMailTo(m_server->DataDir(), "carol@example.org")->text));
    // Carol's newest code was requested for the row with the name "alice". The one wrong try, in
    // the first row, was made while an earlier code was current, so this code has no failed tries
    // against it.
    EXPECT_EQ(ok.code, 0) << ok.text;
}

TEST_F(AccountRows, ACodeDiesAfterFiveWrongTriesAndANewOneWorks)
{
    // The sequence is: tries one to five with a wrong code each say "incorrect", try six has the
    // right code but finds it used up and gets the text about too many tries, and try seven finds
    // no code at all and says "incorrect" again.
    const std::string code = SignUpCode("dave@example.org");
    const std::string wrong = code == "999999" ? "999998" : "999999";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(SignUp(Form("dave", "dave@example.org"), wrong).text, "Check code incorrect")
            << i;
    EXPECT_EQ(SignUp(Form("dave", "dave@example.org"), code).text,
              "Check code tried too often, please get a new one");
    EXPECT_EQ(SignUp(Form("dave", "dave@example.org"), code).text, "Check code incorrect")
        << "the dead code is gone";
    EXPECT_EQ(SignUp(Form("dave", "dave@example.org"), SignUpCode("dave@example.org")).code, 0);
}

TEST_F(AccountRows, AnExpiredCodeIsRefusedWithItsOwnText)
{
    // The setting lands in the [Accounts] section because that is the last one in kNoLimits.
    // Adding another section to the end of that constant would silently move it.
    Start(kNoLimits + "CodeLifetime=0\n");
    const std::string code = SignUpCode("erin@example.org");
    // Makes sure a full code was really mailed, so the refusal below is due to its age and not to
    // an empty or missing code.
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(SignUp(Form("erin", "erin@example.org"), code).text,
              "Check code expired, please get a new one");
}

TEST_F(AccountRows, ACodeIsBoundToItsAddressAndOnlyTheNewestCounts)
{
    const std::string first = SignUpCode("fay@example.org");
    const std::string other = SignUpCode("gus@example.org");
    const std::string second = SignUpCode("fay@example.org");
    // Codes are random, so two of them can be equal now and then. In that case the old code would
    // rightly be accepted, and the check is skipped to keep the test from failing by chance. The
    // two wrong tries stay below the five that would use the code up.
    if (first != second) {
        EXPECT_EQ(SignUp(Form("fay", "fay@example.org"), first).text, "Check code incorrect");
    }
    if (other != second) {
        EXPECT_EQ(SignUp(Form("fay", "fay@example.org"), other).text, "Check code incorrect")
            << "gus's code does not sign fay up";
    }
    EXPECT_EQ(SignUp(Form("fay", "fay@example.org"), second).code, 0);
}

TEST_F(AccountRows, MalformedAccountRequestsGetClearTextsAndChangeNothing)
{
    SignUpAndLogin("hank", "hank@example.org");
    const ClientIdentityBlock identity = SignInService::Instance().GetIdentity();
    {
        // The request classes are driven directly here because the workers' helper takes a
        // finished record and could not send bytes that do not parse. Such a request answers 6,
        // where the refusals of a well-formed sign-up answer 1.
        SysUserSignUp susu;
        susu.SetCredential(GetGlobalCredential());
        const uint8_t junk[] = {0x01, 0x05, 'x'};
        EXPECT_EQ(susu.Request(identity, junk, "123456"), 6);
        EXPECT_EQ(susu.GetResultText(), "Sign up data incorrect");
    }
    {
        GenSysCheckCode gscc;
        // This request serves sign-up codes and refuses the kind for an email change. That kind
        // goes through RunEmailChangeCheckCode, which asks for a developer member's login.
        EXPECT_EQ(gscc.Request(identity, "hank@example.org", kCheckCodeEmailChange), 6);
        EXPECT_EQ(gscc.GetResultText(), "Check code kind unsupported");
    }
    EXPECT_EQ(RunSignUpCheckCode("@example.org").text, "Email format incorrect");
    EXPECT_EQ(RunSignUpCheckCode("line\nbreak@example.org").text, "Email format incorrect")
        << "no line breaks into the mail";
    // One hundred letters plus "@x" make 102 characters. The answer must be the one about length,
    // not the one about the format.
    EXPECT_EQ(RunSignUpCheckCode(std::string(100, 'a') + "@x").text, "Input too long");
    {
        SysUserDataInfoModify sudim;
        sudim.SetCredential(GetGlobalCredential());
        const uint8_t junk[] = {0x01, 0x01, 'x'};
        EXPECT_EQ(sudim.Request(identity, junk, std::nullopt), 6);
        EXPECT_EQ(sudim.GetResultText(), "User data incorrect");
    }
    {
        SysUserPasswordModify supm;
        supm.SetCredential(GetGlobalCredential());
        // A SHA-1 digest has 20 bytes and this one has 19. The result 2 comes from the client's
        // own check, so nothing reaches the server.
        const std::array<uint8_t, 19> shortDigest{};
        EXPECT_EQ(supm.Request(identity, shortDigest, Sha1Of("x")), 2) << "refused before sending";
    }
    // Logging in again replaces the record in the credential with the stored one, so the phone
    // check below looks at what the server holds after the bad requests.
    const UserLoginResult again = Login("hank", "hank-secret");
    EXPECT_EQ(again.code, 0) << again.text;
    EXPECT_EQ(GetGlobalCredential().GetUserRecord().GetPhone(), "0123456789");
}

TEST_F(AccountRows, DataChangeTakesTheAccountFromTheLoginAndANewAddressNeedsItsKindThreeCode)
{
    SignUpAndLogin("ivy", "ivy@example.org");
    // This is a copy: the changes below do not touch the credential until RunUserDataModify
    // succeeds. The foreign name is set to show that the server picks the account by the login and
    // ignores the name sent.
    UserRecord record = GetGlobalCredential().GetUserRecord();
    record.SetName("mallory");
    record.SetPhone("");
    record.SetCompany("Orrin Labs");
    // No code is passed, which is allowed as long as the address stays the same. The empty phone
    // must be stored as a real change and not be read as "leave as it is".
    AccountResult r = RunUserDataModify(record, std::nullopt, {});
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(r.user.GetName(), "ivy") << "the record's name is not looked at";
    EXPECT_EQ(r.user.GetCompany(), "Orrin Labs");
    EXPECT_EQ(r.user.GetPhone(), "");
    EXPECT_EQ(GetGlobalCredential().GetUserRecord().GetCompany(), "Orrin Labs");

    record = r.user;
    record.SetEmail("ivy@new.example.org");
    EXPECT_EQ(RunUserDataModify(record, std::nullopt, {}).text,
              "A new email address needs a check code");
    // Neither a sign-up code of the new address nor a kind-3 code of another address will do.
    const std::string signUpCode = SignUpCode("ivy@new.example.org");
    // Two near misses are tried: here the address is right but the code is of the sign-up kind,
    // and further down the kind is right but the code was mailed to another address. Both get the
    // same text as a mistyped code.
    EXPECT_EQ(RunUserDataModify(record, signUpCode, {}).text, "Check code incorrect");
    ASSERT_EQ(RunEmailChangeCheckCode("ivy@other.example.org").code, 0);
    const std::string otherCode =
        CheckCodeIn(LatestMailTo(m_server->DataDir(), "ivy@other.example.org")->text);
    EXPECT_EQ(RunUserDataModify(record, otherCode, {}).text, "Check code incorrect");

    ASSERT_EQ(RunEmailChangeCheckCode("ivy@new.example.org").code, 0);
    const auto mail = LatestMailTo(m_server->DataDir(), "ivy@new.example.org");
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->subject, "Quorvane email change check code");
    std::vector<std::string> busy;
    r = RunUserDataModify(record, CheckCodeIn(mail->text),
                          [&](const std::string &t) { busy.push_back(t); });
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(busy, (std::vector<std::string>{"Modify successful"}));
    EXPECT_EQ(r.user.GetEmail(), "ivy@new.example.org");
    EXPECT_EQ(GetGlobalCredential().GetUserRecord().GetEmail(), "ivy@new.example.org");
    // The change moves the login too: the new address logs in with the old password, and the
    // former address no longer finds the account.
    EXPECT_EQ(Login("ivy@new.example.org", "ivy-secret").code, 0);
    EXPECT_NE(Login("ivy@example.org", "ivy-secret").code, 0);

    // An address another account holds is refused; an unknown country too.
    SignUpAndLogin("jon", "jon@example.org");
    record = GetGlobalCredential().GetUserRecord();
    record.SetEmail("ivy@new.example.org");
    // The code is made up, yet the answer speaks of the address. An address that is taken is thus
    // refused before the code is looked at.
    EXPECT_EQ(RunUserDataModify(record, "123456", {}).text, "Email address already signed up");
    // Read afresh from the credential to get rid of the refused address, so that the country is
    // the only change in the next request.
    record = GetGlobalCredential().GetUserRecord();
    record.SetCountry("999");
    EXPECT_EQ(RunUserDataModify(record, std::nullopt, {}).text, "Country or area unknown");
    EXPECT_EQ(GetGlobalCredential().GetUserRecord().GetCountry(), "004")
        << "a refusal leaves the credential's record";
}

TEST_F(AccountRows, ADataChangeMayKeepACountryCodeTheTableLacks)
{
    ASSERT_TRUE(m_server->AddAccount("otto", "otto@example.org", "otto-pw", "--country 1"));
    ASSERT_EQ(Login("otto", "otto-pw").code, 0);
    UserRecord record = GetGlobalCredential().GetUserRecord();
    record.SetCompany("Kestrel");
    // The country is checked only when it changes. The account was created with "1", which is not
    // in the table: sending "1" again is accepted, while changing it to "2" is refused as unknown.
    const AccountResult kept = RunUserDataModify(record, std::nullopt, {});
    EXPECT_EQ(kept.code, 0) << kept.text;
    EXPECT_EQ(kept.user.GetCountry(), "1");
    record.SetCountry("2");
    EXPECT_EQ(RunUserDataModify(record, std::nullopt, {}).text, "Country or area unknown");
}

TEST_F(AccountRows, VisitorsAreRefusedTheUserRows)
{
    std::string error;
    ASSERT_EQ(SignInNewVisitor(error), 0) << error;
    // State 1 is a visitor's sign-in, while Login in the fixture sets 2 for a developer member.
    // The test would prove nothing if the client were not signed in at all.
    ASSERT_EQ(GetLoginState(), 1);
    // The record is filled in completely so that a missing field cannot be the reason for the
    // refusal.
    UserRecord record;
    record.SetName("v");
    record.SetCountry("004");
    record.SetEmail("v@example.org");
    record.SetCompany("c");
    const std::string text = "Please login on as a developer member to change account data";
    EXPECT_EQ(RunUserDataModify(record, std::nullopt, {}).text, text);
    EXPECT_EQ(RunEmailChangeCheckCode("v@example.org").text, text);
    EXPECT_EQ(RunPasswordModify(Sha1Of("a"), Sha1Of("b"), {}).text, text);
    // The email change request was among the refused ones, so an empty outbox shows that it was
    // stopped before a mail was written.
    EXPECT_TRUE(ReadOutbox(m_server->DataDir()).empty());
}

// A line of the account's other installation: its own connection and the login it had, so the
// notice can be checked with that login's keys.
class OtherInstallation
{
public:
    // Takes a snapshot of the login that is current at this moment. It must be built after the
    // first login and before the next one, which replaces the shared context and credential.
    explicit OtherInstallation(uint16_t userPort)
        : m_context(CurrentSecurityContext()), m_credential(GetGlobalCredential())
    {
        m_line.SetServer("127.0.0.1", userPort, 5000);
        m_line.SetReceiveCallback([this](const uint8_t *frame, size_t length) {
            std::lock_guard lock(m_mutex);
            // The frame is copied because the pointer is only lent to the callback. It arrives on
            // the receive thread, so the list is changed under the mutex.
            m_frames.emplace_back(frame, frame + length);
            m_arrived.notify_all();
        });
    }
    bool LineOn()
    {
        // The receive thread has to run before the request goes out, because the answer comes back
        // as a frame on the line. A result of 0 from Request is therefore not enough, and Wait(1)
        // holds on until that first frame is there.
        if (m_line.Connect() != 0 || m_line.StartReceiveThread() != 0)
            return false;
        SysUserLineOn lineOn;
        lineOn.SetCredential(m_credential);
        lineOn.SetTcpChannel(&m_line);
        return lineOn.Request(SignInService::Instance().GetIdentity()) == 0 && Wait(1);
    }
    bool Wait(size_t frames)
    {
        std::unique_lock lock(m_mutex);
        // The number is the total since the line was opened, not the number of new frames. Wait(2)
        // therefore means the line-on answer plus one notice, and a frame that came before the
        // call counts as well.
        return m_arrived.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return m_frames.size() >= frames; });
    }
    std::vector<uint8_t> Frame(size_t i)
    {
        std::lock_guard lock(m_mutex);
        // Returns a copy, since the receive thread may add frames and move the vector's storage.
        // An index that has not arrived throws instead of reading past the end.
        return m_frames.at(i);
    }
    // Routes a frame as this installation would: with its keys and credential.
    void Route(const std::vector<uint8_t> &frame)
    {
        // The router works with the shared context and credential, so both are swapped for this
        // installation's and put back afterwards. Without the restore the rest of the test would
        // go on under the older login.
        const auto current = CurrentSecurityContext();
        const SessionCredential credential = GetGlobalCredential();
        InstallSecurityContext(*m_context);
        UpdateGlobalCredential([&](SessionCredential &c) { c = m_credential; });
        UserMessageRouter(frame.data(), frame.size());
        InstallSecurityContext(*current);
        UpdateGlobalCredential([&](SessionCredential &c) { c = credential; });
    }

private:
    // Shared ownership keeps the first login's keys alive after a later login has installed a new
    // context.
    std::shared_ptr<const SecurityContext> m_context;
    SessionCredential m_credential;
    TcpPushClient m_line;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<std::vector<uint8_t>> m_frames;
};

TEST_F(AccountRows, PasswordChangeEndsEveryLoginAndTellsOnlyTheOtherInstallation)
{
    SignUpAndLogin("kim", "kim@example.org");
    OtherInstallation other(m_server->UserPort());
    ASSERT_TRUE(other.LineOn());

    // This installation logs in afresh (new keys) and puts its own line on.
    ASSERT_EQ(Login("kim", "kim-secret").code, 0);
    UserSessionManager &session = UserSessionManager::Instance();
    std::mutex mutex;
    std::vector<std::string> reasons;
    // The handler belongs to the one session manager of the test program, so it hears both notices
    // on this installation's own line and those passed in through Route. The test tells them apart
    // by order, clearing the list in between.
    session.SetLineOffHandler([&](const std::string &r) {
        std::lock_guard lock(mutex);
        reasons.push_back(r);
    });
    ASSERT_EQ(SignInService::Instance().InitNetwork(), 0);
    ASSERT_EQ(session.LineOn(), 0);

    std::vector<std::string> busy;
    const AccountResult r = RunPasswordModify(Sha1Of("kim-secret"), Sha1Of("kim-new"),
                                              [&](const std::string &t) { busy.push_back(t); });
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(busy, (std::vector<std::string>{"Modify successful"}));

    // The other line gets the notice, under its own login's keys.
    ASSERT_TRUE(other.Wait(2));
    // Frame 0 was the answer to the line-on request, so the notice is frame 1. Routing it with the
    // old login's keys shows that the server did not use the keys of the newer login.
    other.Route(other.Frame(1));
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(reasons.size(), 1u);
        EXPECT_EQ(reasons[0], "The password of this account was changed, please login on afresh");
        reasons.clear();
    }
    // This line is not told; its login has ended, and the line with it: offline at once, so the
    // next heartbeat tries to put the line on afresh (refused for the ended login) instead of
    // pinging on it (any notice on the same line would have come before that answer).
    EXPECT_FALSE(session.IsOnline());
    // Longer than the 200 set as the interval in kNoLimits, so a heartbeat is due and really acts.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(session.Heartbeat(), 1);
    EXPECT_FALSE(session.IsOnline());
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(reasons.empty());
    }
    EXPECT_EQ(RunUserDataModify(GetGlobalCredential().GetUserRecord(), std::nullopt, {}).text,
              "Unknown login");
    EXPECT_EQ(Login("kim", "kim-secret").text, "Login failed");
    EXPECT_EQ(Login("kim", "kim-new").code, 0);
    // The login just above is a valid one under the new password, so this refusal is about the old
    // password given and not about an ended login.
    EXPECT_EQ(RunPasswordModify(Sha1Of("wrong"), Sha1Of("x"), {}).text, "Old password incorrect");
}

TEST_F(AccountRows, ResetAndRetrievalAnswerAlikeWhetherOrNotTheAccountExists)
{
    SignUpAndLogin("lea", "lea@example.org");
    m_server->ResetClient();
    struct Case
    {
        bool reset;
        const char *text;
        bool known;
    };
    // Known and unknown names come in pairs. Code, text and progress must be equal within a pair,
    // and the only difference allowed is one more mail in the outbox for the known account.
    const Case cases[] = {
        {true, "lea", true},
        {true, "nobody", false},
        {false, "lea@example.org", true},
        {false, "nobody@example.org", false},
    };
    for (const Case &c : cases) {
        const size_t before = ReadOutbox(m_server->DataDir()).size();
        std::vector<std::string> busy;
        const auto collect = [&](const std::string &t) { busy.push_back(t); };
        const AccountResult r =
            c.reset ? RunPasswordReset(c.text, collect) : RunNameRetrieve(c.text, collect);
        EXPECT_EQ(r.code, 0) << c.text;
        EXPECT_EQ(r.text, "") << c.text;
        // Only the last progress text is compared, because a request that has to sign the system
        // in first reports that before its own result.
        EXPECT_EQ(busy.back(), c.reset ? "Reset successful" : "retrieve Name successful");
        EXPECT_EQ(ReadOutbox(m_server->DataDir()).size(), before + (c.known ? 1 : 0)) << c.text;
    }
    // The name retrieval ran after the reset, so it is the latest mail to this address. The reset
    // mail has to be searched for by its subject further down.
    const auto name = LatestMailTo(m_server->DataDir(), "lea@example.org");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->subject, "Quorvane developer name");
    EXPECT_NE(name->text.find(" lea."), std::string::npos) << name->text;

    const auto mails = ReadOutbox(m_server->DataDir());
    const auto reset = std::find_if(mails.begin(), mails.end(), [](const OutboxMail &m) {
        return m.subject == "Quorvane password reset";
    });
    ASSERT_NE(reset, mails.end());
    EXPECT_EQ(reset->to, "lea@example.org");
    const std::string temporary = TemporaryPasswordIn(reset->text);
    ASSERT_FALSE(temporary.empty()) << reset->text;
    EXPECT_LE(temporary.size(), 16u);

    // The temporary password logs in beside the old one until the password is changed.
    EXPECT_EQ(Login("lea", "lea-secret").code, 0);
    EXPECT_EQ(Login("lea", temporary).code, 0);
    // The temporary password is accepted as the old password. The change then ends both it and the
    // original, which is what the next two logins show.
    ASSERT_EQ(RunPasswordModify(Sha1Of(temporary), Sha1Of("lea-new"), {}).code, 0);
    EXPECT_NE(Login("lea", temporary).code, 0);
    EXPECT_NE(Login("lea", "lea-secret").code, 0);
    EXPECT_EQ(Login("lea", "lea-new").code, 0);
}

TEST_F(AccountRows, LimitsPerAddressIdentityPeerAndFailedLogin)
{
    // This replaces kNoLimits entirely, with 0 for each limit that should stay out of the way.
    // Within each group a refusal can then be traced to the limit under test.
    Start("[Accounts]\nCheckCodeLimitTarget=2\nCheckCodeLimitIdentity=0\nCheckCodeLimitPeer=4\n"
          "RecoveryLimitTarget=0\nRecoveryLimitIdentity=2\nRecoveryLimitPeer=0\n"
          "LoginFailureLimitTarget=2\nLoginFailureLimitIdentity=0\nLoginFailureLimitPeer=0\n");
    const std::string many = "Too many check code requests, please try again later";
    EXPECT_EQ(RunSignUpCheckCode("a@example.org").code, 0);
    EXPECT_EQ(RunSignUpCheckCode("a@example.org").code, 0);
    EXPECT_EQ(RunSignUpCheckCode("a@example.org").text, many) << "per address";
    EXPECT_EQ(RunSignUpCheckCode("b@example.org").code, 0);
    // A refused request does not use up the peer's four: two for a, one for b and one for c are
    // granted, and d is the first over. If the refused third request for a had counted, c would
    // already fail here.
    EXPECT_EQ(RunSignUpCheckCode("c@example.org").code, 0);
    EXPECT_EQ(RunSignUpCheckCode("d@example.org").text, many) << "per peer address";
    EXPECT_EQ(ReadOutbox(m_server->DataDir()).size(), 4u) << "refused requests mail nothing";

    const std::string busy = "Too many requests, please try again later";
    EXPECT_EQ(RunNameRetrieve("x@example.org", {}).code, 0);
    // Reset and name retrieval draw on the same count, so one of each uses up the two allowed per
    // identity.
    EXPECT_EQ(RunPasswordReset("y", {}).code, 0);
    EXPECT_EQ(RunNameRetrieve("z@example.org", {}).text, busy) << "per identity";
    ClientIdentityBlock another;
    another.SetHostName("other-host");
    another.SetUserName("tester");
    another.Serialize();
    // Only the identity changes while the peer address stays the same, so the repeated request
    // going through shows that this count is kept by identity.
    SignInService::Instance().SetIdentity(another);
    EXPECT_EQ(RunNameRetrieve("z@example.org", {}).code, 0);

    ASSERT_TRUE(m_server->AddAccount("max", "max@example.org", "max-secret", "--country 004"));
    ASSERT_TRUE(m_server->AddAccount("ned", "ned@example.org", "ned-secret", "--country 004"));
    EXPECT_EQ(Login("max", "wrong").text, "Login failed");
    EXPECT_EQ(Login("max@example.org", "wrong").text, "Login failed") << "the same account";
    // One failure by name and one by address add up to the limit of two for the same account, so
    // even the right password is refused now. Ned logs in from the same client, which shows that
    // the count belongs to the account.
    EXPECT_EQ(Login("max", "max-secret").text, "Too many failed logins, please try again later")
        << "refused before the password is looked at";
    EXPECT_EQ(Login("ned", "ned-secret").code, 0);
}

} // namespace
