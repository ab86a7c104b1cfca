#include "platform/ini/ini_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace ini {
namespace {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// The file as lines without their ends, with what is needed to write it back the same way.
struct IniText
{
    std::vector<std::string> lines;
    bool crlf = false;    // the file's line ends are CR LF (kept when it is rewritten)
    bool bom = false;     // the file began with a UTF-8 byte-order mark (kept)
    bool existed = false; // the file was there when it was read
    mode_t mode = 0600;   // its permission bits, kept by a rewrite
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string Trim(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    }
    return true;
}

// "[name]" (blanks around the name and before the bracket do not count). A header without its
// closing bracket names the rest of the line, as the Windows reader takes it.
bool ParseSection(const std::string &line, std::string &name)
{
    size_t at = 0;
    while (at < line.size() && IsBlank(line[at]))
        ++at;
    if (at >= line.size() || line[at] != '[')
        return false;
    size_t close = line.find(']', at + 1);
    size_t end = close == std::string::npos ? line.size() : close;
    name = Trim(std::string_view(line).substr(at + 1, end - at - 1));
    return true;
}

// "key=value"; comment lines (";" or "#") and lines without "=" hold no key.
bool ParseKey(const std::string &line, std::string &key, std::string &value)
{
    std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#' || trimmed[0] == '[')
        return false;
    size_t eq = trimmed.find('=');
    if (eq == std::string::npos)
        return false;
    key = Trim(std::string_view(trimmed).substr(0, eq));
    value = Trim(std::string_view(trimmed).substr(eq + 1));
    return !key.empty();
}

// Index of the first header of section, or -1.
int FindSection(const IniText &ini, const std::string &section)
{
    std::string name;
    for (size_t i = 0; i < ini.lines.size(); ++i) {
        if (ParseSection(ini.lines[i], name) && SameName(name, section))
            return static_cast<int>(i);
    }
    return -1;
}

// One past the last line of the section whose header is at header.
size_t SectionEnd(const IniText &ini, int header)
{
    std::string name;
    size_t i = static_cast<size_t>(header) + 1;
    while (i < ini.lines.size() && !ParseSection(ini.lines[i], name))
        ++i;
    return i;
}

// Index of key's line in the section whose header is at header, or -1.
int FindKey(const IniText &ini, int header, const std::string &key, std::string *value)
{
    std::string k;
    std::string v;
    size_t end = SectionEnd(ini, header);
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
        if (ParseKey(ini.lines[i], k, v) && SameName(k, key)) {
            if (value != nullptr)
                *value = v;
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Reads the file; a missing or unreadable file reads as empty.
IniText Load(const std::string &path)
{
    IniText ini;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ini;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    std::string data = buffer.str();
    ini.existed = true;
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) == 0)
        ini.mode = st.st_mode & 07777;

    if (data.compare(0, 3, kUtf8Bom) == 0) {
        ini.bom = true;
        data.erase(0, 3);
    }
    size_t firstEnd = data.find('\n');
    ini.crlf = firstEnd != std::string::npos && firstEnd > 0 && data[firstEnd - 1] == '\r';

    size_t pos = 0;
    while (pos < data.size()) {
        size_t end = data.find('\n', pos);
        size_t next = end == std::string::npos ? data.size() : end + 1;
        if (end == std::string::npos)
            end = data.size();
        std::string line = data.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        ini.lines.push_back(std::move(line));
        pos = next;
    }
    return ini;
}

// Writes the whole file through a temporary file in the same folder renamed over the old one.
bool Store(const std::string &path, const IniText &ini)
{
    std::string data;
    if (ini.bom)
        data = kUtf8Bom;
    const char *eol = ini.crlf ? "\r\n" : "\n";
    for (const std::string &line : ini.lines) {
        data += line;
        data += eol;
    }

    std::filesystem::path target(path);
    if (target.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(target.parent_path(), ec);
    }
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data()); // created with mode 0600
    if (fd < 0)
        return false;
    bool ok = !ini.existed || fchmod(fd, ini.mode) == 0;
    size_t done = 0;
    while (ok && done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

// One lock per file path, so that read-modify-write cycles of several threads do not lose writes.
std::mutex &PathLock(const std::string &path)
{
    static std::mutex registryMutex;
    static std::map<std::string, std::unique_ptr<std::mutex>> locks;
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    std::string key = ec ? path : absolute.lexically_normal().string();
    std::lock_guard lock(registryMutex);
    auto &slot = locks[key];
    if (!slot)
        slot = std::make_unique<std::mutex>();
    return *slot;
}

bool HasLineBreak(const std::string &text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

// Names and values that would change the file's structure when written are refused.
bool WritableSection(const std::string &section)
{
    return !Trim(section).empty() && !HasLineBreak(section) &&
           section.find(']') == std::string::npos;
}

bool WritableKey(const std::string &key)
{
    std::string trimmed = Trim(key);
    return !trimmed.empty() && !HasLineBreak(key) && key.find('=') == std::string::npos &&
           trimmed[0] != '[' && trimmed[0] != ';' && trimmed[0] != '#';
}

// A value enclosed in a pair of single or double quotes reads without them.
std::string Unquote(const std::string &value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// The Windows reader strips trailing blanks of the default as well.
std::string TrimTrailingBlanks(std::string text)
{
    while (!text.empty() && IsBlank(text.back()))
        text.pop_back();
    return text;
}

std::string Cut(std::string text, size_t size)
{
    if (size == 0)
        return std::string();
    if (text.size() > size - 1)
        text.resize(size - 1);
    return text;
}

} // namespace

namespace {

std::string ExecutableFolder()
{
    char exe[PATH_MAX + 1] = {};
    ssize_t n = readlink("/proc/self/exe", exe, PATH_MAX);
    if (n <= 0)
        return ".";
    std::string path(exe, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool IsSet(const char *value)
{
    return value != nullptr && value[0] != '\0';
}

} // namespace

ConfigLocation ChooseConfigFolder(const char *quorvaneHome, const std::string &exeFolder,
                                  const char *xdgConfigHome, const char *home)
{
    if (IsSet(quorvaneHome))
        return {quorvaneHome, ConfigPlace::QuorvaneHome};
    std::error_code ec;
    if (std::filesystem::is_regular_file(exeFolder + "/SysConfig.ini", ec))
        return {exeFolder, ConfigPlace::BesideExecutable};
    // A relative XDG_CONFIG_HOME is not valid and is ignored.
    if (IsSet(xdgConfigHome) && xdgConfigHome[0] == '/')
        return {std::string(xdgConfigHome) + "/Quorvane", ConfigPlace::UserConfig};
    if (IsSet(home))
        return {std::string(home) + "/.config/Quorvane", ConfigPlace::UserConfig};
    return {exeFolder, ConfigPlace::BesideExecutable};
}

ConfigLocation CurrentConfigLocation()
{
    return ChooseConfigFolder(std::getenv("QUORVANE_HOME"), ExecutableFolder(),
                              std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

std::string ConfigFolder()
{
    return CurrentConfigLocation().folder;
}

std::string SysConfigPath()
{
    return ConfigFolder() + "/SysConfig.ini";
}

std::string GetString(const std::string &path, const std::string &section, const std::string &key,
                      const std::string &def, size_t size)
{
    IniText ini;
    {
        std::lock_guard lock(PathLock(path));
        ini = Load(path);
    }
    int header = FindSection(ini, Trim(section));
    std::string value;
    if (header < 0 || FindKey(ini, header, Trim(key), &value) < 0)
        return Cut(TrimTrailingBlanks(def), size);
    return Cut(Unquote(value), size);
}

int GetInt(const std::string &path, const std::string &section, const std::string &key, int def)
{
    const std::string missing = "\x01missing\x01";
    std::string text = GetString(path, section, key, missing, 10240);
    if (text == missing)
        return def;
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    uint32_t value = 0;
    if (at + 1 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        for (at += 2; at < text.size(); ++at) {
            char c = FoldCase(text[at]);
            uint32_t digit;
            if (c >= '0' && c <= '9')
                digit = static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<uint32_t>(c - 'a' + 10);
            else
                break;
            value = value * 16 + digit;
        }
    } else {
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
            value = value * 10 + static_cast<uint32_t>(text[at] - '0');
    }
    if (negative)
        value = 0u - value;
    return static_cast<int>(value);
}

bool WriteString(const std::string &path, const std::string &section, const std::string &key,
                 const std::string &value)
{
    if (!WritableSection(section) || !WritableKey(key) || HasLineBreak(value))
        return false;
    const std::string sectionName = Trim(section);
    const std::string keyName = Trim(key);

    std::lock_guard lock(PathLock(path));
    IniText ini = Load(path);
    int header = FindSection(ini, sectionName);
    if (header < 0) {
        ini.lines.push_back("[" + sectionName + "]");
        ini.lines.push_back(keyName + "=" + value);
        return Store(path, ini);
    }
    std::string stored;
    int line = FindKey(ini, header, keyName, &stored);
    if (line >= 0) {
        std::string oldKey;
        ParseKey(ini.lines[static_cast<size_t>(line)], oldKey, stored);
        ini.lines[static_cast<size_t>(line)] = oldKey + "=" + value;
        return Store(path, ini);
    }
    // A new key goes behind the section's last key (or its header), before any blank or comment
    // lines that lead to the next section.
    size_t insertAt = static_cast<size_t>(header) + 1;
    std::string k;
    std::string v;
    for (size_t i = insertAt, end = SectionEnd(ini, header); i < end; ++i) {
        if (ParseKey(ini.lines[i], k, v))
            insertAt = i + 1;
    }
    ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                     keyName + "=" + value);
    return Store(path, ini);
}

bool DeleteKey(const std::string &path, const std::string &section, const std::string &key)
{
    std::lock_guard lock(PathLock(path));
    IniText ini = Load(path);
    int header = FindSection(ini, Trim(section));
    if (header < 0)
        return true;
    int line = FindKey(ini, header, Trim(key), nullptr);
    if (line < 0)
        return true;
    ini.lines.erase(ini.lines.begin() + line);
    return Store(path, ini);
}

bool DeleteSection(const std::string &path, const std::string &section)
{
    std::lock_guard lock(PathLock(path));
    IniText ini = Load(path);
    int header = FindSection(ini, Trim(section));
    if (header < 0)
        return true;
    size_t end = SectionEnd(ini, header);
    ini.lines.erase(ini.lines.begin() + header,
                    ini.lines.begin() + static_cast<std::ptrdiff_t>(end));
    return Store(path, ini);
}

std::vector<std::string> KeyNames(const std::string &path, const std::string &section)
{
    IniText ini;
    {
        std::lock_guard lock(PathLock(path));
        ini = Load(path);
    }
    std::vector<std::string> names;
    int header = FindSection(ini, Trim(section));
    if (header < 0)
        return names;
    std::string key;
    std::string value;
    size_t end = SectionEnd(ini, header);
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
        if (ParseKey(ini.lines[i], key, value))
            names.push_back(key);
    }
    return names;
}

std::vector<std::string> SectionNames(const std::string &path)
{
    IniText ini;
    {
        std::lock_guard lock(PathLock(path));
        ini = Load(path);
    }
    std::vector<std::string> names;
    std::string name;
    for (const std::string &line : ini.lines) {
        if (!ParseSection(line, name))
            continue;
        bool seen = false;
        for (const std::string &n : names)
            seen = seen || SameName(n, name);
        if (!seen)
            names.push_back(name);
    }
    return names;
}

} // namespace ini
