#include "foundation/Core.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

TEST(RequestQueue, DrainsNewestFirstAndKeepsFailures)
{
    RequestQueue q;
    q.Post(1, 10);
    q.Post(2, 2.5);
    q.Post(3, "three");
    std::vector<int> seen;
    int removed = q.Drain([&](const AppRequest& r) {
        seen.push_back(r.kind);
        if (r.kind == 2) {
            EXPECT_EQ(r.argument.type, ValueReal);
        }
        if (r.kind == 3) {
            EXPECT_STREQ(r.argument.GetText(), "three");
        }
        return r.kind != 2; // the real one fails
    });
    EXPECT_EQ(seen, (std::vector<int> {3, 2, 1}));
    EXPECT_EQ(removed, 2);
    ASSERT_EQ(q.Count(), 1);
    seen.clear();
    q.Drain([&](const AppRequest& r) { return seen.push_back(r.kind), true; });
    EXPECT_EQ(seen, (std::vector<int> {2}));
    EXPECT_EQ(q.Count(), 0);
}

TEST(RequestQueue, PostsDuringDrainWaitForTheNextOne)
{
    RequestQueue q;
    q.Post(1, 0);
    int handled = 0;
    q.Drain([&](const AppRequest&) {
        ++handled;
        q.Post(5, "later");
        return true;
    });
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(q.Count(), 1);
}

TEST(RequestQueue, PostsFromManyThreadsAllArrive)
{
    RequestQueue q;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&q, t] {
            for (int i = 0; i < 500; ++i)
                q.Post(t + 1, i);
        });
    int handled = 0;
    while (handled < 2000) {
        handled += q.Drain([](const AppRequest&) { return true; });
        std::this_thread::yield();
    }
    for (auto& w : workers)
        w.join();
    handled += q.Drain([](const AppRequest&) { return true; });
    EXPECT_EQ(handled, 2000);
}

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
    ASSERT_FALSE(UiBusy.load());
    EXPECT_TRUE(c.StartSyncProgress("Open", 1, 38));
    EXPECT_FALSE(c.StartSyncProgress("Open", 1, 38));
    UiBusy = false;
}
