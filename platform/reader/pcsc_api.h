#pragma once
// The thin seam between the PC/SC backend and pcsc-lite: one virtual call per SCard function the
// backend uses, with pcsc-lite's own types and result codes. The process-wide instance is the
// pcsc-lite one; tests put their own below the backend with SetPcscApi.

#include <PCSC/winscard.h>

#include <cstdint>
#include <string>

class PcscApi
{
public:
    virtual ~PcscApi() = default;

    virtual LONG EstablishContext(SCARDCONTEXT *context) = 0;
    virtual LONG ReleaseContext(SCARDCONTEXT context) = 0;
    // On SCARD_S_SUCCESS, readers holds the multi-string of reader names: each name NUL-terminated,
    // the whole list ended by one more NUL.
    virtual LONG ListReaders(SCARDCONTEXT context, std::string &readers) = 0;
    virtual LONG Connect(SCARDCONTEXT context, const char *reader, DWORD shareMode,
                         DWORD preferredProtocols, SCARDHANDLE *card, DWORD *activeProtocol) = 0;
    virtual LONG Reconnect(SCARDHANDLE card, DWORD shareMode, DWORD preferredProtocols,
                           DWORD initialization, DWORD *activeProtocol) = 0;
    virtual LONG Disconnect(SCARDHANDLE card, DWORD disposition) = 0;
    // atr has room for *atrLength bytes; on success *atrLength is the ATR's length.
    virtual LONG GetAtr(SCARDHANDLE card, uint8_t *atr, DWORD *atrLength) = 0;
    // protocol is SCARD_PROTOCOL_T0 or SCARD_PROTOCOL_T1; response has room for *responseLength
    // bytes and on success *responseLength is the length received (status word included).
    virtual LONG Transmit(SCARDHANDLE card, DWORD protocol, const uint8_t *command,
                          DWORD commandLength, uint8_t *response, DWORD *responseLength) = 0;
};

// The instance the PC/SC backend calls. SetPcscApi(nullptr) restores the pcsc-lite one; it also
// makes the driver forget its PC/SC context and card (they belong to the previous instance). The
// instance must outlive its use.
PcscApi &GetPcscApi();
void SetPcscApi(PcscApi *api);
// The pointer swap alone, for SetPcscApi.
void SetPcscApiInstance(PcscApi *api);
