// The sign-up and user information dialogs against quorvane-server on 127.0.0.1: a sign-up with
// the check code read from the server's outbox and a login with the new account; the server's
// texts for a wrong, an expired and a taken sign-up; the check-code countdown stepped by hand
// whatever the request's outcome; a change of e-mail address with its kind-3 code, seen in the
// credential's record and the account panel.
#include "account_dialog_fixture.h"

#include "app/account/user_info_more_modify_dlg.h"
#include "app/account/user_sign_up_dlg.h"
#include "app/user_info_show_dlg.h"
#include "crypto/sha1.h"
#include "outbox_reader.h"
#include "server/messages/sign_in_state.h"
#include "server/signin/sign_in_service.h"
#include "server/signin/user_login.h"
#include "server/signin/user_session.h"
#include "server/wire/session_credential.h"
#include "server_process.h"
#include "sign_in_setup.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <memory>
#include <mutex>

namespace {

// The check code of the newest mail the server wrote to address; empty when there is none.
QString MailedCode(const ServerProcess &server, const QString &address)
{
    // Read this after the request has finished: asked earlier, it may find no mail yet, or an
    // older one whose code is out of date.
    const auto mail = LatestMailTo(server.DataDir(), address.toStdString());
    return mail ? QString::fromStdString(CheckCodeIn(mail->text)) : QString();
}

// One server process serves the whole suite, so accounts and mail left by one test are still there
// for the next. New sign-ups therefore use names of their own (carol, dave, erin, frank, gina),
// while alice is the shared account; a test that changes her leaves her changed.
class AccountServer : public AccountDialogTest
{
protected:
    static void SetUpTestSuite()
    {
        // Assigned before the checks below, so TearDownTestSuite can delete the process even if a
        // failed check ends this function early.
        s_server = new ServerProcess();
        ASSERT_TRUE(s_server->Running());
        ASSERT_TRUE(s_server->AddAccount("alice", "alice@example.org", "correct horse",
                                         "--country 040 --phone 4312345 --company Velmor "
                                         "--address Vienna"));
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        AccountDialogTest::SetUp();
        ASSERT_NE(s_server, nullptr);
        UseServer(*s_server);
    }
    void TearDown() override
    {
        // The session goes offline before the base fixture is torn down, so a login made by one
        // test does not carry over into the next.
        UserSessionManager::Instance().SetOffline();
        AccountDialogTest::TearDown();
    }
    // A fresh run against server: nobody signed in, no server key yet.
    static void UseServer(const ServerProcess &server)
    {
        UserSessionManager::Instance().SetOffline();
        PointSignInAt(server);
        server.ResetClient();
        // Clearing the log last means that the lines a test reads afterwards come from its own
        // requests.
        server.ClearLog();
    }

    // Presses "Get Check Code" and waits for its box; the mailed code.
    QString GetCheckCode(CAccountFormDlg &dlg, const std::function<bool()> &press,
                         const ServerProcess &server, const QString &email)
    {
        int finished = 0;
        // Connected before the press, so the signal cannot be missed however soon the exchange
        // ends.
        const auto c =
            QObject::connect(&dlg, &CAccountFormDlg::exchangeFinished, [&](bool) { ++finished; });
        EXPECT_TRUE(press());
        EXPECT_TRUE(WaitFor([&] { return finished == 1; }));
        // The lambda writes to a local of this function while the dialog lives on, so the
        // connection has to go before the return.
        QObject::disconnect(c);
        return MailedCode(server, email);
    }
    // Presses OK and waits for the sign-up's outcome.
    bool SignUp(CUserSignUpDlg &dlg)
    {
        // Same pattern as GetCheckCode, but the OK path reports through workFinished, whose
        // argument becomes the return value.
        int finished = 0;
        bool success = false;
        const auto c = QObject::connect(&dlg, &CAccountDialog::workFinished, [&](bool ok) {
            ++finished;
            success = ok;
        });
        EXPECT_TRUE(dlg.OnOK());
        EXPECT_TRUE(WaitFor([&] { return finished == 1; }));
        QObject::disconnect(c);
        return success;
    }
    // Logs in directly on the calling thread, without a dialog. The password is hashed here, so
    // callers pass plain text; the callback is empty because no test looks at what it is given.
    static UserLoginResult LogIn(const std::string &name, const std::string &password)
    {
        std::lock_guard lock(SignInLock());
        UserLoginResult r = RunUserLogin({name, false, Sha1Of(password)}, [](const std::string &) {});
        // A refused login leaves the state as it was. The lock is still held here, so another
        // holder of it cannot see a finished login with its state not yet set.
        if (r.code == 0)
            SetLoginState(2);
        return r;
    }

