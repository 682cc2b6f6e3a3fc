#pragma once

#include "features/GnssSnapshot.h"

class GNSS;

// Copies what the layers record of a position from the receiver state, under
// the state's lock. A simulated position is not told apart yet: mock stays
// false.
void FillSnapshot(GNSS& gnss, GnssSnapshot& out);

// The snapshot of one position refresh and, as the answer, the fix quality of
// the refresh before; the state then keeps this quality as the previous one.
// One hold of the lock for both, so the quality and the position agree.
int TakeRefreshSnapshot(GNSS& gnss, GnssSnapshot& out);
