/*
 * Runs the software card behind the reader interface. The first Reset builds the card and later
 * ones reuse it, while Transmit works only between a successful Reset and PowerDown. Commands go
 * to the card through one traced exchange function, either directly or through ExchangeT0,
 * depending on the card's profile.
 */
#include "platform/reader/virtual_backend.h"

#include "platform/reader/reader_drive.h"
#include "platform/reader/reader_result.h"
#include "platform/reader/reader_trace.h"
#include "platform/reader/t0_exchange.h"

#include "platform/vcard/card_profile.h"
#include "platform/vcard/virtual_card.h"
#include "util/log.h"

#include <cstring>

// The card and its power state are separate, so powering down keeps the card object and what it
// holds in memory.
struct VirtualBackend::Impl
{
    std::unique_ptr<vcard::VirtualCard> card;
    bool powered = false;
};

namespace {

// What the card has to say about its state file goes to the Console once.
void LogStateNotice(vcard::VirtualCard &card)
{
    const std::string notice = card.TakeStateNotice();
    if (!notice.empty())
        OutputLog("%s\r\n", notice.c_str());
}

} // namespace

VirtualBackend::VirtualBackend() : m_impl(std::make_unique<Impl>())
{
}

VirtualBackend::~VirtualBackend() = default;

std::string VirtualBackend::StateFilePath()
{
    return vcard::VirtualCard::DefaultStatePath();
}

int VirtualBackend::Reset(uint8_t *atr, uint32_t *atrLength, std::string &error)
{
    // The card is stored in m_impl only after its profile has parsed, so after a profile failure
    // the next Reset tries again from the start.
    if (!m_impl->card) {
        vcard::CardProfile profile;
        std::string why;
        if (vcard::ParseCardProfile(vcard::BundledProfileText(vcard::kDefaultProfileName), profile,
                                    &why) != 0) {
            error = "The virtual card's profile is not valid: " + why;
            return kReaderVirtualFailure;
        }
        auto card = std::make_unique<vcard::VirtualCard>(std::move(profile));
        // A state file that cannot be read or written leaves the card working in memory.
        card->AttachStateFile(StateFilePath());
        LogStateNotice(*card);
        m_impl->card = std::move(card);
    }
    const std::vector<uint8_t> answer = m_impl->card->Reset();
    // The size is checked before the copy because atr is the caller's buffer, taken to hold
    // kAtrBufferSize bytes.
    if (answer.empty() || answer.size() > size_t(kAtrBufferSize)) {
        error = "The virtual card gave no usable ATR";
        return kReaderVirtualFailure;
    }
    std::memcpy(atr, answer.data(), answer.size());
    *atrLength = uint32_t(answer.size());
    m_impl->powered = true;
    return kReaderOk;
}

int VirtualBackend::Transmit(const uint8_t *command, uint32_t count, std::vector<uint8_t> &response,
                             std::string &error)
{
    response.clear();
    // Both tests matter: card is null before the first Reset, and powered is false after PowerDown
    // although the card still exists.
    if (!m_impl->card || !m_impl->powered) {
        error = "No card is connected: reset the card first";
        return kReaderNoSelection;
    }
    vcard::VirtualCard &card = *m_impl->card;
    // Tracing sits inside the exchange, so a T=0 command answered with 61xx also shows its GET
    // RESPONSE rounds. The function reports success each time; a bad answer can be noticed only by
    // its length.
    const PhysicalExchange exchange = [&card](const std::vector<uint8_t> &apdu,
                                              std::vector<uint8_t> &answer, std::string &) {
        TraceCommand(apdu.data(), apdu.size());
        answer = card.ProcessApdu(apdu);
        TraceResponse(answer.data(), answer.size());
        LogStateNotice(card);
        return int(kReaderOk);
    };
    const std::vector<uint8_t> apdu(command, command + count);
    if (card.GetProfile().t0)
        return ExchangeT0(exchange, apdu, response, error);
    exchange(apdu, response, error);
    // ExchangeT0 makes this length check itself; the direct path has to make its own.
    if (response.size() < 2) {
        error = "The virtual card answered without a status word";
        return kReaderVirtualFailure;
    }
    return kReaderOk;
}

void VirtualBackend::PowerDown()
{
    m_impl->powered = false;
}
