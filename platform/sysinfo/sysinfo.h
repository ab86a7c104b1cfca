#pragma once
// What the client tells the server about the machine it runs on. Each query returns a text, empty
// when the fact is not available; none starts a process or needs privileges. The texts are not
// cut here (see CutUtf8).

#include <cstddef>
#include <string>
#include <string_view>

namespace sysinfo {

// gethostname.
std::string GetHostName();
// The login name of the effective user (the password database, then $USER, then $LOGNAME).
std::string GetUserName();
// The hardware address of the first non-loopback Ethernet interface in getifaddrs order as
// "XX:XX:XX:XX:XX:XX"; without one, the first non-loopback interface's address of any length in
// the same form.
std::string GetMacAddress();
// The baseboard serial from boardSerialPath (readable only by root on most systems), without
// blanks, CR and LF.
std::string
GetBaseboardSerial(const std::string &boardSerialPath = "/sys/class/dmi/id/board_serial");
// CPUID leaf 1 as "%08X%08X" of EDX and EAX, then leaf 3 the same way of EDX and ECX: 32 hex
// digits on x86, empty elsewhere.
std::string GetCpuId();
// PRETTY_NAME of an os-release file (quotes removed); "unknown OperatingSystem." without one.
std::string GetOsName(const std::string &osReleasePath = "/etc/os-release");
// The PRETTY_NAME value of os-release text, or empty.
std::string ParsePrettyName(std::string_view osReleaseText);
// text cut to at most maxBytes bytes without splitting a UTF-8 sequence.
std::string CutUtf8(std::string_view text, size_t maxBytes);

} // namespace sysinfo
