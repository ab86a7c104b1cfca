#include "platform/vcard/virtual_card.h"

#include "crypto/sha1.h"
#include "platform/vcard/load_file.h"
#include "util/random.h"
#include "util/secure.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>

namespace vcard {

namespace {

constexpr uint16_t kSwOk = 0x9000;
constexpr uint16_t kSwMoreData = 0x6310;
constexpr uint16_t kSwWrongLength = 0x6700;
constexpr uint16_t kSwChannelNotSupported = 0x6881;
constexpr uint16_t kSwSecurityNotSatisfied = 0x6982;
constexpr uint16_t kSwConditions = 0x6985;
constexpr uint16_t kSwWrongData = 0x6A80;
constexpr uint16_t kSwNotFound = 0x6A82;
constexpr uint16_t kSwNoMemory = 0x6A84;
constexpr uint16_t kSwWrongP1P2 = 0x6A86;
constexpr uint16_t kSwRefNotFound = 0x6A88;
constexpr uint16_t kSwInsNotSupported = 0x6D00;
constexpr uint16_t kSwClaNotSupported = 0x6E00;
constexpr uint16_t kSwLocked = 0x6283;
constexpr uint16_t kSwMemoryFailure = 0x6581;

// The card's memory for load files: all of them together (a state file stays below 3 MB).
constexpr size_t kCardMemoryBytes = 1 << 20;
// Room left in a short response for R-MAC (8) and R-ENC padding (16).
constexpr size_t kMaxStatusBytes = 232;
// PUT KEY: key data too long for one command come in pieces of this size, all with the same P1
// and P2, the last piece holding the rest; the card keeps at most kMaxPutKeyDataBytes of them.
constexpr size_t kPutKeyPieceBytes = 233;
constexpr size_t kMaxPutKeyDataBytes = 4096;

bool Equal(std::span<const uint8_t> a, std::span<const uint8_t> b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool StartsWith(std::span<const uint8_t> aid, std::span<const uint8_t> prefix)
{
    return aid.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), aid.begin());
}

bool ValidAid(std::span<const uint8_t> aid)
{
    return aid.size() >= 5 && aid.size() <= 16;
}

void AppendTlv(Bytes &out, uint16_t tag, std::span<const uint8_t> value)
{
    if (tag > 0xFF)
        out.push_back(static_cast<uint8_t>(tag >> 8));
    out.push_back(static_cast<uint8_t>(tag));
    if (value.size() >= 0x100) {
        out.push_back(0x82);
        out.push_back(static_cast<uint8_t>(value.size() >> 8));
        out.push_back(static_cast<uint8_t>(value.size()));
    } else if (value.size() >= 0x80) {
        out.push_back(0x81);
        out.push_back(static_cast<uint8_t>(value.size()));
    } else {
        out.push_back(static_cast<uint8_t>(value.size()));
    }
    out.insert(out.end(), value.begin(), value.end());
}

// Bounded reader of INSTALL and PUT KEY data fields.
struct FieldReader
{
    std::span<const uint8_t> d;
    size_t pos = 0;
    bool ok = true;

