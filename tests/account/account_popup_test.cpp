// The account popup, its panels and the password and recovery dialogs, offscreen against
// quorvane-server on 127.0.0.1: the popup switching panels by the login state (login, the masked
// account panel, Logout), the links and their hooks, the dialogs' input checks in their order, a
// password change that logs this installation out, a refused change, the reset and the retrieval,
// and a dialog closed while its worker runs.
#include "account_dialog_fixture.h"
#include "app_fixture.h"

#include "app/account/user_sign_up_dlg.h"
#include "app/account_login_mode_dlg.h"
#include "app/user_forget_dlg.h"
#include "app/user_info_dlg.h"
#include "app/user_info_show_dlg.h"
#include "app/user_password_modify_dlg.h"
#include "app/visitor_show_dlg.h"
#include "controls/dorn_com_box.h"
#include "controls/hyper_link_static.h"
#include "crypto/sha1.h"
#include "server/messages/sign_in_state.h"
#include "server/session/login_session.h"
#include "server/signin/user_login.h"
#include "server/signin/user_session.h"
#include "server/wire/session_credential.h"

#include "outbox_reader.h"
#include "server_process.h"
#include "sign_in_setup.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace {

using Lines = std::vector<std::string>;

// Compares whole lines, so a request that ended with another result does not match "request SSI
// result 0". The position in the log plays no part.
bool HasLine(const Lines &lines, const std::string &line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Removes the folder with the mails in it; a folder that does not exist is no error for
// remove_all. Without this, mails of an earlier case would be counted with those of the next.
void EmptyOutbox(const ServerProcess &server)
{
    std::filesystem::remove_all(server.DataDir() + "/outbox");
}

// The program on another machine: tests/account/second_installation.cpp in a process of its own,
// logged in to the account with its line on; its report lines are read in order.
class SecondInstallation
{
public:
    SecondInstallation(const ServerProcess &server, const std::string &name,
                       const std::string &password)
    {
        const std::string command = std::string("'") + QUORVANE_SECOND_INSTALLATION + "' " +
                                    std::to_string(server.Port()) + " " +
                                    std::to_string(server.UserPort()) + " '" +
                                    server.ClientKeyFile() + "' '" + name + "' '" + password + "'";
        // popen returns without waiting for the login, so a caller first reads the line "online"
        // before it relies on the second installation being there.
        m_pipe = ::popen(command.c_str(), "r");
    }
    ~SecondInstallation() { Wait(); }
    // The next report line without its line end; empty once the process has ended.
    std::string ReadLine()
    {
        // fgets blocks until a line or the end of the output comes, so a read also waits for the
        // other process. A line longer than 511 characters would come back in pieces.
        char buffer[512];
        if (!m_pipe || !std::fgets(buffer, sizeof(buffer), m_pipe))
            return {};
        std::string line = buffer;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        return line;
    }
    // Its exit status (-1 when it could not be started).
    int Wait()
    {
        // A second call returns the kept status, so the destructor may follow a test that has
        // already waited.
        if (!m_pipe)
            return m_status;
        // pclose waits until the process has ended, so calling this while the process still waits
        // for something blocks the test. A plain exit with code 0 gives 0.
        m_status = ::pclose(m_pipe);
        m_pipe = nullptr;
        return m_status;
    }

private:
    FILE *m_pipe = nullptr;
    int m_status = -1;
};

// The two guide texts the suite's server sends with its system sign-in answer.
const QString kServerGuideCn = QStringLiteral("https://cn.guide.invalid/start");
// The top-level domain "invalid" is reserved and never resolves, so these addresses lead nowhere.
const QString kServerGuideEn = QStringLiteral("https://en.guide.invalid/start");

// One server process serves the whole suite, so accounts and their passwords outlive a single
// test. The tests that change a password for good therefore add an account of their own, bob and
// carol. Tests after the reset case in the guide test still log alice in with "correct horse", so
// a reset alone must leave her old password working.
class AccountPopup : public AppFrameTest
{
protected:
    static void SetUpTestSuite()
    {
        // The Chinese address comes before the bar and the English one after it, the same order in
        // which GuideAddresses returns them.
        s_server = new ServerProcess("[SignIn]\nTexts=" + kServerGuideCn.toStdString() + "|" +
                                     kServerGuideEn.toStdString() + "\n");
        ASSERT_TRUE(s_server->Running());
        // The account panel test expects these very values in their shown form: the phone becomes
        // "139****5678" and country 156 becomes the text for China.
        ASSERT_TRUE(s_server->AddAccount("alice", "alice01@example.org", "correct horse",
                                         "--phone 13912345678 --country 156 --company VELMOR"));
    }
    static void TearDownTestSuite()
    {
        // The pointer is cleared too, because SetUp takes a pointer that is not null for a server
        // that exists.
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        AppFrameTest::SetUp();
        ASSERT_NE(s_server, nullptr);
        NewRun();
    }
    // A fresh start: nobody signed in, the stored session installed, an empty server log.
    static void NewRun() { StartFreshRun(*s_server); }
    // Starts the program and opens its account popup with command 32858.
    void OpenProgramsPopup(CUserInfoDlg *&popup)
    {
        // A failed ASSERT leaves only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE; otherwise they would go on with a null popup. NewRun is
        // repeated after StartApp so that the test begins signed out and with an empty log even if
        // the start touched either.
        ASSERT_NO_FATAL_FAILURE(StartApp());
        NewRun();
        m_frame->show();
        m_frame->ActionById(32858)->trigger();
        popup = m_frame->UserInfoPopup();
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); }));
    }
    // A registered user's login without a window; true when it succeeded.
    static bool LogIn(const std::string &name, const std::string &password)
    {
        UserLoginInput input;
        input.account = name;
        // The login takes the SHA-1 digest, not the password itself.
        input.passwordDigest = Sha1Of(password);
        // The lock is held from clearing the keys until the login state is set, so no other
        // sign-in that takes it can slip in between and leave a state that belongs to a different
        // login.
        std::lock_guard lock(SignInLock());
        GetLoginSession().ClearKeys();
        const bool ok = RunUserLogin(input, [](const std::string &) {}).code == 0;
        // State 2 is a registered user and 0 is nobody; a visitor has state 1.
        SetLoginState(ok ? 2 : 0);
        return ok;
    }
    // Runs a dialog's start function and waits for its worker's outcome; false when the input
    // was refused or no outcome came.
    bool RunToOutcome(CAccountDialog &dialog, const std::function<bool()> &start, bool &success)
    {
        int finished = 0;
        // Connected before the start, so that a quick outcome is not missed. The success flag is
        // written only here: a caller sets it to the opposite of what it expects, and a missing
        // outcome then cannot look like the expected one.
        const QMetaObject::Connection c =
            QObject::connect(&dialog, &CAccountDialog::workFinished, [&](bool ok) {
                ++finished;
                success = ok;
            });
        const bool started = start();
        // A refused input starts no worker, so there is nothing to wait for and the result is
        // false at once.
        const bool done = started && WaitFor([&] { return finished == 1; });
        // The slot refers to local variables, so it has to go before the function returns; an
        // outcome after a timeout would otherwise write to variables that no longer exist.
        QObject::disconnect(c);
        return done;
    }
    // Answers the next modal dialog that opens with answer(dialog) from inside its event loop.
    template <typename Dialog> static void OnNextModal(std::function<void(Dialog &)> answer)
    {
        // A modal dialog holds its caller until it closes, so the answer has to be arranged before
        // the dialog is opened. The timer keeps firing inside the dialog's own event loop and
        // looks every 10 ms; a modal widget of another type is passed over and the search goes on.
        auto *timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, answer] {
            auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Stopped before answering, because the answer may run an event loop of its own, as
            // RunToOutcome does, and the timer would then answer the same dialog again. It is
            // deleted later since this code still runs inside its signal.
            timer->stop();
            timer->deleteLater();
            answer(*dialog);
        });
        timer->start();
    }
    bool Shown(const QString &text) const
    {
        return std::find(m_boxes.begin(), m_boxes.end(), text) != m_boxes.end();
    }

    // The program's Chinese and English guide addresses (what Guide Online opens).
    QStringList GuideAddresses() const
    {
        return {m_app->m_strGuideUrlCn, m_app->m_strGuideUrlEn};
    }

    static ServerProcess *s_server;
};

