/*
 * Feeds the base window's timers from a shared peer: its last-sent clock drives the keep-alive,
 * its last-received clock the liveness check. OnNotify(0, 0) starts those timers, and both
 * endings, SessionEnded and StopSession, stop them before calling m_ended.
 */
#include "server/ui/remote_reader_control_session_dlg.h"

#include "app/message_box.h"

namespace {
const QString kReadyBase = QStringLiteral("Remote Session,Ready State");
} // namespace

CRemoteReaderControlSessionDlg::CRemoteReaderControlSessionDlg(
    std::shared_ptr<RemoteControlSessionPeer> peer, std::function<void()> ended, QWidget *parent)
    : CRemoteSessionDlgBase(QStringLiteral("Connect ID :"), QStringLiteral("Reader Name :"),
                            parent),
      m_peer(std::move(peer)), m_ended(std::move(ended))
{
    setObjectName(QStringLiteral("RemoteReaderControlSessionDlg"));
    setWindowTitle(QStringLiteral("Remote Reader Control Session"));
}

uint32_t CRemoteReaderControlSessionDlg::Now() const
{
    return m_peer->Now();
}

uint32_t CRemoteReaderControlSessionDlg::KeepAliveClock() const
{
    return m_peer->LastSent();
}

uint32_t CRemoteReaderControlSessionDlg::LivenessClock() const
{
    return m_peer->LastReceived();
}

void CRemoteReaderControlSessionDlg::SendKeepAlive()
{
    m_peer->SendKeepAlive();
}

void CRemoteReaderControlSessionDlg::OnNotify(int wParam, int lParam)
{
    if (wParam == 0 && lParam == 0) {
        // The session opened: the values the connect set, the ready text, timers 2 and 3.
        SetValues(FirstValue(), SecondValue());
        // This text is kReadyBase with three dots, so the animation goes on from it to six.
        SetStatus(kReadyText);
        StartSessionTimers();
        return;
    }
    CRemoteSessionDlgBase::OnNotify(wParam, lParam);
}

void CRemoteReaderControlSessionDlg::SessionEnded(const QString &text)
{
    StopSessionTimers();
    // State is read before SetEnded moves it to 2; the other order would suppress the box for an
    // open session.
    if (m_peer->State() == 1)
        msgbox::Show(this, text);
    hide();
    m_peer->SetEnded();
    // The callback may be empty, and calling an empty std::function throws.
    if (m_ended)
        m_ended();
}

void CRemoteReaderControlSessionDlg::StopSession()
{
    // Returns before the message is sent, so the window does not wait for the network. SetEnded is
    // not called here: the peer marks the session ended after sending.
    m_peer->SendStop();
    StopSessionTimers();
    if (m_ended)
        m_ended();
}

QString CRemoteReaderControlSessionDlg::NextAnimation(const QString &text) const
{
    // Also brings the ready text back after a reset or APDU text.
    return AdvanceDots(text, kReadyBase, 6);
}
