/*
 * Carries the reader owner's calls over to the GUI thread. Each notification copies its arguments
 * and a guarded frame pointer into a queued call, which tests the pointer only when it runs.
 * ConnectedReader() is the exception and answers directly on the calling thread.
 */
#include "app/remote_owner_link.h"

#include "app/gui_bridge.h"
#include "app/main_frame.h"
#include "app/reader_connect.h"
#include "server/ui/local_reader_remote_session_dlg.h"

RemoteOwnerFrameLink::RemoteOwnerFrameLink(CMainFrame *frame) : m_frame(frame) {}

void RemoteOwnerFrameLink::ConfirmConnect(const RemoteRequestBlock &request)
{
    gui::post([frame = m_frame, request] {
        if (!frame)
            return;
        // Stored before the notification, which carries only a code and not the request itself.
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
        // The session window is looked up when the call runs, since it may have come or gone after
        // queuing; without one the indication is dropped.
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
    // Needs no hop to the GUI thread because the name is read under its own mutex.
    return ConnectedDriverReader();
}
