// Where SysConfig.ini is looked up and what a first start creates: nothing in $QUORVANE_HOME or
// beside the executable, the virtual card's key sets (owner-only) in the user's configuration
// folder, never over an existing file.
#include "app_fixture.h"

#include "app/first_start_config.h"
#include "app/quorvane_app.h"
#include "platform/ini/ini_file.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Gives the permission bits without the file type, or 0 when stat fails, so a missing file cannot
// match the expected 0600 or 0700.
mode_t Mode(const fs::path &path)
{
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

void Write(const fs::path &path, const std::string &text)
{
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk when the
    // function returns.
    std::ofstream(path) << text;
}

struct FirstStartCase
{
    const char *name;
    bool quorvaneHome;  // QUORVANE_HOME names base/home
    bool fileBesideExe; // base/exe/SysConfig.ini exists
    const char *read;   // the folder whose SysConfig.ini is read, under base
    bool created;       // a first start creates it
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the struct's raw bytes.
void PrintTo(const FirstStartCase &c, std::ostream *os)
{
    *os << c.name;
}

class FirstStartTest : public ::testing::TestWithParam<FirstStartCase>
{
};

TEST_P(FirstStartTest, ReadsTheFirstFileFoundAndCreatesOnlyTheUsersOwn)
{
    const FirstStartCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path base = dir.path().toStdString();
    if (c.fileBesideExe)
        Write(base / "exe" / "SysConfig.ini", "[SysParam]\nLanguage=exe\n");
    // The exe folder exists in each case, while home and xdg are left uncreated so that the checks
    // can tell whether CreateSysConfig made them.
    fs::create_directories(base / "exe");
    const std::string home = (base / "home").string(), xdg = (base / "xdg").string();

    // The folders are passed as arguments, so the process environment plays no part here.
    const ini::ConfigLocation where = ini::ChooseConfigFolder(
        c.quorvaneHome ? home.c_str() : nullptr, (base / "exe").string(), xdg.c_str(), nullptr);
    // The first row has a file beside the executable and still gets home: the QUORVANE_HOME folder
    // wins even though it holds no file, and none is created there.
    EXPECT_EQ(where.folder, (base / c.read).string());
    EXPECT_EQ(first_start::CreateSysConfig(where), c.created);

    const fs::path file = fs::path(where.folder) / "SysConfig.ini";
    if (c.created) {
        EXPECT_EQ(Mode(file), 0600u);
        EXPECT_EQ(Mode(where.folder), 0700u);
        EXPECT_EQ(ini::GetString(file.string(), "KeySet", "DefaultKeySetName", "", 100),
                  "VirtualCard");
        EXPECT_EQ(ini::GetString(file.string(), "AESKeySet", "DefaultKeySetName", "", 100),
                  "VirtualCard");
        EXPECT_EQ(ini::GetString(file.string(), "CardManager", "DefaultSDName", "", 100), "ISD");
        // A second start keeps what the user changed.
        ASSERT_TRUE(ini::WriteString(file.string(), "SysParam", "Language", "0"));
        EXPECT_FALSE(first_start::CreateSysConfig(where));
        EXPECT_EQ(ini::GetString(file.string(), "SysParam", "Language", "", 10), "0");
    } else if (c.fileBesideExe && !c.quorvaneHome) {
        EXPECT_EQ(ini::GetString(file.string(), "SysParam", "Language", "", 10), "exe");
    } else {
        EXPECT_FALSE(fs::exists(file));
    }
    // Nothing is created anywhere else.
    if (!c.created) {
        EXPECT_FALSE(fs::exists(base / "xdg"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FirstStartTest,
    ::testing::Values(FirstStartCase{"QuorvaneHomeSet", true, true, "home", false},
                      FirstStartCase{"FileBesideTheExecutable", false, true, "exe", false},
                      FirstStartCase{"Neither", false, false, "xdg/Quorvane", true}),
    [](const auto &p) { return std::string(p.param.name); });

// The program itself makes the file on its first start (environment of a user without settings).
TEST(FirstStart, TheApplicationCreatesTheUsersFileWithTheVirtualCardsKeySets)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray saved = qgetenv("QUORVANE_HOME");
    const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
    // qgetenv returns an empty array for an unset variable as well as for an empty one, so this
    // flag tells whether to restore or unset it.
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qunsetenv("QUORVANE_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    const ini::ConfigLocation where = ini::CurrentConfigLocation();
    std::optional<CQuorvaneApp> app;
    // The program is started only when the lookup ends in the user's folder, here the temporary
    // one; otherwise it would run on a SysConfig.ini beside the test program. The environment is
    // put back before the skip below, which leaves the function early.
    if (where.place == ini::ConfigPlace::UserConfig)
        app.emplace();
    // The program ends while the changed environment is still in place, so anything it saves on
    // the way out can go to the temporary folder.
    app.reset();
    qputenv("QUORVANE_HOME", saved);
    if (hadXdg)
        qputenv("XDG_CONFIG_HOME", savedXdg);
    else
        qunsetenv("XDG_CONFIG_HOME");
    if (where.place != ini::ConfigPlace::UserConfig)
        GTEST_SKIP() << "a SysConfig.ini lies beside the test program";
    EXPECT_EQ(where.folder, dir.filePath(QStringLiteral("Quorvane")).toStdString());
    const std::string file = where.folder + "/SysConfig.ini";
    EXPECT_EQ(Mode(file), 0600u);
    EXPECT_EQ(ini::GetString(file, "KeySet", "DefaultKeySetName", "", 100), "VirtualCard");
}

} // namespace
