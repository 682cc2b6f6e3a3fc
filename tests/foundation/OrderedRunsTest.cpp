#include "foundation/OrderedRuns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

// Every run made once, into the slot Take gives, and never into a slot the
// caller still uses; with a helper and without, few runs and many, two
// slots and more.
TEST(OrderedRuns, EachRunMadeOnceAndTakenInOrder)
{
    struct Case {
        int runs, slots;
        bool helper;
    } const cases[] = {{0, 3, true}, {1, 3, true}, {5, 2, false}, {2000, 2, true}, {2000, 4, true}, {777, 3, false}};
    for (const Case& c : cases) {
        std::vector<std::atomic<int>> madeTimes(size_t(c.runs));
        std::vector<int> slotRun(size_t(c.slots), -1);
        std::atomic<int> inUse{-1}; // the slot the caller reads, -1 none
        std::atomic<int> clashes{0}, onHelper{0};
        OrderedRuns runs(c.runs, c.slots, [&](int r, int slot, bool helper) {
            if (slot == inUse.load())
                ++clashes;
            ++madeTimes[size_t(r)];
            slotRun[size_t(slot)] = r;
            onHelper += helper ? 1 : 0;
        });
        if (c.helper) {
            ASSERT_TRUE(runs.StartHelper());
        }
        for (int r = 0; r < runs.RunCount(); ++r) {
            const int slot = runs.Take(r);
            inUse = slot;
            EXPECT_EQ(slot, r % c.slots);
            EXPECT_EQ(slotRun[size_t(slot)], r) << c.runs << " runs, run " << r;
            inUse = -1;
            runs.Done(r);
        }
        EXPECT_EQ(clashes.load(), 0) << c.runs << " runs";
        for (int r = 0; r < c.runs; ++r)
            EXPECT_EQ(madeTimes[size_t(r)].load(), 1) << c.runs << " runs, run " << r;
        if (!c.helper) {
            EXPECT_EQ(onHelper.load(), 0);
        }
    }
}

// A caller that stops early (a failed run) leaves the helper stopped, not
// waiting for runs nobody takes.
TEST(OrderedRuns, StoppingEarlyEndsTheHelper)
{
    std::atomic<int> made{0};
    {
        OrderedRuns runs(100000, 3, [&](int, int, bool) { ++made; });
        ASSERT_TRUE(runs.StartHelper());
        runs.Take(0);
        runs.Done(0);
    }
    EXPECT_LE(made.load(), 4); // the run taken and at most the three slots ahead
}
