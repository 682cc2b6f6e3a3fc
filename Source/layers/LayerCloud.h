#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"

// The ID texts of the vector layers whose records went up with a new cloud
// project; the project manager's upload fills it, the map's cloud
// preparation empties it. Used on one thread at a time.
Array<String>& UploadedLayerIds();

// True when id equals one of UploadedLayerIds(), letter case ignored.
bool IsUploadedLayer(const char* id);
