/*
 * Turns the text form of a card profile into a CardProfile. LoadCardProfile reads the file and
 * passes its text to ParseCardProfile, which starts from BaseProfile and overwrites one field per
 * line in a working copy. The first bad line ends the parse with a code and a message. Checks that
 * span several lines, such as the default key version against the key sets, run after the last
 * line, and the caller's object is written once they have passed.
 */
#include "platform/vcard/card_profile.h"

#include "platform/vcard/card_state.h"
#include "util/whole_file.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <sstream>

namespace vcard {

namespace {

// The casts to unsigned char are needed because std::isspace is undefined for negative values. A
// carriage return counts as space, so text with CRLF line ends parses as well.
std::string Trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return std::string(s.substr(b, e - b));
}

std::string Lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Strict hex: an even number of digits, nothing else.
std::optional<std::vector<uint8_t>> ParseHex(std::string_view s)
{
    // Empty text is valid and gives an empty vector, so callers that need bytes must check the
    // length themselves.
    if (s.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(s.size() / 2);
    for (size_t i = 0; i < s.size(); i += 2) {
        int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return out;
}

// Takes exactly two digits: "05" is accepted, "5" is not.
std::optional<uint8_t> ParseByte(std::string_view s)
{
    auto b = ParseHex(s);
    if (!b || b->size() != 1)
        return std::nullopt;
    return (*b)[0];
}

// Reads a big-endian number of exactly the given width: "0102" with bytes = 2 gives 1 * 256 + 2 =
// 258. bytes must not exceed 4, or the high bytes are shifted out of the result.
std::optional<uint32_t> ParseCounter(std::string_view s, size_t bytes)
{
    auto b = ParseHex(s);
    if (!b || b->size() != bytes)
        return std::nullopt;
    uint32_t v = 0;
    for (uint8_t x : *b)
        v = (v << 8) | x;
    return v;
}

// Expects five fields separated by blanks; a sixth makes the line fail. out may be partly filled
// on failure, so the caller must drop it then.
bool ParseKeySet(const std::string &value, ProfileKeySet &out)
{
    std::istringstream in(value);
    std::string kvn, type, enc, mac, dek, extra;
    if (!(in >> kvn >> type >> enc >> mac >> dek) || (in >> extra))
        return false;
    auto v = ParseByte(kvn);
    auto e = ParseHex(enc), m = ParseHex(mac), d = ParseHex(dek);
    // Version 00 cannot name a key set, because a default key version of 0 means that none was
    // chosen.
    if (!v || *v == 0 || !e || !m || !d)
        return false;
    type = Lower(type);
    if (type == "des") {
        out.type = kKeyTypeDes;
        if (e->size() != 16 || m->size() != 16 || d->size() != 16)
            return false;
    } else if (type == "aes") {
        out.type = kKeyTypeAes;
        size_t n = e->size();
        // The three AES keys must share one length: a 32-byte ENC key with a 16-byte MAC key is
        // refused.
        if ((n != 16 && n != 24 && n != 32) || m->size() != n || d->size() != n)
            return false;
    } else {
        return false;
    }
    out.version = *v;
    out.enc = *e;
    out.mac = *m;
    out.dek = *d;
    return true;
}

} // namespace

// The results of ParseHex are dereferenced without a check, so the literals here must stay valid
// hex with an even number of digits.
CardProfile BaseProfile()
{
    CardProfile p;
    // T=1 ATR with the historical bytes "QUORVCRD" and its check byte.
    p.atr = *ParseHex("3B888001"
                      "51554F5256435244"
                      "00");
    // The check byte is the XOR of the bytes after the first one, up to but not including itself;
    // for this ATR it comes to 13. The literal must keep a spare last byte, since the loop stops
    // before it and the result replaces it.
    uint8_t tck = 0;
    for (size_t i = 1; i + 1 < p.atr.size(); ++i)
        tck ^= p.atr[i];
    p.atr.back() = tck;
    p.isdAid = {0xA0, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00};
    p.keyDiversificationData = *ParseHex("51554F52000000000001");
    p.isdPrivileges = {0x9E, 0xFE, 0x80};
    p.iin = {0x42, 0x01, 0x88, 0x00};
    p.cin = *ParseHex("51554F5256000001");
    // CPLC: fabricator, type, OS id/date/level, fabrication data, ... (42 bytes).
    p.cplc = *ParseHex("4790"
                       "5167"
                       "4791"
                       "6355"
                       "0100"
                       "5155"
                       "4F52"
                       "0001"
                       "0000"
                       "0000"
                       "0000"
                       "0000"
                       "0000"
                       "0000"
                       "0000"
                       "0000"
                       "0000"
                       "0000"
                       "0000"
                       "0000"
                       "0000");
    return p;
}

// A name that appears twice takes its last value, except KeySet, whose lines add up. On failure
// out keeps its former content.
int ParseCardProfile(std::string_view text, CardProfile &out, std::string *error)
{
    CardProfile p = BaseProfile();
    auto fail = [&](int code, int line, const std::string &why) {
        if (error)
            *error = "line " + std::to_string(line) + ": " + why;
        return code;
    };
    int lineNo = 0;
    size_t start = 0;
    // The last line needs no line feed. Text that ends in one yields a further empty line, which
    // is skipped but counted, so errors found after the loop carry that number.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        ++lineNo;
        // A '#' counts only as the first non-blank character; after a value it becomes part of the
        // value and usually makes it bad.
        if (line.empty() || line[0] == '#') {
            if (end == text.size())
                break;
            continue;
        }
        // The split is at the first '=', so a further one would belong to the value.
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            return fail(1, lineNo, "expected Name = Value");
        std::string name = Lower(Trim(std::string_view(line).substr(0, eq)));
        std::string value = Trim(std::string_view(line).substr(eq + 1));
        bool ok = true;
        if (name == "atr") {
            auto v = ParseHex(value);
            // The ATR is stored as given and its check byte is not recomputed, so the profile must
            // supply a correct one.
            ok = v && v->size() >= 2 && v->size() <= 33;
            if (ok)
                p.atr = *v;
        } else if (name == "isdaid") {
            auto v = ParseHex(value);
            ok = v && v->size() >= 5 && v->size() <= 16;
            if (ok)
                p.isdAid = *v;
        } else if (name == "keydiversificationdata") {
            auto v = ParseHex(value);
            ok = v && v->size() == 10;
            if (ok)
                p.keyDiversificationData = *v;
        } else if (name == "scp02i") {
            auto v = ParseByte(value);
            // The secure channel tests two bits of this value: 10 enciphers the MAC chaining value
            // between commands, and 40 derives the card challenge from a MAC over the AID. Thus 05
            // has neither, 15 the first and 55 both.
            ok = v && (*v == 0x05 || *v == 0x15 || *v == 0x55);
            if (ok)
                p.scp02I = *v;
        } else if (name == "scp03i") {
            auto v = ParseByte(value);
            // Bit 10, set in 10 and 70, makes the secure channel derive the card challenge from
            // the sequence counter.
            ok = v && (*v == 0x00 || *v == 0x10 || *v == 0x70);
            if (ok)
                p.scp03I = *v;
        } else if (name == "defaultkeyversion") {
            auto v = ParseByte(value);
            ok = v.has_value();
            if (ok)
                p.defaultKeyVersion = *v;
        } else if (name == "keyset") {
            ProfileKeySet set;
            ok = ParseKeySet(value, set);
            if (ok) {
                // A duplicate returns its own code instead of the general bad value. The first two
                // characters of value are the version, because ParseKeySet has just accepted them
                // as a two-digit field.
                for (const ProfileKeySet &s : p.keySets)
                    if (s.version == set.version)
                        return fail(5, lineNo, "duplicate key set version " + value.substr(0, 2));
                p.keySets.push_back(std::move(set));
            }
        } else if (name == "cardlifecycle") {
            auto v = ParseByte(value);
            ok = v && (*v == kCardOpReady || *v == kCardInitialized || *v == kCardSecured ||
                       *v == kCardLocked);
            if (ok)
                p.cardLifeCycle = *v;
        } else if (name == "isdprivileges") {
            auto v = ParseHex(value);
            ok = v && (v->size() == 1 || v->size() == 3);
            // A single byte is extended with zeros, so 9E becomes 9E 00 00 and the stored field
            // has three bytes.
            if (ok) {
                p.isdPrivileges = *v;
                p.isdPrivileges.resize(3, 0);
            }
        } else if (name == "iin" || name == "cin" || name == "cplc") {
            auto v = ParseHex(value);
            // IIN and CIN may have up to 64 bytes and may also be empty; CPLC has a fixed length.
            ok = v && v->size() <= 64 && (name != "cplc" || v->size() == 42);
            if (ok)
                (name == "iin" ? p.iin : name == "cin" ? p.cin : p.cplc) = *v;
        } else if (name == "gpversion") {
            ok = !value.empty() && value.size() <= 16 &&
                 std::all_of(value.begin(), value.end(), [](char c) {
                     return c == '.' || std::isdigit(static_cast<unsigned char>(c));
                 });
            if (ok)
                p.gpVersion = value;
        } else if (name == "scp02counter") {
            auto v = ParseCounter(value, 2);
            // The text has exactly two bytes here, so the cast to 16 bits loses nothing.
            ok = v.has_value();
            if (ok)
                p.scp02Counter = static_cast<uint16_t>(*v);
        } else if (name == "scp03counter") {
            auto v = ParseCounter(value, 3);
            ok = v.has_value();
            if (ok)
                p.scp03Counter = *v;
        } else if (name == "transport") {
            std::string t = Lower(value);
            ok = t == "t0" || t == "t1";
            if (ok)
                p.t0 = t == "t0";
        } else {
            return fail(2, lineNo, "unknown name " + name);
        }
        if (!ok)
            return fail(3, lineNo, "bad value for " + name);
        if (end == text.size())
            break;
    }
    if (p.keySets.empty())
        return fail(4, lineNo, "no key set");
    // Zero means that the default was left out or given as 00; the first key set in the text then
    // takes the role. This must come before the search below, which would find no set with version
    // 0.
    if (p.defaultKeyVersion == 0)
        p.defaultKeyVersion = p.keySets.front().version;
    // Checked after the loop because DefaultKeyVersion may stand before the KeySet line it refers
    // to.
    bool found = std::any_of(p.keySets.begin(), p.keySets.end(), [&](const ProfileKeySet &s) {
        return s.version == p.defaultKeyVersion;
    });
    if (!found)
        return fail(4, lineNo, "DefaultKeyVersion names no key set");
    out = std::move(p);
    return 0;
}

int LoadCardProfile(const std::string &path, CardProfile &out, std::string *error)
{
    std::string text;
    // Code 6 lies outside the parser's own codes, and its message carries no line number.
    if (ReadWholeFile(path, 64 * 1024, text) != 0) {
        if (error)
            *error = "cannot read " + path;
        return 6;
    }
    return ParseCardProfile(text, out, error);
}

} // namespace vcard
