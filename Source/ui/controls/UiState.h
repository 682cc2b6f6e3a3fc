#pragma once

#include "foundation/Core.h"

#include <atomic>
#include <cstdint>

class Panel;
class String;

// State of the application shell that the controls read. The shell keeps
// them current; tests set them directly. Worker threads read and write the
// busy flags (the map's own busy flag is Core's), so they are atomic.
// Set while a sync or open worker runs.
std::atomic<uint8_t>& SyncBusy();
// 1 while the main window is not minimised; panels draw only then. Main
// thread only.
int& WindowVisible();

// The open project's folder, asked of the application.
inline bool GetProjectFolder(String& out)
{
    return GetCoreHost().GetProjectFolder(out);
}
