#include "features/RTree.h"

#include <cmath>
#include <cstring>
#include <limits>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define RTREE_WIDE_SCAN 1
#endif

namespace {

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

inline uint64_t Below(int n)
{
    return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
}

} // namespace

#if RTREE_WIDE_SCAN
namespace {

// Eight boxes a step where the processor has the wider registers; queries
// spend most of their time in these scans.
__attribute__((target("avx2"))) uint64_t WideHits(const RTreeNode& n, const RTreeBox& w)
{
    const __m256 wMinX = _mm256_set1_ps(w.minX), wMaxX = _mm256_set1_ps(w.maxX);
    const __m256 wMinY = _mm256_set1_ps(w.minY), wMaxY = _mm256_set1_ps(w.maxY);
    uint64_t mask = 0;
    for (int i = 0; i < n.count; i += 8) {
        __m256 inX = _mm256_and_ps(_mm256_cmp_ps(_mm256_loadu_ps(n.minX + i), wMaxX, _CMP_LE_OQ),
            _mm256_cmp_ps(wMinX, _mm256_loadu_ps(n.maxX + i), _CMP_LE_OQ));
        __m256 inY = _mm256_and_ps(_mm256_cmp_ps(_mm256_loadu_ps(n.minY + i), wMaxY, _CMP_LE_OQ),
            _mm256_cmp_ps(wMinY, _mm256_loadu_ps(n.maxY + i), _CMP_LE_OQ));
        mask |= uint64_t(_mm256_movemask_ps(_mm256_and_ps(inX, inY))) << i;
    }
    return mask;
}

// LeastGrowth below, eight entries a step.
__attribute__((target("avx2"))) int WideLeastGrowth(const RTreeNode& n, const RTreeBox& w)
{
    const int count = n.count;
    const __m256 wMinX = _mm256_set1_ps(w.minX), wMaxX = _mm256_set1_ps(w.maxX);
    const __m256 wMinY = _mm256_set1_ps(w.minY), wMaxY = _mm256_set1_ps(w.maxY);
    __m256 least = _mm256_set1_ps(INFINITY);
    __m256i leastAt = _mm256_set1_epi32(count);
    __m256i at = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i eight = _mm256_set1_epi32(8), limit = _mm256_set1_epi32(count);
    for (int i = 0; i < count; i += 8) {
        __m256 minX = _mm256_loadu_ps(n.minX + i), maxX = _mm256_loadu_ps(n.maxX + i);
        __m256 minY = _mm256_loadu_ps(n.minY + i), maxY = _mm256_loadu_ps(n.maxY + i);
        __m256 area = _mm256_mul_ps(_mm256_sub_ps(maxX, minX), _mm256_sub_ps(maxY, minY));
        __m256 grown = _mm256_mul_ps(_mm256_sub_ps(_mm256_max_ps(maxX, wMaxX), _mm256_min_ps(minX, wMinX)),
            _mm256_sub_ps(_mm256_max_ps(maxY, wMaxY), _mm256_min_ps(minY, wMinY)));
        __m256 growth = _mm256_sub_ps(grown, area);
        if (i == 0 && !(_mm256_cvtss_f32(growth) == _mm256_cvtss_f32(growth)))
            return -1;
        // No growth is never negative: the first entry that takes the box in
        // without growing is the one the whole scan would choose.
        const __m256i live = _mm256_cmpgt_epi32(limit, at);
        int zero = _mm256_movemask_ps(_mm256_and_ps(_mm256_cmp_ps(growth, _mm256_setzero_ps(), _CMP_EQ_OQ), _mm256_castsi256_ps(live)));
        if (zero)
            return i + __builtin_ctz(unsigned(zero));
        __m256 take = _mm256_and_ps(_mm256_cmp_ps(growth, least, _CMP_LT_OQ), _mm256_castsi256_ps(live));
        least = _mm256_blendv_ps(least, growth, take);
        leastAt = _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(leastAt), _mm256_castsi256_ps(at), take));
        at = _mm256_add_epi32(at, eight);
    }
    alignas(32) float lv[8];
    alignas(32) int32_t li[8];
    _mm256_store_ps(lv, least);
    _mm256_store_si256(reinterpret_cast<__m256i*>(li), leastAt);
    int best = -1;
    float bestGrowth = 0;
    for (int k = 0; k < 8; k++) {
        if (li[k] < count && (best < 0 || lv[k] < bestGrowth || (lv[k] == bestGrowth && li[k] < best))) {
            best = li[k];
            bestGrowth = lv[k];
        }
    }
    return best;
}

