#pragma once
// The engine's card operations: free functions over the engine's global objects
// (engine/operations/engine_globals.h) that open the secure channel, read the card's data, load and
// install applications, list and change the card's content and put and delete keys. Each talks to
// the card only through the reader driver's SendAPDU and writes every step to the Console log
// (OutputLog); the few failures that deserve a message box go through the notice handler
// (engine/operations/card_operations_notice.h), and a caller that shows its own failure box skips
// it when OperationNoticeShown() is true.
//
// Results: 0 success, 1 failure (GpGetStatusIsd also 2); nothing throws.
//
// Preconditions: CreateEngineGlobals() has run; the reader is selected and the card reset.
//
// Threads: any thread. Every operation holds the process-wide CardOperationLock
// (engine/operations/card_operations_lock.h) for its whole run, so a second one waits; a caller
// that resets the card before an operation holds the lock across both.

#include "engine/status/card_status.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CapFile;

using OpBytes = std::span<const uint8_t>;

// --- Hooks the application installs ---

// The application's reader-connected flag. GpSelectSecurityDomain returns 1 silently when the
// probe says false. Without a probe the reader counts as connected. Not called under any lock of
// the application; must be cheap and thread-safe.
using ReaderConnectedProbe = bool (*)();
void SetReaderConnectedProbe(ReaderConnectedProbe probe);
// The flag through the installed probe (true without one); for callers outside the operations
// that send commands of their own (the script objects).
bool IsReaderConnected();

// --- Request blocks filled by the views (cleared, then filled; every field is refused when it is
// longer than its capacity, before anything is sent) ---

struct InstallRequest
{
    static constexpr size_t kAidCapacity = 100;
    static constexpr size_t kPrivilegesCapacity = 3;
    static constexpr size_t kParametersCapacity = 1024;
    static constexpr size_t kTokenCapacity = 1024;

    std::vector<uint8_t> elfAid;
    std::vector<uint8_t> moduleAid;
    std::vector<uint8_t> applicationAid;
    std::vector<uint8_t> privileges; // 1 or 3 bytes
    std::vector<uint8_t> parameters; // formed by the view: C9 len params [further parameters]
    std::vector<uint8_t> token;
    uint8_t makeSelectable = 0; // exactly 1: INSTALL [for install and make selectable]
};

struct MakeSelectableRequest
{
    std::vector<uint8_t> applicationAid; // at most 100
    std::vector<uint8_t> privileges;     // at most 3
    std::vector<uint8_t> parameters;     // at most 1024
    std::vector<uint8_t> token;          // at most 1024
};

struct RegistryUpdateRequest
{
    std::vector<uint8_t> applicationAid; // at most 100
    std::vector<uint8_t> sdAid;          // at most 100
    std::vector<uint8_t> privileges;     // at most 3
    std::vector<uint8_t> parameters;     // at most 1024
    std::vector<uint8_t> token;          // at most 1024
};

struct ExtraditionRequest
{
    std::vector<uint8_t> aid;        // application or load file, at most 100
    std::vector<uint8_t> sdAid;      // at most 100
    std::vector<uint8_t> parameters; // at most 1024
    std::vector<uint8_t> token;      // at most 1024
};

struct LoadRequest
{
    std::vector<uint8_t> loadFileAid; // not read: the CAP file's package AID is sent
    std::vector<uint8_t> sdAid;       // at most 100; may be empty
    std::vector<uint8_t> hash;        // at most 128; the views leave it empty
    std::vector<uint8_t> parameters;  // at most 1024
    std::vector<uint8_t> token;       // at most 1024
};

// One AID of a delete list (at most 20 bytes).
struct AidListEntry
{
    std::vector<uint8_t> aid;
};

// --- Secure channel and card data ---

// Selects the security domain (selectFirst 1, as [CardManager] AidSelectMode says; selectFirst 0:
// the caller has selected it and put its AID in the builder), then opens SCP02 ([SecurityChannel]
// SecurityChannelProtocl other than 5, the default DES key set) or SCP03 (5, the default AES key
// set) at the configured level; SCP02 enciphers the chained ICV for protocols 3 and 4 (and 0, the
// unset choice), not for 1 and 2 (i=05). Afterwards the builder's channel is the session just
// opened. Only logs. 0 open, 1 failed.
int GpOpenSecurityChannel(uint8_t selectFirst);

