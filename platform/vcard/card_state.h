#pragma once
// The persistent part of a virtual card: life cycle, keys, sequence counters and the registry of
// load files, applications and security domains. Plain values; the card owns one.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vcard {

// Card life cycle states.
constexpr uint8_t kCardOpReady = 0x01;
constexpr uint8_t kCardInitialized = 0x07;
constexpr uint8_t kCardSecured = 0x0F;
constexpr uint8_t kCardLocked = 0x7F;
constexpr uint8_t kCardTerminated = 0xFF;

// Application and security domain life cycle states (bit 0x80 marks LOCKED).
constexpr uint8_t kAppInstalled = 0x03;
constexpr uint8_t kAppSelectable = 0x07;
constexpr uint8_t kSdPersonalized = 0x0F;
constexpr uint8_t kLockedBit = 0x80;
// Executable load file state.
constexpr uint8_t kElfLoaded = 0x01;

// One key of the card. Symmetric keys hold their value; RSA keys hold their components by type
// (A0 exponent, A1 modulus, A3 private exponent, A4..A8 CRT parts).
struct CardKey
{
    uint8_t id = 0;
    uint8_t version = 0;
    uint8_t type = 0; // 80 DES, 88 AES, A1 RSA public, A2/A3 RSA private, A4 RSA CRT
    std::vector<uint8_t> value;
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> components; // RSA only
};

struct LoadFileEntry
{
    std::vector<uint8_t> aid;
    uint8_t lifeCycle = kElfLoaded;
    std::vector<uint8_t> sdAid;                // associated security domain
    std::vector<uint8_t> version;              // package version (minor, major), from the load file
    std::vector<std::vector<uint8_t>> modules; // applet AIDs
    std::vector<uint8_t> data;                 // the load file data block as loaded
};

struct ApplicationEntry
{
    std::vector<uint8_t> aid;
    uint8_t lifeCycle = kAppInstalled;
    std::vector<uint8_t> privileges; // 3 bytes
    std::vector<uint8_t> elfAid;
    std::vector<uint8_t> moduleAid;
    std::vector<uint8_t> sdAid;                // associated security domain
    uint8_t previousLifeCycle = kAppInstalled; // restored by an unlock
    bool IsSecurityDomain() const { return !privileges.empty() && (privileges[0] & 0x80) != 0; }
};

struct CardState
{
    uint8_t cardLifeCycle = kCardSecured;
    uint8_t cardLifeCycleBeforeLock = kCardSecured;
    std::vector<uint8_t> isdPrivileges; // 3 bytes
    uint16_t scp02Counter = 1;
    uint32_t scp03Counter = 1;
    std::vector<CardKey> keys;
    std::vector<LoadFileEntry> loadFiles;
    std::vector<ApplicationEntry> applications;
};

// The text form of the state file (versioned, one record a line). Serialize then Parse gives back
// an equal state. Parse refuses anything malformed with 1 and leaves out unchanged.
std::string SerializeCardState(const CardState &state);
int ParseCardState(std::string_view text, CardState &out);

// Writes the text to path atomically (a temporary file in the same folder, then a rename), with
// the file readable by its owner only, creating missing folders. 0, or 1 on failure.
int WriteFileAtomically(const std::string &path, std::string_view text);
// Reads a whole file of at most maxBytes. 0, 1 when it does not exist or cannot be read, 2 when it
// is larger.
int ReadWholeFile(const std::string &path, size_t maxBytes, std::string &out);

} // namespace vcard
