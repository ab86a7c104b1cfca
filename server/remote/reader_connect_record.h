#pragma once
// The record of both reader lists and the list they share. A record has a kind byte, a name, a
// code and two further texts; each list gives them their meaning and width:
//
//   list    kind            name       code               spare       last text
//   local   1 enabled/0     < 200      connect code < 200  "0" < 100   (unused)
//   remote  reader type 1-5 < 200      connect ID < 100    "0" < 100   applet AID < 100
//
// A list holds at most 100 records in the order they were added and keeps itself in one profile
// value ("ConnectInfo" of its section): for each record the kind in decimal and the texts, each
// after the list's field separator, then "|". Texts holding the separator or "|" are refused,
// since the value would no longer read back; texts wider than their fields too.
//
// Every member function is safe to call from any thread (one lock per list).

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct ReaderConnectRecord
{
    uint8_t kind = 0;
    std::string name;
    std::string code;
    std::string spare = "0";
    std::string aid; // remote list only
};

class ReaderConnectList
{
public:
    static constexpr int kCapacity = 100;

    // Reads the profile value and rebuilds the list under the loading rules (LoadFromText).
    void Load();
    // Writes the whole list to the profile value.
    void Save() const;

    // The loading rules on a value: an empty value empties the list; a value whose last record is
    // not closed by "|" changes nothing; otherwise the records are taken in order, a record with
    // too few fields ends the loading (the records before it stay), one with an empty name or
    // code is skipped, one whose texts are wider than their fields is dropped with a log line,
    // and records past the hundredth are left out with one log line.
    void LoadFromText(const std::string &value);
    // The value Save writes.
    std::string ToText() const;

    // 0 appended and saved; 1 the list is full; 2 a text holds a separator or is too wide.
    int Add(const ReaderConnectRecord &record);
    // Removes the first record with that name, if any, and saves. Always 0.
    int Delete(const std::string &name);
    std::optional<ReaderConnectRecord> FindByName(const std::string &name) const;
    std::vector<ReaderConnectRecord> Records() const;
    int Count() const;
    // Empties the list without saving (tests and start-up).
    void Clear();

protected:
    struct Layout
    {
        const char *section;
        char separator;
        int fields;       // 4 local, 5 remote
        size_t codeWidth; // longest code text
    };
    explicit ReaderConnectList(Layout layout) : m_layout(layout) {}
    // Why a record cannot be kept: 0 it can, 2 a separator or a text too wide.
    int CheckRecord(const ReaderConnectRecord &record) const;
    bool ValidText(const std::string &text, size_t width) const;
    void SaveLocked() const;
    std::string TextLocked() const;

    const Layout m_layout;
    mutable std::mutex m_mutex;
    std::vector<ReaderConnectRecord> m_records;
};
