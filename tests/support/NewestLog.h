#pragma once

// The title and detail of the newest entry of the message list, "" when the
// list is empty; for tests that check what a refusal recorded.
#include "foundation/LogWriter.h"

#include <mutex>
#include <string>
#include <utility>

inline std::pair<std::string, std::string> NewestLog()
{
    std::lock_guard<std::mutex> hold(GetLogLock());
    Array<LogBaseEntry*>& list = GetLogEntries();
    if (list.GetCount() == 0)
        return {};
    const LogBaseEntry* e = list[list.GetCount() - 1];
    return {e->title.GetText() ? e->title.GetText() : "", e->detail.GetText() ? e->detail.GetText() : ""};
}
