/*
 * Connects a reader, lists the local ones and logs how a connect went, working through the one
 * reader driver. The name of the reached reader is kept beside the driver's own state: a connect
 * sets or clears it, and a listing clears it. Its mutex guards that string alone, so it does not
 * serialise the driver calls.
 */
#include "app/reader_connect.h"

#include "app/quorvane_app.h"
#include "platform/reader/reader_drive.h"
#include "util/hex.h"
#include "util/log.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_driverReaderMutex;
std::string g_driverReader;

void SetDriverReader(const std::string &name)
{
    std::lock_guard lock(g_driverReaderMutex);
    g_driverReader = name;
}

} // namespace

std::string ConnectedDriverReader()
{
    std::lock_guard lock(g_driverReaderMutex);
    return g_driverReader;
}

void ForgetConnectedDriverReader()
{
    SetDriverReader({});
}

ReaderConnectResult ConnectReader(const std::string &name, bool remote)
{
    ReaderConnectResult result;
    // Leaves before the popup or the driver is touched, so an earlier connection and its
    // remembered name stay as they were.
    if (name.empty())
        return result;
    CQuorvaneApp *app = theApp();
    if (remote && app)
        app->ShowProcedurePopup(QStringLiteral("Connecting,please wait a moment......"));
    ReaderDriveParam param;
    param.remote = remote ? 1 : 0;
    // A name too long for the field is cut to one byte less than its size.
    std::memcpy(param.name, name.data(), std::min(name.size(), sizeof param.name - 1));
    SetReaderDriveParam(&param);
    uint8_t atr[kAtrBufferSize] = {};
    uint32_t atrLength = 0;
    result.code = ResetReaderDrive(1, atr, &atrLength) == 0 ? 0 : 1;
    // A failure clears the name too, otherwise ConnectedDriverReader() would go on reporting the
    // reader of an earlier connect.
    SetDriverReader(result.code == 0 ? name : std::string());
    if (result.code == 0) {
        // The length comes from the driver, so it is capped to keep ToHex within the buffer.
        result.atr = ToHex({atr, std::min<uint32_t>(atrLength, kAtrBufferSize)});
    } else {
        char message[kErrorMsgSize] = {};
        result.message = GetErrorMsg(message);
    }
    if (remote && app)
        app->CloseProcedurePopup();
    return result;
}

void LogReaderConnect(const char *successHeadline, const char *failurePrefix,
                      const std::string &name, const ReaderConnectResult &result)
{
    if (result.code != 0) {
        OutputLog("%s%s\r\n", failurePrefix, result.message.c_str());
        return;
    }
    OutputLog("\r\n");
    OutputLog("%s\r\n", successHeadline);
    OutputLog("Reader Name : %s\r\n", name.c_str());
    OutputLog("ATR : %s\r\n", result.atr.c_str());
}

LocalReaderList ListLocalReaders()
{
    LocalReaderList list;
    SetReaderDriveParam(nullptr);
    ForgetConnectedDriverReader();
    // One zero-filled block backs all the name slots, slot i starting at i * kReaderNameSize. A
    // slot left untouched reads as an empty string, which ends the loop below.
    std::vector<char> table(size_t(kReaderNameCount) * kReaderNameSize, '\0');
    char *names[kReaderNameCount];
    for (int i = 0; i < kReaderNameCount; ++i)
        names[i] = table.data() + size_t(i) * kReaderNameSize;
    const int rc = InitReaderDrive("", names);
    char message[kErrorMsgSize] = {};
    // Fetched whatever rc is, so a listing that succeeds can still carry a problem text beside its
    // names.
    GetErrorMsg(message);
    list.problem = message;
    if (rc != 0)
        return list;
    for (char *entry : names) {
        if (entry[0] == '\0')
            break;
        // strnlen keeps the read inside the slot even when a name fills it without a terminator.
        list.names.emplace_back(entry, strnlen(entry, kReaderNameSize));
    }
    return list;
}
