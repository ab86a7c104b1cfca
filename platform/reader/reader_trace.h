#pragma once
// The APDU traffic report shared by the backends: each physical exchange gives one command line
// and one response line through the registered log function. Called with the driver's mutex held.

#include "platform/reader/reader_drive.h"

#include <cstddef>
#include <cstdint>

// The function registered with SetApduLogFunc, or nullptr.
ApduLogFunc CurrentApduLogFunc();
// "Send: <hex>\r\n" and "Recv: <hex>\r\n" (response data and status word).
void TraceCommand(const uint8_t *bytes, size_t length);
void TraceResponse(const uint8_t *bytes, size_t length);
