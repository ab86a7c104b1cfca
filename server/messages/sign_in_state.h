#pragma once
// Process-wide sign-in state the sign-in messages change: the login state (0 nobody, 1 visitor,
// 2 system user) and the authorisation code the sign-in and login answers return (field 0x3024)
// and log-off, line-on and ping send back (field 0xB024). Both are safe to read and write from
// any thread.

#include <functional>
#include <string>

int GetLoginState();
void SetLoginState(int state);
std::string GetAuthCode();
void SetAuthCode(const std::string &code);

// The client's version as sent in field 0x3001: major 1, minor 3.
inline constexpr unsigned char kClientVersion[2] = {0x01, 0x03};

// The connect-code list text of the local reader list (field 0xB025); empty until a provider is
// installed.
using ConnectCodeListProvider = std::function<std::string()>;
void SetConnectCodeListProvider(ConnectCodeListProvider provider);
std::string GetConnectCodeListText();
