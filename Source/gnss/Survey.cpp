#include "gnss/Survey.h"

#include "features/Geometry.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"

#include <cmath>
#include <vector>

namespace {

constexpr double Pi = 3.141592653589793;
constexpr double Radian = 0.017453292519943295;
// More division points than this is a typing slip, not a survey (and ten
// million of them took seconds and hundreds of megabytes).
constexpr double MaxDivisionPoints = 10000;

// The words of a parameter text as numbers; a word that is no number reads 0.
std::vector<double> ReadNumbers(const char* text)
{
    std::vector<double> values;
    String source(text ? text : "");
    source.SetCursor(0);
    String word;
    for (;;) {
        source.ReadWord(word, " ");
        if (word.IsEmpty() && (source.GetCursor() >= source.GetLength() || source.GetCursor() < 0))
            break;
        if (!word.IsEmpty())
            values.push_back(TextToReal(word.GetText()));
    }
    return values;
}

bool Finite(const Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Points at growing distances along one path, in one pass.
class PathWalker {
public:
    PathWalker(const GeometryPart& path, Array<Point>& out)
        : m_path(path), m_out(out)
    {
    }

    void Place(double distance)
    {
        while (m_segment + 1 < m_path.GetCount()) {
            const Point& a = m_path[m_segment];
            const Point& b = m_path[m_segment + 1];
            double length = std::hypot(b.x - a.x, b.y - a.y);
            if (distance <= m_start + length) {
                if (length > 0) {
                    double t = (distance - m_start) / length;
                    Point p {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, 0};
                    if (Finite(p))
                        m_out.Add(p);
                }
                if (length > 0)
                    return;
            }
            m_start += length;
            ++m_segment;
        }
    }

private:
    const GeometryPart& m_path;
    Array<Point>& m_out;
    int m_segment = 0;
    double m_start = 0;
};

} // namespace

Survey::Survey(Map* map)
    : m_map(map)
{
    EnumSurveyType.DefineInt(ValueEnumByValue, 0, "EnumSurveyType", "Method", "Survey method", nullptr);
    EnumSurveyType.AddEnumItem(0, "Angle intersection", nullptr, 62, nullptr);
    EnumSurveyType.AddEnumItem(1, "Distance intersection", nullptr, 63, nullptr);
    EnumSurveyType.AddEnumItem(2, "Polar survey", nullptr, 61, nullptr);
    EnumSurveyType.AddEnumItem(3, "Rectangular survey", nullptr, 60, nullptr);
    EnumSurveyType.AddEnumItem(4, "Azimuth", nullptr, 65, nullptr);
    EnumSurveyType.AddEnumItem(5, "Inverse azimuth", nullptr, 66, nullptr);

    EnumDivideType.DefineInt(ValueEnumByValue, 0, "EnumDivideType", "Method", "Divide method", nullptr);
    EnumDivideType.AddEnumItem(0, "Given number of sections", nullptr, 0, nullptr);
    EnumDivideType.AddEnumItem(1, "Equal lengths", nullptr, 0, nullptr);
    EnumDivideType.AddEnumItem(2, "Given distances", nullptr, 0, nullptr);
    EnumDivideType.AddEnumItem(3, "Given ratios", nullptr, 0, nullptr);

    SurveyParamSide.DefineInt(ValueEnumByValue, 1, "SurveyParamSide", "Side", nullptr, nullptr);
    SurveyParamSide.FillEnum("Left;Right");
    DivideParam.DefineText(ValueIntText, "2", "DivideParam", "Number", nullptr, nullptr);
    SurveyParamA.DefineText(ValueIntText, "", "SurveyParamA", "Angle A",
        "One or more parameters - separated by space", &SurveyParamB);
    SurveyParamB.DefineText(ValueIntText, "", "SurveyParamB", "Angle B",
        "One or more parameters - separated by space", &SurveyParamSide);
}

void Survey::UpdatePointSurveyProps()
{
    static const char* const labels[6][2] = {
        {"Angle A", "Angle B"}, {"Distance A", "Distance B"}, {"Distance", "Angle"},
        {"Distance A", "Distance B"}, {"Distance", "Azimuth"}, {"Distance", "Azimuth"},
    };
    int method = EnumSurveyType.GetInt();
    if (method >= 0 && method <= 5) {
        SurveyParamA.label.Set(labels[method][0]);
        SurveyParamB.label.Set(labels[method][1]);
    }
    SurveyParamA.SetText("");
    SurveyParamB.SetText("");
}

void Survey::UpdateDivideProp()
{
    switch (EnumDivideType.GetInt()) {
    case DivideSections:
        DivideParam.label.Set("Number");
        DivideParam.type = ValueInt;
        DivideParam.integer = 2;
        break;
    case DivideEqualLengths:
        DivideParam.label.Set("Length");
        DivideParam.type = ValueReal;
        DivideParam.real = 1.0;
        break;
    case DivideDistances:
        DivideParam.label.Set("Distances");
        DivideParam.SetText("", true);
        DivideParam.type = ValueString;
        break;
    case DivideRatios:
        DivideParam.label.Set("Ratios");
        DivideParam.SetText("", true);
        DivideParam.type = ValueString;
        break;
    default:
        break;
    }
}

void Survey::SetRangeFinderProps()
{
    for (RangeFinderProperty* p : {&SurveyParamA, &SurveyParamB})
        p->acceptsRangeFinder = p->receivesRangeFinder = false;
}

bool Survey::CalculateSurveyCoordinates(const Point& baseA, const Point& baseB, Array<Point>& points, int method,
    const char* textA, const char* textB, int side)
{
    CallTrace trace("Survey::CalculateSurveyCoordinates");
    if (!textA || !textB || !*textA || !*textB)
        return false;
    std::vector<double> as = ReadNumbers(textA);
    std::vector<double> bs = ReadNumbers(textB);
    size_t n = std::min(as.size(), bs.size());
    bool left = side == 1;
    for (size_t j = 0; j < n; ++j) {
        double dx = baseB.x - baseA.x, dy = baseB.y - baseA.y;
        double w = std::sqrt(dx * dx + dy * dy);
        if (w == 0 || !std::isfinite(w))
            return false;
        double d = std::atan2(dy, dx);
        double ux = dx / w, uy = dy / w;
        double nx = left ? -uy : uy, ny = left ? ux : -ux;
        double a = as[j], b = bs[j];
        Point p;
        switch (method) {
        case SurveyAngleIntersection: {
            double sa = (left ? -a : a) * Radian, sb = (left ? -b : b) * Radian;
            double s = std::sin(Pi - sa - sb);
            // Rays this close to parallel meet absurdly far away, if at all.
            if (std::fabs(s) < 1e-12)
                return false;
            double r = w * std::sin(sb) / s;
            p = {baseA.x + r * std::cos(d - sa), baseA.y + r * std::sin(d - sa), 0};
            break;
        }
        case SurveyDistanceIntersection: {
            double along = (a * a - b * b + w * w) / (2 * w);
            double h2 = a * a - along * along;
            if (h2 < 0)
                return false;
            double h = std::sqrt(h2);
            p = {baseA.x + along * ux + h * nx, baseA.y + along * uy + h * ny, 0};
            break;
        }
        case SurveyPolar: {
            double dir = left ? d + b * Radian : d - b * Radian;
            p = {baseA.x + a * std::cos(dir), baseA.y + a * std::sin(dir), 0};
            break;
        }
        case SurveyRectangular:
            p = {baseA.x + a * ux + b * nx, baseA.y + a * uy + b * ny, 0};
            break;
        case SurveyAzimuth:
        case SurveyInverseAzimuth: {
            double az = (method == SurveyInverseAzimuth ? b + 180 : b) * Radian;
            p = {baseA.x + a * std::sin(az), baseA.y + a * std::cos(az), 0};
            break;
        }
        default:
            return false;
        }
        if (Finite(p))
            points.Add(p);
    }
    return true;
}

bool Survey::CalculateSurveyCoordinates(Array<Point>& points, int method, const char* a, const char* b, int side)
{
    Point baseA, baseB;
    if (!GetCoreHost().GetSurveyBase(baseA, baseB))
        return false;
    return CalculateSurveyCoordinates(baseA, baseB, points, method, a, b, side);
}

bool Survey::CalculateDivisionCoordinates(const Geometry& line, Array<Point>& points, int method, const char* text)
{
    CallTrace trace("Survey::CalculateDivisionCoordinates");
    if (!text || line.type != GeometryLine || line.parts.GetCount() == 0)
        return false;
    // Points go along the first part, so it alone is measured.
    const GeometryPart& path = line.parts[0];
    double length = path.GetLength(false);
    if (length == 0 || !std::isfinite(length))
        return false;
    PathWalker walker(path, points);
    switch (method) {
    case DivideSections: {
        const char* t = text;
        while (*t == ' ' || *t == '\t')
            ++t;
        if (!*t)
            return false;
        int n = TextToInt(t);
        if (n < 2 || n > MaxDivisionPoints)
            return false;
        double step = length / n, at = 0;
        for (int i = 1; i < n; ++i)
            walker.Place(at += step);
        return true;
    }
    case DivideEqualLengths: {
        double step = TextToReal(text);
        if (!(step > 0) || length / step > MaxDivisionPoints)
            return false;
        for (int i = 1; i * step < length; ++i)
            walker.Place(i * step);
        return true;
    }
    case DivideDistances: {
        std::vector<double> values = ReadNumbers(text);
        if (values.empty())
            return false;
        double at = 0;
        for (double v : values)
            if (v > 0 && std::isfinite(v))
                walker.Place(at += v);
        return true;
    }
    case DivideRatios: {
        std::vector<double> values = ReadNumbers(text);
        if (values.empty())
            return false;
        std::vector<double> positive;
        double sum = 0;
        for (double v : values)
            if (v > 0 && std::isfinite(v)) {
                positive.push_back(v);
                sum += v;
            }
        double at = 0;
        for (size_t i = 0; i + 1 < positive.size(); ++i)
            walker.Place(at += length * positive[i] / sum);
        return true;
    }
    default:
        return false;
    }
}

bool Survey::DrawSurveyPoints()
{
    CallTrace trace("Survey::DrawSurveyPoints");
    Array<Point> points;
    int method = TextToInt(EnumSurveyType.GetText());
    int side = TextToInt(SurveyParamSide.GetText());
    bool ok = CalculateSurveyCoordinates(points, method, SurveyParamA.GetText(), SurveyParamB.GetText(), side);
    // Without a view the points have nowhere to go.
    if (!GetCoreHost().SetSurveyPoints(points))
        return false;
    if (ok)
        GetCoreHost().DrawSurvey();
    return ok;
}
