// R-tree: bulk inserts and window queries, ours against boost's rtree.
#include "features/RTree.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#ifdef RAVOLIN_HAVE_BOOST
// Boost.Math, which the geometry headers pull in, includes one of Boost's
// own deprecated headers; the notice is about Boost, not this file.
#define BOOST_ALLOW_DEPRECATED_HEADERS
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#endif

namespace {

constexpr int ItemCount = 1000000;
constexpr int QueryCount = 100000;

struct Box {
    double x1, y1, x2, y2;
};

// count boxes with sides up to maxSide scattered over a 100 km map sheet at
// projected coordinates, the same for a seed on every run.
std::vector<Box> ScatterBoxes(unsigned seed, int count, double maxSide)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> pos(0, 100000);
    std::uniform_real_distribution<double> len(0, maxSide);
    std::vector<Box> v(count);
    for (Box& b : v) {
        double x = 600000 + pos(rng), y = 5200000 + pos(rng);
        b = { x, y, x + len(rng), y + len(rng) };
    }
    return v;
}

// Segment-sized boxes, as the overlay graph indexes them.
const std::vector<Box>& Items()
{
    static std::vector<Box> items = ScatterBoxes(42, ItemCount, 20);
    return items;
}

const std::vector<Box>& Windows()
{
    static std::vector<Box> windows = ScatterBoxes(7, QueryCount, 200);
    return windows;
}

void BuildOurs(RTree& tree)
{
    const std::vector<Box>& items = Items();
    for (int i = 0; i < ItemCount; i++)
        tree.Insert(i, items[i].x1, items[i].y1, items[i].x2, items[i].y2);
}

void Insert_ours(benchmark::State& state)
{
    Items();
    for (auto _ : state) {
        RTree tree;
        BuildOurs(tree);
        benchmark::DoNotOptimize(tree.GetNodeCount());
    }
}
BENCHMARK(Insert_ours)->Name("Insert/ours")->Unit(benchmark::kMillisecond);

void Query_ours(benchmark::State& state)
{
    RTree tree;
    BuildOurs(tree);
    const std::vector<Box>& windows = Windows();
    long found = 0;
    for (auto _ : state) {
        for (const Box& w : windows) {
            tree.Search(w.x1, w.y1, w.x2, w.y2, 0);
            for (int id = tree.Next(); id != -1; id = tree.Next())
                found++;
        }
    }
    state.counters["found"] = double(found) / state.iterations();
}
BENCHMARK(Query_ours)->Name("Query/ours")->Unit(benchmark::kMillisecond);

#ifdef RAVOLIN_HAVE_BOOST
namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using BValue = std::pair<BBox, int>;
using BTree = bgi::rtree<BValue, bgi::quadratic<16>>;

BBox ToBoost(const Box& b)
{
    return BBox(BPoint(float(b.x1), float(b.y1)), BPoint(float(b.x2), float(b.y2)));
}

void BuildRef(BTree& tree)
{
    const std::vector<Box>& items = Items();
    for (int i = 0; i < ItemCount; i++)
        tree.insert(BValue(ToBoost(items[i]), i));
}

void Insert_ref(benchmark::State& state)
{
    Items();
    for (auto _ : state) {
        BTree tree;
        BuildRef(tree);
        benchmark::DoNotOptimize(tree.size());
    }
}
BENCHMARK(Insert_ref)->Name("Insert/ref")->Unit(benchmark::kMillisecond);

struct Counter {
    long* n;
    Counter& operator*() { return *this; }
    Counter& operator++() { return *this; }
    Counter& operator++(int) { return *this; }
    Counter& operator=(const BValue&)
    {
        ++*n;
        return *this;
    }
};

void Query_ref(benchmark::State& state)
{
    BTree tree;
    BuildRef(tree);
    const std::vector<Box>& windows = Windows();
    long found = 0;
    for (auto _ : state) {
        for (const Box& w : windows)
            tree.query(bgi::intersects(ToBoost(w)), Counter { &found });
    }
    state.counters["found"] = double(found) / state.iterations();
}
BENCHMARK(Query_ref)->Name("Query/ref")->Unit(benchmark::kMillisecond);
#endif

} // namespace
