#include "foundation/BusyWorker.h"
#include "foundation/Workers.h"
#include "support/RecordingCore.h"
#include "foundation/UiTasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

// Until every body has returned and handed its completion back.
void WaitForBodies()
{
    while (Workers::Running() > 0)
        std::this_thread::yield();
}

// Runs UI tasks until one ran.
void RunNextUiTask()
{
    while (RunUiTasks() == 0)
        std::this_thread::yield();
}

class BusyWorkerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        Workers::JoinAll();
        RunUiTasks();
        ReleaseBusyFlag();
    }
    RecordingCore core;
};

TEST_F(BusyWorkerTest, FlagIsHeldFromStartUntilTheUiTaskWhichClearsItBeforeTheCompletion)
{
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    std::atomic<bool> busyInBody { false };
    bool busyInDone = true;
    int doneCalls = 0;
    bool okSeen = false;
    ASSERT_EQ(BusyWorker::Start(
                  "Working", 12,
                  [&] {
                      released.wait();
                      busyInBody = BusyFlagHeld();
                      return true;
                  },
                  [&](bool ok) {
                      ++doneCalls;
                      okSeen = ok;
                      busyInDone = BusyFlagHeld();
                  }),
        BusyWorker::Started);
    EXPECT_TRUE(BusyFlagHeld());
    EXPECT_EQ(core.Count("StartSyncProgress Working 1 12"), 1);
    go.set_value();
    WaitForBodies();
    // The body is over, its task not run yet: the map is still the worker's.
    EXPECT_TRUE(busyInBody.load());
    EXPECT_TRUE(BusyFlagHeld());
    EXPECT_EQ(doneCalls, 0);
    RunNextUiTask();
    EXPECT_EQ(doneCalls, 1);
    EXPECT_TRUE(okSeen);
    EXPECT_FALSE(busyInDone);
    EXPECT_FALSE(BusyFlagHeld());
}

TEST_F(BusyWorkerTest, SecondStartWhileHeldIsRefusedAndItsBodyNeverRuns)
{
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    std::atomic<int> bodies { 0 };
    ASSERT_EQ(
        BusyWorker::Start("First", 1, [&] { return released.wait(), ++bodies, true; }), BusyWorker::Started);
    bool refusedDone = false;
    EXPECT_EQ(BusyWorker::Start(
                  "Second", 1, [&] { return ++bodies, true; }, [&](bool) { refusedDone = true; }),
        BusyWorker::Busy);
    // Nor may a stoppable start take a held flag.
    BusyWorker::Progress stoppable;
    stoppable.text = "Third";
    stoppable.cancel = std::make_shared<std::atomic<bool>>(false);
    bool prepared = false;
    stoppable.prepare = [&] { prepared = true; };
    EXPECT_EQ(BusyWorker::Start(stoppable, [&] { return ++bodies, true; }), BusyWorker::Busy);
    EXPECT_FALSE(prepared);
    go.set_value();
    WaitForBodies();
    RunNextUiTask();
    EXPECT_EQ(bodies.load(), 1);
    EXPECT_FALSE(refusedDone);
    // Once the first completion ran the flag is free for the next one.
    ASSERT_EQ(BusyWorker::Start(stoppable, [&] { return ++bodies, true; }), BusyWorker::Started);
    EXPECT_TRUE(prepared);
    // The refused ask and this one.
    EXPECT_EQ(core.Count("StartStoppableProgress"), 2);
    RunNextUiTask();
    EXPECT_EQ(bodies.load(), 2);
    EXPECT_FALSE(BusyFlagHeld());
}

TEST_F(BusyWorkerTest, FlagClearsAfterABodyThatFailsThrowsOrIsMissing)
{
    const struct {
        const char* name;
        BusyWorker::Body body;
    } kCases[] = {
        { "answers false", [] { return false; } },
        { "throws an exception", []() -> bool { throw std::runtime_error("disk gone"); } },
        { "throws something else", []() -> bool { throw 7; } },
        { "is missing", nullptr },
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        int doneCalls = 0;
        bool okSeen = true;
        ASSERT_EQ(BusyWorker::Start("Failing", 1, c.body,
                      [&](bool ok) {
                          ++doneCalls;
                          okSeen = ok;
                      }),
            BusyWorker::Started);
        RunNextUiTask();
        EXPECT_EQ(doneCalls, 1);
        EXPECT_FALSE(okSeen);
        EXPECT_FALSE(BusyFlagHeld());
    }
}

TEST_F(BusyWorkerTest, FlagClearsInTheUiTaskWithoutACompletionAndEvenWhenItThrows)
{
    ASSERT_EQ(BusyWorker::Start("Quiet", 1, [] { return true; }), BusyWorker::Started);
    WaitForBodies();
    EXPECT_TRUE(BusyFlagHeld());
    RunNextUiTask();
    EXPECT_FALSE(BusyFlagHeld());

    ASSERT_EQ(BusyWorker::Start(
                  "Loud", 1, [] { return true; }, [](bool) { throw std::runtime_error("panel gone"); }),
        BusyWorker::Started);
    WaitForBodies();
    EXPECT_THROW(RunNextUiTask(), std::runtime_error);
    EXPECT_FALSE(BusyFlagHeld());
}

TEST_F(BusyWorkerTest, ACompletionMayStartTheNextWorker)
{
    bool secondDone = false;
    ASSERT_EQ(BusyWorker::Start(
                  "First", 1, [] { return true; },
                  [&](bool) {
                      EXPECT_EQ(BusyWorker::Start(
                                    "Second", 1, [] { return true; }, [&](bool) { secondDone = true; }),
                          BusyWorker::Started);
                  }),
        BusyWorker::Started);
    RunNextUiTask();
    EXPECT_TRUE(BusyFlagHeld()); // the second one's now
    RunNextUiTask();
    EXPECT_TRUE(secondDone);
    EXPECT_FALSE(BusyFlagHeld());
}

} // namespace

namespace {

TEST_F(BusyWorkerTest, NoThreadFreesTheFlagAtOnceAndRunsNeitherPart)
{
    bool ran = false;
    Workers::FailNextStarts(1);
    EXPECT_EQ(BusyWorker::Start(
                  "No thread", 1, [&] { return ran = true; }, [&](bool) { ran = true; }),
        BusyWorker::NotStarted);
    EXPECT_FALSE(BusyFlagHeld());
    EXPECT_EQ(RunUiTasks(), 0);
    EXPECT_FALSE(ran);
}

} // namespace
