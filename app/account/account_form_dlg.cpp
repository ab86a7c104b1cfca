/*
 * Builds the form that the sign-up and the user information dialogs share, and runs its check-code
 * request, its countdown and its worker exchanges. Data passes through the subclass in two
 * directions: TakeInput copies the control texts into its members and ShowMembers writes them
 * back, so the handlers here take the input before they open the picker or start a request. The
 * countdown and the exchange run independently of each other: the button comes back when the
 * countdown ends, not when the reply arrives. Results pass through m_exchanges, which is closed
 * when the dialog finishes and again when it is destroyed.
 */
#include "app/account/account_form_dlg.h"

#include "app/account/account_form_layout.h"
#include "app/account/country_area_select_dlg.h"
#include "app/message_box.h"
#include "controls/hyper_link_static.h"
#include "controls/length_validator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTimer>

using account_ui::AddRow;

CAccountFormDlg::CAccountFormDlg(const QString &title, const FormStyle &style, AccountHooks hooks,
                                 QWidget *parent)
    : CAccountDialog(title, std::move(hooks), parent), m_bEditFont(style.editFont)
{
    // A limit of 0 means none in NewEdit; a read-only name takes no typing and needs none.
    m_name = NewEdit(style.nameEditable ? account::kShortFieldBytes : 0);
    m_name->setReadOnly(!style.nameEditable);
    m_boy = new QRadioButton(QStringLiteral("Boy"), this);
    m_girl = new QRadioButton(QStringLiteral("Girl"), this);
    m_country = NewEdit(0);
    m_country->setReadOnly(true);
    m_email = NewEdit(account::kShortFieldBytes);
    m_phone = NewEdit(account::kShortFieldBytes);
    m_company = NewEdit(account::kLongFieldBytes);
    m_address = NewEdit(account::kLongFieldBytes);

    m_select = MakeAccountLink(QStringLiteral("Select"), this, [this] { OnSelectClicked(); });
    m_select->setObjectName(QStringLiteral("Select"));
    // As wide as its text (drawn 4 pixels in): the picker opens at the text's right end.
    m_select->setFixedWidth(m_select->fontMetrics().horizontalAdvance(m_select->text()) + 8);

    // A mailed code has six digits; the box takes eight characters and no blanks.
    m_checkCode = new QLineEdit(this);
    m_checkCode->setObjectName(QStringLiteral("CheckCode"));
    m_checkCode->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[^\\s]{0,%1}").arg(account::kCheckCodeMax)),
        m_checkCode));
    m_getCode = new QPushButton(QStringLiteral("Get Check Code"), this);
    // Push buttons in a dialog are auto-default, so without this Enter in an edit box could press
    // the button and request a code.
    m_getCode->setAutoDefault(false);
    // The countdown's shorter texts keep the button's width, so the row does not move.
    m_getCode->setMinimumWidth(m_getCode->sizeHint().width());
    // Hidden, the code box and the button keep their room, so the columns they share with the
    // country box and "Select" stay as they are when the controls come and go.
    for (QWidget *control :
         {static_cast<QWidget *>(m_checkCode), static_cast<QWidget *>(m_getCode)}) {
        // sizePolicy() gives a copy, so the change counts only once it is set back on the control.
        QSizePolicy policy = control->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        control->setSizePolicy(policy);
    }

    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &CAccountFormDlg::OnCountdownTick);

    m_picker = new CCountryAreaSelectDlg(this);
    m_picker->hide();

    m_grid = new QGridLayout;
    // The grid joins the body's layout before it gets rows, because AddRow takes the parent of its
    // labels from grid->parentWidget(), which is null for a layout that is not installed yet.
    Body()->addLayout(m_grid);
    // Column 0 holds the labels and most fields span columns 1 to 3. The country box leaves column
    // 3 to "Select"; the e-mail box has column 1 alone, with the code box in 2 and its button in
    // 3.
    AddRow(m_grid, 0, QStringLiteral("Name : "), m_name, 3);
    auto *sex = new QHBoxLayout;
    sex->addWidget(m_boy);
    sex->addWidget(m_girl);
    sex->addStretch();
    m_grid->addWidget(new QLabel(QStringLiteral("Sex : "), this), 1, 0, Qt::AlignRight);
    m_grid->addLayout(sex, 1, 1, 1, 3);
    AddRow(m_grid, 2, style.countryLabel, m_country, 2);
    m_grid->addWidget(m_select, 2, 3);
    AddRow(m_grid, 3, QStringLiteral("Email : "), m_email);
    m_grid->addWidget(m_checkCode, 3, 2);
    m_grid->addWidget(m_getCode, 3, 3);
    AddRow(m_grid, 4, QStringLiteral("Phone : "), m_phone, 3);
    AddRow(m_grid, 5, QStringLiteral("Company : "), m_company, 3);
    AddRow(m_grid, 6, QStringLiteral("Address : "), m_address, 3);
    m_grid->setColumnStretch(1, 1);
}

