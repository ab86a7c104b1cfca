#pragma once
// The user information dialog of a logged-in registered user: sex, country or area, e-mail,
// phone, company and address, starting from the user record of the session credential (the name
// is shown, not changed). "Modify" is usable only while the form differs from that record; a new
// e-mail address shows the check-code box and "Get Check Code" (a kind-3 code mailed by "GUCC"),
// the stored one hides them again. "Modify" checks the form in order and sends "SUDIM"; on
// success the credential's record is the one the server stored and the form compares against it.
// Typing is limited to what the record's fields hold (e-mail and phone 99 bytes, company and
// address 199, the check code 8 characters without blanks). Opened modally from the account
// popup's account panel (RunUserInforMoreModifyDlg); after each successful change it refreshes the
// login views (AccountHooks::refreshLoginViews), so the panel shows the new data. GUI thread.

#include "app/account/account_form_dlg.h"

#include "server/wire/records.h"

class CUserInforMoreModifyDlg : public CAccountFormDlg
{
    Q_OBJECT
public:
    explicit CUserInforMoreModifyDlg(AccountHooks hooks = {}, QWidget *parent = nullptr);

    QPushButton *ModifyButton() const { return m_modify; }
    QPushButton *CancelButton() const { return m_cancel; }
    const account::InfoForm &Members() const { return m_form; }
    // The record the form is compared against: the credential's when the dialog opened, then
    // the one each successful change returned.
    const UserRecord &Record() const { return m_record; }

    // The form from the credential's user record when a registered user is logged in; otherwise
    // an empty form with neither sex checked.
    void LoadFromUserRecord();
    // Enables "Modify" exactly when the form differs from the record.
    void UpdateModifyButton();
    // The e-mail box changed: a new address in e-mail form requires a check code and shows its
    // controls, the stored one hides them; an address not in e-mail form changes neither.
    void OnEmailChanged();
    void OnCountrySelected(int row);
    bool OnGetCheckCode();
    bool OnModify();

signals:
    // After each successful change, once the record is the server's.
    void recordModified();

protected:
    void TakeInput() override;
    void ShowMembers() override;

private:
    void ShowCodeControls(bool show);

    QPushButton *m_modify = nullptr;
    QPushButton *m_cancel = nullptr;
    std::string m_strName;
    account::InfoForm m_form;
    UserRecord m_record;
};

// Runs the user information dialog modally over parent, behind busyPopup (the account popup's
// panel hides the popup first); modified runs after each successful change.
void RunUserInforMoreModifyDlg(QWidget *parent, const BusyPopup &busyPopup = {},
                               std::function<void()> modified = {});
