#pragma once
// The script text generators of the automation wizard: each turns the values a wizard page
// collected into one fragment of GlobalPlatform script text (the dialect that platform/script
// compiles and runs). They format text only: no validation, no file or card access, no logging.
//
// Fragment form: every non-empty line is a TAB, the line text and CR LF; an empty line is CR LF
// alone; the fragment ends with the CR LF of its last line. A generator replaces the whole output
// string with its fragment and returns 0. Lines have no length bound (long RSA values fit).
//
// Values are inserted as passed (not trimmed, re-cased or checked), except that a value placed
// inside a string literal ("..." in the emitted text: key values, AIDs, parameters and the file
// path) has its backslashes, double quotes and control characters escaped, so no value can end
// the literal and add script code of its own. Hex text passes through unchanged.
//
// Coded arguments and their fallbacks:
//   security level: 1 CMAC, 3 CMAC_ENCRYPTION, any other NONE;
//   diversification mode: 1 CPG202, 2 CPG212, any other NON;
//   version form of the key-set generators: 0 keep the version, 1 replace it with a new one, any
//   other create a set (old version as given);
//   management key kind: 0 Token, 1 Receipt, 2 DAP, 3 CLFDB (RSA: 0 to 2); key type 0 DES, 1 AES;
//   a kind or type outside its range leaves its name empty.
// Key sizes: (hex characters / 2, rounded down) x 8 bits; the CRT form uses P's hex characters x 8.
//
// Free functions without shared state; any thread.

#include <cstdint>
#include <string>
#include <string_view>

int GenScriptOpenScp02Kmc(uint8_t selectFlag, std::string_view sdAid, uint8_t keyVersion,
                          int diversifyMode, std::string_view kmc, int securityLevel,
                          std::string &output);
int GenScriptOpenScp02Keys(uint8_t selectFlag, std::string_view sdAid, uint8_t keyVersion,
                           std::string_view enc, std::string_view mac, std::string_view dek,
                           int securityLevel, std::string &output);
int GenScriptOpenScp03(uint8_t selectFlag, std::string_view sdAid, uint8_t keyVersion,
                       std::string_view enc, std::string_view mac, std::string_view dek,
                       int securityLevel, std::string &output);

// loadMode 0 reads the file in the script and loads its data; any other loads by path.
int GenScriptLoad(int loadMode, uint8_t deleteSame, std::string_view filePath,
                  std::string_view elfAid, std::string_view sdAid, std::string_view loadParameters,
                  std::string_view loadToken, std::string &output);
int GenScriptInstall(std::string_view elfAid, std::string_view moduleAid,
                     std::string_view applicationAid, std::string_view privileges,
                     std::string_view installParameters, std::string_view installToken,
                     uint8_t makeSelectable, uint8_t deleteSame, std::string &output);

int GenScriptPutScp02Kmc(int versionForm, uint8_t oldVersion, uint8_t newVersion,
                         uint8_t firstKeyId, int diversifyMode, std::string_view kmc,
                         std::string &output);
int GenScriptPutScp02Keys(int versionForm, uint8_t oldVersion, uint8_t newVersion,
                          uint8_t firstKeyId, std::string_view enc, std::string_view mac,
                          std::string_view dek, std::string &output);
int GenScriptPutScp03Keys(int versionForm, uint8_t oldVersion, uint8_t newVersion,
                          uint8_t firstKeyId, std::string_view enc, std::string_view mac,
                          std::string_view dek, std::string &output);

int GenScriptPutManagementSymKey(int kind, int keyType, uint8_t currentVersion, uint8_t newVersion,
                                 uint8_t keyIndex, std::string_view key, std::string &output);
int GenScriptPutManagementRsaKey(int kind, uint8_t currentVersion, uint8_t newVersion,
                                 uint8_t keyIndex, std::string_view modulus,
                                 std::string_view exponent, std::string &output);
int GenScriptPutDesKey(uint8_t currentVersion, uint8_t newVersion, uint8_t keyIndex,
                       std::string_view key, std::string &output);
int GenScriptPutAesKey(uint8_t currentVersion, uint8_t newVersion, uint8_t keyIndex,
                       std::string_view key, std::string &output);
int GenScriptPutRsaKey(uint8_t privateFlag, uint8_t currentVersion, uint8_t newVersion,
                       uint8_t keyIndex, std::string_view modulus, std::string_view exponent,
                       std::string &output);
int GenScriptPutRsaCrtKey(uint8_t currentVersion, uint8_t newVersion, uint8_t keyIndex,
                          std::string_view p, std::string_view q, std::string_view pq,
                          std::string_view dp, std::string_view dq, std::string &output);

// The text of a script string literal's content for value: backslash and double quote preceded
// by a backslash, CR, LF and TAB as \r, \n, \t, other control characters (and DEL) as \xHH.
std::string EscapeScriptLiteral(std::string_view value);
