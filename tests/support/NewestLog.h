#pragma once

// What the message list holds, for tests that check what a refusal recorded.
#include "foundation/LogWriter.h"

#include <mutex>
#include <string>
#include <utility>

// The title and detail of the newest entry, "" when the list is empty.
inline std::pair<std::string, std::string> NewestLog()
{
    std::lock_guard<std::mutex> hold(GetLogLock());
    Array<LogBaseEntry*>& list = GetLogEntries();
    if (list.GetCount() == 0)
        return {};
    const LogBaseEntry* e = list[list.GetCount() - 1];
    return {e->title.GetText() ? e->title.GetText() : "", e->detail.GetText() ? e->detail.GetText() : ""};
}

// How many entries the list holds.
inline int LogCount()
{
    std::lock_guard<std::mutex> hold(GetLogLock());
    return GetLogEntries().GetCount();
}

// How many entries have exactly this title and detail.
inline int LogCount(const char* title, const char* detail)
{
    std::lock_guard<std::mutex> hold(GetLogLock());
    int n = 0;
    for (LogBaseEntry* entry : GetLogEntries())
        n += entry->title == title && entry->detail == detail ? 1 : 0;
    return n;
}

// The messages from entry start on, "title|detail" each, one a line.
inline std::string MessagesSince(int start)
{
    std::lock_guard<std::mutex> hold(GetLogLock());
    std::string out;
    Array<LogBaseEntry*>& list = GetLogEntries();
    for (int i = start; i < list.GetCount(); ++i)
        out += std::string(list[i]->title.GetText() ? list[i]->title.GetText() : "") + "|"
            + (list[i]->detail.GetText() ? list[i]->detail.GetText() : "") + "\n";
    return out;
}
