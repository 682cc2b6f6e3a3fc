#pragma once

// Adds a record with the geometry in text form and the given field texts.
#include "layers/LayerVector.h"

#include <gtest/gtest.h>

#include <vector>

inline void AddRecord(LayerVector& layer, const char* geometry, const std::vector<const char*>& values = {})
{
    Record record;
    ASSERT_TRUE(layer.table.Populate(record));
    ASSERT_TRUE(record.geometry.FromText(geometry)) << geometry;
    for (size_t k = 0; k < values.size(); ++k)
        record.values[int(k)].SetText(values[k]);
    ASSERT_TRUE(layer.table.AddRecord(record, WriteLoad));
}
