#include "app/account/user_sign_up_dlg.h"

#include "app/account/account_form_layout.h"
#include "app/account/country_area_select_dlg.h"
#include "app/message_box.h"
#include "controls/hyper_link_static.h"
#include "controls/length_validator.h"
#include "crypto/sha1.h"
#include "util/country.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <array>

using account_ui::AddRow;

CUserSignUpDlg::CUserSignUpDlg(AccountHooks hooks, QWidget *parent)
    : CAccountFormDlg(QStringLiteral("Developer Signup"), std::move(hooks), parent)
{
    const auto edit = [this](int maxBytes) {
        auto *box = new QLineEdit(this);
        box->setFont(account_ui::EditFont());
        if (maxBytes > 0)
            controls::LimitInputBytes(box, maxBytes);
        return box;
    };
    m_name = edit(account::kShortFieldBytes);
    m_boy = new QRadioButton(QStringLiteral("Boy"), this);
    m_girl = new QRadioButton(QStringLiteral("Girl"), this);
    m_country = edit(0);
    m_country->setReadOnly(true);
    m_email = edit(account::kShortFieldBytes);
    m_phone = edit(account::kShortFieldBytes);
    m_company = edit(account::kLongFieldBytes);
    m_address = edit(account::kLongFieldBytes);
    m_password = edit(0);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(account::kPasswordMax);
    m_confirmation = edit(0);
    m_confirmation->setEchoMode(QLineEdit::Password);
    m_confirmation->setMaxLength(account::kPasswordMax);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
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
    AddRow(grid, 3, QStringLiteral("Country/Area : "), m_country, 2);
    grid->addWidget(SelectLabel(), 3, 3);
    AddRow(grid, 4, QStringLiteral("Email : "), m_email);
    grid->addWidget(CheckCodeBox(), 4, 2);
    grid->addWidget(CheckCodeButton(), 4, 3);
    AddRow(grid, 5, QStringLiteral("Phone : "), m_phone, 3);
    AddRow(grid, 6, QStringLiteral("Company : "), m_company, 3);
    AddRow(grid, 7, QStringLiteral("Address : "), m_address, 3);
    AddRow(grid, 8, QStringLiteral("Password : "), m_password, 3);
    AddRow(grid, 9, QStringLiteral("Confirmation : "), m_confirmation, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    grid->addLayout(buttons, 10, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    resize(640, sizeHint().height());
    account_ui::ChainTabOrder({m_name, m_boy, m_girl, m_email, CheckCodeBox(), CheckCodeButton(),
                               m_phone, m_company, m_address, m_password, m_confirmation, m_ok,
                               m_cancel});
    m_name->setFocus();

    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(CheckCodeButton(), &QPushButton::clicked, this, [this] { OnGetCheckCode(); });
    connect(Picker(), &CCountryAreaSelectDlg::countrySelected, this,
            &CUserSignUpDlg::OnCountrySelected);

    m_boy->setChecked(true);
    ShowMembers();
}

void CUserSignUpDlg::TakeInput()
{
    m_form.name = Text(m_name);
    m_form.country = Text(m_country);
    m_form.email = Text(m_email);
    m_form.checkCode = Text(CheckCodeBox());
    m_form.phone = Text(m_phone);
    m_form.company = Text(m_company);
    m_form.address = Text(m_address);
    m_form.password = Text(m_password);
    m_form.confirmation = Text(m_confirmation);
}

void CUserSignUpDlg::ShowMembers()
{
    SetText(m_name, m_form.name);
    SetText(m_country, m_form.country);
    SetText(m_email, m_form.email);
    SetText(CheckCodeBox(), m_form.checkCode);
    SetText(m_phone, m_form.phone);
    SetText(m_company, m_form.company);
    SetText(m_address, m_form.address);
    SetText(m_password, m_form.password);
    SetText(m_confirmation, m_form.confirmation);
}

void CUserSignUpDlg::OnCountrySelected(int row)
{
    TakeInput();
    if (row < 0 || row >= CountryAreaCount())
        return;
    m_nCountryRow = row;
    m_form.country = account::CountryAreaRowText(row);
    ShowMembers();
}

bool CUserSignUpDlg::OnGetCheckCode()
{
    TakeInput();
    if (const std::string error = account::CheckCodeEmailError(m_form.email); !error.empty()) {
        msgbox::Show(this, QString::fromStdString(error));
        return false;
    }
    StartCountdown();
    const std::string email = m_form.email;
    RunExchange([email](const BusyTextFn &) { return RunSignUpCheckCode(email); },
                [this](const AccountResult &result) {
                    msgbox::Show(this,
                                 result.code == 0
                                     ? QStringLiteral("Check code generate successful,please "
                                                      "check up your email")
                                     : QString::fromStdString(result.text),
                                 QStringLiteral("Get check code"));
                });
    return true;
}

bool CUserSignUpDlg::OnOK()
{
    TakeInput();
    if (const std::string error = account::CheckSignUpForm(m_form); !error.empty()) {
        msgbox::Show(this, QString::fromStdString(error));
        return false;
    }
    SignUpInfoRecord record;
    record.SetName(m_form.name);
    record.SetSex(m_girl->isChecked() ? 1 : 0);
    if (const CountryAreaRecord *country = GetCountryAreaRecord(m_nCountryRow))
        record.SetCountry(country->numericCode);
    std::array<uint8_t, 20> digest{};
    Sha1Digest(reinterpret_cast<const uint8_t *>(m_form.password.data()),
               int(m_form.password.size()), digest.data());
    record.SetPasswordDigest(digest);
    record.SetPhone(m_form.phone);
    record.SetEmail(m_form.email);
    record.SetCompany(m_form.company);
    record.SetAddress(m_form.address);
    const std::string checkCode = m_form.checkCode;
    RunWorker(
        [record, checkCode](const BusyTextFn &busyText) {
            return RunSignUp(record, checkCode, busyText);
        },
        QStringLiteral("Sign up successful,you can want to login on"),
        QStringLiteral("Developer member sign up"));
    return true;
}

void RunUserSignUpDlg(QWidget *parent, const BusyPopup &busyPopup)
{
    AccountHooks hooks;
    hooks.busyPopup = busyPopup;
    CUserSignUpDlg dialog(std::move(hooks), parent);
    dialog.exec();
}
