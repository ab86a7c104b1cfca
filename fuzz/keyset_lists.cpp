// Fuzz target: any text as the stored record lists of SysConfig.ini — the DES and AES key-set
// lists (KeySetInfo) and the security-domain list (SDInfo). The lists are parsed directly, a list
// that parses must serialise and parse back the same, and the same text stored in a temporary
// SysConfig.ini goes through the stores' load and change paths, whose writes must read back.
#include "engine/keysets/aes_keyset_store.h"
#include "engine/keysets/keyset_store.h"
#include "engine/settings/card_manager_config.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

volatile uint32_t g_sink;

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool SameRecord(const KeySetRecord &a, const KeySetRecord &b)
{
    if (a.Name() != b.Name() || a.Version() != b.Version() || a.GetRule() != b.GetRule())
        return false;
    std::string x;
    std::string y;
    if (a.GetRule() == KeySetRecord::kDisperseRule) {
        a.GetMainKeyHex(x);
        b.GetMainKeyHex(y);
        return x == y && a.GetDisperseMode() == b.GetDisperseMode();
    }
    a.GetEncHex(x);
    b.GetEncHex(y);
    if (x != y)
        return false;
    a.GetMacHex(x);
    b.GetMacHex(y);
    if (x != y)
        return false;
    a.GetDekHex(x);
    b.GetDekHex(y);
    return x == y;
}

bool SameRecord(const AESKeySetRecord &a, const AESKeySetRecord &b)
{
    std::string x[3];
    std::string y[3];
    a.GetEncHex(x[0]);
    a.GetMacHex(x[1]);
    a.GetDekHex(x[2]);
    b.GetEncHex(y[0]);
    b.GetMacHex(y[1]);
    b.GetDekHex(y[2]);
    return a.Name() == b.Name() && a.Version() == b.Version() &&
           a.GetKeyLength() == b.GetKeyLength() && x[0] == y[0] && x[1] == y[1] && x[2] == y[2];
}

void ParseDes(const std::string &text)
{
    auto records = std::make_unique<KeySetStore::RecordArray>();
    int count = -1;
    if (KeySetStore::Parse(text, *records, count) != 0)
        return;
    Check(count >= 1 && count <= KeySetStore::kMaxKeySets);
    uint32_t sum = 0;
    std::string name;
    for (int i = 0; i < count; ++i) {
        const KeySetRecord &r = (*records)[static_cast<size_t>(i)];
        // Every record the parser accepts is one the store can write again.
        Check(r.IsStorable());
        r.GetRuleName(name);
        r.GetDisperseModeName(name);
        const uint8_t *keys[] = {r.GetMainKey(), r.GetEncKey(), r.GetMacKey(), r.GetDekKey()};
        for (const uint8_t *k : keys)
            sum += k[0] + k[KeySetRecord::kKeyLength - 1];
        KeySetRecord copy;
        Check(copy.Assign(r) == 0);
    }
    g_sink = sum;

    std::string stored;
    Check(KeySetStore::Serialize(*records, count, stored) == 0);
    auto again = std::make_unique<KeySetStore::RecordArray>();
    int againCount = 0;
    Check(KeySetStore::Parse(stored, *again, againCount) == 0);
    Check(againCount == count);
    for (int i = 0; i < count; ++i)
        Check(SameRecord((*records)[static_cast<size_t>(i)], (*again)[static_cast<size_t>(i)]));
}

void ParseAes(const std::string &text)
{
    auto records = std::make_unique<AESKeySetStore::RecordArray>();
    int count = -1;
    if (AESKeySetStore::Parse(text, *records, count) != 0)
        return;
    Check(count >= 1 && count <= AESKeySetStore::kMaxKeySets);
    bool allStorable = true;
    uint32_t sum = 0;
    for (int i = 0; i < count; ++i) {
        const AESKeySetRecord &r = (*records)[static_cast<size_t>(i)];
        allStorable = allStorable && r.IsStorable();
        sum += static_cast<uint32_t>(r.GetVersionValue());
        const uint32_t length = r.GetKeyLength();
        if (length > 0 && length <= AESKeySetRecord::kMaxKeyLength)
            sum +=
                r.GetEncKey()[length - 1] + r.GetMacKey()[length - 1] + r.GetDekKey()[length - 1];
        AESKeySetRecord copy;
        copy.Assign(r);
    }
    g_sink = sum;

    std::string stored;
    const int code = AESKeySetStore::Serialize(*records, count, stored);
    // A record of a length other than 16, 24 or 32 bytes is read but never written.
    Check((code == 0) == allStorable);
    if (code != 0)
        return;
    auto again = std::make_unique<AESKeySetStore::RecordArray>();
    int againCount = 0;
    Check(AESKeySetStore::Parse(stored, *again, againCount) == 0);
    Check(againCount == count);
    for (int i = 0; i < count; ++i)
        Check(SameRecord((*records)[static_cast<size_t>(i)], (*again)[static_cast<size_t>(i)]));
}

