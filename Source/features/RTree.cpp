#include "features/RTree.h"

#include <cmath>
#include <cstring>

namespace {

// Boxes are rounded outward so that a float box always encloses the exact
// one; round-to-nearest could shrink a box at map coordinates by more than
// the tolerance of the callers' exact tests.
inline float RoundDown(double v)
{
    float f = static_cast<float>(v);
    if (static_cast<double>(f) > v)
        f = std::nextafter(f, -INFINITY);
    return f;
}

inline float RoundUp(double v)
{
    float f = static_cast<float>(v);
    if (static_cast<double>(f) < v)
        f = std::nextafter(f, INFINITY);
    return f;
}

inline RTreeBox OutwardBox(double x1, double y1, double x2, double y2)
{
    RTreeBox b;
    b.minX = RoundDown(x1 < x2 ? x1 : x2);
    b.maxX = RoundUp(x1 < x2 ? x2 : x1);
    b.minY = RoundDown(y1 < y2 ? y1 : y2);
    b.maxY = RoundUp(y1 < y2 ? y2 : y1);
    return b;
}

inline void Widen(RTreeBox& b, const RTreeBox& o)
{
    if (o.minX < b.minX)
        b.minX = o.minX;
    if (o.maxX > b.maxX)
        b.maxX = o.maxX;
    if (o.minY < b.minY)
        b.minY = o.minY;
    if (o.maxY > b.maxY)
        b.maxY = o.maxY;
}

} // namespace

RTree::~RTree()
{
    Clear();
}

RTreeNode* RTree::NewNode(bool leaf)
{
    RTreeNode* node = new RTreeNode;
    node->leaf = leaf ? 1 : 0;
    m_nodeCount++;
    return node;
}

bool RTree::Insert(int32_t id, double x1, double y1, double x2, double y2)
{
    if (!m_root)
        m_root = NewNode(true);
    m_work.box = OutwardBox(x1, y1, x2, y2);
    m_work.id = id;
    // Any insert invalidates a running query.
    m_resultHead = m_resultTail = nullptr;
    m_cursor = 0;

    if (InsertNode(m_root) == 2) {
        RTreeNode* root = NewNode(false);
        root->entries[0] = m_split[0];
        root->entries[1] = m_split[1];
        root->count = 2;
        m_root = root;
        m_heightGrowth++;
    }
    if (m_itemCount == 0)
        m_bounds = m_work.box;
    else
        Widen(m_bounds, m_work.box);
    m_itemCount++;
    return true;
}

int RTree::InsertNode(RTreeNode* node)
{
    if (node->leaf) {
        if (node->count < RTreeNode::Capacity) {
            node->entries[node->count++] = m_work;
            return 1;
        }
        SplitNode(node, m_work);
        return 2;
    }

    const RTreeBox& w = m_work.box;
    int best = 0;
    float bestGrowth = 0;
    const int count = node->count;
    for (int i = 0; i < count; i++) {
        const RTreeBox& b = node->entries[i].box;
        float width = b.maxX - b.minX, height = b.maxY - b.minY;
        float grownWidth = (b.maxX > w.maxX ? b.maxX : w.maxX) - (b.minX < w.minX ? b.minX : w.minX);
        float grownHeight = (b.maxY > w.maxY ? b.maxY : w.maxY) - (b.minY < w.minY ? b.minY : w.minY);
        float growth = grownWidth * grownHeight - width * height;
        if (i == 0 || growth < bestGrowth) {
            best = i;
            bestGrowth = growth;
            if (growth <= 0)
                break; // nothing can grow less; the earlier entry wins ties
        }
    }

    RTreeEntry& e = node->entries[best];
    if (InsertNode(e.child) == 1) {
        Widen(e.box, w);
        return 1;
    }
    e = m_split[0];
    RTreeEntry second = m_split[1];
    if (node->count < RTreeNode::Capacity) {
        node->entries[node->count++] = second;
        return 1;
    }
    SplitNode(node, second);
    return 2;
}