// SELECT without an AID; the security domain's AID from the answer's 6F/84 (5 to 16 bytes, and no
// longer than aidOut) goes to aidOut and aidLength. Shows a notice on a failed exchange or a bad
// answer. 0 ok, 1 failed.
int GpSelectSecurityDomain(std::span<uint8_t> aidOut, uint32_t &aidLength);

// The card information view's data: the security domain AID, the GlobalPlatform version and the
// secure-channel protocols (GET DATA 66), the key information template (GET DATA E0) and each
// SCP02/SCP03 protocol's default key version. Opens no channel. 0 ok, 1 failed.
int GpReadCardData(KeyInfoList &info);

// The issuer security domain's life cycle and privileges (GET STATUS P1 80 under a new channel).
// 0 ok; 1 the channel or the exchange failed; 2 the command was refused or the answer malformed.
int GpGetStatusIsd(IsdStatusRecord &record);

// Names for the card information view; each returns 0.
int CardLifeCycleName(uint32_t state, std::string &out);
int KeyTypeName(uint32_t type, std::string &out);

// --- Load and install (each opens its own channel) ---

// Optional DELETE (related) of the CAP file's package, INSTALL [for load] with the package AID and
// the request's fields, then the LOAD series. A load file that needs more LOAD commands than an
// ApduList holds is refused before INSTALL [for load]. 0 / 1.
int GpLoadElf(uint8_t deleteSameElf, const LoadRequest &request, const CapFile &cap);
// Optional DELETE of the application (not related, then related), then INSTALL [for install]
// (and make selectable when request.makeSelectable is 1). 0 / 1.
int GpInstallForInstall(uint8_t deleteSameApp, const InstallRequest &request);
int GpInstallForMakeSelectable(const MakeSelectableRequest &request);
int GpInstallForPersonalization(OpBytes applicationAid);
int GpInstallForRegistryUpdate(const RegistryUpdateRequest &request);
int GpInstallForExtradition(const ExtraditionRequest &request);

// --- Content, delete, set status ---

// The bits of tagFlags.
inline constexpr uint32_t kAskLoadFileTags = 1;
inline constexpr uint32_t kAskApplicationTags = 2;
// Most data gathered per GET STATUS kind and most more-data (63 10) rounds followed; beyond either
// the listing fails with a log line.
inline constexpr size_t kMaxStatusAnswerBytes = 10240;
inline constexpr int kMaxStatusRounds = 64;

// Lists the load files (with modules; P1 20 when the card refuses P1 10) into loadFiles and the
// applications and security domains into applications; either may be null. format is P2 (0 or 2).
// The tables are filled from the gathered answers (their earlier records stay). 0 / 1.
int GpGetCardContent(ElfStatusTable *loadFiles, AppStatusTable *applications, uint32_t format,
                     uint32_t tagFlags);
// Deletes the applications (not related), then the load files (related when related is non-zero);
// a 6A 88 answer skips the item. 0 / 1.
int GpDeleteCardContent(std::span<const AidListEntry> applications,
                        std::span<const AidListEntry> loadFiles, int32_t related);
int GpDeleteKeys(std::span<const KeyInfoRecord> keys);
// SET STATUS 80 F0 statusType state AID. 0 / 1 (6A 88 fails too).
int GpSetApplicationStatus(OpBytes aid, uint8_t statusType, uint8_t state);
// The card's life cycle (7F lock, FF terminate): selects the security domain, opens the channel on
// it and sends SET STATUS P1 80 with its AID. 0 / 1.
int GpSetCardStatus(uint8_t state);

// Names and values of life-cycle states for the content and card views.
int ElfStateName(uint32_t state, std::string &out);
int AppStateName(uint32_t state, std::string &out);
int SdStateName(uint32_t state, std::string &out);
// The state value of a combo-box text ("07,SELECTABLE" when mode is non-zero, "SELECTABLE" when
// 0), or -1.
int ParseAppStatusChoice(uint32_t mode, std::string_view text);
int ParseSdStatusChoice(uint32_t mode, std::string_view text);
int FillAppStateMap(uint32_t lockedAs83, std::map<uint32_t, std::string> &map);
int FillSdStateMap(uint32_t lockedAs83, std::map<uint32_t, std::string> &map);
int FillCardStateMap(std::map<uint32_t, std::string> &map);

