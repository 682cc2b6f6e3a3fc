#pragma once

// The title and detail of the newest entry of the message list.
#include "foundation/LogWriter.h"

#include <mutex>
#include <string>

inline std::string LastMessage(bool detail = false)
{
    std::lock_guard<std::mutex> hold(GetLogLock());
    Array<LogBaseEntry*>& list = GetLogEntries();
    if (!list.GetCount())
        return "";
    const LogBaseEntry* last = list[list.GetCount() - 1];
    return (detail ? last->detail : last->title).GetText();
}

// The kind of the newest message entry (LogError ...), 0 when there is none.
inline int LastKind()
{
    std::lock_guard<std::mutex> hold(GetLogLock());
    Array<LogBaseEntry*>& list = GetLogEntries();
    if (!list.GetCount())
        return 0;
    const auto* last = dynamic_cast<const LogEntry*>(list[list.GetCount() - 1]);
    return last ? last->kind : 0;
}
