#include "engine/status/card_status.h"

#include "engine/tlv/tlv_list.h"
#include "util/log.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {
constexpr int kMalformed = 1;
constexpr uint32_t kMinAid = 5;
constexpr uint32_t kMaxAid = 16;
constexpr uint32_t kOldFormatMinRecord = 8;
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

bool HasTag(const BerTlvEntry &entry, uint8_t tag)
{
    return entry.tagLength == 1 && entry.tag[0] == tag;
}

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
    if (outer->GetCount() == 0) {
        LogFailure(noEntry);
        return nullptr;
    }
    return outer;
}

// The failure texts of one record kind of a tag-coded answer: "<prefix>not contain the tag <tag>!!"
// and "<prefix>the tag <tag> Length(<n>) incorrect!!", tag being such as "4F (ELF AID)".
void LogMissingTag(const char *prefix, const char *tag)
{
    OutputLog("\r\n");
    OutputLog("%snot contain the tag %s!!\r\n", prefix, tag);
}

void LogTagLength(const char *prefix, const char *tag, uint32_t n)
{
    OutputLog("\r\n");
    OutputLog("%sthe tag %s Length(%u) incorrect!!\r\n", prefix, tag, n);
}

// The value of a tag a template must hold, with a length from minLength to maxLength (set in n);
// null after logging what is wrong.
const uint8_t *RequiredValue(const BerTlvList &list, const uint8_t *tag, int tagLength,
                             const char *prefix, const char *name, uint32_t minLength,
                             uint32_t maxLength, uint32_t &n)
{
    const uint8_t *value = list.FindValueByTag(tag, tagLength, &n);
    if (value == nullptr) {
        LogMissingTag(prefix, name);
        return nullptr;
    }
    if (n < minLength || n > maxLength) {
        LogTagLength(prefix, name, n);
        return nullptr;
    }
    return value;
}

// An AID a template may leave out (a one-byte tag): copied when present; its absence is logged
// and passed over. false after logging when it is longer than the room for it.
template <size_t N>
bool ReadOptionalAid(const BerTlvList &list, const uint8_t *tag, const char *prefix,
                     const char *name, std::array<uint8_t, N> &to, uint32_t &toLength)
{
    uint32_t n = 0;
    const uint8_t *aid = list.FindValueByTag(tag, 1, &n);
    if (aid == nullptr) {
        LogMissingTag(prefix, name);
        return true;
    }
    if (n > to.size()) {
        LogTagLength(prefix, name, n);
        return false;
    }
    CopyAid(to, toLength, aid, n);
    return true;
}

// The records of an older-format answer, each starting with AID length (5 to 16), AID, life cycle
// and privileges byte. complete(record, pos, aidLength, next) reads the rest of the record at pos,
// with next set to pos + aidLength + 3, moves next to the following record and returns 0 or
// kMalformed. Records are appended until the answer or the capacity ends.
template <typename Record, typename Complete>
int ParseOldRecords(const uint8_t *data, uint32_t length, std::vector<Record> &records,
                    int capacity, Complete complete)
{
    uint32_t pos = 0;
    while (length - pos >= kOldFormatMinRecord) {
        if (static_cast<int>(records.size()) >= capacity)
            return 0;
        const uint32_t aidLength = data[pos];
        if (aidLength > length - pos - 3 || !IsAidLength(aidLength))
            return kMalformed;
        Record record;
        CopyAid(record.aid, record.aidLength, data + pos + 1, aidLength);
        record.lifeCycleState = data[pos + 1 + aidLength];
        uint32_t next = pos + aidLength + 3;
        if (complete(record, pos, aidLength, next) != 0)
            return kMalformed;
        records.push_back(std::move(record));
        pos = next;
    }
    return pos == length ? 0 : kMalformed;
}

// The failure texts of one record kind of a tag-coded answer.
struct TagFormatTexts
{
    const char *answerFailure;   // the answer is not BER-TLV
    const char *noEntry;         // the answer holds no object
    const char *templateFailure; // an E3 template is not BER-TLV
    const char *prefix;          // of the field failures (LogMissingTag)
    const char *aidName;         // of the record's AID, tag 4F
};

