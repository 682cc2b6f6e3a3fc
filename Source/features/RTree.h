#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/Array.h"

// In-memory spatial index over float boxes. It is a candidate filter only:
// boxes are rounded outward to floats, so a query never misses an item whose
// exact box meets the window, but it may return items just outside it.
//
// A query is Search, then Next until it returns -1. The query state lives in
// the tree, so only one query runs at a time.

struct RTreeNode;

struct RTreeBox {
    float minX = 0, maxX = 0, minY = 0, maxY = 0;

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

    // Removes the entry that Next returned last. The caller starts a new
    // search before the next query.
    void RemoveCurrent();

    // Removes the item with this id that was inserted with the box of these
    // corners, as a search for that box and RemoveCurrent would; false when
    // there is none. Ends a running query.
    bool Remove(int32_t id, double x1, double y1, double x2, double y2);

    void Clear();

    const RTreeNode* GetRoot() const { return m_root; }
    int GetItemCount() const { return m_itemCount; }
    int GetNodeCount() const { return m_nodeCount; }
    int GetHeightGrowth() const { return m_heightGrowth; }
    const RTreeBox& GetBounds() const { return m_bounds; }

private:
    int InsertNode(RTreeNode* node);
    bool SplitNode(RTreeNode* node, const RTreeEntry& extra);
    int CollectLeaves(RTreeNode* node);
    bool CollectItems(const RTreeNode* node, const RTreeBox& window, Array<int>& out) const;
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
    RTreeBox m_bounds;
    RTreeEntry m_work {};   // item being inserted; the window during a search
    RTreeEntry m_split[2] {}; // the two halves of the last split
};
