#pragma once
// Small helpers of the virtual card tests: sending APDUs and opening channels with the engine's
// own host side.

#include "engine/apdu/apdu.h"
#include "engine/scp/gp_scp02.h"
#include "engine/scp/gp_scp03.h"
#include "platform/vcard/card_crypto.h"
#include "platform/vcard/virtual_card.h"
#include "util/hex.h"
#include "util/random.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vcardtest {

using Bytes = std::vector<uint8_t>;

struct Reply
{
    Bytes data;
    uint16_t sw = 0;
};

inline Reply Send(vcard::VirtualCard &card, std::span<const uint8_t> command)
{
    Bytes r = card.ProcessApdu(command);
    Reply out;
    if (r.size() >= 2) {
        out.sw = static_cast<uint16_t>((r[r.size() - 2] << 8) | r[r.size() - 1]);
        out.data.assign(r.begin(), r.end() - 2);
    }
    return out;
}

inline Reply Send(vcard::VirtualCard &card, const Apdu &apdu)
{
    return Send(card, std::span<const uint8_t>(apdu.GetBytes(), apdu.GetLength()));
}

inline Reply SendHex(vcard::VirtualCard &card, const std::string &hex)
{
    Bytes b = FromHex(hex);
    return Send(card, b);
}

inline vcard::CardProfile Bundled(const char *name)
{
    vcard::CardProfile p;
    std::string error;
    EXPECT_EQ(vcard::ParseCardProfile(vcard::BundledProfileText(name), p, &error), 0) << error;
    return p;
}

inline const Bytes kIsdAid = FromHex("A000000003000000");
inline const std::string kDefaultDes = "9C27E1B05DA83F6612C4E7093BD58A71";
inline const std::string kDefaultAes =
    "7D3A91C05E28B6F4A1D7093C6E52B8F17A4C0E93D6B2158F3C7A09E4D61B8325";

// SELECT of the ISD, INITIALIZE UPDATE and EXTERNAL AUTHENTICATE through GPSCP02. Returns the
// status word of EXTERNAL AUTHENTICATE, or the OpenChannel result + 1 (as a small number) when
// the host refused the card's answer.
inline uint16_t OpenScp02(vcard::VirtualCard &card, GPSCP02 &host, const Bytes &key, uint8_t kvn,
                          uint32_t level, bool icvEncryption)
{
    Reply sel = SendHex(card, "00A4040008A000000003000000");
    if (sel.sw != 0x9000 && sel.sw != 0x6283) // 62 83: the card is locked
        return sel.sw;
    host.Reset();
    host.SetStaticKeys(key.data(), key.data(), key.data());
    host.SetIcvEncryption(icvEncryption);
    uint8_t challenge[8];
    GetRandomBytes(8, challenge);
    Apdu iu;
    host.BuildInitializeUpdate(kvn, challenge, iu);
    Reply r = Send(card, iu);
    if (r.sw != 0x9000)
        return r.sw;
    Apdu ea;
    int rc = host.OpenChannel(level, r.data.data(), static_cast<uint32_t>(r.data.size()), ea);
    if (rc != 0)
        return static_cast<uint16_t>(rc);
    return Send(card, ea).sw;
}

// cardLevel: the level named in EXTERNAL AUTHENTICATE when it differs from the host's (the host
// opens levels 0, 1 and 3 only; the card's R-MAC levels add R-MAC and R-ENC to these). The command
// is MACed again for it and the host's chaining value follows.
inline uint16_t OpenScp03(vcard::VirtualCard &card, GPSCP03 &host, const Bytes &key, uint8_t kvn,
                          uint32_t level, uint8_t cardLevel = 0)
{
    Reply sel = SendHex(card, "00A4040008A000000003000000");
    if (sel.sw != 0x9000 && sel.sw != 0x6283) // 62 83: the card is locked
        return sel.sw;
    host.Reset();
    host.SetStaticKeys(key.data(), key.data(), key.data(), static_cast<uint32_t>(key.size()));
    host.SetAid(kIsdAid.data(), static_cast<uint32_t>(kIsdAid.size()));
    uint8_t challenge[8];
    GetRandomBytes(8, challenge);
    Apdu iu;
    host.BuildInitializeUpdate(kvn, challenge, iu);
    Reply r = Send(card, iu);
    if (r.sw != 0x9000)
        return r.sw;
    Apdu ea;
    int rc = host.OpenChannel(level, r.data.data(), static_cast<uint32_t>(r.data.size()), ea);
    if (rc != 0)
        return static_cast<uint16_t>(rc);
    if (cardLevel != 0) {
        Bytes command(ea.GetBytes(), ea.GetBytes() + 13);
        command[2] = cardLevel;
        Bytes input(16, 0x00);
        input.insert(input.end(), command.begin(), command.end());
        const Bytes sMac(host.GetSessionMacKey(), host.GetSessionMacKey() + host.GetKeyLength());
        const Bytes chain = vcard::AesCmac(sMac, input);
        command.insert(command.end(), chain.begin(), chain.begin() + 8);
        host.SetMacChainingValue(chain.data());
        return Send(card, command).sw;
    }
    return Send(card, ea).sw;
}

// Wraps a plain command through the channel and sends it.
inline Reply SendWrapped(vcard::VirtualCard &card, SecurityChannel &channel,
                         const std::string &plainHex)
{
    Apdu a;
    a.SetHex(plainHex.c_str());
    EXPECT_EQ(channel.WrapApdu(a), 0);
    return Send(card, a);
}

} // namespace vcardtest
