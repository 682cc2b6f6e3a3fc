// Survey measurement lists and division parameters as a user may type them,
// and the line walker fed the numbers: every result is a finite point and
// nothing crashes. Input: first byte the method, then text A, a newline and
// text B (the division reads text A).
#include "features/Geometry.h"
#include "gnss/Survey.h"
#include "tools/DynamicSegment.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void CheckFinite(const Array<Point>& points)
{
    for (const Point& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    int method = data[0] % 8;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t cut = rest.find('\n');
    std::string a = rest.substr(0, cut);
    std::string b = cut == std::string::npos ? std::string() : rest.substr(cut + 1);

    Array<Point> points;
    Survey::CalculateSurveyCoordinates(Point {0, 0, 0}, Point {100, 0, 0}, points, method, a.c_str(), b.c_str(),
        data[0] & 8 ? 1 : 2);
    CheckFinite(points);

    Geometry line;
    line.Init(GeometryLine);
    for (Point p : {Point {0, 0, 0}, Point {0, 0, 0}, Point {30, 40, 0}, Point {30, 40, 0}, Point {90, 40, 0}})
        line.AddPoint(p);
    points.SetCount(0);
    Survey::CalculateDivisionCoordinates(line, points, method % 5, a.c_str());
    CheckFinite(points);
    DynamicSegment walker;
    Array<Point> walked;
    const char* t = b.c_str();
    for (int k = 0; k < 64 && *t; ++k) {
        char* end = nullptr;
        double d = std::strtod(t, &end);
        if (end == t)
            break;
        walker.MeasurePoints(line, d, walked);
        t = end;
    }
    CheckFinite(walked);
    return 0;
}