ServerProcess *AccountPopup::s_server = nullptr;

TEST_F(AccountPopup, TheGuideTakesTheServersTextsFromTheSystemSignInOfALoginASignUpOrARecovery)
{
    // A login, a sign-up the server refuses after the system sign-in, and a password reset, each
    // opened as the user opens it: the first system sign-in of the run (the window's, or the
    // heartbeat's visitor sign-in when it came first) brings the server's texts.
    struct Case
    {
        const char *name;
        std::function<void(CUserInfoDlg &)> run;
    };
    const Case cases[] = {
        {"login page",
         [this](CUserInfoDlg &popup) {
             EXPECT_TRUE(LoginOnPage(*popup.VisitorPanel()->LoginPage(), QStringLiteral("alice"),
                                     QStringLiteral("correct horse")));
         }},
        {"refused sign-up",
         [this](CUserInfoDlg &popup) {
             // Starts as false, so a dialog that never opens fails the case as well.
             bool refused = false;
             OnNextModal<CUserSignUpDlg>([&](CUserSignUpDlg &dialog) {
                 // No check code was asked for here, so "000000" satisfies the dialog's own input
                 // checks, and it is the server that turns the sign-up down.
                 FillSignUpForm(dialog, QStringLiteral("frank"),
                                QStringLiteral("frank@example.org"), QStringLiteral("000000"));
                 bool success = true;
                 refused = RunToOutcome(
                               dialog, [&] { return dialog.OnOK(); }, success) &&
                           !success;
                 // The refused dialog stays open, and the click on the link would not return
                 // without this. The password reset below needs no such call, because a success
                 // closes its dialog.
                 dialog.reject();
             });
             popup.VisitorPanel()->SignUpLink()->OnClick();
             EXPECT_TRUE(refused);
         }},
        {"password reset",
         [this](CUserInfoDlg &popup) {
             bool reset = false;
             OnNextModal<CUserForgetDlg>([&](CUserForgetDlg &dialog) {
                 dialog.EntryBox()->setText(QStringLiteral("alice"));
                 bool success = false;
                 reset = RunToOutcome(
                             dialog, [&] { return dialog.OnOk(); }, success) &&
                         success;
             });
             popup.VisitorPanel()->LoginPage()->ForgetLink()->OnClick();
             EXPECT_TRUE(reset);
         }},
    };
    const QString builtIn = QString::fromLatin1(CQuorvaneApp::kDefaultGuideUrl);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CUserInfoDlg *popup = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenProgramsPopup(popup));
        // Each case starts the program anew, and this makes sure that the addresses are back at
        // the built-in one; otherwise the texts from the case before would make the next one pass
        // without a sign-in.
        ASSERT_EQ(GuideAddresses(), (QStringList{builtIn, builtIn})) << "no sign-in yet";
        c.run(*popup);
        EXPECT_TRUE(HasLine(s_server->LogLines(), "request SSI result 0"));
        // The addresses are waited for rather than read once, so they may also be set some time
        // after the outcome of the login, sign-up or reset.
        EXPECT_TRUE(WaitFor([&] {
            return GuideAddresses() == QStringList{kServerGuideCn, kServerGuideEn};
        }));
    }
}

