/*
 * Collects the data of a new member, checks it and sends it from a worker with a digest of the
 * password. The texts live in m_form, filled by TakeInput and shown by ShowMembers. Two choices
 * stay outside it: the sex, read from the buttons on sending, and the country, kept in
 * m_nCountryRow as a row of the country table. The check code is requested through the base class,
 * which also shows its outcome, while the sign-up itself goes through RunWorker with its own
 * success text and caption.
 */
#include "app/account/user_sign_up_dlg.h"

#include "app/account/account_form_layout.h"
#include "app/account/country_area_select_dlg.h"
#include "app/message_box.h"
#include "crypto/sha1.h"
#include "util/country.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <array>

using account_ui::AddRow;

CUserSignUpDlg::CUserSignUpDlg(AccountHooks hooks, QWidget *parent)
    : CAccountFormDlg(QStringLiteral("Developer Signup"),
                      FormStyle{QStringLiteral("Country/Area : "), true, true}, std::move(hooks),
                      parent)
{
    // 0 leaves out the byte limit, because the two password boxes are limited in characters by
    // setMaxLength instead.
    m_password = NewEdit(0);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(account::kPasswordMax);
    m_confirmation = NewEdit(0);
    m_confirmation->setEchoMode(QLineEdit::Password);
    m_confirmation->setMaxLength(account::kPasswordMax);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    // Enter in an edit box therefore submits the form; "Get Check Code" and the cancel button have
    // auto-default off, so they do not take that over.
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancle"), this);
    m_cancel->setAutoDefault(false);

    QGridLayout *grid = FormGrid();
    AddRow(grid, kFirstFreeRow, QStringLiteral("Password : "), m_password, 3);
    AddRow(grid, kFirstFreeRow + 1, QStringLiteral("Confirmation : "), m_confirmation, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    grid->addLayout(buttons, kFirstFreeRow + 2, 0, 1, 4);
    resize(640, sizeHint().height());
    account_ui::ChainTabOrder({NameBox(), BoyButton(), GirlButton(), EmailBox(), CheckCodeBox(),
                               CheckCodeButton(), PhoneBox(), CompanyBox(), AddressBox(),
                               m_password, m_confirmation, m_ok, m_cancel});
    NameBox()->setFocus();

    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(CheckCodeButton(), &QPushButton::clicked, this, [this] { OnGetCheckCode(); });
    connect(Picker(), &CCountryAreaSelectDlg::countrySelected, this,
            &CUserSignUpDlg::OnCountrySelected);

    // The two buttons exclude each other, so with one checked from the start OnOK finds a sex even
    // if the user never chose one.
    BoyButton()->setChecked(true);
    ShowMembers();
}

// The country's text is taken for the form only; the code that is sent comes from m_nCountryRow.
void CUserSignUpDlg::TakeInput()
{
    m_form.name = Text(NameBox());
    m_form.country = Text(CountryBox());
    m_form.email = Text(EmailBox());
    m_form.checkCode = Text(CheckCodeBox());
    m_form.phone = Text(PhoneBox());
    m_form.company = Text(CompanyBox());
    m_form.address = Text(AddressBox());
    m_form.password = Text(m_password);
    m_form.confirmation = Text(m_confirmation);
}

void CUserSignUpDlg::ShowMembers()
{
    SetText(NameBox(), m_form.name);
    SetText(CountryBox(), m_form.country);
    SetText(EmailBox(), m_form.email);
    SetText(CheckCodeBox(), m_form.checkCode);
    SetText(PhoneBox(), m_form.phone);
    SetText(CompanyBox(), m_form.company);
    SetText(AddressBox(), m_form.address);
    SetText(m_password, m_form.password);
    SetText(m_confirmation, m_form.confirmation);
}

// The input is taken first, so ShowMembers puts back what the boxes hold and changes only the
// country. Row and text are set together and have to stay a pair, because the form shows the text
// while OnOK sends the code of the row. Rows from 0 to CountryAreaCount() - 1 are accepted; others
// leave the earlier choice in place.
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
    return RequestCheckCode(
        RunSignUpCheckCode,
        QStringLiteral("Check code generate successful,please check up your email"));
}

// CheckSignUpForm gives an error text, empty when the form passes. On an error nothing is sent and
// the dialog stays open with its texts. A result of true says only that the sign-up was started.
bool CUserSignUpDlg::OnOK()
{
    TakeInput();
    if (const std::string error = account::CheckSignUpForm(m_form); !error.empty()) {
        msgbox::Show(this, QString::fromStdString(error));
        return false;
    }
    SignUpInfoRecord record;
    record.SetName(m_form.name);
    record.SetSex(GirlButton()->isChecked() ? 1 : 0);
    // When the lookup gives no record, the country field stays as it was constructed.
    if (const CountryAreaRecord *country = GetCountryAreaRecord(m_nCountryRow))
        record.SetCountry(country->numericCode);
    // The record carries a digest in place of the password text, and the confirmation is not put
    // into it at all.
    record.SetPasswordDigest(Sha1Of(m_form.password));
    record.SetPhone(m_form.phone);
    record.SetEmail(m_form.email);
    record.SetCompany(m_form.company);
    record.SetAddress(m_form.address);
    // A copy for the worker's function, so that it does not read m_form, which the GUI thread may
    // change meanwhile.
    const std::string checkCode = m_form.checkCode;
    RunWorker([record, checkCode](
                  const BusyTextFn &busyText) { return RunSignUp(record, checkCode, busyText); },
              QStringLiteral("Sign up successful,you can want to login on"),
              QStringLiteral("Developer member sign up"));
    return true;
}

// Returns only when the dialog has closed. busyPopup is the one hook set here; refreshLoginViews
// is left unset.
void RunUserSignUpDlg(QWidget *parent, const BusyPopup &busyPopup)
{
    AccountHooks hooks;
    hooks.busyPopup = busyPopup;
    CUserSignUpDlg dialog(std::move(hooks), parent);
    dialog.exec();
}
