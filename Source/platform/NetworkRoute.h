#pragma once

#include <string>

namespace Platform {

// True when the IPv4 routing table holds a default route (destination
// 0.0.0.0). The table is read from routeTable, normally "/proc/net/route";
// tests hand in a file of their own. Unreadable or malformed tables give false.
bool HasDefaultRoute(const std::string& routeTable = "/proc/net/route");

} // namespace Platform
