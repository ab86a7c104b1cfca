// The virtual card's registry commands: INSTALL (every role), LOAD, DELETE and SET STATUS.

#include "platform/vcard/virtual_card.h"
#include "platform/vcard/virtual_card_internal.h"

#include "crypto/sha1.h"
#include "platform/vcard/load_file.h"

namespace vcard {

using namespace card_detail;

// Answers the registry commands by checking each command's fields and then changing m_state: its
// load files, applications, keys and card life cycle. Install picks a handler by P1. A load runs
// in order: InstallForLoad opens m_loading, Load fills it block by block, and the last block turns
// it into a load file entry that InstallForInstall can then find. Handlers finish their checks
// before they write, so a refused command leaves m_state as it was, and Changed() follows each
// write to it. Personalization only records a target outside m_state.
VirtualCard::Answer VirtualCard::Install(const Command &c)
{
    if (c.p2 != 0x00)
        return {{}, kSwWrongP1P2};
    // P1 is matched as a whole value, so 0x0C is the one combination accepted; 0x06, for example,
    // ends in the default.
    switch (c.p1) {
    case 0x02:
        return InstallForLoad(c.data);
    case 0x04:
    case 0x0C:
        return InstallForInstall(c.data, c.p1);
    case 0x08:
        return InstallForMakeSelectable(c.data);
    case 0x10:
        return InstallForExtradition(c.data);
    case 0x20:
        return InstallForPersonalization(c.data);
    case 0x40:
        return InstallForRegistryUpdate(c.data);
    default:
        return {{}, kSwWrongP1P2};
    }
}

// Opens a load session only; no load file entry exists until Load has accepted the last block.
VirtualCard::Answer VirtualCard::InstallForLoad(std::span<const uint8_t> d)
{
    FieldReader r{d};
    // The declarators are initialised from left to right, so this order is the order of the fields
    // in the data. params and token are not used later, but they must be read for AtEnd() to hold.
    Bytes elf = r.Lv(), sd = r.Lv(), hash = r.Lv(), params = r.BerLv(), token = r.BerLv();
    if (!r.ok || !r.AtEnd() || !ValidAid(elf) || (!sd.empty() && !ValidAid(sd)))
        return {{}, kSwWrongData};
    if (FindLoadFile(elf) || FindApplication(elf) || Equal(elf, m_profile.isdAid))
        return {{}, kSwConditions};
    // An empty field means the issuer domain, and that default passes through the same check as a
    // given AID.
    if (sd.empty())
        sd = m_profile.isdAid;
    if (!IsSecurityDomainAid(sd))
        return {{}, kSwRefNotFound};
    if (!hash.empty() && hash.size() != SHA1HashSize)
        return {{}, kSwWrongData};
    // Replacing the whole struct drops the blocks of a session that was still open and starts
    // counting again at 0.
    m_loading = {true, elf, sd, hash, {}, 0};
    return {{0x00}, kSwOk};
}

// Gathers blocks until one arrives with P1 0x80, then parses and registers the file. A block out
// of turn or one that exceeds the memory limit ends the session; a bad P1 leaves it open.
VirtualCard::Answer VirtualCard::Load(const Command &c)
{
    if (c.p1 != 0x00 && c.p1 != 0x80)
        return {{}, kSwWrongP1P2};
    if (!m_loading.active)
        return {{}, kSwConditions};
    // P2 carries only the low byte of the counter, so block 256 must be sent with P2 0x00.
    if (c.p2 != (m_loading.nextBlock & 0xFF)) {
        m_loading = {};
        return {{}, kSwWrongP1P2};
    }
    // The limit covers the stored files, the blocks gathered so far and this block; reaching it
    // exactly is still accepted.
    size_t used = 0;
    for (const LoadFileEntry &f : m_state.loadFiles)
        used += f.data.size();
    if (used + m_loading.data.size() + c.data.size() > kCardMemoryBytes) {
        m_loading = {};
        return {{}, kSwNoMemory};
    }
    m_loading.data.insert(m_loading.data.end(), c.data.begin(), c.data.end());
    ++m_loading.nextBlock;
    if (c.p1 != 0x80)
        return {};
    // The session is closed before the final checks, so a file refused below has to be sent again
    // from INSTALL [for load].
    LoadContext done = std::move(m_loading);
    m_loading = {};
    LoadFileInfo info;
    if (ParseLoadFileData(done.data, info) != 0 || !Equal(info.packageAid, done.elfAid))
        return {{}, kSwWrongData};
    if (!done.hash.empty()) {
        // The load file data block hash of INSTALL [for load] must match the components loaded.
        uint8_t digest[SHA1HashSize];
        // Only blockLength bytes from blockOffset are hashed, not everything that was received.
        if (Sha1Digest(done.data.data() + info.blockOffset, static_cast<int>(info.blockLength),
                       digest) != 0 ||
            !Equal(digest, done.hash))
            return {{}, kSwWrongData};
    }
    // The applet AIDs must be free now, although applications are created from them only by a
    // later INSTALL.
    for (const Bytes &applet : info.appletAids)
        if (FindApplication(applet) || FindLoadFile(applet))
            return {{}, kSwConditions};
    LoadFileEntry entry;
    entry.aid = done.elfAid;
    entry.sdAid = done.sdAid;
    entry.version = info.version;
    entry.modules = info.appletAids;
    // The raw bytes stay with the entry, and their size is what later loads count against the
    // memory limit.
    entry.data = std::move(done.data);
    m_state.loadFiles.push_back(std::move(entry));
    Changed();
    return {{0x00}, kSwOk};
}

// Creates an application from a module that a registered load file lists; the application's own
// AID must not be in use.
VirtualCard::Answer VirtualCard::InstallForInstall(std::span<const uint8_t> d, uint8_t p1)
{
    FieldReader r{d};
    Bytes elf = r.Lv(), module = r.Lv(), app = r.Lv(), privileges = r.Lv(), params = r.BerLv(),
          token = r.BerLv();
    if (!r.ok || !r.AtEnd() || !ValidAid(elf) || !ValidAid(module) || !ValidAid(app) ||
        (privileges.size() != 1 && privileges.size() != 3))
        return {{}, kSwWrongData};
    const LoadFileEntry *f = FindLoadFile(elf);
    if (!f)
        return {{}, kSwRefNotFound};
    if (std::none_of(f->modules.begin(), f->modules.end(),
                     [&](const Bytes &m) { return Equal(m, module); }))
        return {{}, kSwRefNotFound};
    if (FindApplication(app) || FindLoadFile(app) || Equal(app, m_profile.isdAid))
        return {{}, kSwConditions};
    ApplicationEntry a;
    a.aid = app;
    a.elfAid = elf;
    a.moduleAid = module;
    a.privileges = privileges;
    // Privileges are stored as three bytes: a one-byte field of 0x80 becomes 80 00 00.
    a.privileges.resize(3, 0);
    // The new application starts under the issuer domain, whatever domain its load file has;
    // extradition or a registry update can move it.
    a.sdAid = m_profile.isdAid;
    // 0x0C has the 0x08 bit and gives a selectable application; 0x04 lacks it and gives an
    // installed one.
    a.lifeCycle = (p1 & 0x08) ? kAppSelectable : kAppInstalled;
    a.previousLifeCycle = a.lifeCycle;
    m_state.applications.push_back(std::move(a));
    Changed();
    return {{0x00}, kSwOk};
}

VirtualCard::Answer VirtualCard::InstallForMakeSelectable(std::span<const uint8_t> d)
{
    FieldReader r{d};
    Bytes elf = r.Lv(), module = r.Lv(), app = r.Lv(), privileges = r.Lv(), params = r.BerLv(),
          token = r.BerLv();
    if (!r.ok || !r.AtEnd() || !elf.empty() || !module.empty() || !ValidAid(app) ||
        (privileges.size() != 0 && privileges.size() != 1 && privileges.size() != 3))
        return {{}, kSwWrongData};
    ApplicationEntry *a = FindApplicationMutable(app);
    if (!a)
        return {{}, kSwRefNotFound};
    // Only an installed application can take this step, so repeating the command is refused.
    if (a->lifeCycle != kAppInstalled)
        return {{}, kSwConditions};
    a->lifeCycle = kAppSelectable;
    a->previousLifeCycle = kAppSelectable;
    // Empty privileges keep the ones given at installation.
    if (!privileges.empty()) {
        a->privileges = privileges;
        a->privileges.resize(3, 0);
    }
    Changed();
    return {{0x00}, kSwOk};
}

VirtualCard::Answer VirtualCard::InstallForPersonalization(std::span<const uint8_t> d)
{
    FieldReader r{d};
    Bytes elf = r.Lv(), module = r.Lv(), app = r.Lv(), privileges = r.Lv(), params = r.BerLv(),
          token = r.BerLv();
    if (!r.ok || !r.AtEnd() || !ValidAid(app))
        return {{}, kSwWrongData};
    const ApplicationEntry *a = FindApplication(app);
    if (!a)
        return {{}, kSwRefNotFound};
    if ((a->lifeCycle & kLockedBit) != 0)
        return {{}, kSwConditions};
    // The AID is kept rather than the entry pointer, which would not survive a change to the
    // applications vector.
    m_personalizationTarget = app;
    return {{0x00}, kSwOk};
}

VirtualCard::Answer VirtualCard::InstallForExtradition(std::span<const uint8_t> d)
{
    FieldReader r{d};
    Bytes sd = r.Lv(), zero1 = r.Lv(), aid = r.Lv(), zero2 = r.Lv(), params = r.BerLv(),
          token = r.BerLv();
    if (!r.ok || !r.AtEnd() || !ValidAid(sd) || !ValidAid(aid) || !zero1.empty() || !zero2.empty())
        return {{}, kSwWrongData};
    // An object cannot be placed under itself; this gets the same status as an unknown domain.
    if (!IsSecurityDomainAid(sd) || Equal(sd, aid))
        return {{}, kSwRefNotFound};
    if (ApplicationEntry *a = FindApplicationMutable(aid)) {
        a->sdAid = sd;
    } else if (LoadFileEntry *f = FindLoadFileMutable(aid)) {
        f->sdAid = sd;
    } else {
        return {{}, kSwRefNotFound};
    }
    Changed();
    return {{0x00}, kSwOk};
}

// Changes the domain, the privileges or both. An empty field leaves its value alone, and with both
// empty the command still succeeds and calls Changed().
VirtualCard::Answer VirtualCard::InstallForRegistryUpdate(std::span<const uint8_t> d)
{
    FieldReader r{d};
    Bytes sd = r.Lv(), zero = r.Lv(), app = r.Lv(), privileges = r.Lv(), params = r.BerLv(),
          token = r.BerLv();
    if (!r.ok || !r.AtEnd() || (!sd.empty() && !ValidAid(sd)) || !zero.empty() || !ValidAid(app) ||
        (privileges.size() != 0 && privileges.size() != 1 && privileges.size() != 3))
        return {{}, kSwWrongData};
    ApplicationEntry *a = FindApplicationMutable(app);
    if (!a)
        return {{}, kSwRefNotFound};
    if (!sd.empty()) {
        if (!IsSecurityDomainAid(sd) || Equal(sd, app))
            return {{}, kSwRefNotFound};
        a->sdAid = sd;
    }
    if (!privileges.empty()) {
        a->privileges = privileges;
        a->privileges.resize(3, 0);
    }
    Changed();
    return {{0x00}, kSwOk};
}

// Has two forms that cannot be mixed: tag 4F names an application or load file, while D0 and D2
// select keys by identifier and version.
VirtualCard::Answer VirtualCard::Delete(const Command &c)
{
    if ((c.p1 & 0x7F) != 0x00 || (c.p2 != 0x00 && c.p2 != 0x80))
        return {{}, kSwWrongP1P2};
    FieldReader r{c.data};
    Bytes aid, keyId, keyVersion;
    bool hasAid = false, hasId = false, hasVersion = false;
    // Tags may come in any order but only once each; a repeated or unknown tag reaches the last
    // branch and is refused.
    while (r.ok && !r.AtEnd()) {
        uint8_t tag = r.Byte();
        Bytes v = r.Lv();
        if (tag == 0x4F && !hasAid) {
            aid = v;
            hasAid = true;
        } else if (tag == 0xD0 && !hasId && v.size() == 1) {
            keyId = v;
            hasId = true;
        } else if (tag == 0xD2 && !hasVersion && v.size() == 1) {
            keyVersion = v;
            hasVersion = true;
        } else {
            return {{}, kSwWrongData};
        }
    }
    if (!r.ok || (hasAid && (hasId || hasVersion)) || (!hasAid && !hasId && !hasVersion))
        return {{}, kSwWrongData};

    if (!hasAid) {
        // A criterion that was not sent matches everything, so identifier 5 without a version
        // removes all versions of key 5.
        auto match = [&](const CardKey &k) {
            return (!hasId || k.id == keyId[0]) && (!hasVersion || k.version == keyVersion[0]);
        };
        auto it = std::remove_if(m_state.keys.begin(), m_state.keys.end(), match);
        if (it == m_state.keys.end())
            return {{}, kSwRefNotFound};
        m_state.keys.erase(it, m_state.keys.end());
        Changed();
        return {{0x00}, kSwOk};
    }
    if (!ValidAid(aid))
        return {{}, kSwWrongData};
    if (Equal(aid, m_profile.isdAid))
        return {{}, kSwConditions};
    const bool related = c.p2 == 0x80;
    auto &apps = m_state.applications;
    auto &files = m_state.loadFiles;
    // An application listed as its own domain does not count, otherwise such a domain could not be
    // deleted.
    auto associatedWith = [&](const Bytes &sd) {
        return std::any_of(apps.begin(), apps.end(),
                           [&](const ApplicationEntry &a) {
                               return Equal(a.sdAid, sd) && !Equal(a.aid, sd);
                           }) ||
               std::any_of(files.begin(), files.end(),
                           [&](const LoadFileEntry &f) { return Equal(f.sdAid, sd); });
    };
    if (const ApplicationEntry *a = FindApplication(aid)) {
        if (a->IsSecurityDomain() && associatedWith(a->aid))
            return {{}, kSwConditions};
        // a points into apps, so the subtraction yields its index; the pointer must not be used
        // after the erase.
        apps.erase(apps.begin() + (a - apps.data()));
        Changed();
        return {{0x00}, kSwOk};
    }
    const LoadFileEntry *f = FindLoadFile(aid);
    if (!f)
        return {{}, kSwRefNotFound};
    auto fromFile = [&](const ApplicationEntry &a) { return Equal(a.elfAid, aid); };
    if (std::any_of(apps.begin(), apps.end(), fromFile)) {
        if (!related)
            return {{}, kSwConditions};
        // All domains from the file are checked before anything is erased, so a refusal cannot
        // leave the file half deleted.
        for (const ApplicationEntry &a : apps)
            if (fromFile(a) && a.IsSecurityDomain() && associatedWith(a.aid))
                return {{}, kSwConditions};
        apps.erase(std::remove_if(apps.begin(), apps.end(), fromFile), apps.end());
    }
    // f is still valid here because only the applications vector has changed.
    files.erase(files.begin() + (f - files.data()));
    Changed();
    return {{0x00}, kSwOk};
}

VirtualCard::Answer VirtualCard::SetStatus(const Command &c)
{
    if (c.p1 == 0x80) {
        if (!c.data.empty() && !Equal(c.data, m_profile.isdAid))
            return {{}, kSwRefNotFound};
        uint8_t &lc = m_state.cardLifeCycle;
        const uint8_t target = c.p2;
        bool allowed = false;
        // The card may go from ready through initialized to secured, or straight to secured;
        // locked is entered only from secured and leads back there. Termination is accepted from
        // any state.
        switch (target) {
        case kCardInitialized:
            allowed = lc == kCardOpReady;
            break;
        case kCardSecured:
            allowed = lc == kCardOpReady || lc == kCardInitialized || lc == kCardLocked;
            break;
        case kCardLocked:
            allowed = lc == kCardSecured;
            break;
        case kCardTerminated:
            allowed = true;
            break;
        default:
            return {{}, kSwWrongData};
        }
        if (!allowed)
            return {{}, kSwConditions};
        if (target == kCardLocked)
            m_state.cardLifeCycleBeforeLock = lc;
        lc = target;
        Changed();
        return {};
    }
    if (c.p1 != 0x40 && c.p1 != 0x60)
        return {{}, kSwWrongP1P2};
    if (!ValidAid(c.data))
        return {{}, kSwWrongData};
    if (Equal(c.data, m_profile.isdAid))
        return {{}, kSwConditions};
    ApplicationEntry *a = FindApplicationMutable(c.data);
    if (!a)
        return {{}, kSwRefNotFound};
    // The named application comes first. The pointers stay valid because the applications vector
    // is not resized below.
    std::vector<ApplicationEntry *> targets = {a};
    if (c.p1 == 0x60) {
        if (!a->IsSecurityDomain())
            return {{}, kSwRefNotFound};
        // Only directly associated applications are added; those under a nested domain are not
        // reached.
        for (ApplicationEntry &other : m_state.applications)
            if (&other != a && Equal(other.sdAid, a->aid))
                targets.push_back(&other);
    }
    const uint8_t p2 = c.p2;
    if (p2 & kLockedBit) {
        if (a->lifeCycle & kLockedBit)
            return {{}, kSwConditions};
        for (ApplicationEntry *t : targets) {
            // Skipping locked entries keeps previousLifeCycle from being overwritten with a locked
            // value, which unlocking would then restore.
            if (t->lifeCycle & kLockedBit)
                continue;
            t->previousLifeCycle = t->lifeCycle;
            t->lifeCycle = static_cast<uint8_t>(t->lifeCycle | kLockedBit | 0x03);
        }
    } else if (p2 == 0x00) {
        if ((a->lifeCycle & kLockedBit) == 0)
            return {{}, kSwConditions};
        // Associated applications that had been locked on their own are unlocked here too.
        for (ApplicationEntry *t : targets)
            if (t->lifeCycle & kLockedBit)
                t->lifeCycle = t->previousLifeCycle;
    } else {
        // The low three bits must all be set: 0x0F passes, 0x0B does not. P1 0x60 serves only for
        // locking and unlocking.
        if (c.p1 == 0x60 || (p2 & 0x07) != 0x07)
            return {{}, kSwWrongData};
        if (a->lifeCycle & kLockedBit)
            return {{}, kSwConditions};
        if (a->IsSecurityDomain()) {
            if (p2 != kSdPersonalized || a->lifeCycle != kAppSelectable)
                return {{}, kSwConditions};
        } else if (a->lifeCycle == kAppInstalled) {
            return {{}, kSwConditions};
        }
        a->lifeCycle = p2;
        a->previousLifeCycle = p2;
    }
    Changed();
    return {};
}

} // namespace vcard
