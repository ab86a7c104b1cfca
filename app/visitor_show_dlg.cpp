/*
 * Stacks the login page above a row of links and passes the account hooks to the page and to the
 * sign-up link. The text of the mode link doubles as the record of whether the page is up.
 */
#include "app/visitor_show_dlg.h"

#include "app/account_login_mode_dlg.h"
#include "controls/hyper_link_static.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString kWeChat = QStringLiteral("WeChat");

} // namespace

CVisitorShowDlg::CVisitorShowDlg(const AccountHooks &hooks, QWidget *parent)
    : QWidget(parent), m_hooks(hooks)
{
    m_loginPage = new CAccountLoginModeDlg(this);
    m_loginPage->SetAccountHooks(hooks);
    m_loginPage->hide();
    m_loginMode =
        MakeAccountLink(QStringLiteral("Account"), this, [this] { OnLoginModeClicked(); });
    m_signUp = MakeAccountLink(QStringLiteral("SignUp"), this, [this] { OnSignUpClicked(); });
    QFont small = font();
    small.setPointSize(8);
    for (CHyperLinkStatic *link : {m_loginMode, m_signUp})
        link->setFont(small);

    auto *links = new QHBoxLayout;
    auto *mode = new QLabel(QStringLiteral("Login Mode : "), this);
    mode->setFont(small);
    links->addWidget(mode);
    links->addWidget(m_loginMode);
    links->addStretch();
    links->addWidget(m_signUp);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_loginPage);
    layout->addLayout(links);

    // Acts as a first click: the link still reads "Account", so the page is shown and the link
    // changes to "WeChat". From then on a click gives the message instead.
    OnLoginModeClicked();
}

void CVisitorShowDlg::OnLoginModeClicked()
{
    // Compares the visible text, so rewording the link means changing kWeChat, not a literal
    // elsewhere.
    if (m_loginMode->text() == kWeChat) {
        ShowFromPopup(m_hooks, this, QStringLiteral("This version not support!"));
        return;
    }
    m_loginPage->show();
    m_loginPage->raise();
    m_loginMode->setText(kWeChat);
}

void CVisitorShowDlg::OnSignUpClicked()
{
    OpenFromPopup(m_hooks, m_hooks.signUp, this);
}

void CVisitorShowDlg::Refresh()
{
    m_loginPage->RefreshFromSelectedAccount();
}