TEST_F(AccountPopup, SignInShowsTheVisitorPanelThenTheMaskedAccountPanelAndLogoutGoesBack)
{
    CUserInfoDlg *popup = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenProgramsPopup(popup));
    EXPECT_EQ(popup->TitleStatic()->text(), QStringLiteral("  Developer Center"));
    ASSERT_EQ(popup->Panels()->currentWidget(), popup->VisitorPanel());
    CAccountLoginModeDlg *page = popup->VisitorPanel()->LoginPage();
    EXPECT_TRUE(page->isVisibleTo(popup));
    EXPECT_EQ(popup->VisitorPanel()->LoginModeLink()->text(), QStringLiteral("WeChat"));

    ASSERT_TRUE(LoginOnPage(*page, QStringLiteral("alice"), QStringLiteral("correct horse")));
    ASSERT_TRUE(WaitFor([&] { return popup->Panels()->currentWidget() == popup->AccountPanel(); }));
    const CUserInfoShowDlg *panel = popup->AccountPanel();
    // The e-mail keeps its first letter and the last two characters before the at sign, so
    // "alice01" shows as "a****01". The phone keeps three digits in front and four at the end. The
    // account was added without a sex and shows as "Boy".
    const std::pair<CUserInfoShowDlg::Field, const char *> shown[] = {
        {CUserInfoShowDlg::Email, "a****01@example.org"},
        {CUserInfoShowDlg::Phone, "139****5678"},
        {CUserInfoShowDlg::Name, "alice"},
        {CUserInfoShowDlg::Company, "VELMOR"},
        {CUserInfoShowDlg::Sex, "Boy"},
        {CUserInfoShowDlg::CountryArea, "China,the People's Republic of China"},
    };
    for (const auto &[field, text] : shown)
        EXPECT_EQ(panel->Box(field)->text(), QString::fromUtf8(text)) << text;

    // Emptied here, so the SULOF line found below can only come from the Logout button.
    s_server->ClearLog();
    panel->LogoutButton()->click();
    ASSERT_TRUE(WaitFor([&] { return popup->Panels()->currentWidget() == popup->VisitorPanel(); }));
    // (The heartbeat may have signed a visitor in since.)
    EXPECT_NE(GetLoginState(), 2);
    EXPECT_TRUE(WaitFor([&] { return HasLine(s_server->LogLines(), "request SULOF result 0"); }));
    // Hidden meanwhile, the account panel keeps what it showed last.
    EXPECT_EQ(panel->Box(CUserInfoShowDlg::Name)->text(), QStringLiteral("alice"));

    popup->CloseMark()->click();
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(AccountPopup, ThePopupComesBackInItsPlaceAfterABoxOfItsPanelsWithThePanelOfTheLoginState)
{
    CUserInfoDlg *popup = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenProgramsPopup(popup));
    const auto *bar = m_frame->findChild<QToolBar *>(QStringLiteral("Account"));
    ASSERT_NE(bar, nullptr);
    // The popup hangs under the Account toolbar: its top left corner is the bar's bottom left
    // corner in screen coordinates.
    const QPoint place = bar->mapToGlobal(QPoint(0, bar->height()));
    ASSERT_EQ(popup->pos(), place);
    CAccountLoginModeDlg *page = popup->VisitorPanel()->LoginPage();

    // The boxes are real modal ones, as the program shows them, answered once they are up.
    struct Shown
    {
        QString text;
        bool popupUp;
    };
    std::vector<Shown> shown;
    // A real box has to run here, because its modality is what closes the popup; a handler that
    // merely noted the text would leave the popup open and prove nothing about its return.
    msgbox::SetHandler([&](const msgbox::Request &r) {
        QMessageBox box(QMessageBox::NoIcon, r.caption, r.text, r.buttons, r.parent);
        // The timer fires only once exec has started its event loop, so the popup is looked at
        // while the box is up. Accepting the box then ends exec, which would otherwise wait for a
        // user.
        QTimer::singleShot(0, &box, [&] {
            shown.push_back({r.text, popup->isVisible()});
            box.accept();
        });
        box.exec();
        return QMessageBox::Ok;
    });

    struct Case
    {
        const char *name;
        std::function<void()> act;
        const char *box;
        bool accountPanel;
    };
    // The order of the rows matters: the login comes last because it leaves the visitor panel,
    // which the other rows need. The refused login before it also shows that the popup returns
    // with the visitor panel.
    const Case cases[] = {
        {"a refused input",
         [&] {
             page->AccountBox()->setEditText(QString());
             EXPECT_FALSE(page->OnLogin());
         },
         "Please input user name or email", false},
        {"the login-mode link", [&] { popup->VisitorPanel()->LoginModeLink()->OnClick(); },
         "This version not support!", false},
        {"a refused login",
         [&] {
             EXPECT_FALSE(LoginOnPage(*page, QStringLiteral("alice"), QStringLiteral("wrong")));
         },
         "Login failed", false},
        {"a login",
         [&] {
             EXPECT_TRUE(
                 LoginOnPage(*page, QStringLiteral("alice"), QStringLiteral("correct horse")));
         },
         "Login On Successful", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        c.act();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, QString::fromLatin1(c.box));
        EXPECT_FALSE(shown[0].popupUp) << "a modal box closes the popup";
        QWidget *panel =
            c.accountPanel ? static_cast<QWidget *>(popup->AccountPanel()) : popup->VisitorPanel();
        // Both conditions are tested together, since the popup may already be visible again while
        // the old panel is still in front.
        EXPECT_TRUE(WaitFor(
            [&] { return popup->isVisible() && popup->Panels()->currentWidget() == panel; }));
        EXPECT_EQ(popup->pos(), place);
    }
    // A refused login leaves the account typed, for the password to be typed again.
    EXPECT_EQ(page->AccountBox()->currentText(), QStringLiteral("alice"));
    EXPECT_EQ(popup->AccountPanel()->Box(CUserInfoShowDlg::Name)->text(), QStringLiteral("alice"));
}

