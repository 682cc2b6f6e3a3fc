#pragma once

#include "foundation/String.h"

class LayerVector;

// The layer's display classes as an OGC Styled Layer Descriptor 1.0.0.
class Sld {
public:
    // Builds the document into buffer (replacing what it held) and writes it
    // to path in UTF-8. One Rule per class: its label as title, a filter on
    // the class field (a value, a range, or the else rule for the last class),
    // the scale limits and the symbolizers the layer's geometry draws with.
    // A file that cannot be written gives "File writing error!" and false.
    static bool Generate(String* buffer, LayerVector* layer, const char* path);
};
