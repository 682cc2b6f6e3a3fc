// R-tree: a million inserts one by one and window queries, ours against
// boost's rtree inserting one by one too. We have no bulk loading; boost's
// packing constructor is listed beside for what it costs, and queries are
// also run on its packed tree. Both sides store float boxes rounded outward,
// so each may return a few extra candidates; the items whose exact boxes meet
// the window are counted, and those counts must agree.
#include "Answer.h"
#include "features/RTree.h"

#include <benchmark/benchmark.h>

#include <cmath>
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

bool ExactlyMeets(const Box& a, const Box& b)
{
    return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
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
    int count = 0;
    for (auto _ : state) {
        RTree tree;
        BuildOurs(tree);
        benchmark::DoNotOptimize(tree.GetNodeCount());
        count = tree.GetItemCount();
    }
    SetAnswer(state, count);
}
BENCHMARK(Insert_ours)->Name("Insert/ours")->Unit(benchmark::kMillisecond);

void Query_ours(benchmark::State& state)
{
    RTree tree;
    BuildOurs(tree);
    const std::vector<Box>& items = Items();
    const std::vector<Box>& windows = Windows();
    long candidates = 0, exact = 0;
    for (auto _ : state) {
        candidates = exact = 0;
        for (const Box& w : windows) {
            tree.Search(w.x1, w.y1, w.x2, w.y2, 0);
            for (int id = tree.Next(); id != -1; id = tree.Next()) {
                candidates++;
                exact += ExactlyMeets(items[id], w);
            }
        }
    }
    state.counters["candidates"] = double(candidates);
    SetAnswer(state, double(exact));
}
BENCHMARK(Query_ours)->Name("Query/ours")->Unit(benchmark::kMillisecond);

#ifdef RAVOLIN_HAVE_BOOST
namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using BValue = std::pair<BBox, int>;
using BTree = bgi::rtree<BValue, bgi::quadratic<16>>;

// Rounded outward, as ours stores its boxes.
float Down(double v)
{
    float f = float(v);
    return double(f) > v ? std::nextafter(f, -INFINITY) : f;
}

float Up(double v)
{
    float f = float(v);
    return double(f) < v ? std::nextafter(f, INFINITY) : f;
}

BBox ToBoost(const Box& b)
{
    return BBox(BPoint(Down(b.x1), Down(b.y1)), BPoint(Up(b.x2), Up(b.y2)));
}

std::vector<BValue> BoostValues()
{
    const std::vector<Box>& items = Items();
    std::vector<BValue> values;
    values.reserve(items.size());
    for (int i = 0; i < ItemCount; i++)
        values.emplace_back(ToBoost(items[i]), i);
    return values;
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
    size_t count = 0;
    for (auto _ : state) {
        BTree tree;
        BuildRef(tree);
        benchmark::DoNotOptimize(tree.size());
        count = tree.size();
    }
    SetAnswer(state, double(count));
}
BENCHMARK(Insert_ref)->Name("Insert/ref")->Unit(benchmark::kMillisecond);

// The packing constructor: what bulk loading would cost.
void Pack_ref(benchmark::State& state)
{
    std::vector<BValue> values = BoostValues();
    for (auto _ : state) {
        BTree tree(values.begin(), values.end());
        benchmark::DoNotOptimize(tree.size());
    }
}
BENCHMARK(Pack_ref)->Name("Insert/boost_packed")->Unit(benchmark::kMillisecond);

// An output iterator that checks each candidate against its exact box.
struct Counter {
    const Box* window;
    long* candidates;
    long* exact;
    Counter& operator*() { return *this; }
    Counter& operator++() { return *this; }
    Counter& operator++(int) { return *this; }
    Counter& operator=(const BValue& v)
    {
        ++*candidates;
        *exact += ExactlyMeets(Items()[size_t(v.second)], *window);
        return *this;
    }
};

void QueryRef(benchmark::State& state, bool packed)
{
    BTree loaded;
    if (!packed)
        BuildRef(loaded);
    std::vector<BValue> values = packed ? BoostValues() : std::vector<BValue>();
    BTree packedTree(values.begin(), values.end());
    const BTree& tree = packed ? packedTree : loaded;
    const std::vector<Box>& windows = Windows();
    Items();
    long candidates = 0, exact = 0;
    for (auto _ : state) {
        candidates = exact = 0;
        for (const Box& w : windows)
            tree.query(bgi::intersects(ToBoost(w)), Counter { &w, &candidates, &exact });
    }
    state.counters["candidates"] = double(candidates);
    SetAnswer(state, double(exact));
}
BENCHMARK_CAPTURE(QueryRef, inserted, false)->Name("Query/ref")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(QueryRef, packed, true)->Name("Query/ref_packed")->Unit(benchmark::kMillisecond);
#endif

} // namespace
