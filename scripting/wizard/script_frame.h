#pragma once
// Data-only helpers of the new-script dialog: the try/catch frame a generated script is wrapped
// in, and the file-name rule that keeps a new file inside its chosen folder. No Qt, no files.

#include <string>
#include <string_view>
#include <vector>

// "try", "{", the fragments (the first as it stands, each further one after a CR LF), a CR LF,
// "}", "catch (e)", "{", the Print line of the exception, "}"; every line ends with CR LF.
std::string GenScriptFrame(const std::vector<std::string> &fragments);

// A name a new file may take inside a folder: not empty, no "/" or "\", not "." or "..".
bool IsPlainFileName(std::string_view name);

// The hex text of the install parameters: "C9", the BER length of the specific parameters' byte
// count (upper-case hex), then the specific and the other parameters as typed.
std::string InstallParametersText(std::string_view specific, std::string_view other);
