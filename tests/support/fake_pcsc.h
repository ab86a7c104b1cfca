/*
 * Takes the place of the PC/SC calls so that tests can run without a reader or card. A test first
 * sets the readers, ATR, answers and result codes, then lets the code under test make its calls,
 * and finally reads what was recorded: commands, reader names, reconnects and disconnects. A
 * command travels through Transmit into the private Answer, which looks up its exact bytes in the
 * table. Transmit also tracks how many calls overlap, so a test can check whether commands were
 * serialised.
 */
#pragma once
// A PC/SC stand-in below the backend: a scripted reader list, a card that answers each command
// from a table (unknown commands get 6D 00), and injectable failures for every call.

#include "platform/reader/pcsc_api.h"

#include <PCSC/pcsclite.h>

#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <vector>

class FakePcsc : public PcscApi
{
public:
    using Bytes = std::vector<uint8_t>;

    std::vector<std::string> readers{"Fake Reader 00 00"};
    // Reported as the active protocol by both Connect and Reconnect, whatever the caller asked
    // for.
    DWORD protocol = SCARD_PROTOCOL_T0;
    Bytes atr{0x3B, 0x02, 0x14, 0x50};
    // Answers by command; an entry with several answers gives them in turn, the last one repeats.
    std::map<Bytes, std::deque<Bytes>> answers;

    LONG establishResult = SCARD_S_SUCCESS;
    LONG listResult = SCARD_S_SUCCESS;
    LONG connectResult = SCARD_S_SUCCESS;
    // Unlike the other codes here, this one is returned after the call has been recorded and the
    // protocol written, so a failed reconnect still shows in reconnects.
    LONG reconnectResult = SCARD_S_SUCCESS;
    LONG transmitResult = SCARD_S_SUCCESS;
    // Fails only the listing with this context (a context from before a daemon restart).
    SCARDCONTEXT staleContext = 0;

    std::vector<Bytes> sent;
    std::vector<std::string> connectedTo;
    std::vector<DWORD> reconnects;  // the initialisation of each reconnect
    std::vector<DWORD> disconnects; // the disposition of each disconnect
    int contexts = 0;
    std::atomic<int> inFlight{0};
    // The highest value inFlight has reached; 1 means that no two transmits overlapped.
    std::atomic<int> maxInFlight{0};

    // Replaces the whole queue for this command, including answers not yet used.
    void Answer(const Bytes &command, std::deque<Bytes> responses)
    {
        answers[command] = std::move(responses);
    }

    LONG EstablishContext(SCARDCONTEXT *context) override
    {
        if (establishResult != SCARD_S_SUCCESS)
            return establishResult;
        *context = SCARDCONTEXT(++contexts);
        return SCARD_S_SUCCESS;
    }
    LONG ReleaseContext(SCARDCONTEXT) override { return SCARD_S_SUCCESS; }
    LONG ListReaders(SCARDCONTEXT context, std::string &out) override
    {
        // Checked before listResult, so a listing with the old context fails while one with a new
        // context can succeed.
        if (staleContext && context == staleContext)
            return SCARD_E_INVALID_HANDLE;
        if (listResult != SCARD_S_SUCCESS)
            return listResult;
        if (readers.empty())
            return SCARD_E_NO_READERS_AVAILABLE;
        out.clear();
        // Each name ends with a NUL and one more NUL ends the list, as PC/SC lays it out: two
        // names A and B give A, NUL, B, NUL, NUL.
        for (const std::string &r : readers) {
            out += r;
            out.push_back('\0');
        }
        out.push_back('\0');
        return SCARD_S_SUCCESS;
    }
    LONG Connect(SCARDCONTEXT, const char *reader, DWORD, DWORD, SCARDHANDLE *card,
                 DWORD *active) override
    {
        if (connectResult != SCARD_S_SUCCESS)
            return connectResult;
        bool known = false;
        // The name must match a listed reader exactly, so removing one from readers makes a later
        // connect to it fail.
        for (const std::string &r : readers)
            known = known || r == reader;
        if (!known)
            return SCARD_E_UNKNOWN_READER;
        connectedTo.emplace_back(reader);
        *card = 7;
        *active = protocol;
        return SCARD_S_SUCCESS;
    }
    LONG Reconnect(SCARDHANDLE, DWORD, DWORD, DWORD init, DWORD *active) override
    {
        reconnects.push_back(init);
        *active = protocol;
        return reconnectResult;
    }
    LONG Disconnect(SCARDHANDLE, DWORD disposition) override
    {
        disconnects.push_back(disposition);
        return SCARD_S_SUCCESS;
    }
    LONG GetAtr(SCARDHANDLE, uint8_t *out, DWORD *length) override
    {
        if (*length < atr.size())
            return SCARD_E_INSUFFICIENT_BUFFER;
        std::copy(atr.begin(), atr.end(), out);
        *length = DWORD(atr.size());
        return SCARD_S_SUCCESS;
    }
    LONG Transmit(SCARDHANDLE, DWORD, const uint8_t *command, DWORD length, uint8_t *response,
                  DWORD *responseLength) override
    {
        const int now = ++inFlight;
        // Raises the maximum without losing a higher value from another thread. A failed exchange
        // reloads seen, so with now 2 and a maximum that has meanwhile become 3 the loop ends and
        // 3 stays.
        for (int seen = maxInFlight; now > seen && !maxInFlight.compare_exchange_weak(seen, now);)
            ;
        const LONG rv = Answer(Bytes(command, command + length), response, responseLength);
        --inFlight;
        return rv;
    }

private:
    LONG Answer(const Bytes &command, uint8_t *response, DWORD *responseLength)
    {
        // A failed transmit is not added to sent and uses up no answer.
        if (transmitResult != SCARD_S_SUCCESS)
            return transmitResult;
        sent.push_back(command);
        Bytes answer{0x6D, 0x00};
        auto it = answers.find(command);
        if (it != answers.end() && !it->second.empty()) {
            answer = it->second.front();
            // The last answer is never removed: a queue of A and B gives A, B, B and so on.
            if (it->second.size() > 1)
                it->second.pop_front();
        }
        // The command is already recorded and its answer taken by now, so a retry with a larger
        // buffer gets the next answer in the queue.
        if (answer.size() > *responseLength)
            return SCARD_E_INSUFFICIENT_BUFFER;
        std::copy(answer.begin(), answer.end(), response);
        *responseLength = DWORD(answer.size());
        return SCARD_S_SUCCESS;
    }
};
