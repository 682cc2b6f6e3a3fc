#pragma once

// Gives the feature model (which cannot include this subsystem) its way to
// Grid: fills the hooks of features/GridHooks.h. Called once at start before
// any table is read; calling it again changes nothing.
void InstallFeatureGridHooks();