// Bit i is set when entry i's box holds the whole of w.
__attribute__((target("avx2"))) uint64_t WideHolds(const RTreeNode& n, const RTreeBox& w)
{
    const __m256 wMinX = _mm256_set1_ps(w.minX), wMaxX = _mm256_set1_ps(w.maxX);
    const __m256 wMinY = _mm256_set1_ps(w.minY), wMaxY = _mm256_set1_ps(w.maxY);
    uint64_t mask = 0;
    for (int i = 0; i < n.count; i += 8) {
        __m256 inX = _mm256_and_ps(_mm256_cmp_ps(_mm256_loadu_ps(n.minX + i), wMinX, _CMP_LE_OQ),
            _mm256_cmp_ps(wMaxX, _mm256_loadu_ps(n.maxX + i), _CMP_LE_OQ));
        __m256 inY = _mm256_and_ps(_mm256_cmp_ps(_mm256_loadu_ps(n.minY + i), wMinY, _CMP_LE_OQ),
            _mm256_cmp_ps(wMaxY, _mm256_loadu_ps(n.maxY + i), _CMP_LE_OQ));
        mask |= uint64_t(_mm256_movemask_ps(_mm256_and_ps(inX, inY))) << i;
    }
    return mask;
}

const bool g_wideScan = __builtin_cpu_supports("avx2");

} // namespace
#endif

uint64_t RTreeNode::Hits(const RTreeBox& w) const
{
#if RTREE_WIDE_SCAN
    if (g_wideScan)
        return WideHits(*this, w) & Below(count);
#endif
    uint64_t mask = 0;
#if defined(__SSE2__)
    const __m128 wMinX = _mm_set1_ps(w.minX), wMaxX = _mm_set1_ps(w.maxX);
    const __m128 wMinY = _mm_set1_ps(w.minY), wMaxY = _mm_set1_ps(w.maxY);
    for (int i = 0; i < count; i += 4) {
        __m128 inX = _mm_and_ps(_mm_cmple_ps(_mm_load_ps(minX + i), wMaxX), _mm_cmple_ps(wMinX, _mm_load_ps(maxX + i)));
        __m128 inY = _mm_and_ps(_mm_cmple_ps(_mm_load_ps(minY + i), wMaxY), _mm_cmple_ps(wMinY, _mm_load_ps(maxY + i)));
        mask |= uint64_t(_mm_movemask_ps(_mm_and_ps(inX, inY))) << i;
    }
#else
    for (int i = 0; i < count; i++) {
        bool in = (minX[i] <= w.maxX) & (w.minX <= maxX[i]) & (minY[i] <= w.maxY) & (w.minY <= maxY[i]);
        mask |= uint64_t(in) << i;
    }
#endif
    return mask & Below(count); // slots past the count hold stale boxes
}

RTree::~RTree()
{
    Clear();
    while (m_spare) {
        RTreeNode* next = m_spare->nextLeaf;
        delete m_spare;
        m_spare = next;
    }
}

RTreeNode* RTree::NewNode(bool leaf)
{
    // Graphs clear and refill their indexes many times; nodes of a cleared
    // tree are kept for reuse. Their stale slots are masked off by the count.
    RTreeNode* node = m_spare;
    if (node) {
        m_spare = node->nextLeaf;
        node->count = 0;
        node->nextLeaf = nullptr;
    } else {
        node = new RTreeNode;
    }
    node->leaf = leaf ? 1 : 0;
    m_nodeCount++;
    return node;
}

bool RTree::Insert(int32_t id, double x1, double y1, double x2, double y2)
{
    RTreeEntry item {};
    item.box = RTreeBox::Around(x1, y1, x2, y2);
    item.id = id;
    m_changes++;
    // Any insert invalidates a running query.
    m_resultHead = m_resultTail = nullptr;
    m_cursor = 0;
    m_pendingValid = false;

    if (m_gathering) {
        if (!m_gather)
            m_gather = NewNode(true);
        else if (m_gather->count == RTreeNode::Capacity)
            FlushGather();
        m_gather->SetEntry(m_gather->count++, item);
    } else {
        m_work = item;
        PlaceWork(0);
    }
    if (m_itemCount == 0)
        m_bounds = item.box;
    else
        Widen(m_bounds, item.box);
    m_itemCount++;
    return true;
}

