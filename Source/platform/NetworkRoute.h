#pragma once

#include <atomic>
#include <climits>
#include <string>
#include <utility>

namespace Platform {

// True when the IPv4 routing table holds a default route (destination
// 0.0.0.0). The table is read from routeTable, normally "/proc/net/route";
// tests hand in a file of their own. Unreadable or malformed tables give false.
bool HasDefaultRoute(const std::string& routeTable = "/proc/net/route");

// HasDefaultRoute for callers that ask hundreds of times a second (a share's
// requests): a route found less than keepMs ago still stands. A missing one
// is looked for again on every call, so a network that comes back is seen
// at once.
class RecentDefaultRoute {
public:
    explicit RecentDefaultRoute(std::string routeTable = "/proc/net/route", long long keepMs = 100)
        : m_table(std::move(routeTable)), m_keepMs(keepMs)
    {
    }
    bool Check(long long nowMs);

private:
    std::string m_table;
    long long m_keepMs;
    std::atomic<long long> m_seenAt { LLONG_MIN };
};

} // namespace Platform
