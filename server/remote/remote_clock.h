#pragma once
// The clock of remote-reader sessions: the process clock the client and the owner compare their
// "last sent", "last received" and "last activity" times on, and the real length of the waits
// they make (the 30 s connect wait, the 5 s re-send steps, the 10 s liveness bound, the window
// timers). Every such time goes through the installed clock, so a test that installs a scaled
// clock runs a whole session in a fraction of the time while the code keeps its own numbers.
//
// Thread-safe; installing a clock while sessions are waiting is allowed (a wait already started
// keeps the length it was given).

#include <chrono>
#include <cstdint>
#include <memory>

class RemoteClock
{
public:
    virtual ~RemoteClock() = default;
    // Milliseconds since the clock began, as session times count them.
    virtual uint32_t NowMs() const = 0;
    // How long a wait of ms session milliseconds really lasts (at least 1 ms).
    virtual std::chrono::milliseconds RealDuration(uint32_t ms) const = 0;
};

// Session time is real time divided into factor: ScaledRemoteClock(100) makes 30000 ms last
// 300 ms while NowMs advances 100 ms per real millisecond. Factor 1 is the program's clock.
class ScaledRemoteClock : public RemoteClock
{
public:
    explicit ScaledRemoteClock(uint32_t factor = 1);
    uint32_t NowMs() const override;
    std::chrono::milliseconds RealDuration(uint32_t ms) const override;

private:
    uint32_t m_factor;
    std::chrono::steady_clock::time_point m_start;
};

// The installed clock (the real one unless a test installed another).
std::shared_ptr<const RemoteClock> GetRemoteClock();
// nullptr installs the real clock again.
void SetRemoteClock(std::shared_ptr<const RemoteClock> clock);
// Shorthands on the installed clock.
uint32_t RemoteNowMs();
std::chrono::milliseconds RemoteRealDuration(uint32_t ms);
