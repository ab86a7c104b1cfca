#include "platform/vcard/card_state.h"

#include "util/hex.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vcard {

namespace {

constexpr const char *kMagic = "QuorvaneVirtualCardState 1";

std::string Hex(const std::vector<uint8_t> &b)
{
    return b.empty() ? std::string("-") : ToHex(b);
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

std::optional<std::vector<uint8_t>> FromField(const std::string &s, size_t maxBytes)
{
    if (s == "-")
        return std::vector<uint8_t>{};
    if (s.empty() || s.size() % 2 != 0 || s.size() / 2 > maxBytes)
        return std::nullopt;
    for (char c : s)
        if (!IsHexDigit(c))
            return std::nullopt;
    return FromHex(s);
}

std::optional<uint8_t> ByteField(const std::string &s)
{
    auto b = FromField(s, 1);
    if (!b || b->size() != 1)
        return std::nullopt;
    return (*b)[0];
}

std::optional<uint32_t> NumberField(const std::string &s, size_t bytes)
{
    auto b = FromField(s, bytes);
    if (!b || b->size() != bytes)
        return std::nullopt;
    uint32_t v = 0;
    for (uint8_t x : *b)
        v = (v << 8) | x;
    return v;
}

bool AidField(const std::string &s, std::vector<uint8_t> &out, bool optional)
{
    auto b = FromField(s, 16);
    if (!b || (b->empty() ? !optional : b->size() < 5))
        return false;
    out = *b;
    return true;
}

constexpr size_t kMaxLoadFileBytes = 1 << 20;

} // namespace

std::string SerializeCardState(const CardState &s)
{
    std::ostringstream o;
    char buf[64];
    o << kMagic << "\n";
    std::snprintf(buf, sizeof buf, "CardLifeCycle %02X %02X\n", s.cardLifeCycle,
                  s.cardLifeCycleBeforeLock);
    o << buf;
    o << "IsdPrivileges " << Hex(s.isdPrivileges) << "\n";
    std::snprintf(buf, sizeof buf, "Counters %04X %06X\n", s.scp02Counter,
                  s.scp03Counter & 0xFFFFFF);
    o << buf;
    for (const CardKey &k : s.keys) {
        std::snprintf(buf, sizeof buf, "Key %02X %02X %02X ", k.id, k.version, k.type);
        o << buf << Hex(k.value);
        for (const auto &c : k.components) {
            std::snprintf(buf, sizeof buf, " %02X:", c.first);
            o << buf << Hex(c.second);
        }
        o << "\n";
    }
    for (const LoadFileEntry &f : s.loadFiles) {
        std::snprintf(buf, sizeof buf, " %02X ", f.lifeCycle);
        o << "LoadFile " << Hex(f.aid) << buf << Hex(f.sdAid) << " " << Hex(f.version) << " ";
        if (f.modules.empty())
            o << "-";
        for (size_t i = 0; i < f.modules.size(); ++i)
            o << (i ? "," : "") << ToHex(f.modules[i]);
        o << " " << Hex(f.data) << "\n";
    }
    for (const ApplicationEntry &a : s.applications) {
        std::snprintf(buf, sizeof buf, " %02X %02X ", a.lifeCycle, a.previousLifeCycle);
        o << "App " << Hex(a.aid) << buf << Hex(a.privileges) << " " << Hex(a.elfAid) << " "
          << Hex(a.moduleAid) << " " << Hex(a.sdAid) << "\n";
    }
    return o.str();
}

int ParseCardState(std::string_view text, CardState &out)
{
    CardState s;
    s.keys.clear();
    std::istringstream in{std::string(text)};
    std::string line;
    if (!std::getline(in, line) || line != kMagic)
        return 1;
    bool sawLifeCycle = false, sawCounters = false;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        std::istringstream f(line);
        std::vector<std::string> w;
        for (std::string t; f >> t;)
            w.push_back(t);
        if (w.empty())
            continue;
        const std::string &kind = w[0];
        if (kind == "CardLifeCycle" && w.size() == 3) {
            auto a = ByteField(w[1]), b = ByteField(w[2]);
            if (!a || !b)
                return 1;
            s.cardLifeCycle = *a;
            s.cardLifeCycleBeforeLock = *b;
            sawLifeCycle = true;
        } else if (kind == "IsdPrivileges" && w.size() == 2) {
            auto p = FromField(w[1], 3);
            if (!p || p->size() != 3)
                return 1;
            s.isdPrivileges = *p;
        } else if (kind == "Counters" && w.size() == 3) {
            auto a = NumberField(w[1], 2), b = NumberField(w[2], 3);
            if (!a || !b)
                return 1;
            s.scp02Counter = static_cast<uint16_t>(*a);
            s.scp03Counter = *b;
            sawCounters = true;
        } else if (kind == "Key" && w.size() >= 5) {
            CardKey k;
            auto id = ByteField(w[1]), ver = ByteField(w[2]), type = ByteField(w[3]);
            auto value = FromField(w[4], 512);
            if (!id || !ver || !type || !value)
                return 1;
            k.id = *id;
            k.version = *ver;
            k.type = *type;
            k.value = *value;
            for (size_t i = 5; i < w.size(); ++i) {
                if (w[i].size() < 4 || w[i][2] != ':')
                    return 1;
                auto ct = ByteField(w[i].substr(0, 2));
                auto cv = FromField(w[i].substr(3), 512);
                if (!ct || !cv)
                    return 1;
                k.components.emplace_back(*ct, *cv);
            }
            s.keys.push_back(std::move(k));
        } else if (kind == "LoadFile" && w.size() == 7) {
            LoadFileEntry e;
            auto lc = ByteField(w[2]);
            auto version = FromField(w[4], 2);
            auto data = FromField(w[6], kMaxLoadFileBytes);
            if (!AidField(w[1], e.aid, false) || !lc || !AidField(w[3], e.sdAid, true) ||
                !version || !data)
                return 1;
            e.lifeCycle = *lc;
            e.version = *version;
            e.data = *data;
            if (w[5] != "-") {
                std::istringstream m(w[5]);
                for (std::string aid; std::getline(m, aid, ',');) {
                    std::vector<uint8_t> bytes;
                    if (!AidField(aid, bytes, false))
                        return 1;
                    e.modules.push_back(bytes);
                }
            }
            s.loadFiles.push_back(std::move(e));
        } else if (kind == "App" && w.size() == 8) {
            ApplicationEntry a;
            auto lc = ByteField(w[2]), prev = ByteField(w[3]);
            auto priv = FromField(w[4], 3);
            if (!AidField(w[1], a.aid, false) || !lc || !prev || !priv || priv->size() != 3 ||
                !AidField(w[5], a.elfAid, true) || !AidField(w[6], a.moduleAid, true) ||
                !AidField(w[7], a.sdAid, true))
                return 1;
            a.lifeCycle = *lc;
            a.previousLifeCycle = *prev;
            a.privileges = *priv;
            s.applications.push_back(std::move(a));
        } else {
            return 1;
        }
    }
    if (!sawLifeCycle || !sawCounters || s.isdPrivileges.size() != 3)
        return 1;
    out = std::move(s);
    return 0;
}

int WriteFileAtomically(const std::string &path, std::string_view text)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target(path);
    if (target.has_parent_path())
        fs::create_directories(target.parent_path(), ec);
    std::string temp = path + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return 1;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
            return 1;
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(temp.c_str());
        return 1;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return 1;
    }
    return 0;
}

int ReadWholeFile(const std::string &path, size_t maxBytes, std::string &out)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return 1;
    std::string data;
    char buf[4096];
    while (f.read(buf, sizeof buf) || f.gcount() > 0) {
        data.append(buf, static_cast<size_t>(f.gcount()));
        if (data.size() > maxBytes)
            return 2;
    }
    if (f.bad())
        return 1;
    out = std::move(data);
    return 0;
}

} // namespace vcard
