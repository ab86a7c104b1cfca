#include "app/account/account_form_dlg.h"

#include "app/account/country_area_select_dlg.h"
#include "app/gui_bridge.h"
#include "app/quorvane_app.h"

#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>

namespace {

// The running application's busy popup; each call finds the application at the time.
BusyPopup ApplicationBusyPopup()
{
    return {[](const QString &text) {
                if (CQuorvaneApp *app = theApp())
                    app->ShowProcedurePopup(text);
            },
            [](const QString &text) {
                if (CQuorvaneApp *app = theApp())
                    app->SetProcedureText(text);
            },
            [] {
                if (CQuorvaneApp *app = theApp())
                    app->CloseProcedurePopup();
            }};
}

} // namespace

CAccountFormDlg::CAccountFormDlg(const QString &title, const QString &header, QWidget *parent)
    : QDialog(parent), m_busyPopup(ApplicationBusyPopup())
{
    setWindowTitle(title);
    m_header = new QLabel(header, this);
    m_header->setAlignment(Qt::AlignCenter);
    m_header->setAutoFillBackground(true);
    QFont headerFont(QStringLiteral("Microsoft Sans Serif"));
    headerFont.setPointSize(22);
    m_header->setFont(headerFont);
    QPalette palette = m_header->palette();
    palette.setColor(QPalette::Window, QColor(168, 168, 168));
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    m_header->setPalette(palette);

    m_select = new QLabel(QStringLiteral("Select"), this);
    m_select->setObjectName(QStringLiteral("Select"));
    m_select->setCursor(Qt::PointingHandCursor);
    QPalette link = m_select->palette();
    link.setColor(QPalette::WindowText, QColor(0, 0, 255));
    m_select->setPalette(link);
    m_select->installEventFilter(this);

    // A mailed code has six digits; the box takes eight characters and no blanks.
    m_checkCode = new QLineEdit(this);
    m_checkCode->setObjectName(QStringLiteral("CheckCode"));
    m_checkCode->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[^\\s]{0,%1}").arg(account::kCheckCodeMax)),
        m_checkCode));
    m_getCode = new QPushButton(QStringLiteral("Get Check Code"), this);
    m_getCode->setAutoDefault(false);

    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &CAccountFormDlg::OnCountdownTick);

    m_picker = new CCountryAreaSelectDlg(this);
    m_picker->hide();
}

CAccountFormDlg::~CAccountFormDlg()
{
    m_closing = true;
    m_workers.joinAll();
}

void CAccountFormDlg::done(int result)
{
    m_closing = true;
    m_picker->hide();
    m_workers.joinAll();
    QDialog::done(result);
    // Opened again, the dialog takes results again.
    m_closing = false;
}

void CAccountFormDlg::OnSelectClicked()
{
    TakeInput();
    m_picker->ShowBeside(m_select);
}

bool CAccountFormDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_select && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        OnSelectClicked();
        return true;
    }
    return QDialog::eventFilter(watched, event);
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
    QPointer<CAccountFormDlg> self(this);
    m_workers.start([self, popup = m_busyPopup, work = std::move(work), done = std::move(done)] {
        if (popup.show)
            popup.show(QStringLiteral("Processing,please wait a moment......"));
        const AccountResult result = work([&popup](const std::string &text) {
            if (popup.setText)
                popup.setText(QString::fromStdString(text));
        });
        if (popup.close)
            popup.close();
        gui::post([self, done, result] {
            if (!self || self->m_closing)
                return;
            done(result);
            emit self->exchangeFinished(result.code == 0);
        });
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
