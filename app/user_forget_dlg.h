#pragma once
// Recovering a forgotten account: "Password" resets the password of a developer name, "Name"
// retrieves the user name of an e-mail address (50 characters); the server mails the result and
// the dialog reports whether the request was taken. The exchange runs on the dialog's worker
// behind the busy popup; after a success the dialog closes, after a failure it stays open with its
// input. GUI thread.

#include "app/account_dialog.h"

class QLabel;
class QPushButton;
class QRadioButton;

class CUserForgetDlg : public CAccountDialog
{
    Q_OBJECT
public:
    static constexpr int kEntryMax = 50;

    explicit CUserForgetDlg(AccountHooks hooks, QWidget *parent = nullptr);

    QRadioButton *PasswordRadio() const { return m_password; }
    QRadioButton *NameRadio() const { return m_name; }
    QLabel *EntryLabel() const { return m_label; }
    QLineEdit *EntryBox() const { return m_entry; }
    QPushButton *OkButton() const { return m_ok; }

    // "Ok": checks the entry for the chosen mode and starts its request; false when refused.
    bool OnOk();

private:
    QRadioButton *m_password = nullptr;
    QRadioButton *m_name = nullptr;
    QLabel *m_label = nullptr;
    QLineEdit *m_entry = nullptr;
    QPushButton *m_ok = nullptr;
};