    bool AtEnd() const { return pos == d.size(); }
    uint8_t Byte()
    {
        if (pos >= d.size()) {
            ok = false;
            return 0;
        }
        return d[pos++];
    }
    size_t BerLength()
    {
        uint8_t first = Byte();
        if (first < 0x80)
            return first;
        if (first == 0x81)
            return Byte();
        if (first == 0x82) {
            size_t hi = Byte();
            return (hi << 8) | Byte();
        }
        ok = false;
        return 0;
    }
    Bytes Take(size_t n)
    {
        if (!ok || n > d.size() - pos) {
            ok = false;
            return {};
        }
        Bytes out(d.begin() + static_cast<std::ptrdiff_t>(pos),
                  d.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
        return out;
    }
    Bytes Lv() { return Take(Byte()); }
    Bytes BerLv() { return Take(BerLength()); }
};

bool IsSymmetricKeySetKey(const CardKey &k, uint8_t version)
{
    return k.version == version && k.id >= 1 && k.id <= 3 &&
           (k.type == kKeyTypeDes || k.type == kKeyTypeAes);
}

// PUT KEY key data layout.
//
// After the new key version the key data hold one entry per key or key component: the key type,
// its length field(s) and bytes. DES (80) and AES (88) keys carry one-byte lengths (under SCP03
// the enciphered length + 1, then the clear key length) and a check value with a one-byte length.
// RSA components (A0 to A8) are written in two ways by hosts: GlobalPlatform 2.1.1 hosts give the
// length as ONE byte 00..FF (so a 128-byte component has the length byte 80), GlobalPlatform 2.2
// hosts as a BER length (up to 7F in one byte, then 81 xx, 82 xx xx). Under SCP03 a component has
// two such fields: the length of what follows (the component's length + 1), then the component's
// length. The bytes 81 and 82 read either way, so the card decides by what fits the remaining key
// data: a reading fits when its bytes lie within the data, a component has at least one byte, an
// enciphered component is a whole number of cipher blocks, SCP03's outer length matches the inner
// one (inner + 1, or inner + the inner field's width), and everything after the component again
// reads as components up to the end of the data. Where only one reading fits, it is taken. Where
// both fit, a minimal BER form (81 80..FF, 82 0100..FFFF) is taken first: the one-byte reading of
// 81 80 would be a 129-byte component starting with 80, which no key has, while 81 80 is the
// GlobalPlatform 2.2 length of every 128-byte component. Then the single byte, then a non-minimal
// BER form (81 00..7F, 82 0000..00FF). Key data whose last component runs past the end of the data
// are incomplete: they may go on in the next PUT KEY of a series.

struct LengthReading
{
    size_t value = 0;
    size_t width = 0;
};

// The readings of the length field at p in the order they are tried; cut is set when a BER form
// would run past the end of the data.
size_t LengthReadings(std::span<const uint8_t> d, size_t p, LengthReading (&out)[3], bool &cut)
{
    if (p >= d.size()) {
        cut = true;
        return 0;
    }
    const uint8_t first = d[p];
    LengthReading ber;
    if (first == 0x81 && p + 1 < d.size())
        ber = {d[p + 1], 2};
    else if (first == 0x82 && p + 2 < d.size())
        ber = {(static_cast<size_t>(d[p + 1]) << 8) | d[p + 2], 3};
    else if (first == 0x81 || first == 0x82)
        cut = true;
    const bool minimal = ber.width == 2 ? ber.value >= 0x80 : ber.value >= 0x100;
    size_t count = 0;
    if (ber.width != 0 && minimal)
        out[count++] = ber;
    out[count++] = {first, 1};
    if (ber.width != 0 && !minimal)
        out[count++] = ber;
    return count;
}

} // namespace

struct VirtualCard::KeyDataLayout
{
    enum class Fit : uint8_t {
        Complete,   // the data read as components up to their end
        Incomplete, // the last component runs past the end of the data
        Malformed
    };
    struct Field
    {
        uint8_t type = 0;
        size_t value = 0, length = 0; // offset and length of the key bytes
        size_t clearLength = 0;       // DES and AES: the clear key's length
        size_t kcv = 0, kcvLength = 0;
    };
    Fit fit = Fit::Malformed;
    std::vector<Field> fields; // when Complete
};

namespace {

using KeyField = VirtualCard::KeyDataLayout::Field;
using KeyDataFit = VirtualCard::KeyDataLayout::Fit;

// Reads the DES or AES key at p into f: Complete when its bytes and its check value lie within
// the data, Incomplete when the data end before them.
KeyDataFit SymmetricKeyAt(std::span<const uint8_t> d, size_t p, bool scp03, KeyField &f)
{
    const size_t n = d.size();
    size_t pos = p + 1;
    if (pos >= n)
        return KeyDataFit::Incomplete;
    size_t length = d[pos++];
    f.clearLength = length;
    if (scp03) {
        if (pos >= n)
            return KeyDataFit::Incomplete;
        f.clearLength = d[pos++];
        length = length == 0 ? 0 : length - 1;
    }
    f.value = pos;
    f.length = length;
    if (length > n - pos)
        return KeyDataFit::Incomplete;
    pos += length;
    if (pos >= n)
        return KeyDataFit::Incomplete;
    f.kcvLength = d[pos++];
    if (f.kcvLength != 0 && f.kcvLength != 3)
        return KeyDataFit::Malformed;
    f.kcv = pos;
    if (f.kcvLength > n - pos)
        return KeyDataFit::Incomplete;
    return KeyDataFit::Complete;
}

} // namespace

// Reads the layout of PUT KEY key data. Works backwards over the positions of the data, so that
// each position's fit (whether the data from there on read as components to the end) is known
// when a reading before it is weighed; each position is weighed once.
VirtualCard::KeyDataLayout VirtualCard::ReadKeyDataLayout(std::span<const uint8_t> d) const
{
    KeyDataLayout layout;
    if (d.empty())
        return layout;
    const bool scp03 = m_channel.GetScp() == 3;
    const size_t block = scp03 ? 16 : 8;
    const size_t n = d.size();
    std::vector<KeyDataFit> fit(n + 1, KeyDataFit::Malformed);
    std::vector<KeyField> chosen(n + 1);
    fit[n] = KeyDataFit::Complete;
    for (size_t p = n; p-- > 1;) {
        const uint8_t type = d[p];
        KeyField f;
        f.type = type;
        if (type == kKeyTypeDes || type == kKeyTypeAes) {
            KeyDataFit own = SymmetricKeyAt(d, p, scp03, f);
            fit[p] = own == KeyDataFit::Complete ? fit[f.kcv + f.kcvLength] : own;
            chosen[p] = f;
            continue;
        }
        if (type < 0xA0 || type > 0xA8)
            continue; // not a key type: malformed
        bool incomplete = false;
        LengthReading outer[3];
        size_t outerCount = 1;
        if (scp03)
            outerCount = LengthReadings(d, p + 1, outer, incomplete);
        for (size_t o = 0; o < outerCount && fit[p] != KeyDataFit::Complete; ++o) {
            LengthReading inner[3];
            const size_t innerAt = p + 1 + outer[o].width;
            const size_t innerCount = LengthReadings(d, innerAt, inner, incomplete);
            for (size_t i = 0; i < innerCount; ++i) {
                const size_t length = inner[i].value;
                if (length == 0 || (scp03 && outer[o].value != length + 1 &&
                                    outer[o].value != length + inner[i].width))
                    continue;
                // Components other than the public exponent and the clear modulus are enciphered.
                if (type != 0xA0 && type != 0xA1 && length % block != 0)
                    continue;
                const size_t value = innerAt + inner[i].width;
                if (length > n - value) {
                    incomplete = true;
                    continue;
                }
                size_t next = value + length;
                if (next < n && d[next] == 0x00)
                    ++next; // an empty check value
                if (fit[next] == KeyDataFit::Incomplete)
                    incomplete = true;
                if (fit[next] != KeyDataFit::Complete)
                    continue;
                f.value = value;
                f.length = length;
                chosen[p] = f;
                fit[p] = KeyDataFit::Complete;
                break;
            }
        }
        if (fit[p] != KeyDataFit::Complete && incomplete)
            fit[p] = KeyDataFit::Incomplete;
    }
    layout.fit = n == 1 ? KeyDataFit::Complete : fit[1];
    if (layout.fit != KeyDataFit::Complete)
        return layout;
    for (size_t p = 1; p < n;) {
        const KeyField &f = chosen[p];
        layout.fields.push_back(f);
        if (f.type == kKeyTypeDes || f.type == kKeyTypeAes) {
            p = f.kcv + f.kcvLength;
        } else {
            p = f.value + f.length;
            if (p < n && d[p] == 0x00)
                ++p;
        }
    }
    return layout;
}

VirtualCard::VirtualCard(CardProfile profile) : m_profile(std::move(profile))
{
    ResetToProfile();
    m_selected = m_profile.isdAid;
}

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

void VirtualCard::ResetToProfile()
{
    m_state = {};
    m_state.cardLifeCycle = m_profile.cardLifeCycle;
    m_state.cardLifeCycleBeforeLock = kCardSecured;
    m_state.isdPrivileges = m_profile.isdPrivileges;
    m_state.isdPrivileges.resize(3, 0);
    m_state.scp02Counter = m_profile.scp02Counter;
    m_state.scp03Counter = m_profile.scp03Counter & 0xFFFFFF;
    for (const ProfileKeySet &set : m_profile.keySets) {
        const Bytes *values[3] = {&set.enc, &set.mac, &set.dek};
        for (uint8_t id = 1; id <= 3; ++id)
            m_state.keys.push_back({id, set.version, set.type, *values[id - 1], {}});
    }
}

std::string VirtualCard::DefaultStatePath()
{
    std::string base;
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

void VirtualCard::Changed()
{
    m_stateChanged = true;
}

bool VirtualCard::PersistChanges()
{
    if (!std::exchange(m_stateChanged, false))
        return true;
    return m_stateFile.Commit(m_state) == 0;
}

void VirtualCard::SetSequenceCounters(uint16_t scp02, uint32_t scp03)
{
    m_state.scp02Counter = scp02;
    m_state.scp03Counter = scp03 & 0xFFFFFF;
    Changed();
    PersistChanges();
}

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
    return const_cast<LoadFileEntry *>(FindLoadFile(aid));
}

ApplicationEntry *VirtualCard::FindApplicationMutable(std::span<const uint8_t> aid)
{
    return const_cast<ApplicationEntry *>(FindApplication(aid));
}

bool VirtualCard::IsSecurityDomainAid(std::span<const uint8_t> aid) const
{
    if (Equal(aid, m_profile.isdAid))
        return true;
    const ApplicationEntry *a = FindApplication(aid);
    return a && a->IsSecurityDomain();
}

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
        if (m_faultTruncate) {
            if (out.size() > *m_faultTruncate)
                out.resize(*m_faultTruncate);
            m_faultTruncate.reset();
        }
        entry.response = out;
        if (m_log.size() >= 2 * kCommandLogKeep)
            m_log.erase(m_log.begin(), m_log.begin() + kCommandLogKeep);
        m_log.push_back(std::move(entry));
        return out;
    };
    auto statusOnly = [&](uint16_t sw) {
        return finish({static_cast<uint8_t>(sw >> 8), static_cast<uint8_t>(sw)});
    };

    if (m_faultSw) {
        uint16_t sw = *m_faultSw;
        m_faultSw.reset();
        return statusOnly(sw);
    }

    // Short APDU forms: CLA INS P1 P2 | Le | Lc data | Lc data Le.
    if (command.size() < 4)
        return statusOnly(kSwWrongLength);
    if (command.size() > 5) {
        size_t lc = command[4];
        if (lc == 0 || (command.size() != 5 + lc && command.size() != 6 + lc))
            return statusOnly(kSwWrongLength);
    }
    c.cla = command[0];
    c.ins = command[1];
    c.p1 = command[2];
    c.p2 = command[3];
    if (c.cla & 0x03)
        return statusOnly(kSwChannelNotSupported);
    if ((c.cla & ~0x04) != 0x00 && (c.cla & ~0x04) != 0x80)
        return statusOnly(kSwClaNotSupported);
    c.secured = (c.cla & 0x04) != 0;

    if (m_state.cardLifeCycle == kCardTerminated && c.ins != 0xCA)
        return statusOnly(kSwConditions);

    Bytes plain(command.begin(), command.end());
    const bool channelOpen = m_channel.GetPhase() == CardSecureChannel::Phase::Open;
    const bool macRequired = channelOpen && (m_channel.GetLevel() & kLevelCMac);
    const bool isdSelected = Equal(m_selected, m_profile.isdAid);
    if (c.ins == 0x82 && isdSelected) {
        if ((c.cla & 0x80) == 0)
            return statusOnly(kSwClaNotSupported);
        // EXTERNAL AUTHENTICATE carries its own MAC, checked against the pending session.
        uint16_t sw = m_channel.ExternalAuthenticate(command);
        if (sw == kSwOk && m_channel.GetScp() == 2) {
            m_state.scp02Counter = static_cast<uint16_t>(m_state.scp02Counter + 1);
            Changed();
        }
        entry.plain = plain;
        return statusOnly(sw);
    }
    if (c.secured) {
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
    entry.plain = plain;
    if (plain.size() > 5)
        c.data.assign(plain.begin() + 5, plain.begin() + 5 + plain[4]);

    answer = Dispatch(c);

    if (m_profile.t0 && !answer.data.empty() && answer.sw == kSwOk && c.ins != 0xC0) {
        Bytes full = wrapped ? m_channel.WrapResponse(plain, answer.data, answer.sw) : answer.data;
        if (!wrapped) {
            full.push_back(0x90);
            full.push_back(0x00);
        }
        full.resize(full.size() - 2);
        m_pendingResponse = full;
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
    if (c.ins == 0xCA)
        return GetData(c);
    const bool gpInstruction = c.ins == 0x50 || c.ins == 0xF2 || c.ins == 0xE6 || c.ins == 0xE8 ||
                               c.ins == 0xE4 || c.ins == 0xD8 || c.ins == 0xF0;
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
        if (!open)
            return {{}, kSwSecurityNotSatisfied};
        break;
    default:
        return {{}, kSwInsNotSupported};
    }
    if (c.ins != 0xD8)
        m_pendingPutKey.clear();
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
    if (c.p1 != 0x04 || (c.p2 & ~0x0E) != 0 || (c.p2 & 0x03) == 0x01 || (c.p2 & 0x03) == 0x03)
        return {{}, kSwWrongP1P2};
    const bool next = (c.p2 & 0x03) == 0x02;
    const bool noFci = (c.p2 & 0x0C) == 0x0C;

    // Candidates in registry order: the issuer security domain, then the selectable applications.
    std::vector<const Bytes *> candidates;
    candidates.push_back(&m_profile.isdAid);
    for (const ApplicationEntry &a : m_state.applications)
        if ((a.lifeCycle & kLockedBit) == 0 && (a.lifeCycle & 0x07) == 0x07)
            candidates.push_back(&a.aid);

    Bytes pattern = c.data.empty() ? m_profile.isdAid : c.data;
    size_t from = 0;
    if (next) {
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
        a.sw = (isd && cardLocked) ? kSwLocked : kSwOk;
        return a;
    }
    // The current selection stays when nothing matches.
    return {{}, kSwNotFound};
}

