#pragma once
// The [System] section of SysConfig.ini: the default card keys and whether key values may appear
// in the trace.
//
//   DefaultDesKey    32 hex digits, the 16-byte default DES card key (SCP02 sets, dialogs).
//   DefaultAesKey    32, 48 or 64 hex digits, the default AES card key (SCP03 sets, dialogs).
//   ShowKeysInTrace  "1": key values are printed in the trace; anything else (default "0"): they
//                    are replaced by asterisks of the same length.
//
// Every place that needs a default card key reads it here; nothing else holds a built-in key. Like
// the other accessors of SysConfig.ini the object keeps only the path and reads the file on every
// call, so a change made elsewhere is seen at once. Safe to call from any thread (the INI layer
// serialises access to one file).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class SystemSettings
{
public:
    // The values used when the file holds no (or no usable) value.
    static constexpr const char *kDefaultDesKey = "9C27E1B05DA83F6612C4E7093BD58A71";
    static constexpr const char *kDefaultAesKey =
        "7D3A91C05E28B6F4A1D7093C6E52B8F17A4C0E93D6B2158F3C7A09E4D61B8325";

    // Works on the given INI file; the default is ini::SysConfigPath().
    SystemSettings();
    explicit SystemSettings(std::string iniPath);

    const std::string &GetPath() const { return m_strPath; }

    // The stored DES key text (upper case as stored); kDefaultDesKey when the key is absent or its
    // value is not exactly 32 hex digits.
    std::string GetDefaultDesKey() const;
    // Writes DefaultDesKey: 0, or 1 (nothing written) unless the text is 32 hex digits; 4 when the
    // file cannot be written.
    int SetDefaultDesKey(const std::string &hex) const;

    // The stored AES key text; kDefaultAesKey when absent or not 32, 48 or 64 hex digits.
    std::string GetDefaultAesKey() const;
    // Writes DefaultAesKey: 0, 1 (nothing written) unless the text is 32, 48 or 64 hex digits, 4
    // when the file cannot be written.
    int SetDefaultAesKey(const std::string &hex) const;

    // true when ShowKeysInTrace reads as 1 (atoi-style; absent gives 0).
    bool GetShowKeysInTrace() const;
    // Writes "1" or "0": 0, or 4 when the file cannot be written.
    int SetShowKeysInTrace(bool show) const;

    // The text to put in a trace for a key: the upper-case hex text of the bytes when
    // ShowKeysInTrace is 1 or forceShow is true (the calculators, whose job is to show keys), else
    // as many '*' as the hex text has characters. An empty key gives an empty text.
    std::string KeyTraceText(std::span<const uint8_t> key, bool forceShow = false) const;
    std::string KeyTraceText(const uint8_t *key, size_t length, bool forceShow = false) const;
    // The same for a key held as hex text (shown as given, or masked to its length).
    std::string KeyTraceHexText(std::string_view hex, bool forceShow = false) const;

private:
    std::string m_strPath;
};

// Shorthands over SystemSettings() on ini::SysConfigPath(), for the secure channels' traces.
std::string TraceKeyText(std::span<const uint8_t> key, bool forceShow = false);
std::string TraceKeyText(const uint8_t *key, size_t length, bool forceShow = false);