// --- Key information and PUT KEY ---

// The key list (GET DATA E0, no channel) into keys (cleared, at most 100) and the default key
// version from an INITIALIZE UPDATE with version 00. Resets the global SCP02 channel. 0 / 1.
int GpGetKeyInformation(std::vector<KeyInfoRecord> &keys, uint8_t &defaultKeyVersion);
// Appends a record for each C0 (at least 3 bytes) of each E0 template, up to 100 records in all
// (the rest is not kept). 0, or 1 when the answer is not a BER-TLV list.
int ParseKeyInformationTemplate(const uint8_t *answer, uint32_t length,
                                std::vector<KeyInfoRecord> &keys);

// Byte forms. p1: the key version to replace (00 adds). The key-set forms send P2 = keyId | 81.
// GpPutKeySetDes: rule 1 takes 48 bytes (ENC, MAC, DEK); any other rule takes one 16-byte master
// key, used as is (diversification 0) or diversified with the channel's INITIALIZE UPDATE data
// (1 CPG202, 2 CPG212; other values are refused).
int GpPutKeySetDes(uint8_t p1, uint8_t keyId, uint8_t newVersion, OpBytes keys, int32_t rule,
                   int32_t diversification);
// keys: ENC, MAC, DEK of keyLength (16, 24, 32) bytes each; another length, or fewer bytes, is
// refused before anything is sent (as a DES key set that is not 48 or 16 bytes).
int GpPutKeySetAes(uint8_t p1, uint8_t keyId, uint8_t newVersion, OpBytes keys, int32_t keyLength);
// One key of key identifier P2: 16 DES bytes; the first keyLength (16, 24, 32) AES bytes.
int GpPutKeyDes(uint8_t p1, uint8_t newVersion, uint8_t p2, OpBytes key);
int GpPutKeyAes(uint8_t p1, uint8_t newVersion, uint8_t p2, OpBytes key, int32_t keyLength);
// RSA series of PUT KEY (pieces of 233 bytes); a refused piece stops the series.
int GpPutKeyRsaPublic(uint8_t p1, uint8_t newVersion, uint8_t p2, OpBytes modulus,
                      OpBytes exponent);
int GpPutKeyRsaPrivate(uint8_t p1, uint8_t newVersion, uint8_t p2, OpBytes modulus,
                       OpBytes privateExponent, int32_t modulusInClear);
int GpPutKeyRsaPrivateCrt(uint8_t p1, uint8_t newVersion, uint8_t p2, OpBytes p, OpBytes q,
                          OpBytes dp1, OpBytes dq1, OpBytes pq);

// Text forms for the views: each key text must be hex (IsHexString) with an even number of digits
// and the length its form needs; otherwise "Key value is not a valid hex string!\r\n" is logged,
// 1 returned and nothing is sent. Then as the byte forms.
int GpPutKeySetDesHex(uint8_t p1, uint8_t keyId, uint8_t newVersion, std::string_view keys,
                      int32_t rule, int32_t diversification);
int GpPutKeySetAesHex(uint8_t p1, uint8_t keyId, uint8_t newVersion, std::string_view keys,
                      int32_t keyLength);
int GpPutKeyDesHex(uint8_t p1, uint8_t newVersion, uint8_t p2, std::string_view key);
int GpPutKeyAesHex(uint8_t p1, uint8_t newVersion, uint8_t p2, std::string_view key);
int GpPutKeyRsaPublicHex(uint8_t p1, uint8_t newVersion, uint8_t p2, std::string_view modulus,
                         std::string_view exponent);
int GpPutKeyRsaPrivateHex(uint8_t p1, uint8_t newVersion, uint8_t p2, std::string_view modulus,
                          std::string_view privateExponent, int32_t modulusInClear);
int GpPutKeyRsaPrivateCrtHex(uint8_t p1, uint8_t newVersion, uint8_t p2, std::string_view p,
                             std::string_view q, std::string_view dp1, std::string_view dq1,
                             std::string_view pq);
