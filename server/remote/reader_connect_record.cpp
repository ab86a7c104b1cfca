/*
 * Keeps an ordered set of records in memory and turns it into one profile string and back. Loading
 * cuts the string at "|" and each piece at the layout's separator; Add and Delete change the
 * vector and then write the whole string again. Public methods take the mutex themselves or
 * through the method they call, while those ending in Locked expect it to be held, because
 * std::mutex cannot be locked twice by one thread. The layout's field count decides whether the
 * fifth text is checked, written and read.
 */
#include "server/remote/reader_connect_record.h"

#include "platform/profile/app_profile.h"
#include "util/log.h"

#include <QSettings>
#include <QString>

namespace {

constexpr size_t kNameWidth = 199;
constexpr size_t kTextWidth = 99;

// Empty pieces are kept, so field positions never shift: "1%%x" gives "1", "" and "x". An empty
// text gives one empty piece.
std::vector<std::string> Split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// The decimal value of the leading digits, as a byte (the stored kind is always 0..255).
uint8_t KindOf(const std::string &field)
{
    unsigned value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9')
            break;
        // The mask stops long digit runs from growing without changing the low byte that is
        // returned: "258" gives 2. A field without leading digits gives 0.
        value = (value * 10 + unsigned(c - '0')) & 0xFFFFu;
    }
    return uint8_t(value);
}

QString Key(const char *section)
{
    return QString::fromLatin1(section) + QStringLiteral("/ConnectInfo");
}

} // namespace

bool ReaderConnectList::ValidText(const std::string &text, size_t width) const
{
    return text.size() <= width && text.find(m_layout.separator) == std::string::npos &&
           text.find('|') == std::string::npos;
}

int ReaderConnectList::CheckRecord(const ReaderConnectRecord &r) const
{
    // The last text is checked only in the five-field layout, the only one that writes it.
    const bool remote = m_layout.fields == 5;
    const bool ok = ValidText(r.name, kNameWidth) && ValidText(r.code, m_layout.codeWidth) &&
                    ValidText(r.spare, kTextWidth) && (!remote || ValidText(r.aid, kTextWidth));
    return ok ? 0 : 2;
}

void ReaderConnectList::Load()
{
    const auto settings = profile::Open();
    LoadFromText(settings->value(Key(m_layout.section)).toString().toStdString());
}

void ReaderConnectList::Save() const
{
    std::lock_guard lock(m_mutex);
    SaveLocked();
}

void ReaderConnectList::SaveLocked() const
{
    const auto settings = profile::Open();
    settings->setValue(Key(m_layout.section), QString::fromStdString(TextLocked()));
    settings->sync();
}

std::string ReaderConnectList::ToText() const
{
    std::lock_guard lock(m_mutex);
    return TextLocked();
}

std::string ReaderConnectList::TextLocked() const
{
    std::string text;
    const std::string sep(1, m_layout.separator);
    for (const ReaderConnectRecord &r : m_records) {
        // With separator '%', kind 1, name "Desk", code "1234" and spare "0" become
        // "1%Desk%1234%0|".
        text += std::to_string(r.kind) + sep + r.name + sep + r.code + sep + r.spare;
        if (m_layout.fields == 5)
            text += sep + r.aid;
        text += '|';
    }
    return text;
}

void ReaderConnectList::LoadFromText(const std::string &value)
{
    std::lock_guard lock(m_mutex);
    if (value.empty()) {
        m_records.clear();
        return;
    }
    if (value.back() != '|')
        return;
    // The closing "|" is cut off first; otherwise Split would return one more, empty record at the
    // end.
    std::vector<std::string> texts = Split(value.substr(0, value.size() - 1), '|');
    m_records.clear();
    for (const std::string &text : texts) {
        const std::vector<std::string> fields = Split(text, m_layout.separator);
        if (fields.size() < size_t(m_layout.fields))
            break;
        ReaderConnectRecord r;
        r.kind = KindOf(fields[0]);
        r.name = fields[1];
        r.code = fields[2];
        if (r.name.empty() || r.code.empty())
            continue;
        r.spare = fields[3];
        if (m_layout.fields == 5)
            r.aid = fields[4];
        if (CheckRecord(r) != 0) {
            OutputLog("%s: a stored record wider than its fields is left out\r\n",
                      m_layout.section);
            continue;
        }
        // Checked after the skips above, so a record that was left out does not use up one of the
        // places.
        if (m_records.size() == size_t(kCapacity)) {
            OutputLog("%s: only the first %d stored records are read\r\n", m_layout.section,
                      kCapacity);
            break;
        }
        m_records.push_back(std::move(r));
    }
}

int ReaderConnectList::Add(const ReaderConnectRecord &record)
{
    std::lock_guard lock(m_mutex);
    // Fullness is tested before the texts, so a full list answers 1 even for a record that
    // CheckRecord would refuse.
    if (m_records.size() >= size_t(kCapacity))
        return 1;
    if (const int rc = CheckRecord(record); rc != 0)
        return rc;
    m_records.push_back(record);
    // The four-field value has no place for this text; clearing it keeps the record in memory
    // equal to what a reload would give.
    if (m_layout.fields == 4)
        m_records.back().aid.clear();
    SaveLocked();
    return 0;
}

int ReaderConnectList::Delete(const std::string &name)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        if (it->name == name) {
            // erase invalidates the iterator, so the loop must end here. When no name matches,
            // nothing is written.
            m_records.erase(it);
            SaveLocked();
            break;
        }
    }
    return 0;
}

std::optional<ReaderConnectRecord> ReaderConnectList::FindByName(const std::string &name) const
{
    std::lock_guard lock(m_mutex);
    for (const ReaderConnectRecord &r : m_records)
        if (r.name == name)
            return r;
    return std::nullopt;
}

std::vector<ReaderConnectRecord> ReaderConnectList::Records() const
{
    std::lock_guard lock(m_mutex);
    return m_records;
}

int ReaderConnectList::Count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_records.size());
}

void ReaderConnectList::Clear()
{
    std::lock_guard lock(m_mutex);
    m_records.clear();
}
