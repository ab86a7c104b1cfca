/*
 * Collects the machine's identity texts, encodes them as one TLV byte block and keeps a
 * process-wide copy. The setters change texts alone, so Serialize must run after them before the
 * bytes match; FillFromMachine does both in that order.
 */
#include "server/wire/client_identity.h"

#include "platform/sysinfo/sysinfo.h"
#include "server/wire/tlv_codec.h"

namespace {

std::mutex g_identityMutex;
ClientIdentityBlock g_identity;

} // namespace

void ClientIdentityBlock::Set(int index, std::string_view v)
{
    // The index is not checked and must lie within m_texts. It counts from 0, while the tag
    // written for it is index + 1.
    m_texts[size_t(index)] = sysinfo::CutUtf8(v, 99);
}

int ClientIdentityBlock::Serialize()
{
    // Built aside and moved in at the end, so the old bytes stay if an append throws. Empty texts
    // are passed on too, which keeps tags tied to positions.
    std::vector<uint8_t> out;
    for (size_t i = 0; i < m_texts.size(); ++i)
        AppendTlv(out, uint32_t(i + 1),
                  {reinterpret_cast<const uint8_t *>(m_texts[i].data()), m_texts[i].size()});
    m_bytes = std::move(out);
    return 0;
}

void ClientIdentityBlock::FillFromMachine()
{
    const MachineIdentity machine;
    SetHostName(machine.GetHostName());
    SetUserName(machine.GetUserName());
    SetMacAddress(machine.GetMacAddress());
    SetBaseboardSerial(machine.GetBaseboardSerial());
    SetCpuId(machine.GetCpuId());
    SetOsName(machine.GetOsName());
    Serialize();
}

std::string MachineIdentity::GetHostName() const
{
    return sysinfo::GetHostName();
}

std::string MachineIdentity::GetUserName() const
{
    return sysinfo::GetUserName();
}

std::string MachineIdentity::GetMacAddress() const
{
    return sysinfo::GetMacAddress();
}

std::string MachineIdentity::GetBaseboardSerial() const
{
    return sysinfo::GetBaseboardSerial();
}

std::string MachineIdentity::GetCpuId() const
{
    return sysinfo::GetCpuId();
}

std::string MachineIdentity::GetOsName() const
{
    return sysinfo::GetOsName();
}

ClientIdentityBlock GetGlobalIdentity()
{
    // Returns a copy made under the lock, so the caller's block does not change when another
    // thread sets a new one.
    std::lock_guard lock(g_identityMutex);
    return g_identity;
}

void SetGlobalIdentity(const ClientIdentityBlock &block)
{
    std::lock_guard lock(g_identityMutex);
    g_identity = block;
}
