/*
 * Connects the engine's reader driver to a virtual card inside the test process and gives tests
 * hooks on the way between them. SetUp installs a function table whose Transmit passes commands on
 * to the card, creates the engine's global objects and stores a default channel configuration;
 * TearDown takes this apart again. The table's plain functions carry no test object, so card,
 * hooks and command count live in one shared TestReader. UseCard restarts the count and drops the
 * hooks, so hooks must be set after it. The log and command readers then show what passed through.
 */
#include "operation_fixture.h"

#include "engine/keysets/aes_keyset_store.h"
#include "engine/keysets/keyset_store.h"
#include "engine/operations/card_operations_notice.h"
#include "engine/settings/card_manager_config.h"
#include "engine/settings/security_channel_config.h"

#include "crypto/des.h"
#include "platform/ini/ini_file.h"
#include "platform/reader/reader_drive.h"
#include "util/hex.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace optest {

namespace {

// The reader's name is ignored; connecting succeeds exactly when a card object is present.
int Connect(const char *)
{
    return Reader().card ? 0 : 1;
}

// The caller's buffer has to have room for the card's whole answer to reset, since the length is
// reported only after the copy.
int ResetCard(uint8_t *atr, uint32_t *atrLength)
{
    if (!Reader().card)
        return 1;
    const Bytes answer = Reader().card->Reset();
    std::memcpy(atr, answer.data(), answer.size());
    *atrLength = static_cast<uint32_t>(answer.size());
    return 0;
}

// A scripted answer for this index comes first, then the answer set for the command's INS, and
// only then the card. Data and status word go back separately. A result of 1 means the transport
// failed, which is not the same as a bad status word.
int Transmit(const uint8_t *command, uint32_t count, uint8_t *response, uint32_t *responseLength,
             uint8_t *sw)
{
    TestReader &r = Reader();
    Bytes answer;
    // Counting happens before anything can fail, so scripted and failed commands use up an index
    // as well. The first command after UseCard has index 0.
    const int index = r.commandCount++;
    // An entry is not used up when it matches. If a test resets only the count, the same script
    // applies again.
    if (const auto it = r.scripted.find(index); it != r.scripted.end()) {
        if (it->second.transportFailure)
            return 1;
        answer = it->second.answer;
    } else if (r.answerIns >= 0 && count >= 2 && command[1] == r.answerIns) {
        answer = r.insAnswer;
    } else {
        // The forced status word goes through the card itself, so it has no effect on a command
        // that a script or the INS hook has already answered.
        if (index == r.forceAt)
            r.card->ForceNextStatusWord(r.forceSw);
        answer = r.card->ProcessApdu(std::span<const uint8_t>(command, count));
    }
    // An answer needs its two status bytes and can carry at most 256 data bytes, which makes 258.
    // Anything else is reported as a transport failure, including a script of fewer than two
    // bytes.
    if (answer.size() < 2 || answer.size() > 258)
        return 1;
    const size_t n = answer.size() - 2;
    std::memcpy(response, answer.data(), n);
    *responseLength = static_cast<uint32_t>(n);
    sw[0] = answer[n];
    sw[1] = answer[n + 1];
    return 0;
}

void ClearMessage()
{
}

const char *LastMessage()
{
    return "test reader failure";
}

// The driver keeps working through this table between calls, so it has static lifetime and not
// that of a test.
const ExternDeviceInterface kTable = {Connect, ResetCard, Transmit, ClearMessage, LastMessage};

// A key set of this name and version, filled by fill (which asserts its setters), stored in place
// of any set of that name and made the store's default set.
template <typename Record, typename Store, typename Fill>
void StoreDefaultSet(Store &store, const std::string &name, const std::string &version, Fill fill)
{
    Record r;
    ASSERT_EQ(r.SetName(name), 0);
    ASSERT_EQ(r.SetVersion(version), 0);
    fill(r);
    // A failed ASSERT inside fill only leaves the lambda, so the failure has to be looked up here
    // to keep a half-filled set out of the store.
    if (::testing::Test::HasFatalFailure())
        return;
    // The result is ignored because on first use there is no set of that name to delete. Deleting
    // first lets a test store the same name repeatedly with other keys.
    store.Delete(name);
    ASSERT_EQ(store.Add(r), 0);
    ASSERT_EQ(store.SetDefaultKeySetName(name), 0);
}

// One field of every entry of the card's command record, as hex.
std::vector<std::string> CommandLogAsHex(Bytes vcard::CommandLogEntry::*field)
{
    std::vector<std::string> out;
    for (const vcard::CommandLogEntry &e : Reader().card->GetCommandLog())
        out.push_back(ToHex(e.*field));
    return out;
}

} // namespace

