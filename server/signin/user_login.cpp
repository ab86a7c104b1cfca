#include "server/signin/user_login.h"

#include "server/messages/sign_in_messages.h"
#include "server/messages/sign_in_state.h"
#include "server/signin/sign_in_service.h"
#include "server/wire/security_context.h"

#include <chrono>
#include <thread>

UserLoginResult RunUserLogin(const UserLoginInput &input,
                             const std::function<void(const std::string &)> &busyText)
{
    UserLoginResult result;
    const ClientIdentityBlock identity = SignInService::Instance().GetIdentity();
    if (CurrentSecurityContext()->assignedKeyIndex == 0) {
        busyText("System sign in processing......");
        SysSignIn ssi;
        if (const int rc = ssi.Request(identity, kClientVersion); rc != 0) {
            result.code = 1;
            result.text = rc == 4 ? std::string("Network error") : ssi.GetResultText();
            return result;
        }
        result.guideText1 = ssi.GetFirstText();
        result.guideText2 = ssi.GetSecondText();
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
        result.code = rc == 4 ? 1 : rc;
        result.text = rc == 4 ? std::string("Net Work error") : sulo.GetResultText();
        return result;
    }
    busyText("Login on successful");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return result;
}
