/*
 * Runs the account operations as blocking calls: each checks its input lengths where it takes
 * text, then hands a lambda to Run, which takes the sign-in lock, performs the system sign-in if
 * asked, gives the message the global credential and sends it. Failures from the request are
 * turned into a code and text by Fail. Success leaves the result's code at its initial 0. Changing
 * the password or the user data needs a further step after Run returns.
 */
#include "server/signin/account_requests.h"

#include "server/messages/account_messages.h"
#include "server/messages/sign_in_messages.h"
#include "server/messages/sign_in_state.h"
#include "server/signin/sign_in_service.h"
#include "server/signin/user_session.h"
#include "server/wire/security_context.h"
#include "server/wire/session_credential.h"

#include <mutex>

namespace {

void Busy(const BusyTextFn &busyText, const std::string &text)
{
    // The check-code calls pass an empty function, and calling an empty std::function would throw.
    if (busyText)
        busyText(text);
}

// The outcome of one request: "Network error" for a network failure, else the server's text.
void Fail(AccountResult &result, int rc, const ReqBase &request)
{
    result.code = 1;
    result.text = rc == 4 ? std::string("Network error") : request.GetResultText();
}

AccountResult TooLong()
{
    AccountResult result;
    result.code = 1;
    result.text = "Input too long";
    return result;
}

// Runs one request object with the global credential under the sign-in lock (after the system
// sign-in when signIn) and names the outcome. send fills and executes the request and returns
// its code.
template <typename Message, typename Send>
AccountResult Run(bool signIn, const BusyTextFn &busyText, const std::string &success, Send send)
{
    // RunSystemSignInIfNeeded takes this same lock again on the same thread, which works because
    // it is a recursive mutex.
    std::lock_guard lock(SignInLock());
    AccountResult result;
    // On failure result already holds code 1 and the error text, so it is returned as it is and
    // the message is never built.
    if (signIn && RunSystemSignInIfNeeded(result, busyText) != 0)
        return result;
    // Made after the sign-in, so it sees the key the sign-in assigned.
    Message message;
    message.SetCredential(GetGlobalCredential());
    const ClientIdentityBlock identity = SignInService::Instance().GetIdentity();
    if (const int rc = send(message, identity); rc != 0) {
        Fail(result, rc, message);
        return result;
    }
    // An empty success text means nothing is shown, as for the two check-code requests.
    if (!success.empty())
        Busy(busyText, success);
    return result;
}

} // namespace

int RunSystemSignInIfNeeded(AccountResult &result, const BusyTextFn &busyText)
{
    std::lock_guard lock(SignInLock());
    // Tested under the lock, so a worker that waited for another's sign-in finds the key assigned
    // and does not sign in a second time.
    if (CurrentSecurityContext()->assignedKeyIndex != 0)
        return 0;
    Busy(busyText, "System sign in processing......");
    SysSignIn ssi;
    if (const int rc = ssi.Request(SignInService::Instance().GetIdentity(), kClientVersion);
        rc != 0) {
        Fail(result, rc, ssi);
        return 1;
    }
    result.signedInSystem = true;
    result.guideText1 = ssi.GetFirstText();
    result.guideText2 = ssi.GetSecondText();
    SignInService::Instance().ReportSignInTexts(result.guideText1, result.guideText2);
    return 0;
}

AccountResult RunSignUpCheckCode(const std::string &email)
{
    if (email.size() > 99)
        return TooLong();
    // No system sign-in, no progress function and no success text: the dialog gets just the
    // result.
    return Run<GenSysCheckCode>(false, {}, {},
                                [&](GenSysCheckCode &m, const ClientIdentityBlock &identity) {
                                    return m.Request(identity, email, kCheckCodeSignUp);
                                });
}

AccountResult RunEmailChangeCheckCode(const std::string &email)
{
    if (email.size() > 99)
        return TooLong();
    return Run<GenUserCheckCode>(false, {}, {},
                                 [&](GenUserCheckCode &m, const ClientIdentityBlock &identity) {
                                     return m.Request(identity, email, kCheckCodeEmailChange);
                                 });
}

AccountResult RunSignUp(SignUpInfoRecord record, const std::string &checkCode,
                        const BusyTextFn &busyText)
{
    // The record was passed by value, so Serialize works on this call's own copy, and the lambda
    // below sends the bytes it prepared. A non-zero return means a field did not fit and is
    // reported like an overlong check code.
    if (checkCode.size() > 99 || record.Serialize() != 0)
        return TooLong();
    return Run<SysUserSignUp>(true, busyText, "Developer member sign up successful",
                              [&](SysUserSignUp &m, const ClientIdentityBlock &identity) {
                                  return m.Request(identity, record.GetBytes(), checkCode);
                              });
}

AccountResult RunPasswordReset(const std::string &developerName, const BusyTextFn &busyText)
{
    if (developerName.size() > 99)
        return TooLong();
    return Run<SysUserPasswordReset>(
        true, busyText, "Reset successful",
        [&](SysUserPasswordReset &m, const ClientIdentityBlock &identity) {
            return m.Request(identity, developerName);
        });
}

AccountResult RunNameRetrieve(const std::string &email, const BusyTextFn &busyText)
{
    if (email.size() > 99)
        return TooLong();
    return Run<SysUserNameRetrieve>(
        true, busyText, "retrieve Name successful",
        [&](SysUserNameRetrieve &m, const ClientIdentityBlock &identity) {
            return m.Request(identity, email);
        });
}

AccountResult RunPasswordModify(const std::array<uint8_t, 20> &oldDigest,
                                const std::array<uint8_t, 20> &newDigest,
                                const BusyTextFn &busyText)
{
    // Run has released the sign-in lock by the time the line is set offline below. A failed change
    // leaves the line as it was.
    AccountResult result = Run<SysUserPasswordModify>(
        false, busyText, "Modify successful",
        [&](SysUserPasswordModify &m, const ClientIdentityBlock &identity) {
            return m.Request(identity, oldDigest, newDigest);
        });
    // The server has ended this login and its line with it: the line is down here too, so the
    // next heartbeat signs the visitor in and puts the line on again instead of pinging with the
    // ended login until the ping times out.
    if (result.code == 0)
        UserSessionManager::Instance().SetOffline();
    return result;
}

AccountResult RunUserDataModify(UserRecord record, const std::optional<std::string> &checkCode,
                                const BusyTextFn &busyText)
{
    // Without a check code its length test is skipped and the record alone decides.
    if ((checkCode && checkCode->size() > 99) || record.Serialize() != 0)
        return TooLong();
    // The message object lives inside Run and is gone when Run returns, so the lambda copies the
    // stored record out while it still exists.
    UserRecord stored;
    AccountResult result = Run<SysUserDataInfoModify>(
        false, busyText, "Modify successful",
        [&](SysUserDataInfoModify &m, const ClientIdentityBlock &identity) {
            const int rc = m.Request(identity, record.GetBytes(), checkCode);
            if (rc == 0)
                stored = m.GetUserRecord();
            return rc;
        });
    // After a failure this is a default-constructed record, so callers should look at code before
    // using it.
    result.user = stored;
    return result;
}
