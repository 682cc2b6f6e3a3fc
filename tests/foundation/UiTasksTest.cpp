#include "foundation/UiTasks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// What a drain did, in order: "t" + name for a task, "r" + kind for a request.
struct DrainLog {
    std::vector<std::string> steps;
    std::function<void()> Task(const char* name)
    {
        return [this, name] { steps.push_back(std::string("t") + name); };
    }
    HandBackQueue::RequestRule Rule(std::function<bool(const AppRequest&)> answer, int limit = 10,
        std::function<bool(const AppRequest&)> waits = nullptr)
    {
        HandBackQueue::RequestRule rule;
        rule.handle = [this, answer](const AppRequest& r) {
            steps.push_back("r" + std::to_string(r.kind));
            return answer(r);
        };
        rule.maxFailedDrains = limit;
        rule.waits = std::move(waits);
        return rule;
    }
};

} // namespace

TEST(HandBackQueue, TasksRunOldestFirstThenRequestsNewestFirst)
{
    HandBackQueue q;
    DrainLog trace;
    q.PostRequest(1, 10);
    q.PostTask(trace.Task("A"));
    q.PostRequest(2, 2.5);
    q.PostTask(trace.Task("B"));
    q.PostRequest(3, "three");
    auto rule = trace.Rule([](const AppRequest& r) {
        if (r.kind == 1) {
            EXPECT_EQ(r.argument.GetInt(), 10);
        }
        if (r.kind == 2) {
            EXPECT_EQ(r.argument.type, ValueReal);
            EXPECT_DOUBLE_EQ(r.argument.GetReal(), 2.5);
        }
        if (r.kind == 3) {
            EXPECT_STREQ(r.argument.GetText(), "three");
        }
        return r.kind != 2; // the real one answers "not yet"
    });
    rule.afterTasks = [&trace] { trace.steps.push_back("between"); };
    EXPECT_EQ(q.Drain(&rule), 4);
    EXPECT_EQ(trace.steps, (std::vector<std::string> {"tA", "tB", "between", "r3", "r2", "r1"}));
    EXPECT_EQ(q.CountRequests(), 1);
    EXPECT_EQ(q.CountTasks(), 0);

    // A drain without a rule (the shell waiting on a worker) runs tasks only.
    trace.steps.clear();
    q.PostTask(trace.Task("C"));
    EXPECT_EQ(q.Drain(nullptr), 1);
    EXPECT_EQ(trace.steps, (std::vector<std::string> {"tC"}));
    EXPECT_EQ(q.CountRequests(), 1);

    trace.steps.clear();
    auto all = trace.Rule([](const AppRequest&) { return true; });
    EXPECT_EQ(q.Drain(&all), 1);
    EXPECT_EQ(trace.steps, (std::vector<std::string> {"r2"}));
    EXPECT_EQ(q.CountRequests(), 0);
}

TEST(HandBackQueue, AFailingRequestStaysUntilItsLimitUnlessItWaits)
{
    HandBackQueue q;
    DrainLog trace;
    q.PostRequest(3, 0); // fails for ever
    q.PostRequest(4, 0); // fails for ever, but waits for something
    auto rule = trace.Rule([](const AppRequest&) { return false; }, 3,
        [](const AppRequest& r) { return r.kind == 4; });
    for (int drain = 0; drain < 5; ++drain) {
        q.Drain(&rule);
        // Drains without a rule count no failure.
        q.Drain(nullptr);
    }
    EXPECT_EQ(std::count(trace.steps.begin(), trace.steps.end(), "r3"), 3);
    EXPECT_EQ(std::count(trace.steps.begin(), trace.steps.end(), "r4"), 5);
    EXPECT_EQ(q.CountRequests(), 1);

    // A kept request stays older than one posted while it failed.
    HandBackQueue kept;
    DrainLog order;
    kept.PostRequest(1, 0);
    auto reposting = order.Rule([&kept](const AppRequest& r) {
        if (r.kind == 1 && r.failedDrains == 0)
            kept.PostRequest(5, 0);
        return r.kind == 5 || r.failedDrains > 0;
    });
    kept.Drain(&reposting);
    kept.Drain(&reposting);
    EXPECT_EQ(order.steps, (std::vector<std::string> {"r1", "r5", "r1"}));
    EXPECT_EQ(kept.CountRequests(), 0);
}

TEST(HandBackQueue, EntriesPostedDuringADrainWaitForTheNext)
{
    HandBackQueue q;
    DrainLog trace;
    q.PostTask([&] {
        trace.steps.push_back("tfirst");
        q.PostTask(trace.Task("later"));
        q.PostRequest(7, "later");
    });
    q.PostRequest(1, 0);
    auto rule = trace.Rule([&](const AppRequest& r) {
        if (r.kind == 1) {
            q.PostTask(trace.Task("fromRequest"));
            // The shell waiting inside a handler runs what was posted since.
            EXPECT_EQ(q.Drain(nullptr), 2);
        }
        return true;
    });
    EXPECT_EQ(q.Drain(&rule), 2);
    EXPECT_EQ(trace.steps, (std::vector<std::string> {"tfirst", "r1", "tlater", "tfromRequest"}));
    EXPECT_EQ(q.CountRequests(), 1);
    trace.steps.clear();
    EXPECT_EQ(q.Drain(&rule), 1);
    EXPECT_EQ(trace.steps, (std::vector<std::string> {"r7"}));
}

TEST(HandBackQueue, PostsFromManyThreadsDuringDrainsArriveOnceInTheirOrder)
{
    HandBackQueue q;
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<int> lastTask(kThreads, -1);
    std::vector<int> requests(kThreads, 0);
    bool ordered = true;
    int tasks = 0;
    HandBackQueue::RequestRule rule;
    rule.handle = [&](const AppRequest& r) {
        ++requests[r.kind - 1];
        return true;
    };
    std::atomic<int> running {kThreads};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                q.PostTask([&, t, i] {
                    ordered = ordered && lastTask[t] == i - 1;
                    lastTask[t] = i;
                    ++tasks;
                });
                q.PostRequest(t + 1, i);
            }
            --running;
        });
    while (running.load() > 0) {
        q.Drain(&rule);
        std::this_thread::yield();
    }
    for (auto& w : workers)
        w.join();
    q.Drain(&rule);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(tasks, kThreads * kEach);
    EXPECT_EQ(requests, std::vector<int>(kThreads, kEach));
    EXPECT_EQ(q.CountRequests() + q.CountTasks(), 0);
}
