#pragma once
// The server client wired into the shell: the login-state pane's session (a snapshot the
// heartbeat thread refreshes, so the GUI thread reads plain copies), the heartbeat's server call,
// the forced log-out posted to the frame as code 6 and the line-on's lines into the Output pane.
// Attach once the frame exists; Detach before it goes (server objects are torn down in the
// reverse order of their start).

#include "controls/login_session.h"
#include "server/wire/records.h"

#include <QString>

#include <mutex>
#include <string>

class CMainFrame;

class ServerSessionLink : public ILoginSession
{
public:
    ~ServerSessionLink() override;
    void Attach(CMainFrame *frame);
    void Detach();
    // Takes a new snapshot of the login state, the online flag and the names.
    void Refresh();

    int LoginState() const override;
    bool IsOnline() const override;
    std::string CredentialName() const override;
    std::string VisitorName() const override;

    // Major above 1, or 1 and minor above 3.
    static bool IsNewerThanBuiltIn(const VersionRecord &version);
    // A guide text from the server is taken only as an http or https address; else fallback.
    static QString GuideAddress(const std::string &text, const QString &fallback);

private:
    CMainFrame *m_frame = nullptr;
    mutable std::mutex m_mutex;
    int m_state = 0;
    bool m_online = false;
    std::string m_name, m_visitor;
};
