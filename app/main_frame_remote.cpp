// The main frame's part of remote-reader sessions: the two session windows, the approval
// question, a peer's reset through the frame's connect and reset, and the answer to it.

#include "app/main_frame.h"

#include "app/remote_session_links.h"
#include "server/remote/remote_reader_owner.h"
#include "server/ui/local_reader_remote_session_dlg.h"
#include "server/ui/remote_reader_connect_req_comfirm_dlg.h"
#include "server/ui/remote_reader_control_session_dlg.h"
#include "util/hex.h"

#include <QToolBar>

// The owner side gets its host link before it is installed, so once in use it can already reach
// the frame; ReleaseSessionWindows takes these steps back in reverse.
void CMainFrame::CreateSessionWindows()
{
    m_localSessionDlg =
        new CLocalReaderRemoteSessionDlg(GetRemoteSessionState(), GetRemoteReaderOwner(), this);
    m_localSessionDlg->hide();
    QPointer<CMainFrame> self(this);
    // The end of a session goes through the event loop, so OnServerNotify runs after the window's
    // own call has returned. A frame already gone leaves self null and nothing is queued.
    m_controlSessionDlg = new CRemoteReaderControlSessionDlg(
        std::make_shared<ClientSessionPeer>(),
        [self] {
            if (self)
                QMetaObject::invokeMethod(
                    self, [self] { self->OnServerNotify(wm::kNotifySessionEnded); },
                    Qt::QueuedConnection);
        },
        this);
    m_controlSessionDlg->hide();
    m_ownerLink = std::make_shared<RemoteOwnerFrameLink>(this);
    GetRemoteReaderOwner().SetHost(m_ownerLink);
    InstallRemoteReaderOwner(true);
    SetRemoteClientWindow(std::make_shared<ControlSessionWindowLink>(this));
}

// m_ownerLink doubles as the mark that the links are in place: a second call, or one before
// CreateSessionWindows, does nothing.
void CMainFrame::ReleaseSessionWindows()
{
    if (!m_ownerLink)
        return;
    SetRemoteClientWindow(nullptr);
    InstallRemoteReaderOwner(false);
    GetRemoteReaderOwner().SetHost(nullptr);
    m_ownerLink.reset();
}

// With the bar's top left at global (100, 50) and a height of 30, the window goes to (110, 81).
// Without a "Reader" toolbar the frame's own top left is the base.
void CMainFrame::PlaceUnderReaderBar(QWidget *window) const
{
    QPoint at = mapToGlobal(QPoint(0, 0));
    if (const auto *bar = findChild<QToolBar *>(QStringLiteral("Reader")))
        at = bar->mapToGlobal(QPoint(0, bar->height()));
    window->move(at + QPoint(10, 1));
}

void CMainFrame::ConfirmRemoteConnect()
{
    // The copy keeps the question, the session window and the answer on one request, even if the
    // member is replaced while Ask waits.
    const RemoteRequestBlock request = m_RemoteConnectRequest;
    const bool approved = CRemoteReaderConnectReqComfirmDlg::Ask(
        this, QString::fromStdString(request.userName), QString::fromStdString(request.readerName));
    if (approved && m_localSessionDlg) {
        PlaceUnderReaderBar(m_localSessionDlg);
        m_localSessionDlg->show();
        m_localSessionDlg->BeginEstablishing(request);
    }
    // A refusal is answered too, so the peer is not left waiting.
    GetRemoteReaderOwner().AnswerConnect(request, approved);
}

void CMainFrame::RemoteResetRequest(const RemoteRequestBlock &session)
{
    const int index = m_readerCombo->findText(QString::fromStdString(session.readerName),
                                              Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Only the local reader of the connect code is ever reset for a peer.
    if (index < 0 || m_readerCombo->GetItemImage(index) != 0) {
        GetRemoteReaderOwner().OnResetDone(true, {});
        return;
    }
    m_readerCombo->setCurrentIndex(index);
    OnServerNotify(wm::kNotifyDataExchange);
    // Both flags are set before the notification that starts the connect, so they hold by the time
    // its result arrives.
    m_bShowConnectResult = 0;
    g_bRemoteControlActive = 1;
    OnServerNotify(wm::kNotifyRemoteResetRequest);
}

void CMainFrame::OnRemoteResetNotify()
{
    if (m_localSessionDlg)
        m_localSessionDlg->OnNotify(1, 1);
    ConnectAndReset();
}

// The session keeps the ATR as hex text, so "3B00" is sent as the bytes 3B 00. A failed reset
// sends no bytes, whatever ATR the session holds.
void CMainFrame::SendRemoteResetAnswer(bool failed)
{
    const std::vector<uint8_t> atr =
        failed ? std::vector<uint8_t>{} : FromHex(m_session.Atr().toStdString());
    GetRemoteReaderOwner().OnResetDone(failed, atr);
}

void CMainFrame::ShowControlSession()
{
    if (!m_controlSessionDlg)
        return;
    PlaceUnderReaderBar(m_controlSessionDlg);
    m_controlSessionDlg->show();
    m_controlSessionDlg->raise();
}

// A local reader or an empty selection needs no new listing. The entry is carried over by its
// text, since its row can change when the list is refilled.
void CMainFrame::RefreshReaderCombo()
{
    const int index = m_readerCombo->currentIndex();
    if (index < 0 || m_readerCombo->GetItemImage(index) == 0)
        return;
    RefreshReaderList(m_readerCombo->currentText());
}
