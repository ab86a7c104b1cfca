#pragma once
// The card-reader driver: the eight operations through which the program reaches a card in a local
// PC/SC reader, the built-in virtual card, or a remote reader served through registered callbacks.
// Results are 0 for success. Calls may come from any thread; the driver serialises them with one
// mutex, so an exchange is never interleaved with another.

#include <cstdint>

constexpr int kReaderNameCount = 100;    // entries of the local reader-name table
constexpr int kReaderNameSize = 100;     // bytes of one entry
constexpr int kReaderParamNameSize = 200;
constexpr int kAtrBufferSize = 256;
constexpr int kResponseBufferSize = 256;
constexpr int kErrorMsgSize = 1024;

// The name under which the built-in virtual card is listed, after the PC/SC readers.
inline constexpr const char *kVirtualReaderName = "Quorvane Virtual Card";

struct ReaderDriveParam {
    uint8_t remote = 0;                   // 0 local (PC/SC or virtual), 1 remote reader
    char name[kReaderParamNameSize] = {}; // NUL-terminated, as the reader list shows it
};

// Five functions that serve a remote reader, 0 meaning success.
struct ExternDeviceInterface {
    int (*connect)(const char *name) = nullptr;
    int (*reset)(uint8_t *atr, uint32_t *atrLength) = nullptr;
    int (*transmit)(const uint8_t *command, uint32_t count, uint8_t *response,
                    uint32_t *responseLength, uint8_t *sw) = nullptr;
    void (*clearMessage)() = nullptr;
    const char *(*lastMessage)() = nullptr;
};

using ApduLogFunc = void (*)(const char *format, ...);

// Writes the local reader names, from names[0] on, into the table of kReaderNameCount zeroed
// buffers of kReaderNameSize bytes; callers stop at the first empty entry. The PC/SC readers come
// first, then the virtual reader. text is unused ("" by the callers). 0 also when PC/SC cannot be
// reached (only the virtual reader is listed then): GetErrorMsg afterwards gives the reason
// ("... pcscd is not running ..."), or an empty text when the PC/SC readers were listed.
int InitReaderDrive(const char *text, char **names);
// Selects the reader for the calls that follow; nullptr clears the selection.
int SetReaderDriveParam(const ReaderDriveParam *param);
// mode 1: powers the card and resets it; on 0, atr holds the ATR (up to 256 bytes) and *atrLength
// its length.
int ResetReaderDrive(int mode, uint8_t *atr, uint32_t *atrLength);
// Exchanges one command APDU. On 0 the response data (status word excluded) is in response
// (256 bytes) with *responseLength, and sw[0], sw[1] hold SW1 SW2. Non-zero is a transport failure.
int SendAPDU(const uint8_t *command, uint32_t count, uint8_t *response, uint32_t *responseLength,
             uint8_t *sw);
// Drops the card.
int PowerDownReaderDrive();
// Writes the text of the last failure into buffer (kErrorMsgSize bytes) and returns it.
char *GetErrorMsg(char *buffer);
// Every exchanged command and response is reported through func.
void SetApduLogFunc(ApduLogFunc func);
// The table used when the selected reader is remote; copied.
void SetExternDeviceInterface(const ExternDeviceInterface *table);