bool RTree::SplitNode(RTreeNode* node, const RTreeEntry& extra)
{
    constexpr int Full = RTreeNode::Capacity;
    constexpr int MaxSide = 48;
    RTreeEntry all[Full + 1];
    std::memcpy(static_cast<void*>(all), node->entries, sizeof(RTreeEntry) * Full);
    all[Full] = extra;

    double loX = 0, hiX = 0, loY = 0, hiY = 0, sumX = 0, sumY = 0;
    for (int i = 0; i < Full; i++) {
        double cx = static_cast<double>(all[i].box.minX) + all[i].box.maxX;
        double cy = static_cast<double>(all[i].box.minY) + all[i].box.maxY;
        if (i == 0) {
            loX = hiX = cx;
            loY = hiY = cy;
        } else {
            if (cx < loX)
                loX = cx;
            if (cx > hiX)
                hiX = cx;
            if (cy < loY)
                loY = cy;
            if (cy > hiY)
                hiY = cy;
        }
        sumX += cx;
        sumY += cy;
    }
    const bool alongX = (hiX - loX) > (hiY - loY);
    const double mean = (alongX ? sumX : sumY) / Full;

    RTreeNode* other = NewNode(node->leaf != 0);
    node->count = 0;
    for (int i = 0; i <= Full; i++) {
        const RTreeBox& b = all[i].box;
        double c = alongX ? static_cast<double>(b.minX) + b.maxX : static_cast<double>(b.minY) + b.maxY;
        if (node->count < MaxSide && (other->count == MaxSide || c < mean))
            node->entries[node->count++] = all[i];
        else
            other->entries[other->count++] = all[i];
    }

    RTreeNode* halves[2] = { node, other };
    for (int h = 0; h < 2; h++) {
        RTreeNode* n = halves[h];
        RTreeBox box = n->entries[0].box;
        for (int i = 1; i < n->count; i++)
            Widen(box, n->entries[i].box);
        m_split[h].box = box;
        m_split[h].child = n;
    }
    return true;
}

int RTree::Search(double x1, double y1, double x2, double y2, double margin)
{
    if (!m_root)
        return 0;
    m_resultHead = m_resultTail = nullptr;
    m_cursor = 0;
    double lx = x1 < x2 ? x1 : x2, hx = x1 < x2 ? x2 : x1;
    double ly = y1 < y2 ? y1 : y2, hy = y1 < y2 ? y2 : y1;
    m_work.box = OutwardBox(lx - margin, ly - margin, hx + margin, hy + margin);
    m_work.id = -1;
    return CollectLeaves(m_root);
}

int RTree::CollectLeaves(RTreeNode* node)
{
    if (node->leaf) {
        node->nextLeaf = nullptr;
        if (m_resultTail)
            m_resultTail->nextLeaf = node;
        else
            m_resultHead = node;
        m_resultTail = node;
        return node->count;
    }
    int total = 0;
    const RTreeBox w = m_work.box;
    for (int i = 0; i < node->count; i++) {
        if (node->entries[i].box.Meets(w))
            total += CollectLeaves(node->entries[i].child);
    }
    return total;
}

int32_t RTree::Next()
{
    const RTreeBox w = m_work.box;
    while (m_resultHead) {
        RTreeNode* leaf = m_resultHead;
        for (int i = m_cursor; i < leaf->count; i++) {
            if (leaf->entries[i].box.Meets(w)) {
                m_cursor = i + 1;
                return leaf->entries[i].id;
            }
        }
        m_cursor = 0;
        m_resultHead = leaf->nextLeaf;
    }
    return -1;
}

void RTree::RemoveCurrent()
{
    RTreeNode* leaf = m_resultHead;
    if (!leaf || m_cursor <= 0 || m_cursor > leaf->count)
        return;
    int at = m_cursor - 1;
    std::memmove(static_cast<void*>(&leaf->entries[at]), &leaf->entries[at + 1],
        sizeof(RTreeEntry) * (leaf->count - at - 1));
    leaf->count--;
    m_cursor = at;
}

void RTree::FreeNode(RTreeNode* node)
{
    if (!node->leaf) {
        for (int i = 0; i < node->count; i++)
            FreeNode(node->entries[i].child);
    }
    delete node;
}

void RTree::Clear()
{
    if (m_root)
        FreeNode(m_root);
    m_root = m_resultHead = m_resultTail = nullptr;
    m_cursor = m_itemCount = m_nodeCount = m_heightGrowth = 0;
    m_bounds = RTreeBox();
    m_work = RTreeEntry {};
    m_split[0] = m_split[1] = RTreeEntry {};
}
