#pragma once

// A summary of a layer's table: its records grouped by a row field,
// optionally crossed with a column field, with aggregated measures; the
// result is a tab-separated text table that can be exported.

#include "features/Summaries.h"
#include "foundation/Array.h"
#include "foundation/String.h"

#include <memory>

class LayerVector;
class VectorText;

class SummaryTable {
public:
    SummaryTable();
    ~SummaryTable();

    // Recomputes the result from the layer's table into "result.txt" of
    // folder. False when a two-field summary's first measure names no
    // field.
    bool Summarize(LayerVector& layer, const char* folder);
    // Writes the result beside it as "Sum_Export_" + the layer's name (made
    // safe for a file name), numbered when that is taken. False without
    // result rows, for an empty name or when the save fails.
    bool Export(const LayerVector& layer, String& path);

    VectorText* GetResult() const { return result.get(); }

    int rowField = -1;
    int columnField = -1;
    Array<SummaryColumn> measures;

private:
    std::unique_ptr<VectorText> result;
};
