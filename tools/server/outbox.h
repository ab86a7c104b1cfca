#pragma once
// The mail the server sends, kept as files since there is no mail service: one file a message in
// the outbox folder (made owner-only when first needed), written whole under a temporary name and
// then renamed, so a reader never sees half a message. Names sort in sending order
// ("<milliseconds>-<sequence>.mail"). A file holds
//   To: RECIPIENT\n
//   Subject: SUBJECT\n
//   \n
//   TEXT\n
// Recipient and subject hold no line breaks (the caller checks). Thread-safe.

#include <cstdint>
#include <mutex>
#include <string>

class Outbox
{
public:
    explicit Outbox(std::string dir = std::string()) : m_dir(std::move(dir)) {}
    void SetDir(std::string dir);
    // false when no folder is set or the file could not be written.
    bool Send(const std::string &to, const std::string &subject, const std::string &text);

private:
    std::mutex m_mutex;
    std::string m_dir;
    uint64_t m_sequence = 0;
};
