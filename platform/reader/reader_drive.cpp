/*
 * Routes reader calls to PC/SC, the virtual card or the remote callbacks, sharing one static
 * Driver and its mutex. SetReaderDriveParam records the choice, ResetReaderDrive brings up the
 * card there and notes the target as connected, and SendAPDU goes ahead only while the selected
 * target is also the connected one. The backends return data and status word in one vector, which
 * SendAPDU splits for its caller. Failure texts stay in the Driver for GetErrorMsg to copy out.
 */
#include "platform/reader/reader_drive.h"

#include "platform/reader/pcsc_api.h"
#include "platform/reader/pcsc_backend.h"
#include "platform/reader/reader_result.h"
#include "platform/reader/reader_trace.h"
#include "platform/reader/virtual_backend.h"

#include "util/hex.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Longest command taken: a short case-4 APDU (header, Lc, 255 data bytes, Le).
constexpr uint32_t kMaxCommandBytes = 261;

// Used both for what is selected and for what was last reset with success; the two can differ.
enum class Target { None, Pcsc, Virtual, Remote };

// The mutex is recursive so that a callback running inside a driver call can call the driver again
// on the same thread. remoteConnected is kept apart from connected: it records that the connect
// callback succeeded, which lets a repeated reset skip it.
struct Driver
{
    std::recursive_mutex mutex;
    ApduLogFunc log = nullptr;
    ExternDeviceInterface remote;
    ReaderDriveParam param;
    bool selected = false;
    bool remoteConnected = false;
    Target connected = Target::None;
    std::string error;
    PcscBackend pcsc;
    VirtualBackend virtualCard;
};

Driver &TheDriver()
{
    static Driver driver;
    return driver;
}

// The remote flag is tested before the name, so a remote reader that bears the virtual card's name
// still goes to the callbacks.
Target SelectedTarget(const Driver &d)
{
    if (!d.selected)
        return Target::None;
    if (d.param.remote)
        return Target::Remote;
    if (std::strcmp(d.param.name, kVirtualReaderName) == 0)
        return Target::Virtual;
    return Target::Pcsc;
}

// The fallback covers a missing callback, a null text and an empty one.
std::string RemoteMessage(const Driver &d, const char *fallback)
{
    const char *text = d.remote.lastMessage ? d.remote.lastMessage() : nullptr;
    if (text && *text)
        return text;
    return fallback;
}

int Fail(Driver &d, int result, std::string text)
{
    d.error = std::move(text);
    return result;
}

// Connects only when needed, then resets. The ATR goes through a local buffer, so the caller's
// memory stays untouched on failure.
int ResetRemote(Driver &d, uint8_t *atr, uint32_t *atrLength)
{
    if (!d.remote.connect || !d.remote.reset)
        return Fail(d, kReaderRemoteFailure, "No remote reader interface is registered");
    // Clears old text first, so that a message read after a failure belongs to this attempt.
    if (d.remote.clearMessage)
        d.remote.clearMessage();
    if (!d.remoteConnected) {
        if (d.remote.connect(d.param.name) != 0)
            return Fail(d, kReaderRemoteFailure,
                        RemoteMessage(d, "Cannot connect to the remote reader"));
        d.remoteConnected = true;
    }
    uint8_t buffer[kAtrBufferSize] = {};
    uint32_t length = 0;
    if (d.remote.reset(buffer, &length) != 0) {
        // Makes the next reset begin with the connect callback again.
        d.remoteConnected = false;
        return Fail(d, kReaderRemoteFailure,
                    RemoteMessage(d, "Cannot reset the card in the remote reader"));
    }
    if (length > uint32_t(kAtrBufferSize))
        return Fail(d, kReaderRemoteFailure, "The remote reader gave an ATR longer than 256 bytes");
    std::memcpy(atr, buffer, length);
    *atrLength = length;
    return kReaderOk;
}

// The callback delivers the status word apart from the data; it is appended here so that the
// answer looks like those of the other backends. Two data bytes with 90 00 become four bytes.
int TransmitRemote(Driver &d, const uint8_t *command, uint32_t count,
                   std::vector<uint8_t> &response)
{
    if (!d.remote.transmit)
        return Fail(d, kReaderRemoteFailure, "No remote reader interface is registered");
    if (!d.remoteConnected)
        return Fail(d, kReaderNoSelection, "No card is connected: reset the card first");
    if (d.remote.clearMessage)
        d.remote.clearMessage();
    TraceCommand(command, count);
    uint8_t buffer[kResponseBufferSize] = {};
    uint32_t length = 0;
    uint8_t sw[2] = {};
    if (d.remote.transmit(command, count, buffer, &length, sw) != 0)
        return Fail(d, kReaderRemoteFailure,
                    RemoteMessage(d, "Cannot send the APDU to the remote reader"));
    if (length > uint32_t(kResponseBufferSize))
        return Fail(d, kReaderResponseTooLong,
                    "The remote reader gave a response longer than 256 bytes");
    response.assign(buffer, buffer + length);
    response.push_back(sw[0]);
    response.push_back(sw[1]);
    TraceResponse(response.data(), response.size());
    return kReaderOk;
}

} // namespace

