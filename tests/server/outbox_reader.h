#pragma once
// Reads the mail a test server wrote to its outbox folder (DATA/outbox, one file a message:
// "To:", "Subject:", a blank line, the text), oldest first.

#include <optional>
#include <string>
#include <vector>

struct OutboxMail
{
    std::string file; // name inside the outbox folder
    std::string to;
    std::string subject;
    std::string text; // without the final line break
};

std::vector<OutboxMail> ReadOutbox(const std::string &dataDir);
// The newest mail to the address, if any.
std::optional<OutboxMail> LatestMailTo(const std::string &dataDir, const std::string &to);
// The first run of exactly six digits in the text (a check code), or empty.
std::string CheckCodeIn(const std::string &text);
// The temporary password of a reset mail: the word after the first ": ", or empty.
std::string TemporaryPasswordIn(const std::string &text);
