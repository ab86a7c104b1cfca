// Fuzz target: datagrams of the reader channel through the remote-reader router. The input goes
// in as it stands, and once more as the body of a correctly MACed push (the first byte choosing
// the code, the next two the server's result code), so every handler's reading and processing
// runs on arbitrary elements, with an owner side installed that takes everything.
#include "server/remote/remote_reader_handlers.h"
#include "server/remote/remote_session_sinks.h"
#include "server/wire/security_context.h"
#include "tests/remote/remote_peer.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

class AcceptingOwner : public RemoteOwnerSink
{
public:
    int OnConnectRequest(const RemoteOwnerRequest &) override { return 0; }
    int OnSessionActive(const std::string &, const std::string &, const std::string &) override
    {
        return 0;
    }
    void OnSessionActiveFailed(const std::string &) override {}
    int OnResetRequest(const RemoteOwnerRequest &) override { return 0; }
    int OnApduRequest(const RemoteOwnerRequest &, std::span<const uint8_t>) override { return 0; }
    int OnUserKeepAlive(const std::string &, const std::string &) override { return 0; }
    bool IsOwnerSession(const std::string &session, const std::string &) const override
    {
        return session == "S";
    }
    int OnSessionQuit(const std::string &, const std::string &, uint8_t) override { return 0; }
};

const char *const kCodes[] = {"RRCREQAS", "RRCREQT", "RRSAN",   "RRCRSTAS", "RRCRT", "RRASA",
                              "RRAST",    "SPOPNS",  "SPOPNRR", "QSN",      "RRAN"};

void SetUpOnce()
{
    static const bool done = [] {
        SecurityContext context;
        context.InstallSessionKeys(4, std::vector<uint8_t>(16, 0x11), 6,
                                   std::vector<uint8_t>(16, 0x22));
        InstallSecurityContext(context);
        SetRemoteOwnerSink(std::make_shared<AcceptingOwner>());
        SetRemoteReaderRoutingOpen(true);
        return true;
    }();
    (void)done;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 0x10000)
        return 0;
    SetUpOnce();
    RemoteReaderMessageRouter(data, size);
    if (size >= 3) {
        const std::string code = kCodes[data[0] % std::size(kCodes)];
        const uint16_t result = uint16_t(data[1] << 8 | data[2]);
        const Bytes body(data + 3, data + size);
        const Bytes frame = BuildPushFromBody(code, body, result, "fuzz");
        RemoteReaderMessageRouter(frame.data(), frame.size());
    }
    return 0;
}