void SetPcscApi(PcscApi *api)
{
    Driver &d = TheDriver();
    std::lock_guard lock(d.mutex);
    // The swap must precede Forget, which relies on the old handles no longer being usable. A
    // virtual or remote connection is unaffected.
    SetPcscApiInstance(api);
    d.pcsc.Forget();
    if (d.connected == Target::Pcsc)
        d.connected = Target::None;
}

ApduLogFunc CurrentApduLogFunc()
{
    return TheDriver().log;
}

void TraceCommand(const uint8_t *bytes, size_t length)
{
    // The hex text is passed as an argument to a fixed format, as the log function takes
    // printf-style parameters.
    if (ApduLogFunc log = CurrentApduLogFunc())
        log("Send: %s\r\n", ToHex({bytes, length}).c_str());
}

void TraceResponse(const uint8_t *bytes, size_t length)
{
    if (ApduLogFunc log = CurrentApduLogFunc())
        log("Recv: %s\r\n", ToHex({bytes, length}).c_str());
}

int InitReaderDrive(const char * /*text*/, char **names)
{
    Driver &d = TheDriver();
    std::lock_guard lock(d.mutex);
    if (!names)
        return Fail(d, kReaderBadArgument, "No reader-name table was given");
    std::vector<std::string> readers;
    std::string error;
    // A daemon that cannot be reached leaves the virtual reader alone in the list; the reason is
    // kept for GetErrorMsg, which is empty after a listing that reached PC/SC.
    d.error.clear();
    if (d.pcsc.ListReaders(readers, error) != kReaderOk)
        d.error = error;
    int index = 0;
    // A null entry still uses up its index, so that name is left out of the table. Longer names
    // are cut to 99 bytes plus NUL, which PcscBackend::ConnectReader can match again.
    auto put = [&](const std::string &name) {
        char *entry = names[index++];
        if (!entry)
            return;
        const size_t n = std::min(name.size(), size_t(kReaderNameSize - 1));
        std::memcpy(entry, name.data(), n);
        entry[n] = '\0';
    };
    for (const std::string &reader : readers) {
        // Holds one slot back for the virtual reader: at most 99 PC/SC names fill entries 0 to 98,
        // and the virtual one then takes entry 99.
        if (index >= kReaderNameCount - 1)
            break;
        put(reader);
    }
    put(kVirtualReaderName);
    // Ends the list for callers that stop at an empty name; a full table has no room for this.
    if (index < kReaderNameCount && names[index])
        names[index][0] = '\0';
    return kReaderOk;
}

int SetReaderDriveParam(const ReaderDriveParam *param)
{
    Driver &d = TheDriver();
    std::lock_guard lock(d.mutex);
    // Selecting the same reader again keeps the remote connection, while any change makes the next
    // remote reset call connect anew.
    const bool same = param && d.selected && param->remote == d.param.remote &&
                      std::strncmp(param->name, d.param.name, kReaderParamNameSize) == 0;
    if (!same)
        d.remoteConnected = false;
    if (!param) {
        d.selected = false;
        d.param = ReaderDriveParam{};
        return kReaderOk;
    }
    d.param.remote = param->remote;
    std::memcpy(d.param.name, param->name, kReaderParamNameSize);
    // Guarantees a terminator for the strcmp in SelectedTarget, even if the caller's array had
    // none.
    d.param.name[kReaderParamNameSize - 1] = '\0';
    d.selected = true;
    return kReaderOk;
}

