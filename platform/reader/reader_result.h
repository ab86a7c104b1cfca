#pragma once
// Result codes of the reader-driver operations. 0 is success; every other value is a failure whose
// text GetErrorMsg gives.

enum ReaderResult : int {
    kReaderOk = 0,
    kReaderBadArgument = 1,     // a null buffer, a command shorter than 4 bytes or too long
    kReaderNoSelection = 2,     // no reader selected, or no card connected: reset first
    kReaderNoService = 3,       // the PC/SC daemon is not running or stopped
    kReaderUnknown = 4,         // the selected reader does not exist (any more)
    kReaderNoCard = 5,          // no card in the reader, or it was removed
    kReaderCardFailure = 6,     // the card or reader did not answer as it should
    kReaderResponseTooLong = 7, // more than 256 response bytes (status word excluded)
    kReaderRemoteFailure = 8,   // the remote reader's table reported a failure or is missing
    kReaderVirtualFailure = 9,  // the virtual card could not be loaded or saved
};
