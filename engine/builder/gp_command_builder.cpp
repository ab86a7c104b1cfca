// The builder object and the one-command builders: SELECT, GET DATA, GET STATUS, the INSTALL
// variants, DELETE and SET STATUS. The LOAD series is in gp_command_builder_load.cpp, PUT KEY in
// gp_command_builder_put_key.cpp.

#include "engine/builder/gp_command_builder.h"

#include "engine/builder/builder_internal.h"
#include "engine/scp/security_channel.h"
#include "engine/status/card_status.h"
#include "util/log.h"
#include "util/text.h"

#include <cstring>

using builder_detail::kClaGp;

namespace {

// Shared by the INSTALL builders; P1 alone tells the variants apart: 02 load, 04 or 0C install, 08
// make selectable, 10 extradition, 20 personalization, 40 registry update.
constexpr uint8_t kInsInstall = 0xE6;

// CLA INS P1 P2 and a placeholder Lc that StorePlain fills in.
std::vector<uint8_t> Header(uint8_t cla, uint8_t ins, uint8_t p1, uint8_t p2)
{
    std::vector<uint8_t> cmd;
    // Room for 256 bytes, so a command that fits an Apdu is assembled without reallocating.
    cmd.reserve(Apdu::kMaxBytes + 1);
    cmd.insert(cmd.end(), {cla, ins, p1, p2, 0x00});
    return cmd;
}

void Append(std::vector<uint8_t> &cmd, GPCommandBuilder::Bytes bytes)
{
    cmd.insert(cmd.end(), bytes.begin(), bytes.end());
}

// A one-byte length (the low byte of the size; StorePlain refuses any command in which a field
// could not be described by it) and the field.
void AppendShortField(std::vector<uint8_t> &cmd, GPCommandBuilder::Bytes field)
{
    cmd.push_back(static_cast<uint8_t>(field.size() & 0xFF));
    Append(cmd, field);
}

// A BER length (00 for an empty field) and the field. Fields too large to fit a command are
// refused by StorePlain before anything is stored.
void AppendBerField(std::vector<uint8_t> &cmd, GPCommandBuilder::Bytes field)
{
    uint8_t length[5];
    int count = 0;
    // Clamped because a plain cast would keep only the low 32 bits: a field of 0x100000005 bytes
    // would be announced as 5 bytes long.
    const uint32_t size =
        field.size() > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(field.size());
    EncodeBerLength(size, length, &count);
    cmd.insert(cmd.end(), length, length + count);
    Append(cmd, field);
}

} // namespace

int GPCommandBuilder::SetSdAid(Bytes aid)
{
    // The size is checked before the copy, which keeps the write inside the 16-byte m_sdAid and
    // leaves the previous AID in place on refusal.
    if (aid.size() < kMinSdAidLength || aid.size() > kMaxSdAidLength) {
        return kBadArgument;
    }
    std::memcpy(m_sdAid, aid.data(), aid.size());
    m_sdAidLength = static_cast<uint32_t>(aid.size());
    return 0;
}

uint32_t GPCommandBuilder::GetChannelState() const
{
    return m_channel ? m_channel->GetState() : 0;
}

int GPCommandBuilder::GetDiversificationData(uint8_t out[12]) const
{
    if (!m_channel) {
        return kNoChannel;
    }
    return m_channel->GetDiversificationData(out);
}

uint32_t GPCommandBuilder::MaxDataLength(uint32_t securityLevel)
{
    // Level 0: 5 + 250. Level 1: 5 + 242 + 8-byte MAC. Level 3: 239 bytes padded to 240 (with the
    // 80 00.. filling of either protocol) plus the MAC: 253 bytes.
    switch (securityLevel) {
    case SecurityChannel::kLevelNone:
        return kLoadBlockLevel0;
    case SecurityChannel::kLevelMac:
        return kLoadBlockLevel1;
    // Any level not listed gets the smallest limit, so an unexpected value can only make the check
    // stricter.
    default:
        return kLoadBlockLevel3;
    }
}

int GPCommandBuilder::StorePlain(std::vector<uint8_t> &cmd, uint32_t maxData, Apdu &apdu)
{
    // cmd must already begin with the five bytes from Header; everything after them counts as
    // data. An 18-byte cmd gives 13, so Lc becomes 0D.
    const size_t dataLength = cmd.size() - 5;
    if (dataLength > maxData) {
        OutputLog("Command data too long: %zu bytes, at most %u fit the secured command\r\n",
                  dataLength, maxData);
        return kTooLong;
    }
    // The cast loses nothing while maxData stays at or below 250, the largest limit used here; 5 +
    // 250 = 255 bytes then also fit the Apdu.
    cmd[4] = static_cast<uint8_t>(dataLength);
    return apdu.SetBytes(cmd.data(), static_cast<uint32_t>(cmd.size())) == 0 ? 0 : kTooLong;
}