std::vector<uint8_t> VirtualCard::CardRecognitionData() const
{
    static const uint8_t kGpOid[] = {0x2A, 0x86, 0x48, 0x86, 0xFC, 0x6B};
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
        return count == 3;
    };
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
    const bool wrong = m_faultWrongCryptogram;
    m_faultWrongCryptogram = false;
    Bytes challenge = m_nextChallenge;
    m_nextChallenge.clear();
    Answer a;
    if (type == kKeyTypeDes) {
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
    Answer a{std::move(m_pendingResponse), kSwOk};
    m_pendingResponse.clear();
    return a;
}

// ---- GET STATUS ------------------------------------------------------------------------------

std::vector<uint8_t> VirtualCard::BuildStatusRecord(uint8_t p1, bool tagged, size_t index,
                                                    std::span<const uint8_t> tagList) const
{
    auto wanted = [&](uint16_t tag) {
        if (tagList.empty())
            return true;
        for (size_t i = 0; i < tagList.size();) {
            uint16_t t = tagList[i];
            size_t n = 1;
            if ((t & 0x1F) == 0x1F && i + 1 < tagList.size()) {
                t = static_cast<uint16_t>((t << 8) | tagList[i + 1]);
                n = 2;
            }
            if (t == tag)
                return true;
            i += n;
        }
        return false;
    };
    Bytes aid, privileges, elf, sd, version;
    std::vector<Bytes> modules;
    uint8_t lc = 0;
    if (p1 == 0x80) {
        aid = m_profile.isdAid;
        lc = m_state.cardLifeCycle;
        privileges = m_state.isdPrivileges;
    } else if (p1 == 0x40) {
        const ApplicationEntry &a = m_state.applications[index];
        aid = a.aid;
        lc = a.lifeCycle;
        privileges = a.privileges;
        elf = a.elfAid;
        sd = a.sdAid;
    } else {
        const LoadFileEntry &f = m_state.loadFiles[index];
        aid = f.aid;
        lc = f.lifeCycle;
        sd = f.sdAid;
        version = f.version;
        if (p1 == 0x10)
            modules = f.modules;
    }
    Bytes out;
    if (!tagged) {
        out.push_back(static_cast<uint8_t>(aid.size()));
        out.insert(out.end(), aid.begin(), aid.end());
        out.push_back(lc);
        out.push_back(privileges.empty() ? 0x00 : privileges[0]);
        if (p1 == 0x10) {
            out.push_back(static_cast<uint8_t>(modules.size()));
            for (const Bytes &m : modules) {
                out.push_back(static_cast<uint8_t>(m.size()));
                out.insert(out.end(), m.begin(), m.end());
            }
        }
        return out;
    }
    Bytes v;
    if (wanted(0x4F))
        AppendTlv(v, 0x4F, aid);
    if (wanted(0x9F70)) {
        const uint8_t l[1] = {lc};
        AppendTlv(v, 0x9F70, l);
    }
    if ((p1 == 0x80 || p1 == 0x40) && wanted(0xC5))
        AppendTlv(v, 0xC5, privileges);
    if (p1 == 0x40 && !elf.empty() && wanted(0xC4))
        AppendTlv(v, 0xC4, elf);
    if ((p1 == 0x20 || p1 == 0x10) && !version.empty() && wanted(0xCE))
        AppendTlv(v, 0xCE, version);
    if (p1 != 0x80 && !sd.empty() && wanted(0xCC))
        AppendTlv(v, 0xCC, sd);
    if (wanted(0x84))
        for (const Bytes &m : modules)
            AppendTlv(v, 0x84, m);
    AppendTlv(out, 0xE3, v);
    return out;
}

