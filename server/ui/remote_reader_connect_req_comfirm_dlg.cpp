/*
 * Puts the approve-or-reject question and returns the answer as a bool. Ask first looks for an
 * installed hook and, without one, builds the dialog on the stack, fills in the two names and runs
 * it modally. The hook is process-wide and guarded by a mutex; the names live just in the two
 * value labels, from which the getters read them back.
 */
#include "server/ui/remote_reader_connect_req_comfirm_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <mutex>

namespace {

std::mutex g_hookMutex;
CRemoteReaderConnectReqComfirmDlg::AnswerHook g_hook;

// The style hint lets Qt choose another sans-serif face where the named family is not installed.
QFont SansSerif(int points)
{
    QFont font(QStringLiteral("Microsoft Sans Serif"));
    font.setPointSize(points);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// The colour goes into the WindowText role, which QLabel draws its text with. The parent owns the
// returned label.
QLabel *Styled(const QString &text, const QColor &colour, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setFont(font);
    // The names come from the network: shown as plain text only.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

CRemoteReaderConnectReqComfirmDlg::CRemoteReaderConnectReqComfirmDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("RemoteReaderConnectReqComfirmDlg"));
    setWindowTitle(QStringLiteral("Remote Connect Request"));
    const QFont small = SansSerif(12);
    const QFont large = SansSerif(18);
    const QColor blue(0, 0, 255);
    auto *grid = new QGridLayout(this);
    grid->addWidget(Styled(QStringLiteral("Remote User :"), blue, small, this), 0, 0);
    // Created empty; SetRequestInfo fills it before the dialog runs.
    m_staticUser = Styled({}, Qt::black, small, this);
    grid->addWidget(m_staticUser, 0, 1);
    grid->addWidget(Styled(QStringLiteral("Local Reader :"), blue, small, this), 1, 0);
    m_staticReader = Styled({}, Qt::black, small, this);
    grid->addWidget(m_staticReader, 1, 1);
    grid->addWidget(Styled(QStringLiteral("Do you want to accept remote connection requests ?"),
                           QColor(0x88, 0, 0), large, this),
                    2, 0, 1, 2);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Approve"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Reject"), QDialogButtonBox::RejectRole);
    // accept and reject end exec() with Accepted or Rejected. Closing the dialog by Escape or its
    // title bar also rejects, so no answer counts as a refusal.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(buttons, 3, 0, 1, 2);
    // The values right beside their labels; the question takes the width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(0, 0);
}

void CRemoteReaderConnectReqComfirmDlg::SetRequestInfo(const QString &userName,
                                                       const QString &readerName)
{
    m_staticUser->setText(userName);
    m_staticReader->setText(readerName);
}

QString CRemoteReaderConnectReqComfirmDlg::UserName() const
{
    return m_staticUser->text();
}

QString CRemoteReaderConnectReqComfirmDlg::ReaderName() const
{
    return m_staticReader->text();
}

void CRemoteReaderConnectReqComfirmDlg::SetAnswerHook(AnswerHook hook)
{
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

bool CRemoteReaderConnectReqComfirmDlg::Ask(QWidget *parent, const QString &userName,
                                            const QString &readerName)
{
    // Copied under the lock and called outside it. The hook may then call SetAnswerHook itself
    // without a deadlock on the non-recursive mutex, and replacing it meanwhile does not destroy
    // the function being run.
    AnswerHook hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_hook;
    }
    if (hook)
        return hook(userName, readerName);
    // exec() blocks the caller but keeps handling events, so timers and queued notifications still
    // run while the question is open.
    CRemoteReaderConnectReqComfirmDlg dialog(parent);
    dialog.SetRequestInfo(userName, readerName);
    return dialog.exec() == QDialog::Accepted;
}
