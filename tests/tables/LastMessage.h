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
