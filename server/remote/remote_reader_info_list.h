#pragma once
// The remote readers this user may use: a name of the user's choice, the connect ID the reader's
// owner passed on, its reader type (the ID's first digit: 1 Remote PCSC, 2 Android NFC,
// 3 Android OMA, 4 Android SDK, 5 iPhone SDK) and, for Android OMA, the applet AID (empty: the
// default applet). Kept in the profile value "RemoteReader" / "ConnectInfo" as
// type-name-id-spare-aid| per record (reader_connect_record.h).

#include "server/remote/reader_connect_record.h"

class RemoteReaderInfoList : public ReaderConnectList
{
public:
    RemoteReaderInfoList();

    // The applet AID of the first record with that name := aid, saved: 0; 1 when no record has
    // the name; 2 when the AID holds a separator or is longer than 99 characters.
    int Modify(const std::string &name, const std::string &aid);
    // 0 when some record has that name or (connectId not empty) that connect ID, else -1.
    int Exists(const std::string &name, const std::string &connectId) const;
};

// The one list of the program, loaded at start-up.
RemoteReaderInfoList &GetRemoteReaderInfoList();
