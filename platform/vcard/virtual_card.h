#pragma once
// A GlobalPlatform card in software: the issuer security domain with its SCP02 and SCP03 secure
// channels, the registry of load files, applications and security domains with their life cycles,
// and the card-management commands (SELECT, GET DATA, GET STATUS, INSTALL, LOAD, DELETE, PUT KEY,
// SET STATUS, GET RESPONSE). It answers command APDUs with response APDUs in process; it does no
// I/O except reading and writing its optional state file.
//
// Creating a card:
//   vcard::CardProfile profile;
//   vcard::LoadCardProfile(path, profile);           // or ParseCardProfile(text, profile)
//   vcard::VirtualCard card(profile);                // state in memory (tests)
//   card.AttachStateFile(vcard::VirtualCard::DefaultStatePath()); // interactive reader
//   auto atr = card.Reset();
//   auto response = card.ProcessApdu(command);       // data followed by SW1 SW2
//
// A card object is used by one thread at a time (the reader driver serialises its calls).

#include "platform/vcard/card_profile.h"
#include "platform/vcard/card_secure_channel.h"
#include "platform/vcard/card_state.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vcard {

// One exchange as the card saw it.
struct CommandLogEntry
{
    std::vector<uint8_t> command;  // as received
    std::vector<uint8_t> plain;    // with secure messaging removed; equal to command when plain,
                                   // empty when the command was refused before unwrapping
    std::vector<uint8_t> response; // as answered, data and status word
};

class VirtualCard
{
public:
    // The card starts from the profile: its key sets become the card's keys (ids 1, 2, 3), the
    // registry holds only the issuer security domain.
    explicit VirtualCard(CardProfile profile);
    // Wipes the key values held in memory.
    ~VirtualCard();
    VirtualCard(const VirtualCard &) = delete;
    VirtualCard &operator=(const VirtualCard &) = delete;

    // Keeps the state in a file (CardStateFile): loads it when it exists and is well formed, else
    // starts from the profile and writes it; after every command that changed the state the file
    // is rewritten atomically. 0; 1 when the existing file was not a state (malformed or too
    // large): it is kept aside beside it under a dated name; 2 when it cannot be read, kept aside
    // or written (it is left alone; the card goes on in memory). What happened is told once by
    // TakeStateNotice. Intended to be called once, before the first command. Load files take at
    // most 1 MB of card memory in all (LOAD beyond it gets 6A84).
    //
    // A command whose change cannot be written is answered 65 81 (memory failure) with the state
    // put back as stored and the secure channel closed.
    int AttachStateFile(const std::string &path);
    // $XDG_DATA_HOME/Quorvane/vcard-state (with ~/.local/share when XDG_DATA_HOME is unset).
    static std::string DefaultStatePath();
    // The errno of the last failed state write (0 none).
    int GetStateWriteError() const { return m_stateFile.GetLastError(); }
    // The text for the user about the state file since the last call (a damaged file kept aside,
    // a file that cannot be read or written), naming the files; empty when there is nothing new.
    std::string TakeStateNotice() { return m_stateFile.TakeNotice(); }

    // Powers the card: closes any secure channel, selects the issuer security domain, returns the
    // ATR.
    std::vector<uint8_t> Reset();
    // Processes one command APDU (short form: CLA INS P1 P2 [Lc data] [Le]) and returns the
    // response data followed by the two status bytes. Never fails: malformed input gets a status
    // word (6700 wrong length, 6E00 class, 6D00 instruction, ...).
    std::vector<uint8_t> ProcessApdu(std::span<const uint8_t> command);

    // The exchanges since construction or the last ClearCommandLog, oldest first. At least the
    // last kCommandLogKeep are kept; older ones are dropped so that a long interactive session
    // does not grow without bound.
    static constexpr size_t kCommandLogKeep = 4096;
    const std::vector<CommandLogEntry> &GetCommandLog() const { return m_log; }
    void ClearCommandLog() { m_log.clear(); }

    // Fault injection (each applies once unless stated).
    // The next INITIALIZE UPDATE answers with a card cryptogram that does not match.
    void InjectWrongCardCryptogram() { m_faultWrongCryptogram = true; }
    // The next command is answered with only this status word, without being processed.
    void ForceNextStatusWord(uint16_t sw) { m_faultSw = sw; }
    // GET STATUS answers at most n records per response (63 10 for more); 0 restores the size
    // limit only. Stays in force.
    void SetStatusPageRecords(int n) { m_pageRecords = n < 0 ? 0 : n; }
    // The next response is cut to its first n bytes.
    void TruncateNextResponse(size_t n) { m_faultTruncate = n; }
    // After the next n state writes succeed, every state write fails (a full disk) until called
    // with a negative n.
    void FailStateWritesAfter(int n) { m_stateFile.FailWritesAfter(n); }

