// The shared parts of the card operations: the lock, the notice handler, the exchange step and the
// step runner.

#include "engine/builder/gp_command_builder.h"
#include "engine/operations/card_operations.h"
#include "engine/operations/card_operations_internal.h"
#include "engine/operations/card_operations_notice.h"
#include "engine/operations/engine_globals.h"
#include "engine/scp/gp_scp02.h"
#include "engine/settings/card_manager_config.h"

#include "platform/reader/reader_drive.h"
#include "util/hex.h"
#include "util/log.h"
#include "util/random.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Recursive because operations call one another on the same thread: GpGetStatusIsd opens the
// channel, which may select the domain. The static inside the function is created on first use,
// whatever the order of other globals.
std::recursive_mutex &OperationMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

std::mutex &NoticeMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Read and written only with NoticeMutex held, which is separate from the operation lock, so the
// handler can be replaced while an operation runs.
OperationNoticeHandler &NoticeHandler()
{
    static OperationNoticeHandler handler;
    return handler;
}

// Kept per thread, so a caller must ask on the thread that ran the operation; a notice on another
// thread does not show here.
thread_local bool t_noticeShown = false;
std::atomic<ReaderConnectedProbe> g_readerProbe{nullptr};

} // namespace

// --- Lock ---

CardOperationLock::CardOperationLock()
{
    OperationMutex().lock();
    m_owns = true;
}

CardOperationLock::CardOperationLock(std::try_to_lock_t)
{
    // Does not wait. m_owns records whether the lock was obtained, and the destructor unlocks only
    // then, since unlocking a mutex that the thread does not hold is undefined.
    m_owns = OperationMutex().try_lock();
}

CardOperationLock::~CardOperationLock()
{
    if (m_owns)
        OperationMutex().unlock();
}

// --- Notices ---

void SetOperationNoticeHandler(OperationNoticeHandler handler)
{
    std::lock_guard lock(NoticeMutex());
    NoticeHandler() = std::move(handler);
}

void ShowOperationNotice(const std::string &text)
{
    // Set even when no handler is installed and the text only goes to the log.
    t_noticeShown = true;
    OperationNoticeHandler handler;
    {
        // The handler is copied under the mutex and called after its release. A handler that
        // blocks on a message box then does not hold up others, and one that installs a new
        // handler does not deadlock.
        std::lock_guard lock(NoticeMutex());
        handler = NoticeHandler();
    }
    if (handler) {
        handler(text);
        return;
    }
    OutputLog("%s\r\n", text.c_str());
}

bool OperationNoticeShown()
{
    return t_noticeShown;
}

void ClearOperationNoticeShown()
{
    t_noticeShown = false;
}

void SetReaderConnectedProbe(ReaderConnectedProbe probe)
{
    g_readerProbe.store(probe);
}

bool IsReaderConnected()
{
    return cardops::ReaderConnected();
}

