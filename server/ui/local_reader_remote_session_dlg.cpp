/*
 * Runs the owner's window as a small state machine over m_phase and m_showing. BeginEstablishing
 * keeps the approved session and goes through OnNotify(0, 0) to start a single-shot wait;
 * OnSessionActiveResult or OnSessionActiveTimeout then settles it, and the session timers start on
 * success. The clocks come from RemoteSessionState, while sends and the user's stop go to
 * RemoteReaderOwner. m_session must stay as stored until the session is given up, since
 * ClearSession uses it to pick the record to clear.
 */
#include "server/ui/local_reader_remote_session_dlg.h"

#include "app/message_box.h"
#include "server/remote/remote_clock.h"
#include "server/remote/remote_reader_owner.h"

#include <QTimer>

const QString CLocalReaderRemoteSessionDlg::kEstablishingText =
    QStringLiteral("Establishing connection activation...");

namespace {
// Both bases must equal the shown texts without their dots. AdvanceDots compares whole strings, so
// a differing base would replace the text on the next tick.
const QString kEstablishingBase = QStringLiteral("Establishing connection activation");
const QString kReadyBase = QStringLiteral("Remote Session,Ready State");
} // namespace

CLocalReaderRemoteSessionDlg::CLocalReaderRemoteSessionDlg(RemoteSessionState &state,
                                                           RemoteReaderOwner &owner,
                                                           QWidget *parent)
    : CRemoteSessionDlgBase(QStringLiteral("Remote User :"), QStringLiteral("Local Reader :"),
                            parent),
      m_state(state), m_owner(owner)
{
    setObjectName(QStringLiteral("LocalReaderRemoteSessionDlg"));
    setWindowTitle(QStringLiteral("Local Reader Remote Session"));
    m_activeWait = new QTimer(this);
    m_activeWait->setSingleShot(true);
    connect(m_activeWait, &QTimer::timeout, this,
            &CLocalReaderRemoteSessionDlg::OnSessionActiveTimeout);
}

void CLocalReaderRemoteSessionDlg::SetSessionActiveWait(int ms)
{
    // Read when the next wait starts; a wait already running keeps its length.
    m_activeWaitMs = ms;
}

uint32_t CLocalReaderRemoteSessionDlg::Now() const
{
    return m_state.Now();
}

uint32_t CLocalReaderRemoteSessionDlg::KeepAliveClock() const
{
    return m_state.LastActivity();
}

uint32_t CLocalReaderRemoteSessionDlg::LivenessClock() const
{
    return m_state.LastRequest();
}

void CLocalReaderRemoteSessionDlg::SendKeepAlive()
{
    m_owner.SendKeepAlive();
}

void CLocalReaderRemoteSessionDlg::BeginEstablishing(const RemoteRequestBlock &session)
{
    // Stored before the wait starts, because a timeout clears the state by this copy.
    m_session = session;
    SetValues(QString::fromStdString(session.userName), QString::fromStdString(session.readerName));
    OnNotify(0, 0);
}

void CLocalReaderRemoteSessionDlg::OnNotify(int wParam, int lParam)
{
    if (wParam == 0 && lParam == 0) {
        // Back to phase 0 even after an earlier session left 1 or 2 here; otherwise the timeout
        // and the notice would both ignore the new session.
        m_phase = 0;
        m_showing = true;
        SetValues(FirstValue(), SecondValue());
        SetStatus(kEstablishingText);
        // 5000 session milliseconds, unless a test chose another real wait.
        m_activeWait->start(m_activeWaitMs > 0
                                ? m_activeWaitMs
                                : int(RemoteRealDuration(kSessionActiveWaitMs).count()));
        return;
    }
    // Posted by the timeout after it has hidden the window and cleared the session, so the box
    // opens from a later event and not inside the timer's slot.
    if (wParam == 2 && lParam == 0) {
        msgbox::Show(this, QStringLiteral("Wait session active timeout"));
        return;
    }
    CRemoteSessionDlgBase::OnNotify(wParam, lParam);
}

void CLocalReaderRemoteSessionDlg::OnSessionActiveTimeout()
{
    // A timeout counts just for a session still establishing; after a stop, an end or phase 1 it
    // must not clear anything.
    if (!m_showing || m_phase != 0)
        return;
    m_phase = 2;
    m_showing = false;
    hide();
    ClearSession();
    PostNotify(2, 0);
}

void CLocalReaderRemoteSessionDlg::OnSessionActiveResult(bool failed, const QString &text)
{
    if (failed) {
        // Read before m_showing is reset. A failure that comes after the timeout or a stop still
        // shows its text, but does not clear the state a second time. A failure in phase 1 ends
        // the running session as well.
        const bool wasShowing = m_showing;
        m_activeWait->stop();
        m_phase = 2;
        m_showing = false;
        StopSessionTimers();
        hide();
        if (wasShowing)
            ClearSession();
        msgbox::Show(this, text);
        return;
    }
    // Only a session waiting for its notice becomes ready; a late notice changes nothing.
    if (!m_showing || m_phase != 0)
        return;
    // The wait stops before the phase moves on, and the keep-alive and liveness timers start here,
    // not in phase 0.
    m_activeWait->stop();
    m_phase = 1;
    SetStatus(kReadyText);
    StartSessionTimers();
}

void CLocalReaderRemoteSessionDlg::SessionEnded(const QString &text)
{
    // Stopped before the box, so that no liveness tick can end the same session again while the
    // box is open. The record is cleared last, after GetState has decided whether to show the box.
    StopSessionTimers();
    m_activeWait->stop();
    if (m_state.GetState() == 1)
        msgbox::Show(this, text);
    hide();
    m_showing = false;
    ClearSession();
}

void CLocalReaderRemoteSessionDlg::StopSession()
{
    // OnStopSession has already hidden the window. The session itself is ended through
    // m_owner.Stop(), not by a ClearSession call here.
    m_activeWait->stop();
    m_showing = false;
    m_owner.Stop();
    StopSessionTimers();
}

void CLocalReaderRemoteSessionDlg::ClearSession()
{
    m_state.ClearIfSession(m_session);
}

QString CLocalReaderRemoteSessionDlg::NextAnimation(const QString &text) const
{
    // In phase 0 the dots run 3, 5, 2, 3; in phase 1 they run 3, 6, 2, 3. A request text left over
    // in phase 1 matches neither form and becomes the ready text with three dots. Phase 2 leaves
    // the text alone.
    switch (m_phase) {
    case 0:
        return AdvanceDots(text, kEstablishingBase, 5);
    case 1:
        return AdvanceDots(text, kReadyBase, 6);
    default:
        return text;
    }
}
