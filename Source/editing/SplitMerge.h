#pragma once

// The geometry of a split and a merge, apart from the records: what the
// commands commit, and what the benchmarks time.
#include "features/Geometry.h"

#include <vector>

namespace Editing {

// The areas the cut line divides the source area into (one piece: the line
// missed it). False, with the overlay's message, when the overlay failed.
bool SplitAreaGeometry(const Geometry& source, const Geometry& cut, std::vector<Geometry>& pieces);

// The union of the areas, their inner boundaries dissolved; rings of areas
// that do not touch stay apart. False, with the overlay's message, when the
// overlay failed.
bool MergeAreaGeometry(const std::vector<const Geometry*>& areas, Geometry& merged);

} // namespace Editing
