/*
 * Takes the wizard's location and name through to a registered project on disk. RunNewProject
 * joins the two into a folder path that ends in '/', makes the folders, touches the two profile
 * files and registers the project last. The order matters: the files are opened by appending their
 * names to that path, so the folders must exist first. Nothing is rolled back when a step fails or
 * the user declines, so folders and files made by then stay.
 */
#include "scripting/project/new_project.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace project {

namespace fs = std::filesystem;

namespace {

bool FileExists(const std::string &path)
{
    // The error_code overload does not throw; a path that cannot be queried counts as not
    // existing.
    std::error_code ec;
    return fs::is_regular_file(fs::path(path), ec);
}

// One level: the parent must exist already.
bool MakeFolder(const std::string &path)
{
    std::error_code ec;
    const fs::path p(path);
    if (fs::is_directory(p, ec))
        return true;
    fs::create_directory(p, ec);
    return !ec && fs::is_directory(p, ec);
}

// A profile file: asks before accepting an existing one, then opens it for appending (created
// empty when missing, never cut) and closes it. False when the command ends here.
bool TouchProfileFile(const NewProjectHost &host, const std::string &path, const Notice &question,
                      const char *failure)
{
    // The question is put just for an existing file; declining ends the command without a further
    // message.
    if (FileExists(path) && !host.ask(question))
        return false;
    std::FILE *f = std::fopen(path.c_str(), "ab");
    if (!f) {
        host.tell({failure, {}});
        return false;
    }
    std::fclose(f);
    return true;
}

} // namespace

bool IsValidProjectName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos;
}

std::string ProjectFolderPath(std::string_view location, std::string_view name)
{
    std::string path(location);
    // "/work" and "/work/" with the name "demo" both give "/work/demo/", so a file name can be
    // appended directly.
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    path += '/';
    return path;
}

std::optional<Notice> ValidateProfile(const ProjectProfile &profile,
                                      const std::function<bool(const std::string &)> &isOpen)
{
    if (profile.location.empty())
        return Notice{"Project Location can't empty", {}};
    if (profile.name.empty())
        return Notice{"Project Name can't empty", {}};
    if (!IsValidProjectName(profile.name))
        return Notice{"Project Name invalid", {}};
    if (profile.oid.empty())
        return Notice{"Project Profile OID can't empty", {}};
    if (profile.owner.empty())
        return Notice{"Project Owner can't empty", {}};
    // An empty isOpen skips this check.
    if (isOpen && isOpen(profile.name))
        return Notice{"This project name was opened", kRepeatCaption};
    if (FileExists(ProjectFolderPath(profile.location, profile.name) + kProjectProfileFile))
        return Notice{"This project name was existing", kRepeatCaption};
    return std::nullopt;
}

HexFilterResult FilterHexInput(std::u16string_view text, int start, int end)
{
    HexFilterResult r;
    for (char16_t c : text) {
        if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))
            r.text += c;
        else if (c >= u'a' && c <= u'f')
            r.text += static_cast<char16_t>(c - u'a' + u'A');
    }
    r.start = start;
    r.end = end;
    // Case changes keep the length, so a shorter text means characters were dropped. "12g" with
    // the caret at 3 becomes "12" with the caret at 2.
    if (r.text.size() < text.size()) {
        r.start = start > 0 ? start - 1 : 0;
        r.end = end > 0 ? end - 1 : 0;
    }
    // One place back is not enough after a paste: "1xyz" with the caret at 4 gives 3, which is
    // then cut to the length 1.
    const int length = static_cast<int>(r.text.size());
    r.start = std::min(r.start, length);
    r.end = std::min(r.end, length);
    return r;
}

std::optional<Notice> CreateProjectFolders(const std::string &folder)
{
    // The empty first entry is the project folder itself; it must lead, since MakeFolder does not
    // create parents.
    const std::pair<const char *, const char *> steps[] = {
        {"", "Create Project Directory fail"},
        {"LoadFileProfile", "Create Load File Profile Directory fail"},
        {"ApplicationProfile", "Create Application Profile Directory fail"},
        {"KeyProfile", "Create Key Profile Directory fail"}};
    for (const auto &[sub, failure] : steps) {
        if (!MakeFolder(folder + sub))
            return Notice{failure, {}};
    }
    return std::nullopt;
}

bool RunNewProject(const NewProjectHost &host)
{
    std::error_code ec;
    // Taken before the first wizard and put back before a repeated one, so a relative location
    // means the same folder in both.
    const fs::path workingFolder = fs::current_path(ec);
    for (;;) {
        const std::optional<ProjectProfile> chosen = host.runWizard();
        if (!chosen)
            return false;
        // Tested before the name becomes part of a path that folders are made under: "../x" would
        // lead out of the location.
        if (!IsValidProjectName(chosen->name)) {
            host.tell({"Project Name invalid", {}});
            return false;
        }
        const std::string folder = ProjectFolderPath(chosen->location, chosen->name);
        if (const std::optional<Notice> failure = CreateProjectFolders(folder)) {
            host.tell(*failure);
            return false;
        }
        if (host.isOpen(chosen->name)) {
            if (!workingFolder.empty())
                fs::current_path(workingFolder, ec);
            host.tell({"this project name was opened", kRepeatCaption});
            continue;
        }
        if (!TouchProfileFile(
                host, folder + kProjectProfileFile,
                {"The Project Profile exist\rWhether want to replacing", "Create Project Profile"},
                "Create Project Profile fail"))
            return false;
        if (!TouchProfileFile(
                host, folder + kCardProfileFile,
                {"The Card Profile exist\rWhether want to replacing", "Create Card Profile"},
                "Create Card Profile fail"))
            return false;
        // Reached after both profile files could be opened, so a project is not registered without
        // them.
        host.registerProject(chosen->name, folder);
        return true;
    }
}

} // namespace project
