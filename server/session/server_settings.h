#pragma once
// The [Server] section of SysConfig.ini: where the three endpoints are and which key file holds
// the server public keys and the client key pairs.
//   GeneralHost, UserHost, ReaderHost   host names or dotted IPv4 (default "127.0.0.1")
//   GeneralPort, UserPort, ReaderPort   default 6083, 6084, 6085
//   KeyFile                             default "server_keys.ini" in the configuration folder
// The key file is written readable by its owner only by `quorvane-server keygen`.

#include <cstdint>
#include <string>

struct ServerSettings
{
    std::string generalHost = "127.0.0.1";
    std::string userHost = "127.0.0.1";
    std::string readerHost = "127.0.0.1";
    uint32_t generalPort = 6083;
    uint32_t userPort = 6084;
    uint32_t readerPort = 6085;
    std::string keyFile;
};

// From the given SysConfig.ini (the program's own when empty).
ServerSettings LoadServerSettings(const std::string &sysConfigPath = std::string());
// A host name or dotted IPv4 text resolved to dotted IPv4 (the last address of the resolver's
// list); empty when it does not resolve.
std::string ResolveIPv4(const std::string &host);
