// The overlay, the buffer builder and the grid union over random shapes,
// checked by an independent library: tests/data/features/parcel_overlay.py
// and buffer_property.py make the cases with their reference areas and then
// check what came of them (area identities, reference areas, valid results).
// RAVOLIN_OVERLAY_CASES sets the number of overlay cases (1000 by default;
// see CONTRIBUTING.md for the long run).
#include "features/BufferBuilder.h"
#include "features/GridUnion.h"
#include "features/OverlayGraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string Python()
{
    // The system's interpreter carries the distribution's shapely.
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

std::string RunCommand(const std::string& command, int& status)
{
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) {
        status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    status = pclose(p);
    return out;
}

struct Layers {
    double originX = 0, originY = 0;
    std::vector<Geometry> a, b;
};

Geometry ParseRings(std::istringstream& in)
{
    Geometry g;
    g.Init(GeometryArea);
    GeometryPart* part = g.parts.AddEmpty();
    std::string token;
    while (in >> token) {
        if (token == "|") {
            part = g.parts.AddEmpty();
            continue;
        }
        double x = std::stod(token), y;
        in >> y;
        part->Add(Point { x, y, 0 });
    }
    return g;
}

// The signed area of the rings, taken about the case's origin height: outer rings
// clockwise count positive, holes negative.
double RingsArea(const Geometry& g, double oy)
{
    double sum = 0;
    for (const GeometryPart& ring : g.parts) {
        int n = ring.GetCount();
        for (int i = 0; i < n; i++) {
            const Point& p = ring[i == 0 ? n - 1 : i - 1];
            const Point& c = ring[i];
            sum += (c.x - p.x) * ((c.y - oy) + (p.y - oy));
        }
    }
    return sum * 0.5;
}

struct Outcome {
    bool built = false;
    double area = 0;
    double areaA = 0; // faces inside the first operand
    double areaB = 0;
    std::vector<Geometry> faces;
};

Outcome Overlay(const Layers& layers, bool withB, int mode)
{
    OverlayGraph graph;
    Outcome out;
    if (layers.a.empty() && (!withB || layers.b.empty())) {
        out.built = true; // nothing to overlay: no area
        return out;
    }
    int32_t id = 1;
    for (const Geometry& g : layers.a) {
        Geometry copy(g);
        if (!graph.AddArea(id++, copy))
            return out;
    }
    if (withB) {
        for (const Geometry& g : layers.b) {
            Geometry copy(g);
            if (!graph.AddArea(OverlaySecondOperand | id++, copy))
                return out;
        }
    }
    if (!graph.Build(mode))
        return out;
    out.built = true;
    for (int k = 1; k < graph.GetAreaNum(); k++) {
        Geometry face;
        int32_t source;
        if (!graph.GetArea(k, source, face, false))
            continue;
        double area = RingsArea(face, layers.originY);
        out.area += area;
        if (graph.GetFace(k).slotA != -1)
            out.areaA += area;
        if (graph.GetFace(k).slotB != -1)
            out.areaB += area;
        out.faces.push_back(face);
    }
    return out;
}

void WriteFaces(std::ostream& out, const char* mode, const Outcome& o)
{
    for (const Geometry& g : o.faces) {
        out << "face " << mode;
        for (int r = 0; r < g.parts.GetCount(); r++) {
            if (r > 0)
                out << " |";
            for (const Point& p : g.parts[r])
                out << ' ' << p.x << ' ' << p.y;
        }
        out << '\n';
    }
}

} // namespace

