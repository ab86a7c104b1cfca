/*
 * Stands in for the virtual card with the same interface: Reset and Transmit fail with an error
 * text, PowerDown does nothing, and only StateFilePath gives a real result.
 */
#include "platform/reader/virtual_backend.h"

#include "platform/reader/reader_result.h"

#include <cstdlib>

// Used while the build has no virtual card library: the reader is listed but cannot be reset.
struct VirtualBackend::Impl
{
};

VirtualBackend::VirtualBackend() = default;
VirtualBackend::~VirtualBackend() = default;

int VirtualBackend::Reset(uint8_t *, uint32_t *, std::string &error)
{
    error = "The virtual card is not part of this build";
    return kReaderVirtualFailure;
}

int VirtualBackend::Transmit(const uint8_t *, uint32_t, std::vector<uint8_t> &, std::string &error)
{
    error = "The virtual card is not part of this build";
    return kReaderVirtualFailure;
}

void VirtualBackend::PowerDown()
{
}

std::string VirtualBackend::StateFilePath()
{
    const char *data = std::getenv("XDG_DATA_HOME");
    std::string base;
    // An empty XDG_DATA_HOME counts as unset, so the path falls back to HOME, for example
    // /home/u/.local/share/Quorvane/vcard-state.
    if (data && *data)
        base = data;
    else if (const char *home = std::getenv("HOME"))
        base = std::string(home) + "/.local/share";
    return base + "/Quorvane/vcard-state";
}
