#pragma once
// What the sign-up and the user information dialogs add to the account dialogs' frame: the form
// both hold (name, sex, country or area with the "Select" label that shows the picker beside it,
// e-mail with the check-code box and the "Get Check Code" button and its countdown, phone,
// company, address), typing limited to the record's field widths, and exchanges whose outcome the
// dialog handles itself.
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
class QGridLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

class CAccountFormDlg : public CAccountDialog
{
    Q_OBJECT
public:
    ~CAccountFormDlg() override;

    QLineEdit *NameBox() const { return m_name; }
    QRadioButton *BoyButton() const { return m_boy; }
    QRadioButton *GirlButton() const { return m_girl; }
    QLineEdit *CountryBox() const { return m_country; }
    QLineEdit *EmailBox() const { return m_email; }
    QLineEdit *PhoneBox() const { return m_phone; }
    QLineEdit *CompanyBox() const { return m_company; }
    QLineEdit *AddressBox() const { return m_address; }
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
    // The form's look, as each dialog has it.
    struct FormStyle
    {
        QString countryLabel; // "Country/Area : " or "CTRY/Area : "
        bool nameEditable = true;
        bool editFont = false; // the edit boxes in the 14-pixel GUI font
    };
    CAccountFormDlg(const QString &title, const FormStyle &style, AccountHooks hooks,
                    QWidget *parent);

    // The form's grid; the subclass adds its rows from kFirstFreeRow on.
    QGridLayout *FormGrid() const { return m_grid; }
    static constexpr int kFirstFreeRow = 7;
    // A line edit in the form's look.
    QLineEdit *NewEdit(int maxBytes);

    // The control texts into the members, and back.
    virtual void TakeInput() = 0;
    virtual void ShowMembers() = 0;

    // "Get Check Code": the control texts into the members; a missing or malformed e-mail shows
    // its box and gives false; otherwise the countdown starts and request (run on a worker with the
    // e-mail) asks for the code, whose outcome shows in a box captioned "Get check code":
    // successText, or the error's text.
    bool RequestCheckCode(std::function<AccountResult(const std::string &email)> request,
                          const QString &successText);
    // Runs work on a worker behind the busy popup; done gets its result on the GUI thread while the
    // dialog is open, then exchangeFinished is sent.
    void RunExchange(std::function<AccountResult(const BusyTextFn &)> work,
                     std::function<void(const AccountResult &)> done);

    // Sets edit's text only when it differs, so the cursor stays and no change is reported.
    static void SetText(QLineEdit *edit, const std::string &text);
    static std::string Text(const QLineEdit *edit);

private:
    bool m_bEditFont = false;
    QGridLayout *m_grid = nullptr;
    QLineEdit *m_name = nullptr;
    QRadioButton *m_boy = nullptr;
    QRadioButton *m_girl = nullptr;
    QLineEdit *m_country = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_company = nullptr;
    QLineEdit *m_address = nullptr;
    CHyperLinkStatic *m_select = nullptr;
    QLineEdit *m_checkCode = nullptr;
    QPushButton *m_getCode = nullptr;
    QTimer *m_timer = nullptr;
    CCountryAreaSelectDlg *m_picker = nullptr;
    account::CheckCodeCountdown m_countdown;
    WindowWorkers m_exchanges; // last: closed before the controls go
};