TEST_F(AccountPopup, TheLinksOpenTheirDialogsOverTheFrameAndTheModeLinkRefusesWeChat)
{
    QWidget owner;
    std::vector<std::pair<std::string, QWidget *>> opened;
    // The hooks just note their call and the parent they were given. The logoff hook has no
    // parent, so a null pointer is noted for it, and the comparison below then fixes the order,
    // the parents and that each hook ran once.
    AccountHooks hooks;
    hooks.signUp = [&](QWidget *parent) { opened.emplace_back("signUp", parent); };
    hooks.modifyInfo = [&](QWidget *parent) { opened.emplace_back("modifyInfo", parent); };
    hooks.logoff = [&] { opened.emplace_back("logoff", nullptr); };
    CUserInfoDlg popup(hooks, &owner);
    popup.VisitorPanel()->SignUpLink()->OnClick();
    popup.AccountPanel()->ModifyLink()->OnClick();
    popup.AccountPanel()->LogoutButton()->click();
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, QWidget *>>{
                          {"signUp", &owner}, {"modifyInfo", &owner}, {"logoff", nullptr}}));

    popup.VisitorPanel()->LoginModeLink()->OnClick();
    EXPECT_EQ(m_boxes, std::vector<QString>{QStringLiteral("This version not support!")});
    // Asked relative to the visitor panel, because this popup is never shown and isVisible would
    // be false in any case.
    EXPECT_TRUE(popup.VisitorPanel()->LoginPage()->isVisibleTo(popup.VisitorPanel()));
}

