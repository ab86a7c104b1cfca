#include "app/user_password_modify_dlg.h"

#include "app/message_box.h"
#include "crypto/sha1.h"
#include "server/signin/account_requests.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

std::array<uint8_t, 20> DigestOf(const QString &password)
{
    const QByteArray bytes = password.toUtf8();
    std::array<uint8_t, 20> digest{};
    Sha1Digest(reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()),
               digest.data());
    return digest;
}

} // namespace

CUserPasswordModifyDlg::CUserPasswordModifyDlg(AccountHooks hooks, QWidget *parent)
    : CAccountDialog(QStringLiteral("Password Modify"), std::move(hooks), parent)
{
    m_old = AddEdit(QStringLiteral("Old Password : "), kPasswordMax, true);
    m_new = AddEdit(QStringLiteral("New Password : "), kPasswordMax, true);
    m_confirm = AddEdit(QStringLiteral("Confirmation : "), kPasswordMax, true);
    m_modify = new QPushButton(QStringLiteral("Modify"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    for (QPushButton *button : {m_modify, cancel})
        button->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_modify);
    buttons->addWidget(cancel);
    Body()->addLayout(buttons);
    connect(m_modify, &QPushButton::clicked, this, [this] { OnModify(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &CAccountDialog::workFinished, m_modify, [this] { m_modify->setEnabled(true); });
}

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
    m_modify->setEnabled(false);
    // Only the digests leave the dialog; the confirmation is not sent.
    const std::array<uint8_t, 20> oldDigest = DigestOf(oldPassword);
    const std::array<uint8_t, 20> newDigest = DigestOf(newPassword);
    RunWorker(
        [oldDigest, newDigest](const BusyTextFn &busyText) {
            return RunPasswordModify(oldDigest, newDigest, busyText);
        },
        QStringLiteral("Modify successful,Please login on afresh"),
        QStringLiteral("Modify User Password"), Hooks().resetToLoggedOut);
    return true;
}
