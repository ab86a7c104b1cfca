// Fuzz target: an answer frame as the client reads it, with a session decipher owner and the
// answer digest over what was read.
#include "server/wire/field_cipher.h"
#include "server/wire/message_envelope.h"

#include <cstddef>
#include <cstdint>

namespace {

class SessionOwner : public RspBaseInterface
{
public:
    int ParseAnswerFields() override { return 0; }
    int Verify() override { return 0; }
    int Decipher(std::span<const uint8_t> in, std::vector<uint8_t> &out) override
    {
        static const uint8_t key[32] = {1, 2, 3};
        return fieldcipher::SessionDecipher(6, {key, 32}, in, out, false);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 0x10000)
        return 0;
    SessionOwner owner;
    ResponseFrame answer;
    answer.SetBodyOwner(&owner);
    if (answer.Parse(data, size) == 0) {
        std::array<uint8_t, 20> digest{};
        ComputeAnswerDigest(answer, digest);
    }
    ResponseFrame plain;
    plain.Parse(data, size);
    return 0;
}
