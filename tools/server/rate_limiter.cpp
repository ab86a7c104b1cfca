/*
 * Keeps a queue of event times per key and answers whether another event still fits in the window.
 * The public methods take m_mutex and call the private ones, which expect it held: the mutex is
 * not recursive. Expired times are dropped when a key is looked up or when the map is pruned.
 */
#include "tools/server/rate_limiter.h"

namespace {

// Above this many keys the ones without a recent event are dropped, so the map stays small.
constexpr size_t kPruneAbove = 100000;

} // namespace

void RateLimiter::SetWindow(int64_t seconds)
{
    std::lock_guard lock(m_mutex);
    m_window = seconds;
}

int RateLimiter::Events(const std::string &key, int64_t now)
{
    const auto it = m_events.find(key);
    if (it == m_events.end())
        return 0;
    std::deque<int64_t> &times = it->second;
    // With a window of 3600 and now at 10000, an event at 6400 is dropped and one at 6401 still
    // counts. Only the front is tested, which relies on times being added in rising order.
    while (!times.empty() && times.front() <= now - m_window)
        times.pop_front();
    if (times.empty()) {
        m_events.erase(it);
        return 0;
    }
    return int(times.size());
}

void RateLimiter::Add(const std::string &key, int64_t now)
{
    if (m_events.size() > kPruneAbove) {
        for (auto it = m_events.begin(); it != m_events.end();)
            it = !it->second.empty() && it->second.back() > now - m_window ? std::next(it)
                                                                           : m_events.erase(it);
    }
    m_events[key].push_back(now);
}

bool RateLimiter::AllowedLocked(const std::string &group, const RateLimit &limit,
                                const RateKeys &keys, int64_t now)
{
    // A limit of 3 lets the third event through (2 < 3) and refuses the fourth (3 < 3). An empty
    // key or a limit of 0 or less passes.
    const auto within = [&](const char *kind, const std::string &key, int max) {
        return max <= 0 || key.empty() || Events(group + kind + key, now) < max;
    };
    return within("/t/", keys.target, limit.perTarget) &&
           within("/i/", keys.identity, limit.perIdentity) &&
           within("/p/", keys.peer, limit.perPeer);
}

void RateLimiter::CountLocked(const std::string &group, const RateKeys &keys, int64_t now)
{
    if (!keys.target.empty())
        Add(group + "/t/" + keys.target, now);
    if (!keys.identity.empty())
        Add(group + "/i/" + keys.identity, now);
    if (!keys.peer.empty())
        Add(group + "/p/" + keys.peer, now);
}

bool RateLimiter::Allowed(const std::string &group, const RateLimit &limit, const RateKeys &keys,
                          int64_t now)
{
    std::lock_guard lock(m_mutex);
    return AllowedLocked(group, limit, keys, now);
}

void RateLimiter::Count(const std::string &group, const RateKeys &keys, int64_t now)
{
    std::lock_guard lock(m_mutex);
    CountLocked(group, keys, now);
}

// Check and count share one lock, so two threads cannot both take the last place. A refused
// attempt is not counted.
bool RateLimiter::Take(const std::string &group, const RateLimit &limit, const RateKeys &keys,
                       int64_t now)
{
    std::lock_guard lock(m_mutex);
    if (!AllowedLocked(group, limit, keys, now))
        return false;
    CountLocked(group, keys, now);
    return true;
}
