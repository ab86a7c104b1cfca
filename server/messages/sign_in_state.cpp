/*
 * Keeps the sign-in state shared by the whole process, with the login state in an atomic and the
 * code and the provider under one mutex, so the two kinds of state are not updated as a unit.
 */
#include "server/messages/sign_in_state.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<int> g_loginState{0};
std::mutex g_mutex;
std::string g_authCode;
ConnectCodeListProvider g_provider;

} // namespace

int GetLoginState()
{
    return g_loginState.load();
}

void SetLoginState(int state)
{
    g_loginState.store(state);
}

std::string GetAuthCode()
{
    std::lock_guard lock(g_mutex);
    return g_authCode;
}

void SetAuthCode(const std::string &code)
{
    std::lock_guard lock(g_mutex);
    g_authCode = code;
}

void SetConnectCodeListProvider(ConnectCodeListProvider provider)
{
    std::lock_guard lock(g_mutex);
    g_provider = std::move(provider);
}

std::string GetConnectCodeListText()
{
    // The provider is copied under the lock and called outside it, so it may take its own locks or
    // call back into these functions without deadlock.
    ConnectCodeListProvider provider;
    {
        std::lock_guard lock(g_mutex);
        provider = g_provider;
    }
    if (!provider)
        return {};
    std::string text = provider();
    // Longer texts are cut to their first 1023 bytes, even in the middle of an entry.
    if (text.size() > 1023)
        text.resize(1023);
    return text;
}
