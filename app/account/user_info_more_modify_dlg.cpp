/*
 * Edits the user record by keeping three copies of the data in step: the controls, m_form and
 * m_record, which is the base of comparison. A change in a box or a sex button takes the input,
 * strips it, compares it with m_record and shows the members again; a chosen country goes the
 * other way, from the members into its box. The check-code controls follow the e-mail address, and
 * m_form.codeRequired follows them. After a successful change the returned record replaces
 * m_record, and later edits are compared with that.
 */
#include "app/account/user_info_more_modify_dlg.h"

#include "app/account/account_form_layout.h"
#include "app/account/country_area_select_dlg.h"
#include "app/message_box.h"
#include "server/account/account_texts.h"
#include "server/messages/sign_in_state.h"
#include "server/wire/session_credential.h"
#include "util/country.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

CUserInforMoreModifyDlg::CUserInforMoreModifyDlg(AccountHooks hooks, QWidget *parent)
    : CAccountFormDlg(QStringLiteral("Developer Information"),
                      FormStyle{QStringLiteral("CTRY/Area : "), false, false}, std::move(hooks),
                      parent)
{
    m_modify = new QPushButton(QStringLiteral("Modify"), this);
    m_modify->setAutoDefault(false);
    m_cancel = new QPushButton(QStringLiteral("Cancle"), this);
    m_cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_modify);
    buttons->addWidget(m_cancel);
    FormGrid()->addLayout(buttons, kFirstFreeRow, 0, 1, 4);
    resize(600, sizeHint().height());
    account_ui::ChainTabOrder({BoyButton(), GirlButton(), EmailBox(), CheckCodeBox(),
                               CheckCodeButton(), PhoneBox(), CompanyBox(), AddressBox(), m_modify,
                               m_cancel});
    EmailBox()->setFocus();

    LoadFromUserRecord();
    // This also sets codeRequired, so it comes after LoadFromUserRecord, which replaces the whole
    // of m_form.
    ShowCodeControls(false);
    m_modify->setEnabled(false);
    ShowMembers();

    // Connected only after the form is filled, so that filling it runs none of these handlers. The
    // check-code box is left out: its text reaches m_form with the next TakeInput.
    for (QLineEdit *box : {PhoneBox(), CompanyBox(), AddressBox(), CountryBox()})
        connect(box, &QLineEdit::textChanged, this, [this] { UpdateModifyButton(); });
    // clicked comes from the user's clicks and not from setChecked, so loading a record does not
    // run the handler.
    for (QRadioButton *button : {BoyButton(), GirlButton()})
        connect(button, &QRadioButton::clicked, this, [this] { UpdateModifyButton(); });
    connect(EmailBox(), &QLineEdit::textChanged, this, [this] { OnEmailChanged(); });
    connect(m_modify, &QPushButton::clicked, this, [this] { OnModify(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(CheckCodeButton(), &QPushButton::clicked, this, [this] { OnGetCheckCode(); });
    connect(Picker(), &CCountryAreaSelectDlg::countrySelected, this,
            &CUserInforMoreModifyDlg::OnCountrySelected);
}

// Resets the members first, so nothing of an earlier load remains when no user is logged in. Of
// the controls it sets only the sex buttons and the picker's row; the caller has to run
// ShowMembers for the texts, as the constructor does.
void CUserInforMoreModifyDlg::LoadFromUserRecord()
{
    m_form = account::InfoForm();
    m_record = UserRecord();
    m_strName.clear();
    if (GetLoginState() != 2) {
        // Neither sex is checked: the buttons leave their group for a moment to be unchecked.
        for (QRadioButton *button : {BoyButton(), GirlButton()}) {
            button->setAutoExclusive(false);
            button->setChecked(false);
            button->setAutoExclusive(true);
        }
        return;
    }
    m_record = GetGlobalCredential().GetUserRecord();
    // A sex of 0 means boy and any other value girl; OnModify writes it back as 0 or 1.
    m_form.girl = m_record.GetSex() != 0;
    (m_form.girl ? GirlButton() : BoyButton())->setChecked(true);
    // This sends no countrySelected, so the country's code and text are set separately below.
    Picker()->SelectByCode(QString::fromStdString(m_record.GetCountry()));
    m_form.countryCode = m_record.GetCountry();
    m_form.countryText = CountryAreaText(m_record.GetCountry());
    m_strName = m_record.GetName();
    m_form.phone = m_record.GetPhone();
    m_form.email = m_record.GetEmail();
    m_form.company = m_record.GetCompany();
    m_form.address = m_record.GetAddress();
}

// Leaves the fields without a text box alone: girl is read in UpdateModifyButton, countryCode
// comes with the chosen row, and codeRequired is set in ShowCodeControls.
void CUserInforMoreModifyDlg::TakeInput()
{
    m_form.countryText = Text(CountryBox());
    m_form.email = Text(EmailBox());
    m_form.checkCode = Text(CheckCodeBox());
    m_form.phone = Text(PhoneBox());
    m_form.company = Text(CompanyBox());
    m_form.address = Text(AddressBox());
}

void CUserInforMoreModifyDlg::ShowMembers()
{
    SetText(NameBox(), m_strName);
    SetText(CountryBox(), m_form.countryText);
    SetText(EmailBox(), m_form.email);
    SetText(CheckCodeBox(), m_form.checkCode);
    SetText(PhoneBox(), m_form.phone);
    SetText(CompanyBox(), m_form.company);
    SetText(AddressBox(), m_form.address);
}

// Visibility and codeRequired change together here, so OnModify passes a code on exactly when the
// user was shown a box for it.
void CUserInforMoreModifyDlg::ShowCodeControls(bool show)
{
    CheckCodeBox()->setVisible(show);
    CheckCodeButton()->setVisible(show);
    m_form.codeRequired = show;
}

// Strips before it compares, so whatever stripping removes does not count as a difference from the
// record.
void CUserInforMoreModifyDlg::UpdateModifyButton()
{
    TakeInput();
    m_form.girl = GirlButton()->isChecked();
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
    // UpdateModifyButton has stripped m_form by now, so the stripped address is the one tested and
    // compared here.
    if (account::IsEmailForm(m_form.email))
        ShowCodeControls(m_form.email != m_record.GetEmail());
    ShowMembers();
}

// The code is set before ShowMembers because a changed country box runs UpdateModifyButton at
// once, which has to find text and code together. The call at the end covers a box whose text
// stays the same and so sends no signal.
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
    return RequestCheckCode(RunEmailChangeCheckCode,
                            QStringLiteral("Check code generate successful"));
}

// A result of true says that the exchange was started, not that the change was stored; the outcome
// arrives in the second function given to RunExchange.
bool CUserInforMoreModifyDlg::OnModify()
{
    TakeInput();
    if (const std::string error = account::CheckInfoForm(m_form); !error.empty()) {
        msgbox::Show(this, QString::fromStdString(error));
        return false;
    }
    account::StripInfoForm(m_form);
    // Built afresh and not copied from m_record, so a field that is not set below goes out with
    // its default.
    UserRecord record;
    record.SetName(m_strName);
    record.SetSex(BoyButton()->isChecked() ? 0 : 1);
    record.SetCountry(m_form.countryCode);
    record.SetPhone(m_form.phone);
    record.SetEmail(m_form.email);
    record.SetCompany(m_form.company);
    record.SetAddress(m_form.address);
    // Stays without a value while the code controls are hidden, so a code left in the hidden box
    // is not sent.
    std::optional<std::string> checkCode;
    if (m_form.codeRequired)
        checkCode = m_form.checkCode;
    // The worker holds copies of the record and the code, so nothing done in the dialog meanwhile
    // changes what is sent.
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
            // The returned record is the new base of comparison. The button is disabled directly
            // and stays so until a change handler compares the form with it.
            m_record = result.user;
            m_modify->setEnabled(false);
            // The address now stored needs no code any more.
            if (m_form.email == m_record.GetEmail())
                ShowCodeControls(false);
            // The hook may be empty, as when RunUserInforMoreModifyDlg gets no modified, and
            // calling an empty std::function throws.
            if (Hooks().refreshLoginViews)
                Hooks().refreshLoginViews();
            emit recordModified();
            msgbox::Show(this, QStringLiteral("Modify successful"), caption);
        });
    return true;
}

// The hooks are filled before the dialog is made because they are moved into it. The dialog lives
// on the stack: exec() returns once it has finished, and its exchanges are closed by then.
void RunUserInforMoreModifyDlg(QWidget *parent, const BusyPopup &busyPopup,
                               std::function<void()> modified)
{
    AccountHooks hooks;
    hooks.busyPopup = busyPopup;
    hooks.refreshLoginViews = std::move(modified);
    CUserInforMoreModifyDlg dialog(std::move(hooks), parent);
    dialog.exec();
}
