#include "features/TableIndex.h"

#include "features/Record.h"
#include "features/Table.h"

#include <algorithm>
#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The position of cell (x, y) along a Hilbert curve over a 65536 x 65536
// grid: rows close on the map get close keys, and unlike a Z order the
// curve never jumps, so each run of entries holds a compact patch.
uint32_t HilbertKey(uint32_t x, uint32_t y)
{
    uint32_t key = 0;
    for (uint32_t s = 1u << 15; s > 0; s >>= 1) {
        const uint32_t rx = (x & s) ? 1 : 0;
        const uint32_t ry = (y & s) ? 1 : 0;
        key += s * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                x = s - 1 - x;
                y = s - 1 - y;
            }
            std::swap(x, y);
        }
    }
    return key;
}

// The float nearest below (or above) the double, so a float box never
// shrinks the exact one.
float Down(double v)
{
    const float f = float(v);
    return double(f) > v ? std::nextafter(f, -INFINITY) : f;
}

float Up(double v)
{
    const float f = float(v);
    return double(f) < v ? std::nextafter(f, INFINITY) : f;
}

} // namespace

TableIndex::Box TableIndex::Outward(const BoundingBox& b)
{
    Box out;
    out.minX = Down(b.minX);
    out.minY = Down(b.minY);
    out.maxX = Up(b.maxX);
    out.maxY = Up(b.maxY);
    // A NaN coordinate must never hide a row: such a box meets everything.
    if (std::isnan(out.minX) || std::isnan(out.minY) || std::isnan(out.maxX) || std::isnan(out.maxY))
        out = Box { -INFINITY, -INFINITY, INFINITY, INFINITY };
    return out;
}

void TableIndex::Build(const Table& table)
{
    const int count = table.GetRecordCount();
    m_rowCount = size_t(count);
    m_precision = table.precision;
    m_changed.clear();
    struct Entry {
        uint32_t key;
        int32_t row;
        Box box;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(count));
    m_rowBoxes.assign(size_t(count), Box { NAN, NAN, NAN, NAN });
    m_rowTypes.assign(size_t(count), kOtherType);
    BoundingBox all;
    bool first = true;
    for (int i = 0; i < count; ++i) {
        const RecordSlot& slot = table.slots[i];
        BoundingBox box;
        if (!slot.blob || !Record::DecodeBox(slot.blob, slot.blobLength, table.precision, box))
            continue; // GetRecord refuses such a row whatever the window
        entries.push_back(Entry { 0, i, Outward(box) });
        m_rowBoxes[size_t(i)] = entries.back().box;
        // The type is the blob's first varint: one byte below 128.
        m_rowTypes[size_t(i)] = slot.blob[0] < 0x80 ? slot.blob[0] : kOtherType;
        if (std::isfinite(box.minX) && std::isfinite(box.minY) && std::isfinite(box.maxX) && std::isfinite(box.maxY)) {
            all.Merge(box, !first);
            first = false;
        }
    }
    const double spanX = all.maxX - all.minX, spanY = all.maxY - all.minY;
    const double fx = spanX > 0 ? 65535 / spanX : 0, fy = spanY > 0 ? 65535 / spanY : 0;
    for (Entry& e : entries) {
        const double cx = (double(e.box.minX) + double(e.box.maxX)) / 2, cy = (double(e.box.minY) + double(e.box.maxY)) / 2;
        const double gx = std::clamp((cx - all.minX) * fx, 0.0, 65535.0), gy = std::clamp((cy - all.minY) * fy, 0.0, 65535.0);
        e.key = HilbertKey(std::isfinite(gx) ? uint32_t(gx) : 0, std::isfinite(gy) ? uint32_t(gy) : 0);
    }
    std::sort(entries.begin(), entries.end(),
        [](const Entry& a, const Entry& b) { return a.key != b.key ? a.key < b.key : a.row < b.row; });

    m_boxes.resize(entries.size());
    m_rows.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        m_boxes[i] = entries[i].box;
        m_rows[i] = entries[i].row;
    }
    m_levels.clear();
    while ((m_levels.empty() ? m_boxes : m_levels.back()).size() > Fanout) {
        std::vector<Box> level;
        Summarise(m_levels.empty() ? m_boxes : m_levels.back(), Fanout, level);
        m_levels.push_back(std::move(level));
    }
}

void TableIndex::Summarise(const std::vector<Box>& boxes, size_t size, std::vector<Box>& out)
{
    out.clear();
    out.reserve(boxes.size() / size + 1);
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (i % size == 0) {
            out.push_back(boxes[i]);
            continue;
        }
        Box& b = out.back();
        b.minX = std::min(b.minX, boxes[i].minX);
        b.minY = std::min(b.minY, boxes[i].minY);
        b.maxX = std::max(b.maxX, boxes[i].maxX);
        b.maxY = std::max(b.maxY, boxes[i].maxY);
    }
}

void TableIndex::Collect(size_t level, size_t first, size_t last, const Window& w, std::vector<int>& out) const
{
    const Box* boxes = level == 0 ? m_boxes.data() : m_levels[level - 1].data();
    const size_t below = level == 0 ? 0 : level == 1 ? m_boxes.size() : m_levels[level - 2].size();
#if defined(__SSE2__)
    const __m128 window = _mm_loadu_ps(w.v);
    const __m128 flip = _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, INT32_MIN, 0, 0));
#endif
    for (size_t j = first; j < last; ++j) {
        const Box& b = boxes[j];
#if defined(__SSE2__)
        // minX, minY against the max corner, -maxX, -maxY against the
        // negated min corner: four compares at once, NaN failing each.
        const __m128 box = _mm_xor_ps(_mm_loadu_ps(&b.minX), flip);
        if (_mm_movemask_ps(_mm_cmple_ps(box, window)) != 15)
            continue;
#else
        if (!((b.minX <= w.v[0]) & (b.minY <= w.v[1]) & (-b.maxX <= w.v[2]) & (-b.maxY <= w.v[3])))
            continue;
#endif
        if (level == 0)
            out.push_back(m_rows[j]);
        else
            Collect(level - 1, j * Fanout, std::min(below, (j + 1) * Fanout), w, out);
    }
}

void TableIndex::Query(const BoundingBox& window, std::vector<int>& out) const
{
    out.clear();
    out.reserve(16); // a click's few candidates in one allocation
    const Box b = Outward(window);
    const Window w { { b.maxX, b.maxY, -b.minX, -b.minY } };
    Collect(m_levels.size(), 0, m_levels.empty() ? m_boxes.size() : m_levels.back().size(), w, out);
    out.insert(out.end(), m_changed.begin(), m_changed.end());
    // A window over much of the table (a small scale) gives most rows: one
    // pass over a bit per row puts them in order quicker than a sort.
    if (out.size() > 4096 && out.size() * 8 > m_rowCount) {
        const int last = *std::max_element(out.begin(), out.end());
        std::vector<uint64_t> bits(size_t(last) / 64 + 1, 0);
        for (int row : out)
            bits[size_t(row) >> 6] |= uint64_t(1) << (row & 63);
        out.clear();
        for (size_t k = 0; k < bits.size(); ++k) {
            for (uint64_t word = bits[k]; word; word &= word - 1)
                out.push_back(int(k * 64) + __builtin_ctzll(word));
        }
        return;
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}
