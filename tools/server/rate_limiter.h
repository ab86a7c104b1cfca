#pragma once
// Counts events per key over a sliding window, to limit how often one e-mail address (or account
// name), one client identity or one peer address may ask for something. Thread-safe; the state
// lives in memory and starts empty with the process.

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

// Events allowed per window for each kind of key; 0 means no limit.
struct RateLimit
{
    int perTarget = 0;   // the e-mail address or account name asked about
    int perIdentity = 0; // the client identity record
    int perPeer = 0;     // the peer's address
};

// Who asks about what: the keys of one event.
struct RateKeys
{
    std::string target;
    std::string identity;
    std::string peer;
};

class RateLimiter
{
public:
    explicit RateLimiter(int64_t windowSeconds = 3600) : m_window(windowSeconds) {}
    void SetWindow(int64_t seconds);
    // true when every key of group is below its limit at now (nothing is counted).
    bool Allowed(const std::string &group, const RateLimit &limit, const RateKeys &keys,
                 int64_t now);
    // Counts one event for every key of group.
    void Count(const std::string &group, const RateKeys &keys, int64_t now);
    // Allowed, and then counted.
    bool Take(const std::string &group, const RateLimit &limit, const RateKeys &keys, int64_t now);

private:
    bool AllowedLocked(const std::string &group, const RateLimit &limit, const RateKeys &keys,
                       int64_t now);
    void CountLocked(const std::string &group, const RateKeys &keys, int64_t now);
    int Events(const std::string &key, int64_t now);
    void Add(const std::string &key, int64_t now);

    std::mutex m_mutex;
    int64_t m_window;
    std::map<std::string, std::deque<int64_t>> m_events;
};
