// Fuzz target: the server wire TLV list and every record parser that reads a field of it.
#include "server/wire/message_envelope.h"
#include "server/wire/records.h"
#include "server/wire/session_credential.h"
#include "server/wire/tlv_codec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 0x10000)
        return 0;
    TlvList list;
    // Zero means the bytes were accepted; only then is the list written back and searched.
    if (list.Parse(data, size) == 0) {
        list.Serialize(1);
        // Looks up each entry by the low 16 bits of its own identifier, so 0x12345 would be
        // searched as 0x2345.
        for (int i = 0; i < list.GetCount(); ++i)
            list.Find(list.At(i).Identifier() & 0xFFFF);
    }
    // From here each parser gets the whole input from its first byte, whatever the earlier ones
    // returned.
    UserRecord user;
    if (user.Parse(data, size) == 0)
        user.Serialize();
    SessionKeyBlock keys;
    if (keys.Parse(data, size) == 0)
        keys.Serialize();
    LoginInfoRecord login;
    if (login.Parse(data, size) == 0)
        login.Serialize();
    SessionCredential credential;
    if (credential.ParseAuthBlock(data, size) == 0)
        credential.BuildAuthBlock();
    MessageHeader header;
    if (header.Parse(data, size) == 0)
        header.Build();
    // The last two records are only parsed, and their results are ignored.
    ResultRecord result;
    result.Parse(data, size);
    TrailerRecord trailer;
    trailer.Parse(data, size);
    return 0;
}
