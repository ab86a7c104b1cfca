#pragma once
// The login page of a registered user: the remembered accounts in a drop-down box, the password
// (a remembered one stands as a placeholder), "Auto" and "Remember", and "Login", which checks the
// input and logs in on a worker behind the busy popup. The result is recorded in the saved-login
// list and, with "Auto", in the stored login session. GUI thread, except the login worker, which
// reports only through the busy popup and a posted result.

#include "app/account_kit.h"
#include "server/signin/user_login.h"

#include <QWidget>

#include <functional>
#include <thread>

class CDornComBox;
struct SavedLoginRecord;
class QCheckBox;
class QLineEdit;
class QPushButton;

class CAccountLoginModeDlg : public QWidget
{
    Q_OBJECT
public:
    // The password box takes 20 characters, as sign-up and change do.
    static constexpr int kPasswordMax = 20;
    // Stands in the password box while the digest comes from a saved login.
    static constexpr const char *kPlaceholder = "88888888";

    explicit CAccountLoginModeDlg(QWidget *parent = nullptr);
    ~CAccountLoginModeDlg() override;

    // The login runs behind the hooks' busy popup and logs the visitor off with theirs first; a
    // successful login refreshes the login views; "Forget" opens its dialog with them.
    void SetAccountHooks(AccountHooks hooks) { m_hooks = std::move(hooks); }

    CDornComBox *AccountBox() const { return m_account; }
    QLineEdit *PasswordBox() const { return m_password; }
    QCheckBox *AutoBox() const { return m_auto; }
    QCheckBox *RememberBox() const { return m_remember; }
    QPushButton *LoginButton() const { return m_login; }
    CHyperLinkStatic *ForgetLink() const { return m_forget; }
    // 1 while the password box shows a remembered password's placeholder.
    bool HasPlaceholder() const { return m_bPlaceholder; }
    // The last login's input and result text.
    const UserLoginInput &LastInput() const { return m_input; }
    const QString &ResultText() const { return m_strResult; }

    // The stored session's account (or the first saved one) into the controls.
    void FillFromStoredSession();
    // The account box's account into "Auto", "Remember" and the password box.
    void RefreshFromSelectedAccount();
    // "Login": checks the input and starts the worker; false when the input was refused.
    bool OnLogin();
    // Waits for the login worker (tests, the destructor).
    void JoinLogin();
    // "Forget": the forgotten-account dialog, modally.
    void OnForget();

signals:
    // After the result was recorded and shown.
    void loginFinished(bool success);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FillAccountBox();
    void OnAutoClicked(bool checked);
    void OnRowDeleted(const QString &text);
    void OnLoginResult(bool success);
    void ShowPlaceholder(const std::array<uint8_t, 20> &digest);
    // A saved login into "Auto", "Remember" and the password box.
    void ShowSaved(const SavedLoginRecord &saved, bool automatic, bool unlockRemember);

    CDornComBox *m_account = nullptr;
    QLineEdit *m_password = nullptr;
    QCheckBox *m_auto = nullptr;
    QCheckBox *m_remember = nullptr;
    QPushButton *m_login = nullptr;
    CHyperLinkStatic *m_forget = nullptr;
    bool m_bPlaceholder = false;
    bool m_bFilling = false;
    std::array<uint8_t, 20> m_digest = {};
    UserLoginInput m_input;
    QString m_strResult;
    AccountHooks m_hooks;
    std::thread m_worker;
};
