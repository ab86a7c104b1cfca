#pragma once
// The main frame and its two session windows behind the interfaces the headless remote-reader
// code calls (server/remote): the owner side's host, the remote user's session window, and the
// remote-reader client as that window sees it. Calls from the receive thread, the owner's worker
// or a connecting worker are queued to the GUI thread and return at once (SessionOpened waits
// until the window has taken its values); a call that arrives after the frame has gone is
// dropped.

#include "app/worker_group.h"
#include "server/remote/remote_reader_owner.h"
#include "server/remote/remote_session_sinks.h"
#include "server/ui/remote_reader_control_session_dlg.h"

#include <QPointer>

class CMainFrame;

class RemoteOwnerFrameLink : public RemoteOwnerHost
{
public:
    explicit RemoteOwnerFrameLink(CMainFrame *frame);

    void ConfirmConnect(const RemoteRequestBlock &request) override;
    void ResetReader(const RemoteRequestBlock &session) override;
    void Indicate(int kind) override;
    void SessionActiveResult(bool failed, const std::string &text) override;
    void SessionEnded(const std::string &text) override;
    std::string ConnectedReader() override;

private:
    QPointer<CMainFrame> m_frame;
};

class ControlSessionWindowLink : public RemoteClientWindow
{
public:
    explicit ControlSessionWindowLink(CMainFrame *frame);

    void SessionOpened(const std::string &readerName, const std::string &connectId) override;
    void RequestIndication(int kind) override;
    void SessionEnded(const std::string &text) override;

private:
    QPointer<CMainFrame> m_frame;
};

// RemoteReaderClient for the remote user's window; the keep-alive ("SUSPOP") and the stop
// ("SUQS") go out on workers that the destructor joins.
class ClientSessionPeer : public RemoteControlSessionPeer
{
public:
    uint32_t Now() const override;
    uint32_t LastSent() const override;
    uint32_t LastReceived() const override;
    int State() const override;
    void SendKeepAlive() override;
    void SendStop() override;
    void SetEnded() override;

private:
    WorkerGroup m_workers;
};
