#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/Array.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// In-memory spatial index over float boxes. It is a candidate filter only:
// boxes are rounded outward to floats, so a query never misses an item whose
// exact box meets the window, but it may return items just outside it.
//
// A query is Search, then Next until it returns -1. The query state lives in
// the tree, so only one query runs at a time.

struct RTreeNode;

namespace RTreeRounding {

// Boxes are rounded outward so that a float box always encloses the exact
// one; round-to-nearest could shrink a box at map coordinates by more than
// the tolerance of the callers' exact tests.
// Without branches: whether the conversion rounded the wrong way is a coin
// toss that a branch predictor loses half the time. A conversion that has to
// step down never gives +0 (only a negative v can round up to zero, and that
// gives -0), so the plain one-step bit arithmetic serves every case.
inline float RoundDown(double v)
{
    float f = static_cast<float>(v);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    uint32_t stepped = bits + (f > 0 ? uint32_t(-1) : 1u);
    uint32_t out = static_cast<double>(f) > v ? stepped : bits;
    std::memcpy(&f, &out, 4);
    return f;
}

// The build without SSE2 rounds up this way.
inline float RoundUp(double v)
{
    return -RoundDown(-v);
}

#if defined(__SSE2__)
// RoundDown of both lanes at once.
inline __m128i RoundDownPair(__m128d v)
{
    __m128 f = _mm_cvtpd_ps(v);
    __m128d wrong = _mm_cmpgt_pd(_mm_cvtps_pd(f), v);
    __m128i wrong32 = _mm_shuffle_epi32(_mm_castpd_si128(wrong), _MM_SHUFFLE(3, 3, 2, 0));
    __m128i step = _mm_or_si128(_mm_castps_si128(_mm_cmpgt_ps(f, _mm_setzero_ps())), _mm_set1_epi32(1));
    return _mm_add_epi32(_mm_castps_si128(f), _mm_and_si128(wrong32, step));
}
#endif

} // namespace RTreeRounding

struct RTreeBox {
    float minX = 0, maxX = 0, minY = 0, maxY = 0;

    // The float box that holds the exact box of two corners given in any
    // order, as the tree keeps items and windows.
    static RTreeBox Around(double x1, double y1, double x2, double y2)
    {
        RTreeBox b;
#if defined(__SSE2__)
        // Searches and inserts round a box each; both pairs in two steps.
        const __m128d lo = _mm_set_pd(y1 < y2 ? y1 : y2, x1 < x2 ? x1 : x2);
        const __m128d hi = _mm_set_pd(y1 < y2 ? y2 : y1, x1 < x2 ? x2 : x1);
        const __m128d negate = _mm_set1_pd(-0.0);
        const __m128 down = _mm_castsi128_ps(RTreeRounding::RoundDownPair(lo));
        const __m128 up = _mm_xor_ps(_mm_castsi128_ps(RTreeRounding::RoundDownPair(_mm_xor_pd(hi, negate))),
            _mm_set1_ps(-0.0f));
        // (minX, maxX, minY, maxY) in one register: no round trip through
        // memory, whose narrow reloads stall.
        const __m128 box = _mm_unpacklo_ps(down, up);
        static_assert(sizeof(RTreeBox) == sizeof(box));
        std::memcpy(static_cast<void*>(&b), &box, sizeof box);
#else
        b.minX = RTreeRounding::RoundDown(x1 < x2 ? x1 : x2);
        b.maxX = RTreeRounding::RoundUp(x1 < x2 ? x2 : x1);
        b.minY = RTreeRounding::RoundDown(y1 < y2 ? y1 : y2);
        b.maxY = RTreeRounding::RoundUp(y1 < y2 ? y2 : y1);
#endif
        return b;
    }

    bool Meets(const RTreeBox& o) const
    {
        // Bitwise: no branch per comparison in the scan loops.
        return (minX <= o.maxX) & (o.minX <= maxX) & (minY <= o.maxY) & (o.minY <= maxY);
    }
};

struct RTreeEntry {
    RTreeBox box;
    union {
        RTreeNode* child; // inner node
        int32_t id;       // leaf
    };
};

// Boxes are stored coordinate by coordinate so that a scan tests four boxes
// at a time; entry i is (minX[i], maxX[i], minY[i], maxY[i]) and payload[i].
struct RTreeNode {
    static constexpr int Capacity = 64;

    union Payload {
        RTreeNode* child; // inner node
        int32_t id;       // leaf
    };

    int16_t count = 0;
    int16_t leaf = 0;
    RTreeNode* nextLeaf = nullptr; // chains the leaves found by a search
    alignas(16) float minX[Capacity] {};
    alignas(16) float maxX[Capacity] {};
    alignas(16) float minY[Capacity] {};
    alignas(16) float maxY[Capacity] {};
    Payload payload[Capacity] {};

