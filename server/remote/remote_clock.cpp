/*
 * Holds one clock for the whole process behind a mutex and derives session time from the steady
 * clock. Callers receive a shared_ptr, so a clock that is replaced during a call lives until its
 * last user lets go.
 */
#include "server/remote/remote_clock.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex g_clockMutex;

// Call with g_clockMutex held: the reference gives direct access to the shared pointer.
std::shared_ptr<const RemoteClock> &InstalledClock()
{
    static std::shared_ptr<const RemoteClock> clock = std::make_shared<ScaledRemoteClock>(1);
    return clock;
}

} // namespace

// Factor 0 becomes 1, since RealDuration divides by it.
ScaledRemoteClock::ScaledRemoteClock(uint32_t factor)
    : m_factor(std::max<uint32_t>(factor, 1)), m_start(std::chrono::steady_clock::now())
{
}

uint32_t ScaledRemoteClock::NowMs() const
{
    // Microseconds keep the fraction until after scaling: 2500 us at factor 100 give 250 ms, not
    // 200.
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - m_start);
    // Wraps like a 32-bit millisecond tick; callers compare differences.
    return uint32_t(uint64_t(elapsed.count()) * m_factor / 1000);
}

std::chrono::milliseconds ScaledRemoteClock::RealDuration(uint32_t ms) const
{
    return std::chrono::milliseconds(std::max<uint64_t>(uint64_t(ms) / m_factor, 1));
}

std::shared_ptr<const RemoteClock> GetRemoteClock()
{
    std::lock_guard lock(g_clockMutex);
    return InstalledClock();
}

void SetRemoteClock(std::shared_ptr<const RemoteClock> clock)
{
    std::lock_guard lock(g_clockMutex);
    InstalledClock() = clock ? std::move(clock) : std::make_shared<ScaledRemoteClock>(1);
}

uint32_t RemoteNowMs()
{
    return GetRemoteClock()->NowMs();
}

std::chrono::milliseconds RemoteRealDuration(uint32_t ms)
{
    return GetRemoteClock()->RealDuration(ms);
}
