#pragma once
// Points the sign-in service at a test server's two endpoints, with a small identity block.
#include "server_process.h"

#include "server/signin/sign_in_service.h"

inline void PointSignInAt(const ServerProcess &server)
{
    ServerSettings settings;
    settings.generalPort = server.Port();
    settings.userPort = server.UserPort();
    SignInService::Instance().Configure(settings);
    ClientIdentityBlock identity;
    identity.SetHostName("host");
    identity.SetUserName("tester");
    identity.Serialize();
    SignInService::Instance().SetIdentity(identity);
}