TEST_F(AccountPopup, ForgetOnTheLoginPageHidesThePopupAndOpensTheRecoveryDialog)
{
    QWidget owner;
    owner.show();
    CUserInfoDlg popup(AccountHooks{}, &owner);
    popup.show();
    bool hiddenWhenOpen = false;
    QString title;
    OnNextModal<CUserForgetDlg>([&](CUserForgetDlg &dialog) {
        // Read from inside the open dialog, since after the click returns it could no longer be
        // told whether the popup was hidden during the dialog or only afterwards.
        hiddenWhenOpen = !popup.isVisible();
        title = dialog.TitleStatic()->text();
        EXPECT_EQ(dialog.parentWidget(), &owner);
        dialog.reject();
    });
    popup.VisitorPanel()->LoginPage()->ForgetLink()->OnClick();
    EXPECT_TRUE(hiddenWhenOpen);
    EXPECT_EQ(title, QStringLiteral("Retrieve & Reset"));
}

TEST_F(AccountPopup, PasswordChangeRefusesItsInputInOrderAndSendsNothing)
{
    struct Case
    {
        const char *oldPassword, *newPassword, *confirmation, *box;
    };
    // The boxes are checked for being filled in from top to bottom, and only then are the two new
    // passwords compared. The last three rows try a longer confirmation, a shorter one and one
    // that differs by case, so comparing a common beginning or ignoring case would not pass.
    for (const Case &c : {
             Case{"", "", "", "Please input old password"},
             Case{"old", "", "new", "Please input new password"},
             Case{"old", "new", "", "Please input password confirmation"},
             Case{"old", "new", "new1", "Password confirmation is different from new password "},
             Case{"old", "new1", "new", "Password confirmation is different from new password "},
             Case{"old", "newer", "newEr", "Password confirmation is different from new password "},
         }) {
        SCOPED_TRACE(std::string(c.oldPassword) + "/" + c.newPassword + "/" + c.confirmation);
        m_boxes.clear();
        CUserPasswordModifyDlg dialog(AccountHooks{});
        dialog.OldPasswordBox()->setText(QString::fromLatin1(c.oldPassword));
        dialog.NewPasswordBox()->setText(QString::fromLatin1(c.newPassword));
        dialog.ConfirmationBox()->setText(QString::fromLatin1(c.confirmation));
        EXPECT_FALSE(dialog.OnModify());
        EXPECT_EQ(m_boxes, std::vector<QString>{QString::fromLatin1(c.box)});
        EXPECT_FALSE(dialog.IsWorking());
    }
    // Read once after all rows: none of the refused inputs may have reached the server.
    EXPECT_TRUE(s_server->LogLines().empty());
}