    // Static because the test framework builds a new fixture object for each test; created in
    // SetUpTestSuite and deleted in TearDownTestSuite.
    static ServerProcess *s_server;
};

ServerProcess *AccountServer::s_server = nullptr;

TEST_F(AccountServer, ASignUpWithTheMailedCodeCanLogInAtOnce)
{
    CUserSignUpDlg dlg(RecordingHooks());
    FillSignUpForm(dlg, QStringLiteral("carol"), QStringLiteral("carol@example.org"));
    const QString code = GetCheckCode(
        dlg, [&] { return dlg.OnGetCheckCode(); }, *s_server, QStringLiteral("carol@example.org"));
    // MailedCode gives an empty string when there is no mail, so a missing mail stops the test
    // here and not later as a confusing sign-up failure.
    ASSERT_EQ(code.size(), 6);
    EXPECT_EQ(m_boxes,
              (std::vector<Box>{{"Check code generate successful,please check up your email",
                                 "Get check code"}}));
    // No phone: the record rule lets an account without one sign up and log in.
    dlg.CheckCodeBox()->setText(code);
    // Emptied so that the next comparison sees the sign-up's box alone, without the one from the
    // code request.
    m_boxes.clear();
    EXPECT_TRUE(SignUp(dlg));
    EXPECT_EQ(m_boxes, (std::vector<Box>{{"Sign up successful,you can want to login on",
                                          "Developer member sign up"}}));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The first and last steps are fixed by position, but the two texts are searched for anywhere
    // between, so extra progress texts do not fail the test.
    const std::vector<QString> popup = PopupSteps();
    ASSERT_FALSE(popup.empty());
    EXPECT_EQ(popup.front(), QStringLiteral("show Processing,please wait a moment......"));
    EXPECT_NE(std::find(popup.begin(), popup.end(),
                        QStringLiteral("text System sign in processing......")),
              popup.end());
    EXPECT_NE(std::find(popup.begin(), popup.end(),
                        QStringLiteral("text Developer member sign up successful")),
              popup.end());
    EXPECT_EQ(popup.back(), QStringLiteral("close"));

    // The password must be the one FillSignUpForm enters; if it changes there, change it here and
    // in the refused sign-up test too.
    const UserLoginResult login = LogIn("carol", "Tr0ub4dor");
    ASSERT_EQ(login.code, 0) << login.text;
    const UserRecord user = GetGlobalCredential().GetUserRecord();
    EXPECT_EQ(user.GetName(), "carol");
    EXPECT_EQ(user.GetEmail(), "carol@example.org");
    EXPECT_EQ(user.GetSex(), 1u);
    EXPECT_EQ(user.GetCountry(), "040");
    EXPECT_EQ(user.GetPhone(), "");
    EXPECT_EQ(user.GetAddress(), "1 Main Street");
    // SetUp cleared the log, so these lines belong to this test's code request, sign-up and login.
    // Their order is not checked.
    const std::vector<std::string> log = s_server->LogLines();
    for (const char *line :
         {"request GSCC result 0", "request SUSU result 0", "request SULO result 0"})
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
}

TEST_F(AccountServer, ARefusedSignUpShowsTheServersTextAndKeepsTheInput)
{
    // With a lifetime of 0 a code has expired by the time it is sent back. This needs its own
    // process, since the setting is given at construction and the shared server must go on
    // accepting codes.
    ServerProcess expiring("[Accounts]\nCodeLifetime=0\n");
    ASSERT_TRUE(expiring.Running());
    struct Case
    {
        const char *name;
        const ServerProcess *server;
        const char *account, *email;
        bool wrongCode;
        const char *text;
    };
    const Case cases[] = {
        {"wrong code", s_server, "dave", "dave@example.org", true, "Check code incorrect"},
        {"expired code", &expiring, "erin", "erin@example.org", false,
         "Check code expired, please get a new one"},
        {"taken name", s_server, "alice", "alice2@example.org", false,
         "Developer name already taken"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases alternate between two servers, so the client is pointed at the right one
        // before its dialog asks for a code.
        UseServer(*c.server);
        m_boxes.clear();
        CUserSignUpDlg dlg(RecordingHooks());
        FillSignUpForm(dlg, QString::fromUtf8(c.account), QString::fromUtf8(c.email));
        QString code = GetCheckCode(
            dlg, [&] { return dlg.OnGetCheckCode(); }, *c.server, QString::fromUtf8(c.email));
        ASSERT_EQ(code.size(), 6);
        // Picks a code sure to differ from the mailed one: 000000 becomes 111111, and anything
        // else, such as 482913, becomes 000000.
        if (c.wrongCode)
            code = code == QStringLiteral("000000") ? QStringLiteral("111111")
                                                    : QStringLiteral("000000");
        dlg.CheckCodeBox()->setText(code);
        m_boxes.clear();
        EXPECT_FALSE(SignUp(dlg));
        EXPECT_EQ(m_boxes,
                  (std::vector<Box>{{QString::fromUtf8(c.text), "Developer member sign up"}}));
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.NameBox()->text(), QString::fromUtf8(c.account));
        EXPECT_EQ(dlg.CheckCodeBox()->text(), code);
        // For dave and erin this shows that no account was made. alice does exist, with another
        // password, so here it shows that the refused sign-up did not replace hers.
        EXPECT_NE(LogIn(c.account, "Tr0ub4dor").code, 0);
    }
    // The second server ends with this test, so the client is turned back to the shared one first.
    UseServer(*s_server);
}

TEST_F(AccountServer, TheCountdownRunsSixtySecondsWhateverTheOutcomeThenRestoresTheFields)
{
    struct Case
    {
        const char *name;
        const char *email;
        const char *box; // the request's outcome
    };
    // The server refuses an address holding "|", which passes the dialog's form test.
    for (const Case &c : {Case{"mailed", "frank@example.org",
                               "Check code generate successful,please check up your email"},
                          Case{"refused", "fr|nk@example.org", "Email format incorrect"}}) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        CUserSignUpDlg dlg(RecordingHooks());
        FillSignUpForm(dlg, QStringLiteral("frank"), QString::fromUtf8(c.email));
        EXPECT_EQ(dlg.CountdownTimer()->interval(), 1000);
        // The test steps the timer itself.
        dlg.CountdownTimer()->setInterval(24 * 3600 * 1000);
        // Just the wait for the outcome matters here; the returned code is dropped.
        GetCheckCode(
            dlg, [&] { return dlg.OnGetCheckCode(); }, *s_server, "");
        EXPECT_EQ(m_boxes, (std::vector<Box>{{QString::fromUtf8(c.box), "Get check code"}}));
        EXPECT_TRUE(dlg.CountdownTimer()->isActive());
        EXPECT_FALSE(dlg.CheckCodeButton()->isEnabled());
        // Typed during the countdown, put back to the values taken at the press when it ends.
        dlg.NameBox()->setText(QStringLiteral("typed later"));
        dlg.PhoneBox()->setText(QStringLiteral("999"));
        // The first tick shows "60 s", not "59 s", and the sixtieth shows "1 s".
        for (int second = 60; second >= 1; --second) {
            dlg.OnCountdownTick();
            EXPECT_EQ(dlg.CheckCodeButton()->text(), QString::number(second) + " s");
            EXPECT_FALSE(dlg.CheckCodeButton()->isEnabled());
        }
        // Later typing survives while the countdown runs; the sixty-first tick below ends it and
        // puts the old values back.
        EXPECT_EQ(dlg.NameBox()->text(), QStringLiteral("typed later"));
        dlg.OnCountdownTick();
        EXPECT_EQ(dlg.CheckCodeButton()->text(), QStringLiteral("Get Check Code"));
        EXPECT_TRUE(dlg.CheckCodeButton()->isEnabled());
        EXPECT_FALSE(dlg.CountdownTimer()->isActive());
        EXPECT_EQ(dlg.NameBox()->text(), QStringLiteral("frank"));
        // The phone was empty at the press, so "999" gives way to an empty text: empty fields are
        // restored as well.
        EXPECT_EQ(dlg.PhoneBox()->text(), QString());
        EXPECT_EQ(dlg.EmailBox()->text(), QString::fromUtf8(c.email));
    }
}

