#pragma once
// SysConfig.ini and other INI files with the private-profile behaviour the stores and views rely
// on: sections and keys match without regard to letter case, a missing key gives the caller's
// default, a value longer than the read size is cut to size - 1 characters, a write replaces the
// whole value. Every call opens the file by path (no caching), so two objects working on one file
// always see each other's writes.
//
// Files written by the Windows program (CR LF line ends, mixed-case keys, a byte-order mark) read
// the same. Writes go to a temporary file that is renamed over the old one, so a crash never
// leaves half a file; the file written is readable and writable by its owner only, a new file as
// well as a rewritten one (it holds key sets). A symbolic link is followed: the file it leads to
// is rewritten and the link stays. Calls from several threads on one path are serialised.
//
// A file that exists but cannot be read (no permission, a folder, a read error) reads as empty,
// and every write to it is refused, so a write never replaces keys it could not see. Such a
// refusal, and a write that fails, leave the file as it was and log one Console line naming the
// file and the cause.
//
// Line ends: CR LF, LF and a lone CR all end a line. A rewrite keeps the file's style (that of its
// first line end) and its UTF-8 byte-order mark; a new file gets LF. Comment lines (";" or "#")
// and lines without "=" are kept as they are and hold no key. A missing folder of the file is
// created on write.

#include <cstddef>
#include <string>
#include <vector>

namespace ini {

// Where SysConfig.ini is looked up, in this order: $QUORVANE_HOME when set and not empty; the
// executable's folder when a SysConfig.ini is there (files kept beside the program, as on
// Windows); else the user's configuration folder, $XDG_CONFIG_HOME/Quorvane (when that variable
// is an absolute path) or ~/.config/Quorvane. Without a home folder the executable's folder.
enum class ConfigPlace { QuorvaneHome, BesideExecutable, UserConfig };
struct ConfigLocation
{
    std::string folder;
    ConfigPlace place = ConfigPlace::BesideExecutable;
};
// The choice for these inputs (null or empty variables count as unset); it looks only for
// exeFolder + "/SysConfig.ini".
ConfigLocation ChooseConfigFolder(const char *quorvaneHome, const std::string &exeFolder,
                                  const char *xdgConfigHome, const char *home);
// The choice for this process's environment and executable, made afresh on every call.
ConfigLocation CurrentConfigLocation();
// The folder of SysConfig.ini: CurrentConfigLocation().folder.
std::string ConfigFolder();
// ConfigFolder() + "/SysConfig.ini".
std::string SysConfigPath();

// The value of key in section, or def when either is missing; at most size - 1 characters of it
// (size 0 gives an empty text). Surrounding blanks of the stored value are not part of it, nor a
// pair of single or double quotes enclosing it; trailing blanks of def are dropped.
std::string GetString(const std::string &path, const std::string &section, const std::string &key,
                      const std::string &def, size_t size);
// The value read as the Windows profile reads integers: an optional sign and leading decimal digits
// (a "0x" prefix is hexadecimal); def when the key is missing; 0 when the value has no digits.
int GetInt(const std::string &path, const std::string &section, const std::string &key, int def);

// Why a write did not change the file.
struct WriteFailure
{
    static constexpr int kNone = 0;
    static constexpr int kBadInput = 1;   // names or value refused (nothing logged)
    static constexpr int kUnreadable = 2; // the file exists but cannot be read
    static constexpr int kNotWritten = 3; // the new file could not be written or put in place
    int code = kNone;
    std::string reason; // for the user: names the file and the cause; empty when written
};

// Sets key in section to value, creating the section and the file as needed; an existing key keeps
// its stored spelling, a new key goes behind the section's last key. false when the file cannot be
// read or written (nothing is lost: the old file stays as it was), and false without writing when
// the value holds a line break or the names could not be read back as one section and key (empty,
// a line break, "]" in the section, "=" in the key, a key starting with "[", ";" or "#"). When
// failure is given it receives the cause (code kNone after a write).
bool WriteString(const std::string &path, const std::string &section, const std::string &key,
                 const std::string &value, WriteFailure *failure = nullptr);
// Removes one key, or a whole section with its keys. false when the file cannot be read or
// written; true without writing when there is nothing to remove.
bool DeleteKey(const std::string &path, const std::string &section, const std::string &key,
               WriteFailure *failure = nullptr);
bool DeleteSection(const std::string &path, const std::string &section,
                   WriteFailure *failure = nullptr);

// The key names of a section in file order (empty when missing), and the section names.
std::vector<std::string> KeyNames(const std::string &path, const std::string &section);
std::vector<std::string> SectionNames(const std::string &path);

} // namespace ini
