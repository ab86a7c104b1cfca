#pragma once
// The sign-up dialog: name, sex, country or area (from the picker), e-mail with "Get Check Code"
// (a kind-1 code mailed by "GSCC"), phone, company, address and the password twice; OK checks the
// form in order and sends "SUSU". A successful sign-up closes the dialog; any failure keeps the
// input. Typing is limited to what the record's fields hold (name, e-mail and phone 99 bytes,
// company and address 199, passwords 20 characters, the check code 8 characters without blanks).
// Opened modally from the account popup's visitor panel (RunUserSignUpDlg). GUI thread.

#include "app/account/account_form_dlg.h"

class CUserSignUpDlg : public CAccountFormDlg
{
    Q_OBJECT
public:
    explicit CUserSignUpDlg(AccountHooks hooks = {}, QWidget *parent = nullptr);

    QLineEdit *PasswordBox() const { return m_password; }
    QLineEdit *ConfirmationBox() const { return m_confirmation; }
    QPushButton *OkButton() const { return m_ok; }
    QPushButton *CancelButton() const { return m_cancel; }
    // The members: the texts last taken from the controls.
    const account::SignUpForm &Members() const { return m_form; }
    int CountryRow() const { return m_nCountryRow; }

    // "Get Check Code": false when the e-mail was refused (its box shown), else the countdown
    // runs and the request is under way.
    bool OnGetCheckCode();
    // OK: false when a check refused the form (its box shown), else the sign-up is under way
    // (workFinished tells its outcome; a success closes the dialog).
    bool OnOK();
    // The picker's choice (a negative row changes nothing).
    void OnCountrySelected(int row);

protected:
    void TakeInput() override;
    void ShowMembers() override;

private:
    QLineEdit *m_password = nullptr;
    QLineEdit *m_confirmation = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    account::SignUpForm m_form;
    int m_nCountryRow = -1;
};

// Runs the sign-up dialog modally over parent, behind busyPopup (the account popup's panel hides
// the popup first).
void RunUserSignUpDlg(QWidget *parent, const BusyPopup &busyPopup = {});
