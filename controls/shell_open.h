#pragma once
// The shell's "open" verb: hands a web address or a file to the desktop's default handler. Tests
// replace the opener to see what would have been opened. GUI thread only.

#include <QString>

#include <functional>

namespace controls {

using ShellOpener = std::function<void(const QString &target)>;

// Opens target with the installed opener (QDesktopServices by default).
void ShellOpen(const QString &target);
// Installs an opener; an empty one restores the default.
void SetShellOpener(ShellOpener opener);

} // namespace controls
