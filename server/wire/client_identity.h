#pragma once
// Which machine and user a request comes from: six texts of at most 99 bytes (longer ones are cut
// on a UTF-8 character boundary), written as 01 L host, 02 L user, 03 L adapter address,
// 04 L baseboard serial, 05 L processor id, 06 L operating system (empty texts as i 00).
// MachineIdentity collects them from the platform (no process is started for any of them).

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class ClientIdentityBlock
{
public:
    void SetHostName(std::string_view v) { Set(0, v); }
    void SetUserName(std::string_view v) { Set(1, v); }
    void SetMacAddress(std::string_view v) { Set(2, v); }
    void SetBaseboardSerial(std::string_view v) { Set(3, v); }
    void SetCpuId(std::string_view v) { Set(4, v); }
    void SetOsName(std::string_view v) { Set(5, v); }
    const std::string &GetText(int index) const { return m_texts[size_t(index)]; }
    int Serialize();
    size_t GetLength() const { return m_bytes.size(); }
    const std::vector<uint8_t> &GetBytes() const { return m_bytes; }
    // Fills all six texts from MachineIdentity in the start-up order and serialises.
    void FillFromMachine();

private:
    void Set(int index, std::string_view v);
    std::array<std::string, 6> m_texts;
    std::vector<uint8_t> m_bytes;
};

class MachineIdentity
{
public:
    std::string GetHostName() const;
    std::string GetUserName() const;
    std::string GetMacAddress() const;
    std::string GetBaseboardSerial() const;
    std::string GetCpuId() const;
    std::string GetOsName() const;
};

// The global identity block, filled once at start-up and then read.
ClientIdentityBlock GetGlobalIdentity();
void SetGlobalIdentity(const ClientIdentityBlock &block);
