#pragma once
// The owner's answers as the reader server expects them: "RRCREQAS", "RRCRSTAS", "RRASA",
// "RRSPOP" and "RRQS" on the reader channel (remote_reader_messages.h), with the program's
// identity block where the message carries one. A failed send is only traced ("... send failed,
// code N"); the owner does not retry. Any thread.

#include "server/remote/remote_reader_owner.h"

class UdpRemoteOwnerSender : public RemoteOwnerSender
{
public:
    int SendConnectAnswer(const RemoteRequestBlock &request, uint8_t result) override;
    int SendResetAnswer(const RemoteRequestBlock &session, const std::string &key, uint8_t result,
                        std::span<const uint8_t> atr) override;
    int SendApduAnswer(const RemoteRequestBlock &session, const std::string &key, uint8_t result,
                       std::span<const uint8_t> response) override;
    int SendKeepAlive(const std::string &sessionId, const std::string &connectCode) override;
    int SendStop(const std::string &sessionId, const std::string &connectCode) override;
};
