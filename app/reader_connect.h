#pragma once
// The reader changes every caller shares (the frame's Connect And Reset and Reader List Update,
// the reader settings view, the command shell): plain functions without widgets. Each one drives
// the reader driver, so it runs as a card operation (CardOperationRunner) on a worker that holds
// CardOperationLock; the caller applies the result to the ReaderSession on the GUI thread.

#include <string>
#include <vector>

struct ReaderConnectResult
{
    int code = 1;        // 0 when the card answered the reset
    std::string atr;     // the ATR in hex (upper case), on success
    std::string message; // the driver's text of the failure, on failure
};

// Selects the reader (remote: one served through the registered remote-reader interface, with
// the busy popup "Connecting,please wait a moment......" up meanwhile) and resets its card. An
// empty name connects nothing (code 1, no message).
ReaderConnectResult ConnectReader(const std::string &name, bool remote);

// A connect's lines in the Output pane: on success a blank line, successHeadline, the reader name
// and the ATR; on failure failurePrefix followed by the driver's text.
void LogReaderConnect(const char *successHeadline, const char *failurePrefix,
                      const std::string &name, const ReaderConnectResult &result);

// The reader the last connect reached, whose card the driver holds: empty after a failed connect,
// a listing or a disconnect (ReaderSession::Disconnect). Any thread; it agrees with the driver
// while the card-operation lock is held, since every connect and listing runs under it.
std::string ConnectedDriverReader();
void ForgetConnectedDriverReader();

struct LocalReaderList
{
    std::vector<std::string> names; // the PC/SC readers, then the virtual reader
    // Why the PC/SC readers could not be listed (for example "... pcscd is not running ..."):
    // empty when they were. The virtual reader is listed either way.
    std::string problem;
};

// Drops the reader selection (the driver forgets the connected card) and lists the local readers.
LocalReaderList ListLocalReaders();
