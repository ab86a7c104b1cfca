#pragma once
// Secure channels opened from the public session vectors, for the builder tests: SCP02 session V5
// of scp02.vec and SCP03 session AES128_03 of scp03.vec, each opened afresh at the asked level
// (0, 1 or 3) with the session's keys, host challenge and card answer.

#include "engine/scp/security_channel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ApduList;

// A channel ready for the first command after EXTERNAL AUTHENTICATE; null (with a gtest failure
// recorded) when the vectors cannot be read or the channel does not open.
std::unique_ptr<SecurityChannel> OpenSession(int scp, uint32_t level);

// The hex texts of every command of an ApduList, in order.
std::vector<std::string> ListHex(const ApduList &list);

// Bytes seed, seed + 1, seed + 2, ... of the given length.
std::vector<uint8_t> Pattern(size_t length, uint8_t seed = 0);
