#pragma once
// The client's key material in one value: the client RSA key pairs 1 to 3 (modulus and private
// exponent), the server public keys 1 to 3, the key the sign-in assigned, the three session key
// sets and the fresh session key of a login. No key is built in: the pairs and the server keys
// come from the key file the server's keygen writes (LoadKeyFile).
//
// One process-wide context. Readers take a snapshot (CurrentSecurityContext) that stays valid and
// unchanged for as long as they hold it; writers replace the whole value under a mutex
// (UpdateSecurityContext), so a message built on one thread never sees half of a login's keys.

#include "server/wire/field_cipher.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

// One set of session keys: ENC algorithm (cipher type 4, 5 or 6) and key, MAC algorithm (sign
// type 3 or 4) and key, each key up to 32 bytes.
struct SessionKeySet
{
    uint8_t encAlgorithm = 0;
    std::vector<uint8_t> encKey;
    uint8_t macAlgorithm = 0;
    std::vector<uint8_t> macKey;
};

struct SecurityContext
{
    std::array<RsaKeyRecord, 3> clientKeyPairs; // exponent = the private exponent
    std::array<RsaKeyRecord, 3> serverKeys;     // exponent = 65537
    bool serverKeyAssigned = false;
    uint8_t assignedKeyIndex = 0;
    RsaKeyRecord assignedKey;
    SessionKeySet request;           // AuthentictedReq
    SessionKeySet send;              // AuthentictedSend
    SessionKeySet receive;           // AuthentictedRecv
    std::vector<uint8_t> sessionKey; // the fresh key of the last GenerateSessionKey

    // data ^ d of client pair index (1..3), left-padded to the modulus length. 2 for another index
    // or a pair not loaded, 3 when data is longer than the modulus.
    int ClientRsaTransform(int index, std::span<const uint8_t> data,
                           std::vector<uint8_t> &out) const;
    // Server key index 1..3, or null.
    const RsaKeyRecord *GetServerPublicKey(int index) const;
    // Modulus up to 1024 bytes, exponent up to 8. 0 or 2.
    int SetAssignedServerKey(uint8_t index, std::span<const uint8_t> modulus,
                             std::span<const uint8_t> exponent);
    // bits / 8 random bytes become the fresh session key.
    void GenerateSessionKey(int bits);
    // The same keys into the request, send and receive sets, in this order.
    void InstallSessionKeys(uint8_t macAlgorithm, std::span<const uint8_t> macKey,
                            uint8_t encAlgorithm, std::span<const uint8_t> encKey);
};

std::shared_ptr<const SecurityContext> CurrentSecurityContext();
void InstallSecurityContext(SecurityContext context);
// Copies the current context, lets fn change the copy and installs it, all under one lock.
void UpdateSecurityContext(const std::function<void(SecurityContext &)> &fn);

// One random byte b; the key index b & 3, 0 replaced by 1.
uint8_t RandomKeyIndex();

// Reads the key file (INI: [ServerKeys] Modulus1..3, [ClientKeys] Modulus1..3,
// PrivateExponent1..3, upper-case hex) into context. 0, or 2 when a key is missing or not hex.
int LoadKeyFile(const std::string &path, SecurityContext &context);
