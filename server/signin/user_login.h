#pragma once
// A registered user's login: the system sign-in when this run has no server key yet, then
// "SULO" with the account as its name or e-mail and the password digest. Run by the login page's
// worker under the sign-in lock. On success the request has put the account's name, user record
// and session keys into the credential and the login session and installed the keys; nothing is
// saved to the profile here.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

struct UserLoginInput
{
    std::string account; // the name, or the e-mail when byEmail
    bool byEmail = false;
    std::array<uint8_t, 20> passwordDigest = {};
};

struct UserLoginResult
{
    int code = 0;                       // 0 logged in, else the failing request's result
    std::string text;                   // the failure's text for the user
    std::string guideText1, guideText2; // the system sign-in's texts, when it ran
};

// busyText gets each step's text for the busy popup.
UserLoginResult RunUserLogin(const UserLoginInput &input,
                             const std::function<void(const std::string &)> &busyText);
