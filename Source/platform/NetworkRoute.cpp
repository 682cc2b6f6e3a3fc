#include "platform/NetworkRoute.h"

#include <cstdio>
#include <cstring>

namespace Platform {

bool HasDefaultRoute(const std::string& routeTable)
{
    FILE* f = std::fopen(routeTable.c_str(), "re");
    if (!f)
        return false;
    char line[512];
    bool found = false;
    // The first line names the columns; the second column is the destination
    // as eight hexadecimal digits.
    bool header = true;
    while (!found && std::fgets(line, sizeof line, f)) {
        if (header) {
            header = false;
            continue;
        }
        char iface[64], destination[64];
        if (std::sscanf(line, "%63s %63s", iface, destination) == 2 && std::strcmp(destination, "00000000") == 0)
            found = true;
    }
    std::fclose(f);
    return found;
}

bool RecentDefaultRoute::Check(long long nowMs)
{
    const long long seen = m_seenAt.load(std::memory_order_relaxed);
    if (seen != LLONG_MIN && nowMs >= seen && nowMs - seen < m_keepMs)
        return true;
    if (!HasDefaultRoute(m_table))
        return false;
    m_seenAt.store(nowMs, std::memory_order_relaxed);
    return true;
}

} // namespace Platform
