/*
 * Lays out the read-only boxes in a loop and fills them with the texts made from the credential's
 * user record. Labels, boxes and values are separate lists walked by one index, so all of them
 * must follow the order of the Field enum. The button and the links only pass control on, to an
 * account hook or to the password dialog.
 */
#include "app/user_info_show_dlg.h"

#include "app/user_password_modify_dlg.h"
#include "controls/hyper_link_static.h"
#include "server/account/account_texts.h"
#include "server/messages/sign_in_state.h"
#include "server/wire/session_credential.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CUserInfoShowDlg::CUserInfoShowDlg(const AccountHooks &hooks, QWidget *parent)
    : QWidget(parent), m_hooks(hooks)
{
    static constexpr const char *kLabels[kFieldCount] = {
        "Email : ", "Phone : ", "Name : ", "Company : ", "Sex : ", "CTRY/Area : "};
    QFont boxFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    boxFont.setPixelSize(14);
    boxFont.setWeight(QFont::Normal);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    for (int i = 0; i < kFieldCount; ++i) {
        auto *box = new QLineEdit(this);
        box->setReadOnly(true);
        box->setFont(boxFont);
        auto *label = new QLabel(QString::fromLatin1(kLabels[i]), this);
        label->setBuddy(box);
        grid->addWidget(label, i, 0);
        grid->addWidget(box, i, 1, 1, 2);
        m_boxes[i] = box;
    }
    m_logout = new QPushButton(QStringLiteral("Logout"), this);
    m_modify = MakeAccountLink(QStringLiteral("More/Modify"), this, [this] { OnModify(); });
    m_password =
        MakeAccountLink(QStringLiteral("Modify Password"), this, [this] { OnModifyPassword(); });
    auto *links = new QHBoxLayout;
    links->addWidget(m_modify);
    links->addWidget(m_password);
    links->addStretch();
    links->addWidget(m_logout);
    // The rows count from 0, so CountryArea (5) is the last box row and kFieldCount (6) is the
    // free row below it; the span of 3 covers the label column and the two columns of a box.
    grid->addLayout(links, kFieldCount, 0, 1, 3);
    connect(m_logout, &QPushButton::clicked, this, &CUserInfoShowDlg::OnLogout);
    // Fills at once when a registered user is already signed in; otherwise Fill returns early and
    // the boxes start empty.
    Fill();
}

void CUserInfoShowDlg::Fill()
{
    if (GetLoginState() != 2)
        return;
    const AccountPanelTexts texts = MakeAccountPanelTexts(GetGlobalCredential().GetUserRecord());
    // Pointers into texts, which must live until the loop below is done.
    const std::array<const std::string *, kFieldCount> values = {
        &texts.email, &texts.phone, &texts.name, &texts.company, &texts.sex, &texts.country};
    for (int i = 0; i < kFieldCount; ++i) {
        m_boxes[i]->setText(QString::fromStdString(*values[i]));
        m_boxes[i]->setCursorPosition(0); // a long text shows its beginning
    }
}

void CUserInfoShowDlg::OnLogout()
{
    // The hook may be unset; the button then does nothing.
    if (m_hooks.logoff)
        m_hooks.logoff();
}

void CUserInfoShowDlg::OnModify()
{
    OpenFromPopup(m_hooks, m_hooks.modifyInfo, this);
}

void CUserInfoShowDlg::OnModifyPassword()
{
    CUserPasswordModifyDlg dialog(m_hooks, AccountDialogParent(this));
    dialog.exec();
}
