/*
 * Keeps one PC/SC context and at most one card connection, creates them on demand and drops them
 * when a result code shows they are dead. Reset reuses or opens the connection and records its
 * protocol; Transmit needs that connection and sends through Exchange, directly or by way of
 * ExchangeT0. A PC/SC failure reported to the caller goes through Fail, which writes the text,
 * discards stale handles and maps the code to a reader result. The handles mean something only
 * while m_hasContext and m_hasCard are true.
 */
#include "platform/reader/pcsc_backend.h"

#include "platform/reader/pcsc_api.h"
#include "platform/reader/reader_drive.h"
#include "platform/reader/reader_result.h"
#include "platform/reader/reader_trace.h"
#include "platform/reader/t0_exchange.h"

#include <PCSC/pcsclite.h>

#include <cstdio>

namespace {

constexpr DWORD kProtocols = SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1;
// Room for one short response with its status word, and some slack for readers that send more.
constexpr DWORD kReceiveSize = 4096;
struct PcscText
{
    LONG code;
    const char *name;
    const char *meaning;
};

// Searched by exact code in DescribePcscResult; a code without an entry gets the generic text with
// its number.
constexpr PcscText kPcscTexts[] = {
    {SCARD_E_NO_SERVICE, "SCARD_E_NO_SERVICE", "the PC/SC service (pcscd) is not running"},
    {SCARD_E_SERVICE_STOPPED, "SCARD_E_SERVICE_STOPPED", "the PC/SC service (pcscd) has stopped"},
    {SCARD_E_NO_READERS_AVAILABLE, "SCARD_E_NO_READERS_AVAILABLE", "no card reader is attached"},
    {SCARD_E_UNKNOWN_READER, "SCARD_E_UNKNOWN_READER", "the reader is not known to the service"},
    {SCARD_E_READER_UNAVAILABLE, "SCARD_E_READER_UNAVAILABLE", "the reader is not available"},
    {SCARD_E_NO_SMARTCARD, "SCARD_E_NO_SMARTCARD", "there is no card in the reader"},
    {SCARD_W_REMOVED_CARD, "SCARD_W_REMOVED_CARD", "the card was removed from the reader"},
    {SCARD_W_RESET_CARD, "SCARD_W_RESET_CARD", "the card was reset by another program"},
    {SCARD_W_UNPOWERED_CARD, "SCARD_W_UNPOWERED_CARD", "the card is not powered"},
    {SCARD_W_UNRESPONSIVE_CARD, "SCARD_W_UNRESPONSIVE_CARD", "the card does not answer the reset"},
    {SCARD_W_UNSUPPORTED_CARD, "SCARD_W_UNSUPPORTED_CARD", "the card's ATR is not supported"},
    {SCARD_E_SHARING_VIOLATION, "SCARD_E_SHARING_VIOLATION",
     "another program holds the card exclusively"},
    {SCARD_E_PROTO_MISMATCH, "SCARD_E_PROTO_MISMATCH", "the card speaks neither T=0 nor T=1"},
    {SCARD_E_NOT_TRANSACTED, "SCARD_E_NOT_TRANSACTED", "the exchange with the card failed"},
    {SCARD_E_COMM_DATA_LOST, "SCARD_E_COMM_DATA_LOST", "data from the card was lost"},
    {SCARD_F_COMM_ERROR, "SCARD_F_COMM_ERROR", "communication with the service failed"},
    {SCARD_E_TIMEOUT, "SCARD_E_TIMEOUT", "the card did not answer in time"},
    {SCARD_E_INVALID_HANDLE, "SCARD_E_INVALID_HANDLE", "the connection is no longer valid"},
    {SCARD_E_INSUFFICIENT_BUFFER, "SCARD_E_INSUFFICIENT_BUFFER",
     "the card's answer does not fit the buffer"},
    {SCARD_E_NO_MEMORY, "SCARD_E_NO_MEMORY", "the service ran out of memory"},
    {SCARD_F_INTERNAL_ERROR, "SCARD_F_INTERNAL_ERROR", "the service reported an internal error"},
};

// Codes after which the context must be replaced. An invalid handle counts because a restarted
// daemon does not know contexts given out before.
bool IsServiceGone(LONG rv)
{
    return rv == SCARD_E_NO_SERVICE || rv == SCARD_E_SERVICE_STOPPED ||
           rv == SCARD_E_INVALID_HANDLE || rv == SCARD_F_COMM_ERROR;
}

// Codes after which the card connection must be dropped, a superset of IsServiceGone. A reset by
// another program is among them, since the card has then lost the state built up by earlier
// commands.
bool IsCardGone(LONG rv)
{
    return IsServiceGone(rv) || rv == SCARD_W_REMOVED_CARD || rv == SCARD_E_NO_SMARTCARD ||
           rv == SCARD_W_RESET_CARD || rv == SCARD_W_UNPOWERED_CARD ||
           rv == SCARD_E_READER_UNAVAILABLE || rv == SCARD_E_UNKNOWN_READER;
}

// Maps by what the user can act on: service, reader or card. Codes not named here, such as a
// timeout or a protocol mismatch, become kReaderCardFailure.
int ResultFor(LONG rv)
{
    if (rv == SCARD_E_NO_SERVICE || rv == SCARD_E_SERVICE_STOPPED || rv == SCARD_F_COMM_ERROR)
        return kReaderNoService;
    if (rv == SCARD_E_UNKNOWN_READER || rv == SCARD_E_READER_UNAVAILABLE ||
        rv == SCARD_E_NO_READERS_AVAILABLE)
        return kReaderUnknown;
    if (rv == SCARD_E_NO_SMARTCARD || rv == SCARD_W_REMOVED_CARD)
        return kReaderNoCard;
    return kReaderCardFailure;
}

} // namespace