VirtualCard::Answer VirtualCard::GetStatus(const Command &c)
{
    if ((c.p1 != 0x80 && c.p1 != 0x40 && c.p1 != 0x20 && c.p1 != 0x10) || (c.p2 & ~0x03) != 0)
        return {{}, kSwWrongP1P2};
    const bool next = (c.p2 & 0x01) != 0;
    const bool tagged = (c.p2 & 0x02) != 0;
    if (next) {
        if (!m_status.active || m_status.p1 != c.p1 || m_status.tagged != tagged)
            return {{}, kSwConditions};
    } else {
        FieldReader r{c.data};
        if (r.Byte() != 0x4F || !r.ok)
            return {{}, kSwWrongData};
        Bytes prefix = r.Lv();
        Bytes tags;
        if (r.ok && !r.AtEnd()) {
            if (r.Byte() != 0x5C)
                return {{}, kSwWrongData};
            tags = r.Lv();
        }
        if (!r.ok || !r.AtEnd() || prefix.size() > 16)
            return {{}, kSwWrongData};
        m_status = {true, c.p1, tagged, prefix, tags, 0};
    }
    size_t count = c.p1 == 0x80   ? 1
                   : c.p1 == 0x40 ? m_state.applications.size()
                                  : m_state.loadFiles.size();
    auto aidAt = [&](size_t i) -> const Bytes & {
        if (c.p1 == 0x80)
            return m_profile.isdAid;
        if (c.p1 == 0x40)
            return m_state.applications[i].aid;
        return m_state.loadFiles[i].aid;
    };
    Answer a;
    int records = 0;
    size_t i = m_status.next;
    bool any = false;
    for (; i < count; ++i) {
        if (!StartsWith(aidAt(i), m_status.aidPrefix))
            continue;
        Bytes record = BuildStatusRecord(c.p1, tagged, i, m_status.tagList);
        if ((any && a.data.size() + record.size() > kMaxStatusBytes) ||
            (m_pageRecords > 0 && records >= m_pageRecords)) {
            m_status.next = i;
            a.sw = kSwMoreData;
            return a;
        }
        a.data.insert(a.data.end(), record.begin(), record.end());
        any = true;
        ++records;
    }
    m_status = {};
    if (!any)
        return {{}, kSwRefNotFound};
    return a;
}

