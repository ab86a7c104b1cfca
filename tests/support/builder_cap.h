#pragma once
// Small CAP archives built by the tests: ZIP files of stored (uncompressed) component entries.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using CapBytes = std::vector<uint8_t>;

// A component of the given total size (tag, two size bytes, content of zeros); size >= 3.
CapBytes FillerComponent(uint8_t tag, size_t size);
// A Header component of 21 bytes: magic, CAP version 2.1, package version 1.0 and a 7-byte AID.
CapBytes HeaderComponent21();
// An Applet component of 14 bytes with one 5-byte applet AID.
CapBytes AppletComponent14();
// A ZIP archive holding each (name, bytes) as a stored entry under "pkg/javacard/".
CapBytes MakeCapArchive(const std::vector<std::pair<std::string, CapBytes>> &components);
