#pragma once
// What the card operations share: the exchange step, the log separators and the step runner.
// Internal to the operations unit.

#include "engine/apdu.h"
#include "engine/card_operations_lock.h"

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

// Logs " ==> <command hex>\r\n", sends the command and, when the driver delivered an answer, logs
// " <== <data hex> <SW>\r\n". true when an answer came (any status word), false on a transport
// failure (nothing more logged).
bool Exchange(const Apdu &command, CardReply &reply);

// The texts of one command step; null texts are not logged.
struct StepTexts
{
    const char *start = nullptr;     // after "\r\n"
    const char *buildFail = nullptr; // formatted with the builder's code
    const char *transportFail = nullptr;
    const char *swFail = nullptr;
};

// Logs "\r\n" and the start line (when given), builds through build (its non-zero result logs
// buildFail with the code and fails), exchanges (transportFail) and, unless ignoreSw, requires
// 90 00 (swFail). 0 or 1; reply holds the answer when one came.
int RunStep(const StepTexts &texts, const std::function<int(Apdu &)> &build, bool ignoreSw,
            CardReply &reply);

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