Bytes DiversifiedKey(const Bytes &master, int mode, const Bytes &divData, uint8_t k)
{
    // With the diversification data 11 22 .. 99 AA, mode 1 picks 11 22 55 66 77 88 and mode 2
    // picks 55 66 77 88 99 AA. The data must have at least 8 bytes for mode 1 and 10 for mode 2,
    // or at() throws.
    const int picks202[6] = {0, 1, 4, 5, 6, 7};
    const int picks212[6] = {4, 5, 6, 7, 8, 9};
    std::array<uint8_t, 16> block{};
    // Both halves of the block get the same six bytes; positions 6, 7, 14 and 15 are left for the
    // constants and the key index set below.
    for (int i = 0; i < 6; ++i)
        block[i] = block[8 + i] = divData.at((mode == 1 ? picks202 : picks212)[i]);
    block[6] = 0xF0;
    block[7] = k;
    block[14] = 0x0F;
    block[15] = k;
    DES des;
    return des.EcbCrypt(0, master, block);
}

TestReader &Reader()
{
    static TestReader reader;
    return reader;
}

vcard::CardProfile DefaultProfile()
{
    vcard::CardProfile p;
    std::string error;
    // EXPECT is used because ASSERT cannot return from a function that has a result. A failed
    // parse is reported with the parser's message.
    EXPECT_EQ(
        vcard::ParseCardProfile(vcard::BundledProfileText(vcard::kDefaultProfileName), p, &error),
        0)
        << error;
    return p;
}

void OperationTest::SetUp()
{
    // A settings file left by an earlier test is removed before the engine's globals are created,
    // so each test starts from the defaults stored below.
    std::remove(ini::SysConfigPath().c_str());
    m_log = LogCapture::Install();
    SetOperationNoticeHandler([this](const std::string &text) { m_notices.push_back(text); });
    SetReaderConnectedProbe(nullptr);
    SetExternDeviceInterface(&kTable);
    ReaderDriveParam param;
    param.remote = 1;
    std::snprintf(param.name, sizeof param.name, "Operation Test Reader");
    SetReaderDriveParam(&param);
    // The setters below go through the global configuration and store pointers, so these objects
    // have to exist first.
    CreateEngineGlobals();
    UseCard(DefaultProfile());

    SetProtocol(4);
    SetLevels(3, 3);
    SetDesKeySet("Default", "20", kDefaultDesHex, kDefaultDesHex, kDefaultDesHex);
    // Both key sets are stored although SCP02 is selected, so a test can move to SCP03 with
    // SetProtocol(5) alone.
    SetAesKeySet("DefaultAES", "30", kDefaultAesHex, kDefaultAesHex, kDefaultAesHex);
    SetSelection(0, "ISD", kIsdAidHex);
}

void OperationTest::TearDown()
{
    DeleteEngineGlobals();
    SetReaderDriveParam(nullptr);
    SetExternDeviceInterface(nullptr);
    // The handler installed in SetUp captured this test object and must not outlive it.
    SetOperationNoticeHandler({});
    SetLogSink(nullptr);
    TestReader &r = Reader();
    // The TestReader is shared by all tests in the process, so the card and hooks are dropped
    // here. The command count is left to the next UseCard.
    r.card.reset();
    r.scripted.clear();
    r.answerIns = -1;
    r.forceAt = -1;
}

void OperationTest::UseCard(const vcard::CardProfile &profile)
{
    TestReader &r = Reader();
    // The new card has to be in place before the reset below, because Connect and ResetCard both
    // fail without one.
    r.card = std::make_unique<vcard::VirtualCard>(profile);
    uint8_t atr[kAtrBufferSize] = {};
    uint32_t length = 0;
    ASSERT_EQ(ResetReaderDrive(1, atr, &length), 0);
    r.card->ClearCommandLog();
    r.commandCount = 0;
    r.scripted.clear();
    r.forceAt = -1;
    r.answerIns = -1;
}

void OperationTest::ScriptAnswer(int index, const std::string &hex)
{
    Reader().scripted[index] = ScriptedAnswer{false, FromHex(hex)};
}

void OperationTest::FailTransport(int index)
{
    Reader().scripted[index] = ScriptedAnswer{true, {}};
}

