#pragma once
// What the sign-up and the user information dialogs share: the blue-on-grey header, the "Select"
// label that shows the country picker beside it, the "Get Check Code" button with its countdown,
// and the server exchanges, each on a worker of the dialog's own behind the busy popup.
//
// Workers: RunExchange starts one; its result reaches the dialog through the GUI bridge and only
// while the dialog is open. Closing the dialog (or destroying it) waits for every worker still
// running and drops their results, so nothing touches a closed dialog. The countdown is a QTimer
// of one second; OnCountdownTick is what each timeout runs, so tests can step it. GUI thread,
// except the work functions given to RunExchange.

#include "app/busy_popup.h"
#include "app/worker_group.h"
#include "server/account/account_form.h"
#include "server/signin/account_requests.h"

#include <QDialog>

#include <functional>

class CCountryAreaSelectDlg;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class CAccountFormDlg : public QDialog
{
    Q_OBJECT
public:
    ~CAccountFormDlg() override;

    // The busy popup's calls; by default those of the running application.
    void SetBusyPopup(BusyPopup popup) { m_busyPopup = std::move(popup); }

    CCountryAreaSelectDlg *Picker() const { return m_picker; }
    QLabel *SelectLabel() const { return m_select; }
    QPushButton *CheckCodeButton() const { return m_getCode; }
    QLineEdit *CheckCodeBox() const { return m_checkCode; }
    QTimer *CountdownTimer() const { return m_timer; }
    // "Select" clicked: the control texts into the members, then the picker beside the label.
    void OnSelectClicked();
    // One second of the countdown: "60 s" down to "1 s", then the button is usable again and the
    // members are shown in the controls.
    void OnCountdownTick();
    // Waits for every worker (tests; closing does it as well).
    void JoinWorkers() { m_workers.joinAll(); }

    void done(int result) override;

signals:
    // After an exchange's outcome was shown.
    void exchangeFinished(bool success);

protected:
    CAccountFormDlg(const QString &title, const QString &header, QWidget *parent);

    // The header across the top, for the subclass's layout.
    QLabel *Header() const { return m_header; }
    // The control texts into the members, and back.
    virtual void TakeInput() = 0;
    virtual void ShowMembers() = 0;

    // Starts the countdown: the button disabled, the timer running.
    void StartCountdown();
    // Runs work on a worker behind the busy popup ("Processing,please wait a moment......"); done
    // gets its result on the GUI thread while the dialog is open, then exchangeFinished is sent.
    void RunExchange(std::function<AccountResult(const BusyTextFn &)> work,
                     std::function<void(const AccountResult &)> done);

    // Sets edit's text only when it differs, so the cursor stays and no change is reported.
    static void SetText(QLineEdit *edit, const std::string &text);
    static std::string Text(const QLineEdit *edit);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_header = nullptr;
    QLabel *m_select = nullptr;
    QLineEdit *m_checkCode = nullptr;
    QPushButton *m_getCode = nullptr;
    QTimer *m_timer = nullptr;
    CCountryAreaSelectDlg *m_picker = nullptr;
    account::CheckCodeCountdown m_countdown;
    BusyPopup m_busyPopup;
    bool m_closing = false;
    WorkerGroup m_workers;
};