void RTree::PlaceWork(int level)
{
    if (!m_root)
        m_root = NewNode(true);
    m_workLevel = level;
    if (InsertNode(m_root, m_heightGrowth) == 2) {
        RTreeNode* root = NewNode(false);
        root->SetEntry(0, m_split[0]);
        root->SetEntry(1, m_split[1]);
        root->count = 2;
        m_root = root;
        m_heightGrowth++;
    }
    m_workLevel = 0;
}

// A run of boxes that hangs together (the boxes of a chain of segments in
// order: the half perimeter of their bounds is at most the sum of theirs,
// twice that for a chain with gaps where pieces were taken out) makes as
// good a leaf as inserts one by one would, at a fraction of their cost; a
// scattered one is inserted item by item.
void RTree::FlushGather()
{
    RTreeNode* g = m_gather;
    RTreeBox bounds { g->minX[0], g->maxX[0], g->minY[0], g->maxY[0] };
    double sum = 0;
    for (int i = 0; i < g->count; i++) {
        const RTreeBox b { g->minX[i], g->maxX[i], g->minY[i], g->maxY[i] };
        Widen(bounds, b);
        sum += (double(b.maxX) - b.minX) + (double(b.maxY) - b.minY);
    }
    const double span = (double(bounds.maxX) - bounds.minX) + (double(bounds.maxY) - bounds.minY);
    if (span <= 2 * sum) {
        if (!m_root || (m_root->leaf && m_root->count == 0)) {
            if (m_root) {
                m_root->nextLeaf = m_spare;
                m_spare = m_root;
                m_nodeCount--;
            }
            m_root = g;
        } else {
            if (m_root->leaf) {
                // The root leaf and the run side by side under a new root.
                RTreeEntry old {};
                old.box = RTreeBox { m_root->minX[0], m_root->maxX[0], m_root->minY[0], m_root->maxY[0] };
                for (int i = 1; i < m_root->count; i++)
                    Widen(old.box, RTreeBox { m_root->minX[i], m_root->maxX[i], m_root->minY[i], m_root->maxY[i] });
                old.child = m_root;
                RTreeNode* root = NewNode(false);
                root->SetEntry(0, old);
                root->count = 1;
                m_root = root;
                m_heightGrowth++;
            }
            m_work = RTreeEntry {};
            m_work.box = bounds;
            m_work.child = g;
            PlaceWork(1);
        }
        m_gather = NewNode(true);
        return;
    }
    for (int i = 0; i < g->count; i++) {
        m_work = g->GetEntry(i);
        PlaceWork(0);
    }
    g->count = 0;
}