void OperationTest::ForceSw(int index, uint16_t sw)
{
    Reader().forceAt = index;
    Reader().forceSw = sw;
}

void OperationTest::SetProtocol(int protocol)
{
    ASSERT_EQ(g_pSecurityChannelConfig->SetProtocol(protocol), 0);
}

void OperationTest::SetLevels(int scp02, int scp03)
{
    // The setters refuse other levels; a hand-edited value is written directly.
    ASSERT_TRUE(ini::WriteString(ini::SysConfigPath(), "SecurityChannel", "SecurityLevel",
                                 std::to_string(scp02)));
    ASSERT_TRUE(ini::WriteString(ini::SysConfigPath(), "SecurityChannel", "SecurityLevel_SCP03",
                                 std::to_string(scp03)));
}

void OperationTest::SetDesKeySet(const std::string &name, const std::string &version,
                                 const std::string &enc, const std::string &mac,
                                 const std::string &dek)
{
    StoreDefaultSet<KeySetRecord>(*g_pKeySetStore, name, version, [&](KeySetRecord &r) {
        ASSERT_EQ(r.SetRule(KeySetRecord::kSpecifyRule), 0);
        ASSERT_EQ(r.SetEncHex(enc), 0);
        ASSERT_EQ(r.SetMacHex(mac), 0);
        ASSERT_EQ(r.SetDekHex(dek), 0);
    });
}

void OperationTest::SetDesMainKeySet(const std::string &name, const std::string &version,
                                     const std::string &mainKey, uint32_t mode)
{
    StoreDefaultSet<KeySetRecord>(*g_pKeySetStore, name, version, [&](KeySetRecord &r) {
        ASSERT_EQ(r.SetRule(KeySetRecord::kDisperseRule), 0);
        ASSERT_EQ(r.SetMainKeyHex(mainKey), 0);
        ASSERT_EQ(r.SetDisperseMode(mode), 0);
    });
}

void OperationTest::SetAesKeySet(const std::string &name, const std::string &version,
                                 const std::string &enc, const std::string &mac,
                                 const std::string &dek)
{
    StoreDefaultSet<AESKeySetRecord>(*g_pAESKeySetStore, name, version, [&](AESKeySetRecord &r) {
        ASSERT_EQ(r.SetEncHex(enc), 0);
        ASSERT_EQ(r.SetMacHex(mac), 0);
        ASSERT_EQ(r.SetDekHex(dek), 0);
    });
}

void OperationTest::SetSelection(int mode, const std::string &name, const std::string &aid)
{
    ASSERT_EQ(g_pCardManagerConfig->SetAidSelectMode(mode), 0);
    ASSERT_EQ(g_pCardManagerConfig->SetDefaultSDName(name), 0);
    if (!aid.empty()) {
        // An entry already stored under this name is removed first, since SetUp has added "ISD"
        // and a test may set it again with another mode.
        g_pCardManagerConfig->DeleteSDInfo(name);
        ASSERT_EQ(g_pCardManagerConfig->AddSDInfo(name, aid), 0);
    }
}

std::vector<std::string> OperationTest::PlainCommands() const
{
    return CommandLogAsHex(&vcard::CommandLogEntry::plain);
}

std::vector<std::string> OperationTest::ReceivedCommands() const
{
    return CommandLogAsHex(&vcard::CommandLogEntry::command);
}

std::vector<std::string> OperationTest::LoggedCommands() const
{
    std::vector<std::string> out;
    const std::string log = Log();
    const std::string arrow = " ==> ";
    // The search resumes behind the arrow just found, so each logged command is taken once and the
    // loop moves forward.
    for (size_t pos = log.find(arrow); pos != std::string::npos; pos = log.find(arrow, pos)) {
        pos += arrow.size();
        const size_t end = log.find("\r\n", pos);
        out.push_back(log.substr(pos, end - pos));
    }
    return out;
}

::testing::AssertionResult OperationTest::LogHasInOrder(const std::vector<std::string> &texts) const
{
    const std::string log = Log();
    size_t pos = 0;
    for (const std::string &t : texts) {
        const size_t found = log.find(t, pos);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "not found (in order): \"" << t << "\"";
        // Moving past the match makes a text listed twice require two separate occurrences, as the
        // repeated 6310 lines of the paging test do.
        pos = found + t.size();
    }
    return ::testing::AssertionSuccess();
}

std::string CaseName(const ::testing::TestParamInfo<ChannelCase> &row)
{
    return row.param.name;
}

} // namespace optest