TEST(OverlayProperty, RandomParcelLayersKeepTheirArea)
{
    int status = 0;
    RunCommand(Python() + " -c 'import shapely'", status);
    if (status != 0)
        GTEST_SKIP() << "python3 with shapely is missing";
    int count = 1000;
    if (const char* env = std::getenv("RAVOLIN_OVERLAY_CASES"))
        count = std::atoi(env);
    ASSERT_GT(count, 0);
    // RAVOLIN_OVERLAY_FIRST_CASE starts elsewhere: a case of a long run again.
    int first = 0;
    if (const char* env = std::getenv("RAVOLIN_OVERLAY_FIRST_CASE"))
        first = std::atoi(env);

    char dir[] = "/tmp/overlay-property-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string cases = std::string(dir) + "/cases.txt", results = std::string(dir) + "/results.txt";
    const std::string script = std::string(RAVOLIN_TEST_DATA) + "/features/parcel_overlay.py";
    std::string said = RunCommand(Python() + " '" + script + "' cases " + std::to_string(count) + " '" + cases + "' " + std::to_string(first), status);
    ASSERT_EQ(status, 0) << said;

    std::ifstream in(cases);
    std::ofstream out(results);
    out.precision(17);
    ASSERT_TRUE(in.good() && out.good());
    std::string line;
    int index = -1;
    Layers layers;
    auto flush = [&]() {
        if (index < 0)
            return;
        out << "case " << index << '\n';
        Outcome alone = Overlay(layers, false, OverlayDissolve);
        Outcome every = Overlay(layers, true, OverlayAll);
        Outcome inter = Overlay(layers, true, OverlayIntersection);
        Outcome diff = Overlay(layers, true, OverlayDifference);
        Outcome uni = Overlay(layers, true, OverlayDissolve);
        const char* names[] = { "alone", "all", "inter", "diff", "union" };
        const Outcome* outcomes[] = { &alone, &every, &inter, &diff, &uni };
        bool failed = false;
        for (int k = 0; k < 5; k++) {
            if (!outcomes[k]->built) {
                out << "failed " << names[k] << '\n';
                failed = true;
            }
        }
        if (failed)
            return;
        out << "areas " << alone.area << ' ' << every.areaA << ' ' << every.areaB << ' ' << inter.area << ' '
            << diff.area << ' ' << uni.area << '\n';
        WriteFaces(out, "inter", inter);
        WriteFaces(out, "diff", diff);
        WriteFaces(out, "union", uni);
    };
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "case") {
            flush();
            layers = Layers();
            words >> index >> layers.originX >> layers.originY;
        } else if (kind == "a") {
            layers.a.push_back(ParseRings(words));
        } else if (kind == "b") {
            layers.b.push_back(ParseRings(words));
        }
    }
    flush();
    out.close();

    said = RunCommand(Python() + " '" + script + "' check '" + cases + "' '" + results + "'", status);
    EXPECT_EQ(status, 0) << said;
    if (status == 0) {
        std::remove(cases.c_str());
        std::remove(results.c_str());
        rmdir(dir);
    }
}

namespace {

void WriteRings(std::ostream& out, const char* tag, const Geometry& g)
{
    for (const GeometryPart& ring : g.parts) {
        out << tag;
        for (const Point& p : ring)
            out << ' ' << p.x << ' ' << p.y;
        out << '\n';
    }
}

} // namespace

TEST(OverlayProperty, BuffersAndTheGridUnionMatchTheReference)
{
    int status = 0;
    RunCommand(Python() + " -c 'import shapely'", status);
    if (status != 0)
        GTEST_SKIP() << "python3 with shapely is missing";
    char dir[] = "/tmp/buffer-property-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string cases = std::string(dir) + "/cases.txt", results = std::string(dir) + "/results.txt";
    const std::string script = std::string(RAVOLIN_TEST_DATA) + "/features/buffer_property.py";
    std::string said = RunCommand(Python() + " '" + script + "' cases 150 '" + cases + "'", status);
    ASSERT_EQ(status, 0) << said;

    std::ifstream in(cases);
    std::ofstream out(results);
    out.precision(17);
    ASSERT_TRUE(in.good() && out.good());
    GridUnion grid;
    // One cell holds every shape near the origin: its union is all of theirs.
    ASSERT_TRUE(grid.Init(-1000, -1000, 32e6, 32e6));
    std::string line;
    for (int index = 0; std::getline(in, line); index++) {
        std::istringstream words(line);
        std::string kind;
        double distance, x, y;
        words >> kind >> distance;
        Geometry g;
        g.Init(kind == "point" ? GeometryPoint : kind == "line" ? GeometryLine : GeometryArea);
        while (words >> x >> y)
            g.AddPoint(Point { x, y, 0 });
        BufferBuilder builder;
        Geometry buffer;
        if (!builder.Build(g, buffer, distance, false, false)) {
            out << "failed " << index << '\n';
            continue;
        }
        out << "case " << index << ' ' << buffer.GetArea(false) << '\n';
        WriteRings(out, "ring", buffer);
        if (kind != "area" && std::fabs(g.parts[0][0].x) < 1e5) {
            // What the grid union adds: the buffer, simplified as it does.
            Geometry piece(buffer);
            piece.Generalize(GridUnion::SimplifyTolerance(distance));
            WriteRings(out, "piece", piece);
            ASSERT_TRUE(grid.AddBuffered(g, distance));
        }
    }
    Array<Geometry> merged;
    ASSERT_TRUE(grid.Merge(merged));
    ASSERT_EQ(merged.GetCount(), 1);
    out << "grid " << merged[0].GetArea(false) << '\n';
    WriteRings(out, "ring", merged[0]);
    out.close();

    said = RunCommand(Python() + " '" + script + "' check '" + cases + "' '" + results + "'", status);
    EXPECT_EQ(status, 0) << said;
    if (status == 0) {
        std::remove(cases.c_str());
        std::remove(results.c_str());
        rmdir(dir);
    }
}

