/*
 * Turns the raw bytes of GET STATUS answers, and of key, protocol and card data, into lists of
 * records with fixed capacities. The load file and application tables share one plan: Parse picks
 * the packed or the tag-coded layout by format, and a record joins the table only once it is
 * complete. Records are appended and not cleared here, so several answers can be parsed into one
 * table. A malformed answer ends with a non-zero code while earlier records stay; a full table
 * ends with 0 and leaves the rest unread.
 */
#include "engine/card_status.h"

#include "engine/tlv_list.h"
#include "util/log.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {
constexpr int kMalformed = 1;
constexpr uint32_t kMinAid = 5;
constexpr uint32_t kMaxAid = 16;
// The shortest packed record: length byte, 5-byte AID, life cycle and privileges, 1 + 5 + 1 + 1 =
// 8. Having this many bytes left also keeps length - pos - 3 in the packed parsers from wrapping
// below zero.
constexpr uint32_t kOldFormatMinRecord = 8;
// Has to equal the code with which BerTlvList::Parse reports a full list, because ParsedEnough
// accepts it beside 0.
constexpr int kTlvFull = 3;

const uint8_t kTagE3[] = {0xE3};
const uint8_t kTag4F[] = {0x4F};
const uint8_t kTagCC[] = {0xCC};
const uint8_t kTag9F70[] = {0x9F, 0x70};
const uint8_t kTag84[] = {0x84};
const uint8_t kTagC4[] = {0xC4};
const uint8_t kTagC5[] = {0xC5};

bool IsAidLength(uint32_t n)
{
    return n >= kMinAid && n <= kMaxAid;
}

// A list that could not hold every object still keeps the first ones: the tables take those and
// stop at their own capacity.
bool ParsedEnough(int rc)
{
    return rc == 0 || rc == kTlvFull;
}

void LogFailure(const char *text)
{
    OutputLog("\r\n");
    OutputLog("%s", text);
}

// Matches one-byte tags only; a two-byte tag such as 9F70 does not match, whatever its first byte
// is.
bool HasTag(const BerTlvEntry &entry, uint8_t tag)
{
    return entry.tagLength == 1 && entry.tag[0] == tag;
}

// Copies without a check: the caller must already have made sure that length is at most N. Bytes
// past length keep what they held, so readers must go by toLength.
template <size_t N>
void CopyAid(std::array<uint8_t, N> &to, uint32_t &toLength, const uint8_t *from, uint32_t length)
{
    std::memcpy(to.data(), from, length);
    toLength = length;
}

// Parses an E3 template's value into a fresh list; null after logging the failure text.
std::unique_ptr<BerTlvList> ParseTemplate(const BerTlvEntry &entry, const char *failureText)
{
    auto inner = std::make_unique<BerTlvList>();
    if (!ParsedEnough(inner->Parse(entry.value, static_cast<int>(entry.valueLength)))) {
        LogFailure(failureText);
        return nullptr;
    }
    return inner;
}

