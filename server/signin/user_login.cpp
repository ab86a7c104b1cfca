/*
 * Logs a registered user in with two requests in a row: the system sign-in, whose guide texts are
 * kept for the caller, and then the account request, which is sent only if the first one
 * succeeded. A failure of either ends the run with its code and text.
 */
#include "server/signin/user_login.h"

#include "server/messages/sign_in_messages.h"
#include "server/messages/sign_in_state.h"
#include "server/signin/account_requests.h"
#include "server/signin/sign_in_service.h"

#include <chrono>
#include <thread>

UserLoginResult RunUserLogin(const UserLoginInput &input,
                             const std::function<void(const std::string &)> &busyText)
{
    UserLoginResult result;
    const ClientIdentityBlock identity = SignInService::Instance().GetIdentity();
    {
        AccountResult signIn;
        if (RunSystemSignInIfNeeded(signIn, busyText) != 0) {
            result.code = 1;
            result.text = signIn.text;
            return result;
        }
        result.guideText1 = signIn.guideText1;
        result.guideText2 = signIn.guideText2;
    }
    busyText("User login on processing......");
    LoginInfoRecord login;
    if (input.byEmail)
        login.SetEmail(input.account);
    else
        login.SetName(input.account);
    login.SetPasswordDigest(input.passwordDigest);
    SysUserLoginOn sulo;
    if (const int rc = sulo.Request(identity, kClientVersion, login); rc != 0) {
        // Code 4 is reported as 1 with a fixed network text; other codes pass through unchanged
        // with the request's own text, so 2 stays 2.
        result.code = rc == 4 ? 1 : rc;
        result.text = rc == 4 ? std::string("Net Work error") : sulo.GetResultText();
        return result;
    }
    busyText("Login on successful");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return result;
}
