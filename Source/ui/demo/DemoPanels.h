#pragma once

class Surface;

// The panels of the demo program: a title, a row of colour buttons over a
// swatch, and a row with a button that logs a warning.
void BuildDemoPanels(Surface& surface);
