/*
 * Sends each request to one shared opener, a function-local static built at first use, and to the
 * desktop while that is empty.
 */
#include "controls/shell_open.h"

#include <QDesktopServices>
#include <QUrl>

namespace controls {

namespace {
ShellOpener &Opener()
{
    static ShellOpener opener;
    return opener;
}
} // namespace

void ShellOpen(const QString &target)
{
    if (Opener()) {
        Opener()(target);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromUserInput(target));
}

void SetShellOpener(ShellOpener opener)
{
    Opener() = std::move(opener);
}

} // namespace controls
