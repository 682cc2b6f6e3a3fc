#include "features/RTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace {

std::set<int> Collect(RTree& tree, double x1, double y1, double x2, double y2, double margin = 0)
{
    std::set<int> ids;
    tree.Search(x1, y1, x2, y2, margin);
    for (int id = tree.Next(); id != -1; id = tree.Next())
        ids.insert(id);
    return ids;
}

struct Box {
    double x1, y1, x2, y2;
};

bool Overlaps(const Box& b, double lx, double ly, double hx, double hy)
{
    return b.x1 <= hx && lx <= b.x2 && b.y1 <= hy && ly <= b.y2;
}

} // namespace

TEST(RTree, SixtyFifthInsertSplitsTheRootLeaf)
{
    RTree tree;
    for (int i = 0; i < 64; i++)
        tree.Insert(i, i, 0, i + 1, 1);
    ASSERT_NE(tree.GetRoot(), nullptr);
    EXPECT_EQ(tree.GetRoot()->leaf, 1);
    EXPECT_EQ(tree.GetRoot()->count, 64);
    EXPECT_EQ(tree.GetNodeCount(), 1);

    tree.Insert(64, 64, 0, 65, 1);
    EXPECT_EQ(tree.GetRoot()->leaf, 0);
    EXPECT_EQ(tree.GetRoot()->count, 2);
    EXPECT_EQ(tree.GetNodeCount(), 3);
    EXPECT_EQ(tree.GetHeightGrowth(), 1);
    EXPECT_EQ(tree.GetItemCount(), 65);
    const RTreeBox& b = tree.GetBounds();
    EXPECT_EQ(b.minX, 0);
    EXPECT_EQ(b.maxX, 65);
    EXPECT_EQ(b.maxY, 1);
    EXPECT_EQ(Collect(tree, -1, -1, 100, 2).size(), 65u);
}

TEST(RTree, IdenticalBoxesFillTheNewNodeFirst)
{
    RTree tree;
    for (int i = 0; i < 65; i++)
        tree.Insert(i, 5, 5, 6, 7);
    const RTreeNode* root = tree.GetRoot();
    ASSERT_EQ(root->count, 2);
    EXPECT_EQ(root->payload[0].child->count, 17);
    EXPECT_EQ(root->payload[1].child->count, 48);
    // The first 48 went to the new node, the last 17 stayed in the old one.
    EXPECT_EQ(root->payload[1].child->payload[0].id, 0);
    EXPECT_EQ(root->payload[0].child->payload[0].id, 48);
}

TEST(RTree, WindowEdgesAndMargins)
{
    RTree tree;
    tree.Insert(1, 10, 10, 20, 20);
    tree.Insert(2, 40, 5.05, 100, 5.05); // horizontal segment 0.05 above (50, 5)
    EXPECT_EQ(Collect(tree, 20, 0, 30, 10), (std::set<int> { 1 })); // touches a corner
    EXPECT_EQ(Collect(tree, 50, 5, 50, 5, 0.1), (std::set<int> { 2 }));
    EXPECT_EQ(Collect(tree, 50, 5, 50, 5, 0.01), (std::set<int> {}));
    EXPECT_EQ(Collect(tree, 30, 30, 25, 25), (std::set<int> {})); // corners in any order
    EXPECT_EQ(Collect(tree, 15, 25, 12, 18), (std::set<int> { 1 }));
}

TEST(RTree, CandidatesAlwaysHoldTheExactAnswer)
{
    // Map coordinates where a float step is about 0.06: tiny boxes and windows
    // must still be found, whichever way they round.
    for (double base : { -1000.0, 650000.0, -5.3e6 }) {
        std::mt19937 rng(1234);
        std::uniform_real_distribution<double> pos(base, base + 2000);
        std::uniform_real_distribution<double> size(0, 3);
        RTree tree;
        std::vector<Box> boxes;
        for (int i = 0; i < 20000; i++) {
            double x = pos(rng), y = pos(rng) - base + base * 0.5;
            Box b { x, y, x + size(rng) * (i % 7 == 0 ? 0.001 : 1), y + size(rng) };
            boxes.push_back(b);
            tree.Insert(i, b.x2, b.y2, b.x1, b.y1);
        }
        EXPECT_GT(tree.GetHeightGrowth(), 1);
        for (int q = 0; q < 300; q++) {
            double x = pos(rng), y = pos(rng) - base + base * 0.5;
            double w = q % 3 == 0 ? 0 : size(rng) * 10, m = q % 2 ? 0.01 : 0;
            std::set<int> got = Collect(tree, x, y, x + w, y + w, m);
            for (int i = 0; i < (int)boxes.size(); i++) {
                if (Overlaps(boxes[i], x - m, y - m, x + w + m, y + w + m)) {
                    ASSERT_TRUE(got.count(i)) << "base " << base << " item " << i;
                }
            }
        }
    }
}

