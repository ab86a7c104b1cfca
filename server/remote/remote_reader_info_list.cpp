/*
 * Finds readers by name or connect ID and edits their AID in the records inherited from
 * ReaderConnectList, under that list's mutex.
 */
#include "server/remote/remote_reader_info_list.h"

RemoteReaderInfoList::RemoteReaderInfoList() : ReaderConnectList({"RemoteReader", '-', 5, 99})
{
}

int RemoteReaderInfoList::Modify(const std::string &name, const std::string &aid)
{
    std::lock_guard lock(m_mutex);
    for (ReaderConnectRecord &r : m_records) {
        if (r.name != name)
            continue;
        // Checked after the name has matched, so an unknown name gives 1 whatever the AID.
        if (!ValidText(aid, 99))
            return 2;
        r.aid = aid;
        SaveLocked();
        return 0;
    }
    return 1;
}

int RemoteReaderInfoList::Exists(const std::string &name, const std::string &connectId) const
{
    std::lock_guard lock(m_mutex);
    // An empty connectId is not compared, or it would match a record whose code is empty.
    for (const ReaderConnectRecord &r : m_records)
        if (r.name == name || (!connectId.empty() && r.code == connectId))
            return 0;
    return -1;
}

RemoteReaderInfoList &GetRemoteReaderInfoList()
{
    static RemoteReaderInfoList list;
    return list;
}