// The text as one INI value: a line break would end it, so those become blanks.
std::string AsValue(const std::string &text)
{
    std::string value = text;
    for (char &c : value) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return value;
}

bool WriteSysConfig(const std::string &path, const std::string &value)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const char *sections[] = {
        "[KeySet]\nKeySetInfo=", "\n[AESKeySet]\nKeySetInfo=", "\n[CardManager]\nSDInfo="};
    for (const char *head : sections) {
        std::fputs(head, file);
        std::fwrite(value.data(), 1, value.size(), file);
    }
    std::fputs("\n", file);
    std::fclose(file);
    return true;
}

void StoreDes(const std::string &path)
{
    KeySetStore store(path);
    store.Load();
    store.GetFirst();
    store.FindByName("ISD");

    KeySetRecord record;
    record.SetName("FuzzSet");
    record.SetVersion("20");
    record.SetRule(KeySetRecord::kDisperseRule);
    record.SetMainKeyHex("404142434445464748494A4B4C4D4E4F");
    if (store.Add(record) == KeySetStore::kOk)
        Check(store.FindByName("FuzzSet") != nullptr);
    record.SetVersion("21");
    if (store.Modify(record) == KeySetStore::kOk) {
        const KeySetRecord *found = store.FindByName("FuzzSet");
        Check(found != nullptr && found->Version() == "21");
    }
    if (store.Delete("FuzzSet") == KeySetStore::kOk && store.Load() == 0)
        Check(store.FindByName("FuzzSet") == nullptr);
}

void StoreAes(const std::string &path)
{
    AESKeySetStore store(path);
    store.Load();
    store.GetFirst();
    store.FindByName("ISD");

    AESKeySetRecord record;
    record.SetName("FuzzSet");
    record.SetVersion("30");
    const std::string key = "404142434445464748494A4B4C4D4E4F";
    record.SetEncHex(key);
    record.SetMacHex(key);
    record.SetDekHex(key);
    if (store.Add(record) == AESKeySetStore::kOk)
        Check(store.FindByName("FuzzSet") != nullptr);
    if (store.Delete("FuzzSet") == AESKeySetStore::kOk && store.Load() == 0)
        Check(store.FindByName("FuzzSet") == nullptr);
}

void StoreDomains(const std::string &path)
{
    CardManagerConfig config(path);
    std::map<std::string, std::string> domains;
    const int count = config.LoadSDInfo(domains);
    // A record without a hyphen gives 0, the records before it being in the map already.
    Check(count >= 0 && (count == 0 || domains.size() <= static_cast<size_t>(count)));

    if (config.AddSDInfo("FuzzSD", "A0000000030000FF") == CardManagerConfig::kOk) {
        domains.clear();
        Check(config.LoadSDInfo(domains) > 0 && domains["FuzzSD"] == "A0000000030000FF");
    }
    if (config.ModifySDInfo("FuzzSD", "A0000000030000FE") == CardManagerConfig::kOk) {
        domains.clear();
        Check(config.LoadSDInfo(domains) > 0 && domains["FuzzSD"] == "A0000000030000FE");
    }
    if (config.DeleteSDInfo("FuzzSD") == CardManagerConfig::kOk) {
        domains.clear();
        config.LoadSDInfo(domains);
        Check(domains.count("FuzzSD") == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Beyond what a stored list may hold, so the read limit is crossed too (and the parsers see
    // 101 AES records, which no stored list has room for).
    if (size > 16384)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    ParseDes(text);
    ParseAes(text);

    // $TMPDIR when set (a memory file system keeps the stores' synced writes fast), else /tmp.
    static const std::string path = [] {
        const char *folder = std::getenv("TMPDIR");
        return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
               "/quorvane-fuzz-keyset-" + std::to_string(getpid()) + ".ini";
    }();
    if (!WriteSysConfig(path, AsValue(text)))
        return 0;
    StoreDes(path);
    StoreAes(path);
    StoreDomains(path);
    std::remove(path.c_str());
    return 0;
}