// Reads m_bEditFont, which the initializer list sets before the constructor's body makes the first
// box. With maxBytes 0 nothing is limited here, and the caller may set a limit of its own, as the
// sign-up dialog does for its passwords.
QLineEdit *CAccountFormDlg::NewEdit(int maxBytes)
{
    auto *box = new QLineEdit(this);
    if (m_bEditFont)
        box->setFont(account_ui::EditFont());
    if (maxBytes > 0)
        controls::LimitInputBytes(box, maxBytes);
    return box;
}

// Covers a dialog that is destroyed without passing through done(). After an ordinary finish this
// is the second call, so Close has to allow being repeated.
CAccountFormDlg::~CAccountFormDlg()
{
    m_exchanges.Close();
}

// QDialog's accept() and reject() both end here, so a Cancel button connected to reject also hides
// the picker and closes the exchanges. They are closed before the base call, so that no result
// reaches a dialog that has already finished.
void CAccountFormDlg::done(int result)
{
    m_picker->hide();
    m_exchanges.Close();
    CAccountDialog::done(result);
}

// The input is taken first because a chosen row leads to ShowMembers, which writes the members
// over the boxes. The user information dialog does not take the input again at that point, so a
// check code just typed would be lost without this.
void CAccountFormDlg::OnSelectClicked()
{
    TakeInput();
    m_picker->ShowBeside(m_select);
}

// The countdown starts with the request and a failed reply does not stop it, so another code can
// be requested only after the countdown has run out. The button is disabled at once, but its text
// changes first at the first tick, a second later. A result of true says only that the request was
// started.
bool CAccountFormDlg::RequestCheckCode(
    std::function<AccountResult(const std::string &email)> request, const QString &successText)
{
    TakeInput();
    const std::string email = Text(m_email);
    if (const std::string error = account::CheckCodeEmailError(email); !error.empty()) {
        msgbox::Show(this, QString::fromStdString(error));
        return false;
    }
    m_countdown.Start();
    m_getCode->setEnabled(false);
    m_timer->start();
    // The worker gets its own copy of the e-mail that was checked, so it touches no control and
    // later typing does not reach it.
    RunExchange(
        [email, request = std::move(request)](const BusyTextFn &) { return request(email); },
        [this, successText](const AccountResult &result) {
            msgbox::Show(this, result.code == 0 ? successText : QString::fromStdString(result.text),
                         QStringLiteral("Get check code"));
        });
    return true;
}

void CAccountFormDlg::OnCountdownTick()
{
    const account::CheckCodeCountdown::Step step = m_countdown.Tick();
    // Set before the finished test, so the last step also supplies the text that the button is
    // left with.
    m_getCode->setText(QString::fromStdString(step.text));
    if (!step.finished)
        return;
    // The timer repeats, so without this it would go on ticking a finished countdown.
    m_timer->stop();
    m_getCode->setEnabled(true);
    ShowMembers();
}

// The signal follows done on success and failure alike, so a listener finds the dialog already
// updated. As work runs on another thread, it should use what it captured by value and leave the
// controls alone.
void CAccountFormDlg::RunExchange(std::function<AccountResult(const BusyTextFn &)> work,
                                  std::function<void(const AccountResult &)> done)
{
    RunBehindBusyPopup(m_exchanges, std::move(work), [this, done](const AccountResult &result) {
        done(result);
        emit exchangeFinished(result.code == 0);
    });
}

// QLineEdit::setText moves the cursor to the end and drops the undo history. The user information
// dialog calls ShowMembers while the user types, so setting an equal text would disturb typing in
// the middle of a box.
void CAccountFormDlg::SetText(QLineEdit *edit, const std::string &text)
{
    const QString value = QString::fromStdString(text);
    if (edit->text() != value)
        edit->setText(value);
}

// toStdString gives UTF-8, so the length of a member counts bytes, as the limits in NewEdit do: an
// "é" takes two.
std::string CAccountFormDlg::Text(const QLineEdit *edit)
{
    return edit->text().toStdString();
}
