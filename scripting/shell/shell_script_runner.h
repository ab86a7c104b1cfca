#pragma once
// The shell-file runner: hands each command line of a shell file's text, in order, to the APDU
// Controller pane through the installed host (scripting/shell/shell_host.h), waiting for each.
//
// Lines end only at CR LF (a lone CR or LF belongs to the line); the text after the last CR LF is
// the last line. TABs at the start of a line are removed and any other TAB becomes a blank, so
// "auth<TAB>-sl cmac" runs as typed with a blank. A line left empty, or whose first character is
// then '#', is skipped (a blank before '#' makes it a command line). A failing line does not stop
// the run; each line's outcome shows in the panes. Returns 0.
//
// Threads: runs on the caller's thread (the shell-file worker), never the GUI thread, since the
// host waits for each line.

#include <cstdint>
#include <functional>
#include <string>

uint32_t RunShellScriptText(const char *text, int32_t length);
// The same with the lines handed to run instead of the host.
uint32_t RunShellScriptText(const char *text, int32_t length,
                            const std::function<void(const std::string &line)> &run);
