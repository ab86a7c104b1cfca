/*
 * Lets a test plant values with Set, pass the object to code that takes a ProfileReader, and then
 * ask WasRead which keys that code looked up. Both getters go through Find, which records the key
 * before it searches, so a lookup that ends in the default counts as read too.
 */
#pragma once
// A profile in memory for the syntax engine's tests: values by section and key, and a record of
// every key that was read.

#include "scripting/editor/profile_reader.h"

#include <map>
#include <set>
#include <string>
#include <utility>

class FakeProfile final : public ProfileReader
{
public:
    void Set(const std::string &section, const std::string &key, const std::string &value)
    {
        m_values[{section, key}] = value;
    }
    bool WasRead(const std::string &section, const std::string &key) const
    {
        return m_reads.count({section, key}) != 0;
    }

    int GetProfileInt(std::string_view section, std::string_view key,
                      int defaultValue) const override
    {
        const std::string *value = Find(section, key);
        // A value planted for an integer key must start with a number, because std::stoi throws on
        // other text.
        return value ? std::stoi(*value) : defaultValue;
    }
    std::string GetProfileString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const override
    {
        const std::string *value = Find(section, key);
        return value ? *value : std::string(defaultValue);
    }

private:
    const std::string *Find(std::string_view section, std::string_view key) const
    {
        std::pair<std::string, std::string> name{std::string(section), std::string(key)};
        m_reads.insert(name);
        const auto it = m_values.find(name);
        return it == m_values.end() ? nullptr : &it->second;
    }

    std::map<std::pair<std::string, std::string>, std::string> m_values;
    // Mutable because the const getters have to record what they read.
    mutable std::set<std::pair<std::string, std::string>> m_reads;
};
