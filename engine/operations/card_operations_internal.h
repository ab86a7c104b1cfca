#pragma once
// What the card operations share: the log separators, the command steps (build, send with the
// " ==> " / " <== " trace, check, report) and the steps more than one operation takes. Internal to
// the operations unit.

#include "engine/apdu/apdu.h"
#include "engine/operations/card_operations_lock.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace cardops {

// 84 hyphens and two line ends / one line end.
extern const std::string kLongSeparator;
extern const std::string kShortSeparator;

// The application's reader-connected flag through the installed probe (true without one).
bool ReaderConnected();

struct CardReply
{
    uint8_t data[256] = {};
    uint32_t length = 0;
    uint8_t sw[2] = {};
    bool Is(uint8_t sw1, uint8_t sw2) const { return sw[0] == sw1 && sw[1] == sw2; }
    bool Ok() const { return Is(0x90, 0x00); }
};

// Where one failure of a command step is reported: logged (text as given; a build failure's text
// is a format taking the builder's code), then shown as an operation notice. Null parts are not
// reported.
struct StepFail
{
    const char *log = nullptr;
    const char *notice = nullptr;
};
inline constexpr StepFail Logged(const char *text)
{
    return {text, nullptr};
}
inline constexpr StepFail Noticed(const char *text)
{
    return {nullptr, text};
}

// The texts of one command step; start is logged as given (null: nothing).
struct StepTexts
{
    const char *start = nullptr;
    StepFail buildFail;
    StepFail transportFail;
    StepFail swFail;
};

// Whether a step requires 90 00 (swFail otherwise) or leaves the status word to the caller.
enum class SwCheck { Any, Ok };

// Logs the start text, builds through build (a non-zero result reports buildFail and fails),
// exchanges (transportFail) and, with SwCheck::Ok, requires 90 00 (swFail). 0 or 1; reply holds
// the answer when one came.
int RunStep(const StepTexts &texts, const std::function<int(Apdu &)> &build, SwCheck check,
            CardReply &reply);
// The same for a command built beforehand (buildFail unused).
int SendStep(const StepTexts &texts, const Apdu &command, SwCheck check, CardReply &reply);

// GET DATA of a one-byte tag as a step requiring 90 00 (buildFail unused: its build cannot fail).
int GetDataStep(uint8_t tag, const StepTexts &texts, CardReply &reply);

// Sends the commands of list in order; a transport failure logs transportFail, a status word other
// than 90 00 logs swFail (both formats taking the command's index). 0 or 1.
int SendSeries(const ApduList &list, const char *transportFail, const char *swFail);

// SELECT of the security domain by the builder's AID (or none), logged from "Select...". A locked
// domain (62 83) is accepted, and logged, only when acceptLocked is set. 0 or 1.
int SelectSdByBuilderAid(bool acceptLocked);

// INITIALIZE UPDATE of key version 00 through the SCP02 builder, from "\r\nInitialize Update : ",
// its failures shown as notices. 0 with the answer's key version, or 1.
int ReadDefaultKeyVersion(uint8_t &version);

// Lock and notice bookkeeping of one public operation.
class OperationScope
{
public:
    OperationScope();

private:
    CardOperationLock m_lock;
};

// A request field longer than its capacity: logs and returns false.
bool FieldFits(std::span<const uint8_t> field, size_t capacity, const char *name);

// The SD AID stored for DefaultSDName in SDInfo, put in the builder (ClearSdAid first; an absent
// name or an AID outside 5 to 16 bytes leaves it empty).
void PutDefaultSdAidInBuilder();

// The byte of an INITIALIZE UPDATE answer that holds the key version.
inline constexpr uint32_t kKeyVersionIndex = 10;

} // namespace cardops
