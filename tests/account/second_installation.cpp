// A second installation of the program for the account tests, in a process of its own: it logs an
// account in, puts its line to the user server on and reports the server's forced log-out.
//   second_installation GENERAL_PORT USER_PORT CLIENT_KEY_FILE NAME PASSWORD
// Prints "online" once the line is on (else what failed, and ends with 1), then "SULOFN REASON"
// when the server's notice arrives, or "no notice" after 20 seconds.
#include "crypto/sha1.h"
#include "server/messages/sign_in_state.h"
#include "server/signin/sign_in_service.h"
#include "server/signin/user_login.h"
#include "server/signin/user_session.h"
#include "server/wire/message_bases.h"
#include "server/wire/security_context.h"
#include "sign_in_setup.h"
#include "tests/support/test_home.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 6)
        return 2;
    testing_support::IsolateTestHome();
    const auto generalPort = static_cast<uint32_t>(std::stoul(argv[1]));
    PointSignInAt(generalPort, static_cast<uint32_t>(std::stoul(argv[2])), "second-host");
    SecurityContext context;
    if (LoadKeyFile(argv[3], context) != 0)
        return 2;
    InstallSecurityContext(context);
    SetGeneralServer("127.0.0.1", generalPort);
    if (SignInService::Instance().InitNetwork() != 0)
        return 2;

    std::mutex mutex;
    std::condition_variable told;
    std::string reason;
    bool notified = false;
    UserSessionManager::Instance().SetLineOffHandler([&](const std::string &r) {
        std::lock_guard lock(mutex);
        reason = r;
        notified = true;
        told.notify_all();
    });
    UserLoginInput input;
    input.account = argv[4];
    input.passwordDigest = Sha1Of(argv[5]);
    {
        std::lock_guard lock(SignInLock());
        if (const UserLoginResult login = RunUserLogin(input, [](const std::string &) {});
            login.code != 0) {
            std::printf("failed login %d %s\n", login.code, login.text.c_str());
            return 1;
        }
        SetLoginState(2);
    }
    if (const int rc = UserSessionManager::Instance().LineOn(); rc != 0) {
        std::printf("failed line-on %d\n", rc);
        return 1;
    }
    std::printf("online\n");
    std::fflush(stdout);
    std::unique_lock lock(mutex);
    const bool got = told.wait_for(lock, std::chrono::seconds(20), [&] { return notified; });
    std::printf(got ? "SULOFN %s\n" : "no notice\n", reason.c_str());
    std::fflush(stdout);
    // The line's receive thread is still running: end without tearing the process down.
    std::_Exit(got ? 0 : 1);
}
