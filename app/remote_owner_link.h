#pragma once
// The main frame as the reader owner's host (server/remote/remote_reader_owner.h): the owner
// side's calls, made on the reader channel's receive thread or the owner's worker, are queued to
// the frame and its owner session window on the GUI thread and return at once. A call that
// arrives after the frame has gone is dropped.

#include "server/remote/remote_reader_owner.h"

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
