#include "app/account/account_form_dlg.h"

#include "app/account/country_area_select_dlg.h"

#include "controls/hyper_link_static.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>

CAccountFormDlg::CAccountFormDlg(const QString &title, AccountHooks hooks, QWidget *parent)
    : CAccountDialog(title, std::move(hooks), parent)
{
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
    m_getCode->setAutoDefault(false);
    // The countdown's shorter texts keep the button's width, so the row does not move.
    m_getCode->setMinimumWidth(m_getCode->sizeHint().width());

    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &CAccountFormDlg::OnCountdownTick);

    m_picker = new CCountryAreaSelectDlg(this);
    m_picker->hide();
}

CAccountFormDlg::~CAccountFormDlg()
{
    m_exchanges.Close();
}

void CAccountFormDlg::done(int result)
{
    m_picker->hide();
    m_exchanges.Close();
    CAccountDialog::done(result);
}

void CAccountFormDlg::OnSelectClicked()
{
    TakeInput();
    m_picker->ShowBeside(m_select);
}

void CAccountFormDlg::StartCountdown()
{
    m_countdown.Start();
    m_getCode->setEnabled(false);
    m_timer->start();
}

void CAccountFormDlg::OnCountdownTick()
{
    const account::CheckCodeCountdown::Step step = m_countdown.Tick();
    m_getCode->setText(QString::fromStdString(step.text));
    if (!step.finished)
        return;
    m_timer->stop();
    m_getCode->setEnabled(true);
    ShowMembers();
}

void CAccountFormDlg::RunExchange(std::function<AccountResult(const BusyTextFn &)> work,
                                  std::function<void(const AccountResult &)> done)
{
    RunBehindBusyPopup(m_exchanges, std::move(work), [this, done](const AccountResult &result) {
        done(result);
        emit exchangeFinished(result.code == 0);
    });
}

void CAccountFormDlg::SetText(QLineEdit *edit, const std::string &text)
{
    const QString value = QString::fromStdString(text);
    if (edit->text() != value)
        edit->setText(value);
}

std::string CAccountFormDlg::Text(const QLineEdit *edit)
{
    return edit->text().toStdString();
}
