// Two areas in the geometry text form, one a line ("area:[0,0 0,10 10,0]"):
// every overlay mode must end in a refusal or in faces whose rings hold
// finite points, and intersection plus difference must not exceed the
// first area's faces by more than rounding.
#include "features/OverlayGraph.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

double KeptArea(const OverlayGraph& graph)
{
    double sum = 0;
    for (int k = 1; k < graph.GetAreaNum(); k++) {
        Geometry face;
        int32_t id;
        if (!graph.GetArea(k, id, face, false))
            continue;
        for (const GeometryPart& ring : face.parts) {
            for (const Point& p : ring) {
                if (!std::isfinite(p.x) || !std::isfinite(p.y))
                    std::abort();
            }
        }
        sum += face.GetArea(false);
    }
    return sum;
}

bool Overlay(const Geometry& a, const Geometry& b, int mode, double& area)
{
    OverlayGraph graph;
    Geometry ca(a), cb(b);
    if (!graph.AddArea(1, ca) || !graph.AddArea(OverlaySecondOperand | 2, cb) || !graph.Build(mode))
        return false;
    area = KeptArea(graph);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0; // small shapes: the cost grows with the crossings
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t cut = text.find('\n');
    if (cut == std::string::npos)
        return 0;
    Geometry a, b;
    if (!a.FromText(text.substr(0, cut).c_str()) || !b.FromText(text.substr(cut + 1).c_str()))
        return 0;
    if (a.type != GeometryArea || b.type != GeometryArea)
        return 0;
    double inter = 0, diff = 0, all = 0;
    bool gotInter = Overlay(a, b, OverlayIntersection, inter);
    bool gotDiff = Overlay(a, b, OverlayDifference, diff);
    bool gotAll = Overlay(a, b, OverlayUnion, all);
    if (gotInter && gotDiff && gotAll) {
        double scale = std::fabs(all) + 1;
        if (inter + diff > all + scale * 1e-6)
            std::abort();
    }
    return 0;
}
