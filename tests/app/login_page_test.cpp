// The login page: its input checks, "Auto" and "Remember", the remembered password's placeholder
// and real logins ("SULO") against quorvane-server on 127.0.0.1 for an account made with
// `account add`, recorded in the saved-login list; with "Auto" the next start signs in ("SUSI").
#include "app_fixture.h"

#include "app/account_login_mode_dlg.h"
#include "controls/dorn_com_box.h"
#include "crypto/sha1.h"
#include "server_process.h"
#include "sign_in_setup.h"
#include "server/messages/sign_in_state.h"
#include "server/session/login_session.h"
#include "server/session/saved_login_list.h"
#include "server/signin/user_session.h"
#include "server/wire/session_credential.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace {

using Lines = std::vector<std::string>;

// Gives the 20-byte digest that the tests compare with the one the page sends or saves, so the
// expected password can stay readable in the test.
std::array<uint8_t, 20> Sha1(const std::string &text)
{
    std::array<uint8_t, 20> d{};
    Sha1Digest(reinterpret_cast<const uint8_t *>(text.data()), int(text.size()), d.data());
    return d;
}

// One server process and one account serve the whole suite, while each test, and each step that
// calls NewRun(), begins with a fresh client and an empty server log.
class LoginPage : public AppTest
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new ServerProcess();
        ASSERT_TRUE(s_server->Running());
        ASSERT_TRUE(s_server->AddAccount("alice", "alice@example.org", "correct horse"));
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        AppTest::SetUp();
        // The server is created once for the suite. If that failed, this check stops the test
        // before NewRun() dereferences the pointer.
        ASSERT_NE(s_server, nullptr);
        NewRun();
    }
    // A fresh start: nobody signed in, the stored session installed, an empty server log.
    static void NewRun() { StartFreshRun(*s_server); }
    static ServerProcess *s_server;
};

ServerProcess *LoginPage::s_server = nullptr;

TEST_F(LoginPage, RefusedInputShowsOneBoxAndStartsNothing)
{
    struct Case
    {
        const char *account, *password, *box;
    };
    // Each row breaks one rule. "alice" without an @ passes as a user name and fails on the empty
    // password; "@example.org" lacks the part before the @ and "alice@" the part after it.
    for (const Case &c : {Case{"", "pw", "Please input user name or email"},
                          Case{"alice", "", "Please input password"},
                          Case{"@example.org", "pw", "The Email incorrect!"},
                          Case{"alice@", "pw", "The Email incorrect!"}}) {
        SCOPED_TRACE(c.account);
        // The box list is compared as a whole, so boxes of the previous row must not remain in it.
        m_boxes.clear();
        CAccountLoginModeDlg page;
        page.AccountBox()->setEditText(QString::fromLatin1(c.account));
        page.PasswordBox()->setText(QString::fromLatin1(c.password));
        EXPECT_FALSE(page.OnLogin());
        EXPECT_EQ(m_boxes, std::vector<QString>{QString::fromLatin1(c.box)});
    }
    // Checked after the four rows: an empty log proves that refused input never became a request.
    EXPECT_TRUE(s_server->LogLines().empty());
}

TEST_F(LoginPage, AutoChecksAndLocksRememberAndUncheckingClearsAndUnlocksIt)
{
    CAccountLoginModeDlg page;
    struct Step
    {
        bool remember, rememberEnabled;
    };
    // The same page is clicked three times and keeps its state between the steps: on, off, on
    // again. The third step shows that unlocking leaves nothing behind that would stop Auto from
    // locking Remember once more.
    for (const Step &s : {Step{true, false}, Step{false, true}, Step{true, false}}) {
        page.AutoBox()->click();
        EXPECT_EQ(page.RememberBox()->isChecked(), s.remember);
        EXPECT_EQ(page.RememberBox()->isEnabled(), s.rememberEnabled);
    }
    EXPECT_EQ(page.PasswordBox()->maxLength(), CAccountLoginModeDlg::kPasswordMax);
}

