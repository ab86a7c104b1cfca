/*
 * Checks how the ini functions read, rewrite and refuse to rewrite INI files, using real files in
 * a folder that the fixture empties before each of its tests. Typically a test puts a file in
 * place, from the Windows sample or as literal text, passes its path to the ini functions, and
 * compares their results or the raw bytes left on disk. The last tests cover the choice of the
 * settings folder, first through QUORVANE_HOME itself and then with made-up folders handed to
 * ChooseConfigFolder.
 */
#include "platform/ini/ini_file.h"

#include "tests/support/test_ini.h"
#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using testing_support::AsOrdinaryUser;

namespace {

// Binary mode keeps CR and LF as they are stored, which the byte comparisons depend on. A path
// that cannot be read gives an empty string, not a failure.
std::string ReadAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const fs::path &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

class IniTest : public ::testing::Test
{
protected:
    // The folder carries the test's name, so the tests of this fixture do not share files. It is
    // removed before use, not after: files of an earlier run would upset the tests that count
    // directory entries.
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        const char *home = std::getenv("QUORVANE_HOME");
        fs::path base =
            home != nullptr && home[0] != '\0' ? fs::path(home) : fs::temp_directory_path() / "ini";
        m_dir = base / info->name();
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_path = (m_dir / "SysConfig.ini").string();
    }

    void CopyFixture()
    {
        fs::copy_file(fs::path(QUORVANE_TEST_DATA) / "ini" / "windows_sysconfig.ini", m_path,
                      fs::copy_options::overwrite_existing);
    }

    fs::path m_dir;
    std::string m_path;
};

TEST_F(IniTest, WindowsFileReadsWithoutRegardToCaseOrLineEnds)
{
    CopyFixture();
    struct
    {
        const char *section;
        const char *key;
        const char *value;
    } cases[] = {
        {"System", "ShowKeysInTrace", "0"},
        {"SYSTEM", "showkeysintrace", "0"},
        {"system", "Language", "1"}, // blanks around the value are not part of it
        {"cardmanager", "SECURITYCHANNELPROTOCL", "5"},
        {"CardManager", "SecurityDomainList", "ISD-A000000151000000|SSD1-A0000001510001|"},
        {"InstallView", "packageaid", "A0000000620001"},
        {"InstallView", "InstanceParam", ""}, // present but empty: not the default
        {"InstallView", "Missing", "default"},
        {"NoSuchSection", "PackageAID", "default"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ini::GetString(m_path, c.section, c.key, "default", 10240), c.value)
            << c.section << "/" << c.key;
    }
    EXPECT_EQ(ini::KeyNames(m_path, "installview"),
              (std::vector<std::string>{"PackageAID", "InstanceParam", "Negative"}));
    EXPECT_EQ(ini::SectionNames(m_path),
              (std::vector<std::string>{"System", "CardManager", "installView"}));
}

TEST_F(IniTest, QuotesAndBlanksAsTheWindowsReaderTakesThem)
{
    // Blanks go before quotes are looked at, so 'x' with a blank on each side gives x. The value
    // of One is a single quote mark, which is both the first and the last character but not a
    // pair, and stays.
    WriteAll(m_path, "[Q]\nDouble=\"a b\"\nSingle= 'x' \nHalf=\"open\nMixed=\"y'\nOne=\"\n");
    struct
    {
        const char *key;
        const char *value;
    } cases[] = {{"Double", "a b"}, {"Single", "x"}, {"Half", "\"open"},
                 {"Mixed", "\"y'"}, {"One", "\""},   {"Missing", "def"}};
    // The default ends in two blanks, yet Missing gives def: trailing blanks are cut from the
    // default as well.
    for (const auto &c : cases)
        EXPECT_EQ(ini::GetString(m_path, "Q", c.key, "def  ", 100), c.value) << c.key;
}

