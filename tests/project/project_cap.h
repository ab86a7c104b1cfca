#pragma once
// The CAP files of the project tests, built by the tests' CAP writer.
#include "tests/support/cap_archive.h"

#include <string>

namespace testing_project {

// A library package "com/acme/lib" (AID A00000062301, version 1.2) without an Applet component.
inline testing_support::ArchiveBytes LibraryCap()
{
    using testing_support::ArchiveBytes;
    const std::string name = "com/acme/lib";
    // Magic, format 2.1, flags; package version minor 2, major 1; the AID.
    ArchiveBytes header = {0xDE, 0xCA, 0xFF, 0xED, 0x01, 0x02, 0x04, 0x02,
                           0x01, 0x06, 0xA0, 0x00, 0x00, 0x06, 0x23, 0x01};
    header.push_back(static_cast<uint8_t>(name.size()));
    header.insert(header.end(), name.begin(), name.end());
    const std::string folder = "com/acme/lib/javacard/";
    return testing_support::MakeZip(
        {{folder + "Header.cap", testing_support::CapComponent(1, header)}});
}

} // namespace testing_project
