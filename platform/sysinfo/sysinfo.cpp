/*
 * Collects facts that describe the host: its name, user, network address, board serial, processor
 * id and system name, read from system calls, files and the cpuid instruction. The functions share
 * no state and can be called in any order. A lookup that finds nothing returns an empty string,
 * except the system name, which falls back to a fixed text. CutUtf8 is a separate helper that
 * shortens text to a byte limit.
 */
#include "platform/sysinfo/sysinfo.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <pwd.h>
#include <sstream>
#include <unistd.h>
#include <vector>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace sysinfo {

std::string GetHostName()
{
    // The zero fill and the size less one keep the name terminated even when gethostname truncates
    // it.
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0)
        return {};
    return name;
}

std::string GetUserName()
{
    // The entry's strings point into this buffer, so the name must be copied out before it goes
    // away; returning a std::string does that.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *result = nullptr;
    // A user without an entry gives return code 0 with a null result, so both are checked before
    // the environment is tried.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_name)
        return result->pw_name;
    for (const char *variable : {"USER", "LOGNAME"})
        if (const char *value = std::getenv(variable); value != nullptr)
            return value;
    return {};
}

namespace {

std::string FormatAddress(const unsigned char *bytes, int count)
{
    std::string out;
    char digits[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof(digits), "%02X", bytes[i]);
        if (i > 0)
            out += ':';
        out += digits;
    }
    return out;
}

} // namespace

std::string GetMacAddress()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    std::string ethernet, any;
    for (ifaddrs *a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_PACKET ||
            (a->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        const auto *ll = reinterpret_cast<const sockaddr_ll *>(a->ifa_addr);
        if (ll->sll_halen == 0)
            continue;
        // The first Ethernet address wins; the first address of another kind is kept only as a
        // fallback.
        if (ethernet.empty() && ll->sll_hatype == ARPHRD_ETHER && ll->sll_halen == 6)
            ethernet = FormatAddress(ll->sll_addr, 6);
        // sll_addr holds 8 bytes, but sll_halen can be larger for some link types, so the count is
        // capped.
        if (any.empty())
            any = FormatAddress(ll->sll_addr, ll->sll_halen > 8 ? 8 : ll->sll_halen);
    }
    freeifaddrs(list);
    return ethernet.empty() ? any : ethernet;
}

std::string GetBaseboardSerial(const std::string &boardSerialPath)
{
    std::ifstream in(boardSerialPath, std::ios::binary);
    if (!in)
        return {};
    char buffer[1024];
    // A file shorter than the buffer sets the fail state, yet gcount still tells how many bytes
    // arrived.
    in.read(buffer, sizeof(buffer));
    std::string out;
    for (std::streamsize i = 0; i < in.gcount(); ++i)
        if (buffer[i] != ' ' && buffer[i] != '\r' && buffer[i] != '\n' && buffer[i] != '\t')
            out += buffer[i];
    return out;
}

std::string GetCpuId()
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    char text[40] = {};
    if (__get_cpuid(1, &a, &b, &c, &d) == 0)
        return {};
    std::string out;
    std::snprintf(text, sizeof(text), "%08X%08X", d, a);
    out = text;
    a = b = c = d = 0;
    __cpuid(3, a, b, c, d); // leaf 3 reads as zeros on processors without a serial number
    std::snprintf(text, sizeof(text), "%08X%08X", d, c);
    return out + text;
#else
    return {};
#endif
}

std::string ParsePrettyName(std::string_view text)
{
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0)
            continue;
        std::string value = line.substr(12);
        while (!value.empty() && (value.back() == '\r' || value.back() == ' '))
            value.pop_back();
        // The size test stops a lone quote from matching itself as both ends.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

std::string GetOsName(const std::string &osReleasePath)
{
    std::ifstream in(osReleasePath, std::ios::binary);
    if (in) {
        std::ostringstream text;
        text << in.rdbuf();
        std::string name = ParsePrettyName(text.str());
        if (!name.empty())
            return name;
    }
    return "unknown OperatingSystem.";
}

// For the bytes 61 C3 A9 and a limit of 2, the byte at 2 is a continuation, so the end moves to 1
// and only 61 remains.
std::string CutUtf8(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return std::string(text);
    size_t end = maxBytes;
    // Step back over continuation bytes (10xxxxxx) to the start of the cut sequence.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

} // namespace sysinfo
