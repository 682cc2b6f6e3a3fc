#include "foundation/Core.h"

#include <gtest/gtest.h>

TEST(Core, NullCoreAnswersNotAvailable)
{
    SetCore(nullptr, nullptr);
    Core& c = GetCore();
    EXPECT_FALSE(c.Invoke(4, 0, 0, nullptr));
    EXPECT_FALSE(c.SetTool(3));
    EXPECT_EQ(c.GetActiveTool(), 0);
    EXPECT_TRUE(c.ScheduleRedraw());
    String folder("x");
    EXPECT_FALSE(GetCoreHost().GetProjectFolder(folder));
    EXPECT_TRUE(folder.IsEmpty());
    // The busy flag is a test-and-set even without the application.
    ASSERT_FALSE(BusyFlagHeld());
    EXPECT_TRUE(c.StartSyncProgress("Open", 1, 38));
    EXPECT_FALSE(c.StartSyncProgress("Open", 1, 38));
    ReleaseBusyFlag();
}

// Every take of the busy flag is a hold of its own: a ticket names one hold,
// never the next, and a failed take or a spare release changes nothing.
TEST(Core, BusyFlagTicketsNameOneHoldEach)
{
    ASSERT_FALSE(BusyFlagHeld());
    uint64_t first = 0;
    ASSERT_TRUE(TakeBusyFlag(first));
    EXPECT_NE(first, 0u);
    EXPECT_TRUE(BusyFlagHeldFor(first));
    uint64_t refused = 7;
    EXPECT_FALSE(TakeBusyFlag(refused));
    EXPECT_EQ(refused, 0u);
    EXPECT_TRUE(BusyFlagHeldFor(first));
    ReleaseBusyFlag();
    ReleaseBusyFlag();
    EXPECT_FALSE(BusyFlagHeldFor(first));
    uint64_t second = 0;
    ASSERT_TRUE(TakeBusyFlag(second));
    EXPECT_NE(second, first);
    EXPECT_FALSE(BusyFlagHeldFor(first));
    EXPECT_TRUE(BusyFlagHeldFor(second));
    EXPECT_FALSE(BusyFlagHeldFor(0));
    ReleaseBusyFlag();
    EXPECT_FALSE(BusyFlagHeld());
}
