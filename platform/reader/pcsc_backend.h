#pragma once
// The PC/SC backend: lists the readers of the daemon, connects T=0 or T=1, resets and exchanges
// APDUs through the PcscApi seam. On T=0 a 61xx status fetches the rest with GET RESPONSE and a
// 6Cxx status re-sends the command with Le set to xx. A daemon that stopped or restarted makes the
// next call establish a new context; a removed card makes the next reset connect anew.
// Not thread-safe: the driver calls it under its mutex.

#include <PCSC/winscard.h>

#include <cstdint>
#include <string>
#include <vector>

class PcscBackend
{
public:
    ~PcscBackend();

    // The reader names in the daemon's order; none when it has no reader. Fails (error set) when
    // the daemon cannot be reached; names is then empty.
    int ListReaders(std::vector<std::string> &names, std::string &error);
    // Connects to the reader (a name cut to 99 characters selects the reader it begins), resets the
    // card and gives its ATR (atr has room for kAtrBufferSize bytes).
    int Reset(const std::string &reader, uint8_t *atr, uint32_t *atrLength, std::string &error);
    // response gets the whole answer, status word last (at least 2 bytes on success).
    int Transmit(const uint8_t *command, uint32_t count, std::vector<uint8_t> &response,
                 std::string &error);
    // Unpowers the card and forgets the connection.
    void PowerDown();
    // Forgets context and card without calling the daemon (the seam changed).
    void Forget();

private:
    LONG EnsureContext();
    void DropCard(DWORD disposition);
    void DropContext();
    LONG ConnectReader(const std::string &reader);
    LONG Exchange(const std::vector<uint8_t> &command, std::vector<uint8_t> &response);
    int Fail(LONG rv, const std::string &what, std::string &error);

    SCARDCONTEXT m_context = 0;
    bool m_hasContext = false;
    SCARDHANDLE m_card = 0;
    bool m_hasCard = false;
    DWORD m_protocol = 0;
    std::string m_reader;
};

// "<meaning> (<name> 0x<code>)" for a PC/SC result, e.g. the text for SCARD_W_REMOVED_CARD.
std::string DescribePcscResult(LONG rv);
