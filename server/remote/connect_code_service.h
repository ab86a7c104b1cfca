#pragma once
// The server side of sharing a local reader, as the reader settings view runs it on its workers:
// asking the server for a connect code and sending the enabled codes. Both return 0 or 1 and put
// the text to show into message; they block on the network (worker threads only) and touch no
// widget.
//
// Before "RCCG" the installation must be signed in: the sign-in guard does that (it signs in as a
// visitor when nobody is). The application installs the guard; without one, a request is made only
// while somebody is signed in.

#include <functional>
#include <string>

// The sign-in and login-on messages send the enabled codes of the program's local list (0xB025).
void InstallConnectCodeListProvider();

// 0 when signed in (after signing in if needed); else non-zero with the reason in error.
using SignInGuard = std::function<int(std::string &error)>;
void SetSignInGuard(SignInGuard guard);
int EnsureSignedInForRemote(std::string &error);

// "RCCG" for readerName: 0 with the new code in code; 1 with message "Net Working failed" (network
// failure), "Generate connect code failed," and the server's text (refusal), the guard's text, or
// "The Remote Connect code incorrect" (a code that does not begin with 1: nothing to store).
int RequestRemoteConnectCode(const std::string &readerName, std::string &code,
                             std::string &message);
// "RCLSC" with the whole local list: 0; 1 with message "Net Working failed" or
// "Synchro connect code list failed," and the server's text.
int SyncRemoteConnectCodes(std::string &message);