int RTree::InsertNode(RTreeNode* node, int level)
{
    if (level == m_workLevel) {
        if (node->count < RTreeNode::Capacity) {
            node->SetEntry(node->count++, m_work);
            return 1;
        }
        SplitNode(node, m_work);
        return 2;
    }

    const RTreeBox& w = m_work.box;
    const int count = node->count;
    // The entry whose box grows least in area when it takes in the work box;
    // the earlier entry wins ties.
    int best = -1;
#if RTREE_WIDE_SCAN
    if (g_wideScan)
        best = WideLeastGrowth(*node, w);
    else
#endif
#if defined(__SSE2__)
    {
        const __m128 wMinX = _mm_set1_ps(w.minX), wMaxX = _mm_set1_ps(w.maxX);
        const __m128 wMinY = _mm_set1_ps(w.minY), wMaxY = _mm_set1_ps(w.maxY);
        // Per lane: the least growth so far and its index (count when none).
        __m128 least = _mm_set1_ps(INFINITY);
        __m128i leastAt = _mm_set1_epi32(count);
        __m128i at = _mm_setr_epi32(0, 1, 2, 3);
        const __m128i four = _mm_set1_epi32(4), limit = _mm_set1_epi32(count);
        for (int i = 0; i < count; i += 4) {
            __m128 minX = _mm_load_ps(node->minX + i), maxX = _mm_load_ps(node->maxX + i);
            __m128 minY = _mm_load_ps(node->minY + i), maxY = _mm_load_ps(node->maxY + i);
            __m128 area = _mm_mul_ps(_mm_sub_ps(maxX, minX), _mm_sub_ps(maxY, minY));
            __m128 grown = _mm_mul_ps(_mm_sub_ps(_mm_max_ps(maxX, wMaxX), _mm_min_ps(minX, wMinX)),
                _mm_sub_ps(_mm_max_ps(maxY, wMaxY), _mm_min_ps(minY, wMinY)));
            __m128 growth = _mm_sub_ps(grown, area);
            if (i == 0 && !(_mm_cvtss_f32(growth) == _mm_cvtss_f32(growth)))
                break; // a NaN first entry: the plain scan below decides
            __m128i live = _mm_cmplt_epi32(at, limit); // slots past the count hold stale boxes
            __m128i take = _mm_and_si128(_mm_castps_si128(_mm_cmplt_ps(growth, least)), live);
            least = _mm_or_ps(_mm_and_ps(_mm_castsi128_ps(take), growth), _mm_andnot_ps(_mm_castsi128_ps(take), least));
            leastAt = _mm_or_si128(_mm_and_si128(take, at), _mm_andnot_si128(take, leastAt));
            at = _mm_add_epi32(at, four);
        }
        alignas(16) float lv[4];
        alignas(16) int32_t li[4];
        _mm_store_ps(lv, least);
        _mm_store_si128(reinterpret_cast<__m128i*>(li), leastAt);
        float bestGrowth = 0;
        for (int k = 0; k < 4; k++) {
            if (li[k] < count && (best < 0 || lv[k] < bestGrowth || (lv[k] == bestGrowth && li[k] < best))) {
                best = li[k];
                bestGrowth = lv[k];
            }
        }
    }
#endif
    if (best < 0) {
        // Infinite or NaN growth (boxes beyond the float range) or no SSE.
        best = 0;
        float bestGrowth = 0;
        for (int i = 0; i < count; i++) {
            float width = node->maxX[i] - node->minX[i], height = node->maxY[i] - node->minY[i];
            float grownWidth = std::fmax(node->maxX[i], w.maxX) - std::fmin(node->minX[i], w.minX);
            float grownHeight = std::fmax(node->maxY[i], w.maxY) - std::fmin(node->minY[i], w.minY);
            float growth = grownWidth * grownHeight - width * height;
            if (i == 0 || growth < bestGrowth) {
                best = i;
                bestGrowth = growth;
            }
        }
    }

    if (InsertNode(node->payload[best].child, level - 1) == 1) {
        if (w.minX < node->minX[best])
            node->minX[best] = w.minX;
        if (w.maxX > node->maxX[best])
            node->maxX[best] = w.maxX;
        if (w.minY < node->minY[best])
            node->minY[best] = w.minY;
        if (w.maxY > node->maxY[best])
            node->maxY[best] = w.maxY;
        return 1;
    }
    node->SetEntry(best, m_split[0]);
    RTreeEntry second = m_split[1];
    if (node->count < RTreeNode::Capacity) {
        node->SetEntry(node->count++, second);
        return 1;
    }
    SplitNode(node, second);
    return 2;
}

