#pragma once
// The two requests about connect codes, authenticated (session ENC fields, session MAC trailer),
// each serving one exchange. The caller sets the credential (normally the global one).
//
// "RCCG" RemoteConnectCodeGen: fields 0xB000 identity, 0xB014 the local reader's name; the answer's
// 0x3015 is the new connect code (at least one byte, kept up to 199 characters; missing: 2). A
// request the server refused (or whose answer did not verify) leaves nobody signed in: the global
// credential's mode and the login state become 0, so the next operation signs in anew. A network
// failure (4) changes neither.
//
// "RCLSC" LocalReaderConnectCodeListSynchro: fields 0xB000 identity, 0xB025 the connect-code list
// text of the global LocalReaderConnectList; the server replaces this login's enabled codes.

#include "server/wire/client_identity.h"
#include "server/wire/security_variants.h"

#include <string>

class RemoteConnectCodeGen : public AuthentictedReq
{
public:
    RemoteConnectCodeGen();
    int Request(const ClientIdentityBlock &identity, const std::string &readerName);
    const std::string &GetConnectCode() const { return m_code; }

protected:
    int ParseAnswerFields() override;

private:
    std::string m_code;
};

class LocalReaderConnectCodeListSynchro : public AuthentictedReq
{
public:
    LocalReaderConnectCodeListSynchro();
    int Request(const ClientIdentityBlock &identity);
};
