#pragma once
// Helpers of the app tests: a private SysConfig.ini and profile folder per test, recorded message
// boxes, waiting for queued GUI work, a login through the login page, and a started program with
// its main frame.

#include "app/account_login_mode_dlg.h"
#include "app/main_frame.h"
#include "app/quorvane_app.h"
#include "controls/dorn_com_box.h"
#include "tests/support/gui_test.h"

#include <QLineEdit>

#include <functional>
#include <memory>
#include <vector>

class AppTest : public testing_support::GuiTest
{
protected:
    QMessageBox::StandardButton OnMessageBox(const msgbox::Request &r) override
    {
        m_boxes.push_back(r.text);
        return m_answer;
    }

    // Runs the event loop until done() holds or five seconds passed.
    static bool WaitFor(const std::function<bool()> &done) { return GuiTest::WaitFor(done, 5000); }

    // Types the account and the password (a null password keeps what the box shows) into a login
    // page, presses "Login" and waits for the result; true when the login succeeded.
    bool LoginOnPage(CAccountLoginModeDlg &page, const QString &account, const QString &password)
    {
        page.AccountBox()->setEditText(account);
        if (!password.isNull())
            page.PasswordBox()->setText(password);
        int finished = 0;
        bool success = false;
        const QMetaObject::Connection c =
            QObject::connect(&page, &CAccountLoginModeDlg::loginFinished, [&](bool ok) {
                ++finished;
                success = ok;
            });
        const bool started = page.OnLogin();
        if (started) {
            EXPECT_TRUE(WaitFor([&] { return finished == 1; }));
        }
        page.JoinLogin();
        QObject::disconnect(c);
        return started && finished == 1 && success;
    }

    std::vector<QString> m_boxes;
    QMessageBox::StandardButton m_answer = QMessageBox::Ok;
};

// An AppTest that starts the program (StartApp, inside ASSERT_NO_FATAL_FAILURE) and ends it in
// TearDown.
class AppFrameTest : public AppTest
{
protected:
    void TearDown() override
    {
        m_app.reset();
        AppTest::TearDown();
    }
    // Ends the running program, if any, and starts a new one; m_frame is its main frame.
    void StartApp()
    {
        m_app.reset();
        m_app = std::make_unique<CQuorvaneApp>();
        ASSERT_EQ(m_app->InitInstance(), 1);
        m_frame = m_app->MainFrame();
    }

    std::unique_ptr<CQuorvaneApp> m_app;
    CMainFrame *m_frame = nullptr;
};
