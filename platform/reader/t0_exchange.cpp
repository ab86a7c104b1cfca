/*
 * Drives one logical command through as many physical exchanges as the status words ask for.
 * ExchangeT0 sends each one through Checked, whose two-byte minimum makes indexing from the end of
 * an answer valid. The caller's response is cleared at the start and filled only on success.
 */
#include "platform/reader/t0_exchange.h"

#include "platform/reader/reader_drive.h"
#include "platform/reader/reader_result.h"

namespace {

// GET RESPONSE rounds after one command: bounds a card that keeps answering 61xx.
constexpr int kMaxGetResponse = 64;

int Checked(const PhysicalExchange &exchange, const std::vector<uint8_t> &command,
            std::vector<uint8_t> &answer, std::string &error)
{
    const int rv = exchange(command, answer, error);
    if (rv != kReaderOk)
        return rv;
    if (answer.size() < 2) {
        error = "The card answered without a status word";
        return kReaderCardFailure;
    }
    return kReaderOk;
}

} // namespace

std::vector<uint8_t> WithLe(const std::vector<uint8_t> &command, uint8_t le)
{
    std::vector<uint8_t> out = command;
    const size_t n = command.size();
    // A fifth byte is Le when the command ends there, otherwise it is Lc. 00 A4 04 00 02 3F 00 has
    // 7 bytes, not 6 + 2, so Le is appended; with 8 bytes the last one is replaced.
    const bool hasLe = n == 5 || (n > 5 && n == 6u + command[4]);
    if (hasLe)
        out.back() = le;
    else
        out.push_back(le);
    return out;
}

int ExchangeT0(const PhysicalExchange &exchange, const std::vector<uint8_t> &command,
               std::vector<uint8_t> &response, std::string &error)
{
    response.clear();
    std::vector<uint8_t> answer;
    int rv = Checked(exchange, command, answer, error);
    if (rv != kReaderOk)
        return rv;
    if (answer.size() == 2 && answer[0] == 0x6C) {
        rv = Checked(exchange, WithLe(command, answer[1]), answer, error);
        if (rv != kReaderOk)
            return rv;
    }
    std::vector<uint8_t> data;
    int rounds = 0;
    while (answer[answer.size() - 2] == 0x61) {
        // The round count is needed besides the size test, because bare 61xx answers add no data
        // and would loop without end.
        if (++rounds > kMaxGetResponse ||
            data.size() + answer.size() - 2 > size_t(kResponseBufferSize)) {
            error = "The card's response is longer than 256 bytes";
            return kReaderResponseTooLong;
        }
        data.insert(data.end(), answer.begin(), answer.end() - 2);
        // Keeps only the low two channel bits, so CLA 81 gives 01.
        const uint8_t channel = command.empty() ? 0 : (command[0] & 0x03);
        const std::vector<uint8_t> getResponse = {channel, 0xC0, 0x00, 0x00, answer.back()};
        rv = Checked(exchange, getResponse, answer, error);
        if (rv != kReaderOk)
            return rv;
    }
    data.insert(data.end(), answer.begin(), answer.end());
    response = std::move(data);
    return kReaderOk;
}
