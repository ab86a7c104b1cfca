#pragma once
// The slots through which the TLV codec enciphers and deciphers marked fields and through which
// the security variants sign and verify. A request or send message is a ReqBaseInterface (its
// body's encipher owner); a request waiting for an answer and a pushed-message handler are also a
// RspBaseInterface (the answer body's decipher owner). Results are the message codes (0 success).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class ReqBaseInterface
{
public:
    virtual ~ReqBaseInterface() = default;
    // Slot 0: prepares the trailer (signature or MAC).
    virtual int PackAndSign() = 0;
    // Slot 1: the length a field of length bytes takes once enciphered.
    virtual size_t EncipheredLength(size_t length) = 0;
    // Slot 2: out := the enciphered field.
    virtual int Encipher(std::span<const uint8_t> in, std::vector<uint8_t> &out) = 0;
};

class RspBaseInterface
{
public:
    virtual ~RspBaseInterface() = default;
    // Slot 0: reads the message's own fields from the answer body.
    virtual int ParseAnswerFields() = 0;
    // Slot 1: checks the answer's trailer.
    virtual int Verify() = 0;
    // Slot 2: out := the deciphered field.
    virtual int Decipher(std::span<const uint8_t> in, std::vector<uint8_t> &out) = 0;
};
