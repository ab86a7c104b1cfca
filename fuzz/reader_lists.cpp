// The stored reader lists: both loaders on any value. Whatever they keep must be within the
// list's limits and must read back to the same list after being written.
#include "server/remote/local_reader_connect_list.h"
#include "server/remote/remote_reader_info_list.h"

#include <cstdlib>
#include <string>

namespace {

template <typename List> void Check(const std::string &value)
{
    List list;
    list.LoadFromText(value);
    if (list.Count() > ReaderConnectList::kCapacity)
        std::abort();
    const std::string written = list.ToText();
    List again;
    again.LoadFromText(written);
    if (again.ToText() != written)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string value(reinterpret_cast<const char *>(data), size);
    Check<LocalReaderConnectList>(value);
    Check<RemoteReaderInfoList>(value);
    std::string text;
    LocalReaderConnectList local;
    local.LoadFromText(value);
    local.GetConnectCodeListText(text);
    if (text.size() > LocalReaderConnectList::kMaxCodeListText)
        std::abort();
    return 0;
}