int GPCommandBuilder::StoreWrapped(std::vector<uint8_t> &cmd, Apdu &apdu)
{
    if (!m_channel) {
        OutputLog("No secure channel set for the command\r\n");
        return kNoChannel;
    }
    // Built in a local Apdu so that a refusal by StorePlain leaves the caller's apdu untouched.
    // The limit is taken from the channel's level at this moment, before the wrap adds its bytes.
    Apdu plain;
    const int stored = StorePlain(cmd, MaxDataLength(m_channel->GetSecurityLevel()), plain);
    if (stored != 0) {
        return stored;
    }
    const int wrapped = m_channel->WrapApdu(plain);
    // Copied whatever the wrap returned, so after a non-zero wrap code apdu no longer holds its
    // earlier content and the result must be checked before it is used.
    apdu = plain;
    return wrapped;
}

// The wrap comes before the attempt to append, so kTooManyCommands means the command has already
// passed through the channel although the list did not take it.
int GPCommandBuilder::AppendWrapped(std::vector<uint8_t> &cmd, ApduList &list)
{
    Apdu apdu;
    const int result = StoreWrapped(cmd, apdu);
    if (result != 0) {
        return result;
    }
    if (list.AddApdu(apdu) != 0) {
        return kTooManyCommands;
    }
    return 0;
}

int GPCommandBuilder::BuildSelectSd(Apdu &apdu) const
{
    std::vector<uint8_t> cmd = Header(0x00, 0xA4, 0x04, 0x00);
    if (m_sdAidLength == 0) {
        // 00 A4 04 00 00: the trailing 00 stands as Lc 00.
        return apdu.SetBytes(cmd.data(), static_cast<uint32_t>(cmd.size())) == 0 ? 0 : kTooLong;
    }
    Append(cmd, GetSdAid());
    // Unwrapped, hence the level 0 limit, which a stored AID of at most 16 bytes cannot reach. An
    // 8-byte AID gives Lc 08 and 13 bytes in all.
    return StorePlain(cmd, kLoadBlockLevel0, apdu);
}

int GPCommandBuilder::BuildGetData(Bytes tag, Apdu &apdu)
{
    if (tag.empty()) {
        OutputLog("Get Data needs a tag of one or two bytes\r\n");
        return kBadArgument;
    }
    // A one-byte tag 66 is sent as 80 CA 00 66 00, the two-byte tag 9F 7F as 80 CA 9F 7F 00. Bytes
    // after the second are ignored.
    const uint8_t p1 = tag.size() == 1 ? 0x00 : tag[0];
    const uint8_t p2 = tag.size() == 1 ? tag[0] : tag[1];
    const uint8_t cmd[5] = {kClaGp, 0xCA, p1, p2, 0x00};
    return apdu.SetBytes(cmd, sizeof cmd);
}

int GPCommandBuilder::BuildGetStatus(uint8_t p1, uint8_t p2, uint8_t next, Bytes tags, Apdu &apdu)
{
    // Exactly one of the four values is accepted; a combination such as 30 is refused.
    if (p1 != 0x10 && p1 != 0x20 && p1 != 0x40 && p1 != 0x80) {
        return kBadStatusParameter;
    }
    if (p2 != 0x00 && p2 != 0x02) {
        return kBadStatusParameter;
    }
    // The low bit is set only here: the check above refuses a P2 that already carries it, so
    // callers ask for the next part through next. P2 02 with next set is sent as 03.
    const uint8_t p2Sent = next != 0 ? static_cast<uint8_t>(p2 | 0x01) : p2;
    std::vector<uint8_t> cmd = Header(kClaGp, 0xF2, p1, p2Sent);
    // 4F with length 00 is an empty AID criterion, so the search is not narrowed by AID. With a
    // three-byte tag list the data are 4F 00 5C 03 and the three bytes, Lc 07.
    cmd.insert(cmd.end(), {0x4F, 0x00});
    if (!tags.empty()) {
        cmd.push_back(0x5C);
        AppendShortField(cmd, tags);
    }
    return StoreWrapped(cmd, apdu);
}

// The card tells the five fields apart by position, so an absent one must still leave its 00. A
// 5-byte load file AID and an 8-byte SD AID with the rest empty give 6 + 9 + 1 + 1 + 1 = 18 data
// bytes, Lc 12.
int GPCommandBuilder::BuildInstallForLoad(Bytes loadFileAid, Bytes sdAid, Bytes hash,
                                          Bytes parameters, Bytes token, Apdu &apdu)
{
    std::vector<uint8_t> cmd = Header(kClaGp, kInsInstall, 0x02, 0x00);
    AppendShortField(cmd, loadFileAid);
    AppendShortField(cmd, sdAid);
    AppendShortField(cmd, hash);
    AppendBerField(cmd, parameters);
    AppendBerField(cmd, token);
    return StoreWrapped(cmd, apdu);
}

