#pragma once

#include "features/Geometry.h"

#include <cmath>
#include <cstdint>
#include <vector>

class Table;

// Boxes of a table's rows grouped in blocks of nearby rows, so a window
// visits the rows of the blocks it meets instead of every row. It only
// narrows the rows to read: the window test of Table::GetRecord stays the
// exact one. Rows added or rewritten after the build are listed apart and
// always returned; a sort, a re-encode or a clear drops the whole index.
class TableIndex {
public:
    // Below this many rows a plain scan is as quick as the index.
    static constexpr int MinRows = 4096;

    void Build(const Table& table);
    // The candidate rows meeting the window, in row order, each once.
    void Query(const BoundingBox& window, std::vector<int>& out) const;
    void MarkChanged(int row)
    {
        m_changed.push_back(row);
        if (row >= 0 && size_t(row) < m_rowBoxes.size())
            m_rowBoxes[size_t(row)] = Box { NAN, NAN, NAN, NAN };
    }
    // The box the build read for a row, rounded outward so it holds the
    // row's own box, and its geometry type; false for a row without one or
    // written since.
    bool GetRowBox(int row, BoundingBox& out, int& type) const
    {
        if (row < 0 || size_t(row) >= m_rowBoxes.size())
            return false;
        const Box& b = m_rowBoxes[size_t(row)];
        if (!(b.minX <= b.maxX && b.minY <= b.maxY)) // NaN: none
            return false;
        out.minX = b.minX;
        out.minY = b.minY;
        out.maxX = b.maxX;
        out.maxY = b.maxY;
        type = m_rowTypes[size_t(row)];
        return true;
    }
    // True when so many rows changed since the build that a rebuild pays.
    bool IsWorn() const { return m_changed.size() > m_rowCount / 8 + 64; }
    // The coordinate scale the boxes were read with.
    int GetPrecision() const { return m_precision; }

private:
    // Boxes per node: small, so a click tests few boxes on each level.
    static constexpr size_t Fanout = 16;
    struct Box {
        float minX, minY, maxX, maxY; // read as one 16-byte load
    };
    static_assert(sizeof(Box) == 4 * sizeof(float));
    static Box Outward(const BoundingBox& b);
    // Boxes of consecutive runs of size boxes, each the union of its run.
    static void Summarise(const std::vector<Box>& boxes, size_t size, std::vector<Box>& out);
    // The window as the box test wants it: its max corner, then its min
    // corner negated (TableIndex.cpp).
    struct Window {
        float v[4];
    };
    // The rows of entries [first, last) of a level (0: the rows themselves)
    // whose boxes meet the window.
    void Collect(size_t level, size_t first, size_t last, const Window& w, std::vector<int>& out) const;

    // m_levels[k] summarises Fanout boxes of the level below (k = 0: of
    // m_boxes); the last has at most Fanout boxes.
    std::vector<std::vector<Box>> m_levels;
    std::vector<Box> m_boxes;       // one per indexed row, in block order
    std::vector<Box> m_rowBoxes;    // one per row, in row order
    std::vector<uint8_t> m_rowTypes; // each row's geometry type (kOtherType above 127)
    static constexpr uint8_t kOtherType = 255;
    std::vector<int32_t> m_rows;    // the row of each entry of m_boxes
    std::vector<int> m_changed;     // rows written since the build
    size_t m_rowCount = 0;
    int m_precision = 0;
};
