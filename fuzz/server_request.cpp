// Fuzz target: the replacement server's request decoder and handler, with keys of its own made
// once (the assigned key smaller than in service, to keep start-up short) in a temporary store.
#include "server/wire/message_envelope.h"
#include "tools/server/account_store.h"
#include "tools/server/request_handler.h"
#include "tools/server/server_keys.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

struct Fixture
{
    std::string dir;
    std::unique_ptr<AccountStore> store;
    ServerKeys keys;
    std::unique_ptr<RequestHandler> handler;

    Fixture()
    {
        char folder[] = "/tmp/quorvane-fuzz-server-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            std::abort();
        dir = folder;
        std::string error;
        store = OpenSqliteAccountStore(dir + "/accounts.db", error);
        if (!store || !GenerateServerKeys(*store, dir + "/client_keys.ini", 1024, error) ||
            !keys.Load(*store, error))
            std::abort();
        handler = std::make_unique<RequestHandler>(*store, keys, ReleaseInfo());
    }
    ~Fixture()
    {
        handler.reset();
        store.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 0xFFFF)
        return 0;
    static Fixture fixture;
    const std::vector<uint8_t> answer = fixture.handler->Handle(data, size);
    ResponseFrame parsed;
    if (answer.empty() || parsed.Parse(answer.data(), answer.size()) != 0)
        std::abort(); // every request gets an answer the client can read
    return 0;
}
