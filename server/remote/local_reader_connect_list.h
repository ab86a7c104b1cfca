#pragma once
// The local readers this installation offers to others: for each, the connect code the server
// gave it and whether remote access is on (kind 1) or off (0). Kept in the profile value
// "LocalReader" / "ConnectInfo" as kind%name%code%spare| per record (reader_connect_record.h).
// The enabled codes reach the server in field 0xB025 of the sign-in, login-on and "RCLSC"
// messages.

#include "server/remote/reader_connect_record.h"

class LocalReaderConnectList : public ReaderConnectList
{
public:
    // Longest connect-code list text (field 0xB025).
    static constexpr size_t kMaxCodeListText = 1023;

    LocalReaderConnectList();

    // Sets the kind byte of the first record with that name and saves: 0, or -1 (nothing written)
    // when no record has the name.
    int Modify(const std::string &name, uint8_t kind);
    // The first record whose code equals code.
    std::optional<ReaderConnectRecord> FindById(const std::string &code) const;
    // For each record in order its code when remote access is on, then "|" (a disabled record
    // leaves an empty field); returns the record count. A code that would take the text past
    // 1023 characters is left out whole, with a log line.
    int GetConnectCodeListText(std::string &text) const;
};

// The one list of the program, loaded at start-up.
LocalReaderConnectList &GetLocalReaderConnectList();