// ---- INSTALL and LOAD ------------------------------------------------------------------------

VirtualCard::Answer VirtualCard::Install(const Command &c)
{
    if (c.p2 != 0x00)
        return {{}, kSwWrongP1P2};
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

VirtualCard::Answer VirtualCard::InstallForLoad(std::span<const uint8_t> d)
{
    FieldReader r{d};
    Bytes elf = r.Lv(), sd = r.Lv(), hash = r.Lv(), params = r.BerLv(), token = r.BerLv();
    if (!r.ok || !r.AtEnd() || !ValidAid(elf) || (!sd.empty() && !ValidAid(sd)))
        return {{}, kSwWrongData};
    if (FindLoadFile(elf) || FindApplication(elf) || Equal(elf, m_profile.isdAid))
        return {{}, kSwConditions};
    if (sd.empty())
        sd = m_profile.isdAid;
    if (!IsSecurityDomainAid(sd))
        return {{}, kSwRefNotFound};
    if (!hash.empty() && hash.size() != SHA1HashSize)
        return {{}, kSwWrongData};
    m_loading = {true, elf, sd, hash, {}, 0};
    return {{0x00}, kSwOk};
}

VirtualCard::Answer VirtualCard::Load(const Command &c)
{
    if (c.p1 != 0x00 && c.p1 != 0x80)
        return {{}, kSwWrongP1P2};
    if (!m_loading.active)
        return {{}, kSwConditions};
    if (c.p2 != (m_loading.nextBlock & 0xFF)) {
        m_loading = {};
        return {{}, kSwWrongP1P2};
    }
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
    LoadContext done = std::move(m_loading);
    m_loading = {};
    LoadFileInfo info;
    if (ParseLoadFileData(done.data, info) != 0 || !Equal(info.packageAid, done.elfAid))
        return {{}, kSwWrongData};
    if (!done.hash.empty()) {
        // The load file data block hash of INSTALL [for load] must match the components loaded.
        uint8_t digest[SHA1HashSize];
        if (Sha1Digest(done.data.data() + info.blockOffset, static_cast<int>(info.blockLength),
                       digest) != 0 ||
            !Equal(digest, done.hash))
            return {{}, kSwWrongData};
    }
    for (const Bytes &applet : info.appletAids)
        if (FindApplication(applet) || FindLoadFile(applet))
            return {{}, kSwConditions};
    LoadFileEntry entry;
    entry.aid = done.elfAid;
    entry.sdAid = done.sdAid;
    entry.version = info.version;
    entry.modules = info.appletAids;
    entry.data = std::move(done.data);
    m_state.loadFiles.push_back(std::move(entry));
    Changed();
    return {{0x00}, kSwOk};
}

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
    a.privileges.resize(3, 0);
    a.sdAid = m_profile.isdAid;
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
    if (a->lifeCycle != kAppInstalled)
        return {{}, kSwConditions};
    a->lifeCycle = kAppSelectable;
    a->previousLifeCycle = kAppSelectable;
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

// ---- DELETE ----------------------------------------------------------------------------------

VirtualCard::Answer VirtualCard::Delete(const Command &c)
{
    if ((c.p1 & 0x7F) != 0x00 || (c.p2 != 0x00 && c.p2 != 0x80))
        return {{}, kSwWrongP1P2};
    FieldReader r{c.data};
    Bytes aid, keyId, keyVersion;
    bool hasAid = false, hasId = false, hasVersion = false;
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
        for (const ApplicationEntry &a : apps)
            if (fromFile(a) && a.IsSecurityDomain() && associatedWith(a.aid))
                return {{}, kSwConditions};
        apps.erase(std::remove_if(apps.begin(), apps.end(), fromFile), apps.end());
    }
    files.erase(files.begin() + (f - files.data()));
    Changed();
    return {{0x00}, kSwOk};
}

