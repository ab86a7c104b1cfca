#pragma once
// The reader owner's session window: who uses which local reader, while another user's
// remote-reader session runs on it. Made hidden once by the main frame and shown after the user
// approved a connect request (BeginEstablishing):
//   phase 0 establishing: waits up to 5000 ms for the session-active notice
//           (OnSessionActiveResult); it comes: phase 1;
//   phase 1 ready: keep-alive ("RRSPOP") and liveness timers run until the session ends, is
//           stopped, or its peer stays silent for 10000 ms;
//   phase 2 failed: the notice failed or did not come ("Wait session active timeout"); the
//           window is hidden.
// Whenever the window gives up a session it showed (phase 2, SessionEnded, Stop Session) the
// session's record in RemoteSessionState is cleared, so no remote control goes on without this
// window, its timers and its Stop button.
//
// The keep-alive clock is RemoteSessionState's last activity, the liveness clock its last
// request, both on the state's clock. GUI thread only.

#include "server/remote/remote_session_state.h"
#include "server/ui/remote_session_dlg_base.h"

class QTimer;
class RemoteReaderOwner;

class CLocalReaderRemoteSessionDlg : public CRemoteSessionDlgBase
{
    Q_OBJECT
public:
    static constexpr int kSessionActiveWaitMs = 5000;
    static const QString kEstablishingText; // "Establishing connection activation..."

    CLocalReaderRemoteSessionDlg(RemoteSessionState &state, RemoteReaderOwner &owner,
                                 QWidget *parent = nullptr);

    // The session the user approved: the window shows its user and reader, enters phase 0 and
    // waits for the session-active notice (WM_REMOTE_SESSION_NOTIFY 0,0).
    void BeginEstablishing(const RemoteRequestBlock &session);
    // The session-active notice: failed with text (phase 2, hidden, a box with the text), or
    // arrived (phase 1 once establishing).
    void OnSessionActiveResult(bool failed, const QString &text);
    // The session ended: timers 2 and 3 stop, a box with text while the state is still 1, hidden,
    // the state cleared.
    void SessionEnded(const QString &text) override;

    void OnNotify(int wParam, int lParam) override;
    int Phase() const { return m_phase; }
    // The real length of the session-active wait, for tests (0: 5000 ms on the session clock).
    void SetSessionActiveWait(int ms);

protected:
    uint32_t Now() const override;
    uint32_t KeepAliveClock() const override;
    uint32_t LivenessClock() const override;
    void SendKeepAlive() override;
    QString NextAnimation(const QString &text) const override;
    void StopSession() override;

private:
    void OnSessionActiveTimeout();
    // Forgets the window's session in the state (a newer one recorded meanwhile stays).
    void ClearSession();

    RemoteSessionState &m_state;
    RemoteReaderOwner &m_owner;
    RemoteRequestBlock m_session;
    int m_phase = 0;
    bool m_showing = false; // a session is shown (phase 0 or 1 since BeginEstablishing)
    QTimer *m_activeWait = nullptr;
    int m_activeWaitMs = 0;
};
