#pragma once
// The account popup's panel for a signed-in registered user: the account's e-mail, phone, name,
// company, sex and country or area from the credential's user record (e-mail and phone partly
// masked), "Logout", and the links to edit the data ("More/Modify") and to change the password
// ("Modify Password"). It only displays; the dialogs it opens do the work. GUI thread.

#include "app/account_kit.h"

#include <QWidget>

#include <array>

class QLineEdit;
class QPushButton;

class CUserInfoShowDlg : public QWidget
{
    Q_OBJECT
public:
    // The six boxes, in the panel's order.
    enum Field { Email, Phone, Name, Company, Sex, CountryArea, kFieldCount };

    explicit CUserInfoShowDlg(const AccountHooks &hooks, QWidget *parent = nullptr);

    QLineEdit *Box(Field field) const { return m_boxes[field]; }
    QPushButton *LogoutButton() const { return m_logout; }
    CHyperLinkStatic *ModifyLink() const { return m_modify; }
    CHyperLinkStatic *PasswordLink() const { return m_password; }

    // Shows the signed-in user's data; while nobody is signed in as a registered user the boxes
    // keep what they last showed.
    void Fill();
    void OnLogout();
    // "More/Modify" and "Modify Password": their dialogs, modally.
    void OnModify();
    void OnModifyPassword();

private:
    AccountHooks m_hooks;
    std::array<QLineEdit *, kFieldCount> m_boxes{};
    QPushButton *m_logout = nullptr;
    CHyperLinkStatic *m_modify = nullptr;
    CHyperLinkStatic *m_password = nullptr;
};
