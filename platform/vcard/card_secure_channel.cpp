/*
 * Keeps the card's end of an SCP02 or SCP03 session. BeginScp02 or BeginScp03 derives the session
 * keys and builds the INITIALIZE UPDATE answer, ExternalAuthenticate checks the host and opens the
 * session, and then UnwrapCommand and WrapResponse are called in pairs. The pairing matters
 * because both share the MAC chaining value and the SCP03 encryption counter, which WrapResponse
 * advances. A failed check in ExternalAuthenticate or UnwrapCommand calls Close, so the host has
 * to start again with INITIALIZE UPDATE.
 */
#include "platform/vcard/card_secure_channel.h"

#include "util/secure.h"

#include <algorithm>

namespace vcard {

namespace {

// 9000, 61xx (more data) and the warnings 62xx and 63xx; any other status word reports an error.
bool IsSuccessOrWarning(uint16_t sw)
{
    const uint8_t sw1 = static_cast<uint8_t>(sw >> 8);
    return sw == 0x9000 || sw1 == 0x61 || sw1 == 0x62 || sw1 == 0x63;
}

Bytes Concat(std::initializer_list<std::span<const uint8_t>> parts)
{
    Bytes out;
    for (auto p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The length test comes first, so an empty vector from a failed MAC step cannot match an 8-byte
// field.
bool SameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b)
{
    return a.size() == b.size() && ConstantTimeEqual(a.data(), b.data(), a.size());
}

// Bit 01 is C-MAC, 02 C-DEC and 10 R-MAC. Apart from 00, the accepted levels include C-MAC, so
// encryption or R-MAC alone is refused.
bool IsScp02Level(uint8_t level)
{
    return level == 0x00 || level == 0x01 || level == 0x03 || level == 0x11 || level == 0x13;
}

// SCP03 also allows 33, which adds R-ENC (bit 20) to the other three.
bool IsScp03Level(uint8_t level)
{
    return level == 0x00 || level == 0x01 || level == 0x03 || level == 0x11 || level == 0x13 ||
           level == 0x33;
}

// Splits a short command into header, data (Lc bytes) and whether Le follows. false when the
// length does not match Lc.
bool SplitCommand(std::span<const uint8_t> cmd, std::span<const uint8_t> &data, bool &hasLe,
                  uint8_t &le)
{
    // With Lc = 10 (16 bytes), a command of 21 bytes has no Le and one of 22 bytes has it. data is
    // a view into cmd and is valid only as long as cmd; le is left untouched when there is none.
    if (cmd.size() < 5)
        return false;
    size_t lc = cmd[4];
    if (cmd.size() == 5 + lc) {
        hasLe = false;
    } else if (cmd.size() == 6 + lc) {
        hasLe = true;
        le = cmd[5 + lc];
    } else {
        return false;
    }
    data = cmd.subspan(5, lc);
    return true;
}

} // namespace

// Encrypts a 16-byte block of constant, sequence counter and zeros under the static key; for S-ENC
// with counter 1 it starts 01 82 00 01. The two cipher blocks form the two-key session key.
// m_counter must be set before the call.
Bytes CardSecureChannel::Scp02SessionKey(std::span<const uint8_t> key, uint8_t c1, uint8_t c2) const
{
    uint8_t d[16] = {};
    d[0] = c1;
    d[1] = c2;
    d[2] = m_counter[0];
    d[3] = m_counter[1];
    const uint8_t zero[8] = {};
    return TdesCbc(false, key, zero, d);
}

// Counter-mode derivation with AES-CMAC: each round hashes 11 zeros, the constant, a 00 separator,
// the output length in bits, the round number and the context. A 24-byte key has length 00C0 and
// takes two rounds, whose 32 bytes are cut to 24; an 8-byte cryptogram takes one round.
Bytes CardSecureChannel::Scp03Kdf(std::span<const uint8_t> key, uint8_t constant, size_t bytes,
                                  std::span<const uint8_t> context) const
{
    Bytes out;
    const uint16_t bits = static_cast<uint16_t>(bytes * 8);
    for (uint8_t i = 1; out.size() < bytes; ++i) {
        Bytes d(16, 0);
        d[11] = constant;
        d[12] = 0x00;
        d[13] = static_cast<uint8_t>(bits >> 8);
        d[14] = static_cast<uint8_t>(bits);
        d[15] = i;
        d.insert(d.end(), context.begin(), context.end());
        // A refused key adds nothing to out, so without this exit the loop would not end.
        Bytes block = AesCmac(key, d);
        if (block.empty())
            return {};
        out.insert(out.end(), block.begin(), block.end());
    }
    out.resize(bytes);
    return out;
}

// The answer has 28 bytes: 10 of diversification data, 2 of key information, 2 of counter, 6 of
// challenge and 8 of cryptogram.
Bytes CardSecureChannel::BeginScp02(const ChannelKeys &keys, std::span<const uint8_t> kdd,
                                    uint8_t i, uint16_t counter,
                                    std::span<const uint8_t> hostChallenge,
                                    std::span<const uint8_t> cardChallenge,
                                    std::span<const uint8_t> aid, bool wrongCryptogram)
{
    // The old session ends even when the new request is refused below.
    Close();
    if (hostChallenge.size() != 8 || kdd.size() != 10)
        return {};
    m_scp = 2;
    m_i = i;
    m_keyVersion = keys.version;
    // Must precede the key derivations, which read m_counter.
    m_counter = {static_cast<uint8_t>(counter >> 8), static_cast<uint8_t>(counter)};
    m_hostChallenge.assign(hostChallenge.begin(), hostChallenge.end());
    m_sEnc = Scp02SessionKey(keys.enc, 0x01, 0x82);
    m_sMac = Scp02SessionKey(keys.mac, 0x01, 0x01);
    m_sRmac = Scp02SessionKey(keys.mac, 0x01, 0x02);
    m_sDek = Scp02SessionKey(keys.dek, 0x01, 0x81);
    if (m_sEnc.empty() || m_sMac.empty() || m_sRmac.empty() || m_sDek.empty()) {
        Close();
        return {};
    }
    // With bit 40 the challenge is the front of a MAC over the AID, and cardChallenge is ignored.
    // Otherwise the given challenge is cut or zero-filled to 6 bytes.
    if (i & 0x40) {
        const uint8_t zero[8] = {};
        Bytes mac = RetailMac(m_sMac, zero, aid);
        m_cardChallenge.assign(mac.begin(), mac.begin() + 6);
    } else {
        m_cardChallenge.assign(cardChallenge.begin(), cardChallenge.end());
        m_cardChallenge.resize(6, 0);
    }
    // The host challenge comes first here; ExternalAuthenticate expects the host's cryptogram with
    // it last, so the card's value cannot be sent back as the host's.
    Bytes cryptogram = FullTdesMac(m_sEnc, Concat({m_hostChallenge, m_counter, m_cardChallenge}));
    // Flipping one bit makes the host's check fail, while the keys and the state stay those of a
    // normal session.
    if (wrongCryptogram)
        cryptogram[7] ^= 0x01;
    const uint8_t ids[2] = {keys.version, 0x02};
    m_phase = Phase::Initialized;
    return Concat({kdd, ids, m_counter, m_cardChallenge, cryptogram});
}

// The answer has 29 bytes, or 32 when the sequence counter is appended.
Bytes CardSecureChannel::BeginScp03(const ChannelKeys &keys, std::span<const uint8_t> kdd,
                                    uint8_t i, uint32_t counter,
                                    std::span<const uint8_t> hostChallenge,
                                    std::span<const uint8_t> cardChallenge,
                                    std::span<const uint8_t> aid, bool wrongCryptogram)
{
    Close();
    if (hostChallenge.size() != 8 || kdd.size() != 10)
        return {};
    m_scp = 3;
    m_i = i;
    m_keyVersion = keys.version;
    m_counter = {static_cast<uint8_t>(counter >> 16), static_cast<uint8_t>(counter >> 8),
                 static_cast<uint8_t>(counter)};
    m_hostChallenge.assign(hostChallenge.begin(), hostChallenge.end());
    // With bit 10 the challenge depends on the static ENC key, the counter and the AID alone, so
    // an unchanged counter repeats it.
    if (i & 0x10) {
        m_cardChallenge = Scp03Kdf(keys.enc, 0x02, 8, Concat({m_counter, aid}));
    } else {
        m_cardChallenge.assign(cardChallenge.begin(), cardChallenge.end());
        m_cardChallenge.resize(8, 0);
    }
    Bytes context = Concat({m_hostChallenge, m_cardChallenge});
    m_sEnc = Scp03Kdf(keys.enc, 0x04, keys.enc.size(), context);
    m_sMac = Scp03Kdf(keys.mac, 0x06, keys.mac.size(), context);
    m_sRmac = Scp03Kdf(keys.mac, 0x07, keys.mac.size(), context);
    // SCP03 derives no session key for key data; DecipherKeyData uses the static DEK, so it is
    // kept for the session.
    m_staticDek = keys.dek;
    if (m_cardChallenge.size() != 8 || m_sEnc.empty() || m_sMac.empty() || m_sRmac.empty()) {
        Close();
        return {};
    }
    Bytes cryptogram = Scp03Kdf(m_sMac, 0x00, 8, context);
    if (wrongCryptogram)
        cryptogram[7] ^= 0x01;
    const uint8_t ids[3] = {keys.version, 0x03, i};
    m_phase = Phase::Initialized;
    Bytes out = Concat({kdd, ids, m_cardChallenge, cryptogram});
    // The host needs the counter to recompute a derived challenge; with a supplied challenge it is
    // left out.
    if (i & 0x10)
        out.insert(out.end(), m_counter.begin(), m_counter.end());
    return out;
}

// Authenticates the host in the order phase, length, level, cryptogram and MAC, so a wrong
// cryptogram gives 6300 even if the MAC is wrong too.
uint16_t CardSecureChannel::ExternalAuthenticate(std::span<const uint8_t> command)
{
    if (m_phase != Phase::Initialized) {
        Close();
        return 0x6985;
    }
    std::span<const uint8_t> data;
    bool hasLe = false;
    uint8_t le = 0;
    if (!SplitCommand(command, data, hasLe, le) || data.size() != 16) {
        Close();
        return 0x6700;
    }
    const uint8_t level = command[2];
    if ((m_scp == 2 && !IsScp02Level(level)) || (m_scp == 3 && !IsScp03Level(level)) ||
        command[3] != 0x00) {
        Close();
        return 0x6A86;
    }
    // Five bytes, because the MAC covers Lc as well.
    Bytes header(command.begin(), command.begin() + 5);
    std::span<const uint8_t> cryptogram = data.subspan(0, 8);
    std::span<const uint8_t> mac = data.subspan(8, 8);
    Bytes expectedCryptogram, expectedMac, chain;
    if (m_scp == 2) {
        expectedCryptogram =
            FullTdesMac(m_sEnc, Concat({m_counter, m_cardChallenge, m_hostChallenge}));
        const uint8_t zero[8] = {};
        expectedMac = RetailMac(m_sMac, zero, Concat({header, cryptogram}));
        chain = expectedMac;
    } else {
        expectedCryptogram = Scp03Kdf(m_sMac, 0x01, 8, Concat({m_hostChallenge, m_cardChallenge}));
        Bytes zero(16, 0);
        // SCP03 chains the full 16-byte tag, though only its first 8 bytes travel in the command.
        // SCP02 chains the 8-byte MAC itself.
        chain = AesCmac(m_sMac, Concat({zero, header, cryptogram}));
        expectedMac.assign(chain.begin(), chain.begin() + 8);
    }
    if (!SameBytes(expectedCryptogram, cryptogram)) {
        Close();
        return 0x6300;
    }
    if (!SameBytes(expectedMac, mac)) {
        Close();
        return 0x6982;
    }
    m_level = level;
    // Commands and SCP02 answers start their MAC chains from this command's MAC and then run
    // separately. The encryption counter starts at 1 for the first command after this one.
    m_icv = chain;
    m_rIcv = chain;
    m_encCounter.assign(16, 0);
    m_encCounter[15] = 0x01;
    m_phase = Phase::Open;
    return 0x9000;
}

// Checks and strips the secure messaging of one command. plain is written only on success. The
// level must include C-MAC, so a call in a session opened at level 00 closes it.
uint16_t CardSecureChannel::UnwrapCommand(std::span<const uint8_t> command, Bytes &plain)
{
    std::span<const uint8_t> data;
    bool hasLe = false;
    uint8_t le = 0;
    if (m_phase != Phase::Open || !(m_level & kLevelCMac) ||
        !SplitCommand(command, data, hasLe, le) || data.size() < 8) {
        Close();
        return 0x6982;
    }
    std::span<const uint8_t> body = data.first(data.size() - 8);
    std::span<const uint8_t> mac = data.last(8);
    Bytes header(command.begin(), command.begin() + 4);
    Bytes clear(body.begin(), body.end());

    // SCP02 computes the MAC over the plain text, so the data must be deciphered before the MAC
    // can be checked.
    if (m_scp == 2) {
        // An empty data field may come enciphered (one padding block) or not at all.
        if ((m_level & kLevelCDec) && !body.empty()) {
            if (body.size() % 8 != 0) {
                Close();
                return 0x6982;
            }
            const uint8_t zero[8] = {};
            clear = TdesCbc(true, m_sEnc, zero, body);
            if (!Unpad80(clear, 8)) {
                Close();
                return 0x6982;
            }
        }
        Bytes icv = m_icv;
        // Only the copy used for this MAC is enciphered; m_icv keeps the MAC as it was sent.
        if (m_i & 0x10)
            icv = DesEncryptBlock(m_sMac, m_icv);
        Bytes input = header;
        // Lc as the host had it before encryption. Ten plain bytes are padded to 16 and sent with
        // Lc = 24, but the MAC was made with 10 + 8 = 18.
        input.push_back(static_cast<uint8_t>(clear.size() + 8));
        input.insert(input.end(), clear.begin(), clear.end());
        Bytes expected = RetailMac(m_sMac, icv, input);
        if (!SameBytes(expected, mac)) {
            Close();
            return 0x6982;
        }
        m_icv = expected;
    } else {
        // SCP03 computes the MAC over the enciphered data and the Lc as received, so it is checked
        // before anything is deciphered.
        Bytes input = header;
        input.push_back(command[4]);
        input.insert(input.end(), body.begin(), body.end());
        Bytes tag = AesCmac(m_sMac, Concat({m_icv, input}));
        if (tag.size() != 16 || !SameBytes(std::span<const uint8_t>(tag).first(8), mac)) {
            Close();
            return 0x6982;
        }
        m_icv = tag;
        if ((m_level & kLevelCDec) && !body.empty()) {
            // The IV is the enciphered command counter. The counter is not advanced here, because
            // WrapResponse still needs this command's value.
            Bytes iv = AesEcb(false, m_sEnc, m_encCounter);
            if (body.size() % 16 != 0) {
                Close();
                return 0x6982;
            }
            clear = AesCbc(true, m_sEnc, iv, body);
            if (!Unpad80(clear, 16)) {
                Close();
                return 0x6982;
            }
        }
    }
    plain.clear();
    // Clears the secure messaging bit of the class byte, so 84 becomes 80.
    plain.push_back(static_cast<uint8_t>(command[0] & ~0x04));
    plain.insert(plain.end(), command.begin() + 1, command.begin() + 4);
    // Without data the Lc byte is left out too, giving a bare header or a header followed by Le.
    if (!clear.empty()) {
        plain.push_back(static_cast<uint8_t>(clear.size()));
        plain.insert(plain.end(), clear.begin(), clear.end());
    }
    if (hasLe)
        plain.push_back(le);
    // Tells WrapResponse to advance the counter once for this command.
    m_commandCounted = true;
    return 0x9000;
}

Bytes CardSecureChannel::WrapResponse(std::span<const uint8_t> plainCommand,
                                      std::span<const uint8_t> data, uint16_t sw)
{
    const uint8_t swBytes[2] = {static_cast<uint8_t>(sw >> 8), static_cast<uint8_t>(sw)};
    Bytes body(data.begin(), data.end());
    // Without an open session, for example after UnwrapCommand has closed it, the answer goes out
    // unprotected.
    if (m_phase != Phase::Open) {
        body.insert(body.end(), swBytes, swBytes + 2);
        return body;
    }
    if (m_scp == 3) {
        // The copy keeps the command's number for the answer's IV, while the member moves on to
        // the next command. The carry runs from the last byte: 00FF becomes 0100, and the loop
        // stops at the first byte that does not wrap to zero.
        Bytes commandCounter = m_encCounter;
        if (m_commandCounted) {
            for (int k = 15; k >= 0; --k)
                if (++m_encCounter[static_cast<size_t>(k)] != 0)
                    break;
        }
        // An answer with an error status word carries the status word alone: no R-ENC, no
        // R-MAC (the counter still counts the command).
        if (!IsSuccessOrWarning(sw)) {
            m_commandCounted = false;
            return Bytes(swBytes, swBytes + 2);
        }
        if ((m_level & kLevelREnc) && !body.empty()) {
            // The changed first byte gives the answer another IV than the command with the same
            // counter.
            commandCounter[0] = 0x80;
            Bytes iv = AesEcb(false, m_sEnc, commandCounter);
            body = AesCbc(false, m_sEnc, iv, Pad80(body, 16));
        }
        if (m_level & kLevelRMac) {
            // m_icv holds the tag of the command just unwrapped, which binds the answer to it. The
            // MAC covers the data after encryption.
            Bytes tag = AesCmac(m_sRmac, Concat({m_icv, body, swBytes}));
            body.insert(body.end(), tag.begin(), tag.begin() + 8);
        }
    } else if (m_level & kLevelRMac) {
        // R-MAC over the plain command (without Le), the answer's length, data and status word.
        std::span<const uint8_t> cmd = plainCommand;
        size_t cmdLength = cmd.size();
        if (cmd.size() >= 5 && cmd.size() == 6 + static_cast<size_t>(cmd[4]))
            cmdLength = cmd.size() - 1;
        Bytes input(cmd.begin(), cmd.begin() + static_cast<std::ptrdiff_t>(cmdLength));
        if (!input.empty())
            input[0] &= static_cast<uint8_t>(~0x04);
        // The length is one byte, so 256 bytes of data count as 00.
        input.push_back(static_cast<uint8_t>(body.size()));
        input.insert(input.end(), body.begin(), body.end());
        input.insert(input.end(), swBytes, swBytes + 2);
        Bytes rmac = RetailMac(m_sRmac, m_rIcv, input);
        // Each SCP02 R-MAC is the chaining value of the next. Answers with an error status word
        // are included here, unlike in SCP03.
        m_rIcv = rmac;
        body.insert(body.end(), rmac.begin(), rmac.end());
    }
    m_commandCounted = false;
    body.insert(body.end(), swBytes, swBytes + 2);
    return body;
}

// SCP02 uses ECB under the session DEK, SCP03 CBC with a zero IV under the static DEK. Padding is
// not removed. After Close the keys are empty and the result is empty.
Bytes CardSecureChannel::DecipherKeyData(std::span<const uint8_t> data) const
{
    if (m_scp == 2)
        return TdesEcb(true, m_sDek, data);
    Bytes zero(16, 0);
    return AesCbc(true, m_staticDek, zero, data);
}

void CardSecureChannel::Close()
{
    m_phase = Phase::Closed;
    m_level = 0;
    // The keys and chaining values are overwritten before clear, which drops the size but does not
    // erase the buffer. Protocol, counter and challenges stay until the next Begin call replaces
    // them.
    for (Bytes *b : {&m_sEnc, &m_sMac, &m_sRmac, &m_sDek, &m_staticDek, &m_icv, &m_rIcv}) {
        if (!b->empty())
            SecureWipe(b->data(), b->size());
        b->clear();
    }
    m_encCounter.clear();
    m_commandCounted = false;
}

} // namespace vcard
