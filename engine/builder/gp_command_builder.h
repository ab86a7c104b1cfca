#pragma once
// GPCommandBuilder: turns the arguments of one GlobalPlatform card-management command into the
// bytes of a command APDU and, for every command that travels under the secure channel, passes it
// through the current SecurityChannel's wrap before handing it back. It sends nothing.
//
// All commands are short APDUs (CLA INS P1 P2 Lc data, one-byte Lc, no Le except the two
// unsecured reads). A builder either fills the caller's Apdu (and returns 0 or the wrap's code) or
// refuses with one of the codes below and leaves the Apdu as it was; every refusal but GET
// STATUS's 4 writes one line through OutputLog first. Every command is checked to fit the
// 255-byte Apdu after wrapping at the channel's current security level: its plain data may hold
// at most 250 bytes at level 0, 242 at level 1 and 239 at level 3 (MaxDataLength). The key
// builders return 1 (logged) when the channel cannot encipher the key data.
//
// Byte strings are passed as spans; the builder reads exactly span.size() bytes of each.
//
// Threads: no locks. One builder exists for the program; it and its channel must be used by one
// card operation at a time.

#include "engine/apdu/apdu.h"

#include <cstdint>
#include <span>
#include <vector>

class CapFile;
class KeyInfoRecord;
class SecurityChannel;

class GPCommandBuilder
{
public:
    using Bytes = std::span<const uint8_t>;

    // Result codes besides 0 and the wrap's own codes (1 when a MAC or encipherment fails).
    static constexpr int kBadArgument = 2;        // a length or value outside its range
    static constexpr int kNoChannel = 3;          // a wrapped command was asked with no channel set
    static constexpr int kBadStatusParameter = 4; // GET STATUS P1 or P2 not allowed
    static constexpr int kTooLong = 5;            // the data would not fit the Apdu after wrapping
    static constexpr int kTooManyCommands = 6;    // a series would not fit its ApduList
    static constexpr int kNotForChannel = 7;      // the channel's protocol cannot carry the command

    static constexpr uint32_t kMinSdAidLength = 5;
    static constexpr uint32_t kMaxSdAidLength = 16;
    // Data bytes of one LOAD block at security levels 0, 1 and 3.
    static constexpr uint32_t kLoadBlockLevel0 = 250;
    static constexpr uint32_t kLoadBlockLevel1 = 242;
    static constexpr uint32_t kLoadBlockLevel3 = 239;
    // Data bytes of one PUT KEY command of an RSA series.
    static constexpr uint32_t kRsaPieceSize = 233;

    // No SD AID, no channel.
    GPCommandBuilder() = default;
    ~GPCommandBuilder() = default;
    GPCommandBuilder(const GPCommandBuilder &) = delete;
    GPCommandBuilder &operator=(const GPCommandBuilder &) = delete;

    // --- Builder state ---

    void ClearSdAid() { m_sdAidLength = 0; }
    // 0 and the AID stored when 5 <= size <= 16; otherwise 2 and the previous AID is kept.
    int SetSdAid(Bytes aid);
    // The stored SD AID (empty when none is set).
    Bytes GetSdAid() const { return Bytes(m_sdAid, m_sdAidLength); }
    uint32_t GetSdAidLength() const { return m_sdAidLength; }

    // The channel is not owned; it must outlive its use here.
    void SetSecurityChannel(SecurityChannel *channel) { m_channel = channel; }
    SecurityChannel *GetSecurityChannel() const { return m_channel; }
    // The current channel's state word, 0 when no channel is set.
    uint32_t GetChannelState() const;
    // Bytes 0-11 of the INITIALIZE UPDATE response through the current channel: its result, or 3
    // with no channel.
    int GetDiversificationData(uint8_t out[12]) const;

    // Most plain data bytes a command wrapped at the given level can carry: 250 (level 0), 242
    // (level 1), 239 (level 3 and any other value).
    static uint32_t MaxDataLength(uint32_t securityLevel);

    // --- One-command builders (the Apdu is overwritten on success) ---

    // 00 A4 04 00 Lc SD-AID, or 00 A4 04 00 00 with no SD AID. Not wrapped.
    int BuildSelectSd(Apdu &apdu) const;
    // 80 CA P1 P2 00: one tag byte gives P1 00, P2 = tag; two or more give P1, P2 = the first two
    // bytes; an empty tag gives 2. Not wrapped.
    static int BuildGetData(Bytes tag, Apdu &apdu);
    // 80 F2 P1 P2' Lc 4F 00 [5C len tags]; P2' = P2 | 01 when next is non-zero. P1 must be 10, 20,
    // 40 or 80 and P2 00 or 02, else 4. Wrapped.
    int BuildGetStatus(uint8_t p1, uint8_t p2, uint8_t next, Bytes tags, Apdu &apdu);

