#pragma once

// Filter and selection expressions a layer keeps under names, and applying
// them to the layer's table.

class LayerVector;

// The index of the saved expression called name (folded comparison), -1
// when there is none.
int FindSavedExpression(const LayerVector& layer, const char* name);

// Stores expression under name: an existing entry of that name (any case)
// takes the expression, even an empty one, and keeps its spelling; a new
// entry needs both texts. False when nothing was stored.
bool SaveNamedExpression(LayerVector& layer, const char* name, const char* expression);

// False with a warning when the layer has no saved expression.
bool HasSavedExpressions(const LayerVector& layer);

// Removes the entry; false with a warning when index names none.
bool DeleteSavedExpression(LayerVector& layer, int index);

// Sets the layer's filter expression, hides what it rejects under the
// layer's record policy and tells how many records show. The count.
int ApplyFilterExpression(LayerVector& layer, const char* expression);

// Sets the layer's selection expression and selects the records it
// accepts; zooms to them when there are any and tells the count. False
// when the expression could not be applied (nothing said).
bool ApplySelectExpression(LayerVector& layer, const char* expression, int& count);
