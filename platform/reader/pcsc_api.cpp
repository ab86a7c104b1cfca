/*
 * Forwards PcscApi calls to pcsc-lite and hands its result codes back for the caller to judge.
 * ListReaders and GetAtr add the buffer handling their functions need, and Transmit picks the
 * protocol header. One static object is the default instance, and the pointer beside it decides
 * which instance GetPcscApi returns.
 */
#include "platform/reader/pcsc_api.h"

#include <PCSC/pcsclite.h>

namespace {

class PcscLite final : public PcscApi
{
public:
    LONG EstablishContext(SCARDCONTEXT *context) override
    {
        return SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, context);
    }

    LONG ReleaseContext(SCARDCONTEXT context) override { return SCardReleaseContext(context); }

    LONG ListReaders(SCARDCONTEXT context, std::string &readers) override
    {
        // The list can change between the size query and the read: retry a few times.
        for (int attempt = 0; attempt < 3; ++attempt) {
            // With a null buffer the call only reports how many bytes the list needs, closing NUL
            // included.
            DWORD size = 0;
            LONG rv = SCardListReaders(context, nullptr, nullptr, &size);
            if (rv != SCARD_S_SUCCESS)
                return rv;
            std::string buffer(size, '\0');
            rv = SCardListReaders(context, nullptr, buffer.data(), &size);
            // A reader attached since the size query made the list outgrow the buffer; other
            // failures would not be cured by asking again.
            if (rv == SCARD_E_INSUFFICIENT_BUFFER)
                continue;
            if (rv != SCARD_S_SUCCESS)
                return rv;
            // The list may also have shrunk since the query, so unused bytes are cut off.
            buffer.resize(size <= buffer.size() ? size : buffer.size());
            readers = std::move(buffer);
            return SCARD_S_SUCCESS;
        }
        return SCARD_E_INSUFFICIENT_BUFFER;
    }

    LONG Connect(SCARDCONTEXT context, const char *reader, DWORD shareMode,
                 DWORD preferredProtocols, SCARDHANDLE *card, DWORD *activeProtocol) override
    {
        return SCardConnect(context, reader, shareMode, preferredProtocols, card, activeProtocol);
    }

    LONG Reconnect(SCARDHANDLE card, DWORD shareMode, DWORD preferredProtocols,
                   DWORD initialization, DWORD *activeProtocol) override
    {
        return SCardReconnect(card, shareMode, preferredProtocols, initialization, activeProtocol);
    }

    LONG Disconnect(SCARDHANDLE card, DWORD disposition) override
    {
        return SCardDisconnect(card, disposition);
    }

    LONG GetAtr(SCARDHANDLE card, uint8_t *atr, DWORD *atrLength) override
    {
        char name[MAX_READERNAME] = {};
        DWORD nameLength = sizeof name;
        DWORD state = 0;
        DWORD protocol = 0;
        // SCardStatus reports name, state and protocol as well; only the ATR is passed on.
        return SCardStatus(card, name, &nameLength, &state, &protocol, atr, atrLength);
    }

    LONG Transmit(SCARDHANDLE card, DWORD protocol, const uint8_t *command, DWORD commandLength,
                  uint8_t *response, DWORD *responseLength) override
    {
        const SCARD_IO_REQUEST *pci = protocol == SCARD_PROTOCOL_T1 ? SCARD_PCI_T1 : SCARD_PCI_T0;
        return SCardTransmit(card, pci, command, commandLength, nullptr, response, responseLength);
    }
};

PcscLite g_pcscLite;
PcscApi *g_api = &g_pcscLite;

} // namespace

PcscApi &GetPcscApi()
{
    return *g_api;
}

void SetPcscApiInstance(PcscApi *api)
{
    // Null selects the default, so g_api always points at an object and GetPcscApi can dereference
    // it unchecked.
    g_api = api ? api : &g_pcscLite;
}