// ---- PUT KEY ---------------------------------------------------------------------------------

VirtualCard::Answer VirtualCard::PutKey(const Command &c)
{
    Bytes data;
    // A continuation names the same key version and identifier; P1 b8 may differ, as the last
    // command of a series that announces its continuations has it clear.
    if (!m_pendingPutKey.empty() && (c.p1 & 0x7F) == (m_pendingPutKeyP1 & 0x7F) &&
        c.p2 == m_pendingPutKeyP2) {
        data = m_pendingPutKey;
        data.insert(data.end(), c.data.begin(), c.data.end());
    } else {
        data = c.data;
    }
    m_pendingPutKey.clear();
    const KeyDataLayout layout = ReadKeyDataLayout(data);
    if (layout.fit == KeyDataLayout::Fit::Malformed)
        return {{}, kSwWrongData};
    // The key data go on in the next PUT KEY for the same key when P1 b8 says more commands
    // follow, or when they end inside a component at the end of a full piece of a series.
    // Incomplete data in a shorter command are truncated: no piece follows that could complete
    // them, so the card refuses them instead of waiting for data that never come.
    const bool more = (c.p1 & 0x80) != 0;
    const bool incomplete = layout.fit == KeyDataLayout::Fit::Incomplete;
    if (incomplete && !more && c.data.size() < kPutKeyPieceBytes)
        return {{}, kSwWrongData};
    if (incomplete || more) {
        if (data.size() > kMaxPutKeyDataBytes)
            return {{}, kSwWrongData};
        m_pendingPutKey = std::move(data);
        m_pendingPutKeyP1 = c.p1;
        m_pendingPutKeyP2 = c.p2;
        return {};
    }
    return ApplyPutKey(c.p1, c.p2, data, layout);
}

