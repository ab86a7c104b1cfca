#pragma once
// The account popup's panel for a visitor (or nobody): the login page, the login-mode link and
// the "SignUp" link. The login-mode link shows the login page and then names the one mode this
// version does not offer ("WeChat"). GUI thread.

#include "app/account_kit.h"

#include <QWidget>

class CAccountLoginModeDlg;

class CVisitorShowDlg : public QWidget
{
    Q_OBJECT
public:
    explicit CVisitorShowDlg(const AccountHooks &hooks, QWidget *parent = nullptr);

    CAccountLoginModeDlg *LoginPage() const { return m_loginPage; }
    CHyperLinkStatic *LoginModeLink() const { return m_loginMode; }
    CHyperLinkStatic *SignUpLink() const { return m_signUp; }

    // The login-mode link: the login page, or "This version not support!" once it is up.
    void OnLoginModeClicked();
    // "SignUp": the sign-up dialog, modally.
    void OnSignUpClicked();
    // The popup's refresh: the login page refreshes from its selected account.
    void Refresh();

private:
    AccountHooks m_hooks;
    CAccountLoginModeDlg *m_loginPage = nullptr;
    CHyperLinkStatic *m_loginMode = nullptr;
    CHyperLinkStatic *m_signUp = nullptr;
};