TEST(RTree, RemoveCurrentDropsOnlyThatEntry)
{
    RTree tree;
    for (int i = 0; i < 500; i++)
        tree.Insert(i, i % 25, i / 25, i % 25 + 0.5, i / 25 + 0.5);
    std::set<int> removed;
    for (int target : { 0, 63, 64, 250, 499 }) {
        tree.Search(target % 25, target / 25, target % 25, target / 25, 0);
        for (int id = tree.Next(); id != -1; id = tree.Next()) {
            if (id == target) {
                tree.RemoveCurrent();
                removed.insert(id);
                break;
            }
        }
    }
    EXPECT_EQ(removed.size(), 5u);
    std::set<int> all = Collect(tree, -1, -1, 100, 100);
    EXPECT_EQ(all.size(), 495u);
    for (int r : removed)
        EXPECT_EQ(all.count(r), 0u);
}

// Remove finds an item by its id and box and leaves the tree exactly as a
// search and RemoveCurrent would: later queries list the same items in the
// same order, whether taken one by one or all at once.
TEST(RTree, RemoveByIdAndSearchAllMatchTheStepwiseCalls)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> pos(0, 1000), size(0, 20);
    std::vector<Box> boxes;
    RTree byId, bySearch;
    for (int i = 0; i < 3000; i++) {
        double x = pos(rng), y = pos(rng);
        Box b { x, y, x + size(rng), y + size(rng) };
        boxes.push_back(b);
        byId.Insert(i, b.x2, b.y2, b.x1, b.y1); // corners in any order
        bySearch.Insert(i, b.x1, b.y1, b.x2, b.y2);
    }
    for (int i = 0; i < 3000; i += 7) {
        const Box& b = boxes[size_t(i)];
        ASSERT_TRUE(byId.Remove(i, b.x1, b.y1, b.x2, b.y2));
        bySearch.Search(b.x1, b.y1, b.x2, b.y2, 0);
        for (int id = bySearch.Next(); id != -1; id = bySearch.Next()) {
            if (id == i) {
                bySearch.RemoveCurrent();
                break;
            }
        }
    }
    EXPECT_FALSE(byId.Remove(7, boxes[7].x1, boxes[7].y1, boxes[7].x2, boxes[7].y2)); // gone already
    EXPECT_FALSE(byId.Remove(5000, 0, 0, 1, 1));
    // SearchAll gives the same answer in the same order as Search and Next.
    for (int q = 0; q < 50; q++) {
        double x = pos(rng), y = pos(rng), margin = q % 2 ? 3 : 0;
        std::vector<int> a, b;
        byId.Search(x, y, x + 60, y + 60, margin);
        for (int id = byId.Next(); id != -1; id = byId.Next())
            a.push_back(id);
        bySearch.Search(x, y, x + 60, y + 60, margin);
        for (int id = bySearch.Next(); id != -1; id = bySearch.Next())
            b.push_back(id);
        EXPECT_EQ(a, b);
        for (int id : a)
            EXPECT_NE(id % 7, 0);
        Array<int> all;
        all.Add(-5); // appended to, not replaced
        ASSERT_TRUE(byId.SearchAll(x + 60, y + 60, x, y, margin, all));
        ASSERT_EQ(all.GetCount(), int(a.size()) + 1);
        EXPECT_EQ(all[0], -5);
        for (size_t i = 0; i < a.size(); i++)
            EXPECT_EQ(all[int(i) + 1], a[i]);
    }
    RTree empty;
    Array<int> none;
    EXPECT_TRUE(empty.SearchAll(0, 0, 1, 1, 0, none));
    EXPECT_EQ(none.GetCount(), 0);
}

TEST(RTree, ClearEmptiesEverything)
{
    RTree tree;
    EXPECT_EQ(tree.Search(0, 0, 1, 1, 0), 0);
    EXPECT_EQ(tree.Next(), -1);
    tree.RemoveCurrent(); // nothing to remove: no effect
    for (int i = 0; i < 1000; i++)
        tree.Insert(i, i, i, i + 1, i + 1);
    EXPECT_GT(tree.Search(0, 0, 2000, 2000, 0), 0);
    tree.Clear();
    EXPECT_EQ(tree.Search(0, 0, 2000, 2000, 0), 0);
    EXPECT_EQ(tree.Next(), -1);
    EXPECT_EQ(tree.GetItemCount(), 0);
    EXPECT_EQ(tree.GetNodeCount(), 0);
    EXPECT_EQ(tree.GetHeightGrowth(), 0);
    tree.Insert(7, 1, 1, 2, 2);
    EXPECT_EQ(Collect(tree, 0, 0, 3, 3), (std::set<int> { 7 }));
}