int ResetReaderDrive(int /*mode*/, uint8_t *atr, uint32_t *atrLength)
{
    Driver &d = TheDriver();
    std::lock_guard lock(d.mutex);
    if (!atr || !atrLength)
        return Fail(d, kReaderBadArgument, "No ATR buffer was given");
    const Target target = SelectedTarget(d);
    std::string error;
    int rv = kReaderOk;
    switch (target) {
    case Target::None:
        return Fail(d, kReaderNoSelection, "No reader is selected");
    case Target::Remote:
        rv = ResetRemote(d, atr, atrLength);
        break;
    case Target::Virtual:
        rv = d.virtualCard.Reset(atr, atrLength, error);
        break;
    case Target::Pcsc:
        rv = d.pcsc.Reset(d.param.name, atr, atrLength, error);
        break;
    }
    if (rv != kReaderOk) {
        // ResetRemote stores its text in the Driver itself and leaves this local one empty; the
        // test keeps that text from being overwritten.
        if (!error.empty())
            d.error = error;
        // Until a later reset succeeds, SendAPDU refuses to send.
        d.connected = Target::None;
        return rv;
    }
    d.connected = target;
    return kReaderOk;
}

int SendAPDU(const uint8_t *command, uint32_t count, uint8_t *response, uint32_t *responseLength,
             uint8_t *sw)
{
    Driver &d = TheDriver();
    std::lock_guard lock(d.mutex);
    if (!command || !response || !responseLength || !sw)
        return Fail(d, kReaderBadArgument, "A buffer of the APDU exchange is missing");
    // Four bytes are the bare header CLA INS P1 P2; 261 is 4 + 1 + 255 + 1.
    if (count < 4 || count > kMaxCommandBytes)
        return Fail(d, kReaderBadArgument,
                    "The command APDU must have 4 to 261 bytes, not " + std::to_string(count));
    const Target target = SelectedTarget(d);
    if (target == Target::None)
        return Fail(d, kReaderNoSelection, "No reader is selected");
    // For example, after a reset of the virtual card and a switch to a PC/SC reader, the new
    // reader needs its own reset first.
    if (d.connected != target)
        return Fail(d, kReaderNoSelection, "No card is connected: reset the card first");
    std::vector<uint8_t> answer;
    std::string error;
    int rv = kReaderOk;
    switch (target) {
    case Target::Remote:
        rv = TransmitRemote(d, command, count, answer);
        break;
    case Target::Virtual:
        rv = d.virtualCard.Transmit(command, count, answer, error);
        break;
    case Target::Pcsc:
        rv = d.pcsc.Transmit(command, count, answer, error);
        break;
    case Target::None:
        break;
    }
    if (rv != kReaderOk) {
        if (!error.empty())
            d.error = error;
        return rv;
    }
    if (answer.size() < 2)
        return Fail(d, kReaderCardFailure, "The card answered without a status word");
    // The last two bytes are SW1 SW2. An answer of 258 bytes gives 256 data bytes, which just fit;
    // 259 is refused before anything is copied.
    const size_t dataLength = answer.size() - 2;
    if (dataLength > size_t(kResponseBufferSize))
        return Fail(d, kReaderResponseTooLong, "The card's response is longer than 256 bytes");
    std::memcpy(response, answer.data(), dataLength);
    *responseLength = uint32_t(dataLength);
    sw[0] = answer[dataLength];
    sw[1] = answer[dataLength + 1];
    return kReaderOk;
}

int PowerDownReaderDrive()
{
    Driver &d = TheDriver();
    std::lock_guard lock(d.mutex);
    // Goes by the connected target, not the selected one, so a card is still powered down after
    // the selection has changed. The remote table has no power-down function, so only the flag is
    // cleared.
    switch (d.connected) {
    case Target::Pcsc:
        d.pcsc.PowerDown();
        break;
    case Target::Virtual:
        d.virtualCard.PowerDown();
        break;
    case Target::Remote:
        d.remoteConnected = false;
        break;
    case Target::None:
        break;
    }
    d.connected = Target::None;
    return kReaderOk;
}

// Copies at most 1023 bytes and a NUL. The text is not cleared by reading it, nor by a successful
// reset or exchange, so it is meaningful only after a failure or a listing.
char *GetErrorMsg(char *buffer)
{
    if (!buffer)
        return nullptr;
    Driver &d = TheDriver();
    std::lock_guard lock(d.mutex);
    const size_t n = std::min(d.error.size(), size_t(kErrorMsgSize - 1));
    std::memcpy(buffer, d.error.data(), n);
    buffer[n] = '\0';
    return buffer;
}

void SetApduLogFunc(ApduLogFunc func)
{
    Driver &d = TheDriver();
    std::lock_guard lock(d.mutex);
    d.log = func;
}

void SetExternDeviceInterface(const ExternDeviceInterface *table)
{
    Driver &d = TheDriver();
    std::lock_guard lock(d.mutex);
    // Null leaves a table of null functions, with which remote calls fail with a message. The
    // connected flag is cleared because it spoke for the previous table.
    d.remote = table ? *table : ExternDeviceInterface{};
    d.remoteConnected = false;
}
