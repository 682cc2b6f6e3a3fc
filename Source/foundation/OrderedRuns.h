// Runs of work made on a helper thread and the caller's, and used by the
// caller in order: a load reads runs of rows while it adds the ones read,
// a whole-table pass measures runs of rows while it writes the ones
// measured. Each run is made once, into one of a few slots (run % slots),
// at most that many runs ahead of the one in use; the caller makes a run
// itself when nobody took it yet, or the next one while the helper still
// makes the run it waits for.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class OrderedRuns {
public:
    // make(run, slot, onHelper) fills the slot with the run; it must not
    // throw, and on the helper touch only what the caller does not while
    // runs are taken. Slots: at least 2.
    using Make = std::function<void(int run, int slot, bool onHelper)>;
    OrderedRuns(int runCount, int slots, Make make);
    // Stops the helper after the run it makes, and waits for it.
    ~OrderedRuns();
    OrderedRuns(const OrderedRuns&) = delete;
    OrderedRuns& operator=(const OrderedRuns&) = delete;

    int RunCount() const { return m_runCount; }
    // False when no thread was to be had: the caller then makes every run.
    bool StartHelper();
    // The slot holding run r once it is made. Runs are taken in order, each
    // once, and Done(r) before run r + 1 is taken.
    int Take(int r);
    // The caller is done with run r: its slot may take another run.
    void Done(int r);

private:
    void HelperLoop();

    const int m_runCount, m_slots;
    const Make m_make;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_made; // the run each slot holds made, -1 none
    int m_next = 0; // the first run nobody took
    int m_done = 0; // the runs the caller is done with, all before this one
    bool m_stop = false;
    std::thread m_helper;
};
