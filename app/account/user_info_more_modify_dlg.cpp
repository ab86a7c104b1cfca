#include "app/account/user_info_more_modify_dlg.h"

#include "app/account/account_form_layout.h"
#include "app/account/country_area_select_dlg.h"
#include "app/message_box.h"
#include "controls/hyper_link_static.h"
#include "controls/length_validator.h"
#include "server/account/account_texts.h"
#include "server/messages/sign_in_state.h"
#include "server/wire/session_credential.h"
#include "util/country.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using account_ui::AddRow;

CUserInforMoreModifyDlg::CUserInforMoreModifyDlg(AccountHooks hooks, QWidget *parent)
    : CAccountFormDlg(QStringLiteral("Developer Information"), std::move(hooks), parent)
{
    const auto edit = [this](int maxBytes) {
        auto *box = new QLineEdit(this);
        if (maxBytes > 0)
            controls::LimitInputBytes(box, maxBytes);
        return box;
    };
    m_name = edit(0);
    m_name->setReadOnly(true);
    m_boy = new QRadioButton(QStringLiteral("Boy"), this);
    m_girl = new QRadioButton(QStringLiteral("Girl"), this);
    m_country = edit(0);
    m_country->setReadOnly(true);
    m_email = edit(account::kShortFieldBytes);
    m_phone = edit(account::kShortFieldBytes);
    m_company = edit(account::kLongFieldBytes);
    m_address = edit(account::kLongFieldBytes);
    m_modify = new QPushButton(QStringLiteral("Modify"), this);
    m_modify->setAutoDefault(false);
    m_cancel = new QPushButton(QStringLiteral("Cancle"), this);
    m_cancel->setAutoDefault(false);

    auto *grid = new QGridLayout;
    Body()->addLayout(grid);
    AddRow(grid, 1, QStringLiteral("Name : "), m_name, 3);
    auto *sex = new QHBoxLayout;
    sex->addWidget(m_boy);
    sex->addWidget(m_girl);
    sex->addStretch();
    grid->addWidget(new QLabel(QStringLiteral("Sex : "), this), 2, 0, Qt::AlignRight);
    grid->addLayout(sex, 2, 1, 1, 3);
    AddRow(grid, 3, QStringLiteral("CTRY/Area : "), m_country, 2);
    grid->addWidget(SelectLabel(), 3, 3);
    AddRow(grid, 4, QStringLiteral("Email : "), m_email);
    grid->addWidget(CheckCodeBox(), 4, 2);
    grid->addWidget(CheckCodeButton(), 4, 3);
    AddRow(grid, 5, QStringLiteral("Phone : "), m_phone, 3);
    AddRow(grid, 6, QStringLiteral("Company : "), m_company, 3);
    AddRow(grid, 7, QStringLiteral("Address : "), m_address, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_modify);
    buttons->addWidget(m_cancel);
    grid->addLayout(buttons, 8, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    resize(600, sizeHint().height());
    account_ui::ChainTabOrder({m_boy, m_girl, m_email, CheckCodeBox(), CheckCodeButton(), m_phone,
                               m_company, m_address, m_modify, m_cancel});
    m_email->setFocus();

    LoadFromUserRecord();
    ShowCodeControls(false);
    m_modify->setEnabled(false);
    ShowMembers();

    for (QLineEdit *box : {m_phone, m_company, m_address, m_country})
        connect(box, &QLineEdit::textChanged, this, [this] { UpdateModifyButton(); });
    for (QRadioButton *button : {m_boy, m_girl})
        connect(button, &QRadioButton::clicked, this, [this] { UpdateModifyButton(); });
    connect(m_email, &QLineEdit::textChanged, this, [this] { OnEmailChanged(); });
    connect(m_modify, &QPushButton::clicked, this, [this] { OnModify(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(CheckCodeButton(), &QPushButton::clicked, this, [this] { OnGetCheckCode(); });
    connect(Picker(), &CCountryAreaSelectDlg::countrySelected, this,
            &CUserInforMoreModifyDlg::OnCountrySelected);
}

void CUserInforMoreModifyDlg::LoadFromUserRecord()
{
    m_form = account::InfoForm();
    m_record = UserRecord();
    m_strName.clear();
    if (GetLoginState() != 2) {
        // Neither sex is checked: the buttons leave their group for a moment to be unchecked.
        for (QRadioButton *button : {m_boy, m_girl}) {
            button->setAutoExclusive(false);
            button->setChecked(false);
            button->setAutoExclusive(true);
        }
        return;
    }
    m_record = GetGlobalCredential().GetUserRecord();
    m_form.girl = m_record.GetSex() != 0;
    (m_form.girl ? m_girl : m_boy)->setChecked(true);
    Picker()->SelectByCode(QString::fromStdString(m_record.GetCountry()));
    m_form.countryCode = m_record.GetCountry();
    m_form.countryText = CountryAreaText(m_record.GetCountry());
    m_strName = m_record.GetName();
    m_form.phone = m_record.GetPhone();
    m_form.email = m_record.GetEmail();
    m_form.company = m_record.GetCompany();
    m_form.address = m_record.GetAddress();
}

void CUserInforMoreModifyDlg::TakeInput()
{
    m_form.countryText = Text(m_country);
    m_form.email = Text(m_email);
    m_form.checkCode = Text(CheckCodeBox());
    m_form.phone = Text(m_phone);
    m_form.company = Text(m_company);
    m_form.address = Text(m_address);
}

void CUserInforMoreModifyDlg::ShowMembers()
{
    SetText(m_name, m_strName);
    SetText(m_country, m_form.countryText);
    SetText(m_email, m_form.email);
    SetText(CheckCodeBox(), m_form.checkCode);
    SetText(m_phone, m_form.phone);
    SetText(m_company, m_form.company);
    SetText(m_address, m_form.address);
}

void CUserInforMoreModifyDlg::ShowCodeControls(bool show)
{
    CheckCodeBox()->setVisible(show);
    CheckCodeButton()->setVisible(show);
    m_form.codeRequired = show;
}

void CUserInforMoreModifyDlg::UpdateModifyButton()
{
    TakeInput();
    m_form.girl = m_girl->isChecked();
    account::StripInfoForm(m_form);
    m_modify->setEnabled(account::InfoFormDiffers(m_form, m_record));
    // Showing the stripped texts may change a box, which runs this once more with nothing left
    // to strip.
    ShowMembers();
}

void CUserInforMoreModifyDlg::OnEmailChanged()
{
    TakeInput();
    UpdateModifyButton();
    if (account::IsEmailForm(m_form.email))
        ShowCodeControls(m_form.email != m_record.GetEmail());
    ShowMembers();
}

void CUserInforMoreModifyDlg::OnCountrySelected(int row)
{
    const CountryAreaRecord *country = GetCountryAreaRecord(row);
    if (country == nullptr)
        return;
    m_form.countryText = account::CountryAreaRowText(row);
    m_form.countryCode = country->numericCode;
    ShowMembers();
    UpdateModifyButton();
}

bool CUserInforMoreModifyDlg::OnGetCheckCode()
{
    TakeInput();
    if (const std::string error = account::CheckCodeEmailError(m_form.email); !error.empty()) {
        msgbox::Show(this, QString::fromStdString(error));
        return false;
    }
    StartCountdown();
    const std::string email = m_form.email;
    RunExchange([email](const BusyTextFn &) { return RunEmailChangeCheckCode(email); },
                [this](const AccountResult &result) {
                    msgbox::Show(this,
                                 result.code == 0 ? QStringLiteral("Check code generate successful")
                                                  : QString::fromStdString(result.text),
                                 QStringLiteral("Get check code"));
                });
    return true;
}

bool CUserInforMoreModifyDlg::OnModify()
{
    TakeInput();
    if (const std::string error = account::CheckInfoForm(m_form); !error.empty()) {
        msgbox::Show(this, QString::fromStdString(error));
        return false;
    }
    account::StripInfoForm(m_form);
    UserRecord record;
    record.SetName(m_strName);
    record.SetSex(m_boy->isChecked() ? 0 : 1);
    record.SetCountry(m_form.countryCode);
    record.SetPhone(m_form.phone);
    record.SetEmail(m_form.email);
    record.SetCompany(m_form.company);
    record.SetAddress(m_form.address);
    std::optional<std::string> checkCode;
    if (m_form.codeRequired)
        checkCode = m_form.checkCode;
    RunExchange(
        [record, checkCode](const BusyTextFn &busyText) {
            return RunUserDataModify(record, checkCode, busyText);
        },
        [this](const AccountResult &result) {
            const QString caption = QStringLiteral("Modify User Info Data");
            if (result.code != 0) {
                msgbox::Show(this, QString::fromStdString(result.text), caption);
                return;
            }
            m_record = result.user;
            m_modify->setEnabled(false);
            // The address now stored needs no code any more.
            if (m_form.email == m_record.GetEmail())
                ShowCodeControls(false);
            if (Hooks().refreshLoginViews)
                Hooks().refreshLoginViews();
            emit recordModified();
            msgbox::Show(this, QStringLiteral("Modify successful"), caption);
        });
    return true;
}

void RunUserInforMoreModifyDlg(QWidget *parent, const BusyPopup &busyPopup,
                               std::function<void()> modified)
{
    AccountHooks hooks;
    hooks.busyPopup = busyPopup;
    hooks.refreshLoginViews = std::move(modified);
    CUserInforMoreModifyDlg dialog(std::move(hooks), parent);
    dialog.exec();
}
