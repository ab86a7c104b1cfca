#pragma once
// Fakes of the owner-side tests: a session clock the test steps by hand, and an owner sender that
// records every answer as one line "<code> <session id> <key> <result> <data hex>" ("RRSPOP" and
// "RRQS" as "<code> <session id> <connect code>"). Thread-safe.

#include "server/remote/remote_clock.h"
#include "server/remote/remote_reader_owner.h"
#include "util/hex.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

class SteppedClock : public RemoteClock
{
public:
    uint32_t NowMs() const override { return now.load(); }
    std::chrono::milliseconds RealDuration(uint32_t ms) const override
    {
        return std::chrono::milliseconds(ms);
    }
    std::atomic<uint32_t> now{100000};
};

struct RecordingOwnerSender : RemoteOwnerSender
{
    int SendConnectAnswer(const RemoteRequestBlock &r, uint8_t result) override
    {
        return Record("RRCREQAS " + r.sessionId + " " + r.syncKey + " " + std::to_string(result));
    }
    int SendResetAnswer(const RemoteRequestBlock &s, const std::string &key, uint8_t result,
                        std::span<const uint8_t> atr) override
    {
        return Record("RRCRSTAS " + s.sessionId + " " + key + " " + std::to_string(result) + " " +
                      ToHex(atr));
    }
    int SendApduAnswer(const RemoteRequestBlock &s, const std::string &key, uint8_t result,
                       std::span<const uint8_t> response) override
    {
        return Record("RRASA " + s.sessionId + " " + key + " " + std::to_string(result) + " " +
                      ToHex(response));
    }
    int SendKeepAlive(const std::string &sessionId, const std::string &code) override
    {
        return Record("RRSPOP " + sessionId + " " + code);
    }
    int SendStop(const std::string &sessionId, const std::string &code) override
    {
        return Record("RRQS " + sessionId + " " + code);
    }
    int Record(const std::string &line)
    {
        std::lock_guard lock(mutex);
        sent.push_back(line);
        return 0;
    }
    std::vector<std::string> Sent()
    {
        std::lock_guard lock(mutex);
        return sent;
    }

    std::mutex mutex;
    std::vector<std::string> sent;
};

} // namespace testing_support
