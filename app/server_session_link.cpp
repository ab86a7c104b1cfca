/*
 * Keeps copies of the sign-in state behind one mutex, so the getters return without calling the
 * server objects. Attach takes a first copy, then installs the line-off handler, the output log
 * and the heartbeat. Each heartbeat calls the server and copies the state again. Detach takes the
 * callbacks out and forgets the frame.
 */
#include "app/server_session_link.h"

#include "app/gui_bridge.h"
#include "app/main_frame.h"
#include "app/window_messages.h"
#include "server/messages/sign_in_state.h"
#include "server/session/login_session.h"
#include "server/signin/sign_in_service.h"
#include "server/signin/user_session.h"
#include "server/wire/session_credential.h"
#include "util/log.h"

#include <QPointer>
#include <QUrl>

ServerSessionLink::~ServerSessionLink()
{
    Detach();
}

void ServerSessionLink::Attach(CMainFrame *frame)
{
    m_frame = frame;
    Refresh();
    QPointer<CMainFrame> self(frame);
    UserSessionManager::Instance().SetOutputLog(
        [](const std::string &line) { OutputLog("%s", line.c_str()); });
    // Posted, never sent: the line's receive thread must not wait for the GUI. A notice that
    // came before the frame was up is delivered now.
    UserSessionManager::Instance().SetLineOffHandler([self](const std::string &reason) {
        const QString text = QString::fromStdString(reason);
        gui::post([self, text] {
            // The pointer is tested when the posted call runs, so a notice that outlives the frame
            // is dropped.
            if (!self)
                return;
            self->m_strLogoutReason = text;
            self->OnServerNotify(wm::kNotifyForcedLogout);
        });
    });
    frame->SetHeartbeat([this] {
        // The server call comes first, so the copy taken next includes what this heartbeat
        // changed.
        UserSessionManager::Instance().Heartbeat();
        Refresh();
    });
    frame->SetLoginSession(this);
}

void ServerSessionLink::Detach()
{
    // A second call ends here, as when the destructor follows an explicit Detach. m_frame is a
    // plain pointer, so the first call must come while the frame still exists.
    if (!m_frame)
        return;
    m_frame->SetHeartbeat({});
    m_frame->SetLoginSession(nullptr);
    UserSessionManager::Instance().SetLineOffHandler({});
    UserSessionManager::Instance().SetOutputLog({});
    m_frame = nullptr;
}

void ServerSessionLink::Refresh()
{
    // The values are gathered before m_mutex is taken, so a getter waits only for the short
    // assignments below and not for a server object.
    const int state = GetLoginState();
    const bool online = UserSessionManager::Instance().IsOnline();
    const std::string name = state != 0 ? GetGlobalCredential().GetName() : std::string();
    // The stored session changes under the sign-in lock, which is held across network waits:
    // never waited for here (Attach runs on the GUI thread); the old name stays when it is busy.
    std::unique_lock signIn(SignInLock(), std::try_to_lock);
    const bool haveVisitor = signIn.owns_lock();
    const std::string visitor = haveVisitor ? GetLoginSession().GetVisitorName() : std::string();
    // Released before m_mutex is locked, so this method never holds both locks together.
    if (signIn.owns_lock())
        signIn.unlock();
    std::lock_guard lock(m_mutex);
    m_state = state;
    m_online = online;
    m_name = name;
    if (haveVisitor)
        m_visitor = visitor;
}

int ServerSessionLink::LoginState() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

bool ServerSessionLink::IsOnline() const
{
    std::lock_guard lock(m_mutex);
    return m_online;
}

std::string ServerSessionLink::CredentialName() const
{
    std::lock_guard lock(m_mutex);
    return m_name;
}

std::string ServerSessionLink::VisitorName() const
{
    std::lock_guard lock(m_mutex);
    return m_visitor;
}

bool ServerSessionLink::IsNewerThanBuiltIn(const VersionRecord &version)
{
    // 1.3 gives false, while 1.4 and 2.0 give true.
    return version.major > 1 || (version.major == 1 && version.minor > 3);
}

QString ServerSessionLink::GuideAddress(const std::string &text, const QString &fallback)
{
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return fallback;
    return url.toString();
}
