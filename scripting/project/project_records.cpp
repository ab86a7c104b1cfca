/*
 * Checks wizard records against the lists they are about to join, and works out the choices and
 * texts shown for them. The Check functions test for missing fields first and for repeats last,
 * and return the first message that applies. Their searches go through AnyOther, which can leave
 * one index out so that an entry being changed is not compared with itself. The lists are read and
 * never altered here: storing a record after an empty message is the caller's part.
 */
#include "scripting/project/project_records.h"

#include "engine/cap/cap_file.h"
#include "util/hex.h"

#include <algorithm>

namespace project {

namespace {

// True when some entry other than skip satisfies match.
template <typename Record, typename Match>
bool AnyOther(const std::vector<Record> &records, int skip, Match match)
{
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Indexes start at 0, so a skip of -1 leaves nothing out.
        if (static_cast<int>(i) != skip && match(records[i]))
            return true;
    }
    return false;
}

// An empty text passes, so a caller that needs digits must test for it first.
bool IsHexText(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    });
}

// The index is the radio button's number; ProfileTypeOfRadio and RadioOfProfileType both rely on
// this order.
const char *const kProfileTypes[] = {"CM", "GPSD", "GPApp", "OtherApp"};

} // namespace

bool IsSecurityDomainType(std::string_view type)
{
    return type == "CM" || type == "GPSD";
}

bool IsOidOrAidUsed(const std::vector<LoadFileProfileRecord> &records, std::string_view oid,
                    std::string_view aid, int skip)
{
    return AnyOther(records, skip, [&](const LoadFileProfileRecord &r) {
        // Either match is enough: a new OID with an AID already listed still counts as used.
        return r.oid == oid || r.loadFileAid == aid;
    });
}

bool HasCardManager(const std::vector<AppProfileRecord> &profiles, int skip)
{
    return AnyOther(profiles, skip, [](const AppProfileRecord &p) { return p.type == "CM"; });
}

// Security domains and applications are searched apart: a "GPSD" and a "GPApp" may share one OID,
// while a "CM" and a "GPSD" may not.
bool IsSdOidUsed(const std::vector<AppProfileRecord> &profiles, std::string_view oid, int skip)
{
    return AnyOther(profiles, skip, [&](const AppProfileRecord &p) {
        return IsSecurityDomainType(p.type) && p.oid == oid;
    });
}

bool IsAppOidUsed(const std::vector<AppProfileRecord> &profiles, std::string_view oid, int skip)
{
    return AnyOther(profiles, skip, [&](const AppProfileRecord &p) {
        return (p.type == "GPApp" || p.type == "OtherApp") && p.oid == oid;
    });
}

bool HasCardManagerInstance(const std::vector<AppInstanceRecord> &instances, int skip)
{
    return AnyOther(instances, skip, [](const AppInstanceRecord &r) { return r.type == "CM"; });
}

bool IsInstanceAidUsed(const std::vector<AppInstanceRecord> &instances, std::string_view aid,
                       int skip)
{
    return AnyOther(instances, skip, [&](const AppInstanceRecord &r) { return r.aid == aid; });
}

bool IsLoadFileInstanceUsed(const std::vector<LoadFileInstanceRecord> &instances,
                            std::string_view loadFileOid, int skip)
{
    return AnyOther(instances, skip,
                    [&](const LoadFileInstanceRecord &r) { return r.loadFileOid == loadFileOid; });
}

const LoadFileProfileRecord *FindLoadFile(const std::vector<LoadFileProfileRecord> &records,
                                          std::string_view oid)
{
    auto it = std::find_if(records.begin(), records.end(),
                           [&](const LoadFileProfileRecord &r) { return r.oid == oid; });
    // The pointer leads into the caller's vector, so adding or removing entries can invalidate it.
    // Among equal OIDs the first entry wins.
    return it == records.end() ? nullptr : &*it;
}

LoadFileAnalysis AnalyzeLoadFile(const CapFile &cap)
{
    LoadFileAnalysis a;
    // A null name leaves loadFileName empty; otherwise "a/b/c" becomes "a.b.c".
    if (const char *name = cap.GetPackageName()) {
        a.loadFileName = name;
        std::replace(a.loadFileName.begin(), a.loadFileName.end(), '/', '.');
    }
    BytesToHexStdString(cap.GetPackageAid(), static_cast<int>(cap.GetPackageAidLength()),
                        a.loadFileAid);
    a.version = cap.GetVersionText();
    const CapAppletEntry *applets = cap.GetAppletTable();
    for (uint32_t i = 0; i < cap.GetAppletCount(); ++i) {
        std::string aid;
        BytesToHexStdString(applets[i].aid.data(), static_cast<int>(applets[i].aidLength), aid);
        a.moduleAids.push_back(aid);
    }
    return a;
}

