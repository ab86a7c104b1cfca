/*
 * Turns a card's persistent state into line-based text and back, and keeps that text in one file.
 * SerializeCardState and ParseCardState must agree field by field, because the text is both the
 * stored form and the undo copy: CardStateFile holds the last good text in m_written and parses it
 * again when a write fails. Attach comes first and settles whether there is a path at all; after
 * that each Commit writes the whole state anew through Write. Without a path Commit does nothing
 * and reports success, so the card goes on in memory. A newer notice replaces one not yet taken.
 */
#include "platform/vcard/card_state.h"

#include "util/clock.h"
#include "util/hex.h"
#include "util/secure.h"
#include "util/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <utility>

#include <sys/stat.h>

namespace vcard {

namespace {

// The parser compares the first line with this whole text, so changing the name or the number
// makes it refuse every file stored before.
constexpr const char *kMagic = "QuorvaneVirtualCardState 1";

// An empty field is written as "-" because the parser splits lines at blanks: a field of no
// characters would shift the ones after it and change the word count.
std::string Hex(const std::vector<uint8_t> &b)
{
    return b.empty() ? std::string("-") : ToHex(b);
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Reads what Hex wrote: "-" gives an empty vector, while an empty string, an odd digit count, a
// non-hex character or more than maxBytes gives nullopt. Callers that need an exact size must
// check it themselves.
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
    // "-" passes FromField as an empty vector, so the size must be tested before the first byte is
    // taken.
    if (!b || b->size() != 1)
        return std::nullopt;
    return (*b)[0];
}

// Wants exactly the given number of bytes, highest first: "0102" with bytes 2 gives 0x0102, but
// "102" and "000102" are refused. The result holds at most 4 bytes.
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

// Accepts an AID of 5 to 16 bytes, or "-" where optional is set. out is written only on success.
bool AidField(const std::string &s, std::vector<uint8_t> &out, bool optional)
{
    auto b = FromField(s, 16);
    if (!b || (b->empty() ? !optional : b->size() < 5))
        return false;
    out = *b;
    return true;
}

// Limits the bytes, not the digits: 1,048,576 bytes take 2,097,152 characters in the file, well
// within kMaxFileBytes.
constexpr size_t kMaxLoadFileBytes = 1 << 20;

// Returns the parser's failure code, so that a caller can set the reason and leave in one
// statement; why may be null.
int Malformed(std::string *why, std::string text)
{
    if (why != nullptr)
        *why = std::move(text);
    return 1;
}

} // namespace

// Writes the fixed records first, then one line for each key, load file and application in vector
// order, which the parser keeps. A new field needs a matching word count and limit in
// ParseCardState, or Commit could no longer undo from its own text.
std::string SerializeCardState(const CardState &s)
{
    std::ostringstream o;
    char buf[64];
    o << kMagic << "\n";
    std::snprintf(buf, sizeof buf, "CardLifeCycle %02X %02X\n", s.cardLifeCycle,
                  s.cardLifeCycleBeforeLock);
    o << buf;
    o << "IsdPrivileges " << Hex(s.isdPrivileges) << "\n";
    // The mask keeps the SCP03 counter at six digits, as the parser takes exactly 3 bytes for it.
    std::snprintf(buf, sizeof buf, "Counters %04X %06X\n", s.scp02Counter,
                  s.scp03Counter & 0xFFFFFF);
    o << buf;
    for (const CardKey &k : s.keys) {
        std::snprintf(buf, sizeof buf, "Key %02X %02X %02X ", k.id, k.version, k.type);
        o << buf << Hex(k.value);
        // Components follow as further words such as "A0:010001"; the colon in third place is what
        // the parser splits at.
        for (const auto &c : k.components) {
            std::snprintf(buf, sizeof buf, " %02X:", c.first);
            o << buf << Hex(c.second);
        }
        o << "\n";
    }
    for (const LoadFileEntry &f : s.loadFiles) {
        std::snprintf(buf, sizeof buf, " %02X ", f.lifeCycle);
        o << "LoadFile " << Hex(f.aid) << buf << Hex(f.sdAid) << " " << Hex(f.version) << " ";
        // The modules are joined by commas into a single word, with "-" for none, so the line has
        // seven words however many applets there are.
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

// Fills a local state and moves it to out only at the very end, so a refusal halfway through the
// text leaves the caller's state whole.
int ParseCardState(std::string_view text, CardState &out, std::string *why)
{
    CardState s;
    s.keys.clear();
    std::istringstream in{std::string(text)};
    std::string line;
    // A line read without its end; CR LF ends read as LF ends.
    auto next = [&] {
        if (!std::getline(in, line))
            return false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    };
    if (!next() || line != kMagic)
        return Malformed(why, std::string("it does not begin with \"") + kMagic + "\"");
    // The defaults of CardState look like real values, so these flags are needed to notice missing
    // lines. The privileges start empty, and their size shows the same.
    bool sawLifeCycle = false, sawCounters = false;
    size_t number = 1;
    while (next()) {
        // Counted before blank lines are skipped, so the number in the message is the line's place
        // in the file, with the magic line as 1.
        ++number;
        if (line.empty())
            continue;
        std::istringstream f(line);
        std::vector<std::string> w;
        for (std::string t; f >> t;)
            w.push_back(t);
        if (w.empty())
            continue;
        // The kind is matched together with its word count, so a known record with a word too few
        // or too many ends in the final refusal. A repeated single record overrides the earlier
        // one; keys, load files and applications add up.
        const std::string &kind = w[0];
        if (kind == "CardLifeCycle" && w.size() == 3) {
            auto a = ByteField(w[1]), b = ByteField(w[2]);
            if (!a || !b)
                return Malformed(why, "line " + std::to_string(number) + " is not valid");
            s.cardLifeCycle = *a;
            s.cardLifeCycleBeforeLock = *b;
            sawLifeCycle = true;
        } else if (kind == "IsdPrivileges" && w.size() == 2) {
            auto p = FromField(w[1], 3);
            if (!p || p->size() != 3)
                return Malformed(why, "line " + std::to_string(number) + " is not valid");
            s.isdPrivileges = *p;
        } else if (kind == "Counters" && w.size() == 3) {
            auto a = NumberField(w[1], 2), b = NumberField(w[2], 3);
            if (!a || !b)
                return Malformed(why, "line " + std::to_string(number) + " is not valid");
            s.scp02Counter = static_cast<uint16_t>(*a);
            s.scp03Counter = *b;
            sawCounters = true;
        } else if (kind == "Key" && w.size() >= 5) {
            CardKey k;
            auto id = ByteField(w[1]), ver = ByteField(w[2]), type = ByteField(w[3]);
            auto value = FromField(w[4], 512);
            if (!id || !ver || !type || !value)
                return Malformed(why, "line " + std::to_string(number) + " is not valid");
            k.id = *id;
            k.version = *ver;
            k.type = *type;
            k.value = *value;
            for (size_t i = 5; i < w.size(); ++i) {
                // The shortest component is four characters, such as "A1:-". The size test comes
                // first, so that reading the third character stays within the word.
                if (w[i].size() < 4 || w[i][2] != ':')
                    return Malformed(why, "line " + std::to_string(number) + " is not valid");
                auto ct = ByteField(w[i].substr(0, 2));
                auto cv = FromField(w[i].substr(3), 512);
                if (!ct || !cv)
                    return Malformed(why, "line " + std::to_string(number) + " is not valid");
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
                return Malformed(why, "line " + std::to_string(number) + " is not valid");
            e.lifeCycle = *lc;
            e.version = *version;
            e.data = *data;
            if (w[5] != "-") {
                std::istringstream m(w[5]);
                // Splits at commas; an empty piece, as in two commas side by side, is refused by
                // AidField.
                for (std::string aid; std::getline(m, aid, ',');) {
                    std::vector<uint8_t> bytes;
                    if (!AidField(aid, bytes, false))
                        return Malformed(why, "line " + std::to_string(number) + " is not valid");
                    e.modules.push_back(bytes);
                }
            }
            s.loadFiles.push_back(std::move(e));
        } else if (kind == "App" && w.size() == 8) {
            ApplicationEntry a;
            auto lc = ByteField(w[2]), prev = ByteField(w[3]);
            auto priv = FromField(w[4], 3);
            // Only the application's own AID must be present; the load file, module and security
            // domain AIDs may be "-". The privileges must be 3 bytes.
            if (!AidField(w[1], a.aid, false) || !lc || !prev || !priv || priv->size() != 3 ||
                !AidField(w[5], a.elfAid, true) || !AidField(w[6], a.moduleAid, true) ||
                !AidField(w[7], a.sdAid, true))
                return Malformed(why, "line " + std::to_string(number) + " is not valid");
            a.lifeCycle = *lc;
            a.previousLifeCycle = *prev;
            a.privileges = *priv;
            s.applications.push_back(std::move(a));
        } else {
            return Malformed(why, "line " + std::to_string(number) + " is not valid");
        }
    }
    if (!sawLifeCycle || !sawCounters || s.isdPrivileges.size() != 3)
        return Malformed(why, "it ends before the card's life cycle, counters and privileges");
    out = std::move(s);
    return 0;
}

namespace {

std::string ErrorText(int error)
{
    return std::strerror(error);
}

// path.damaged-YYYYMMDD-HHMMSS of the local time, with -2, -3, ... when that name is taken.
std::string AsideName(const std::string &path)
{
    const LocalTime t = GetLocalTime();
    char stamp[32];
    // The modulos bound the width of each number: the stamp is at most 24 characters and fits the
    // buffer with its terminator.
    std::snprintf(stamp, sizeof stamp, ".damaged-%04u%02u%02u-%02u%02u%02u", t.year % 10000,
                  t.month % 100, t.day % 100, t.hour % 100, t.minute % 100, t.second % 100);
    const std::string base = path + stamp;
    std::string name = base;
    for (int n = 2; n < 1000; ++n) {
        struct stat st
        {
        };
        // lstat does not follow links, so a symbolic link that leads nowhere still counts as a
        // taken name.
        if (::lstat(name.c_str(), &st) != 0)
            break;
        name = base + "-" + std::to_string(n);
    }
    return name;
}

} // namespace

CardStateFile::~CardStateFile()
{
    if (!m_written.empty())
        SecureWipe(m_written.data(), m_written.size());
}

// Clearing the path is what detaches: IsAttached turns false and later commits succeed without
// touching the disk.
int CardStateFile::Detach(const std::string &notice)
{
    m_path.clear();
    m_notice = notice;
    return kInMemory;
}

// Replaces the whole file or returns an errno value. With m_failAfter at 2, two calls go through
// and count it down to 0, where it stays and each further call gives ENOSPC; a negative value
// never counts. m_written is left to the callers, who update it only after a 0.
int CardStateFile::Write(std::string_view text)
{
    int error = 0;
    if (m_failAfter == 0)
        error = ENOSPC;
    else
        error = ReplaceFileAtomically(m_path, text);
    if (m_failAfter > 0)
        --m_failAfter;
    m_lastError = error;
    return error;
}

int CardStateFile::Attach(const std::string &path, CardState &state)
{
    const std::string told = "The virtual card's state " + path;
    std::string text;
    // Three results go on from here: 0, too large, and missing. Any other error, such as a denied
    // permission, says nothing about the content, so the file is neither moved nor replaced.
    const int read = ReadWholeFile(path, kMaxFileBytes, text);
    const bool missing = read == ENOENT || read == ENOTDIR;
    if (read != 0 && read != EFBIG && !missing) {
        return Detach(told + " cannot be read (" + ErrorText(read) +
                      "): it was left as it is and the card's changes stay in memory");
    }
    std::string why;
    if (read == 0) {
        CardState loaded;
        if (ParseCardState(text, loaded, &why) == 0) {
            state = std::move(loaded);
            m_path = path;
            // The text just read becomes the undo copy for the first Commit that fails.
            m_written = std::move(text);
            return kAttached;
        }
    } else if (read == EFBIG) {
        why = "it is larger than " + std::to_string(kMaxFileBytes >> 20) + " MB";
    }

    std::string aside;
    if (!missing) {
        aside = AsideName(path);
        // The rename must come before the fresh state is written, since Write would replace the
        // old file under the same name.
        if (::rename(path.c_str(), aside.c_str()) != 0) {
            return Detach(told + " could not be read (" + why + ") nor kept aside as " + aside +
                          " (" + ErrorText(errno) +
                          "): it was left as it is and the card's changes stay in memory");
        }
    }
    // Write takes its target from m_path, so the path is set before the outcome is known; Detach
    // clears it again on failure.
    m_path = path;
    std::string fresh = SerializeCardState(state);
    if (int error = Write(fresh); error != 0) {
        const std::string kept = aside.empty() ? "" : ", the old one was kept as " + aside;
        return Detach(told + " cannot be written (" + ErrorText(error) + ")" + kept +
                      ": the card's changes stay in memory");
    }
    m_written = std::move(fresh);
    if (aside.empty())
        return kAttached;
    m_notice = told + " could not be read (" + why + "): it was kept as " + aside +
               " and the card starts from its fresh profile";
    return kSetAside;
}

// The caller's state is the new one on entry. On failure it is rebuilt from m_written, so memory
// and file agree again and the change is lost in both.
int CardStateFile::Commit(CardState &state)
{
    if (!IsAttached())
        return 0;
    std::string text = SerializeCardState(state);
    if (int error = Write(text); error != 0) {
        SecureWipe(text.data(), text.size());
        CardState before;
        ParseCardState(m_written, before);
        state = std::move(before);
        // Only the first of several failures in a row sets a notice; a successful write clears
        // m_failing, so a later failure is told again.
        if (!m_failing) {
            m_notice = "The virtual card's state " + m_path + " cannot be written (" +
                       ErrorText(error) +
                       "): the command was refused with 6581 and the card keeps its state as "
                       "stored";
        }
        m_failing = true;
        return 1;
    }
    m_failing = false;
    // The old text holds key values, so it is wiped before the move lets go of its buffer.
    if (!m_written.empty())
        SecureWipe(m_written.data(), m_written.size());
    m_written = std::move(text);
    return 0;
}

std::string CardStateFile::TakeNotice()
{
    return std::exchange(m_notice, std::string());
}

} // namespace vcard
