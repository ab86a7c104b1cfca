#pragma once
// Reader of the known-answer vector files (*.vec): sections "[name]", records of "Key = Value"
// lines ended by a blank line, "#" comments. Used by the table-driven tests of several groups.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct VecRecord
{
    std::string file;    // file name without folder, for messages
    std::string section; // name of the enclosing [section], empty before the first one
    int line = 0;        // line number of the record's first key
    std::vector<std::pair<std::string, std::string>> fields; // in file order

    bool Has(const std::string &key) const;
    // The value text; empty when the key is absent.
    std::string Text(const std::string &key) const;
    // The value as hex bytes. A missing key, odd length or bad digit gives an empty vector and,
    // when ok is given, *ok = false.
    std::vector<uint8_t> Bytes(const std::string &key, bool *ok = nullptr) const;
    // The value as a decimal number; fallback when absent or not a number.
    int Int(const std::string &key, int fallback = 0) const;
    // "des.vec:42 [tdes_ecb] <Source>": names the record in a failure message.
    std::string Name() const;
};

struct VecFile
{
    std::vector<VecRecord> records;
    std::string error; // empty when the file was read

    // The records of one section, in file order.
    std::vector<const VecRecord *> Section(const std::string &name) const;
};

// Reads a whole file. A missing file, a line outside any "Key = Value" form or a duplicate key in
// one record sets error (with the line number); records read so far are kept.
VecFile ReadVecFile(const std::string &path);

#ifdef QUORVANE_SHARED_TESTDATA
// Path of a file in the shared vectors folder.
inline std::string SharedVectorPath(const std::string &name)
{
    return std::string(QUORVANE_SHARED_TESTDATA) + "/vectors/" + name;
}
#endif