// Parses a whole tag-coded answer; null after logging the matching failure text.
std::unique_ptr<BerTlvList> ParseAnswer(const uint8_t *data, uint32_t length,
                                        const char *parseFailure, const char *noEntry)
{
    auto outer = std::make_unique<BerTlvList>();
    // Longer answers than an int can describe are beyond any GET STATUS gathering.
    const int n = length > 0x7FFFFFFFu ? -1 : static_cast<int>(length);
    if (n < 0 || !ParsedEnough(outer->Parse(data, n))) {
        LogFailure(parseFailure);
        return nullptr;
    }
    // An answer that parses but holds no object is a failure here, whereas an empty answer in the
    // packed layout gives 0.
    if (outer->GetCount() == 0) {
        LogFailure(noEntry);
        return nullptr;
    }
    return outer;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// ElfStatusTable

const ElfStatusRecord *ElfStatusTable::GetRecord(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return &m_records[static_cast<size_t>(index)];
}

// p1 matters only to the packed layout, where it tells whether a module list follows each load
// file; the tag-coded layout marks modules with a tag of their own. A format other than
// kGetStatusTagFormat is read as packed.
int ElfStatusTable::Parse(uint32_t format, const uint8_t *data, uint32_t length, uint8_t p1)
{
    if (data == nullptr && length > 0)
        return kMalformed;
    if (format == kGetStatusTagFormat)
        return ParseTagFormat(data, length);
    return ParseOldFormat(data, length, p1);
}

// Walks records laid end to end: AID length, AID, life cycle, privileges and, for
// kLoadFilesAndModules, a module count with length-prefixed module AIDs. Nothing separates the
// records, so the next one is found only through these lengths.
int ElfStatusTable::ParseOldFormat(const uint8_t *data, uint32_t length, uint8_t p1)
{
    uint32_t pos = 0;
    // Every step below is checked against the bytes left, so pos never passes length and the
    // unsigned difference cannot wrap.
    while (length - pos >= kOldFormatMinRecord) {
        if (GetCount() >= kCapacity)
            return 0;
        const uint32_t aidLength = data[pos];
        // The 3 counts the length, life cycle and privileges bytes around the AID. With 8 bytes
        // left an AID of 5 just fits; one of 6 would run past the end and is refused.
        if (aidLength > length - pos - 3 || !IsAidLength(aidLength))
            return kMalformed;
        ElfStatusRecord record;
        CopyAid(record.aid, record.aidLength, data + pos + 1, aidLength);
        record.lifeCycleState = data[pos + 1 + aidLength];
        // The privileges byte that follows the life cycle is not kept for load files.
        uint32_t next = pos + aidLength + 3;
        if (p1 == kLoadFilesAndModules) {
            // The count byte is not part of the 8-byte minimum, so a record that ends right after
            // its privileges is caught here.
            if (next >= length)
                return kMalformed;
            const uint32_t moduleCount = data[next++];
            for (uint32_t i = 0; i < moduleCount; ++i) {
                if (next >= length)
                    return kMalformed;
                const uint32_t moduleLength = data[next];
                if (moduleLength > length - next - 1 || moduleLength > 100)
                    return kMalformed;
                // Modules past kMaxModules are left out of the record but still stepped over,
                // since next has to land on the following record.
                if (record.modules.size() < static_cast<size_t>(kMaxModules)) {
                    ElfModuleEntry module;
                    CopyAid(module.aid, module.aidLength, data + next + 1, moduleLength);
                    record.modules.push_back(module);
                }
                next += moduleLength + 1;
            }
        }
        m_records.push_back(std::move(record));
        pos = next;
    }
    // One to seven leftover bytes make the answer malformed, though the records read before them
    // stay in the table.
    return pos == length ? 0 : kMalformed;
}

// Reads each E3 template as one load file. Tags 4F (AID) and 9F70 (life cycle) must be present, CC
// (associated Security Domain) may be missing, and 84 (module AID) may repeat. Values are looked
// up by tag, so their order inside the template does not matter.
int ElfStatusTable::ParseTagFormat(const uint8_t *data, uint32_t length)
{
    auto outer = ParseAnswer(data, length, "Parse Executable Load File Data fail!!\r\n",
                             "Executable Load File Data TLV format incorrect!!\r\n");
    if (!outer)
        return kMalformed;
    for (int i = 0; i < outer->GetCount(); ++i) {
        const BerTlvEntry &entry = *outer->GetEntry(i);
        // Other objects are passed over, so an answer without E3 templates still gives 0 and adds
        // no record.
        if (!HasTag(entry, kTagE3[0]))
            continue;
        if (GetCount() >= kCapacity)
            return 0;
        auto inner = ParseTemplate(entry, "Parse Executable Load File TLV data fail!!\r\n");
        if (!inner)
            return kMalformed;

        ElfStatusRecord record;
        // Each lookup below reuses n, so a length has to be used before the next FindValueByTag.
        uint32_t n = 0;
        const uint8_t *aid = inner->FindValueByTag(kTag4F, 1, &n);
        if (aid == nullptr) {
            LogFailure("Executable Load File TLV data incorrect,not contain the tag 4F (ELF "
                       "AID)!!\r\n");
            return kMalformed;
        }
        if (!IsAidLength(n)) {
            OutputLog("\r\n");
            OutputLog("Executable Load File TLV data incorrect,the tag 4F (ELF AID) Length(%u) "
                      "incorrect!!\r\n",
                      n);
            return kMalformed;
        }
        CopyAid(record.aid, record.aidLength, aid, n);

        const uint8_t *sdAid = inner->FindValueByTag(kTagCC, 1, &n);
        // Logged but not fatal: the record goes on without a Security Domain AID. A CC value
        // larger than its field does fail the parse.
        if (sdAid == nullptr) {
            LogFailure("Executable Load File TLV data incorrect,not contain the tag CC "
                       "(Associated Security Domain AID)!!\r\n");
        } else if (n > record.sdAid.size()) {
            OutputLog("\r\n");
            OutputLog("Executable Load File TLV data incorrect,the tag CC (Associated Security "
                      "Domain AID) Length(%u) incorrect!!\r\n",
                      n);
            return kMalformed;
        } else {
            CopyAid(record.sdAid, record.sdAidLength, sdAid, n);
        }

        const uint8_t *state = inner->FindValueByTag(kTag9F70, 2, &n);
        if (state == nullptr) {
            LogFailure("Executable Load File TLV data incorrect,not contain the tag 9F70 (Life "
                       "Cycle State)!!\r\n");
            return kMalformed;
        }
        if (n < 1) {
            OutputLog("\r\n");
            OutputLog("Executable Load File TLV data incorrect,the tag 9F70 (Life Cycle State) "
                      "Length(%u) incorrect!!\r\n",
                      n);
            return kMalformed;
        }
        record.lifeCycleState = state[0];

        // One lookup yields one value, so the repeated 84 objects are gathered by walking the
        // whole template.
        for (int k = 0; k < inner->GetCount(); ++k) {
            const BerTlvEntry &module = *inner->GetEntry(k);
            if (!HasTag(module, kTag84[0]))
                continue;
            ElfModuleEntry moduleEntry;
            // Tested before the kMaxModules limit, so an oversized module AID fails the answer
            // even when the record has no room left for it.
            if (module.valueLength > moduleEntry.aid.size()) {
                OutputLog("\r\n");
                OutputLog("Executable Load File TLV data incorrect,the tag 84 (Executable Module "
                          "AID) Length(%u) incorrect!!\r\n",
                          module.valueLength);
                return kMalformed;
            }
            if (record.modules.size() >= static_cast<size_t>(kMaxModules))
                continue;
            CopyAid(moduleEntry.aid, moduleEntry.aidLength, module.value, module.valueLength);
            record.modules.push_back(moduleEntry);
        }
        // Added last, so a failure above drops only the template being read and not the records
        // before it.
        m_records.push_back(std::move(record));
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// AppStatusTable

const AppStatusRecord *AppStatusTable::GetRecord(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return &m_records[static_cast<size_t>(index)];
}

int AppStatusTable::Parse(uint32_t format, const uint8_t *data, uint32_t length)
{
    if (data == nullptr && length > 0)
        return kMalformed;
    if (format == kGetStatusTagFormat)
        return ParseTagFormat(data, length);
    return ParseOldFormat(data, length);
}

// Each record takes aidLength + 3 bytes: a 7-byte AID occupies 10, with the life cycle at offset 8
// and the privileges at offset 9. This layout has no load file or Security Domain AID, so those
// fields keep their initial values.
int AppStatusTable::ParseOldFormat(const uint8_t *data, uint32_t length)
{
    uint32_t pos = 0;
    while (length - pos >= kOldFormatMinRecord) {
        if (GetCount() >= kCapacity)
            return 0;
        const uint32_t aidLength = data[pos];
        if (aidLength > length - pos - 3 || !IsAidLength(aidLength))
            return kMalformed;
        AppStatusRecord record;
        CopyAid(record.aid, record.aidLength, data + pos + 1, aidLength);
        record.lifeCycleState = data[pos + 1 + aidLength];
        record.privileges[0] = data[pos + 2 + aidLength];
        record.privilegesLength = 1;
        // The top bit of the first privileges byte marks a Security Domain: 0x9E gives 1, 0x04
        // gives 0.
        record.isSecurityDomain = (record.privileges[0] & 0x80) ? 1 : 0;
        m_records.push_back(record);
        pos += aidLength + 3;
    }
    return pos == length ? 0 : kMalformed;
}

// Follows the same path as the load file table with other demands: 4F, 9F70 and C5 (privileges)
// must be present, while a missing C4 (load file AID) or CC is logged and the record kept. A C4,
// C5 or CC value longer than its field fails the parse.
int AppStatusTable::ParseTagFormat(const uint8_t *data, uint32_t length)
{
    auto outer = ParseAnswer(data, length, "Parse Application Data fail!!\r\n",
                             "Application Data TLV format incorrect!!\r\n");
    if (!outer)
        return kMalformed;
    for (int i = 0; i < outer->GetCount(); ++i) {
        const BerTlvEntry &entry = *outer->GetEntry(i);
        if (!HasTag(entry, kTagE3[0]))
            continue;
        if (GetCount() >= kCapacity)
            return 0;
        auto inner = ParseTemplate(entry, "Parse Application TLV Data fail!!\r\n");
        if (!inner)
            return kMalformed;

        AppStatusRecord record;
        uint32_t n = 0;
        const uint8_t *aid = inner->FindValueByTag(kTag4F, 1, &n);
        if (aid == nullptr) {
            LogFailure("Application TLV Data incorrect,not contain the tag 4F (Application "
                       "AID)!!\r\n");
            return kMalformed;
        }
        if (!IsAidLength(n)) {
            OutputLog("\r\n");
            OutputLog("Application TLV Data incorrect,the tag 4F (Application AID) Length(%u) "
                      "incorrect!!\r\n",
                      n);
            return kMalformed;
        }
        CopyAid(record.aid, record.aidLength, aid, n);

        const uint8_t *state = inner->FindValueByTag(kTag9F70, 2, &n);
        if (state == nullptr) {
            LogFailure("Application TLV Data incorrect,not contain the tag 9F70 (Life Cycle "
                       "State)!!\r\n");
            return kMalformed;
        }
        if (n < 1) {
            OutputLog("\r\n");
            OutputLog("Application TLV Data incorrect,the tag 9F70 (Life Cycle State) Length(%u) "
                      "incorrect!!\r\n",
                      n);
            return kMalformed;
        }
        record.lifeCycleState = state[0];

        const uint8_t *elfAid = inner->FindValueByTag(kTagC4, 1, &n);
        if (elfAid == nullptr) {
            LogFailure("Application TLV Data incorrect,not contain the tag C4 (Application's "
                       "Executable Load File AID)!!\r\n");
        } else if (n > record.elfAid.size()) {
            OutputLog("\r\n");
            OutputLog("Application TLV Data incorrect,the tag C4 (Application's Executable Load "
                      "File AID) Length(%u) incorrect!!\r\n",
                      n);
            return kMalformed;
        } else {
            CopyAid(record.elfAid, record.elfAidLength, elfAid, n);
        }

        const uint8_t *privileges = inner->FindValueByTag(kTagC5, 1, &n);
        if (privileges == nullptr) {
            LogFailure("Application TLV Data incorrect,not contain the tag C5 (Application's "
                       "Privileges)!!\r\n");
            return kMalformed;
        }
        // One byte is the minimum because the Security Domain flag is read from privileges[0]; the
        // upper bound keeps the copy inside the array.
        if (n < 1 || n > record.privileges.size()) {
            OutputLog("\r\n");
            OutputLog("Application TLV Data incorrect,the tag C5 (Application's Privileges) "
                      "Length(%d) incorrect!!\r\n",
                      static_cast<int>(n));
            return kMalformed;
        }
        CopyAid(record.privileges, record.privilegesLength, privileges, n);
        record.isSecurityDomain = (record.privileges[0] & 0x80) ? 1 : 0;

        const uint8_t *sdAid = inner->FindValueByTag(kTagCC, 1, &n);
        if (sdAid == nullptr) {
            LogFailure("Application TLV Data incorrect,not contain the tag CC (Associated "
                       "Security Domain AID)!!\r\n");
        } else if (n > record.sdAid.size()) {
            OutputLog("\r\n");
            OutputLog("Application TLV Data incorrect,the tag CC (Associated Security Domain "
                      "AID) Length(%u) incorrect!!\r\n",
                      n);
            return kMalformed;
        } else {
            CopyAid(record.sdAid, record.sdAidLength, sdAid, n);
        }
        m_records.push_back(record);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// KeyInfoList

int KeyInfoList::ParseKeyInfo(const uint8_t *data, uint32_t length)
{
    // A larger length would not fit the int that the list parser takes.
    if (length > 0x7FFFFFFFu)
        return 1;
    auto outer = std::make_unique<BerTlvList>();
    if (!ParsedEnough(outer->Parse(data, static_cast<int>(length))))
        return 1;
    auto inner = std::make_unique<BerTlvList>();
    // Reads two levels: E0 templates and the C0 key objects inside them. Empty templates and C0
    // values under 3 bytes are skipped without an error; an E0 that cannot be parsed returns 1,
    // and keys taken from earlier templates stay.
    for (int i = 0; i < outer->GetCount(); ++i) {
        const BerTlvEntry &entry = *outer->GetEntry(i);
        if (entry.tag[0] != 0xE0 || entry.valueLength == 0)
            continue;
        if (!ParsedEnough(inner->Parse(entry.value, static_cast<int>(entry.valueLength))))
            return 1;
        for (int k = 0; k < inner->GetCount(); ++k) {
            const BerTlvEntry &key = *inner->GetEntry(k);
            if (key.tag[0] != 0xC0 || key.valueLength < 3)
                continue;
            uint8_t type = key.value[2];
            // 0xFF in the third byte means that the type follows one byte later. The value 01 20
            // 80 10 gives type 0x80, and 01 20 FF 88 gives 0x88.
            if (type == 0xFF) {
                if (key.valueLength < 4)
                    continue;
                type = key.value[3];
            }
            if (GetKeyCount() >= kMaxKeys)
                return 0;
            m_keys.push_back(KeyInfoRecord{key.value[0], key.value[1], type});
        }
    }
    return 0;
}

// Keeps just the last two bytes of the value: nine bytes ending in 04 02 55 are stored as 02 and
// 55, with 0 as the third field. A full list drops the entry and still returns 0.
int KeyInfoList::ParseScpInfo(const uint8_t *value, uint32_t length)
{
    if (value == nullptr || length < 9)
        return 1;
    if (GetScpCount() >= kMaxScpEntries)
        return 0;
    m_scpEntries.push_back(KeyInfoRecord{value[length - 2], value[length - 1], 0});
    return 0;
}

// Replaces the card data as a whole or not at all: a length over kMaxCardData, or null with a
// length, returns 1 and leaves the old data. Length 0 empties it, and null is then accepted.
int KeyInfoList::SetCardData(const uint8_t *bytes, uint32_t length)
{
    if (length > kMaxCardData || (bytes == nullptr && length > 0))
        return 1;
    if (length > 0)
        std::memcpy(m_cardData.data(), bytes, length);
    m_cardDataLength = length;
    return 0;
}

// Text past kMaxVersionText is cut without telling the caller.
void KeyInfoList::SetVersionText(std::string_view text)
{
    m_versionText.assign(text.substr(0, std::min(text.size(), kMaxVersionText)));
}

const KeyInfoRecord *KeyInfoList::GetKeyEntry(int index) const
{
    if (index < 0 || index >= GetKeyCount())
        return nullptr;
    return &m_keys[static_cast<size_t>(index)];
}

// Hands out a writable pointer into the list, so a change made through it alters the stored entry.
KeyInfoRecord *KeyInfoList::GetScpEntry(int index)
{
    if (index < 0 || index >= GetScpCount())
        return nullptr;
    return &m_scpEntries[static_cast<size_t>(index)];
}

// Casts const away to reuse the overload above, which is right only as long as that overload does
// nothing but look up.
const KeyInfoRecord *KeyInfoList::GetScpEntry(int index) const
{
    return const_cast<KeyInfoList *>(this)->GetScpEntry(index);
}

// ---------------------------------------------------------------------------------------------
// IsdStatusRecord

void IsdStatusRecord::Clear()
{
    m_privileges.fill(0);
    m_privilegeCount = 0;
}

// Cuts what does not fit without an error. Null with a non-zero count changes nothing, while count
// 0 just sets the stored count to 0. Old bytes past the new count are not cleared, so
// m_privilegeCount decides which bytes are valid.
void IsdStatusRecord::SetPrivileges(const uint8_t *bytes, uint32_t count)
{
    const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(m_privileges.size()));
    if (bytes == nullptr && n > 0)
        return;
    if (n > 0)
        std::memcpy(m_privileges.data(), bytes, n);
    m_privilegeCount = n;
}
