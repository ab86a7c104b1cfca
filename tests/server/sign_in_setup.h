#pragma once
// Points the sign-in service at a test server's two endpoints, with a small identity block.
#include "server_process.h"

#include "server/messages/sign_in_state.h"
#include "server/session/login_session.h"
#include "server/signin/sign_in_service.h"
#include "server/signin/user_session.h"

// The sign-in service at a general and a user port on 127.0.0.1, with a small identity block.
inline void PointSignInAt(uint32_t generalPort, uint32_t userPort,
                          const std::string &hostName = "host")
{
    ServerSettings settings;
    settings.generalPort = generalPort;
    settings.userPort = userPort;
    SignInService::Instance().Configure(settings);
    ClientIdentityBlock identity;
    identity.SetHostName(hostName);
    identity.SetUserName("tester");
    identity.Serialize();
    SignInService::Instance().SetIdentity(identity);
}

inline void PointSignInAt(const ServerProcess &server)
{
    PointSignInAt(server.Port(), server.UserPort());
}

// A fresh run of the program against server: the sign-in service pointed at it, the user line
// offline, a fresh security context with no server key and nobody signed in, an empty stored
// login installed, and an empty server log.
inline void StartFreshRun(const ServerProcess &server)
{
    PointSignInAt(server);
    UserSessionManager::Instance().SetOffline();
    server.ResetClient();
    GetLoginSession() = LoginSession();
    SignInService::InstallSessionKeys();
    server.ClearLog();
}
