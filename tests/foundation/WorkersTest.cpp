#include "foundation/Workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

TEST(Workers, ExitJoinWaitsForEveryRunningBodyAndTheOnesTheyStart)
{
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    std::atomic<int> finished { 0 };
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Workers::Start([&] {
            released.wait();
            // A body that starts another one at the end: the join waits for that too.
            Workers::Start([&] { ++finished; });
            ++finished;
        }));
    }
    EXPECT_EQ(Workers::Running(), 3);
    go.set_value();
    Workers::JoinAll();
    EXPECT_EQ(finished.load(), 6);
    EXPECT_EQ(Workers::Running(), 0);
}

TEST(Workers, ThrowingBodyEndsOnlyItsThreadAndIsLetGo)
{
    ASSERT_TRUE(Workers::Start([] { throw std::runtime_error("lost"); }));
    ASSERT_TRUE(Workers::Start([] { throw 3; }));
    EXPECT_FALSE(Workers::Start(nullptr));
    Workers::JoinAll();
    std::atomic<bool> ran { false };
    ASSERT_TRUE(Workers::Start([&] { ran = true; }));
    Workers::JoinAll();
    EXPECT_TRUE(ran.load());
}

} // namespace