int GPCommandBuilder::BuildInstallForInstall(Bytes elfAid, Bytes moduleAid, Bytes applicationAid,
                                             Bytes privileges, Bytes parameters, Bytes token,
                                             uint8_t makeSelectable, Apdu &apdu)
{
    // 0C is 04 and 08 together: install and make selectable in one command.
    const uint8_t p1 = makeSelectable != 0 ? 0x0C : 0x04;
    std::vector<uint8_t> cmd = Header(kClaGp, kInsInstall, p1, 0x00);
    AppendShortField(cmd, elfAid);
    AppendShortField(cmd, moduleAid);
    AppendShortField(cmd, applicationAid);
    AppendShortField(cmd, privileges);
    AppendBerField(cmd, parameters);
    AppendBerField(cmd, token);
    return StoreWrapped(cmd, apdu);
}

int GPCommandBuilder::BuildInstallForMakeSelectable(Bytes applicationAid, Bytes privileges,
                                                    Bytes parameters, Bytes token, Apdu &apdu)
{
    std::vector<uint8_t> cmd = Header(kClaGp, kInsInstall, 0x08, 0x00);
    cmd.insert(cmd.end(), {0x00, 0x00}); // no load-file AID, no module AID
    AppendShortField(cmd, applicationAid);
    AppendShortField(cmd, privileges);
    AppendBerField(cmd, parameters);
    AppendBerField(cmd, token);
    return StoreWrapped(cmd, apdu);
}

int GPCommandBuilder::BuildInstallForPersonalization(Bytes applicationAid, Apdu &apdu)
{
    std::vector<uint8_t> cmd = Header(kClaGp, kInsInstall, 0x20, 0x00);
    // Two empty fields keep the AID in third place, where the other INSTALL variants for an
    // application have it. A 7-byte AID gives 2 + 8 + 3 = 13 data bytes, Lc 0D.
    cmd.insert(cmd.end(), {0x00, 0x00});
    AppendShortField(cmd, applicationAid);
    cmd.insert(cmd.end(), {0x00, 0x00, 0x00}); // no privileges, parameters, token
    return StoreWrapped(cmd, apdu);
}

int GPCommandBuilder::BuildInstallForRegistryUpdate(Bytes applicationAid, Bytes sdAid,
                                                    Bytes privileges, Bytes parameters, Bytes token,
                                                    Apdu &apdu)
{
    std::vector<uint8_t> cmd = Header(kClaGp, kInsInstall, 0x40, 0x00);
    // The security domain goes first on the wire, although the application AID comes first in the
    // argument list; swapping the two would name the wrong object in each field.
    AppendShortField(cmd, sdAid);
    cmd.push_back(0x00);
    AppendShortField(cmd, applicationAid);
    AppendShortField(cmd, privileges);
    AppendBerField(cmd, parameters);
    AppendBerField(cmd, token);
    return StoreWrapped(cmd, apdu);
}

int GPCommandBuilder::BuildInstallForExtradition(Bytes aid, Bytes sdAid, Bytes parameters,
                                                 Bytes token, Apdu &apdu)
{
    std::vector<uint8_t> cmd = Header(kClaGp, kInsInstall, 0x10, 0x00);
    AppendShortField(cmd, sdAid);
    cmd.push_back(0x00);
    AppendShortField(cmd, aid);
    // Stands in the place of the privileges, which this variant does not take; without it the
    // parameters would be read as privileges.
    cmd.push_back(0x00);
    AppendBerField(cmd, parameters);
    AppendBerField(cmd, token);
    return StoreWrapped(cmd, apdu);
}

int GPCommandBuilder::BuildDelete(Bytes aid, uint8_t related, Apdu &apdu)
{
    // P2 80 asks the card to delete the related objects along with the named one; 00 limits the
    // request to the object itself.
    std::vector<uint8_t> cmd = Header(kClaGp, 0xE4, 0x00, related != 0 ? 0x80 : 0x00);
    cmd.push_back(0x4F);
    AppendShortField(cmd, aid);
    return StoreWrapped(cmd, apdu);
}

int GPCommandBuilder::BuildDeleteKey(const KeyInfoRecord &key, Apdu &apdu)
{
    std::vector<uint8_t> cmd = Header(kClaGp, 0xE4, 0x00, 0x00);
    // Both criteria are sent whatever their values, zero included, so Lc is 06 for every key. Key
    // 01 of version 30 gives D0 01 01 D2 01 30.
    cmd.insert(cmd.end(), {0xD0, 0x01, key.keyId, 0xD2, 0x01, key.keyVersion});
    return StoreWrapped(cmd, apdu);
}

int GPCommandBuilder::BuildSetStatus(Bytes aid, uint8_t p1, uint8_t p2, Apdu &apdu)
{
    std::vector<uint8_t> cmd = Header(kClaGp, 0xF0, p1, p2);
    // The AID is appended bare, with no tag or length of its own, because Lc already gives its
    // length. P1 and P2 go out as passed, without the checks BuildGetStatus makes.
    Append(cmd, aid);
    return StoreWrapped(cmd, apdu);
}
