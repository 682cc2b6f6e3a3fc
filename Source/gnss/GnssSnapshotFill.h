#pragma once

#include "features/GnssSnapshot.h"

class GNSS;

// Copies what the layers record of a position from the receiver state, under
// the state's lock. A simulated position is not told apart yet: mock stays
// false.
void FillSnapshot(GNSS& gnss, GnssSnapshot& out);
