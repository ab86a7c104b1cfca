#pragma once
// Files read and written whole: settings and card state. A file is replaced atomically (a
// temporary file beside it, renamed over it), so a crash never leaves half a file, and what is
// written is readable and writable by its owner only. Results are errno values, so callers can
// name the cause. Any thread; no locking of their own.

#include <cstddef>
#include <string>
#include <string_view>

// Reads the whole file into out (unchanged on failure). 0; ENOENT (or ENOTDIR) when it does not
// exist; EFBIG when it holds more than maxBytes; else the errno of the open or read that failed.
int ReadWholeFile(const std::string &path, size_t maxBytes, std::string &out);
// Replaces path with data, creating missing folders; the file gets mode 0600. 0, or the errno of
// the step that failed (the old file is then untouched and no temporary file is left).
int ReplaceFileAtomically(const std::string &path, std::string_view data);
