#pragma once
// What the account dialogs' workers run: one account exchange each, with the system sign-in
// first where the row needs the server key, and the outcome as a code and a text for the user.
// No widgets here; busyText (may be empty) gets the progress texts for the busy popup.
//
// Every call holds the sign-in lock (SignInLock) across its whole exchange, the system sign-in
// included, so it never runs beside another sign-in, login or line-on and the assigned key and
// credential it uses are not replaced half-way. Worker threads only: the call waits on the
// network (the user-interface thread never waits for the sign-in lock).
//
// Result: code 0 success; otherwise 1 with text "Network error" for a network failure, else the
// server's result text (empty when it gave none). Inputs that do not fit their fields (texts over
// 99 bytes) fail with code 1 and "Input too long" before anything is sent.

#include "server/wire/records.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

using BusyTextFn = std::function<void(const std::string &text)>;

struct AccountResult
{
    int code = 0;
    std::string text;
    // The system sign-in's two guide texts, when it ran in this call (also handed to the sign-in
    // service's texts handler, SignInService::SetSignInTextsHandler).
    bool signedInSystem = false;
    std::string guideText1, guideText2;
    // RunUserDataModify: the record the server stored (also the global credential's now).
    UserRecord user;
};

// The system sign-in ("SSI") when this run has no server key yet, under the sign-in lock: busy
// text "System sign in processing......", then the key is assigned and the answer's guide texts
// reported (SignInService::ReportSignInTexts). The login uses it too.
// 0 (at once when a key is assigned), else 1 with the error text in result.
int RunSystemSignInIfNeeded(AccountResult &result, const BusyTextFn &busyText);

// "GSCC" kind 1 for the sign-up dialog: no system sign-in first (it may go in clear); the global
// credential as it is.
AccountResult RunSignUpCheckCode(const std::string &email);
// "GUCC" kind 3 for the user-information dialog: the logged-in user's credential.
AccountResult RunEmailChangeCheckCode(const std::string &email);
// System sign-in when needed, then "SUSU" with the record (serialised here) and the check code.
// Success leaves the busy text "Developer member sign up successful".
AccountResult RunSignUp(SignUpInfoRecord record, const std::string &checkCode,
                        const BusyTextFn &busyText);
// System sign-in when needed, then "SUPR" (busy text "Reset successful" on success).
AccountResult RunPasswordReset(const std::string &developerName, const BusyTextFn &busyText);
// System sign-in when needed, then "SUNR" (busy text "retrieve Name successful" on success).
AccountResult RunNameRetrieve(const std::string &email, const BusyTextFn &busyText);
// "SUPM" with the logged-in user's credential and the two password digests (busy text "Modify
// successful" on success; the user line is then offline and the caller resets this installation
// to logged out).
AccountResult RunPasswordModify(const std::array<uint8_t, 20> &oldDigest,
                                const std::array<uint8_t, 20> &newDigest,
                                const BusyTextFn &busyText);
// "SUDIM" with the record (serialised here) and the check code when given (busy text "Modify
// successful" on success; result.user and the credential's record are the stored record).
AccountResult RunUserDataModify(UserRecord record, const std::optional<std::string> &checkCode,
                                const BusyTextFn &busyText);
