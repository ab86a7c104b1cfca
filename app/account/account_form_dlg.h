#pragma once
// What the sign-up and the user information dialogs add to the account dialogs' frame: the
// "Select" label that shows the country picker beside it, the check-code box and the "Get Check
// Code" button with its countdown, and exchanges whose outcome the dialog handles itself.
//
// Workers: RunExchange starts one on the dialog's own workers behind the busy popup; its result
// reaches the dialog through the GUI bridge and only while the dialog is open. Closing the dialog
// (or destroying it) drops the results and waits for every worker still running, so nothing
// touches a closed dialog. The countdown is a QTimer of one second; OnCountdownTick is what each
// timeout runs, so tests can step it. GUI thread, except the work functions.

#include "app/account_dialog.h"
#include "app/window_workers.h"
#include "server/account/account_form.h"
#include "server/signin/account_requests.h"

#include <functional>

class CCountryAreaSelectDlg;
class CHyperLinkStatic;
class QLineEdit;
class QPushButton;
class QTimer;

class CAccountFormDlg : public CAccountDialog
{
    Q_OBJECT
public:
    ~CAccountFormDlg() override;

    CCountryAreaSelectDlg *Picker() const { return m_picker; }
    CHyperLinkStatic *SelectLabel() const { return m_select; }
    QPushButton *CheckCodeButton() const { return m_getCode; }
    QLineEdit *CheckCodeBox() const { return m_checkCode; }
    QTimer *CountdownTimer() const { return m_timer; }
    // "Select" clicked: the control texts into the members, then the picker beside the label.
    void OnSelectClicked();
    // One second of the countdown: "60 s" down to "1 s", then the button is usable again and the
    // members are shown in the controls.
    void OnCountdownTick();
    // Whether one of the dialog's own exchanges is running.
    bool IsExchanging() const { return m_exchanges.Running() > 0; }

    void done(int result) override;

signals:
    // After the outcome of an exchange started by RunExchange was shown.
    void exchangeFinished(bool success);

protected:
    CAccountFormDlg(const QString &title, AccountHooks hooks, QWidget *parent);

    // The control texts into the members, and back.
    virtual void TakeInput() = 0;
    virtual void ShowMembers() = 0;

    // Starts the countdown: the button disabled, the timer running.
    void StartCountdown();
    // Runs work on a worker behind the busy popup; done gets its result on the GUI thread while the
    // dialog is open, then exchangeFinished is sent.
    void RunExchange(std::function<AccountResult(const BusyTextFn &)> work,
                     std::function<void(const AccountResult &)> done);

    // Sets edit's text only when it differs, so the cursor stays and no change is reported.
    static void SetText(QLineEdit *edit, const std::string &text);
    static std::string Text(const QLineEdit *edit);

private:
    CHyperLinkStatic *m_select = nullptr;
    QLineEdit *m_checkCode = nullptr;
    QPushButton *m_getCode = nullptr;
    QTimer *m_timer = nullptr;
    CCountryAreaSelectDlg *m_picker = nullptr;
    account::CheckCodeCountdown m_countdown;
    WindowWorkers m_exchanges; // last: closed before the controls go
};
