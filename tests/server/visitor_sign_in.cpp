/*
 * Runs four requests in a fixed order and stops at the first non-zero code. Each step leaves its
 * result in the shared login session or credential, where the next one finds it.
 */
#include "visitor_sign_in.h"

#include "server/messages/sign_in_messages.h"
#include "server/messages/sign_in_state.h"
#include "server/session/login_session.h"
#include "server/wire/session_credential.h"

int SignInNewVisitor(std::string &error)
{
    // Somebody is already signed in, so nothing is sent and error keeps its old text.
    if (GetLoginState() != 0)
        return 0;
    const ClientIdentityBlock identity = GetGlobalIdentity();
    SysSignIn ssi;
    // The comma expression sets the text and then returns rc.
    if (const int rc = ssi.Request(identity, kClientVersion); rc != 0)
        return error = "Network error", rc;
    VistorInfoGen vig;
    if (const int rc = vig.Request(identity, kClientVersion); rc != 0)
        return error = vig.GetResultText(), rc;
    LoginSession &session = GetLoginSession();
    // The new name and digest go into the session before login-on, and the same pair fills the
    // login record.
    session.SetName(vig.GetVisitorName());
    session.SetVisitorName(vig.GetVisitorName());
    session.SetVisitorPasswordDigest(vig.GetPasswordDigest());
    LoginInfoRecord login;
    login.SetName(vig.GetVisitorName());
    login.SetPasswordDigest(vig.GetPasswordDigest());
    VistorLoginOn vlo;
    if (const int rc = vlo.Request(identity, kClientVersion, login); rc != 0)
        return error = vlo.GetResultText(), rc;
    VisitorSignIn vsi;
    // Read only now, since login-on may have changed the global credential.
    vsi.SetCredential(GetGlobalCredential());
    if (const int rc = vsi.Request(identity); rc != 0)
        return error = vsi.GetResultText(), rc;
    return 0;
}
