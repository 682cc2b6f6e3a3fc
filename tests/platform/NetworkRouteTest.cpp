#include "platform/NetworkRoute.h"
#include "support/LocalHttpServer.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

const char* kHeader = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(NetworkRoute, DefaultRouteFoundOnlyForZeroDestination)
{
    struct Case {
        const char* rows;
        bool expected;
    } cases[] = {
        { "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", true },
        { "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
          "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n",
            true },
        { "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n", false },
        { "", false },
        { "garbage\n", false },
    };
    TestSupport::TempFolder dir;
    std::string table = dir.Slash() + "route";
    for (const Case& c : cases) {
        std::ofstream(table) << kHeader << c.rows;
        EXPECT_EQ(Platform::HasDefaultRoute(table), c.expected) << c.rows;
    }
    // A header row alone never counts, even if it happened to read like a route.
    std::ofstream(table) << "eth0\t00000000\n";
    EXPECT_FALSE(Platform::HasDefaultRoute(table));
    EXPECT_FALSE(Platform::HasDefaultRoute(dir.Slash() + "missing"));
}

TEST(NetworkRoute, RecentRouteStandsBrieflyAndItsReturnIsSeenAtOnce)
{
    TestSupport::TempFolder dir;
    const std::string table = dir.Slash() + "route";
    const std::string withRoute = std::string(kHeader) + "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
    std::ofstream(table) << withRoute;
    Platform::RecentDefaultRoute route(table, 100);
    EXPECT_TRUE(route.Check(1000));
    std::ofstream(table) << kHeader;
    EXPECT_TRUE(route.Check(1099)); // still within the time it stands
    EXPECT_FALSE(route.Check(1100));
    EXPECT_FALSE(route.Check(1101)); // a missing route is never kept
    std::ofstream(table) << withRoute;
    EXPECT_TRUE(route.Check(1102));
    std::ofstream(table) << kHeader;
    // A clock read earlier on another thread does not stretch the time.
    EXPECT_FALSE(route.Check(900));
}

} // namespace
