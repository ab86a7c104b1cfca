/*
 * Sends one of two account requests, a password reset by name or a name retrieval by e-mail, from
 * a single entry field. The radios change the field's label, and OnOk checks the entry by the
 * chosen mode before handing the matching request to RunWorker.
 */
#include "app/user_forget_dlg.h"

#include "app/message_box.h"
#include "controls/length_validator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// An e-mail address as the retrieval takes it: an at sign, neither first nor last.
bool IsEmailForm(const QString &text)
{
    // "a@b" passes; "ab", "@b" and "a@" do not. Only the first at sign and the last character are
    // looked at, so "a@@b" passes too.
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    return at > 0 && !text.endsWith(QLatin1Char('@'));
}

} // namespace

CUserForgetDlg::CUserForgetDlg(AccountHooks hooks, QWidget *parent)
    : CAccountDialog(QStringLiteral("Retrieve & Reset"), std::move(hooks), parent)
{
    m_password = new QRadioButton(QStringLiteral("Password"), this);
    m_name = new QRadioButton(QStringLiteral("Name"), this);
    m_password->setChecked(true);
    auto *modes = new QHBoxLayout;
    modes->addWidget(m_password);
    modes->addWidget(m_name);
    modes->addStretch();
    Body()->addLayout(modes);

    m_label = new QLabel(QStringLiteral("Name :"), this);
    m_entry = new QLineEdit(this);
    controls::LimitInput(m_entry, kEntryMax);
    m_label->setBuddy(m_entry);
    auto *entry = new QHBoxLayout;
    entry->addWidget(m_label);
    entry->addWidget(m_entry, 1);
    Body()->addLayout(entry);

    m_ok = AddActionRow(QStringLiteral("Ok"));
    // clicked comes from the user and not from setChecked, so the label's first text has to match
    // the radio checked above.
    connect(m_password, &QRadioButton::clicked, this,
            [this] { m_label->setText(QStringLiteral("Name :")); });
    connect(m_name, &QRadioButton::clicked, this,
            [this] { m_label->setText(QStringLiteral("Email :")); });
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOk(); });
}

bool CUserForgetDlg::OnOk()
{
    const bool reset = m_password->isChecked();
    const QString entry = m_entry->text();
    if (reset && entry.isEmpty()) {
        msgbox::Show(this, QStringLiteral("Please input your developer name"));
        return false;
    }
    // The reset takes any name; the retrieval an e-mail address.
    if (!reset && !IsEmailForm(entry)) {
        msgbox::Show(this, QStringLiteral("Email format incorrect"));
        return false;
    }
    // Disabled only after the checks, so a refused entry can be corrected and sent again, while a
    // second click cannot start a second request.
    m_ok->setEnabled(false);
    // The text is copied into the request, which therefore does not read the entry field while it
    // runs.
    const std::string text = entry.toStdString();
    const auto request = reset ? &RunPasswordReset : &RunNameRetrieve;
    RunWorker([text, request](const BusyTextFn &busyText) { return request(text, busyText); },
              reset ? QStringLiteral("Reset successful,please check out your email")
                    : QStringLiteral("Retrieve successful,please check out your email"),
              reset ? QStringLiteral("Reset password") : QStringLiteral("retrieve Name"));
    // True means that the request was passed on; it does not tell whether the request succeeded.
    return true;
}
