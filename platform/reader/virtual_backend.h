#pragma once
// The virtual reader "Quorvane Virtual Card": the software GlobalPlatform card in this process,
// made from the bundled default profile. Its state is kept in a file under $XDG_DATA_HOME/Quorvane/
// (or ~/.local/share/Quorvane/), loaded at the first reset and written after every change, so
// content loaded onto it survives the program. A profile whose transport is T=0 gets the same
// 61xx/6Cxx handling as a T=0 reader. Not thread-safe: the driver calls it under its mutex.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VirtualBackend
{
public:
    VirtualBackend();
    ~VirtualBackend();

    int Reset(uint8_t *atr, uint32_t *atrLength, std::string &error);
    // response gets the card's answer, status word last.
    int Transmit(const uint8_t *command, uint32_t count, std::vector<uint8_t> &response,
                 std::string &error);
    void PowerDown();

    // The state file under "<data home>/Quorvane/".
    static std::string StateFilePath();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
