#pragma once
// The server's result codes (the client only tells 0 from the rest and shows the text).
#include <cstdint>

enum ServerResult : uint16_t {
    kResultOk = 0,
    kResultUnsupported = 1,
    kResultMalformed = 2,
    kResultUnknownLogin = 3,
    kResultLoginFailed = 4,
    kResultRefused = 5,
    kResultMismatch = 8,
    kResultInternal = 9,
    kResultTooMany = 10,
    kResultTaken = 11,
    kResultCheckCode = 12,
    kResultInvalid = 13,
};
