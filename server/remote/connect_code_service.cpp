/*
 * Offers the connect-code operations to the rest of the program, turning request codes into 0 or 1
 * plus a message. Getting a code first passes the sign-in check, then sends the request with the
 * current global credential and checks the code's first character. Synchronising skips that check,
 * so its caller must have a login in place. The provider installed here supplies the same list
 * text to the sign-in requests.
 */
#include "server/remote/connect_code_service.h"

#include "server/messages/sign_in_state.h"
#include "server/remote/connect_code_messages.h"
#include "server/remote/local_reader_connect_list.h"
#include "server/wire/session_credential.h"

#include <mutex>

namespace {

std::mutex g_guardMutex;
SignInGuard g_guard;

} // namespace

void InstallConnectCodeListProvider()
{
    SetConnectCodeListProvider([] {
        std::string text;
        GetLocalReaderConnectList().GetConnectCodeListText(text);
        return text;
    });
}

void SetSignInGuard(SignInGuard guard)
{
    std::lock_guard lock(g_guardMutex);
    g_guard = std::move(guard);
}

int EnsureSignedInForRemote(std::string &error)
{
    // The guard is copied under the lock and run outside it, so a slow guard does not block
    // SetSignInGuard.
    SignInGuard guard;
    {
        std::lock_guard lock(g_guardMutex);
        guard = g_guard;
    }
    // An installed guard decides alone, and the login state below is then not consulted.
    if (guard)
        return guard(error);
    if (GetLoginState() != 0)
        return 0;
    error = "Not signed in to the server";
    return 1;
}

int RequestRemoteConnectCode(const std::string &readerName, std::string &code, std::string &message)
{
    // Cleared first, so every failure leaves the caller with an empty code.
    code.clear();
    if (EnsureSignedInForRemote(message) != 0)
        return 1;
    RemoteConnectCodeGen request;
    // Taken after the sign-in check, so that a login made by the guard is the one used.
    request.SetCredential(GetGlobalCredential());
    const int rc = request.Request(GetGlobalIdentity(), readerName);
    if (rc == 4) {
        message = "Net Working failed";
        return 1;
    }
    if (rc != 0) {
        message = "Generate connect code failed," + request.GetResultText();
        return 1;
    }
    // A successful exchange is still a failure here unless the code starts with '1': "1abc" is
    // accepted, "2abc" is not.
    if (request.GetConnectCode().empty() || request.GetConnectCode()[0] != '1') {
        message = "The Remote Connect code incorrect";
        return 1;
    }
    code = request.GetConnectCode();
    return 0;
}

int SyncRemoteConnectCodes(std::string &message)
{
    LocalReaderConnectCodeListSynchro request;
    request.SetCredential(GetGlobalCredential());
    const int rc = request.Request(GetGlobalIdentity());
    if (rc == 0)
        return 0;
    // The message is written only on failure; success leaves the caller's text untouched.
    message = rc == 4 ? std::string("Net Working failed")
                      : "Synchro connect code list failed," + request.GetResultText();
    return 1;
}