bool RTree::SplitNode(RTreeNode* node, const RTreeEntry& extra)
{
    constexpr int Full = RTreeNode::Capacity;
    constexpr int MaxSide = 48;
    // The full node and the extra entry, coordinate by coordinate as the
    // node keeps them: the node is refilled from these copies.
    alignas(16) float minX[Full + 1], maxX[Full + 1], minY[Full + 1], maxY[Full + 1];
    RTreeNode::Payload payload[Full + 1];
    std::memcpy(minX, node->minX, sizeof(float) * Full);
    std::memcpy(maxX, node->maxX, sizeof(float) * Full);
    std::memcpy(minY, node->minY, sizeof(float) * Full);
    std::memcpy(maxY, node->maxY, sizeof(float) * Full);
    std::memcpy(static_cast<void*>(payload), node->payload, sizeof(RTreeNode::Payload) * Full);
    minX[Full] = extra.box.minX;
    maxX[Full] = extra.box.maxX;
    minY[Full] = extra.box.minY;
    maxY[Full] = extra.box.maxY;
    std::memcpy(static_cast<void*>(&payload[Full]), &extra.child, sizeof(RTreeNode::Payload));

    double loX = 0, hiX = 0, loY = 0, hiY = 0, sumX = 0, sumY = 0;
    for (int i = 0; i < Full; i++) {
        double cx = static_cast<double>(minX[i]) + maxX[i];
        double cy = static_cast<double>(minY[i]) + maxY[i];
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
    const float* lo = alongX ? minX : minY;
    const float* hi = alongX ? maxX : maxY;

    RTreeNode* other = NewNode(node->leaf != 0);
    RTreeNode* halves[2] = { node, other };
    int counts[2] = { 0, 0 };
    for (int i = 0; i <= Full; i++) {
        double c = static_cast<double>(lo[i]) + hi[i];
        int h = counts[0] < MaxSide && (counts[1] == MaxSide || c < mean) ? 0 : 1;
        RTreeNode* n = halves[h];
        int at = counts[h]++;
        n->minX[at] = minX[i];
        n->maxX[at] = maxX[i];
        n->minY[at] = minY[i];
        n->maxY[at] = maxY[i];
        n->payload[at] = payload[i];
    }
    node->count = int16_t(counts[0]);
    other->count = int16_t(counts[1]);

    for (int h = 0; h < 2; h++) {
        const RTreeNode* n = halves[h];
        RTreeBox box { n->minX[0], n->maxX[0], n->minY[0], n->maxY[0] };
        for (int i = 1; i < n->count; i++)
            Widen(box, RTreeBox { n->minX[i], n->maxX[i], n->minY[i], n->maxY[i] });
        m_split[h].box = box;
        m_split[h].child = halves[h];
    }
    return true;
}

int RTree::Search(double x1, double y1, double x2, double y2, double margin)
{
    if (!m_root && !m_gather)
        return 0;
    m_resultHead = m_resultTail = nullptr;
    m_cursor = 0;
    m_pendingValid = false;
    double lx = x1 < x2 ? x1 : x2, hx = x1 < x2 ? x2 : x1;
    double ly = y1 < y2 ? y1 : y2, hy = y1 < y2 ? y2 : y1;
    m_work.box = RTreeBox::Around(lx - margin, ly - margin, hx + margin, hy + margin);
    m_work.id = -1;
    int total = m_root ? CollectLeaves(m_root) : 0;
    if (m_gather && m_gather->count > 0)
        total += CollectLeaves(m_gather);
    return total;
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
    for (uint64_t hits = node->Hits(m_work.box); hits; hits &= hits - 1)
        total += CollectLeaves(node->payload[__builtin_ctzll(hits)].child);
    return total;
}

bool RTree::SearchAll(double x1, double y1, double x2, double y2, double margin, Array<int>& out)
{
    m_resultHead = m_resultTail = nullptr;
    m_cursor = 0;
    m_pendingValid = false;
    const RTreeBox window = Window(x1, y1, x2, y2, margin);
    return (!m_root || CollectItems(m_root, window, out)) && (!m_gather || CollectItems(m_gather, window, out));
}

bool RTree::SearchEntries(double x1, double y1, double x2, double y2, double margin, Array<RTreeEntry>& out)
{
    m_resultHead = m_resultTail = nullptr;
    m_cursor = 0;
    m_pendingValid = false;
    const RTreeBox window = Window(x1, y1, x2, y2, margin);
    return (!m_root || CollectEntries(m_root, window, out)) && (!m_gather || CollectEntries(m_gather, window, out));
}

bool RTree::CollectEntries(const RTreeNode* node, const RTreeBox& window, Array<RTreeEntry>& out) const
{
    for (uint64_t hits = node->Hits(window); hits; hits &= hits - 1) {
        const int at = __builtin_ctzll(hits);
        if (node->leaf) {
            if (!out.Add(node->GetEntry(at)))
                return false;
        } else if (!CollectEntries(node->payload[at].child, window, out)) {
            return false;
        }
    }
    return true;
}

bool RTree::CollectItems(const RTreeNode* node, const RTreeBox& window, Array<int>& out) const
{
    // The leaves in the order CollectLeaves chains them, each one's hits in
    // slot order as Next takes them.
    if (node->leaf) {
        for (uint64_t hits = node->Hits(window); hits; hits &= hits - 1) {
            if (!out.Add(node->payload[__builtin_ctzll(hits)].id))
                return false;
        }
        return true;
    }
    for (uint64_t hits = node->Hits(window); hits; hits &= hits - 1) {
        if (!CollectItems(node->payload[__builtin_ctzll(hits)].child, window, out))
            return false;
    }
    return true;
}

int32_t RTree::Next()
{
    while (m_resultHead) {
        if (!m_pendingValid) {
            m_pending = m_resultHead->Hits(m_work.box) & ~Below(m_cursor);
            m_pendingValid = true;
        }
        if (m_pending) {
            int i = __builtin_ctzll(m_pending);
            m_pending &= m_pending - 1;
            m_cursor = i + 1;
            return m_resultHead->payload[i].id;
        }
        m_cursor = 0;
        m_pendingValid = false;
        m_resultHead = m_resultHead->nextLeaf;
    }
    return -1;
}

void RTree::RemoveCurrent()
{
    RTreeNode* leaf = m_resultHead;
    if (!leaf || m_cursor <= 0 || m_cursor > leaf->count)
        return;
    m_changes++;
    int at = m_cursor - 1;
    int rest = leaf->count - at - 1;
    std::memmove(leaf->minX + at, leaf->minX + at + 1, sizeof(float) * rest);
    std::memmove(leaf->maxX + at, leaf->maxX + at + 1, sizeof(float) * rest);
    std::memmove(leaf->minY + at, leaf->minY + at + 1, sizeof(float) * rest);
    std::memmove(leaf->maxY + at, leaf->maxY + at + 1, sizeof(float) * rest);
    std::memmove(static_cast<void*>(leaf->payload + at), leaf->payload + at + 1, sizeof(RTreeNode::Payload) * rest);
    leaf->count--;
    // The entry that moved into place is tested next.
    m_cursor = at;
    m_pendingValid = false;
}

bool RTree::Remove(int32_t id, double x1, double y1, double x2, double y2)
{
    m_resultHead = m_resultTail = nullptr;
    m_cursor = 0;
    m_pendingValid = false;
    m_changes++;
    const RTreeBox box = RTreeBox::Around(x1, y1, x2, y2);
    return (m_root && RemoveFrom(m_root, id, box)) || (m_gather && RemoveFrom(m_gather, id, box));
}

// Boxes only grow, so every node on the way to the item holds its box.
bool RTree::RemoveFrom(RTreeNode* node, int32_t id, const RTreeBox& box)
{
    const int count = node->count;
    uint64_t holds = 0;
#if RTREE_WIDE_SCAN
    if (g_wideScan)
        holds = WideHolds(*node, box) & Below(count);
    else
#endif
    {
        for (int i = 0; i < count; i++) {
            bool in = node->minX[i] <= box.minX && node->maxX[i] >= box.maxX && node->minY[i] <= box.minY
                && node->maxY[i] >= box.maxY;
            holds |= uint64_t(in) << i;
        }
    }
    for (; holds; holds &= holds - 1) {
        const int at = __builtin_ctzll(holds);
        if (!node->leaf) {
            if (RemoveFrom(node->payload[at].child, id, box))
                return true;
            continue;
        }
        if (node->payload[at].id != id)
            continue;
        int rest = count - at - 1;
        std::memmove(node->minX + at, node->minX + at + 1, sizeof(float) * rest);
        std::memmove(node->maxX + at, node->maxX + at + 1, sizeof(float) * rest);
        std::memmove(node->minY + at, node->minY + at + 1, sizeof(float) * rest);
        std::memmove(node->maxY + at, node->maxY + at + 1, sizeof(float) * rest);
        std::memmove(static_cast<void*>(node->payload + at), node->payload + at + 1, sizeof(RTreeNode::Payload) * rest);
        node->count--;
        return true;
    }
    return false;
}

void RTree::FreeNode(RTreeNode* node)
{
    if (!node->leaf) {
        for (int i = 0; i < node->count; i++)
            FreeNode(node->payload[i].child);
    }
    node->nextLeaf = m_spare;
    m_spare = node;
}

void RTree::Clear()
{
    if (m_root)
        FreeNode(m_root);
    if (m_gather)
        FreeNode(m_gather);
    m_gather = nullptr;
    m_root = m_resultHead = m_resultTail = nullptr;
    m_cursor = m_itemCount = m_nodeCount = m_heightGrowth = 0;
    m_changes++;
    m_pending = 0;
    m_pendingValid = false;
    m_bounds = RTreeBox();
    m_work = RTreeEntry {};
    m_split[0] = m_split[1] = RTreeEntry {};
}