namespace {

constexpr double OriginX = 600000, OriginY = 5200000;

// The benchmark's parcel layers: side x side 16-gons on a 20 m grid that do
// not touch one another; the second layer is shifted and turned a little.
std::vector<Geometry> BenchParcels(int side, bool second)
{
    std::vector<Geometry> v;
    const double cell = 20, turn = second ? 0.1 : 0, shift = second ? 7.3 : 0;
    for (int i = 0; i < side; i++) {
        for (int j = 0; j < side; j++) {
            double x = i * cell + shift, y = j * cell + shift * 0.6;
            double cx = OriginX + x * std::cos(turn) - y * std::sin(turn);
            double cy = OriginY + x * std::sin(turn) + y * std::cos(turn);
            Geometry g;
            g.Init(GeometryArea);
            for (int k = 0; k < 16; k++) {
                double a = -k * 2 * M_PI / 16 + turn, r = 9 + ((k * 7 + i + j) % 5) * 0.1;
                g.AddPoint(Point { cx + r * std::cos(a), cy + r * std::sin(a), 0 });
            }
            v.push_back(g);
        }
    }
    return v;
}

// The benchmark's scattered stars: 12-gons of 8-25 m, 10,000 to a 2 km
// square, the square repeated beside and above for more.
std::vector<Geometry> BenchStars(int count)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> pos(0, 2000), radius(0.4, 1), size(8, 25);
    std::vector<Geometry> v(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        double block = double(i / 10000);
        double cx = OriginX + pos(rng) + std::fmod(block, 2) * 2000, cy = OriginY + pos(rng) + std::floor(block / 2) * 2000;
        double r = size(rng);
        Geometry& g = v[static_cast<size_t>(i)];
        g.Init(GeometryArea);
        for (int k = 0; k < 12; k++) {
            double a = -k * 2 * M_PI / 12, rr = r * radius(rng);
            g.AddPoint(Point { cx + rr * std::cos(a), cy + rr * std::sin(a), 0 });
        }
    }
    return v;
}

double KeptArea(const std::vector<Geometry>& a, const std::vector<Geometry>& b, int mode)
{
    OverlayGraph graph;
    for (const Geometry& g : a) {
        Geometry copy(g);
        EXPECT_TRUE(graph.AddArea(1, copy));
    }
    for (const Geometry& g : b) {
        Geometry copy(g);
        EXPECT_TRUE(graph.AddArea(OverlaySecondOperand | 2, copy));
    }
    EXPECT_TRUE(graph.Build(mode));
    double area = 0;
    for (int k = 1; k < graph.GetAreaNum(); k++) {
        Geometry face;
        int32_t id;
        if (graph.GetArea(k, id, face, false))
            area += RingsArea(face, OriginY);
    }
    return area;
}

// Areas of the first layer, the intersection, the difference and the union
// by the reference library.
std::vector<double> ReferenceAreas(const std::vector<Geometry>& a, const std::vector<Geometry>& b)
{
    char dir[] = "/tmp/overlay-bench-XXXXXX";
    EXPECT_NE(mkdtemp(dir), nullptr);
    const std::string layers = std::string(dir) + "/layers.txt";
    {
        std::ofstream out(layers);
        out.precision(17);
        for (const std::vector<Geometry>* layer : { &a, &b }) {
            for (const Geometry& g : *layer) {
                out << (layer == &a ? "a" : "b");
                for (const Point& p : g.parts[0])
                    out << ' ' << p.x << ' ' << p.y;
                out << '\n';
            }
        }
    }
    int status = 0;
    std::string said = RunCommand(
        Python() + " '" + RAVOLIN_TEST_DATA + "/features/parcel_overlay.py' areas '" + layers + "'", status);
    std::remove(layers.c_str());
    rmdir(dir);
    EXPECT_EQ(status, 0) << said;
    std::istringstream in(said);
    std::vector<double> areas(4, -1);
    for (double& v : areas)
        in >> v;
    return areas;
}

} // namespace

// The benchmark's largest cases: 100 x 100 parcels a layer and 40,000
// scattered stars, whose union is where area went missing.
TEST(OverlayProperty, BenchmarkCasesMatchTheReference)
{
    int status = 0;
    RunCommand(Python() + " -c 'import shapely'", status);
    if (status != 0)
        GTEST_SKIP() << "python3 with shapely is missing";
    const std::vector<Geometry> a = BenchParcels(100, false), b = BenchParcels(100, true);
    std::vector<double> ref = ReferenceAreas(a, b);
    const double inter = KeptArea(a, b, OverlayIntersection), diff = KeptArea(a, b, OverlayDifference);
    EXPECT_NEAR(inter, ref[1], ref[1] * 1e-6);
    EXPECT_NEAR(diff, ref[2], ref[2] * 1e-6);
    EXPECT_NEAR(inter + diff, ref[0], ref[0] * 1e-9);
    const double all = KeptArea(a, b, OverlayDissolve);
    EXPECT_NEAR(all, ref[3], ref[3] * 1e-6);

    const std::vector<Geometry> stars = BenchStars(40000);
    ref = ReferenceAreas(stars, {});
    EXPECT_NEAR(KeptArea(stars, {}, OverlayDissolve), ref[0], ref[0] * 1e-6);
}
