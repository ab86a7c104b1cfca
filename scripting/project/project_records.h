#pragma once
// The records of the new-project wizard and the rules its pages and dialogs check them by. Each
// record lives only as long as the wizard; the lists hold at most kMaxProfiles entries, a further
// add is refused. Every comparison here is exact and case-sensitive. Plain data, no widgets.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CapFile;

namespace project {

// The most entries a list of the wizard holds (load-file profiles, application profiles,
// application instances).
inline constexpr std::size_t kMaxProfiles = 100;
inline constexpr const char *kCapacityMessage = "There allow 100 profiles only";

// One load-file profile: a CAP file's analysis and the user's OID, name and description.
struct LoadFileProfileRecord
{
    std::string path;
    std::string loadFileName; // package name, "." between its parts
    std::string loadFileAid;  // upper-case hex
    std::string version;
    std::vector<std::string> moduleAids; // applet AIDs in the applet table's order
    std::string oid;
    std::string name;
    std::string description;
};

// One application or security-domain profile.
struct AppProfileRecord
{
    std::string type; // "CM", "GPSD", "GPApp", "OtherApp"
    std::string oid;
    std::string name;
    std::string description;
};

// One application instance of the card profile.
struct AppInstanceRecord
{
    std::string oid; // of the application profile
    std::string type;
    std::string name;
    std::string aid;
    std::string sdAid;
    std::string loadFileOid;
    std::string description;
};

// One load-file instance of the card profile.
struct LoadFileInstanceRecord
{
    std::string loadFileOid;
    std::string sdAid;
    std::string label;
};

// A project the main frame has created in this run.
struct OpenProjectRecord
{
    std::string path; // the project folder, with its closing separator
};

// "CM" and "GPSD" are security domains; "GPApp" and "OtherApp" applications.
bool IsSecurityDomainType(std::string_view type);

// skip: the index of the entry to leave out (the one being changed), -1 for none.
bool IsOidOrAidUsed(const std::vector<LoadFileProfileRecord> &records, std::string_view oid,
                    std::string_view aid, int skip);
bool HasCardManager(const std::vector<AppProfileRecord> &profiles, int skip);
bool IsSdOidUsed(const std::vector<AppProfileRecord> &profiles, std::string_view oid, int skip);
bool IsAppOidUsed(const std::vector<AppProfileRecord> &profiles, std::string_view oid, int skip);
bool HasCardManagerInstance(const std::vector<AppInstanceRecord> &instances, int skip);
bool IsInstanceAidUsed(const std::vector<AppInstanceRecord> &instances, std::string_view aid,
                       int skip);
bool IsLoadFileInstanceUsed(const std::vector<LoadFileInstanceRecord> &instances,
                            std::string_view loadFileOid, int skip);
// The load-file profile of an OID, or null.
const LoadFileProfileRecord *FindLoadFile(const std::vector<LoadFileProfileRecord> &records,
                                          std::string_view oid);

// What an analysis of a CAP file shows: package name ("/" turned into "."), package AID and
// applet AIDs in upper-case hex, version text.
struct LoadFileAnalysis
{
    std::string loadFileName;
    std::string loadFileAid;
    std::string version;
    std::vector<std::string> moduleAids;
};
LoadFileAnalysis AnalyzeLoadFile(const CapFile &cap);

// The OK checks of the dialogs, in order; each returns the message of the first failing check,
// or the empty text when the input may be stored. modify: the index of the entry being changed,
// -1 in new mode.
struct LoadFileProfileInput
{
    std::string path;
    std::string loadFileAid;
    std::size_t moduleCount = 0;
    std::string oid;
    std::string name;
};
std::string CheckLoadFileProfile(const LoadFileProfileInput &input,
                                 const std::vector<LoadFileProfileRecord> &records, int modify);

// The type the radio buttons give: 1 "GP Security Domain", 2 "GP Application", 3 "Other
// Application", anything else (0, or none checked) "CM".
std::string ProfileTypeOfRadio(int checked);
// The radio button of a type (0 to 3), -1 for a text that is none of the four.
int RadioOfProfileType(std::string_view type);
std::string CheckAppProfile(const AppProfileRecord &input,
                            const std::vector<AppProfileRecord> &profiles, int modify);

std::string CheckAppInstance(const AppInstanceRecord &input,
                             const std::vector<AppInstanceRecord> &instances, int modify);
std::string CheckLoadFileInstance(const LoadFileInstanceRecord &input,
                                  const std::vector<LoadFileInstanceRecord> &instances, int modify);

// The security-domain choice of an application instance: "Self" (the instance is its own
// security domain) or "Another", and whether the security-domain link can be used.
struct SdChoice
{
    bool selfChecked = false;
    bool selfEnabled = true;
    bool anotherChecked = false;
    bool anotherEnabled = true;
    bool linkEnabled = false;
};
// A new instance: "Self", link disabled.
SdChoice NewInstanceSdChoice();
// A stored instance reopened: "Self" when its SD AID is its own AID and it is a security domain.
SdChoice StoredInstanceSdChoice(std::string_view type, std::string_view aid,
                                std::string_view sdAid);
// After a profile of type was picked: a security domain is its own, an application needs another.
SdChoice PickedProfileSdChoice(std::string_view type);

// The delete questions of the wizard's lists.
std::string AppProfileDeleteQuestion(const AppProfileRecord &profile);
std::string AppInstanceDeleteQuestion(const AppInstanceRecord &instance);
std::string LoadFileInstanceDeleteQuestion(const LoadFileInstanceRecord &instance);

} // namespace project