std::string DescribePcscResult(LONG rv)
{
    char code[16];
    // LONG may be wider than 32 bits, so the mask keeps the output at eight digits:
    // SCARD_E_NO_SERVICE gives 0x8010001D, 11 bytes with the NUL.
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(rv) & 0xFFFFFFFFul);
    for (const PcscText &t : kPcscTexts) {
        if (t.code == rv)
            return std::string(t.meaning) + " (" + t.name + " " + code + ")";
    }
    return std::string("PC/SC error ") + code;
}

PcscBackend::~PcscBackend()
{
    // Leave the card as it is: the process is ending and the daemon cleans up after it.
}

// Makes no Disconnect or ReleaseContext call because SetPcscApi has already swapped the instance,
// and the new one does not know these handles.
void PcscBackend::Forget()
{
    m_hasCard = false;
    m_hasContext = false;
    m_reader.clear();
}

// An existing context is not checked here; a stale one shows up as a service-gone code from the
// next call, and callers then drop it and try again.
LONG PcscBackend::EnsureContext()
{
    if (m_hasContext)
        return SCARD_S_SUCCESS;
    SCARDCONTEXT context = 0;
    const LONG rv = GetPcscApi().EstablishContext(&context);
    if (rv != SCARD_S_SUCCESS)
        return rv;
    m_context = context;
    m_hasContext = true;
    return SCARD_S_SUCCESS;
}

// The Disconnect result is ignored because the handle may already be dead; either way the object
// ends up without a card.
void PcscBackend::DropCard(DWORD disposition)
{
    if (m_hasCard)
        GetPcscApi().Disconnect(m_card, disposition);
    m_hasCard = false;
    m_reader.clear();
}

void PcscBackend::DropContext()
{
    // The card goes first, as its handle belongs to the context released below.
    DropCard(SCARD_LEAVE_CARD);
    if (m_hasContext)
        GetPcscApi().ReleaseContext(m_context);
    m_hasContext = false;
}

