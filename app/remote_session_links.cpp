/*
 * Links remote reader sessions to the windows that show them and to the client that keeps them
 * going. The two window links move each event to the GUI thread with copied arguments, and drop it
 * there if the frame or the session window is gone. ClientSessionPeer reads times and state
 * straight from the shared RemoteReaderClient, and hands its keep-alive and stop requests to
 * workers.
 */
#include "app/remote_session_links.h"

#include "app/gui_bridge.h"
#include "app/main_frame.h"
#include "app/reader_connect.h"
#include "server/remote/remote_clock.h"
#include "server/remote/remote_reader_client.h"
#include "server/remote/remote_reader_messages.h"
#include "server/ui/local_reader_remote_session_dlg.h"

RemoteOwnerFrameLink::RemoteOwnerFrameLink(CMainFrame *frame) : m_frame(frame)
{
}

void RemoteOwnerFrameLink::ConfirmConnect(const RemoteRequestBlock &request)
{
    gui::post([frame = m_frame, request] {
        if (!frame)
            return;
        // The request has to be in the frame before OnServerNotify runs, as the notification
        // passes only a code. Doing both in one queued call keeps the pair together.
        frame->m_RemoteConnectRequest = request;
        frame->OnServerNotify(wm::kNotifyRemoteConnectRequest);
    });
}

void RemoteOwnerFrameLink::ResetReader(const RemoteRequestBlock &session)
{
    gui::post([frame = m_frame, session] {
        if (frame)
            frame->RemoteResetRequest(session);
    });
}

void RemoteOwnerFrameLink::Indicate(int kind)
{
    gui::post([frame = m_frame, kind] {
        // Both the frame and its window are tested on the GUI thread at the time of the call, not
        // when it was queued.
        if (frame && frame->LocalSessionDlg())
            frame->LocalSessionDlg()->OnNotify(1, kind);
    });
}

void RemoteOwnerFrameLink::SessionActiveResult(bool failed, const std::string &text)
{
    gui::post([frame = m_frame, failed, text] {
        if (frame && frame->LocalSessionDlg())
            frame->LocalSessionDlg()->OnSessionActiveResult(failed, QString::fromStdString(text));
    });
}

void RemoteOwnerFrameLink::SessionEnded(const std::string &text)
{
    gui::post([frame = m_frame, text] {
        if (frame && frame->LocalSessionDlg())
            frame->LocalSessionDlg()->SessionEnded(QString::fromStdString(text));
    });
}

std::string RemoteOwnerFrameLink::ConnectedReader()
{
    // Returns the name the last connect recorded, read under its mutex, so the caller's thread can
    // ask directly.
    return ConnectedDriverReader();
}

ControlSessionWindowLink::ControlSessionWindowLink(CMainFrame *frame) : m_frame(frame)
{
}

void ControlSessionWindowLink::SessionOpened(const std::string &readerName,
                                             const std::string &connectId)
{
    // The window is given its values before the status popup is requested below. If there is no
    // control session window this step does nothing, yet the popup notification is still queued.
    gui::send([frame = m_frame, readerName, connectId] {
        if (!frame || !frame->ControlSessionDlg())
            return;
        frame->ControlSessionDlg()->SetValues(QString::fromStdString(connectId),
                                              QString::fromStdString(readerName));
        frame->ControlSessionDlg()->OnNotify(0, 0);
    });
    gui::post([frame = m_frame] {
        if (frame)
            frame->OnServerNotify(wm::kNotifySessionStatusPopup);
    });
}

void ControlSessionWindowLink::RequestIndication(int kind)
{
    gui::post([frame = m_frame, kind] {
        // The kind travels as the second argument behind a fixed 1, whereas an opened session is
        // announced with (0, 0).
        if (frame && frame->ControlSessionDlg())
            frame->ControlSessionDlg()->OnNotify(1, kind);
    });
}

void ControlSessionWindowLink::SessionEnded(const std::string &text)
{
    gui::post([frame = m_frame, text] {
        if (frame && frame->ControlSessionDlg())
            frame->ControlSessionDlg()->SessionEnded(QString::fromStdString(text));
    });
}

uint32_t ClientSessionPeer::Now() const
{
    // The same clock stamps the last-sent time in SendKeepAlive(), so the two values can be
    // compared.
    return RemoteNowMs();
}

uint32_t ClientSessionPeer::LastSent() const
{
    return RemoteReaderClient::Instance().GetLastSent();
}

uint32_t ClientSessionPeer::LastReceived() const
{
    return RemoteReaderClient::Instance().GetLastReceived();
}

int ClientSessionPeer::State() const
{
    return RemoteReaderClient::Instance().GetState();
}

void ClientSessionPeer::SendKeepAlive()
{
    // The task captures nothing and goes through the singleton, so it does not touch this peer
    // object. The session and connect ids are those current when the worker runs, not when the
    // keep-alive was asked for.
    m_workers.start([] {
        RemoteReaderClient &client = RemoteReaderClient::Instance();
        RemoteSenderSessionPop pop;
        pop.Request(client.GetSessionId(), client.GetConnectedConnectId());
        // Stamped once Request() has returned, so time spent in the request is not counted as time
        // since the last send.
        client.SetLastSent(RemoteNowMs());
    });
}

void ClientSessionPeer::SendStop()
{
    m_workers.start([] {
        RemoteReaderClient &client = RemoteReaderClient::Instance();
        RemoteReaderSessionSenderQuit quit;
        quit.Request(client.GetSessionId(), client.GetConnectedConnectId());
        // Marked ended only after the quit request, which still takes its ids from the client.
        client.SetEnded();
    });
}

void ClientSessionPeer::SetEnded()
{
    // Ends the session on the calling thread at once and, unlike SendStop(), sends no quit
    // request.
    RemoteReaderClient::Instance().SetEnded();
}