TEST_F(AccountServer, ClosingWhileACodeIsAskedForWaitsForTheWorkerAndDropsItsResult)
{
    std::mutex gate;
    // Locked by the test's thread, which must also be the one to unlock it, as a std::mutex
    // requires.
    gate.lock();
    AccountHooks hooks;
    // The worker holds at the busy popup until the dialog is closing.
    hooks.busyPopup.show = [&](const QString &) {
        // Taking the lock and giving it straight back is just a wait: the worker passes once the
        // test has let go.
        gate.lock();
        gate.unlock();
    };
    // Declared outside the block, like the gate and the hooks, because the dialog and its worker
    // refer to them until the dialog is destroyed.
    bool finished = false;
    {
        CUserSignUpDlg dlg(hooks);
        QObject::connect(&dlg, &CAccountFormDlg::exchangeFinished, [&] { finished = true; });
        dlg.EmailBox()->setText(QStringLiteral("gina@example.org"));
        ASSERT_TRUE(dlg.OnGetCheckCode());
        EXPECT_TRUE(dlg.IsExchanging());
        // The timer fires in this thread's event loop, so reject() has to keep handling events
        // while it waits. If it simply blocked, the gate would stay shut and both threads would
        // hang.
        QTimer::singleShot(50, [&] { gate.unlock(); });
        dlg.reject();
        EXPECT_FALSE(dlg.IsExchanging());
        // Gives a result still queued for the living dialog its chance to arrive; the second call
        // does the same after the dialog is gone.
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(finished);
    EXPECT_TRUE(m_boxes.empty());
    // The request itself went through: the code was mailed.
    EXPECT_EQ(MailedCode(*s_server, QStringLiteral("gina@example.org")).size(), 6);
}

TEST_F(AccountServer, ANewAddressWithItsKindThreeCodeChangesTheRecordAndThePanel)
{
    // Login comes before the dialog is built, because its fields start from the signed-in user's
    // record.
    ASSERT_EQ(LogIn("alice", "correct horse").code, 0);
    int refreshed = 0;
    AccountHooks hooks = RecordingHooks();
    hooks.refreshLoginViews = [&] { ++refreshed; };
    CUserInforMoreModifyDlg dlg(hooks);
    EXPECT_EQ(dlg.EmailBox()->text(), QStringLiteral("alice@example.org"));
    EXPECT_FALSE(dlg.ModifyButton()->isEnabled());

    dlg.EmailBox()->setText(QStringLiteral("alice@example.net"));
    dlg.PhoneBox()->setText(QStringLiteral("12345"));
    // The changed address is what brings up the check code box; the address-only change at the end
    // goes through without a code.
    EXPECT_FALSE(dlg.CheckCodeBox()->isHidden());
    EXPECT_TRUE(dlg.ModifyButton()->isEnabled());
    const QString code = GetCheckCode(
        dlg, [&] { return dlg.OnGetCheckCode(); }, *s_server, QStringLiteral("alice@example.net"));
    ASSERT_EQ(code.size(), 6);
    EXPECT_EQ(m_boxes, (std::vector<Box>{{"Check code generate successful", "Get check code"}}));

    // Run three times on the same dialog, so the counter starts afresh and the connection is
    // removed on each run.
    const auto modify = [&] {
        int finished = 0;
        bool success = false;
        const auto c = QObject::connect(&dlg, &CAccountFormDlg::exchangeFinished, [&](bool ok) {
            ++finished;
            success = ok;
        });
        EXPECT_TRUE(dlg.OnModify());
        EXPECT_TRUE(WaitFor([&] { return finished == 1; }));
        QObject::disconnect(c);
        return success;
    };
    // A wrong code changes nothing.
    dlg.CheckCodeBox()->setText(code == QStringLiteral("000000") ? QStringLiteral("111111")
                                                                 : QStringLiteral("000000"));
    m_boxes.clear();
    EXPECT_FALSE(modify());
    EXPECT_EQ(m_boxes, (std::vector<Box>{{"Check code incorrect", "Modify User Info Data"}}));
    EXPECT_EQ(GetGlobalCredential().GetUserRecord().GetEmail(), "alice@example.org");
    EXPECT_EQ(refreshed, 0);

    // The earlier wrong try has not used up the mailed code, so no new one is requested.
    dlg.CheckCodeBox()->setText(code);
    m_boxes.clear();
    EXPECT_TRUE(modify());
    EXPECT_EQ(m_boxes, (std::vector<Box>{{"Modify successful", "Modify User Info Data"}}));
    const UserRecord stored = GetGlobalCredential().GetUserRecord();
    EXPECT_EQ(stored.GetName(), "alice");
    EXPECT_EQ(stored.GetEmail(), "alice@example.net");
    EXPECT_EQ(stored.GetPhone(), "12345");
    // The country was not edited and must come through the change intact.
    EXPECT_EQ(stored.GetCountry(), "040");
    EXPECT_EQ(dlg.Record().GetEmail(), "alice@example.net");
    // The stored record is now the one compared against, so nothing differs any more and the
    // button and code box go back to their first state.
    EXPECT_FALSE(dlg.ModifyButton()->isEnabled());
    EXPECT_TRUE(dlg.CheckCodeBox()->isHidden());
    EXPECT_EQ(refreshed, 1);
    CUserInfoShowDlg panel{AccountHooks{}};
    panel.Fill();
    // The five letters of "alice" keep the first and last with three stars between; the five-digit
    // phone is masked the same way.
    EXPECT_EQ(panel.Box(CUserInfoShowDlg::Email)->text(), QStringLiteral("a***e@example.net"));
    EXPECT_EQ(panel.Box(CUserInfoShowDlg::Phone)->text(), QStringLiteral("1***5"));

    // The next change compares against the stored record and needs no code.
    dlg.AddressBox()->setText(QStringLiteral("Graz"));
    EXPECT_TRUE(dlg.ModifyButton()->isEnabled());
    m_boxes.clear();
    EXPECT_TRUE(modify());
    EXPECT_EQ(GetGlobalCredential().GetUserRecord().GetAddress(), "Graz");
    // A fresh login gets the changed record from the server.
    ASSERT_EQ(LogIn("alice", "correct horse").code, 0);
    // Logging in again rules out a change made just in the client's copy.
    EXPECT_EQ(GetGlobalCredential().GetUserRecord().GetEmail(), "alice@example.net");
    EXPECT_EQ(GetGlobalCredential().GetUserRecord().GetAddress(), "Graz");
}

} // namespace
