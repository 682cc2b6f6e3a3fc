#include "foundation/OrderedRuns.h"

#include <algorithm>
#include <system_error>
#include <utility>

OrderedRuns::OrderedRuns(int runCount, int slots, Make make)
    : m_runCount(std::max(runCount, 0)), m_slots(std::max(slots, 2)), m_make(std::move(make)),
      m_made(size_t(m_slots), -1)
{
}

OrderedRuns::~OrderedRuns()
{
    if (!m_helper.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_helper.join();
}

bool OrderedRuns::StartHelper()
{
    if (m_helper.joinable())
        return true;
    try {
        m_helper = std::thread([this] { HelperLoop(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

int OrderedRuns::Take(int r)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_made[size_t(r % m_slots)] == r)
            return r % m_slots;
        const bool free = m_next < m_runCount && m_next < m_done + m_slots;
        if (m_next <= r || (free && m_helper.joinable())) {
            // Nobody took run r yet, or the helper makes it: this thread
            // makes the first run nobody took.
            const int mine = m_next++;
            lock.unlock();
            m_make(mine, mine % m_slots, false);
            lock.lock();
            m_made[size_t(mine % m_slots)] = mine;
            continue;
        }
        m_changed.wait(lock);
    }
}

void OrderedRuns::Done(int r)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = r + 1;
    }
    m_changed.notify_all();
}

void OrderedRuns::HelperLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || m_next >= m_runCount || m_next < m_done + m_slots; });
        if (m_stop || m_next >= m_runCount)
            return;
        const int r = m_next++;
        lock.unlock();
        m_make(r, r % m_slots, true);
        lock.lock();
        m_made[size_t(r % m_slots)] = r;
        m_changed.notify_all();
    }
}
