#pragma once
// The replacement server's request handler over an account store in a temporary folder of its
// own, for the fuzz targets that drive it (the relay's target builds its relay on it). With keys,
// the server's keys are made once (the assigned key smaller than in service, to keep start-up
// short); without, the handler runs on empty keys. Any failure to set up aborts. The folder is
// removed at the end.

#include "tools/server/account_store.h"
#include "tools/server/request_handler.h"
#include "tools/server/server_keys.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>

struct FuzzServer
{
    std::string dir;
    std::unique_ptr<AccountStore> store;
    ServerKeys keys;
    std::unique_ptr<RequestHandler> handler;

    FuzzServer(const char *name, bool withKeys)
    {
        std::string folder = std::string("/tmp/quorvane-fuzz-") + name + "-XXXXXX";
        if (mkdtemp(folder.data()) == nullptr)
            std::abort();
        dir = folder;
        std::string error;
        store = OpenSqliteAccountStore(dir + "/accounts.db", error);
        if (!store)
            std::abort();
        if (withKeys && (!GenerateServerKeys(*store, dir + "/client_keys.ini", 1024, error) ||
                         !keys.Load(*store, error)))
            std::abort();
        handler = std::make_unique<RequestHandler>(*store, keys, ReleaseInfo());
    }
    ~FuzzServer()
    {
        handler.reset();
        store.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    FuzzServer(const FuzzServer &) = delete;
    FuzzServer &operator=(const FuzzServer &) = delete;
};
