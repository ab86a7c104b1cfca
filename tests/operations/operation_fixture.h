#pragma once
// The test bench of the card operations: a virtual card of the test's own profile behind the reader
// driver (served through the driver's remote-reader table, so the test holds the card object and
// its record of received commands), the engine's global objects on the group's SysConfig.ini, a
// capturing log sink and a capturing notice handler.

#include "engine/operations/card_operations.h"
#include "engine/operations/engine_globals.h"

#include "platform/vcard/virtual_card.h"
#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace optest {

using Bytes = std::vector<uint8_t>;

inline const char *const kIsdAidHex = "A000000003000000";
inline const char *const kDefaultDesHex = "9C27E1B05DA83F6612C4E7093BD58A71";
inline const char *const kDefaultAesHex =
    "7D3A91C05E28B6F4A1D7093C6E52B8F17A4C0E93D6B2158F3C7A09E4D61B8325";

// What the fake reader does with one command instead of handing it to the card.
struct ScriptedAnswer
{
    bool transportFailure = false;
    Bytes answer; // data and status word
};

// The card behind the driver and the test's hooks on the way to it.
struct TestReader
{
    std::unique_ptr<vcard::VirtualCard> card;
    // Answers given instead of the card's to the commands of these indexes (counted from the
    // last UseCard).
    std::map<int, ScriptedAnswer> scripted;
    // Every command with this INS is answered with insAnswer instead of the card's.
    int answerIns = -1;
    Bytes insAnswer;
    // The status word the card is made to answer to the command with this index, -1 none.
    int forceAt = -1;
    uint16_t forceSw = 0;
    int commandCount = 0;
};

TestReader &Reader();

// The profile of the default bundled card.
vcard::CardProfile DefaultProfile();

// The key of index k (1 ENC, 2 MAC, 3 DEK) diversified from the main key, worked out here as the
// tests' reference: two-key triple-DES ECB of D F0 k D 0F k, D = d0 d1 d4..d7 of the
// diversification data (mode 1, CPG202) or d4..d9 (mode 2, CPG212).
Bytes DiversifiedKey(const Bytes &master, int mode, const Bytes &divData, uint8_t k);

class OperationTest : public ::testing::Test
{
public:
    void SetUp() override;
    void TearDown() override;

    // Replaces the card with one of this profile (and resets it through the driver); the
    // scripted answers and forced status words are dropped.
    void UseCard(const vcard::CardProfile &profile);
    vcard::VirtualCard &Card() { return *Reader().card; }

    // The command of this index (counted from the last UseCard) gets the hex answer (data and
    // status word), a transport failure, or the card is made to answer it with sw.
    void ScriptAnswer(int index, const std::string &hex);
    void FailTransport(int index);
    void ForceSw(int index, uint16_t sw);

    // [SecurityChannel] and the default key sets.
    void SetProtocol(int protocol);
    void SetLevels(int scp02, int scp03);
    // A DES default set: rule 1 with three keys, or rule 0 with a main key and mode.
    void SetDesKeySet(const std::string &name, const std::string &version, const std::string &enc,
                      const std::string &mac, const std::string &dek);
    void SetDesMainKeySet(const std::string &name, const std::string &version,
                          const std::string &mainKey, uint32_t mode);
    void SetAesKeySet(const std::string &name, const std::string &version, const std::string &enc,
                      const std::string &mac, const std::string &dek);
    // [CardManager]: select mode, default SD name and its SDInfo AID (nothing stored when empty).
    void SetSelection(int mode, const std::string &name, const std::string &aid);

    // The plain commands the card received since the last ClearCommandLog, as hex.
    std::vector<std::string> PlainCommands() const;
    // The commands as the card received them (wrapped), as hex.
    std::vector<std::string> ReceivedCommands() const;
    // The " ==> " lines of the log, without the arrow and line end.
    std::vector<std::string> LoggedCommands() const;
    std::string Log() const { return m_log->Console(); }
    // true when the texts appear in the log in this order (each after the previous one).
    ::testing::AssertionResult LogHasInOrder(const std::vector<std::string> &texts) const;

    std::shared_ptr<LogCapture> m_log;
    std::vector<std::string> m_notices;
};

// Parameters of the tests that run on both channels.
struct ChannelCase
{
    int protocol;
    int level;
    const char *name;
};

std::string CaseName(const ::testing::TestParamInfo<ChannelCase> &row);
inline void PrintTo(const ChannelCase &c, std::ostream *os)
{
    *os << c.name;
}

} // namespace optest
