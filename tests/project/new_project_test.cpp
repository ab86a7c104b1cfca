// The project side of the new-project command without windows: the first page's checks, the hex
// input filter, the records' rules and the project folder.
#include "engine/cap/cap_file.h"
#include "scripting/project/new_project.h"
#include "scripting/project/project_records.h"
#include "tests/project/project_cap.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <deque>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

using namespace project;
namespace fs = std::filesystem;

// Opened in binary, so CR LF and NUL bytes come back as they are on disk. A file that cannot be
// opened gives an empty string, which a comparison with non-empty bytes then reports.
std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the file's content, or creates the file; the folder must already exist. The string is
// written by its length, NULs included, and the temporary stream closes at the end of the
// statement, so the bytes are on disk before the next call.
void WriteAll(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Fills the four fields the first page's checks are tested with; the other three stay empty, and
// the table below accepts profiles made this way.
ProjectProfile Profile(const std::string &location, const std::string &name, const std::string &oid,
                       const std::string &owner)
{
    return {location, name, oid, owner, "", "", ""};
}

// The first failing check decides the message. The second case shows it: name, OID and owner are
// all empty, yet the expected text is the one for the name, so a reordered check would fail here.
TEST(ProjectProfile, ValidateProfileChecksInOrder)
{
    QTemporaryDir dir;
    const std::string location = dir.path().toStdString();
    // Two folders tell apart what makes a name taken: "Reused" holds nothing and is accepted,
    // while "Taken" holds a ProjectProfile.xml. That file is empty, so its presence counts and not
    // its content.
    fs::create_directory(location + "/Reused");
    fs::create_directory(location + "/Taken");
    WriteAll(location + "/Taken/ProjectProfile.xml", "");
    const ProjectProfile full{location, "Demo", "A000", "Owner", "", "", ""};
    struct Case
    {
        ProjectProfile profile;
        std::string text; // empty: accepted
        std::string caption;
    } cases[] = {
        {Profile("", "Demo", "A000", "Owner"), "Project Location can't empty", ""},
        {Profile(location, "", "", ""), "Project Name can't empty", ""},
        {Profile(location, "a/b", "A000", "Owner"), "Project Name invalid", ""},
        {Profile(location, "a\\b", "A000", "Owner"), "Project Name invalid", ""},
        {Profile(location, "..", "A000", "Owner"), "Project Name invalid", ""},
        {Profile(location, ".", "A000", "Owner"), "Project Name invalid", ""},
        {Profile(location, "Demo", "", "Owner"), "Project Profile OID can't empty", ""},
        {Profile(location, "Demo", "A000", ""), "Project Owner can't empty", ""},
        {Profile(location, "Open", "A000", "Owner"), "This project name was opened",
         kRepeatCaption},
        {Profile(location, "Taken", "A000", "Owner"), "This project name was existing",
         kRepeatCaption},
        {Profile(location, "Reused", "A000", "Owner"), "", ""}, // a folder without the profile file
        {full, "", ""},
        {Profile(location, "open", "A000", "Owner"), "", ""}, // names compare case-sensitively
    };
    // Knows one exact name. "Open" is refused through it, while "open" passes because nothing
    // folds the case on the way here.
    const auto isOpen = [](const std::string &name) { return name == "Open"; };
    for (const Case &c : cases) {
        const std::optional<Notice> failure = ValidateProfile(c.profile, isOpen);
        if (c.text.empty()) {
            // The streamed operands are evaluated only when the expectation fails, and then
            // failure holds a value. Reading failure->text is therefore no access to an empty
            // optional in the passing case.
            EXPECT_FALSE(failure) << c.profile.name << ": " << failure->text;
        } else {
            // ASSERT and not EXPECT: the next two lines dereference the optional, so the test has
            // to stop if the profile was accepted.
            ASSERT_TRUE(failure) << c.text;
            EXPECT_EQ(failure->text, c.text);
            EXPECT_EQ(failure->caption, c.caption);
        }
    }
}

// The filter drops what is not a hex digit and raises the rest to upper case. If anything was
// dropped, both ends of the selection move left by one place, however many characters went, and
// are then limited to the new text. For "12xyz34" with 1 to 5, three characters go and the
// selection becomes 0 to 4; for "ab-1 f" at 6 the move gives 5, limited to the length 4.
TEST(ProjectProfile, HexInputFilter)
{
    struct Case
    {
        std::u16string text;
        // Positions count UTF-16 units in the unfiltered text, as the edit holds it just after the
        // input and before the filter replaces it.
        int start, end;
        std::u16string filtered;
        int newStart, newEnd;
    } cases[] = {
        {u"ab-1 f", 6, 6, u"AB1F", 4, 4},     // pasted into an empty edit: caret clamped
        {u"0ab-1 f9", 7, 7, u"0AB1F9", 6, 6}, // pasted in the middle: one place left
        {u"A0B1", 2, 2, u"A0B1", 2, 2},       // nothing dropped: the selection stays
        {u"a0b1", 4, 4, u"A0B1", 4, 4},       // lower case raised, nothing dropped
        {u"12xyz34", 1, 5, u"1234", 0, 4},    // three dropped: still one place
        {u"G", 0, 0, u"", 0, 0},              // never below zero
        {u"\u00e9AF", 3, 3, u"AF", 2, 2},     // other letters are dropped too
    };
    for (const Case &c : cases) {
        const HexFilterResult r = FilterHexInput(c.text, c.start, c.end);
        EXPECT_EQ(r.text, c.filtered);
        EXPECT_EQ(r.start, c.newStart);
        EXPECT_EQ(r.end, c.newEnd);
    }
}

TEST(ProjectRecords, LoadFileAnalysisOfHelloWorld)
{
    CapFile cap;
    // Load() returns 0 on success. The analysis reads the loaded CAP, so there is nothing to
    // compare after a failed load and the test stops.
    ASSERT_EQ(cap.Load(std::string(QUORVANE_SHARED_TESTDATA) + "/helloworld.cap"), 0);
    const LoadFileAnalysis a = AnalyzeLoadFile(cap);
    EXPECT_EQ(a.loadFileName, ""); // its Header carries no package name
    EXPECT_EQ(a.loadFileAid, "D0D1D2D3D4D501");
    EXPECT_EQ(a.version, cap.GetVersionText());
    // Without this line the comparison above would also pass if both versions were empty.
    EXPECT_FALSE(a.version.empty());
    EXPECT_EQ(a.moduleAids, std::vector<std::string>{"D0D1D2D3D4D50101"});
}

// A library is a valid CAP, so loading and analysing it succeed. The refusal comes later, from the
// profile check, because a package without applets yields no module AIDs.
TEST(ProjectRecords, LibraryPackageAnalysesButIsRefused)
{
    CapFile cap;
    const auto bytes = testing_project::LibraryCap();
    ASSERT_EQ(cap.LoadBytes(bytes.data(), bytes.size()), 0);
    const LoadFileAnalysis a = AnalyzeLoadFile(cap);
    // The Header stores the name with slashes, and the analysis gives it with dots.
    EXPECT_EQ(a.loadFileName, "com.acme.lib");
    EXPECT_EQ(a.loadFileAid, "A00000062301");
    // The Header holds the minor version before the major one: the bytes 02 01 read as "1.2".
    // Swapping them would give "2.1".
    EXPECT_EQ(a.version, "1.2");
    EXPECT_TRUE(a.moduleAids.empty());
    // Path, AID, OID and name are all filled, so the module count of 0 is what refuses this input.
    // The record list is empty and -1 means a new profile, which rules out a repeat as the cause.
    EXPECT_EQ(CheckLoadFileProfile({"lib.cap", a.loadFileAid, 0, "01", "Lib"}, {}, -1),
              "Not ELF information data!!");
}

// An input without a path, without an AID or without modules gets the same "Not ELF" text. Repeats
// are looked for in both OID and AID, and one match in either is enough.
TEST(ProjectRecords, LoadFileProfileChecks)
{
    const std::vector<LoadFileProfileRecord> records = {
        {"a.cap", "a", "A0000001", "1.0", {"A000000101"}, "01", "A", ""},
        {"b.cap", "b", "B0000001", "1.0", {"B000000101"}, "02", "B", ""}};
    struct Case
    {
        LoadFileProfileInput input;
        // Index of the record being changed, or -1 for a new one. The record at that index is left
        // out of the search for repeats: with 0, OID "01" is the record's own and passes, but AID
        // "B0000001" belongs to record 1 and is refused. The index also selects the wording of the
        // refusal.
        int modify;
        const char *text;
    } cases[] = {
        {{"", "C0000001", 1, "03", "C"}, -1, "Not ELF information data!!"},
        {{"c.cap", "", 1, "03", "C"}, -1, "Not ELF information data!!"},
        {{"c.cap", "C0000001", 1, "", "C"}, -1, "Profile OID can't empty"},
        {{"c.cap", "C0000001", 1, "03", ""}, -1, "Profile Name can't empty"},
        {{"c.cap", "C0000001", 1, "01", "C"}, -1, "The new 'OID' or 'Aid' repeat for existing"},
        {{"c.cap", "B0000001", 1, "03", "C"}, -1, "The new 'OID' or 'Aid' repeat for existing"},
        {{"c.cap", "C0000001", 1, "03", "C"}, -1, ""},
        {{"a.cap", "A0000001", 1, "01", "A2"}, 0, ""}, // its own OID and AID kept
        {{"a.cap", "B0000001", 1, "01", "A"}, 0, "The 'OID' or 'Aid' of modify repeat for others"},
        {{"c.cap", "c0000001", 1, "03", "C"}, -1, ""}, // exact comparison
    };
    for (const Case &c : cases)
        EXPECT_EQ(CheckLoadFileProfile(c.input, records, c.modify), c.text) << c.input.oid;
}

// OIDs have to be unique within two separate groups: the card manager with the security domains,
// and the two kinds of application. So "02" may be used by an SD and a GPApp at once, but not "01"
// by the CM and an SD, nor "03" by a GPApp and an OtherApp.
TEST(ProjectRecords, AppProfileRules)
{
    const std::vector<AppProfileRecord> profiles = {
        {"CM", "01", "Card Manager", ""}, {"GPSD", "02", "SD", ""}, {"GPApp", "03", "App", ""}};
    struct Case
    {
        AppProfileRecord input;
        // Index into profiles, or -1 for a new one. The limit of one CM skips this entry too:
        // index 0 may stay a CM under a new name, whereas index 1 may not become one while entry 0
        // is there.
        int modify;
        const char *text;
    } cases[] = {
        {{"GPSD", "", "X", ""}, -1, "OID can't empty"},
        {{"GPSD", "09", "", ""}, -1, "Application Profile Name can't empty"},
        {{"GPSD", "0G", "X", ""}, -1, "Application Profile OID invalid"},
        {{"CM", "09", "Second CM", ""}, -1, "There allow one 'CM' in the project only"},
        {{"CM", "01", "Renamed CM", ""}, 0, ""}, // the card manager's own change
        {{"CM", "02", "SD to CM", ""}, 1, "There allow one 'CM' in the project only"},
        {{"GPApp", "02", "App on SD's OID", ""}, -1, ""}, // SD and application may share
        {{"OtherApp", "01", "App on CM's OID", ""}, -1, ""},
        {{"GPSD", "01", "SD on CM's OID", ""}, -1, "The new 'OID' repeat for existing"},
        {{"GPSD", "01", "SD on CM's OID", ""}, 1, "The 'OID' of modify repeat for others"},
        {{"OtherApp", "03", "Two apps", ""}, -1, "The new 'OID' repeat for existing"},
        {{"GPApp", "03", "Own", ""}, 2, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CheckAppProfile(c.input, profiles, c.modify), c.text) << c.input.name;
    // An unchecked group counts as the card manager, so a caller cannot tell "nothing chosen" from
    // "CM chosen" by the result.
    EXPECT_EQ(ProfileTypeOfRadio(-1), "CM"); // no radio checked
    EXPECT_EQ(ProfileTypeOfRadio(1), "GPSD");
    EXPECT_EQ(ProfileTypeOfRadio(3), "OtherApp");
    EXPECT_EQ(RadioOfProfileType("GPApp"), 2);
    // Type names are compared exactly and an unmatched one gives -1. The two functions are
    // therefore no round trip for such a name: "gpapp" becomes -1, and -1 becomes "CM".
    EXPECT_EQ(RadioOfProfileType("gpapp"), -1);
}

// Application instances are unique by AID, load-file instances by OID. Both checks report the
// first problem and return an empty text for an accepted input.
TEST(ProjectRecords, InstanceChecks)
{
    const std::vector<AppInstanceRecord> apps = {
        {"01", "CM", "CM", "A000000151000000", "A000000151000000", "", ""},
        {"03", "GPApp", "App", "A0000001510001", "", "", ""}};
    struct AppCase
    {
        AppInstanceRecord input;
        // Index into apps, or -1 for a new one. A repeated AID gives the same "new" text in both
        // modes, unlike the profile checks, which word a change differently: with index 0 the AID
        // of entry 1 is still called new.
        int modify;
        const char *text;
    } appCases[] = {
        {{"", "", "", "A0", "", "", ""}, -1, "There has not select Application profile"},
        {{"02", "GPSD", "SD", "", "", "", ""}, -1, "The Application instance Aid can't empty"},
        {{"01", "CM", "CM", "A0000001", "", "", ""},
         -1,
         "There allow have one GP Card Manager only"},
        {{"01", "CM", "CM", "A0000002", "", "", ""}, 0, ""},
        {{"02", "GPSD", "SD", "A0000001510001", "", "", ""},
         -1,
         "The new Application Instance 'Aid' repeat for existing"},
        {{"02", "GPSD", "SD", "A0000001510001", "", "", ""},
         0,
         "The new Application Instance 'Aid' repeat for existing"},
        {{"03", "GPApp", "App", "A0000001510001", "", "", ""}, 1, ""}, // no SD or load file needed
        {{"02", "GPSD", "SD", "A00000015100AA", "A00000015100AA", "", ""}, -1, ""},
    };
    for (const AppCase &c : appCases)
        EXPECT_EQ(CheckAppInstance(c.input, apps, c.modify), c.text) << c.input.aid;

    // The check gets just this list and not the application instances, so it cannot tell whether
    // the SD AID belongs to one: "A0" is in no record above and is accepted.
    const std::vector<LoadFileInstanceRecord> loadFiles = {{"11", "A000000151000000", "one"}};
    struct LoadFileCase
    {
        LoadFileInstanceRecord input;
        // Index into loadFiles, or -1 for a new one. OID "11" is a repeat for a new instance, but
        // at index 0 it is the entry's own, so a changed label is accepted.
        int modify;
        const char *text;
    } loadFileCases[] = {
        {{"", "A0", "x"}, -1, "There has not select Load File profile"},
        {{"12", "", "x"}, -1, "There has not select Security Domain"},
        {{"12", "A0", ""}, -1, "There has not input Label"},
        {{"11", "A0", "again"}, -1, "The new Load File Instance 'OID' repeat for existing"},
        {{"11", "A0", "relabelled"}, 0, ""},
        {{"12", "A0", "two"}, -1, ""},
    };
    for (const LoadFileCase &c : loadFileCases)
        EXPECT_EQ(CheckLoadFileInstance(c.input, loadFiles, c.modify), c.text) << c.input.label;
}

// Security domains and the card manager may be their own SD; applications have to name another
// one. For a stored instance the two AIDs decide, but just for a security domain: equal AIDs
// select "self" for a GPSD and still "another" for a GPApp.
TEST(ProjectRecords, SelfOrAnotherSecurityDomain)
{
    struct Case
    {
        SdChoice choice;
        bool selfChecked, selfEnabled, anotherChecked, linkEnabled;
    } cases[] = {
        {NewInstanceSdChoice(), true, true, false, false},
        {PickedProfileSdChoice("CM"), true, true, false, false},
        {PickedProfileSdChoice("GPSD"), true, true, false, false},
        {PickedProfileSdChoice("GPApp"), false, false, true, true},
        {PickedProfileSdChoice("OtherApp"), false, false, true, true},
        {StoredInstanceSdChoice("GPSD", "A0000001", "A0000001"), true, true, false, false},
        {StoredInstanceSdChoice("GPSD", "A0000001", "A0000002"), false, false, true, true},
        {StoredInstanceSdChoice("GPApp", "A0000001", "A0000001"), false, false, true, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.choice.selfChecked, c.selfChecked);
        EXPECT_EQ(c.choice.selfEnabled, c.selfEnabled);
        EXPECT_EQ(c.choice.anotherChecked, c.anotherChecked);
        // Has no column in the table because each case expects it: the other choice can be taken
        // for every type tried here.
        EXPECT_TRUE(c.choice.anotherEnabled);
        EXPECT_EQ(c.choice.linkEnabled, c.linkEnabled);
    }
}

// The texts are compared whole, with the leading tab, the CR LF pairs and the order of the fields.
// The first takes its heading from the profile's type, while the second says "Application" even
// for an instance of a security domain.
TEST(ProjectRecords, DeleteQuestions)
{
    EXPECT_EQ(AppProfileDeleteQuestion({"GPSD", "02", "SD", "d"}),
              "\tSure Delete Security Domain\r\n\r\nOID : 02\r\nName : SD\r\n\r\n");
    EXPECT_EQ(AppInstanceDeleteQuestion({"02", "GPSD", "SD", "A0000001", "", "", ""}),
              "\tSure Delete Application\r\n\r\nAid : A0000001\r\nName : SD\r\nOID : 02\r\n\r\n");
    EXPECT_EQ(LoadFileInstanceDeleteQuestion({"11", "A0000001", "lbl"}),
              "\tSure Delete Load File Instance\r\n\r\nOID : 11\r\nSD Aid : A0000001\r\nLabel : "
              "lbl\r\n\r\n");
}

// The command's run with scripted wizard results and answers.
class NewProjectRun : public ::testing::Test
{
protected:
    // Connects the host's callbacks to the fixture's queues and lists, so RunNewProject() runs its
    // real steps with no window. The callbacks hold this pointer and are valid as long as the
    // fixture lives.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_location = m_dir.path().toStdString();
        // An empty queue acts as Cancel. A run that asks for the wizard more often than scripted
        // therefore ends instead of looping.
        m_host.runWizard = [this]() -> std::optional<ProjectProfile> {
            ++m_wizardRuns;
            if (m_wizardResults.empty())
                return std::nullopt;
            ProjectProfile p = m_wizardResults.front();
            m_wizardResults.pop_front();
            return p;
        };
        m_host.tell = [this](const Notice &n) { m_told.push_back(n.text); };
        // The question is noted before it is answered, so a refused one is counted as well. An
        // empty queue means yes: with {false} scripted, the first question is refused and a second
        // would be accepted.
        m_host.ask = [this](const Notice &n) {
            m_asked.push_back(n.text);
            const bool ok = m_answers.empty() || m_answers.front();
            if (!m_answers.empty())
                m_answers.pop_front();
            return ok;
        };
        m_host.isOpen = [this](const std::string &name) { return m_open.count(name) > 0; };
        // What is registered here is what isOpen sees, so a second run in the same test finds the
        // first run's project open.
        m_host.registerProject = [this](const std::string &name, const std::string &folder) {
            m_open[name] = folder;
        };
    }
    ProjectProfile Choice(const std::string &name) const
    {
        return {m_location, name, "A0", "Owner", "", "", ""};
    }
    // Ends with a slash, both for appending file names and because the registered folder is
    // compared with this exact string.
    std::string Folder(const std::string &name) const { return m_location + "/" + name + "/"; }

    QTemporaryDir m_dir;
    std::string m_location;
    NewProjectHost m_host;
    std::deque<ProjectProfile> m_wizardResults;
    std::deque<bool> m_answers;
    std::vector<std::string> m_told;
    std::vector<std::string> m_asked;
    std::map<std::string, std::string> m_open;
    // Counts each call of the wizard, those that end in Cancel included.
    int m_wizardRuns = 0;
};

TEST_F(NewProjectRun, FinishMakesTheFolderAndRegisters)
{
    m_wizardResults = {Choice("Demo")};
    EXPECT_TRUE(RunNewProject(m_host));
    const std::string folder = Folder("Demo");
    for (const char *sub : {"LoadFileProfile", "ApplicationProfile", "KeyProfile"})
        EXPECT_TRUE(fs::is_directory(folder + sub)) << sub;
    for (const char *file : {kProjectProfileFile, kCardProfileFile}) {
        // Asserted first because file_size() throws for a missing file, which would hide which
        // file was not made.
        ASSERT_TRUE(fs::is_regular_file(folder + file)) << file;
        EXPECT_EQ(fs::file_size(folder + file), 0u);
    }
    EXPECT_TRUE(m_asked.empty());
    EXPECT_TRUE(m_told.empty());
    EXPECT_EQ(m_open, (std::map<std::string, std::string>{{"Demo", folder}}));
}

// Answering yes does not replace anything: the empty answer queue accepts both questions, and the
// old bytes are still there afterwards.
TEST_F(NewProjectRun, ExistingProfilesAreAskedForAndKeptByteForByte)
{
    const std::string folder = Folder("Demo");
    fs::create_directories(folder);
    WriteAll(folder + kProjectProfileFile, "<project/>\n");
    // The length is given because the text starts with a NUL; built from the pointer alone the
    // string would be empty. The seven bytes also include CR LF, which a text-mode copy could
    // change.
    WriteAll(folder + kCardProfileFile, std::string("\0card\r\n", 7));
    m_wizardResults = {Choice("Demo")};
    EXPECT_TRUE(RunNewProject(m_host));
    EXPECT_EQ(m_asked,
              (std::vector<std::string>{"The Project Profile exist\rWhether want to replacing",
                                        "The Card Profile exist\rWhether want to replacing"}));
    EXPECT_EQ(ReadAll(folder + kProjectProfileFile), "<project/>\n");
    EXPECT_EQ(ReadAll(folder + kCardProfileFile), std::string("\0card\r\n", 7));
    EXPECT_EQ(m_open.count("Demo"), 1u);
}

TEST_F(NewProjectRun, CancelAtAQuestionKeepsTheFoldersAndRegistersNothing)
{
    const std::string folder = Folder("Demo");
    fs::create_directories(folder);
    WriteAll(folder + kProjectProfileFile, "x");
    WriteAll(folder + kCardProfileFile, "y");
    m_wizardResults = {Choice("Demo")};
    // One refusal is enough. If the run went on to the card profile, the empty queue would accept
    // that question and m_asked would hold two entries.
    m_answers = {false};
    EXPECT_FALSE(RunNewProject(m_host));
    EXPECT_EQ(m_asked.size(), 1u);
    // The sub-folders are made before the first question, and a cancel does not take them back.
    EXPECT_TRUE(fs::is_directory(folder + "KeyProfile"));
    EXPECT_TRUE(m_open.empty());

    // Cancel at the card profile's question: the project profile is there, nothing registered.
    fs::remove(folder + kProjectProfileFile);
    m_wizardResults = {Choice("Demo")};
    m_answers = {false};
    m_asked.clear();
    EXPECT_FALSE(RunNewProject(m_host));
    EXPECT_EQ(m_asked,
              (std::vector<std::string>{"The Card Profile exist\rWhether want to replacing"}));
    EXPECT_TRUE(fs::is_regular_file(folder + kProjectProfileFile));
    EXPECT_TRUE(m_open.empty());
}

TEST_F(NewProjectRun, FolderFailures)
{
    // A Location that does not exist fails at the first, single-level step.
    m_wizardResults = {Profile(m_location + "/missing", "Demo", "A0", "Owner")};
    EXPECT_FALSE(RunNewProject(m_host));
    EXPECT_EQ(m_told, (std::vector<std::string>{"Create Project Directory fail"}));
    // Creating the project folder does not create its parents. A recursive creation would have
    // made the missing Location and succeeded.
    EXPECT_FALSE(fs::exists(m_location + "/missing"));

    // A file where a sub-folder belongs: the folders made before it stay.
    fs::create_directories(Folder("Blocked"));
    WriteAll(Folder("Blocked") + "ApplicationProfile", "");
    m_told.clear();
    m_wizardResults = {Choice("Blocked")};
    EXPECT_FALSE(RunNewProject(m_host));
    EXPECT_EQ(m_told, (std::vector<std::string>{"Create Application Profile Directory fail"}));
    // Shows the order of the steps: LoadFileProfile is made, ApplicationProfile is blocked by the
    // file, and KeyProfile is not reached.
    EXPECT_TRUE(fs::is_directory(Folder("Blocked") + "LoadFileProfile"));
    EXPECT_FALSE(fs::exists(Folder("Blocked") + "KeyProfile"));

    // A profile file that cannot be made is reported.
    fs::create_directories(Folder("NoFile") + kCardProfileFile);
    m_told.clear();
    m_wizardResults = {Choice("NoFile")};
    EXPECT_FALSE(RunNewProject(m_host));
    EXPECT_EQ(m_told, (std::vector<std::string>{"Create Card Profile fail"}));
    // Nothing clears m_open between the three parts, so this covers all of them: a failed run
    // registers no project.
    EXPECT_TRUE(m_open.empty());
}

// The scripted wizard returns a name without the page's own check, so the run itself has to notice
// that the name is open. It then tells the user and calls the wizard again within the same
// command.
TEST_F(NewProjectRun, AnOpenNameRunsAFreshWizard)
{
    m_wizardResults = {Choice("Demo")};
    ASSERT_TRUE(RunNewProject(m_host));
    // Leaves out the setup run, so that the count below covers one command: the refused "Demo" and
    // the accepted "Other".
    m_wizardRuns = 0;
    m_wizardResults = {Choice("Demo"), Choice("Other")};
    EXPECT_TRUE(RunNewProject(m_host));
    EXPECT_EQ(m_wizardRuns, 2);
    EXPECT_EQ(m_told, (std::vector<std::string>{"this project name was opened"}));
    EXPECT_EQ(m_open.count("Other"), 1u);

    // Cancel in the fresh wizard ends the command.
    m_told.clear();
    m_wizardResults = {Choice("Demo")};
    EXPECT_FALSE(RunNewProject(m_host));
    EXPECT_EQ(m_told, (std::vector<std::string>{"this project name was opened"}));
}

// The run repeats the name check on what the wizard returns, before it touches the disk. A name
// with a separator or ".." would otherwise lead to a folder beside or above the Location.
TEST_F(NewProjectRun, NamesOutsideTheLocationAreRefused)
{
    for (const char *name : {"../escape", "a\\b", ".."}) {
        m_told.clear();
        m_wizardResults = {Choice(name)};
        EXPECT_FALSE(RunNewProject(m_host));
        EXPECT_EQ(m_told, (std::vector<std::string>{"Project Name invalid"})) << name;
    }
    // This is where "../escape" would have landed: next to the temporary folder, and so also
    // outside its automatic removal.
    EXPECT_FALSE(fs::exists(m_dir.path().toStdString() + "/../escape"));
    EXPECT_TRUE(m_open.empty());
}

} // namespace
