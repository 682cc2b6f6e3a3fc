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