TEST_F(LoginPage, ALoginByNameOrEmailIsRecordedUnderTheUsersEmail)
{
    struct Case
    {
        const char *account, *password;
        bool remember, success, byEmail;
        const char *box;
    };
    // The order of the rows counts, because the saved list outlives NewRun(). The failed login
    // comes first and must leave the list empty, the second adds the record, and the third logs in
    // to the same account by name and must replace it, so the count stays 1.
    for (const Case &c : {Case{"alice", "wrong", false, false, false, "Login failed"},
                          Case{"alice@example.org", "correct horse", false, true, true,
                               "Login On Successful"},
                          Case{"alice", "correct horse", true, true, false,
                               "Login On Successful"}}) {
        SCOPED_TRACE(std::string(c.account) + " " + c.password);
        NewRun();
        m_boxes.clear();
        CAccountLoginModeDlg page;
        page.RememberBox()->setChecked(c.remember);
        EXPECT_EQ(
            LoginOnPage(page, QString::fromLatin1(c.account), QString::fromLatin1(c.password)),
            c.success);
        EXPECT_EQ(page.LastInput().byEmail, c.byEmail);
        EXPECT_EQ(m_boxes, std::vector<QString>{QString::fromLatin1(c.box)});
        // State 2 means an account is signed in and 0 that nobody is. The server's log line
        // agrees: result 0 for success, 4 for the wrong password.
        EXPECT_EQ(GetLoginState(), c.success ? 2 : 0);
        const Lines log = s_server->LogLines();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), c.success ? "request SULO result 0" : "request SULO result 4");
        SavedLoginList list;
        list.Load();
        if (!c.success) {
            EXPECT_EQ(list.GetCount(), 0u) << "a failed login remembers nothing";
            continue;
        }
        ASSERT_EQ(list.GetCount(), 1u) << "the same e-mail is replaced, not added";
        const SavedLoginRecord &saved = *list.GetAt(0);
        EXPECT_EQ(saved.name, "alice");
        EXPECT_EQ(saved.email, "alice@example.org");
        // Tells how the account was typed, not what it is: the record holds both name and e-mail
        // either way. The two "Off" fields below are inverted, so 1 means the option was not
        // chosen.
        EXPECT_EQ(saved.enteredAsEmail, c.byEmail ? 1u : 0u);
        EXPECT_EQ(saved.rememberOff, c.remember ? 0u : 1u);
        const std::array<uint8_t, 20> none{};
        // The digest is kept when Remember is on; otherwise the field stays zeroed, so the record
        // can fill in the account name but no password.
        EXPECT_EQ(saved.passwordDigest, c.remember ? Sha1("correct horse") : none);
        EXPECT_EQ(saved.autoLoginOff, 1u);
    }
}

TEST_F(LoginPage, ARememberedPasswordStandsAsAPlaceholderUntilTheBoxGetsTheFocus)
{
    {
        CAccountLoginModeDlg page;
        page.RememberBox()->setChecked(true);
        ASSERT_TRUE(LoginOnPage(page, QStringLiteral("alice"), QStringLiteral("correct horse")));
    }
    NewRun();
    CAccountLoginModeDlg page;
    // A new page fills itself from the saved list: the name as it was typed, the Remember tick and
    // the placeholder in the password box.
    EXPECT_EQ(page.AccountBox()->currentText(), QStringLiteral("alice"));
    EXPECT_TRUE(page.HasPlaceholder());
    EXPECT_EQ(page.PasswordBox()->text(), QString::fromLatin1(CAccountLoginModeDlg::kPlaceholder));
    EXPECT_TRUE(page.RememberBox()->isChecked());
    // The saved digest is what goes to the server.
    ASSERT_TRUE(LoginOnPage(page, QStringLiteral("alice"), QString()));
    // No password was typed this time, yet the digest is that of the first login. The
    // placeholder's own text must never be hashed.
    EXPECT_EQ(page.LastInput().passwordDigest, Sha1("correct horse"));

    NewRun();
    CAccountLoginModeDlg next;
    ASSERT_TRUE(next.HasPlaceholder());
    // A hidden widget can't take the focus, so the page is shown first. The focus may arrive
    // later, hence the wait.
    next.show();
    next.PasswordBox()->setFocus();
    ASSERT_TRUE(WaitFor([&] { return !next.HasPlaceholder(); }));
    EXPECT_TRUE(next.PasswordBox()->text().isEmpty()) << "a new password must be typed";
}

TEST_F(LoginPage, WithAutoTheNextStartSignsTheAccountIn)
{
    {
        CAccountLoginModeDlg page;
        // Ticks Auto alone; the record must still show Remember as on, because Auto switches it on
        // as well.
        page.AutoBox()->click();
        ASSERT_TRUE(LoginOnPage(page, QStringLiteral("alice"), QStringLiteral("correct horse")));
    }
    SavedLoginList list;
    list.Load();
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetAt(0)->autoLoginOff, 0u);
    EXPECT_EQ(list.GetAt(0)->rememberOff, 0u);

    NewRun();
    // The fresh run has read the saved record: the session already wants to sign in by itself
    // before the start-up chain sends anything.
    EXPECT_EQ(GetLoginSession().GetAutoLogin(), 1u);
    EXPECT_EQ(GetGlobalCredential().GetMode(), 2);
    // The chain takes two callbacks that this test has no use for. It returns its result directly,
    // so the log and the login state can be read without waiting.
    const StartupChainResult result =
        SignInService::Instance().RunStartupChain([](const std::string &) {}, [] {});
    EXPECT_TRUE(result.reachedEnd);
    const Lines log = s_server->LogLines();
    // Searches the whole log instead of its last line, as the chain may send further requests
    // after the sign-in.
    EXPECT_NE(std::find(log.begin(), log.end(), "request SUSI result 0"), log.end());
    EXPECT_EQ(GetLoginState(), 2);

    CAccountLoginModeDlg page;
    // Restoring Auto from the saved record must lock Remember just as a click on the box does.
    EXPECT_TRUE(page.AutoBox()->isChecked());
    EXPECT_FALSE(page.RememberBox()->isEnabled());
    EXPECT_TRUE(page.HasPlaceholder());
}

} // namespace
