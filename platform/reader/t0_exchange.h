#pragma once
// The T=0 status-word handling shared by the PC/SC backend and a virtual card that emulates T=0:
// 6Cxx re-sends the command once with Le set to xx, 61xx fetches the next part with GET RESPONSE
// (CLA 00 with the command's logical channel, Le xx) until another status word ends the answer.
// The parts are joined in order; more than 256 bytes of data is refused, as is a card that keeps
// announcing data without sending it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One physical exchange: kReaderOk with the whole answer (at least the status word), or a failure
// code with error set.
using PhysicalExchange = std::function<int(const std::vector<uint8_t> &command,
                                           std::vector<uint8_t> &answer, std::string &error)>;

// response gets the joined data followed by the final status word.
int ExchangeT0(const PhysicalExchange &exchange, const std::vector<uint8_t> &command,
               std::vector<uint8_t> &response, std::string &error);

// The command with Le set to le: appended to a header-only or header-and-data command, replacing
// the Le of a command that has one.
std::vector<uint8_t> WithLe(const std::vector<uint8_t> &command, uint8_t le);