std::string CheckLoadFileProfile(const LoadFileProfileInput &input,
                                 const std::vector<LoadFileProfileRecord> &records, int modify)
{
    if (input.path.empty() || input.loadFileAid.empty() || input.moduleCount == 0)
        return "Not ELF information data!!";
    if (input.oid.empty())
        return "Profile OID can't empty";
    if (input.name.empty())
        return "Profile Name can't empty";
    // When changing an entry its own index is skipped, so saving it with OID and AID untouched is
    // not a repeat.
    if (IsOidOrAidUsed(records, input.oid, input.loadFileAid, modify))
        return modify < 0 ? "The new 'OID' or 'Aid' repeat for existing"
                          : "The 'OID' or 'Aid' of modify repeat for others";
    return {};
}

std::string ProfileTypeOfRadio(int checked)
{
    // The range test guards the array index: 2 gives "GPApp", while -1 or 7 gives "CM".
    return checked >= 1 && checked <= 3 ? kProfileTypes[checked] : kProfileTypes[0];
}

int RadioOfProfileType(std::string_view type)
{
    for (int i = 0; i < 4; ++i) {
        if (type == kProfileTypes[i])
            return i;
    }
    return -1;
}

std::string CheckAppProfile(const AppProfileRecord &input,
                            const std::vector<AppProfileRecord> &profiles, int modify)
{
    if (input.oid.empty())
        return "OID can't empty";
    if (input.name.empty())
        return "Application Profile Name can't empty";
    if (!IsHexText(input.oid))
        return "Application Profile OID invalid";
    const char *repeat =
        modify < 0 ? "The new 'OID' repeat for existing" : "The 'OID' of modify repeat for others";
    // The type decides which group of profiles is searched; a type outside the four known ones
    // takes the application branch.
    if (IsSecurityDomainType(input.type)) {
        // Tested before the OID, so a second "CM" gets this message even when its OID repeats too.
        if (input.type == "CM" && HasCardManager(profiles, modify))
            return "There allow one 'CM' in the project only";
        if (IsSdOidUsed(profiles, input.oid, modify))
            return repeat;
    } else if (IsAppOidUsed(profiles, input.oid, modify)) {
        return repeat;
    }
    return {};
}

std::string CheckAppInstance(const AppInstanceRecord &input,
                             const std::vector<AppInstanceRecord> &instances, int modify)
{
    if (input.oid.empty())
        return "There has not select Application profile";
    if (input.aid.empty())
        return "The Application instance Aid can't empty";
    // Passing modify keeps the stored card manager from blocking its own change.
    if (input.type == "CM" && HasCardManagerInstance(instances, modify))
        return "There allow have one GP Card Manager only";
    if (IsInstanceAidUsed(instances, input.aid, modify))
        return "The new Application Instance 'Aid' repeat for existing";
    return {};
}

std::string CheckLoadFileInstance(const LoadFileInstanceRecord &input,
                                  const std::vector<LoadFileInstanceRecord> &instances, int modify)
{
    if (input.loadFileOid.empty())
        return "There has not select Load File profile";
    if (input.sdAid.empty())
        return "There has not select Security Domain";
    if (input.label.empty())
        return "There has not input Label";
    // The load-file OID alone is the key: a load file can have one instance, whatever its security
    // domain or label.
    if (IsLoadFileInstanceUsed(instances, input.loadFileOid, modify))
        return "The new Load File Instance 'OID' repeat for existing";
    return {};
}

SdChoice NewInstanceSdChoice()
{
    SdChoice c;
    c.selfChecked = true;
    return c;
}

SdChoice StoredInstanceSdChoice(std::string_view type, std::string_view aid, std::string_view sdAid)
{
    // Both conditions count. An application whose SD AID equals its own AID still gets "Another",
    // and so does a security domain with a different SD AID; "Self" is then disabled as well.
    if (sdAid == aid && IsSecurityDomainType(type))
        return NewInstanceSdChoice();
    SdChoice c;
    c.selfEnabled = false;
    c.anotherChecked = true;
    c.linkEnabled = true;
    return c;
}

SdChoice PickedProfileSdChoice(std::string_view type)
{
    if (IsSecurityDomainType(type))
        return NewInstanceSdChoice();
    // The two empty AIDs compare equal, but type is no security domain at this point, so the call
    // falls through to the "Another" choice.
    return StoredInstanceSdChoice(type, {}, {});
}

std::string AppProfileDeleteQuestion(const AppProfileRecord &profile)
{
    return "\tSure Delete Security Domain\r\n\r\nOID : " + profile.oid +
           "\r\nName : " + profile.name + "\r\n\r\n";
}

std::string AppInstanceDeleteQuestion(const AppInstanceRecord &instance)
{
    return "\tSure Delete Application\r\n\r\nAid : " + instance.aid +
           "\r\nName : " + instance.name + "\r\nOID : " + instance.oid + "\r\n\r\n";
}

// The record has no name field, so the question shows the three texts it does have.
std::string LoadFileInstanceDeleteQuestion(const LoadFileInstanceRecord &instance)
{
    return "\tSure Delete Load File Instance\r\n\r\nOID : " + instance.loadFileOid +
           "\r\nSD Aid : " + instance.sdAid + "\r\nLabel : " + instance.label + "\r\n\r\n";
}

} // namespace project
