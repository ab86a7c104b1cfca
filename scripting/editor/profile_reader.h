#pragma once
// The read side of the application profile as the syntax engine sees it: an integer or a text
// by section, key and default. The engine only reads; the editor settings library implements
// this on the real profile, tests and tools pass their own.

#include <string>
#include <string_view>

class ProfileReader
{
public:
    virtual ~ProfileReader() = default;
    // The stored integer, or defaultValue when the key is missing or holds no integer.
    virtual int GetProfileInt(std::string_view section, std::string_view key,
                              int defaultValue) const = 0;
    // The stored text (UTF-8), or defaultValue when the key is missing.
    virtual std::string GetProfileString(std::string_view section, std::string_view key,
                                         std::string_view defaultValue) const = 0;
};

// A profile that holds nothing: every read gives its default (the built-in rules and lists).
class EmptyProfile final : public ProfileReader
{
public:
    int GetProfileInt(std::string_view, std::string_view, int defaultValue) const override
    {
        return defaultValue;
    }
    std::string GetProfileString(std::string_view, std::string_view,
                                 std::string_view defaultValue) const override
    {
        return std::string(defaultValue);
    }
};