TEST_F(AccountPopup, PasswordBoxesTakeTwentyCharactersAndEnterStartsNothing)
{
    CUserPasswordModifyDlg dialog(AccountHooks{});
    dialog.show();
    for (QLineEdit *box :
         {dialog.OldPasswordBox(), dialog.NewPasswordBox(), dialog.ConfirmationBox()}) {
        // Of the 26 letters typed, the first 20 stay, so the text ends with "t".
        QTest::keyClicks(box, QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
        EXPECT_EQ(box->text(), QStringLiteral("abcdefghijklmnopqrst"));
        EXPECT_EQ(box->echoMode(), QLineEdit::Password);
    }
    // In a Qt dialog, Return normally presses the default button. Here it must neither close the
    // dialog nor start the change nor bring up a message.
    QTest::keyClick(dialog.ConfirmationBox(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.IsWorking());
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(AccountPopup, APasswordChangeLogsThisInstallationOutAndTheNewPasswordLogsIn)
{
    ASSERT_TRUE(s_server->AddAccount("bob", "bob@example.org", "old secret"));
    CUserInfoDlg *popup = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenProgramsPopup(popup));
    ASSERT_TRUE(LoginOnPage(*popup->VisitorPanel()->LoginPage(), QStringLiteral("bob"),
                            QStringLiteral("old secret")));
    ASSERT_TRUE(WaitFor([&] { return popup->Panels()->currentWidget() == popup->AccountPanel(); }));
    // The login has shown a box of its own, and the list is compared as a whole further down.
    m_boxes.clear();
    s_server->ClearLog();
    // The same account logged in on a second installation, with its line on.
    SecondInstallation second(*s_server, "bob", "old secret");
    // Waits until the second installation is logged in. Without this the password could change
    // first, and no notice would reach it.
    ASSERT_EQ(second.ReadLine(), "online");

    bool hiddenWhenOpen = false;
    OnNextModal<CUserPasswordModifyDlg>([&](CUserPasswordModifyDlg &dialog) {
        hiddenWhenOpen = !popup->isVisible();
        EXPECT_EQ(dialog.TitleStatic()->text(), QStringLiteral("Password Modify"));
        dialog.OldPasswordBox()->setText(QStringLiteral("old secret"));
        dialog.NewPasswordBox()->setText(QStringLiteral("new secret"));
        dialog.ConfirmationBox()->setText(QStringLiteral("new secret"));
        // A refused change would leave the dialog open: close it so the test goes on.
        QObject::connect(&dialog, &CAccountDialog::workFinished, &dialog, [&dialog](bool ok) {
            if (!ok)
                dialog.reject();
        });
        // Returns as soon as the worker has started. The outcome arrives in the dialog's own event
        // loop, where a success closes the dialog and lets the click on the link return.
        EXPECT_TRUE(dialog.OnModify());
    });
    popup->AccountPanel()->PasswordLink()->OnClick(); // returns once the dialog has closed
    EXPECT_TRUE(hiddenWhenOpen);
    EXPECT_EQ(m_boxes,
              std::vector<QString>{QStringLiteral("Modify successful,Please login on afresh")});
    EXPECT_TRUE(HasLine(s_server->LogLines(), "request SUPM result 0"));
    const std::string notice = second.ReadLine();
    // Searching backwards from position 0 can only match at the very start, so this tests for the
    // prefix "SULOFN ". The prefix has 7 characters, so a longer line carries more text after it.
    EXPECT_EQ(notice.rfind("SULOFN ", 0), 0u) << notice;
    EXPECT_GT(notice.size(), 7u) << "the notice carries the server's reason";
    EXPECT_EQ(second.Wait(), 0);
    // Only state 2 is ruled out, since a heartbeat may already have signed the visitor in.
    EXPECT_NE(GetLoginState(), 2);
    EXPECT_NE(GetGlobalCredential().GetMode(), 2) << "the visitor identity is installed again";
    // The ended login's line is not pinged on: the next heartbeat signs the visitor in.
    EXPECT_TRUE(WaitFor([] { return GetLoginState() == 1; }));
    popup->show();
    EXPECT_TRUE(WaitFor([&] { return popup->Panels()->currentWidget() == popup->VisitorPanel(); }));

    // Both logins below start without the earlier session, so their results depend on the
    // passwords alone.
    NewRun();
    EXPECT_FALSE(LogIn("bob", "old secret"));
    EXPECT_TRUE(LogIn("bob", "new secret"));
}

TEST_F(AccountPopup, ARefusedPasswordChangeShowsTheServersTextAndTheDialogStaysOpen)
{
    ASSERT_TRUE(s_server->AddAccount("carol", "carol@example.org", "carol's"));
    ASSERT_TRUE(LogIn("carol", "carol's"));
    int resets = 0;
    AccountHooks hooks;
    hooks.resetToLoggedOut = [&] { ++resets; };
    CUserPasswordModifyDlg dialog(hooks);
    dialog.show();
    // Just the old password is wrong. The two new ones agree, so the dialog's own checks pass and
    // the refusal has to come from the server.
    dialog.OldPasswordBox()->setText(QStringLiteral("not carol's"));
    dialog.NewPasswordBox()->setText(QStringLiteral("x"));
    dialog.ConfirmationBox()->setText(QStringLiteral("x"));
    bool success = true;
    ASSERT_TRUE(RunToOutcome(
        dialog, [&] { return dialog.OnModify(); }, success));
    EXPECT_FALSE(success);
    EXPECT_FALSE(dialog.ErrorText().isEmpty());
    EXPECT_EQ(m_boxes, std::vector<QString>{dialog.ErrorText()});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.OldPasswordBox()->text(), QStringLiteral("not carol's"));
    EXPECT_TRUE(dialog.ModifyButton()->isEnabled());
    // The hook that returns the program to the logged-out state must not run after a refusal, and
    // the login of carol stays as it was.
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(GetLoginState(), 2);
    NewRun();
    // The old password still logs in, which shows that the refused change altered nothing on the
    // server.
    EXPECT_TRUE(LogIn("carol", "carol's"));
}

TEST_F(AccountPopup, RecoveryChecksTheEntryOfItsModeAndSendsNothingWhenRefused)
{
    struct Case
    {
        bool retrieval;
        const char *entry, *box, *label;
    };
    for (const Case &c : {
             Case{false, "", "Please input your developer name", "Name :"},
             Case{true, "", "Email format incorrect", "Email :"},
             Case{true, "alice", "Email format incorrect", "Email :"},
             Case{true, "@example.org", "Email format incorrect", "Email :"},
             Case{true, "alice@", "Email format incorrect", "Email :"},
         }) {
        SCOPED_TRACE(c.entry);
        m_boxes.clear();
        CUserForgetDlg dialog(AccountHooks{});
        // The dialog opens in password mode. A lost password is asked for by name and a lost name
        // by e-mail, so the label and the check of the entry both change with the radio button.
        EXPECT_TRUE(dialog.PasswordRadio()->isChecked());
        EXPECT_EQ(dialog.EntryLabel()->text(), QStringLiteral("Name :"));
        (c.retrieval ? dialog.NameRadio() : dialog.PasswordRadio())->click();
        EXPECT_EQ(dialog.EntryLabel()->text(), QString::fromLatin1(c.label));
        dialog.EntryBox()->setText(QString::fromLatin1(c.entry));
        EXPECT_FALSE(dialog.OnOk());
        EXPECT_EQ(m_boxes, std::vector<QString>{QString::fromLatin1(c.box)});
    }
    CUserForgetDlg dialog(AccountHooks{});
    // Sixty characters are typed, so the comparison with kEntryMax works only while that limit is
    // not above 60.
    QTest::keyClicks(dialog.EntryBox(), QString(60, QLatin1Char('a')));
    EXPECT_EQ(dialog.EntryBox()->text().size(), CUserForgetDlg::kEntryMax);
    EXPECT_TRUE(s_server->LogLines().empty());
}

TEST_F(AccountPopup, ResetAndRetrievalAreTakenBehindTheBusyPopupAndCloseTheDialog)
{
    // The server answers alike whether or not the account exists; only a known one gets mail.
    struct Case
    {
        bool retrieval;
        const char *entry, *request, *busy, *box, *subject; // subject: null when nothing is mailed
    };
    // The entry "@nobody" passes here although it has no e-mail form, because password mode asks
    // only that something is entered. The rows come in pairs of a known and an unknown account
    // with equal texts, and the mail alone tells them apart.
    for (const Case &c : {
             Case{false, "alice", "SUPR", "Reset successful",
                  "Reset successful,please check out your email", "Quorvane password reset"},
             Case{false, "@nobody", "SUPR", "Reset successful",
                  "Reset successful,please check out your email", nullptr},
             Case{true, "alice01@example.org", "SUNR", "retrieve Name successful",
                  "Retrieve successful,please check out your email", "Quorvane developer name"},
             Case{true, "nobody@example.org", "SUNR", "retrieve Name successful",
                  "Retrieve successful,please check out your email", nullptr},
         }) {
        SCOPED_TRACE(c.entry);
        NewRun();
        EmptyOutbox(*s_server);
        m_boxes.clear();
        // The busy hooks are called from the worker, so the list is guarded. Both are declared
        // before the dialog and therefore outlive it.
        std::mutex mutex;
        std::vector<std::string> busy;
        AccountHooks hooks;
        hooks.busyPopup.show = [&](const QString &text) {
            std::lock_guard lock(mutex);
            busy.push_back("show " + text.toStdString());
        };
        hooks.busyPopup.setText = [&](const QString &text) {
            std::lock_guard lock(mutex);
            busy.push_back(text.toStdString());
        };
        hooks.busyPopup.close = [&] {
            std::lock_guard lock(mutex);
            busy.push_back("close");
        };
        CUserForgetDlg dialog(hooks);
        dialog.show();
        if (c.retrieval)
            dialog.NameRadio()->click();
        dialog.EntryBox()->setText(QString::fromLatin1(c.entry));
        bool success = false;
        ASSERT_TRUE(RunToOutcome(
            dialog, [&] { return dialog.OnOk(); }, success));
        EXPECT_TRUE(success) << dialog.ErrorText().toStdString();
        EXPECT_EQ(m_boxes, std::vector<QString>{QString::fromLatin1(c.box)});
        EXPECT_FALSE(dialog.isVisible()) << "a success closes the dialog";
        // The whole list is compared, so the calls must come in this order and none may be
        // repeated: shown once, the text changed twice, then closed.
        EXPECT_EQ(busy,
                  (std::vector<std::string>{"show Processing,please wait a moment......",
                                            "System sign in processing......", c.busy, "close"}));
        const Lines log = s_server->LogLines();
        EXPECT_TRUE(HasLine(log, "request SSI result 0"));
        EXPECT_TRUE(HasLine(log, std::string("request ") + c.request + " result 0"));
        const std::vector<OutboxMail> mails = ReadOutbox(s_server->DataDir());
        if (!c.subject) {
            EXPECT_TRUE(mails.empty());
            continue;
        }
        // The mail goes to the address stored for alice, also in the reset case, where only her
        // name was entered.
        ASSERT_EQ(mails.size(), 1u);
        EXPECT_EQ(mails[0].to, "alice01@example.org");
        EXPECT_EQ(mails[0].subject, c.subject);
        if (c.retrieval) {
            EXPECT_NE(mails[0].text.find("is alice."), std::string::npos) << mails[0].text;
            continue;
        }
        // The temporary password in the mail logs the account in.
        EXPECT_NE(mails[0].text.find("developer account alice: "), std::string::npos)
            << mails[0].text;
        const std::string temporary = TemporaryPasswordIn(mails[0].text);
        ASSERT_FALSE(temporary.empty()) << mails[0].text;
        // A temporary password of 16 characters still fits the old password box of the password
        // dialog, which takes 20.
        EXPECT_LE(temporary.size(), 16u);
        NewRun();
        EXPECT_TRUE(LogIn("alice", temporary));
    }
}

TEST_F(AccountPopup, ADialogClosedWhileItsWorkerRunsWaitsForItAndDropsTheResult)
{
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    // Written by the worker and read by the test's thread, hence atomic. The close hook stands for
    // the end of the worker's run.
    std::atomic<bool> workerEnded{false};
    AccountHooks hooks;
    // The worker stops in the busy popup until the test lets it go.
    hooks.busyPopup.show = [&](const QString &) {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return release; });
    };
    hooks.busyPopup.close = [&] { workerEnded = true; };
    int outcomes = 0;
    {
        // The inner block destroys the dialog before the outcomes are counted, so a result that
        // arrives late would have to reach a dialog that is already gone.
        CUserForgetDlg dialog(hooks);
        QObject::connect(&dialog, &CAccountDialog::workFinished, [&](bool) { ++outcomes; });
        dialog.show();
        dialog.EntryBox()->setText(QStringLiteral("alice"));
        ASSERT_TRUE(dialog.OnOk());
        EXPECT_TRUE(dialog.IsWorking());
        // Fires only if reject keeps handling events while it waits. If it blocked instead, the
        // worker would never be released and the two would wait for each other for good.
        QTimer::singleShot(50, [&] {
            std::lock_guard lock(mutex);
            release = true;
            cv.notify_all();
        });
        dialog.reject(); // waits for the worker, handling events meanwhile
        EXPECT_TRUE(workerEnded);
        EXPECT_FALSE(dialog.IsWorking());
    }
    // Gives an outcome that is still queued the chance to be delivered, so that the zero below
    // means it was dropped and not merely pending.
    QCoreApplication::processEvents();
    EXPECT_EQ(outcomes, 0);
    EXPECT_TRUE(m_boxes.empty()) << "nothing is shown for a closed dialog";
    // Closing the dialog discards the result but does not call back the request: the server has
    // still carried out the reset.
    EXPECT_TRUE(WaitFor([&] { return HasLine(s_server->LogLines(), "request SUPR result 0"); }));
}

} // namespace