    // INSTALL commands (80 E6, wrapped). AIDs, hash and privileges carry a one-byte length
    // (an empty field is a single 00); parameters and tokens a BER length.
    int BuildInstallForLoad(Bytes loadFileAid, Bytes sdAid, Bytes hash, Bytes parameters,
                            Bytes token, Apdu &apdu);
    // P1 04, or 0C when makeSelectable is non-zero.
    int BuildInstallForInstall(Bytes elfAid, Bytes moduleAid, Bytes applicationAid,
                               Bytes privileges, Bytes parameters, Bytes token,
                               uint8_t makeSelectable, Apdu &apdu);
    int BuildInstallForMakeSelectable(Bytes applicationAid, Bytes privileges, Bytes parameters,
                                      Bytes token, Apdu &apdu);
    int BuildInstallForPersonalization(Bytes applicationAid, Apdu &apdu);
    int BuildInstallForRegistryUpdate(Bytes applicationAid, Bytes sdAid, Bytes privileges,
                                      Bytes parameters, Bytes token, Apdu &apdu);
    int BuildInstallForExtradition(Bytes aid, Bytes sdAid, Bytes parameters, Bytes token,
                                   Apdu &apdu);

    // 80 E4 00 P2 Lc 4F len AID; P2 80 when related is non-zero. Wrapped.
    int BuildDelete(Bytes aid, uint8_t related, Apdu &apdu);
    // 80 E4 00 00 06 D0 01 keyId D2 01 keyVersion. Wrapped.
    int BuildDeleteKey(const KeyInfoRecord &key, Apdu &apdu);
    // 80 F0 P1 P2 Lc AID (80 F0 P1 P2 00 for an empty AID). Wrapped.
    int BuildSetStatus(Bytes aid, uint8_t p1, uint8_t p2, Apdu &apdu);

    // --- LOAD series ---

    // Appends the wrapped LOAD series of the CAP file's load file to the list: the components
    // Header, Directory, Import, Applet, Class, Method, StaticField, Export, ConstantPool,
    // RefLocation, the Header preceded by C4 and the BER length of their total size; each
    // component is cut into blocks of MaxDataLength(level) bytes (never across two components),
    // P1 80 on the last block, P2 the block number modulo 256. Returns 0; 6 (nothing added) when
    // the series would not fit the list's free room; the first non-zero wrap code (the blocks
    // before it stay in the list); 3 with no channel.
    int BuildLoad(const CapFile &cap, ApduList &list);

    // --- PUT KEY (80 D8, wrapped) ---

    // keys: ENC, MAC, DEK, 16 bytes each (48 in all, else 2). Sends P1 & 7F, P2 | 81.
    int BuildPutKeySetDes(uint8_t p1, uint8_t p2, uint8_t newVersion, Bytes keys, Apdu &apdu);
    // keys: ENC, MAC, DEK of keyLength (16, 24 or 32) bytes each (3 x keyLength in all, else 2).
    // Only under an SCP03 channel (7 otherwise). Sends P1 & 7F, P2 | 81.
    int BuildPutKeySetAes(uint8_t p1, uint8_t p2, uint8_t newVersion, Bytes keys,
                          uint32_t keyLength, Apdu &apdu);
    // One two-key triple-DES key (16 bytes, else 2). Sends P1 & 7F, P2 unchanged.
    int BuildPutKeyDes(uint8_t p1, uint8_t p2, uint8_t newVersion, Bytes key, Apdu &apdu);
    // One AES key of 16, 24 or 32 bytes (else 2). Sends P1 & 7F, P2 unchanged.
    int BuildPutKeyAes(uint8_t p1, uint8_t p2, uint8_t newVersion, Bytes key, Apdu &apdu);

    // RSA key series appended to the list (P1, P2 sent unchanged, pieces of 233 bytes). Return 0;
    // the first non-zero wrap code (pieces before it stay); 2 for an empty or oversized
    // component; 6 (nothing added) when the series would not fit the list's free room.
    int BuildPutKeyRsaPublic(uint8_t p1, uint8_t newVersion, uint8_t p2, Bytes modulus,
                             Bytes exponent, ApduList &list);
    int BuildPutKeyRsaPrivate(uint8_t p1, uint8_t newVersion, uint8_t p2, Bytes modulus,
                              Bytes privateExponent, uint32_t modulusInClear, ApduList &list);
    int BuildPutKeyRsaPrivateCrt(uint8_t p1, uint8_t newVersion, uint8_t p2, Bytes p, Bytes q,
                                 Bytes dp1, Bytes dq1, Bytes pq, ApduList &list);

private:
    // Completes a command assembled in cmd (header with a placeholder Lc, then the data): refuses
    // it with 5 and a log line when its data exceed maxData, else sets Lc and stores it in apdu.
    static int StorePlain(std::vector<uint8_t> &cmd, uint32_t maxData, Apdu &apdu);
    // StorePlain with the limit of the channel's level, then the channel's wrap (3 with no
    // channel).
    int StoreWrapped(std::vector<uint8_t> &cmd, Apdu &apdu);
    // StoreWrapped, then the command appended to list (kTooManyCommands when it is full).
    int AppendWrapped(std::vector<uint8_t> &cmd, ApduList &list);
    // Cuts data into commands 80 D8 P1 P2 of at most 233 bytes, wraps each, appends it to list.
    int AppendPutKeySeries(uint8_t p1, uint8_t p2, const std::vector<uint8_t> &data,
                           ApduList &list);

    uint32_t m_sdAidLength = 0;
    uint8_t m_sdAid[kMaxSdAidLength] = {};
    SecurityChannel *m_channel = nullptr;
};
