#pragma once

#include <functional>

// Work that a worker thread hands back to the interface thread: the
// surface runs the queued tasks at the start of every full redraw, so they
// never overlap drawing or input.
// From any thread; asks for a redraw. False when the task could not be queued.
bool PostUiTask(std::function<void()> task);
// Interface thread: runs and drops the tasks queued so far; their count.
int RunUiTasks();