namespace {

std::set<int> Sorted(const Array<int>& ids)
{
    return std::set<int>(ids.begin(), ids.end());
}

} // namespace

// A gathering tree answers every query with the same items as a plain one
// (only their order may differ): runs of a chain join as whole leaves,
// scattered runs item by item, removals and RemoveCurrent reach the gathered
// leaf as well as the tree, and the boxes come back as they were rounded.
TEST(RTree, GatheringFindsWhatThePlainTreeFinds)
{
    for (int shape = 0; shape < 2; shape++) {
        std::mt19937 rng(77 + shape);
        std::uniform_real_distribution<double> pos(0, 3000), jitter(-0.3, 0.3);
        RTree plain, gathering;
        gathering.SetGathering(true);
        std::vector<Box> boxes;
        double x = 600000, y = 200000;
        for (int i = 0; i < 5000; i++) {
            Box b;
            if (shape == 0) { // a spiral traced segment by segment
                const double a = i * 0.01, r = 100 + i * 0.05;
                const double nx = 600000 + r * std::cos(a) + jitter(rng), ny = 200000 + r * std::sin(a);
                b = Box { x, y, nx, ny };
                x = nx;
                y = ny;
            } else {
                const double bx = 600000 + pos(rng), by = 200000 + pos(rng);
                b = Box { bx, by, bx + 5, by + 3 };
            }
            boxes.push_back(b);
            plain.Insert(i, b.x1, b.y1, b.x2, b.y2);
            gathering.Insert(i, b.x1, b.y1, b.x2, b.y2);
            if (i % 11 == 5) {
                const Box& old = boxes[size_t(i - 5)];
                EXPECT_TRUE(plain.Remove(i - 5, old.x1, old.y1, old.x2, old.y2));
                EXPECT_TRUE(gathering.Remove(i - 5, old.x1, old.y1, old.x2, old.y2));
            }
            if (i % 97 != 0)
                continue;
            const Box& at = boxes[size_t(i / 2)];
            for (double m : { 0.0, 0.01, 40.0 }) {
                Array<int> a, g;
                ASSERT_TRUE(plain.SearchAll(at.x1, at.y1, at.x2, at.y2, m, a));
                ASSERT_TRUE(gathering.SearchAll(at.x1, at.y1, at.x2, at.y2, m, g));
                EXPECT_EQ(Sorted(a), Sorted(g)) << "shape " << shape << " at " << i;
                EXPECT_EQ(Collect(gathering, at.x1, at.y1, at.x2, at.y2, m), Sorted(a));
                Array<RTreeEntry> entries;
                ASSERT_TRUE(gathering.SearchEntries(at.x1, at.y1, at.x2, at.y2, m, entries));
                ASSERT_EQ(entries.GetCount(), g.GetCount());
                for (const RTreeEntry& e : entries) {
                    const Box& b = boxes[size_t(e.id)];
                    const RTreeBox r = RTreeBox::Around(b.x1, b.y1, b.x2, b.y2);
                    EXPECT_TRUE(e.box.minX == r.minX && e.box.maxX == r.maxX && e.box.minY == r.minY
                        && e.box.maxY == r.maxY);
                }
            }
        }
        EXPECT_EQ(gathering.GetItemCount(), plain.GetItemCount());
        if (shape == 0) { // whole leaves: full ones, fewer of them
            EXPECT_LT(gathering.GetNodeCount(), plain.GetNodeCount() * 3 / 4);
        }
        // The last inserts are still gathered: RemoveCurrent takes one there.
        const Box& last = boxes.back();
        gathering.Search(last.x1, last.y1, last.x2, last.y2, 0);
        bool removed = false;
        for (int id = gathering.Next(); id != -1 && !removed; id = gathering.Next()) {
            if (id == 4999) {
                gathering.RemoveCurrent();
                removed = true;
            }
        }
        EXPECT_TRUE(removed);
        EXPECT_EQ(Collect(gathering, last.x1, last.y1, last.x2, last.y2).count(4999), 0u);
        gathering.Clear();
        EXPECT_EQ(Collect(gathering, 0, 0, 1e7, 1e7).size(), 0u);
        gathering.Insert(1, 0, 0, 1, 1);
        EXPECT_EQ(Collect(gathering, 0, 0, 1, 1), std::set<int> { 1 });
    }
}
