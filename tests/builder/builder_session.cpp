/*
 * Opens secure channels by replaying recorded sessions, so that the builder tests get wrapped
 * commands with repeatable bytes. A request goes by protocol number to one of two openers, which
 * looks up its session record, resets a new channel and loads the static keys. Both then share one
 * template that builds INITIALIZE UPDATE with the recorded host challenge before it hands over the
 * recorded answer. Failures are reported to gtest and come back as null, so callers check the
 * pointer.
 */
#include "tests/builder/builder_session.h"

#include "engine/apdu/apdu.h"
#include "engine/scp/gp_scp02.h"
#include "engine/scp/gp_scp03.h"
#include "tests/support/vec_file.h"

#include <gtest/gtest.h>

namespace {

// The result points into the given file and is valid as long as that file lives; null means no
// record has this Id.
const VecRecord *FindSession(const VecFile &file, const std::string &section, const std::string &id)
{
    for (const VecRecord *r : file.Section(section)) {
        if (r->Text("Id") == id) {
            return r;
        }
    }
    return nullptr;
}

// Runs the recorded INITIALIZE UPDATE answer of session r through the channel at level.
template <typename Channel>
std::unique_ptr<SecurityChannel> OpenRecorded(std::unique_ptr<Channel> channel, const VecRecord &r,
                                              uint32_t level, const char *session)
{
    Apdu apdu;
    // This has to come before OpenChannel: it gives the channel the host challenge that the
    // recorded answer belongs to. The built command itself is not sent, and apdu is reused below.
    channel->BuildInitializeUpdate(r.Bytes("KeyVersion")[0], r.Bytes("HostChallenge").data(), apdu);
    const auto response = r.Bytes("InitUpdateResp");
    if (channel->OpenChannel(level, response.data(), static_cast<uint32_t>(response.size()),
                             apdu) != 0) {
        ADD_FAILURE() << session << " does not open at level " << level;
        return nullptr;
    }
    return channel;
}

std::unique_ptr<SecurityChannel> OpenScp02(uint32_t level)
{
    // Read once, on the first call, and kept for the whole run, so the record pointer stays valid.
    static const VecFile file = ReadVecFile(SharedVectorPath("scp02.vec"));
    const VecRecord *r = FindSession(file, "scp02_session", "V5");
    if (!r) {
        ADD_FAILURE() << "scp02.vec session V5 not found: " << file.error;
        return nullptr;
    }
    auto channel = std::make_unique<GPSCP02>();
    channel->Reset();
    const auto enc = r->Bytes("KeyEnc"), mac = r->Bytes("KeyMac"), dek = r->Bytes("KeyDek");
    channel->SetStaticKeys(enc.data(), mac.data(), dek.data());
    return OpenRecorded(std::move(channel), *r, level, "SCP02 session V5");
}

std::unique_ptr<SecurityChannel> OpenScp03(uint32_t level)
{
    static const VecFile file = ReadVecFile(SharedVectorPath("scp03.vec"));
    const VecRecord *r = FindSession(file, "scp03_session", "AES128_03");
    if (!r) {
        ADD_FAILURE() << "scp03.vec session AES128_03 not found: " << file.error;
        return nullptr;
    }
    auto channel = std::make_unique<GPSCP03>();
    channel->Reset();
    const auto enc = r->Bytes("KeyEnc"), mac = r->Bytes("KeyMac"), dek = r->Bytes("KeyDek");
    // The length of the ENC key is passed for all three keys.
    channel->SetStaticKeys(enc.data(), mac.data(), dek.data(), static_cast<uint32_t>(enc.size()));
    const auto aid = r->Bytes("InvokingAid");
    channel->SetAid(aid.data(), static_cast<uint32_t>(aid.size()));
    return OpenRecorded(std::move(channel), *r, level, "SCP03 session AES128_03");
}

} // namespace

std::unique_ptr<SecurityChannel> OpenSession(int scp, uint32_t level)
{
    // Any number other than 3 opens the SCP02 session.
    return scp == 3 ? OpenScp03(level) : OpenScp02(level);
}

std::vector<std::string> ListHex(const ApduList &list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i) {
        out.emplace_back(list.At(i).GetHex());
    }
    return out;
}

std::vector<uint8_t> Pattern(size_t length, uint8_t seed)
{
    std::vector<uint8_t> out(length);
    for (size_t i = 0; i < length; ++i) {
        // The cast wraps at 256, so with seed 0 byte 256 is 00 again.
        out[i] = static_cast<uint8_t>(seed + i);
    }
    return out;
}