int PcscBackend::Fail(LONG rv, const std::string &what, std::string &error)
{
    error = what + ": " + DescribePcscResult(rv);
    // The service test must come first: IsCardGone is true for those codes too and would leave the
    // dead context in place. Codes in neither group, such as SCARD_E_NOT_TRANSACTED, keep the
    // connection.
    if (IsServiceGone(rv))
        DropContext();
    else if (IsCardGone(rv))
        DropCard(SCARD_LEAVE_CARD);
    return ResultFor(rv);
}

int PcscBackend::ListReaders(std::vector<std::string> &names, std::string &error)
{
    names.clear();
    std::string multi;
    LONG rv = SCARD_S_SUCCESS;
    // A context from before a daemon restart fails once; the second round uses a new one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        rv = EnsureContext();
        if (rv == SCARD_S_SUCCESS)
            rv = GetPcscApi().ListReaders(m_context, multi);
        // Success and errors that a new context would not cure both leave the loop here.
        if (!IsServiceGone(rv))
            break;
        DropContext();
    }
    // Having no reader is a valid, empty listing and not a failure.
    if (rv == SCARD_E_NO_READERS_AVAILABLE)
        return kReaderOk;
    if (rv != SCARD_S_SUCCESS)
        return Fail(rv, "Cannot list the PC/SC readers", error);
    // Splits the multi-string at its NULs. For "A", NUL, "B", NUL, NUL the names start at 0 and 2;
    // at 4 the next NUL is found at once, and the empty name ends the list.
    size_t start = 0;
    while (start < multi.size()) {
        const size_t end = multi.find('\0', start);
        const size_t stop = end == std::string::npos ? multi.size() : end;
        if (stop == start)
            break;
        names.emplace_back(multi, start, stop - start);
        start = stop + 1;
    }
    return kReaderOk;
}

// Needs a context from EnsureContext. The members change only on success, so a failed attempt
// leaves no half-recorded connection.
LONG PcscBackend::ConnectReader(const std::string &reader)
{
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    LONG rv = GetPcscApi().Connect(m_context, reader.c_str(), SCARD_SHARE_SHARED, kProtocols, &card,
                                   &protocol);
    // A name of exactly 99 characters may have been cut by InitReaderDrive, so only that length
    // gets the prefix search. The first reader that matches is taken.
    if (rv == SCARD_E_UNKNOWN_READER && reader.size() == size_t(kReaderNameSize - 1)) {
        // The name table holds 99 characters: find the reader whose name this one begins.
        std::string multi;
        if (GetPcscApi().ListReaders(m_context, multi) == SCARD_S_SUCCESS) {
            for (size_t start = 0; start < multi.size();) {
                const std::string name(multi.c_str() + start);
                if (name.empty())
                    break;
                if (name.compare(0, reader.size(), reader) == 0) {
                    rv = GetPcscApi().Connect(m_context, name.c_str(), SCARD_SHARE_SHARED,
                                              kProtocols, &card, &protocol);
                    break;
                }
                start += name.size() + 1;
            }
        }
    }
    if (rv != SCARD_S_SUCCESS)
        return rv;
    m_card = card;
    m_hasCard = true;
    m_protocol = protocol;
    // Keeps the name as the caller gave it, possibly cut, so that the comparison in Reset
    // recognises the same reader next time.
    m_reader = reader;
    return SCARD_S_SUCCESS;
}