// The size counts a closing zero as the Windows call does, so size n gives at most n - 1
// characters: 4 gives ISD, 2 gives I, and both 1 and 0 give an empty string.
TEST_F(IniTest, ReadSizeCutsTheValue)
{
    CopyFixture();
    struct
    {
        size_t size;
        const char *value;
    } cases[] = {
        {0, ""}, {1, ""}, {2, "I"}, {4, "ISD"}, {100, "ISD-A000000151000000|SSD1-A0000001510001|"}};
    for (const auto &c : cases)
        EXPECT_EQ(ini::GetString(m_path, "CardManager", "SecurityDomainList", "", c.size), c.value);
    EXPECT_EQ(ini::GetString(m_path, "CardManager", "Missing", "12345", 3), "12");
}

// The default is for an absent key. A key that is present but does not start with a number gives
// 0, and digits followed by other text give the number before it, 12 for 12ab.
TEST_F(IniTest, IntegersAsTheWindowsProfileReadsThem)
{
    CopyFixture();
    ASSERT_TRUE(ini::WriteString(m_path, "Numbers", "Text", "abc"));
    ASSERT_TRUE(ini::WriteString(m_path, "Numbers", "Mixed", "12ab"));
    struct
    {
        const char *section;
        const char *key;
        int value;
    } cases[] = {
        {"CardManager", "SecurityChannelProtocl", 5},
        {"CardManager", "AidSelectMode", 0x1A},
        {"InstallView", "Negative", -42},
        {"InstallView", "InstanceParam", 0}, // present, no digits
        {"Numbers", "Text", 0},
        {"Numbers", "Mixed", 12},
        {"InstallView", "Missing", 77},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ini::GetInt(m_path, c.section, c.key, 77), c.value) << c.key;
}

TEST_F(IniTest, RewriteKeepsCrLfAndReplacesWholeValue)
{
    CopyFixture();
    // The names differ in case from the stored ones. A match that minded case would add a second
    // key in place of changing the first.
    ASSERT_TRUE(ini::WriteString(m_path, "cardmanager", "securitychannelprotocl", "2"));
    ASSERT_TRUE(ini::WriteString(m_path, "CardManager", "NewKey", "v"));
    ASSERT_TRUE(ini::WriteString(m_path, "Fresh", "A", "1"));

    std::string text = ReadAll(m_path);
    EXPECT_NE(text.find("[CardManager]\r\nSecurityChannelProtocl=2\r\n"), std::string::npos)
        << "the stored key keeps its spelling";
    // The new key goes directly after the section's last key, ahead of the blank line and the
    // comment that follow, so these stay where they were.
    EXPECT_NE(text.find("SecurityDomainList=ISD-A000000151000000|SSD1-A0000001510001|\r\nNewKey=v"
                        "\r\n\r\n; written by the Windows program\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[Fresh]\r\nA=1\r\n"), std::string::npos);
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        ASSERT_EQ(text[at - 1], '\r') << "bare LF at " << at;

    EXPECT_EQ(ini::GetString(m_path, "CardManager", "SecurityChannelProtocl", "", 100), "2");
    EXPECT_EQ(ini::GetString(m_path, "System", "ShowKeysInTrace", "", 100), "0");
}

