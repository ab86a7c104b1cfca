// Fuzz target: the reader relay's datagram decoder and its session logic. The first byte picks
// the mode. Even: the rest is a datagram as it arrives (framing, frame, login proof). Odd: the
// rest is a message code (one length byte, then the code) and a body (a TLV list) that the
// harness sends as the user or the owner (bit 1 of the first byte) of a connect code, under that
// login's keys, so the session logic behind the proof sees arbitrary fields. Nothing leaves the
// process: the relay's socket is never opened and the owner's line is a stand-in.
#include "fuzz/server_fixture.h"
#include "server/wire/security_variants.h"
#include "server/wire/session_credential.h"
#include "tools/server/reader_relay.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct Party
{
    Login login;
    SessionCredential credential;
    std::shared_ptr<const SecurityContext> keys;
};

struct Fixture
{
    FuzzServer server{"relay", false};
    std::unique_ptr<ReaderRelay> relay;
    Party user, owner;

    Party MakeParty(const std::string &name, uint8_t seed)
    {
        Party p;
        p.login.kind = 1;
        p.login.name = name;
        p.login.encKey.assign(32, seed);
        p.login.macKey.assign(32, uint8_t(seed + 1));
        p.login.tokenKey.assign(32, uint8_t(seed + 2));
        p.login.authCode = "00";
        p.login.id = server.store->AddLogin(p.login);
        p.credential.SetMode(1);
        p.credential.SetName(name);
        p.credential.SetTokenKey(p.login.tokenKey, 2);
        auto context = std::make_shared<SecurityContext>();
        context->InstallSessionKeys(4, p.login.macKey, 6, p.login.encKey);
        p.keys = context;
        return p;
    }

    Fixture()
    {
        user = MakeParty("visitoruser", 0x10);
        owner = MakeParty("visitorowner", 0x20);
        ConnectCode code;
        code.code = "1000000001";
        code.kind = 1;
        code.owner = owner.login.name;
        code.reader = "Reader";
        if (user.login.id == 0 || owner.login.id == 0 || !server.store->AddConnectCode(code))
            std::abort();
        ReaderRelay::Lines lines;
        lines.isOnline = [](int, const std::string &) { return true; };
        lines.push = [](int, const std::string &,
                        const std::function<std::vector<uint8_t>(const Login &)> &) { return 1; };
        relay = std::make_unique<ReaderRelay>(*server.handler, *server.store, lines,
                                              ReaderRelay::Timing());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 0x10000)
        return 0;
    static Fixture fixture;
    ReaderRelay::Endpoint from;
    from.peer.sin_family = AF_INET;
    from.peer.sin_port = htons(9);
    from.peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if ((data[0] & 1) == 0) {
        fixture.relay->HandleDatagram(data + 1, size - 1, from);
    } else if (size >= 2 && size_t(data[1]) + 2 <= size) {
        const std::string code(reinterpret_cast<const char *>(data + 2), data[1]);
        TlvList body;
        const Party &party = (data[0] & 2) != 0 ? fixture.owner : fixture.user;
        if (!code.empty() && body.Parse(data + 2 + data[1], size - 2 - data[1]) == 0) {
            AuthentictedSend message(code, "0.1", party.keys);
            message.SetCredential(party.credential);
            for (int i = 0; i < body.GetCount(); ++i) {
                const TlvElement &e = body.At(i);
                message.AddBody(e.tagCount == 2 ? uint32_t(e.tag[0]) << 8 | e.tag[1] : e.tag[0],
                                e.value);
            }
            std::vector<uint8_t> frame;
            if (message.BuildFrame(frame) == 0) {
                const std::string datagram = net::PrefixFrame(frame.data(), frame.size());
                fixture.relay->HandleDatagram(reinterpret_cast<const uint8_t *>(datagram.data()),
                                              datagram.size(), from);
            }
        }
    }
    fixture.relay->Tick();
    return 0;
}