VirtualCard::Answer VirtualCard::ApplyPutKey(uint8_t p1, uint8_t p2, std::span<const uint8_t> d,
                                             const KeyDataLayout &layout)
{
    const uint8_t oldVersion = p1 & 0x7F;
    const uint8_t firstId = p2 & 0x7F;
    const uint8_t newVersion = d[0];
    if (newVersion == 0x00 || newVersion > 0x7F || firstId == 0 || firstId > 0x7F)
        return {{}, kSwWrongData};
    const bool scp03 = m_channel.GetScp() == 3;

    std::vector<CardKey> keys;
    Bytes response = {newVersion};
    CardKey rsa;
    rsa.id = firstId;
    rsa.version = newVersion;
    bool rsaKey = false;
    for (const KeyDataLayout::Field &f : layout.fields) {
        const auto bytes = d.subspan(f.value, f.length);
        if (f.type == kKeyTypeDes || f.type == kKeyTypeAes) {
            const auto kcv = d.subspan(f.kcv, f.kcvLength);
            Bytes clear = m_channel.DecipherKeyData(bytes);
            if (clear.size() < f.clearLength)
                return {{}, kSwWrongData};
            clear.resize(f.clearLength);
            const bool des = f.type == kKeyTypeDes;
            if ((des && clear.size() != 16) ||
                (!des && clear.size() != 16 && clear.size() != 24 && clear.size() != 32))
                return {{}, kSwWrongData};
            Bytes expected = des ? DesKcv(clear) : AesKcv(clear);
            if (f.kcvLength == 3 && !Equal(expected, kcv))
                return {{}, kSwWrongData};
            CardKey k;
            k.id = static_cast<uint8_t>(firstId + keys.size());
            k.version = newVersion;
            k.type = f.type;
            k.value = std::move(clear);
            keys.push_back(std::move(k));
            response.insert(response.end(), expected.begin(), expected.end());
        } else {
            Bytes value(bytes.begin(), bytes.end());
            // Components other than the public exponent and the clear modulus are enciphered.
            if (f.type != 0xA0 && f.type != 0xA1) {
                value = m_channel.DecipherKeyData(value);
                if (!Unpad80(value, scp03 ? 16 : 8))
                    return {{}, kSwWrongData};
            }
            rsa.components.emplace_back(f.type, std::move(value));
            rsaKey = true;
        }
    }
    if (rsaKey) {
        if (!keys.empty())
            return {{}, kSwWrongData};
        bool privateParts = false;
        for (const auto &comp : rsa.components)
            privateParts = privateParts || comp.first >= 0xA2;
        rsa.type = privateParts ? 0xA3 : 0xA1;
        keys.push_back(std::move(rsa));
    }
    if (keys.empty())
        return {{}, kSwWrongData};
    if ((p2 & 0x80) == 0 && keys.size() != 1)
        return {{}, kSwWrongData};

    auto &all = m_state.keys;
    auto sameSlot = [&](const CardKey &k, uint8_t version) {
        return k.version == version && std::any_of(keys.begin(), keys.end(),
                                                   [&](const CardKey &n) { return n.id == k.id; });
    };
    if (oldVersion == 0) {
        if (std::any_of(all.begin(), all.end(),
                        [&](const CardKey &k) { return sameSlot(k, newVersion); }))
            return {{}, kSwWrongData};
    } else {
        auto it = std::remove_if(all.begin(), all.end(),
                                 [&](const CardKey &k) { return sameSlot(k, oldVersion); });
        if (it == all.end())
            return {{}, kSwRefNotFound};
        all.erase(it, all.end());
        if (std::any_of(all.begin(), all.end(),
                        [&](const CardKey &k) { return sameSlot(k, newVersion); }))
            return {{}, kSwWrongData};
    }
    for (CardKey &k : keys)
        all.push_back(std::move(k));
    Changed();
    return {response, kSwOk};
}