TEST_F(IniTest, NewFileUsesLfAndOwnerOnlyMode)
{
    ASSERT_TRUE(ini::WriteString(m_path, "OpenPath", "GPScript", "/home/user/scripts"));
    // The second value is shorter than the first, so any rest of the old path left in the file
    // would show in the exact comparison below.
    ASSERT_TRUE(ini::WriteString(m_path, "OpenPath", "GPScript", "short"));
    EXPECT_EQ(ReadAll(m_path), "[OpenPath]\nGPScript=short\n");
    struct stat st
    {
    };
    ASSERT_EQ(stat(m_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left behind.
    int files = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(m_dir))
        ++files;
    EXPECT_EQ(files, 1);
}

// A file of key sets must not stay readable by others once the program has written it.
TEST_F(IniTest, RewriteLeavesTheFileOwnerOnly)
{
    for (mode_t mode : {0644, 0640, 0666, 0600}) {
        CopyFixture();
        ASSERT_EQ(chmod(m_path.c_str(), mode), 0);
        ASSERT_TRUE(ini::WriteString(m_path, "System", "Language", "0"));
        struct stat st
        {
        };
        ASSERT_EQ(stat(m_path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << std::oct << mode;
    }
}

// One row of the table of refusals. The same path is given to a write and two removals, and what
// they report is compared with code and cause.
struct RefusedWrite
{
    const char *name;
    std::function<std::string(const fs::path &dir)> make; // makes the case, returns the path
    int code;
    // The middle of the message, between the path and the closing words that the test adds.
    const char *cause;
};

// A write that cannot be made safely leaves the file byte for byte, and says why on the Console.
TEST_F(IniTest, WritesThatCannotBeMadeSafelyAreRefusedWithTheirCause)
{
    const std::string fixture = (fs::path(QUORVANE_TEST_DATA) / "ini" / "windows_sysconfig.ini");
    // The first three rows fail while the old content is read and give kUnreadable; the last two
    // fail when the new content is to be stored and give kNotWritten.
    const std::vector<RefusedWrite> cases = {
        {"an owner-only file of another user",
         [&](const fs::path &dir) {
             fs::copy_file(fixture, dir / "SysConfig.ini");
             chmod((dir / "SysConfig.ini").c_str(), 0000);
             return (dir / "SysConfig.ini").string();
         },
         ini::WriteFailure::kUnreadable, "exists but cannot be read (Permission denied)"},
        {"a folder in the file's place",
         [](const fs::path &dir) {
             fs::create_directory(dir / "SysConfig.ini");
             return (dir / "SysConfig.ini").string();
         },
         ini::WriteFailure::kUnreadable, "exists but cannot be read (Is a directory)"},
        {"a link to itself",
         [](const fs::path &dir) {
             // The relative target is resolved from the link's own folder, so the link leads to
             // itself and opening it runs into the system's limit on links.
             fs::create_symlink("SysConfig.ini", dir / "SysConfig.ini");
             return (dir / "SysConfig.ini").string();
         },
         ini::WriteFailure::kUnreadable,
         "exists but cannot be read (Too many levels of symbolic links)"},
        {"a readable file in a folder that cannot be written",
         [&](const fs::path &dir) {
             fs::copy_file(fixture, dir / "SysConfig.ini");
             chmod((dir / "SysConfig.ini").c_str(), 0644);
             // The file itself may be read, but without write permission on the folder no new
             // entry can be made in it, which replacing a file by rename requires.
             chmod(dir.c_str(), 0555);
             return (dir / "SysConfig.ini").string();
         },
         ini::WriteFailure::kNotWritten, "cannot be written (Permission denied)"},
        {"a file below a file",
         [](const fs::path &dir) {
             // plain is an ordinary file, so the path through it leads nowhere. This is the one
             // row where nothing is present and the two removals succeed.
             WriteAll(dir / "plain", "x");
             return (dir / "plain" / "SysConfig.ini").string();
         },
         ini::WriteFailure::kNotWritten, "cannot be written (Not a directory)"},
    };
    auto log = LogCapture::Install();
    for (size_t i = 0; i < cases.size(); ++i) {
        const RefusedWrite &c = cases[i];
        SCOPED_TRACE(c.name);
        const fs::path dir = m_dir / std::to_string(i);
        fs::create_directory(dir);
        const std::string path = c.make(dir);
        const std::string before = ReadAll(path);
        // Removing from a file that is not there needs no write.
        const bool present = fs::exists(fs::symlink_status(path));
        // Lines from earlier rows must go, as the check below takes the first console line to be
        // the one from this row's write.
        log->Clear();
        ini::WriteFailure write, removeKey, removeSection;
        // Permission bits do not stop root, so the rows that rely on chmod need the calls made as
        // an ordinary user.
        AsOrdinaryUser([&] {
            EXPECT_FALSE(ini::WriteString(path, "System", "Language", "9", &write));
            // A link to itself counts as present, because symlink_status looks at the link and
            // does not follow it.
            EXPECT_EQ(ini::DeleteKey(path, "System", "Language", &removeKey), !present);
            EXPECT_EQ(ini::DeleteSection(path, "System", &removeSection), !present);
        });
        // Access is given back so that the file can be read again below and SetUp can clear the
        // folder on the next run. The results are ignored: on the looping link, for one, chmod
        // fails.
        chmod(dir.c_str(), 0755);
        chmod(path.c_str(), 0600);
        EXPECT_EQ(write.code, c.code);
        const std::string reason =
            "Settings not saved: " + path + " " + c.cause + "; the file was left as it was";
        EXPECT_EQ(write.reason, reason);
        if (present) {
            EXPECT_EQ(removeKey.reason, reason);
            EXPECT_EQ(removeSection.reason, reason);
        }
        const std::vector<std::string> lines = log->ConsoleTexts();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], reason + "\r\n");
        EXPECT_EQ(ReadAll(path), before);
        int entries = 0;
        for ([[maybe_unused]] const auto &entry : fs::directory_iterator(dir))
            ++entries;
        EXPECT_EQ(entries, 1) << "no temporary file is left";
    }
    SetLogSink(nullptr);
}

// A rewrite of a link writes the file it leads to; the link stays.
TEST_F(IniTest, RewriteThroughALinkWritesItsTarget)
{
    fs::create_directory(m_dir / "real");
    const fs::path target = m_dir / "real" / "SysConfig.ini";
    WriteAll(target, "[System]\nLanguage=1\n");
    fs::create_symlink(fs::path("real") / "SysConfig.ini", m_path);

    ASSERT_TRUE(ini::WriteString(m_path, "System", "Language", "0"));
    ASSERT_TRUE(ini::WriteString(m_path, "System", "ShowKeysInTrace", "1"));
    // A rename onto the link's own path would put a plain file in its place; this check, and the
    // one after the deletion, would show it.
    EXPECT_TRUE(fs::is_symlink(m_path));
    EXPECT_EQ(ReadAll(target), "[System]\nLanguage=0\nShowKeysInTrace=1\n");
    EXPECT_EQ(ini::GetString(m_path, "system", "language", "", 10), "0");
    ASSERT_TRUE(ini::DeleteKey(m_path, "System", "Language"));
    EXPECT_TRUE(fs::is_symlink(m_path));
    EXPECT_EQ(ReadAll(target), "[System]\nShowKeysInTrace=1\n");
    int entries = 0;
    for ([[maybe_unused]] const auto &entry : fs::recursive_directory_iterator(m_dir))
        ++entries;
    EXPECT_EQ(entries, 3) << "the link, the folder and its file; no temporary file";
}

// CR LF, LF and a lone CR all end lines; a rewrite keeps the file's own line ends.
TEST_F(IniTest, EveryLineEndReadsAndARewriteKeepsTheFilesOwn)
{
    for (const char *eol : {"\r\n", "\n", "\r"}) {
        const std::string e = eol;
        SCOPED_TRACE(e == "\r" ? "CR" : e == "\n" ? "LF" : "CR LF");
        WriteAll(m_path, "[KeySet]" + e + "DefaultKeySet=Test" + e + "KeySetList=Test-20-1|" + e +
                             e + "[System]" + e + "Language=1");
        EXPECT_EQ(ini::GetString(m_path, "KeySet", "DefaultKeySet", "", 100), "Test");
        EXPECT_EQ(ini::GetString(m_path, "KeySet", "KeySetList", "", 100), "Test-20-1|");
        EXPECT_EQ(ini::GetInt(m_path, "System", "Language", -1), 1);
        EXPECT_EQ(ini::SectionNames(m_path), (std::vector<std::string>{"KeySet", "System"}));
        ASSERT_TRUE(ini::WriteString(m_path, "KeySet", "DefaultKeySet", "Other"));
        // The input's last line had no line end. The rewrite gives it one in the file's own style
        // and keeps the blank line between the sections.
        EXPECT_EQ(ReadAll(m_path), "[KeySet]" + e + "DefaultKeySet=Other" + e +
                                       "KeySetList=Test-20-1|" + e + e + "[System]" + e +
                                       "Language=1" + e);
    }
}

TEST_F(IniTest, ByteOrderMarkIsReadAndKept)
{
    // The three bytes EF BB BF are the UTF-8 byte order mark. Taken as text they would stand
    // before the bracket, and the first section would not be recognised.
    WriteAll(m_path, "\xEF\xBB\xBF[Reader]\r\nName=PC/SC\r\n");
    EXPECT_EQ(ini::GetString(m_path, "reader", "name", "", 100), "PC/SC");
    ASSERT_TRUE(ini::WriteString(m_path, "Reader", "Name", "Virtual"));
    EXPECT_EQ(ReadAll(m_path), "\xEF\xBB\xBF[Reader]\r\nName=Virtual\r\n");
}

TEST_F(IniTest, DeleteKeyAndSection)
{
    CopyFixture();
    ASSERT_TRUE(ini::DeleteKey(m_path, "installview", "PACKAGEAID"));
    EXPECT_EQ(ini::GetString(m_path, "InstallView", "PackageAID", "gone", 100), "gone");
    EXPECT_EQ(ini::GetString(m_path, "InstallView", "Negative", "", 100), "-42");
    ASSERT_TRUE(ini::DeleteSection(m_path, "CARDMANAGER"));
    EXPECT_EQ(ini::SectionNames(m_path), (std::vector<std::string>{"System", "installView"}));
    EXPECT_TRUE(ini::KeyNames(m_path, "CardManager").empty());
    // Deleting what is not there counts as success, since the file already is as asked.
    EXPECT_TRUE(ini::DeleteKey(m_path, "Nothing", "Here"));
    EXPECT_TRUE(ini::DeleteSection(m_path, "Nothing"));
}

TEST_F(IniTest, MissingFileGivesDefaults)
{
    EXPECT_EQ(ini::GetString(m_path, "A", "B", "dflt", 100), "dflt");
    EXPECT_EQ(ini::GetInt(m_path, "A", "B", -3), -3);
    EXPECT_TRUE(ini::KeyNames(m_path, "A").empty());
    EXPECT_TRUE(ini::SectionNames(m_path).empty());
    EXPECT_FALSE(fs::exists(m_path));
}

// Each row would upset the structure of the file if written: a line end starts a new line, ]
// closes the section name early, = ends the key early, and an empty name leaves nothing to look
// up.
TEST_F(IniTest, WritesThatWouldBreakTheFileAreRefused)
{
    CopyFixture();
    const std::string before = ReadAll(m_path);
    struct
    {
        const char *section;
        const char *key;
        const char *value;
    } cases[] = {
        {"System", "Key", "two\r\nlines"},
        {"System", "Key\n[X]", "v"},
        {"Sys]tem", "Key", "v"},
        {"System", "a=b", "v"},
        {"System", "", "v"},
        {"", "Key", "v"},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(ini::WriteString(m_path, c.section, c.key, c.value)) << c.key;
    EXPECT_EQ(ReadAll(m_path), before);
}

TEST_F(IniTest, FailedWriteReportsFalseAndLeavesNoTemporary)
{
    // A folder where the file should be: the rename cannot replace it, for root as well.
    fs::create_directory(m_path);
    EXPECT_FALSE(ini::WriteString(m_path, "System", "Language", "9"));
    EXPECT_TRUE(fs::is_directory(m_path));
    int entries = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(m_dir))
        ++entries;
    EXPECT_EQ(entries, 1);
}

// The threads write to one file, each to its own section. A write replaces the file as a whole, so
// two that overlapped without mutual exclusion could drop each other's keys.
TEST_F(IniTest, ConcurrentWritersLoseNothing)
{
    constexpr int kThreads = 8;
    constexpr int kKeys = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs. The
        // write results are not checked here; a lost write shows in the key count.
        threads.emplace_back([this, t] {
            for (int k = 0; k < kKeys; ++k)
                ini::WriteString(m_path, "S" + std::to_string(t), "K" + std::to_string(k),
                                 std::to_string(t * 100 + k));
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(ini::KeyNames(m_path, "S" + std::to_string(t)).size(),
                  static_cast<size_t>(kKeys));
        EXPECT_EQ(ini::GetInt(m_path, "S" + std::to_string(t), "K7", -1), t * 100 + 7);
    }
}

TEST(IniFolder, ConfigFolderFollowsQuorvaneHome)
{
    const char *saved = std::getenv("QUORVANE_HOME");
    // The value is copied because setenv may invalidate the pointer from getenv; afterwards saved
    // serves only to tell unset from set.
    std::string keep = saved != nullptr ? saved : "";
    setenv("QUORVANE_HOME", "/tmp/quorvane-home", 1);
    EXPECT_EQ(ini::ConfigFolder(), "/tmp/quorvane-home");
    EXPECT_EQ(ini::SysConfigPath(), "/tmp/quorvane-home/SysConfig.ini");
    if (saved != nullptr)
        setenv("QUORVANE_HOME", keep.c_str(), 1);
    else
        unsetenv("QUORVANE_HOME");
}

// The lookup order over made-up folders: which inputs are set, whether a SysConfig.ini lies
// beside the executable, and the folder chosen (relative to the test's base folder).
struct LookupCase
{
    const char *name;
    const char *quorvaneHome; // relative to the base; nullptr unset
    bool fileBesideExe;
    const char *xdgConfigHome; // "/..." relative to the base; other text as it stands
    const char *home;
    const char *expected;
    ini::ConfigPlace place;
};

class ConfigLookupTest : public ::testing::TestWithParam<LookupCase>
{
};

TEST_P(ConfigLookupTest, ChoosesTheFirstPlaceThatApplies)
{
    const LookupCase &c = GetParam();
    const fs::path base = fs::path(ini::ConfigFolder()) / (std::string("lookup-") + c.name);
    fs::remove_all(base);
    fs::create_directories(base / "exe");
    if (c.fileBesideExe)
        WriteAll(base / "exe" / "SysConfig.ini", "[SysParam]\nLanguage=0\n");
    // Maps a table entry to the text passed on: /xdg becomes the base folder plus /xdg, while a
    // relative or empty text stays unchanged. Null becomes an empty string, which the call below
    // does not use.
    auto under = [&](const char *value) -> std::string {
        if (value == nullptr || value[0] == '\0')
            return value == nullptr ? std::string() : std::string(value);
        return value[0] == '/' ? (base.string() + value) : std::string(value);
    };
    const std::string home = under(c.quorvaneHome), xdg = under(c.xdgConfigHome),
                      user = under(c.home);
    // The table's pointers decide between null and text, so unset and empty stay distinct. The
    // three strings own the memory behind the c_str pointers and must outlive the call.
    const ini::ConfigLocation where = ini::ChooseConfigFolder(
        c.quorvaneHome ? home.c_str() : nullptr, (base / "exe").string(),
        c.xdgConfigHome ? xdg.c_str() : nullptr, c.home ? user.c_str() : nullptr);
    EXPECT_EQ(where.folder, base.string() + c.expected);
    EXPECT_EQ(where.place, c.place);
    fs::remove_all(base);
}

using P = ini::ConfigPlace;
// Lower-ranked inputs stay set in the early rows, so the result shows rank and not mere presence:
// the first row sets all four and expects /qh. Folders from XDG or HOME get Quorvane added. With
// nothing set, the executable's folder is chosen even though no file lies there.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigLookupTest,
    ::testing::Values(
        LookupCase{"QuorvaneHomeFirst", "/qh", true, "/xdg", "/home", "/qh", P::QuorvaneHome},
        LookupCase{"EmptyQuorvaneHomeIsUnset", "", true, "/xdg", "/home", "/exe",
                   P::BesideExecutable},
        LookupCase{"FileBesideTheExecutable", nullptr, true, "/xdg", "/home", "/exe",
                   P::BesideExecutable},
        LookupCase{"XdgConfigHome", nullptr, false, "/xdg", "/home", "/xdg/Quorvane",
                   P::UserConfig},
        LookupCase{"RelativeXdgIsIgnored", nullptr, false, "relative", "/home",
                   "/home/.config/Quorvane", P::UserConfig},
        LookupCase{"HomeConfig", nullptr, false, nullptr, "/home", "/home/.config/Quorvane",
                   P::UserConfig},
        LookupCase{"NoHomeAtAll", nullptr, false, nullptr, nullptr, "/exe", P::BesideExecutable}),
    [](const auto &p) { return std::string(p.param.name); });

} // namespace
