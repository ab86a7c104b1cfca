// Fuzz target: the replacement server's request decoder and handler, with keys of its own made
// once (the assigned key smaller than in service, to keep start-up short) in a temporary store.
#include "fuzz/server_fixture.h"
#include "server/wire/message_envelope.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 0xFFFF)
        return 0;
    static FuzzServer server("server", true);
    const std::vector<uint8_t> answer = server.handler->Handle(data, size);
    ResponseFrame parsed;
    if (answer.empty() || parsed.Parse(answer.data(), answer.size()) != 0)
        std::abort(); // every request gets an answer the client can read
    return 0;
}
