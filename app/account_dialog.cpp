/*
 * Gives dialogs that talk to the server a common frame and runs their exchanges off the GUI
 * thread. A derived dialog builds its form with AddEdit and AddActionRow, then hands its work to
 * RunWorker. RunBehindBusyPopup brackets that work with the popup and sends the outcome back
 * through the worker's reply, where it ends in a message box and workFinished. Closing and
 * destroying the dialog both close m_workers first, so an outcome never meets a dialog that is
 * going away.
 */
#include "app/account_dialog.h"

#include "app/gui_bridge.h"
#include "app/message_box.h"
#include "controls/length_validator.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CAccountDialog::CAccountDialog(const QString &title, AccountHooks hooks, QWidget *parent)
    : QDialog(parent), m_hooks(std::move(hooks))
{
    setWindowTitle(title);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("Title"));
    QFont font(QStringLiteral("Microsoft Sans Serif"));
    font.setPointSize(22);
    m_title->setFont(font);
    m_title->setAutoFillBackground(true);
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::Window, QColor(168, 168, 168));
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    m_title->setPalette(palette);
    m_title->setContentsMargins(12, 6, 12, 6);

    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 12);
    top->addWidget(m_title);
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(16, 8, 16, 0);
    // The grid enters the body first, so whatever is added to the body later, such as the action
    // row, stands below the edits even when it was created before them.
    m_fields = new QGridLayout;
    m_body->addLayout(m_fields);
    top->addLayout(m_body);

    // A dialog opened from the account popup hides it as it starts.
    if (m_hooks.hidePopup)
        m_hooks.hidePopup();
}

CAccountDialog::~CAccountDialog()
{
    // Needed for a dialog that is destroyed without having been closed, since that one never
    // passes through done.
    m_workers.Close();
}

void CAccountDialog::done(int result)
{
    // accept and reject both end in done, so this one place covers every ordinary way of closing.
    // The workers go first, while the dialog is still whole.
    m_workers.Close();
    QDialog::done(result);
}

void CAccountDialog::keyPressEvent(QKeyEvent *event)
{
    // QDialog's own handler would press the default button on Enter. Accepting the event also
    // keeps it from travelling to the parent. Other keys, Escape included, keep their usual
    // effect.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QLineEdit *CAccountDialog::AddEdit(const QString &label, int maxLength, bool password)
{
    // Each edit takes a new row, so the boxes stand in the order of the calls.
    const int row = m_fields->rowCount();
    auto *edit = new QLineEdit(this);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(16);
    font.setWeight(QFont::Normal);
    edit->setFont(font);
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    controls::LimitInput(edit, maxLength);
    auto *caption = new QLabel(label, this);
    caption->setBuddy(edit);
    m_fields->addWidget(caption, row, 0);
    m_fields->addWidget(edit, row, 1);
    return edit;
}

QPushButton *CAccountDialog::AddActionRow(const QString &action)
{
    auto *button = new QPushButton(action, this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Push buttons in a dialog are auto-default from the start, and a focused one would then
    // answer Enter.
    for (QPushButton *b : {button, cancel})
        b->setAutoDefault(false);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(button);
    row->addWidget(cancel);
    m_body->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected for both outcomes: the bool of the signal is ignored.
    connect(this, &CAccountDialog::workFinished, button, [button] { button->setEnabled(true); });
    return button;
}

void CAccountDialog::RunBehindBusyPopup(WindowWorkers &workers,
                                        std::function<AccountResult(const BusyTextFn &)> work,
                                        std::function<void(const AccountResult &)> apply) const
{
    // The popup's calls are copied into the job, so the worker never reads m_hooks.
    workers.Start([popup = m_hooks.busyPopup, work = std::move(work),
                   apply = std::move(apply)](const WindowWorkers::Reply &reply) {
        if (popup.show)
            popup.show(QString::fromLatin1(kBusyText));
        const AccountResult result = work([&popup](const std::string &text) {
            if (popup.setText)
                popup.setText(QString::fromStdString(text));
        });
        if (popup.close)
            popup.close();
        reply([apply, result] { apply(result); });
    });
}

void CAccountDialog::RunWorker(std::function<AccountResult(const BusyTextFn &)> work,
                               const QString &successText, const QString &caption,
                               std::function<void()> onSuccess)
{
    // onSuccess is posted straight from the worker and not through the reply, because the reply is
    // dropped once the dialog has closed.
    RunBehindBusyPopup(
        m_workers,
        [work = std::move(work), onSuccess = std::move(onSuccess)](const BusyTextFn &busyText) {
            const AccountResult result = work(busyText);
            // Whether or not the dialog is still open when the result arrives.
            if (result.code == 0 && onSuccess)
                gui::post(onSuccess);
            return result;
        },
        [this, successText, caption](const AccountResult &result) {
            if (result.code != 0) {
                m_strError = QString::fromStdString(result.text);
                msgbox::Show(this, m_strError, caption);
                emit workFinished(false);
                return;
            }
            // The order matters: the user answers the box, listeners of workFinished still find
            // the dialog open, and only then does accept close it.
            msgbox::Show(this, successText, caption);
            emit workFinished(true);
            accept();
        });
}
