#pragma once

// Shared by the readers of project file blocks.
#include "foundation/String.h"

// True when the line, after codes up to 32, starts with "End" in any case.
bool StartsWithEnd(const String& line);