// The E3 templates of a tag-coded answer: each is parsed, its 4F AID (5 to 16 bytes) copied into
// a new record and complete(inner, record) reads the rest (0 or kMalformed). Records are appended
// until the answer or the capacity ends.
template <typename Record, typename Complete>
int ParseTagRecords(const uint8_t *data, uint32_t length, const TagFormatTexts &texts,
                    std::vector<Record> &records, int capacity, Complete complete)
{
    auto outer = ParseAnswer(data, length, texts.answerFailure, texts.noEntry);
    if (!outer)
        return kMalformed;
    for (int i = 0; i < outer->GetCount(); ++i) {
        const BerTlvEntry &entry = *outer->GetEntry(i);
        if (!HasTag(entry, kTagE3[0]))
            continue;
        if (static_cast<int>(records.size()) >= capacity)
            return 0;
        auto inner = ParseTemplate(entry, texts.templateFailure);
        if (!inner)
            return kMalformed;

        Record record;
        uint32_t n = 0;
        const uint8_t *aid =
            RequiredValue(*inner, kTag4F, 1, texts.prefix, texts.aidName, kMinAid, kMaxAid, n);
        if (aid == nullptr)
            return kMalformed;
        CopyAid(record.aid, record.aidLength, aid, n);
        if (complete(*inner, record) != 0)
            return kMalformed;
        records.push_back(std::move(record));
    }
    return 0;
}

