#pragma once
// What a virtual card is made of before its first command: AIDs, key sets, diversification data,
// the i parameters of its secure channels, the card data it reports, and its ATR.
//
// Text form (one "Name = Value" a line, '#' starts a comment line, names case-insensitive, hex
// values without separators):
//   Atr = 3B...                     the answer to reset
//   IsdAid = A000000003000000        5 to 16 bytes
//   KeyDiversificationData = ..      10 bytes, sent in the INITIALIZE UPDATE answer and tag CF
//   Scp02I = 55                      i parameter of SCP02 (05, 15 or 55)
//   Scp03I = 70                      i parameter of SCP03 (00, 10 or 70)
//   DefaultKeyVersion = 20           key set used when INITIALIZE UPDATE asks for version 00
//   KeySet = <kvn> DES|AES <ENC> <MAC> <DEK>   one line per set; DES keys 16 bytes, AES 16/24/32
//   CardLifeCycle = 0F               01 OP_READY, 07 INITIALIZED, 0F SECURED, 7F CARD_LOCKED
//   IsdPrivileges = 9EFE80           1 or 3 bytes
//   Iin = ..  Cin = ..  Cplc = ..    card data returned by GET DATA 42, 45 and 9F7F
//   GpVersion = 2.2.1                version in the card recognition data
//   Scp02Counter = 0001              initial sequence counters (2 and 3 bytes)
//   Scp03Counter = 000001
//   Transport = T1                   T0: data answers come as 61xx and GET RESPONSE
// The protocol of a key set follows its type: DES sets open SCP02, AES sets SCP03.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vcard {

constexpr uint8_t kKeyTypeDes = 0x80;
constexpr uint8_t kKeyTypeAes = 0x88;

struct ProfileKeySet
{
    uint8_t version = 0;
    uint8_t type = kKeyTypeDes; // kKeyTypeDes or kKeyTypeAes
    std::vector<uint8_t> enc, mac, dek;
};

struct CardProfile
{
    std::vector<uint8_t> atr;
    std::vector<uint8_t> isdAid;
    std::vector<uint8_t> keyDiversificationData; // 10 bytes
    uint8_t scp02I = 0x55;
    uint8_t scp03I = 0x70;
    uint8_t defaultKeyVersion = 0;
    std::vector<ProfileKeySet> keySets;
    uint8_t cardLifeCycle = 0x0F;
    std::vector<uint8_t> isdPrivileges;
    std::vector<uint8_t> iin, cin, cplc;
    std::string gpVersion = "2.2.1";
    uint16_t scp02Counter = 1;
    uint32_t scp03Counter = 1; // 24 bits
    bool t0 = false;
};

// A profile with the ISD AID A000000003000000, the ATR, IIN, CIN and CPLC of a plain card, SCP02
// i=55, SCP03 i=70 and no key sets.
CardProfile BaseProfile();

// Parses the text form over BaseProfile(). 0 on success; otherwise a non-zero code with the line
// and reason in *error: 1 a line that is not "Name = Value", 2 an unknown name, 3 a bad value,
// 4 a profile without key sets or with a default key version that names none, 5 a duplicate
// key set version.
int ParseCardProfile(std::string_view text, CardProfile &out, std::string *error = nullptr);
// Reads a file and parses it; 6 when the file cannot be read (or exceeds 64 KB).
int LoadCardProfile(const std::string &path, CardProfile &out, std::string *error = nullptr);

// The bundled profiles (platform/vcard/profiles/, compiled in): the program's default keys, and
// the GlobalPlatform test keys 404142..4F.
inline constexpr const char *kDefaultProfileName = "default.profile";
inline constexpr const char *kGpTestProfileName = "gp-test-keys.profile";
// The text of a bundled profile by file name; empty for another name.
std::string_view BundledProfileText(std::string_view name);

} // namespace vcard
