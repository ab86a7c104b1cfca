/*
 * Adds to the shared record list what local readers need: switching a record's kind, finding a
 * record by its code, and building the text of enabled codes. Each method holds the list's lock
 * for its whole run, so Modify saves through SaveLocked; Save would lock the same mutex again.
 */
#include "server/remote/local_reader_connect_list.h"

#include "util/log.h"

LocalReaderConnectList::LocalReaderConnectList() : ReaderConnectList({"LocalReader", '%', 4, 199})
{
}

int LocalReaderConnectList::Modify(const std::string &name, uint8_t kind)
{
    std::lock_guard lock(m_mutex);
    for (ReaderConnectRecord &r : m_records) {
        if (r.name == name) {
            r.kind = kind;
            SaveLocked();
            return 0;
        }
    }
    return -1;
}

std::optional<ReaderConnectRecord> LocalReaderConnectList::FindById(const std::string &code) const
{
    std::lock_guard lock(m_mutex);
    for (const ReaderConnectRecord &r : m_records)
        if (r.code == code)
            return r;
    return std::nullopt;
}

int LocalReaderConnectList::GetConnectCodeListText(std::string &text) const
{
    std::lock_guard lock(m_mutex);
    text.clear();
    for (const ReaderConnectRecord &r : m_records) {
        if (text.size() + 1 > kMaxCodeListText)
            break;
        if (r.kind != 0) {
            // The extra 1 keeps room for the closing "|". With 1000 characters used, a code of 22
            // still fits (1023) and one of 23 leaves its field empty.
            if (text.size() + r.code.size() + 1 <= kMaxCodeListText)
                text += r.code;
            else
                OutputLog("Connect code of %s left out of the list: the list is full\r\n",
                          r.name.c_str());
        }
        text += '|';
    }
    return int(m_records.size());
}

LocalReaderConnectList &GetLocalReaderConnectList()
{
    static LocalReaderConnectList list;
    return list;
}