// The life cycle state of a template (9F70, at least one byte); false after logging.
bool ReadLifeCycle(const BerTlvList &list, const char *prefix, uint32_t &state)
{
    uint32_t n = 0;
    const uint8_t *value =
        RequiredValue(list, kTag9F70, 2, prefix, "9F70 (Life Cycle State)", 1, UINT32_MAX, n);
    if (value == nullptr)
        return false;
    state = value[0];
    return true;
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

int ElfStatusTable::Parse(uint32_t format, const uint8_t *data, uint32_t length, uint8_t p1)
{
    if (data == nullptr && length > 0)
        return kMalformed;
    if (format == kGetStatusTagFormat)
        return ParseTagFormat(data, length);
    return ParseOldFormat(data, length, p1);
}

int ElfStatusTable::ParseOldFormat(const uint8_t *data, uint32_t length, uint8_t p1)
{
    // The privileges byte that follows the life cycle is not kept for load files; an answer to
    // P1 10 goes on with the modules.
    auto readModules = [&](ElfStatusRecord &record, uint32_t, uint32_t, uint32_t &next) {
        if (p1 != kLoadFilesAndModules)
            return 0;
        if (next >= length)
            return kMalformed;
        const uint32_t moduleCount = data[next++];
        for (uint32_t i = 0; i < moduleCount; ++i) {
            if (next >= length)
                return kMalformed;
            const uint32_t moduleLength = data[next];
            if (moduleLength > length - next - 1 || moduleLength > 100)
                return kMalformed;
            if (record.modules.size() < static_cast<size_t>(kMaxModules)) {
                ElfModuleEntry module;
                CopyAid(module.aid, module.aidLength, data + next + 1, moduleLength);
                record.modules.push_back(module);
            }
            next += moduleLength + 1;
        }
        return 0;
    };
    return ParseOldRecords(data, length, m_records, kCapacity, readModules);
}

int ElfStatusTable::ParseTagFormat(const uint8_t *data, uint32_t length)
{
    static constexpr TagFormatTexts kTexts{
        "Parse Executable Load File Data fail!!\r\n",
        "Executable Load File Data TLV format incorrect!!\r\n",
        "Parse Executable Load File TLV data fail!!\r\n",
        "Executable Load File TLV data incorrect,",
        "4F (ELF AID)",
    };
    return ParseTagRecords(
        data, length, kTexts, m_records, kCapacity,
        [](const BerTlvList &inner, ElfStatusRecord &record) {
            if (!ReadOptionalAid(inner, kTagCC, kTexts.prefix,
                                 "CC (Associated Security Domain AID)", record.sdAid,
                                 record.sdAidLength))
                return kMalformed;
            if (!ReadLifeCycle(inner, kTexts.prefix, record.lifeCycleState))
                return kMalformed;
            for (int k = 0; k < inner.GetCount(); ++k) {
                const BerTlvEntry &module = *inner.GetEntry(k);
                if (!HasTag(module, kTag84[0]))
                    continue;
                ElfModuleEntry moduleEntry;
                if (module.valueLength > moduleEntry.aid.size()) {
                    LogTagLength(kTexts.prefix, "84 (Executable Module AID)", module.valueLength);
                    return kMalformed;
                }
                if (record.modules.size() >= static_cast<size_t>(kMaxModules))
                    continue;
                CopyAid(moduleEntry.aid, moduleEntry.aidLength, module.value, module.valueLength);
                record.modules.push_back(moduleEntry);
            }
            return 0;
        });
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

int AppStatusTable::ParseOldFormat(const uint8_t *data, uint32_t length)
{
    return ParseOldRecords(
        data, length, m_records, kCapacity,
        [&](AppStatusRecord &record, uint32_t pos, uint32_t aidLength, uint32_t &) {
            record.privileges[0] = data[pos + 2 + aidLength];
            record.privilegesLength = 1;
            record.isSecurityDomain = (record.privileges[0] & 0x80) ? 1 : 0;
            return 0;
        });
}

int AppStatusTable::ParseTagFormat(const uint8_t *data, uint32_t length)
{
    static constexpr TagFormatTexts kTexts{
        "Parse Application Data fail!!\r\n",
        "Application Data TLV format incorrect!!\r\n",
        "Parse Application TLV Data fail!!\r\n",
        "Application TLV Data incorrect,",
        "4F (Application AID)",
    };
    auto readRest = [](const BerTlvList &inner, AppStatusRecord &record) {
        if (!ReadLifeCycle(inner, kTexts.prefix, record.lifeCycleState))
            return kMalformed;
        if (!ReadOptionalAid(inner, kTagC4, kTexts.prefix,
                             "C4 (Application's Executable Load File AID)", record.elfAid,
                             record.elfAidLength))
            return kMalformed;
        uint32_t n = 0;
        const uint8_t *privileges =
            RequiredValue(inner, kTagC5, 1, kTexts.prefix, "C5 (Application's Privileges)", 1,
                          static_cast<uint32_t>(record.privileges.size()), n);
        if (privileges == nullptr)
            return kMalformed;
        CopyAid(record.privileges, record.privilegesLength, privileges, n);
        record.isSecurityDomain = (record.privileges[0] & 0x80) ? 1 : 0;
        if (!ReadOptionalAid(inner, kTagCC, kTexts.prefix, "CC (Associated Security Domain AID)",
                             record.sdAid, record.sdAidLength))
            return kMalformed;
        return 0;
    };
    return ParseTagRecords(data, length, kTexts, m_records, kCapacity, readRest);
}

// ---------------------------------------------------------------------------------------------
// KeyInfoList

int KeyInfoList::ParseKeyInfo(const uint8_t *data, uint32_t length)
{
    if (length > 0x7FFFFFFFu)
        return 1;
    auto outer = std::make_unique<BerTlvList>();
    if (!ParsedEnough(outer->Parse(data, static_cast<int>(length))))
        return 1;
    auto inner = std::make_unique<BerTlvList>();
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

int KeyInfoList::ParseScpInfo(const uint8_t *value, uint32_t length)
{
    if (value == nullptr || length < 9)
        return 1;
    if (GetScpCount() >= kMaxScpEntries)
        return 0;
    m_scpEntries.push_back(KeyInfoRecord{value[length - 2], value[length - 1], 0});
    return 0;
}

int KeyInfoList::SetCardData(const uint8_t *bytes, uint32_t length)
{
    if (length > kMaxCardData || (bytes == nullptr && length > 0))
        return 1;
    if (length > 0)
        std::memcpy(m_cardData.data(), bytes, length);
    m_cardDataLength = length;
    return 0;
}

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

KeyInfoRecord *KeyInfoList::GetScpEntry(int index)
{
    if (index < 0 || index >= GetScpCount())
        return nullptr;
    return &m_scpEntries[static_cast<size_t>(index)];
}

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

void IsdStatusRecord::SetPrivileges(const uint8_t *bytes, uint32_t count)
{
    const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(m_privileges.size()));
    if (bytes == nullptr && n > 0)
        return;
    if (n > 0)
        std::memcpy(m_privileges.data(), bytes, n);
    m_privilegeCount = n;
}
