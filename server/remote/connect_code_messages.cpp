/*
 * Sends the two connect-code requests: one obtains a new code for a named reader, the other
 * uploads the current list of codes. Both add the identity and one text field and return Execute's
 * code, and the first also resets the shared sign-in state when it is refused.
 */
#include "server/remote/connect_code_messages.h"

#include "server/messages/sign_in_state.h"
#include "server/remote/local_reader_connect_list.h"
#include "server/wire/session_credential.h"

namespace {

constexpr const char *kVersion = "0.1";
constexpr size_t kMaxConnectCode = 199;

std::span<const uint8_t> TextBytes(const std::string &s)
{
    return {reinterpret_cast<const uint8_t *>(s.data()), s.size()};
}

} // namespace

RemoteConnectCodeGen::RemoteConnectCodeGen() : AuthentictedReq("RCCG", kVersion)
{
}

int RemoteConnectCodeGen::Request(const ClientIdentityBlock &identity,
                                  const std::string &readerName)
{
    AddBody(0xB000, identity.GetBytes());
    AddBody(0xB014, TextBytes(readerName));
    const int rc = Execute();
    // Code 4 is left out because a network failure says nothing about the login. Other failures
    // count as a lost login, including 2 for an answer without a code.
    if (rc != 0 && rc != 4) {
        // Whatever the login was, the server no longer takes it: sign in anew next time.
        SetLoginState(0);
        UpdateGlobalCredential([](SessionCredential &c) { c.SetMode(0); });
    }
    return rc;
}

int RemoteConnectCodeGen::ParseAnswerFields()
{
    const TlvElement *field = FindAnswerField(0x3015);
    if (field == nullptr || field->value.empty())
        return 2;
    // A longer value is cut, not refused: of 250 bytes the first 199 are kept.
    m_code.assign(field->value.begin(),
                  field->value.begin() +
                      std::ptrdiff_t(std::min(field->value.size(), kMaxConnectCode)));
    return 0;
}

LocalReaderConnectCodeListSynchro::LocalReaderConnectCodeListSynchro()
    : AuthentictedReq("RCLSC", kVersion)
{
}

int LocalReaderConnectCodeListSynchro::Request(const ClientIdentityBlock &identity)
{
    std::string list;
    // Read directly from the global list, so this works whether or not a provider is installed.
    GetLocalReaderConnectList().GetConnectCodeListText(list);
    AddBody(0xB000, identity.GetBytes());
    AddBody(0xB025, TextBytes(list));
    return Execute();
}
