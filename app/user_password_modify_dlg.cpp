/*
 * Takes three passwords, refuses incomplete or differing input with a message, and otherwise hands
 * the digests of the old and new password to the dialog's worker. The success text, the title and
 * the hook that resets the program to logged out go along with the request.
 */
#include "app/user_password_modify_dlg.h"

#include "app/message_box.h"
#include "server/signin/account_requests.h"

#include <QLineEdit>
#include <QPushButton>

CUserPasswordModifyDlg::CUserPasswordModifyDlg(AccountHooks hooks, QWidget *parent)
    : CAccountDialog(QStringLiteral("Password Modify"), std::move(hooks), parent)
{
    m_old = AddEdit(QStringLiteral("Old Password : "), kPasswordMax, true);
    m_new = AddEdit(QStringLiteral("New Password : "), kPasswordMax, true);
    m_confirm = AddEdit(QStringLiteral("Confirmation : "), kPasswordMax, true);
    m_modify = AddActionRow(QStringLiteral("Modify"));
    connect(m_modify, &QPushButton::clicked, this, [this] { OnModify(); });
}

// The first failed check decides the message: with an old password given and both other boxes
// empty, only the new password is asked for. True means the change was started, not that it
// succeeded.
bool CUserPasswordModifyDlg::OnModify()
{
    const QString oldPassword = m_old->text();
    const QString newPassword = m_new->text();
    const QString confirmation = m_confirm->text();
    const char *refusal = nullptr;
    if (oldPassword.isEmpty())
        refusal = "Please input old password";
    else if (newPassword.isEmpty())
        refusal = "Please input new password";
    else if (confirmation.isEmpty())
        refusal = "Please input password confirmation";
    else if (newPassword != confirmation)
        refusal = "Password confirmation is different from new password ";
    if (refusal) {
        msgbox::Show(this, QString::fromLatin1(refusal));
        return false;
    }
    // Disabled before the worker starts, so a second click cannot start a second change.
    m_modify->setEnabled(false);
    // Only the digests leave the dialog; the confirmation is not sent.
    const std::array<uint8_t, 20> oldDigest = PasswordDigest(oldPassword);
    const std::array<uint8_t, 20> newDigest = PasswordDigest(newPassword);
    // The digests are captured by value, so the worker reads no widget.
    RunWorker(
        [oldDigest, newDigest](const BusyTextFn &busyText) {
            return RunPasswordModify(oldDigest, newDigest, busyText);
        },
        QStringLiteral("Modify successful,Please login on afresh"),
        QStringLiteral("Modify User Password"), Hooks().resetToLoggedOut);
    return true;
}
