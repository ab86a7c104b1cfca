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

// The text form of the state file (versioned, one record a line; LF line ends, CR LF read alike).
// Serialize then Parse gives back an equal state. Parse refuses anything malformed with 1 and
// leaves out unchanged; why (when given) then tells the cause ("line 4 is not valid", ...).
std::string SerializeCardState(const CardState &state);
int ParseCardState(std::string_view text, CardState &out, std::string *why = nullptr);

// The file a card's state persists in. It never loses a state in silence: a file that cannot be
// read as a state is kept aside under a dated name before a fresh one replaces it, a file that
// cannot be read at all is left alone, and a change that cannot be written is undone. What
// happened is told once through TakeNotice, naming the files. Used by one thread at a time.
class CardStateFile
{
public:
    // Results of Attach.
    static constexpr int kAttached = 0; // the file's state was read, or the file was created
    static constexpr int kSetAside = 1; // not a state (malformed, too large): kept aside as
                                        // <path>.damaged-YYYYMMDD-HHMMSS, a fresh one written
    static constexpr int kInMemory = 2; // cannot be read, kept aside or written: left alone,
                                        // nothing attached (changes stay in memory)
    static constexpr size_t kMaxFileBytes = 8 << 20;

    CardStateFile() = default;
    CardStateFile(const CardStateFile &) = delete;
    CardStateFile &operator=(const CardStateFile &) = delete;
    // Wipes the copy of the last written state (it holds key values).
    ~CardStateFile();

    // Attaches to path. state holds the fresh state on entry; it is replaced by the file's state
    // when the file holds a well-formed one. Intended to be called once.
    int Attach(const std::string &path, CardState &state);
    bool IsAttached() const { return !m_path.empty(); }

    // Writes state to the attached file (nothing to do when none is attached): 0. 1 when it cannot
    // be written: state is put back to the last state written, the file keeps it, and the first
    // failure after a success leaves a notice.
    int Commit(CardState &state);

    // What the user should be told about the state file since the last call (empty when nothing);
    // each text is given once.
    std::string TakeNotice();

    // errno of the last failed write (0 after a write that succeeded).
    int GetLastError() const { return m_lastError; }
    // Fault injection: after the next n writes succeed, every write fails with ENOSPC (a full
    // disk) until called with a negative n.
    void FailWritesAfter(int n) { m_failAfter = n; }

private:
    int Write(std::string_view text);
    int Detach(const std::string &notice);

    std::string m_path;
    std::string m_written; // the text last written or read
    std::string m_notice;
    bool m_failing = false;
    int m_lastError = 0;
    int m_failAfter = -1;
};

} // namespace vcard
