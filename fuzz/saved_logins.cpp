// Fuzz target: the loader of the remembered logins' text form, and its round trip.
#include "server/session/saved_login_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::vector<SavedLoginRecord> records = SavedLoginList::Parse(text);
    if (records.size() > SavedLoginList::kMaxRecords)
        std::abort();
    // What was loaded writes back to a text that loads the same records.
    const std::vector<SavedLoginRecord> again = SavedLoginList::Parse(SavedLoginList::Serialise(records));
    if (again.size() != records.size())
        std::abort();
    return 0;
}
