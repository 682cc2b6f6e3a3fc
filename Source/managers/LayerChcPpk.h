#pragma once

// The "CHC PPK" section of a vector layer's Data tab: a post-processed
// correction file of a CHC receiver moves the layer's matching vertices.
// Shown only on the CHC LT700 field tablet.

#include "foundation/Property.h"

class Layer;
class Panel;

// The section and the file it processes, kept between openings.
class ChcPpkSection {
public:
    // The title, the file input and the start button at the end of data,
    // for a vector layer on the LT700; nothing otherwise.
    void Add(Panel* data, Layer* layer);
    // Reads the chosen file, applies it to layer, saves and reports; true
    // when a vertex moved.
    bool Start(Layer* layer);

private:
    Property file;
};

// Whether the section is shown: the operating-system name names the LT700.
bool ChcPpkAvailable();
