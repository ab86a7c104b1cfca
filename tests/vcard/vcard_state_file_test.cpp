// The state file of the virtual card: a state that cannot be read is kept aside, never lost in
// silence; a change that cannot be written is refused with 65 81 and undone.

#include "vcard_test_util.h"

#include "tests/support/test_files.h"
#include "util/clock.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using namespace vcardtest;
using testing_support::ReadFile;
using testing_support::WriteFile;
namespace fs = std::filesystem;

namespace {

// A folder of the test's own, emptied first.
fs::path Folder(const std::string &name)
{
    const char *home = std::getenv("QUORVANE_HOME");
    fs::path dir = fs::path(home ? home : ::testing::TempDir()) / "vcard-state" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::vector<fs::path> FilesIn(const fs::path &dir)
{
    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(dir))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

const Bytes kPackage = FromHex("D0D1D2D3D4D501");
// DELETE of the package and its applet.
const std::string kDeletePackage = "80E40080094F07D0D1D2D3D4D501";

// The state of a card that has been used: a package with its applet, a moved counter.
std::string UsedState()
{
    vcard::VirtualCard card(Bundled(vcard::kDefaultProfileName));
    vcard::CardState state = card.GetState();
    state.scp02Counter = 0x0042;
    vcard::LoadFileEntry elf;
    elf.aid = kPackage;
    elf.sdAid = kIsdAid;
    elf.version = {0x00, 0x01};
    elf.modules = {FromHex("D0D1D2D3D4D50101")};
    elf.data = FromHex("C40100");
    state.loadFiles.push_back(elf);
    vcard::ApplicationEntry app;
    app.aid = FromHex("D0D1D2D3D4D50101");
    app.lifeCycle = vcard::kAppSelectable;
    app.privileges = {0x00, 0x00, 0x00};
    app.elfAid = kPackage;
    app.moduleAid = app.aid;
    app.sdAid = kIsdAid;
    state.applications.push_back(app);
    return vcard::SerializeCardState(state);
}

class StateFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetLocalTimeSource([] { return LocalTime{2026, 12, 26, 13, 5, 9, 0}; });
    }
    void TearDown() override { SetLocalTimeSource({}); }
};

struct DamagedCase
{
    const char *name;
    std::function<std::string(const std::string &used)> damage;
    const char *why;
};

// A file that is no state is kept aside byte for byte under a dated name, the card starts fresh
// and says so once, naming both files.
TEST_F(StateFileTest, AStateThatCannotBeReadIsKeptAsideAndTheCardStartsFresh)
{
    const std::string used = UsedState();
    const std::vector<DamagedCase> cases = {
        {"one bad hex digit",
         [](std::string s) { return s.replace(s.find("Key 01 ") + 14, 1, "G"); },
         "line 5 is not valid"},
        {"an unknown line", [](const std::string &s) { return s + "Unknown 1\n"; },
         "line 13 is not valid"},
        {"truncated", [](const std::string &s) { return s.substr(0, s.find("Counters")); },
         "it ends before the card's life cycle, counters and privileges"},
        {"empty", [](const std::string &) { return std::string(); },
         "it does not begin with \"QuorvaneVirtualCardState 1\""},
        {"too large", [](const std::string &s) { return s + std::string(8 << 20, '\n'); },
         "it is larger than 8 MB"},
    };
    for (const DamagedCase &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = Folder("damaged");
        const fs::path path = dir / "vcard-state";
        const std::string damaged = c.damage(used);
        WriteFile(path, damaged);

        vcard::VirtualCard card(Bundled(vcard::kDefaultProfileName));
        EXPECT_EQ(card.AttachStateFile(path.string()), 1);
        const fs::path aside = dir / "vcard-state.damaged-20261226-130509";
        EXPECT_EQ(FilesIn(dir), (std::vector<fs::path>{path, aside}));
        EXPECT_EQ(ReadFile(aside), damaged);
        EXPECT_EQ(card.FindLoadFile(kPackage), nullptr);
        vcard::VirtualCard fresh(Bundled(vcard::kDefaultProfileName));
        EXPECT_EQ(ReadFile(path), vcard::SerializeCardState(fresh.GetState()));
        EXPECT_EQ(card.TakeStateNotice(), "The virtual card's state " + path.string() +
                                              " could not be read (" + c.why +
                                              "): it was kept as " + aside.string() +
                                              " and the card starts from its fresh profile");
        EXPECT_EQ(card.TakeStateNotice(), "") << "said once";
    }
}

