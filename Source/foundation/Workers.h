#pragma once

#include <cstdint>
#include <functional>

// The one list of the program's worker threads. Each body runs on a
// joinable thread of its own; the program's exit waits for all of them
// (JoinWorkers), so none is still running while the objects it uses go.
namespace Workers {

// Runs body on a new thread; false when the thread could not start. A body
// that throws is logged and ends its thread, never the program.
// With id, the thread's number for Join goes there.
bool Start(std::function<void()> body, uint64_t* id = nullptr);

// Waits for the thread of that number unless another join has it already.
void Join(uint64_t id);

// Waits for every body started so far. Called at exit, from the thread that
// started none of them (a body joining itself would never return).
void JoinAll();

// Bodies still running (tests).
int Running();

// Fault seam for tests: the next count starts fail as a system out of
// threads would.
void FailNextStarts(int count);

} // namespace Workers
