#pragma once
// Changing the signed-in account's password: the old password, the new one and its confirmation
// (20 characters each), checked in that order; the change runs on the dialog's worker behind the
// busy popup. After a successful change this installation is logged out (the server ended every
// login of the account) and the dialog closes; after a failure it stays open with its input.
// GUI thread.

#include "app/account_dialog.h"

class QPushButton;

class CUserPasswordModifyDlg : public CAccountDialog
{
    Q_OBJECT
public:
    static constexpr int kPasswordMax = 20;

    explicit CUserPasswordModifyDlg(AccountHooks hooks, QWidget *parent = nullptr);

    QLineEdit *OldPasswordBox() const { return m_old; }
    QLineEdit *NewPasswordBox() const { return m_new; }
    QLineEdit *ConfirmationBox() const { return m_confirm; }
    QPushButton *ModifyButton() const { return m_modify; }

    // "Modify": checks the input and starts the change; false when the input was refused.
    bool OnModify();

private:
    QLineEdit *m_old = nullptr;
    QLineEdit *m_new = nullptr;
    QLineEdit *m_confirm = nullptr;
    QPushButton *m_modify = nullptr;
};
