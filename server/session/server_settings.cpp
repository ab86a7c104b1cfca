/*
 * Reads the server endpoints from the configuration file and turns host names into IPv4 text.
 * LoadServerSettings passes each value through a small helper that falls back to a default, so a
 * missing or unusable entry never makes loading fail. ResolveIPv4 can block while the resolver
 * works.
 */
#include "server/session/server_settings.h"

#include "platform/ini/ini_file.h"

#include <arpa/inet.h>
#include <netdb.h>

ServerSettings LoadServerSettings(const std::string &sysConfigPath)
{
    const std::string path = sysConfigPath.empty() ? ini::SysConfigPath() : sysConfigPath;
    ServerSettings s;
    auto text = [&](const char *key, const std::string &def) {
        const std::string v = ini::GetString(path, "Server", key, def, 256);
        // A key that is present but has an empty value also gets the default.
        return v.empty() ? def : v;
    };
    auto port = [&](const char *key, uint32_t def) {
        const int v = ini::GetInt(path, "Server", key, int(def));
        // Zero, negative numbers and anything from 65536 up give the default; 70000 for
        // GeneralPort becomes 6083.
        return v > 0 && v < 65536 ? uint32_t(v) : def;
    };
    s.generalHost = text("GeneralHost", s.generalHost);
    s.userHost = text("UserHost", s.userHost);
    s.readerHost = text("ReaderHost", s.readerHost);
    s.generalPort = port("GeneralPort", s.generalPort);
    s.userPort = port("UserPort", s.userPort);
    s.readerPort = port("ReaderPort", s.readerPort);
    s.keyFile = text("KeyFile", ini::ConfigFolder() + "/server_keys.ini");
    return s;
}

std::string ResolveIPv4(const std::string &host)
{
    addrinfo hints{};
    // Restricting the answer to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || result == nullptr)
        return {};
    // Every address of the answer is written in turn: the last one of the list is kept.
    char text[INET_ADDRSTRLEN] = {};
    for (const addrinfo *i = result; i != nullptr; i = i->ai_next) {
        const auto *a = reinterpret_cast<const sockaddr_in *>(i->ai_addr);
        inet_ntop(AF_INET, &a->sin_addr, text, sizeof(text));
    }
    freeaddrinfo(result);
    return text;
}
