#include "platform/ini/ini_file.h"

#include "util/log.h"
#include "util/whole_file.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace ini {
namespace {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

enum class LineEnd { Lf, CrLf, Cr };

// The file as lines without their ends, with what is needed to write it back the same way.
struct IniText
{
    std::vector<std::string> lines;
    LineEnd eol = LineEnd::Lf; // the style of the file's first line end (kept by a rewrite)
    bool bom = false;          // the file began with a UTF-8 byte-order mark (kept)
    int readError = 0;         // errno when the file exists but could not be read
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

// Splits the text at CR LF, LF and lone CR; the first line end gives the style.
void SplitLines(const std::string &data, IniText &ini)
{
    bool styleSeen = false;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t end = data.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            ini.lines.push_back(data.substr(pos));
            break;
        }
        ini.lines.push_back(data.substr(pos, end - pos));
        LineEnd eol = LineEnd::Lf;
        size_t next = end + 1;
        if (data[end] == '\r') {
            eol = LineEnd::Cr;
            if (next < data.size() && data[next] == '\n') {
                eol = LineEnd::CrLf;
                ++next;
            }
        }
        if (!styleSeen)
            ini.eol = eol;
        styleSeen = true;
        pos = next;
    }
}

// Reads the file. A missing file reads as empty; one that exists but cannot be read reads as
// empty with readError set.
IniText Load(const std::string &path)
{
    IniText ini;
    std::string data;
    const int error = ReadWholeFile(path, SIZE_MAX, data);
    if (error == ENOENT || error == ENOTDIR)
        return ini;
    if (error != 0) {
        ini.readError = error;
        return ini;
    }
    if (data.compare(0, 3, kUtf8Bom) == 0) {
        ini.bom = true;
        data.erase(0, 3);
    }
    SplitLines(data, ini);
    return ini;
}

const char *LineEndText(LineEnd eol)
{
    switch (eol) {
    case LineEnd::CrLf:
        return "\r\n";
    case LineEnd::Cr:
        return "\r";
    case LineEnd::Lf:
        break;
    }
    return "\n";
}

// Writes the whole file atomically; the result is owner-only. 0, or the errno of the step that
// failed (the old file is untouched).
int Store(const std::string &path, const IniText &ini)
{
    std::string data;
    if (ini.bom)
        data = kUtf8Bom;
    const char *eol = LineEndText(ini.eol);
    for (const std::string &line : ini.lines) {
        data += line;
        data += eol;
    }
    return ReplaceFileAtomically(path, data);
}

// The file a path stands for: symbolic links followed (relative ones from their own folder). A
// path that does not exist stands for itself. 0, or ELOOP / the errno of reading a link.
int FollowLinks(const std::string &path, std::string &target)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st
        {
        };
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = current;
            return 0;
        }
        std::error_code ec;
        std::filesystem::path next = std::filesystem::read_symlink(current, ec);
        if (ec)
            return ec.value();
        if (next.is_relative())
            next = std::filesystem::path(current).parent_path() / next;
        current = next.string();
    }
    return ELOOP;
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

// The file named in a message: the path, and where a link led when it was one.
std::string FileName(const std::string &path, const std::string &target)
{
    return target.empty() || target == path ? path : path + " (" + target + ")";
}

// Fills the failure and logs it as one Console line.
bool Refuse(WriteFailure *failure, int code, const std::string &file, int error)
{
    const char *what =
        code == WriteFailure::kUnreadable ? "exists but cannot be read" : "cannot be written";
    WriteFailure f;
    f.code = code;
    f.reason = "Settings not saved: " + file + " " + what + " (" + std::strerror(error) +
               "); the file was left as it was";
    OutputLog("%s\r\n", f.reason.c_str());
    if (failure != nullptr)
        *failure = std::move(f);
    return false;
}

// The read-modify-write cycle of every write: the file behind path is read under its lock, edit
// changes the lines (false: nothing to change, nothing written) and the result is stored. A file
// that exists but cannot be read is never replaced.
template <typename Edit> bool Rewrite(const std::string &path, WriteFailure *failure, Edit edit)
{
    if (failure != nullptr)
        *failure = {};
    std::string target;
    if (int error = FollowLinks(path, target); error != 0)
        return Refuse(failure, WriteFailure::kUnreadable, path, error);
    std::lock_guard lock(PathLock(target));
    IniText ini = Load(target);
    if (ini.readError != 0)
        return Refuse(failure, WriteFailure::kUnreadable, FileName(path, target), ini.readError);
    if (!edit(ini))
        return true;
    if (int error = Store(target, ini); error != 0)
        return Refuse(failure, WriteFailure::kNotWritten, FileName(path, target), error);
    return true;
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
                 const std::string &value, WriteFailure *failure)
{
    if (!WritableSection(section) || !WritableKey(key) || HasLineBreak(value)) {
        if (failure != nullptr)
            *failure = {WriteFailure::kBadInput, "The setting's name or value cannot be stored"};
        return false;
    }
    const std::string sectionName = Trim(section);
    const std::string keyName = Trim(key);

    return Rewrite(path, failure, [&](IniText &ini) {
        int header = FindSection(ini, sectionName);
        if (header < 0) {
            ini.lines.push_back("[" + sectionName + "]");
            ini.lines.push_back(keyName + "=" + value);
            return true;
        }
        std::string stored;
        int line = FindKey(ini, header, keyName, &stored);
        if (line >= 0) {
            std::string oldKey;
            ParseKey(ini.lines[static_cast<size_t>(line)], oldKey, stored);
            ini.lines[static_cast<size_t>(line)] = oldKey + "=" + value;
            return true;
        }
        // A new key goes behind the section's last key (or its header), before any blank or
        // comment lines that lead to the next section.
        size_t insertAt = static_cast<size_t>(header) + 1;
        std::string k;
        std::string v;
        for (size_t i = insertAt, end = SectionEnd(ini, header); i < end; ++i) {
            if (ParseKey(ini.lines[i], k, v))
                insertAt = i + 1;
        }
        ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                         keyName + "=" + value);
        return true;
    });
}

bool DeleteKey(const std::string &path, const std::string &section, const std::string &key,
               WriteFailure *failure)
{
    return Rewrite(path, failure, [&](IniText &ini) {
        int header = FindSection(ini, Trim(section));
        if (header < 0)
            return false;
        int line = FindKey(ini, header, Trim(key), nullptr);
        if (line < 0)
            return false;
        ini.lines.erase(ini.lines.begin() + line);
        return true;
    });
}

bool DeleteSection(const std::string &path, const std::string &section, WriteFailure *failure)
{
    return Rewrite(path, failure, [&](IniText &ini) {
        int header = FindSection(ini, Trim(section));
        if (header < 0)
            return false;
        size_t end = SectionEnd(ini, header);
        ini.lines.erase(ini.lines.begin() + header,
                        ini.lines.begin() + static_cast<std::ptrdiff_t>(end));
        return true;
    });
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