int PcscBackend::Reset(const std::string &reader, uint8_t *atr, uint32_t *atrLength,
                       std::string &error)
{
    if (m_hasCard && m_reader != reader)
        DropCard(SCARD_LEAVE_CARD);
    LONG rv = SCARD_S_SUCCESS;
    // An open connection is reset in place. If that fails, the connection is dropped without
    // reporting an error, and the block below starts over with a new one.
    if (m_hasCard) {
        DWORD protocol = 0;
        rv = GetPcscApi().Reconnect(m_card, SCARD_SHARE_SHARED, kProtocols, SCARD_RESET_CARD,
                                    &protocol);
        if (rv == SCARD_S_SUCCESS)
            m_protocol = protocol;
        else if (IsServiceGone(rv))
            DropContext();
        else
            DropCard(SCARD_LEAVE_CARD);
    }
    if (!m_hasCard) {
        // As in ListReaders, the second round replaces a context that the daemon no longer knows.
        for (int attempt = 0; attempt < 2; ++attempt) {
            rv = EnsureContext();
            if (rv == SCARD_S_SUCCESS)
                rv = ConnectReader(reader);
            if (!IsServiceGone(rv))
                break;
            DropContext();
        }
        if (rv != SCARD_S_SUCCESS)
            return Fail(rv, "Cannot connect to the card in reader \"" + reader + "\"", error);
        // A fresh connection may find the card powered by another program: reset it too.
        DWORD protocol = 0;
        rv = GetPcscApi().Reconnect(m_card, SCARD_SHARE_SHARED, kProtocols, SCARD_RESET_CARD,
                                    &protocol);
        if (rv != SCARD_S_SUCCESS)
            return Fail(rv, "Cannot reset the card in reader \"" + reader + "\"", error);
        m_protocol = protocol;
    }
    // Goes in as the room in atr and comes back as the ATR's length.
    DWORD length = kAtrBufferSize;
    rv = GetPcscApi().GetAtr(m_card, atr, &length);
    if (rv != SCARD_S_SUCCESS)
        return Fail(rv, "Cannot read the ATR in reader \"" + reader + "\"", error);
    if (length > DWORD(kAtrBufferSize)) {
        error = "The ATR is longer than 256 bytes";
        return kReaderCardFailure;
    }
    *atrLength = length;
    return kReaderOk;
}

// One physical exchange with its trace lines. Under T=0 one Transmit may need several of these; a
// failed one leaves a command line in the trace without a response line.
LONG PcscBackend::Exchange(const std::vector<uint8_t> &command, std::vector<uint8_t> &response)
{
    TraceCommand(command.data(), command.size());
    response.assign(kReceiveSize, 0);
    DWORD length = kReceiveSize;
    const LONG rv = GetPcscApi().Transmit(m_card, m_protocol, command.data(), DWORD(command.size()),
                                          response.data(), &length);
    if (rv != SCARD_S_SUCCESS) {
        response.clear();
        return rv;
    }
    // Cuts the buffer to the bytes received, and never grows it if a larger length is reported.
    response.resize(length < kReceiveSize ? length : kReceiveSize);
    TraceResponse(response.data(), response.size());
    return SCARD_S_SUCCESS;
}

int PcscBackend::Transmit(const uint8_t *command, uint32_t count, std::vector<uint8_t> &response,
                          std::string &error)
{
    response.clear();
    if (!m_hasCard) {
        error = "No card is connected: reset the card first";
        return kReaderNoSelection;
    }
    // Wraps Exchange for both protocols. Fail may drop the card inside it, after which later
    // Transmit calls return kReaderNoSelection until a Reset succeeds.
    const PhysicalExchange exchange = [this](const std::vector<uint8_t> &apdu,
                                             std::vector<uint8_t> &answer, std::string &text) {
        const LONG rv = Exchange(apdu, answer);
        if (rv != SCARD_S_SUCCESS)
            return Fail(rv, "Cannot send the APDU", text);
        return int(kReaderOk);
    };
    const std::vector<uint8_t> apdu(command, command + count);
    if (m_protocol == SCARD_PROTOCOL_T0)
        return ExchangeT0(exchange, apdu, response, error);
    const int rv = exchange(apdu, response, error);
    // SW1 and SW2 are the least a card can answer, and callers split them off the end.
    if (rv == kReaderOk && response.size() < 2) {
        error = "The card answered without a status word";
        return kReaderCardFailure;
    }
    return rv;
}

// Only the card is dropped; the context stays for the next Reset or listing.
void PcscBackend::PowerDown()
{
    DropCard(SCARD_UNPOWER_CARD);
}