    // Test hooks to replay recorded sessions: the card challenge of the next INITIALIZE UPDATE
    // (6 bytes SCP02, 8 bytes SCP03; used only when the i parameter asks for a random one) and
    // the sequence counters (SCP02 16 bits, SCP03 24 bits).
    void SetNextCardChallenge(std::vector<uint8_t> challenge)
    {
        m_nextChallenge = std::move(challenge);
    }
    void SetSequenceCounters(uint16_t scp02, uint32_t scp03);

    // Inspection.
    const CardState &GetState() const { return m_state; }
    const CardProfile &GetProfile() const { return m_profile; }
    uint8_t GetCardLifeCycle() const { return m_state.cardLifeCycle; }
    const LoadFileEntry *FindLoadFile(std::span<const uint8_t> aid) const;
    const ApplicationEntry *FindApplication(std::span<const uint8_t> aid) const;
    const CardSecureChannel &GetSecureChannel() const { return m_channel; }

private:
    struct Answer
    {
        std::vector<uint8_t> data;
        uint16_t sw = 0x9000;
    };
    struct Command
    {
        uint8_t cla = 0, ins = 0, p1 = 0, p2 = 0;
        std::vector<uint8_t> data;
        bool secured = false;
    };

    Answer Dispatch(const Command &c);
    Answer Select(const Command &c);
    Answer InitializeUpdate(const Command &c);
    Answer GetData(const Command &c);
    Answer GetStatus(const Command &c);
    Answer Install(const Command &c);
    Answer Load(const Command &c);
    Answer Delete(const Command &c);
    Answer PutKey(const Command &c);
    Answer SetStatus(const Command &c);
    Answer GetResponse(const Command &c);

    Answer InstallForLoad(std::span<const uint8_t> d);
    Answer InstallForInstall(std::span<const uint8_t> d, uint8_t p1);
    Answer InstallForMakeSelectable(std::span<const uint8_t> d);
    Answer InstallForPersonalization(std::span<const uint8_t> d);
    Answer InstallForExtradition(std::span<const uint8_t> d);
    Answer InstallForRegistryUpdate(std::span<const uint8_t> d);

public:
    // Where the keys and key components of PUT KEY key data lie (defined with the reader).
    struct KeyDataLayout;

private:
    KeyDataLayout ReadKeyDataLayout(std::span<const uint8_t> d) const;
    Answer ApplyPutKey(uint8_t p1, uint8_t p2, std::span<const uint8_t> d,
                       const KeyDataLayout &layout);

    std::vector<uint8_t> BuildStatusRecord(uint8_t p1, bool tagged, size_t index,
                                           std::span<const uint8_t> tagList) const;
    std::vector<uint8_t> CardRecognitionData() const;
    std::vector<uint8_t> KeyInformation() const;
    bool IsSecurityDomainAid(std::span<const uint8_t> aid) const;
    LoadFileEntry *FindLoadFileMutable(std::span<const uint8_t> aid);
    ApplicationEntry *FindApplicationMutable(std::span<const uint8_t> aid);
    void Changed();
    // Writes a changed state to the state file; false when that failed (the state is back as
    // stored).
    bool PersistChanges();
    void ResetToProfile();

    CardProfile m_profile;
    CardState m_state;
    CardSecureChannel m_channel;
    std::vector<CommandLogEntry> m_log;

    // Selection: empty = nothing; the ISD AID or an application AID.
    std::vector<uint8_t> m_selected;
    size_t m_selectCursor = 0; // position of the last SELECT match, for "next occurrence"
    std::vector<uint8_t> m_selectPattern;

    // GET STATUS continuation.
    struct StatusCursor
    {
        bool active = false;
        uint8_t p1 = 0;
        bool tagged = false;
        std::vector<uint8_t> aidPrefix, tagList;
        size_t next = 0;
    } m_status;

    // INSTALL [for load] then LOAD.
    struct LoadContext
    {
        bool active = false;
        std::vector<uint8_t> elfAid, sdAid;
        std::vector<uint8_t> hash; // SHA-1 of the load file data block, when given
        std::vector<uint8_t> data;
        int nextBlock = 0;
    } m_loading;

    std::vector<uint8_t> m_pendingPutKey; // RSA key data spread over several PUT KEY
    uint8_t m_pendingPutKeyP1 = 0, m_pendingPutKeyP2 = 0;
    std::vector<uint8_t> m_personalizationTarget;
    std::vector<uint8_t> m_pendingResponse; // T=0: data waiting for GET RESPONSE

    CardStateFile m_stateFile;
    bool m_stateChanged = false; // since the last write of the state file

    bool m_faultWrongCryptogram = false;
    std::optional<uint16_t> m_faultSw;
    std::optional<size_t> m_faultTruncate;
    int m_pageRecords = 0;
    std::vector<uint8_t> m_nextChallenge;
};

} // namespace vcard