// Two damaged files within one second keep both.
TEST_F(StateFileTest, ASecondDamagedFileGetsANameOfItsOwn)
{
    const fs::path dir = Folder("twice");
    const fs::path path = dir / "vcard-state";
    for (const char *text : {"first", "second"}) {
        WriteFile(path, text);
        vcard::VirtualCard card(Bundled(vcard::kDefaultProfileName));
        EXPECT_EQ(card.AttachStateFile(path.string()), 1);
    }
    EXPECT_EQ(ReadFile(dir / "vcard-state.damaged-20261226-130509"), "first");
    EXPECT_EQ(ReadFile(dir / "vcard-state.damaged-20261226-130509-2"), "second");
}

// A state written with CR LF line ends (an editor on another system) reads as with LF.
TEST_F(StateFileTest, CrLfLineEndsReadAsLf)
{
    const fs::path dir = Folder("crlf");
    const fs::path path = dir / "vcard-state";
    std::string text = UsedState();
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
        text.insert(at, "\r");
    WriteFile(path, text);
    vcard::VirtualCard card(Bundled(vcard::kDefaultProfileName));
    EXPECT_EQ(card.AttachStateFile(path.string()), 0);
    EXPECT_EQ(vcard::SerializeCardState(card.GetState()), UsedState());
    EXPECT_EQ(card.TakeStateNotice(), "");
    EXPECT_EQ(FilesIn(dir), (std::vector<fs::path>{path}));
    EXPECT_EQ(ReadFile(path), text);
}

// A file that cannot be read at all is left alone; the card works in memory and says so.
TEST_F(StateFileTest, AFileThatCannotBeReadIsLeftAlone)
{
    const fs::path dir = Folder("unreadable");
    const fs::path file = dir / "vcard-state";
    WriteFile(file, UsedState());
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    const fs::path folder = dir / "folder-state";
    fs::create_directory(folder);
    const struct
    {
        fs::path path;
        const char *cause;
    } cases[] = {{file, "Permission denied"}, {folder, "Is a directory"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.string());
        vcard::VirtualCard card(Bundled(vcard::kDefaultProfileName));
        testing_support::AsOrdinaryUser(
            [&] { EXPECT_EQ(card.AttachStateFile(c.path.string()), 2); });
        EXPECT_EQ(card.TakeStateNotice(), "The virtual card's state " + c.path.string() +
                                              " cannot be read (" + c.cause +
                                              "): it was left as it is and the card's changes "
                                              "stay in memory");
        EXPECT_EQ(SendHex(card, "00A4040008A000000003000000").sw, 0x9000);
    }
    EXPECT_EQ(ReadFile(file), UsedState());
    EXPECT_EQ(FilesIn(dir), (std::vector<fs::path>{folder, file}));
}

// On a full disk a change is refused with 65 81 and undone: the card and its file keep the state
// as stored, and the card says so once.
TEST_F(StateFileTest, AChangeThatCannotBeWrittenIsRefusedAndUndone)
{
    const fs::path dir = Folder("full");
    const fs::path path = dir / "vcard-state";
    WriteFile(path, UsedState());
    vcard::VirtualCard card(Bundled(vcard::kDefaultProfileName));
    ASSERT_EQ(card.AttachStateFile(path.string()), 0);
    GPSCP02 host;
    ASSERT_EQ(OpenScp02(card, host, FromHex(kDefaultDes), 0x00, 1, true), 0x9000);
    const std::string stored = ReadFile(path);
    ASSERT_NE(stored, UsedState()) << "the session's counter was written";

    card.FailStateWritesAfter(0);
    EXPECT_EQ(SendWrapped(card, host, kDeletePackage).sw, 0x6581);
    EXPECT_NE(card.FindLoadFile(kPackage), nullptr);
    EXPECT_EQ(vcard::SerializeCardState(card.GetState()), stored);
    EXPECT_EQ(ReadFile(path), stored);
    EXPECT_EQ(card.TakeStateNotice(),
              "The virtual card's state " + path.string() +
                  " cannot be written (No space left on device): the command was refused with "
                  "6581 and the card keeps its state as stored");
    // The session ended with the failure; the next one cannot store its counter either.
    EXPECT_EQ(OpenScp02(card, host, FromHex(kDefaultDes), 0x00, 1, true), 0x6581);
    EXPECT_EQ(ReadFile(path), stored);
    EXPECT_EQ(card.TakeStateNotice(), "") << "said once while the writes keep failing";
    EXPECT_NE(card.GetStateWriteError(), 0);

    // With room again the same DELETE goes through and is stored.
    card.FailStateWritesAfter(-1);
    ASSERT_EQ(OpenScp02(card, host, FromHex(kDefaultDes), 0x00, 1, true), 0x9000);
    EXPECT_EQ(SendWrapped(card, host, kDeletePackage).sw, 0x9000);
    EXPECT_EQ(card.FindLoadFile(kPackage), nullptr);
    EXPECT_EQ(ReadFile(path), vcard::SerializeCardState(card.GetState()));
    EXPECT_EQ(card.GetStateWriteError(), 0);
}

} // namespace
