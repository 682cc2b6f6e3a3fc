#pragma once

#include "foundation/Workers.h"
#include "foundation/UiTasks.h"

// Waits for every worker and runs the completions they handed back, again
// while those start further workers (a load followed by its cloud step).
inline void FinishWorkers()
{
    do
        Workers::JoinAll();
    while (RunUiTasks() > 0);
}
