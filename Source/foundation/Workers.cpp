#include "foundation/Workers.h"

#include "foundation/LogWriter.h"

#include <atomic>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace Workers {

namespace {

struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
    uint64_t id = 0;
};

std::mutex g_lock;
// Never destroyed: a thread still running when static objects go (a test
// program without an exit join) must not end the process in std::terminate.
std::list<Worker>& g_workers = *new std::list<Worker>;
uint64_t g_lastId = 0;
int g_failStarts = 0;

// When static objects go (a program that never called JoinAll, such as a
// test): threads whose body returned are joined, the rest let go as they are.
struct LastJoin {
    ~LastJoin()
    {
        std::list<Worker> left;
        {
            std::lock_guard<std::mutex> hold(g_lock);
            left.swap(g_workers);
        }
        for (Worker& w : left) {
            if (w.ended->load())
                w.thread.join();
            else
                w.thread.detach();
        }
    }
} g_lastJoin;

// Lets go of the threads whose bodies have returned; under g_lock.
void JoinEnded(std::list<Worker>& into)
{
    for (auto it = g_workers.begin(); it != g_workers.end();) {
        auto next = std::next(it);
        if (it->ended->load())
            into.splice(into.end(), g_workers, it);
        it = next;
    }
}

void RunBody(const std::function<void()>& body, const std::shared_ptr<std::atomic<bool>>& ended)
{
    try {
        body();
    } catch (const std::exception& e) {
        LogMessage(LogError, "A background task failed!", e.what());
    } catch (...) {
        LogMessage(LogError, "A background task failed!", nullptr);
    }
    ended->store(true);
}

} // namespace

bool Start(std::function<void()> body, uint64_t* id)
{
    if (!body)
        return false;
    std::list<Worker> finished;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    bool started = false;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        JoinEnded(finished);
        // The entry first: a thread that exists is never left unowned.
        bool listed = false;
        if (g_failStarts > 0) {
            --g_failStarts;
        } else {
            try {
                g_workers.push_back({ std::thread(), ended, g_lastId + 1 });
                listed = true;
            } catch (const std::bad_alloc&) {
            }
        }
        if (listed) {
            try {
                g_workers.back().thread = std::thread(RunBody, std::move(body), ended);
                started = true;
                ++g_lastId;
                if (id)
                    *id = g_lastId;
            } catch (const std::system_error&) {
                g_workers.pop_back();
            } catch (const std::bad_alloc&) {
                g_workers.pop_back();
            }
        }
    }
    for (Worker& w : finished)
        w.thread.join();
    return started;
}

void Join(uint64_t id)
{
    std::list<Worker> mine;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        for (auto it = g_workers.begin(); it != g_workers.end(); ++it) {
            if (it->id == id) {
                mine.splice(mine.end(), g_workers, it);
                break;
            }
        }
    }
    for (Worker& w : mine)
        w.thread.join();
}

void JoinAll()
{
    // Bodies may start further workers while the first ones are joined.
    for (;;) {
        std::list<Worker> running;
        {
            std::lock_guard<std::mutex> hold(g_lock);
            running.swap(g_workers);
        }
        if (running.empty())
            return;
        for (Worker& w : running)
            if (w.thread.joinable())
                w.thread.join();
    }
}

int Running()
{
    std::lock_guard<std::mutex> hold(g_lock);
    int count = 0;
    for (const Worker& w : g_workers)
        count += w.ended->load() ? 0 : 1;
    return count;
}

} // namespace Workers

namespace Workers {

void FailNextStarts(int count)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_failStarts = count;
}

} // namespace Workers