namespace cardops {

const std::string kLongSeparator = std::string(84, '-') + "\r\n\r\n";
const std::string kShortSeparator = std::string(84, '-') + "\r\n";

bool ReaderConnected()
{
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // changes the probe in between.
    ReaderConnectedProbe probe = g_readerProbe.load();
    return probe == nullptr || probe();
}

OperationScope::OperationScope()
{
    // A nested operation clears the flag too, but when it fails the outer one returns without
    // clearing again, so its notice stays visible to the caller.
    ClearOperationNoticeShown();
}

namespace {

// Logs " ==> <command hex>\r\n", sends the command and, when the driver delivered an answer, logs
// " <== <data hex> <SW>\r\n". true when an answer came (any status word), false on a transport
// failure (nothing more logged).
bool Exchange(const Apdu &command, CardReply &reply)
{
    OutputLog(" ==> %s\r\n", command.GetHex());
    // Replies are reused from one command to the next, so the old length and status are wiped and
    // a failed exchange cannot pass for the previous success.
    reply.length = 0;
    reply.sw[0] = reply.sw[1] = 0;
    if (SendAPDU(command.GetBytes(), command.GetLength(), reply.data, &reply.length, reply.sw) !=
        0) {
        reply.length = 0;
        return false;
    }
    // Later code trusts reply.length as the number of readable bytes in reply.data, so it is
    // capped at the buffer's size.
    if (reply.length > sizeof(reply.data))
        reply.length = sizeof(reply.data);
    std::string data;
    BytesToHexStdString(reply.data, static_cast<int>(reply.length), data);
    OutputLog(" <== %s %02X%02X\r\n", data.c_str(), reply.sw[0], reply.sw[1]);
    return true;
}

// Either text may be null, and an empty StepFail reports nothing: the step then fails silently or
// its caller does the reporting.
void Report(const StepFail &fail)
{
    if (fail.log)
        OutputLog("%s", fail.log);
    if (fail.notice)
        ShowOperationNotice(fail.notice);
}

int ExchangeAndCheck(const StepTexts &texts, const Apdu &command, SwCheck check, CardReply &reply)
{
    if (!Exchange(command, reply)) {
        Report(texts.transportFail);
        return 1;
    }
    // With SwCheck::Any a bad status word still returns 0, and the caller has to inspect the reply
    // itself.
    if (check == SwCheck::Ok && !reply.Ok()) {
        Report(texts.swFail);
        return 1;
    }
    return 0;
}

} // namespace

int RunStep(const StepTexts &texts, const std::function<int(Apdu &)> &build, SwCheck check,
            CardReply &reply)
{
    if (texts.start)
        OutputLog("%s", texts.start);
    Apdu apdu;
    const int built = build(apdu);
    if (built != 0) {
        // Unlike the other texts, this one is the format string itself and receives the build's
        // result code, so a percent sign in it is interpreted.
        if (texts.buildFail.log)
            OutputLog(texts.buildFail.log, built);
        if (texts.buildFail.notice)
            ShowOperationNotice(texts.buildFail.notice);
        return 1;
    }
    return ExchangeAndCheck(texts, apdu, check, reply);
}

int SendStep(const StepTexts &texts, const Apdu &command, SwCheck check, CardReply &reply)
{
    if (texts.start)
        OutputLog("%s", texts.start);
    return ExchangeAndCheck(texts, command, check, reply);
}

int GetDataStep(uint8_t tag, const StepTexts &texts, CardReply &reply)
{
    Apdu apdu;
    GPCommandBuilder::BuildGetData(OpBytes(&tag, 1), apdu);
    return SendStep(texts, apdu, SwCheck::Ok, reply);
}

// Sends the commands in order and stops at the first failure, leaving the rest unsent. Both texts
// are format strings that receive the zero-based index of the command. An empty list returns 0.
int SendSeries(const ApduList &list, const char *transportFail, const char *swFail)
{
    CardReply reply;
    for (int i = 0; i < list.GetCount(); ++i) {
        if (!Exchange(list.At(i), reply)) {
            OutputLog(transportFail, i);
            return 1;
        }
        if (!reply.Ok()) {
            OutputLog(swFail, i);
            return 1;
        }
    }
    return 0;
}

int SelectSdByBuilderAid(bool acceptLocked)
{
    CardReply reply;
    if (RunStep(
            {"Select...\r\n",
             Logged("Get select security domain APDU failed!\r\n"),
             Logged("Executing select security domain APDU failed!\r\n"),
             {}},
            [](Apdu &a) { return g_pCommandBuilder->BuildSelectSd(a); }, SwCheck::Any, reply) != 0)
        return 1;
    if (reply.Ok())
        return 0;
    if (acceptLocked && reply.Is(0x62, 0x83)) {
        OutputLog("Security Domain Was Locked!\r\n");
        return 0;
    }
    OutputLog("Executing select security domain APDU SW incorrect!\r\n");
    return 1;
}

// Asks with key version 00, so the card answers with its default key set, whose version is read
// from the reply. No EXTERNAL AUTHENTICATE follows, so no session is opened. The SCP02 channel
// builds the command for SCP03 entries as well.
int ReadDefaultKeyVersion(uint8_t &version)
{
    static const char *const kSwFail =
        "Executing Authentication initialize update APDU SW incorrect!";
    CardReply reply;
    if (RunStep(
            {"\r\nInitialize Update : \r\n",
             Noticed("Get Authentication initialize update APDU failed!"),
             Noticed("Executing Authentication initialize update APDU failed!"),
             {}},
            [](Apdu &a) {
                uint8_t challenge[8];
                GetRandomBytes(8, challenge);
                return g_pGPSCP02->BuildInitializeUpdate(0x00, challenge, a);
            },
            SwCheck::Any, reply) != 0)
        return 1;
    // An answer with a good status that ends before the version byte is treated like a bad status,
    // and version stays unchanged.
    if (!reply.Ok() || reply.length <= kKeyVersionIndex) {
        ShowOperationNotice(kSwFail);
        return 1;
    }
    version = reply.data[kKeyVersionIndex];
    return 0;
}

// A field of exactly the capacity passes: 100 bytes fit 100, while 101 are logged and refused. An
// empty field fits.
bool FieldFits(std::span<const uint8_t> field, size_t capacity, const char *name)
{
    if (field.size() <= capacity)
        return true;
    OutputLog("The %s of the request has %zu bytes, more than %zu!\r\n", name, field.size(),
              capacity);
    return false;
}

// Returns no result: when the name, its entry or its AID is missing, the builder simply stays
// without an AID.
void PutDefaultSdAidInBuilder()
{
    g_pCommandBuilder->ClearSdAid();
    std::string name;
    if (g_pCardManagerConfig->GetDefaultSDName(name) != 0)
        return;
    std::map<std::string, std::string> domains;
    g_pCardManagerConfig->LoadSDInfo(domains);
    const auto it = domains.find(name);
    if (it == domains.end() || it->second.empty())
        return;
    // Half the digit count in bytes; a length outside 5 to 16 leaves the builder without an AID.
    std::vector<uint8_t> aid = FromHex(it->second);
    // Sixteen digits give 8 bytes. The resize fixes that count whatever FromHex returned, cutting
    // the excess or filling up with zeros.
    aid.resize(it->second.size() / 2);
    g_pCommandBuilder->SetSdAid(aid);
}

} // namespace cardops
