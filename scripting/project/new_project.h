#pragma once
// The project side of the new-project command: the project profile's checks, the hex input
// filter the wizard's OID and AID edits share, the project folder and the command's run (wizard,
// folder, profile files, registration, and a fresh wizard when the name is open already). Plain
// data and the file system; the windows come in as callbacks.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace project {

// The texts of the first wizard page.
struct ProjectProfile
{
    std::string location;
    std::string name;
    std::string oid;
    std::string owner;
    std::string developer;
    std::string provider;
    std::string description;
};

// A message the user is shown: its text and caption (empty: the application's name).
struct Notice
{
    std::string text;
    std::string caption;
};

inline constexpr const char *kRepeatCaption = "Repeat new project";
inline constexpr const char *kProjectProfileFile = "ProjectProfile.xml";
inline constexpr const char *kCardProfileFile = "CardProfile.xml";

// A project name that stays inside its Location: not empty, no "/" or "\", not "." or "..".
bool IsValidProjectName(std::string_view name);
// The project folder: Location, a separator, Name and a closing separator.
std::string ProjectFolderPath(std::string_view location, std::string_view name);

// The checks of leaving the first page, in order; nullopt when the page may be left.
std::optional<Notice> ValidateProfile(const ProjectProfile &profile,
                                      const std::function<bool(const std::string &)> &isOpen);

// The hex input filter: the text keeps 0-9 and A-F, a-f become upper case, anything else is
// dropped; when something was dropped the selection moves back by one place.
struct HexFilterResult
{
    std::u16string text;
    int start = 0;
    int end = 0;
};
HexFilterResult FilterHexInput(std::u16string_view text, int start, int end);

// The project folder and its three sub-folders, each made when missing (one level at a time).
// The failure's message, or nullopt.
std::optional<Notice> CreateProjectFolders(const std::string &folder);

// What the new-project command needs from its windows.
struct NewProjectHost
{
    // Runs the wizard; Location and Name after Finish, nullopt after Cancel.
    std::function<std::optional<ProjectProfile>()> runWizard;
    std::function<void(const Notice &)> tell;
    // A question with OK and Cancel; true for OK.
    std::function<bool(const Notice &)> ask;
    std::function<bool(const std::string &name)> isOpen;
    // Registers the project (Work Space node, open-project record).
    std::function<void(const std::string &name, const std::string &folder)> registerProject;
};

// One run of the command: wizard, folders, the two profile files (an existing one keeps its
// content when the user accepts it), registration. True when a project was registered.
bool RunNewProject(const NewProjectHost &host);

} // namespace project
