#pragma once
// The remote user's session window: which remote reader (connect ID and name) this program uses
// through the reader server. Made hidden once by the main frame; the client's connect fills it and
// opens the session (WM_REMOTE_SESSION_NOTIFY 0,0: ready text, keep-alive and liveness timers),
// after which the frame places and shows it. It ends with Stop Session ("SUQS"), the owner's
// session-end notice, or 10000 ms without an answer or keep-alive from the owner; each way the
// client's session is marked ended and the frame is told (WM_SERVER_NOTIFY code 5, through the
// ended callback) so that it refreshes the reader list.
//
// The window reaches the client through RemoteControlSessionPeer. GUI thread only.

#include "server/ui/remote_session_dlg_base.h"

#include <functional>
#include <memory>

// The remote-reader client as the window uses it. Clocks are the client's process clock (ms).
class RemoteControlSessionPeer
{
public:
    virtual ~RemoteControlSessionPeer() = default;
    virtual uint32_t Now() const = 0;
    // The client's last message to the owner, and the last answer or keep-alive from it.
    virtual uint32_t LastSent() const = 0;
    virtual uint32_t LastReceived() const = 0;
    // 0 no session, 1 session open, 2 ended.
    virtual int State() const = 0;
    // Return at once; the sends run on a worker. The keep-alive ("SUSPOP") sets the last-sent
    // clock after sending; the stop ("SUQS") marks the session ended after sending.
    virtual void SendKeepAlive() = 0;
    virtual void SendStop() = 0;
    // The session is over (state 2).
    virtual void SetEnded() = 0;
};

class CRemoteReaderControlSessionDlg : public CRemoteSessionDlgBase
{
    Q_OBJECT
public:
    // ended: the frame's WM_SERVER_NOTIFY code 5, called once a session has ended.
    CRemoteReaderControlSessionDlg(std::shared_ptr<RemoteControlSessionPeer> peer,
                                   std::function<void()> ended, QWidget *parent = nullptr);

    // The session ends: timers 2 and 3 stop, a box with text while the client's session is open,
    // hidden, the session marked ended, the frame told.
    void SessionEnded(const QString &text) override;
    void OnNotify(int wParam, int lParam) override;

protected:
    uint32_t Now() const override;
    uint32_t KeepAliveClock() const override;
    uint32_t LivenessClock() const override;
    void SendKeepAlive() override;
    QString NextAnimation(const QString &text) const override;
    void StopSession() override;

private:
    std::shared_ptr<RemoteControlSessionPeer> m_peer;
    std::function<void()> m_ended;
};