    RTreeEntry GetEntry(int i) const
    {
        RTreeEntry e;
        e.box = RTreeBox { minX[i], maxX[i], minY[i], maxY[i] };
        std::memcpy(static_cast<void*>(&e.child), &payload[i], sizeof(Payload));
        return e;
    }

    void SetEntry(int i, const RTreeEntry& e)
    {
        minX[i] = e.box.minX;
        maxX[i] = e.box.maxX;
        minY[i] = e.box.minY;
        maxY[i] = e.box.maxY;
        std::memcpy(static_cast<void*>(&payload[i]), &e.child, sizeof(Payload));
    }

    // Bit i is set when entry i meets the window.
    uint64_t Hits(const RTreeBox& w) const;
};

class RTree {
public:
    RTree() = default;
    ~RTree();
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    // Adds an item with the box spanned by two corners given in any order.
    bool Insert(int32_t id, double x1, double y1, double x2, double y2);

    // Starts a query for the box of the two corners widened by the margin on
    // every side; returns the number of entries in the candidate leaves.
    int Search(double x1, double y1, double x2, double y2, double margin);

    // The next item whose box meets the window, -1 when none is left.
    int32_t Next();

    // The whole answer of Search and Next at once: every item whose box meets
    // the window, in the order Next gives them, appended to out. False when
    // out cannot grow. Ends a running query.
    bool SearchAll(double x1, double y1, double x2, double y2, double margin, Array<int>& out);

    // SearchAll with each item's box beside its id.
    bool SearchEntries(double x1, double y1, double x2, double y2, double margin, Array<RTreeEntry>& out);

    // The window Search and SearchAll look in for these corners and margin.
    static RTreeBox Window(double x1, double y1, double x2, double y2, double margin)
    {
        double lx = x1 < x2 ? x1 : x2, hx = x1 < x2 ? x2 : x1;
        double ly = y1 < y2 ? y1 : y2, hy = y1 < y2 ? y2 : y1;
        return RTreeBox::Around(lx - margin, ly - margin, hx + margin, hy + margin);
    }

    // Counts inserts, removals and clears: equal counts, the same items.
    uint32_t GetChangeCount() const { return m_changes; }

    // Removes the entry that Next returned last. The caller starts a new
    // search before the next query.
    void RemoveCurrent();

    // Removes the item with this id that was inserted with the box of these
    // corners, as a search for that box and RemoveCurrent would; false when
    // there is none. Ends a running query.
    bool Remove(int32_t id, double x1, double y1, double x2, double y2);

    void Clear();

    // Inserts gather in a leaf outside the tree, which queries look in too;
    // a full one joins the tree whole when its boxes hang together (a chain
    // of segments added in order), else item by item. Only for callers that
    // take the answers in any order.
    void SetGathering(bool on) { m_gathering = on; }

    const RTreeNode* GetRoot() const { return m_root; }
    int GetItemCount() const { return m_itemCount; }
    int GetNodeCount() const { return m_nodeCount; }
    int GetHeightGrowth() const { return m_heightGrowth; }
    const RTreeBox& GetBounds() const { return m_bounds; }

private:
    int InsertNode(RTreeNode* node, int level);
    void PlaceWork(int level);
    void FlushGather();
    bool SplitNode(RTreeNode* node, const RTreeEntry& extra);
    int CollectLeaves(RTreeNode* node);
    bool CollectItems(const RTreeNode* node, const RTreeBox& window, Array<int>& out) const;
    bool CollectEntries(const RTreeNode* node, const RTreeBox& window, Array<RTreeEntry>& out) const;
    bool RemoveFrom(RTreeNode* node, int32_t id, const RTreeBox& box);
    void FreeNode(RTreeNode* node);
    RTreeNode* NewNode(bool leaf);

    RTreeNode* m_root = nullptr;
    RTreeNode* m_resultHead = nullptr;
    RTreeNode* m_resultTail = nullptr;
    RTreeNode* m_spare = nullptr; // nodes of cleared trees, chained by nextLeaf
    int32_t m_cursor = 0;
    uint64_t m_pending = 0;      // hits of the head leaf from the cursor on
    bool m_pendingValid = false;
    int32_t m_itemCount = 0;
    int32_t m_nodeCount = 0;
    int32_t m_heightGrowth = 0;
    uint32_t m_changes = 0;
    bool m_gathering = false;
    RTreeNode* m_gather = nullptr; // a leaf outside the tree
    int m_workLevel = 0;           // the level m_work goes in at: 0 items, 1 leaves
    RTreeBox m_bounds;
    RTreeEntry m_work {};   // item being inserted; the window during a search
    RTreeEntry m_split[2] {}; // the two halves of the last split
};