// ---- SET STATUS ------------------------------------------------------------------------------

VirtualCard::Answer VirtualCard::SetStatus(const Command &c)
{
    if (c.p1 == 0x80) {
        if (!c.data.empty() && !Equal(c.data, m_profile.isdAid))
            return {{}, kSwRefNotFound};
        uint8_t &lc = m_state.cardLifeCycle;
        const uint8_t target = c.p2;
        bool allowed = false;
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
    std::vector<ApplicationEntry *> targets = {a};
    if (c.p1 == 0x60) {
        if (!a->IsSecurityDomain())
            return {{}, kSwRefNotFound};
        for (ApplicationEntry &other : m_state.applications)
            if (&other != a && Equal(other.sdAid, a->aid))
                targets.push_back(&other);
    }
    const uint8_t p2 = c.p2;
    if (p2 & kLockedBit) {
        if (a->lifeCycle & kLockedBit)
            return {{}, kSwConditions};
        for (ApplicationEntry *t : targets) {
            if (t->lifeCycle & kLockedBit)
                continue;
            t->previousLifeCycle = t->lifeCycle;
            t->lifeCycle = static_cast<uint8_t>(t->lifeCycle | kLockedBit | 0x03);
        }
    } else if (p2 == 0x00) {
        if ((a->lifeCycle & kLockedBit) == 0)
            return {{}, kSwConditions};
        for (ApplicationEntry *t : targets)
            if (t->lifeCycle & kLockedBit)
                t->lifeCycle = t->previousLifeCycle;
    } else {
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
