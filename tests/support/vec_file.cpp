/*
 * Parses a vector file in one pass and answers lookups by scanning a record's fields in order.
 * ReadVecFile collects fields in one open record and moves it to the result at a blank line, a
 * section header or the end of the file. After a bad line it reads on, keeping only the first
 * error. Values stay text until an accessor decodes them, so a malformed hex string or number
 * shows up there and not while reading.
 */
#include "tests/support/vec_file.h"

#include <cstdlib>
#include <fstream>

namespace {

// Removing '\r' makes files with CRLF line ends read the same as others. A line of blanks only
// gives an empty string, which ends a record.
std::string Trim(const std::string &s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return s.substr(b, e - b);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string BaseName(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

bool VecRecord::Has(const std::string &key) const
{
    for (const auto &f : fields) {
        if (f.first == key)
            return true;
    }
    return false;
}

// The first match wins, so a duplicated key yields its earlier value.
std::string VecRecord::Text(const std::string &key) const
{
    for (const auto &f : fields) {
        if (f.first == key)
            return f.second;
    }
    return {};
}

// A key that is present with an empty value succeeds with no bytes, and only ok tells that apart
// from a missing key.
std::vector<uint8_t> VecRecord::Bytes(const std::string &key, bool *ok) const
{
    if (ok)
        *ok = true;
    std::vector<uint8_t> out;
    if (!Has(key)) {
        if (ok)
            *ok = false;
        return out;
    }
    const std::string text = Text(key);
    if (text.size() % 2 != 0) {
        if (ok)
            *ok = false;
        return out;
    }
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = HexDigit(text[i]);
        int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) {
            if (ok)
                *ok = false;
            return {};
        }
        // The first digit is the high half: "A5" gives 10 << 4 | 5, which is 0xA5.
        out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return out;
}

int VecRecord::Int(const std::string &key, int fallback) const
{
    const std::string text = Text(key);
    if (text.empty())
        return fallback;
    char *end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a number: "12x" gives the fallback, while "010" is 10 because the
    // base is fixed.
    if (end == nullptr || *end != '\0')
        return fallback;
    return static_cast<int>(v);
}

std::string VecRecord::Name() const
{
    std::string name = file + ":" + std::to_string(line) + " [" + section + "]";
    if (Has("Id"))
        name += " Id=" + Text("Id");
    if (Has("Session"))
        name += " Session=" + Text("Session") + " Step=" + Text("Step");
    name += " " + Text("Source");
    return name;
}

// The pointers lead into records, so they hold only while this VecFile lives and its records are
// not changed.
std::vector<const VecRecord *> VecFile::Section(const std::string &name) const
{
    std::vector<const VecRecord *> out;
    for (const auto &r : records) {
        if (r.section == name)
            out.push_back(&r);
    }
    return out;
}

VecFile ReadVecFile(const std::string &path)
{
    VecFile result;
    std::ifstream in(path);
    if (!in) {
        result.error = "cannot open " + path;
        return result;
    }
    const std::string file = BaseName(path);
    std::string section;
    VecRecord current;
    bool open = false;
    // Without an open record nothing is added, so repeated blank lines produce no empty records.
    // The moved-from record is replaced by a fresh one before it is used again.
    auto close = [&] {
        if (open)
            result.records.push_back(std::move(current));
        current = VecRecord();
        open = false;
    };

    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string line = Trim(raw);
        if (!line.empty() && line[0] == '#')
            continue; // comments neither hold data nor end a record
        if (line.empty()) {
            close();
            continue;
        }
        // Tested before the search for '=', so a bracketed line containing one is still a header.
        if (line.front() == '[' && line.back() == ']') {
            close();
            section = line.substr(1, line.size() - 2);
            continue;
        }
        // The first '=' splits the line, so a value may contain more of them: "Msg = a=b" gives
        // "a=b". A line starting with '=' has no key and is rejected.
        size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) {
            if (result.error.empty())
                result.error = file + ":" + std::to_string(lineNo) + ": not a Key = Value line";
            continue;
        }
        std::string key = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        if (!open) {
            current.file = file;
            current.section = section;
            current.line = lineNo;
            open = true;
        }
        if (current.Has(key) && result.error.empty())
            result.error = file + ":" + std::to_string(lineNo) + ": duplicate key " + key;
        current.fields.emplace_back(std::move(key), std::move(value));
    }
    // The last record need not be followed by a blank line.
    close();
    return result;
}
