// Any bytes as an INI file: every read and a rewrite must stay in bounds and keep the file
// readable.
#include "platform/ini/ini_file.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = "/tmp/quorvane-fuzz-ini-" + std::to_string(getpid()) + ".ini";
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    for (const std::string &section : ini::SectionNames(path)) {
        for (const std::string &key : ini::KeyNames(path, section)) {
            ini::GetString(path, section, key, "", 100);
            ini::GetInt(path, section, key, 0);
        }
    }
    if (ini::WriteString(path, "Fuzz", "Key", "Value") &&
        ini::GetString(path, "fuzz", "key", "", 100) != "Value")
        __builtin_trap();
    ini::DeleteSection(path, "Fuzz");
    std::remove(path.c_str());
    return 0;
}
