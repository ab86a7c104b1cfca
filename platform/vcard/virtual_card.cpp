/*
 * Simulates a card that takes one command APDU at a time and returns the answer bytes. ProcessApdu
 * checks form and class, has the secure channel verify and strip protected commands, gives the
 * plain command to Dispatch and wraps the answer again. Handlers change m_state and mark it
 * through Changed; the write waits for the finish step, so a command is stored as a whole or fails
 * as a whole. The selected AID, the channel phase and the card life cycle decide which commands
 * reach a handler. Reset and a new selection end the session, while m_state lives on.
 */
#include "platform/vcard/virtual_card.h"

#include "platform/vcard/virtual_card_internal.h"
#include "util/random.h"
#include "util/secure.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>

// The card object, the command dispatch, SELECT, GET DATA, INITIALIZE UPDATE and GET RESPONSE.
// GET STATUS, the registry commands and PUT KEY are in virtual_card_<command>.cpp.

namespace vcard {

using namespace card_detail;

namespace {

// Ids 1 to 3 of type DES or AES make up a secure channel key set; RSA keys and other ids of the
// same version do not count.
bool IsSymmetricKeySetKey(const CardKey &k, uint8_t version)
{
    return k.version == version && k.id >= 1 && k.id <= 3 &&
           (k.type == kKeyTypeDes || k.type == kKeyTypeAes);
}

} // namespace

// The state must be filled before a state file is attached, because Attach takes it as the fresh
// one to write.
VirtualCard::VirtualCard(CardProfile profile) : m_profile(std::move(profile))
{
    ResetToProfile();
    m_selected = m_profile.isdAid;
}

// Key values sit in two places, the profile and the state copied from it, so both are wiped.
VirtualCard::~VirtualCard()
{
    for (CardKey &k : m_state.keys) {
        if (!k.value.empty())
            SecureWipe(k.value.data(), k.value.size());
        for (auto &c : k.components)
            if (!c.second.empty())
                SecureWipe(c.second.data(), c.second.size());
    }
    for (ProfileKeySet &set : m_profile.keySets)
        for (Bytes *b : {&set.enc, &set.mac, &set.dek})
            if (!b->empty())
                SecureWipe(b->data(), b->size());
}

// Builds the state anew from the profile without calling Changed, so this alone writes nothing to
// a state file.
void VirtualCard::ResetToProfile()
{
    m_state = {};
    m_state.cardLifeCycle = m_profile.cardLifeCycle;
    m_state.cardLifeCycleBeforeLock = kCardSecured;
    m_state.isdPrivileges = m_profile.isdPrivileges;
    // The state file's parser insists on 3 privilege bytes; a shorter profile value is filled up
    // with zeros, a longer one cut.
    m_state.isdPrivileges.resize(3, 0);
    m_state.scp02Counter = m_profile.scp02Counter;
    m_state.scp03Counter = m_profile.scp03Counter & 0xFFFFFF;
    for (const ProfileKeySet &set : m_profile.keySets) {
        // The order fixes the key ids: 1 enc, 2 mac, 3 dek. InitializeUpdate maps them back the
        // same way.
        const Bytes *values[3] = {&set.enc, &set.mac, &set.dek};
        for (uint8_t id = 1; id <= 3; ++id)
            m_state.keys.push_back({id, set.version, set.type, *values[id - 1], {}});
    }
}

std::string VirtualCard::DefaultStatePath()
{
    std::string base;
    // An empty variable counts as unset, so the choice falls to the next one and at last to the
    // current directory.
    if (const char *x = std::getenv("XDG_DATA_HOME"); x && *x)
        base = x;
    else if (const char *h = std::getenv("HOME"); h && *h)
        base = std::string(h) + "/.local/share";
    else
        base = ".";
    return base + "/Quorvane/vcard-state";
}

int VirtualCard::AttachStateFile(const std::string &path)
{
    return m_stateFile.Attach(path, m_state);
}

// Only sets a flag. Code that alters m_state must call it, or the alteration is neither stored nor
// undone by the finish step of ProcessApdu.
void VirtualCard::Changed()
{
    m_stateChanged = true;
}

bool VirtualCard::PersistChanges()
{
    // The flag is cleared before the write, so a failed change is not tried again with the next
    // command; Commit has put the state back by then.
    if (!std::exchange(m_stateChanged, false))
        return true;
    return m_stateFile.Commit(m_state) == 0;
}

// Stores at once, as no command's finish step follows. The SCP03 counter is cut to its 3 bytes.
void VirtualCard::SetSequenceCounters(uint16_t scp02, uint32_t scp03)
{
    m_state.scp02Counter = scp02;
    m_state.scp03Counter = scp03 & 0xFFFFFF;
    Changed();
    PersistChanges();
}

// Drops what a card loses with its power: session, selection, unfinished sequences and a waiting
// response. Keys, registry and counters stay.
std::vector<uint8_t> VirtualCard::Reset()
{
    m_channel.Close();
    m_selected = m_profile.isdAid;
    m_status = {};
    m_loading = {};
    m_pendingPutKey.clear();
    m_pendingResponse.clear();
    m_personalizationTarget.clear();
    return m_profile.atr;
}

// The pointer leads into the registry vector, so it holds only until entries are added or removed.
const LoadFileEntry *VirtualCard::FindLoadFile(std::span<const uint8_t> aid) const
{
    for (const LoadFileEntry &f : m_state.loadFiles)
        if (Equal(f.aid, aid))
            return &f;
    return nullptr;
}

const ApplicationEntry *VirtualCard::FindApplication(std::span<const uint8_t> aid) const
{
    for (const ApplicationEntry &a : m_state.applications)
        if (Equal(a.aid, aid))
            return &a;
    return nullptr;
}

LoadFileEntry *VirtualCard::FindLoadFileMutable(std::span<const uint8_t> aid)
{
    // Casting const away is allowed here because this method is not const, so the entry itself is
    // not a const object.
    return const_cast<LoadFileEntry *>(FindLoadFile(aid));
}

ApplicationEntry *VirtualCard::FindApplicationMutable(std::span<const uint8_t> aid)
{
    return const_cast<ApplicationEntry *>(FindApplication(aid));
}

bool VirtualCard::IsSecurityDomainAid(std::span<const uint8_t> aid) const
{
    // The issuer security domain comes from the profile, so it is recognised without an entry in
    // the applications list.
    if (Equal(aid, m_profile.isdAid))
        return true;
    const ApplicationEntry *a = FindApplication(aid);
    return a && a->IsSecurityDomain();
}

// Every return goes through the finish step, so refused commands are logged and pending changes
// stored as well. The order of the checks decides which status a command with several faults gets.
std::vector<uint8_t> VirtualCard::ProcessApdu(std::span<const uint8_t> command)
{
    CommandLogEntry entry;
    entry.command.assign(command.begin(), command.end());
    Answer answer;
    Bytes response;
    bool wrapped = false;
    Command c;

    auto finish = [&](Bytes out) {
        // A change that cannot be stored is undone (the state is back as stored) and the command
        // fails with a memory failure; the session ends with it.
        if (!PersistChanges()) {
            m_channel.Close();
            m_pendingResponse.clear();
            out = {static_cast<uint8_t>(kSwMemoryFailure >> 8),
                   static_cast<uint8_t>(kSwMemoryFailure)};
        }
        // Shortens one answer only. It comes after the state has been stored, so the command has
        // taken effect although its answer is cut.
        if (m_faultTruncate) {
            if (out.size() > *m_faultTruncate)
                out.resize(*m_faultTruncate);
            m_faultTruncate.reset();
        }
        entry.response = out;
        // Dropping the oldest entries in blocks avoids moving the whole log at each command; it
        // holds at most twice kCommandLogKeep.
        if (m_log.size() >= 2 * kCommandLogKeep)
            m_log.erase(m_log.begin(), m_log.begin() + kCommandLogKeep);
        m_log.push_back(std::move(entry));
        return out;
    };
    auto statusOnly = [&](uint16_t sw) {
        return finish({static_cast<uint8_t>(sw >> 8), static_cast<uint8_t>(sw)});
    };

    // An injected status word is used once and replaces the command altogether: nothing is parsed
    // or carried out.
    if (m_faultSw) {
        uint16_t sw = *m_faultSw;
        m_faultSw.reset();
        return statusOnly(sw);
    }

    // Short APDU forms: CLA INS P1 P2 | Le | Lc data | Lc data Le.
    if (command.size() < 4)
        return statusOnly(kSwWrongLength);
    // A fifth byte alone is Le, so Lc is looked at only from 6 bytes on. With Lc 8 the command
    // must have 13 bytes, or 14 with Le.
    if (command.size() > 5) {
        size_t lc = command[4];
        if (lc == 0 || (command.size() != 5 + lc && command.size() != 6 + lc))
            return statusOnly(kSwWrongLength);
    }
    c.cla = command[0];
    c.ins = command[1];
    c.p1 = command[2];
    c.p2 = command[3];
    // The low two class bits choose a logical channel; only channel 0 exists here.
    if (c.cla & 0x03)
        return statusOnly(kSwChannelNotSupported);
    // Without the secure messaging bit 04 just 00 and 80 remain, so the accepted classes are 00,
    // 04, 80 and 84.
    if ((c.cla & ~0x04) != 0x00 && (c.cla & ~0x04) != 0x80)
        return statusOnly(kSwClaNotSupported);
    c.secured = (c.cla & 0x04) != 0;

    // A terminated card goes on only with GET DATA.
    if (m_state.cardLifeCycle == kCardTerminated && c.ins != 0xCA)
        return statusOnly(kSwConditions);

    Bytes plain(command.begin(), command.end());
    // Taken before the command runs, so EXTERNAL AUTHENTICATE and SELECT are judged by the session
    // they arrive in.
    const bool channelOpen = m_channel.GetPhase() == CardSecureChannel::Phase::Open;
    const bool macRequired = channelOpen && (m_channel.GetLevel() & kLevelCMac);
    const bool isdSelected = Equal(m_selected, m_profile.isdAid);
    if (c.ins == 0x82 && isdSelected) {
        if ((c.cla & 0x80) == 0)
            return statusOnly(kSwClaNotSupported);
        // EXTERNAL AUTHENTICATE carries its own MAC, checked against the pending session.
        uint16_t sw = m_channel.ExternalAuthenticate(command);
        // The SCP02 counter moves only when a session has opened, and from FFFF it goes on to 0.
        // If it cannot be stored, the finish step closes the new session again.
        if (sw == kSwOk && m_channel.GetScp() == 2) {
            m_state.scp02Counter = static_cast<uint16_t>(m_state.scp02Counter + 1);
            Changed();
        }
        entry.plain = plain;
        return statusOnly(sw);
    }
    if (c.secured) {
        // Secure messaging needs a session with C-MAC; without one there is nothing to check the
        // command against, so it is refused and any session ended.
        if (!macRequired) {
            m_channel.Close();
            return statusOnly(kSwSecurityNotSatisfied);
        }
        if (m_channel.UnwrapCommand(command, plain) != kSwOk)
            return statusOnly(kSwSecurityNotSatisfied);
        wrapped = true;
    } else if (macRequired && c.ins != 0xA4 && c.ins != 0xCA && c.ins != 0x50 && c.ins != 0xC0) {
        // A plain command inside a MAC session ends the session.
        m_channel.Close();
        return statusOnly(kSwSecurityNotSatisfied);
    }
    // The log gets the plain form after unwrapping; commands refused earlier have none.
    entry.plain = plain;
    // After unwrapping, a command without data has only 4 or 5 bytes, and its fifth byte would be
    // Le. From 6 bytes on the fifth is the plain Lc.
    if (plain.size() > 5)
        c.data.assign(plain.begin() + 5, plain.begin() + 5 + plain[4]);

    answer = Dispatch(c);

    // Under T=0 a successful answer with data is held back and fetched with GET RESPONSE. That
    // command is left out here, or its data would be put back without end.
    if (m_profile.t0 && !answer.data.empty() && answer.sw == kSwOk && c.ins != 0xC0) {
        Bytes full = wrapped ? m_channel.WrapResponse(plain, answer.data, answer.sw) : answer.data;
        if (!wrapped) {
            full.push_back(0x90);
            full.push_back(0x00);
        }
        // The status word comes off because GET RESPONSE adds its own 9000; an R-MAC added by the
        // wrapping stays with the data.
        full.resize(full.size() - 2);
        m_pendingResponse = full;
        // 45 waiting bytes give 612D; 256 or more give 6100.
        return statusOnly(static_cast<uint16_t>(0x6100 | (full.size() >= 256 ? 0 : full.size())));
    }
    if (wrapped) {
        response = m_channel.WrapResponse(plain, answer.data, answer.sw);
    } else {
        response = answer.data;
        response.push_back(static_cast<uint8_t>(answer.sw >> 8));
        response.push_back(static_cast<uint8_t>(answer.sw));
    }
    return finish(std::move(response));
}

// SELECT and GET RESPONSE come before the test of the selected AID, so they work with an
// application selected; otherwise only Reset would lead back to the issuer security domain.
VirtualCard::Answer VirtualCard::Dispatch(const Command &c)
{
    const bool gpClass = (c.cla & 0x80) != 0;
    if (c.ins == 0xA4)
        return gpClass ? Answer{{}, kSwClaNotSupported} : Select(c);
    if (c.ins == 0xC0)
        return gpClass ? Answer{{}, kSwClaNotSupported} : GetResponse(c);
    // Commands for an application other than the issuer security domain are the application's
    // own: the card runs no application code.
    if (!Equal(m_selected, m_profile.isdAid))
        return {{}, kSwInsNotSupported};
    // Comes before the class test, so GET DATA is answered in both classes, and no session is
    // needed.
    if (c.ins == 0xCA)
        return GetData(c);
    const bool gpInstruction = c.ins == 0x50 || c.ins == 0xF2 || c.ins == 0xE6 || c.ins == 0xE8 ||
                               c.ins == 0xE4 || c.ins == 0xD8 || c.ins == 0xF0;
    // A known GlobalPlatform instruction in class 00 is told that its class is wrong; any other
    // gets an unknown instruction.
    if (!gpClass)
        return {{}, gpInstruction ? kSwClaNotSupported : kSwInsNotSupported};
    const bool open = m_channel.GetPhase() == CardSecureChannel::Phase::Open;
    switch (c.ins) {
    case 0x50:
        return InitializeUpdate(c);
    case 0xF2:
    case 0xE6:
    case 0xE8:
    case 0xE4:
    case 0xD8:
    case 0xF0:
        // An open session of any level is enough here; ProcessApdu has already enforced the MAC
        // where the level asks for it.
        if (!open)
            return {{}, kSwSecurityNotSatisfied};
        break;
    default:
        return {{}, kSwInsNotSupported};
    }
    // Any of these commands other than PUT KEY breaks off an unfinished PUT KEY sequence.
    if (c.ins != 0xD8)
        m_pendingPutKey.clear();
    // A locked card still answers GET STATUS and SET STATUS but refuses changes to its content and
    // keys.
    const bool locked = m_state.cardLifeCycle == kCardLocked;
    switch (c.ins) {
    case 0xF2:
        return GetStatus(c);
    case 0xF0:
        return SetStatus(c);
    case 0xE6:
        return locked ? Answer{{}, kSwConditions} : Install(c);
    case 0xE8:
        return locked ? Answer{{}, kSwConditions} : Load(c);
    case 0xE4:
        return locked ? Answer{{}, kSwConditions} : Delete(c);
    default:
        return locked ? Answer{{}, kSwConditions} : PutKey(c);
    }
}

VirtualCard::Answer VirtualCard::Select(const Command &c)
{
    // P1 must be 04, selection by name. Of P2 only bits 02, 04 and 08 may be set.
    if (c.p1 != 0x04 || (c.p2 & ~0x0E) != 0 || (c.p2 & 0x03) == 0x01 || (c.p2 & 0x03) == 0x03)
        return {{}, kSwWrongP1P2};
    const bool next = (c.p2 & 0x03) == 0x02;
    const bool noFci = (c.p2 & 0x0C) == 0x0C;

    // Candidates in registry order: the issuer security domain, then the selectable applications.
    std::vector<const Bytes *> candidates;
    candidates.push_back(&m_profile.isdAid);
    // The three low bits must all be set: 07 and 0F qualify, 03 (installed only) does not, nor
    // does 87, which is locked.
    for (const ApplicationEntry &a : m_state.applications)
        if ((a.lifeCycle & kLockedBit) == 0 && (a.lifeCycle & 0x07) == 0x07)
            candidates.push_back(&a.aid);

    Bytes pattern = c.data.empty() ? m_profile.isdAid : c.data;
    size_t from = 0;
    if (next) {
        // The next occurrence goes on from the last match, so it must name the same pattern as the
        // selection before; otherwise the cursor would mean nothing.
        if (!Equal(pattern, m_selectPattern))
            return {{}, kSwNotFound};
        from = m_selectCursor + 1;
    }
    if (pattern.size() > 16)
        return {{}, kSwNotFound};
    const bool cardLocked = m_state.cardLifeCycle == kCardLocked;
    for (size_t i = from; i < candidates.size(); ++i) {
        const Bytes &aid = *candidates[i];
        if (!StartsWith(aid, pattern))
            continue;
        const bool isd = Equal(aid, m_profile.isdAid);
        // On a locked card only the issuer security domain can be selected.
        if (cardLocked && !isd)
            continue;
        // A new selection ends the secure channel session and any command sequence.
        m_channel.Close();
        m_status = {};
        m_loading = {};
        m_pendingPutKey.clear();
        m_selected = aid;
        m_selectCursor = i;
        m_selectPattern = pattern;
        Answer a;
        // The FCI is 6F holding 84 with the AID and A5 with the proprietary data; 73 inside A5
        // appears for security domains only.
        if (!noFci) {
            Bytes proprietary;
            if (isd || IsSecurityDomainAid(aid)) {
                Bytes sdData;
                Bytes crd = CardRecognitionData();
                AppendTlv(proprietary, 0x73, crd);
            }
            const uint8_t maxData[1] = {0xFF};
            AppendTlv(proprietary, 0x9F65, maxData);
            Bytes fci;
            AppendTlv(fci, 0x84, aid);
            AppendTlv(fci, 0xA5, proprietary);
            AppendTlv(a.data, 0x6F, fci);
        }
        // A locked card is still selected and still gives its FCI; the status word alone tells of
        // the lock.
        a.sw = (isd && cardLocked) ? kSwLocked : kSwOk;
        return a;
    }
    // The current selection stays when nothing matches.
    return {{}, kSwNotFound};
}

std::vector<uint8_t> VirtualCard::CardRecognitionData() const
{
    static const uint8_t kGpOid[] = {0x2A, 0x86, 0x48, 0x86, 0xFC, 0x6B};
    // Builds one object identifier element: the common prefix, one arc, then any further bytes.
    auto oid = [&](uint8_t arc, std::span<const uint8_t> rest) {
        Bytes v(std::begin(kGpOid), std::end(kGpOid));
        v.push_back(arc);
        v.insert(v.end(), rest.begin(), rest.end());
        Bytes t;
        AppendTlv(t, 0x06, v);
        return t;
    };
    Bytes version;
    {
        unsigned n = 0;
        bool digit = false;
        // The added dot ends the last number like the others: "2.10" gives the bytes 02 0A.
        for (char ch : m_profile.gpVersion + ".") {
            if (ch == '.') {
                if (digit)
                    version.push_back(static_cast<uint8_t>(n));
                n = 0;
                digit = false;
            } else {
                n = n * 10 + static_cast<unsigned>(ch - '0');
                digit = true;
            }
        }
    }
    Bytes crd = oid(0x01, {});
    AppendTlv(crd, 0x60, oid(0x02, version));
    AppendTlv(crd, 0x63, oid(0x03, {}));
    // A protocol is listed only if the card holds a key of its type, so the data follow PUT KEY
    // and key deletion.
    bool des = false, aes = false;
    for (const CardKey &k : m_state.keys) {
        des = des || k.type == kKeyTypeDes;
        aes = aes || k.type == kKeyTypeAes;
    }
    Bytes scp;
    if (des) {
        const uint8_t v[2] = {0x02, m_profile.scp02I};
        Bytes t = oid(0x04, v);
        scp.insert(scp.end(), t.begin(), t.end());
    }
    if (aes) {
        const uint8_t v[2] = {0x03, m_profile.scp03I};
        Bytes t = oid(0x04, v);
        scp.insert(scp.end(), t.begin(), t.end());
    }
    AppendTlv(crd, 0x64, scp);
    return crd;
}

std::vector<uint8_t> VirtualCard::KeyInformation() const
{
    Bytes inner;
    for (const CardKey &k : m_state.keys) {
        Bytes v = {k.id, k.version};
        if (k.components.empty()) {
            v.push_back(k.type);
            // One byte cannot tell a length above 255, so 0 stands for it, as for a 256-byte RSA
            // modulus.
            v.push_back(static_cast<uint8_t>(k.value.size() > 255 ? 0 : k.value.size()));
        } else {
            for (const auto &comp : k.components) {
                v.push_back(comp.first);
                v.push_back(
                    static_cast<uint8_t>(comp.second.size() > 255 ? 0 : comp.second.size()));
            }
        }
        AppendTlv(inner, 0xC0, v);
    }
    Bytes out;
    AppendTlv(out, 0xE0, inner);
    return out;
}

VirtualCard::Answer VirtualCard::GetData(const Command &c)
{
    // P1 and P2 together form the tag, so one-byte tags come with P1 00, and 9F 7F gives 0x9F7F.
    const uint16_t tag = static_cast<uint16_t>((c.p1 << 8) | c.p2);
    Answer a;
    switch (tag) {
    case 0x0066: {
        Bytes crd = CardRecognitionData();
        Bytes v;
        AppendTlv(v, 0x73, crd);
        AppendTlv(a.data, 0x66, v);
        break;
    }
    case 0x00CF:
        AppendTlv(a.data, 0xCF, m_profile.keyDiversificationData);
        break;
    case 0x00E0:
        a.data = KeyInformation();
        break;
    case 0x9F7F:
        AppendTlv(a.data, 0x9F7F, m_profile.cplc);
        break;
    case 0x0042:
        AppendTlv(a.data, 0x42, m_profile.iin);
        break;
    case 0x0045:
        AppendTlv(a.data, 0x45, m_profile.cin);
        break;
    case 0x00C1: {
        const uint8_t v[2] = {static_cast<uint8_t>(m_state.scp02Counter >> 8),
                              static_cast<uint8_t>(m_state.scp02Counter)};
        AppendTlv(a.data, 0xC1, v);
        break;
    }
    default:
        return {{}, kSwRefNotFound};
    }
    return a;
}

VirtualCard::Answer VirtualCard::InitializeUpdate(const Command &c)
{
    if (c.data.size() != 8)
        return {{}, kSwWrongLength};
    if (c.p2 != 0x00 && c.p2 != 0x01)
        return {{}, kSwWrongP1P2};
    uint8_t version = c.p1;
    auto complete = [&](uint8_t v) {
        int count = 0;
        for (const CardKey &k : m_state.keys)
            count += IsSymmetricKeySetKey(k, v) ? 1 : 0;
        // All three ids must be there; a version with only enc and mac cannot open a session.
        return count == 3;
    };
    // Version 0 lets the card choose: the profile's default if complete, else the lowest complete
    // version. With sets 20 and 30 and no default set, 20 is taken.
    if (version == 0x00) {
        version = m_profile.defaultKeyVersion;
        if (!complete(version)) {
            version = 0;
            for (const CardKey &k : m_state.keys)
                if (IsSymmetricKeySetKey(k, k.version) && complete(k.version) &&
                    (version == 0 || k.version < version))
                    version = k.version;
        }
    }
    if (version == 0 || !complete(version)) {
        m_channel.Close();
        return {{}, kSwRefNotFound};
    }
    ChannelKeys keys;
    keys.version = version;
    uint8_t type = 0;
    for (const CardKey &k : m_state.keys) {
        if (!IsSymmetricKeySetKey(k, version))
            continue;
        (k.id == 1 ? keys.enc : k.id == 2 ? keys.mac : keys.dek) = k.value;
        type = k.type;
    }
    // Both test settings, the wrong cryptogram and the fixed challenge, are consumed here and
    // serve one INITIALIZE UPDATE only.
    const bool wrong = m_faultWrongCryptogram;
    m_faultWrongCryptogram = false;
    Bytes challenge = m_nextChallenge;
    m_nextChallenge.clear();
    Answer a;
    if (type == kKeyTypeDes) {
        // A preset challenge of another length than the protocol needs (6 bytes for SCP02, 8 for
        // SCP03) is replaced by random bytes.
        if (challenge.size() != 6) {
            challenge.assign(6, 0);
            GetRandomBytes(6, challenge.data());
        }
        a.data =
            m_channel.BeginScp02(keys, m_profile.keyDiversificationData, m_profile.scp02I,
                                 m_state.scp02Counter, c.data, challenge, m_profile.isdAid, wrong);
    } else {
        if (challenge.size() != 8) {
            challenge.assign(8, 0);
            GetRandomBytes(8, challenge.data());
        }
        a.data =
            m_channel.BeginScp03(keys, m_profile.keyDiversificationData, m_profile.scp03I,
                                 m_state.scp03Counter, c.data, challenge, m_profile.isdAid, wrong);
        // With i bit 0x10 the challenge is derived from the counter, so the counter moves on at
        // each start, even if authentication never follows. The answer carries the value before
        // the step; FFFFFF goes on to 0.
        if (m_profile.scp03I & 0x10) {
            m_state.scp03Counter = (m_state.scp03Counter + 1) & 0xFFFFFF;
            Changed();
        }
    }
    if (a.data.empty())
        return {{}, kSwConditions};
    return a;
}

VirtualCard::Answer VirtualCard::GetResponse(const Command &c)
{
    (void)c;
    if (m_pendingResponse.empty())
        return {{}, kSwConditions};
    // Hands out the whole waiting response whatever Le asks for, and only once: a second GET
    // RESPONSE is refused.
    Answer a{std::move(m_pendingResponse), kSwOk};
    m_pendingResponse.clear();
    return a;
}
} // namespace vcard
