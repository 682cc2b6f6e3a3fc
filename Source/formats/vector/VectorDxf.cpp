#include "formats/vector/VectorDxf.h"
#include "formats/vector/VectorSave.h"

#include "foundation/CallTrace.h"
#include "foundation/Fail.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/Utf8.h"
#include "foundation/Value.h"
#include "foundation/WideString.h"
#include "layers/LayerFactory.h"
#include "settings/SettingsData.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>
#include <utility>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr size_t kXdataChunk = 255;

const struct {
    const char* name;
    int type, width, decimals;
} kDefaultFields[9] = {{"ID", ValueInt, 4, 0}, {"Entity", ValueString, 16, 0}, {"Layer", ValueString, 32, 0},
    {"Colour", ValueInt, 4, 0}, {"Label", ValueString, 32, 0}, {"Attribute", ValueString, 16, 0},
    {"Height", ValueReal, 12, 2}, {"Size", ValueReal, 12, 2}, {"Rotate", ValueReal, 5, 2}};

// A group's value is a view into the file's text, or into the texts a load
// keeps for values it changed (exploded blocks).
struct Group {
    int code;
    std::string_view value;
    size_t offset; // of the value line
};

// The layer's geometry type from the bits of the kinds read (2 points,
// 4 lines, 8 areas): 4 when they are mixed.
int GeomTypeOfKinds(int types)
{
    const int kinds = (types >> 1 & 1) + (types >> 2 & 1) + (types >> 3 & 1);
    return kinds == 0 ? GeometryNone
        : kinds > 1   ? 4
        : (types & 8) ? GeometryArea
        : (types & 4) ? GeometryLine
                      : GeometryPoint;
}

// A trimmed, non-empty group code: a decimal number with an optional sign,
// as strtol reads it, within the codes DXF defines.
bool ParseGroupCode(std::string_view code, long& c)
{
    size_t k = code[0] == '+' || code[0] == '-' ? 1 : 0;
    const bool negative = code[0] == '-';
    c = 0;
    bool digits = k < code.size();
    for (; digits && k < code.size(); ++k) {
        digits = code[k] >= '0' && code[k] <= '9';
        c = std::min(c * 10 + (code[k] - '0'), 100000L);
    }
    return digits && c <= 1071 && (!negative || c == 0);
}

// Code/value line pairs; false with why on an odd group code or a cut pair.
bool ReadGroups(std::string_view text, std::vector<Group>& groups, std::string& why)
{
    size_t i = 0, n = text.size();
    // Every group is two lines: room for all at once, not grown step by step.
    size_t lines = 0;
    for (const char* p = text.data(); p < text.data() + n; ++p) {
        p = static_cast<const char*>(std::memchr(p, '\n', size_t(text.data() + n - p)));
        if (!p)
            break;
        ++lines;
    }
    groups.reserve(lines / 2 + 1);
    auto line = [&](size_t& start) {
        start = i;
        size_t end = text.find('\n', i);
        if (end == std::string_view::npos)
            end = n;
        std::string_view out = text.substr(i, end - i);
        if (!out.empty() && out.back() == '\r')
            out.remove_suffix(1);
        i = end < n ? end + 1 : n;
        return out;
    };
    while (i < n) {
        size_t codeAt, valueAt;
        std::string_view code = line(codeAt);
        size_t a = code.find_first_not_of(" \t"), b = code.find_last_not_of(" \t");
        if (a == std::string_view::npos) {
            if (i >= n)
                break; // blank lines at the end
            why = "An empty group code near byte " + std::to_string(codeAt) + ".";
            return false;
        }
        code = code.substr(a, b - a + 1);
        long c = 0;
        if (!ParseGroupCode(code, c)) {
            why = "An odd group code near byte " + std::to_string(codeAt) + ".";
            return false;
        }
        if (i >= n) {
            why = "The file ends inside a group.";
            return false;
        }
        std::string_view value = line(valueAt);
        groups.push_back(Group{int(c), value, valueAt});
    }
    return true;
}

std::string Trim(std::string_view s)
{
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string_view::npos ? std::string() : std::string(s.substr(a, b - a + 1));
}

// The numbers of a value as strtod and atoi read them; a value ends at its
// line's end, so it is copied out with a terminator first.
template <typename Read>
auto WithTerminator(std::string_view s, Read read)
{
    char buffer[64];
    if (s.size() < sizeof buffer) {
        std::memcpy(buffer, s.data(), s.size());
        buffer[s.size()] = 0;
        return read(buffer);
    }
    return read(std::string(s).c_str());
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

double Real(std::string_view s)
{
    // The plain decimals of drawings read where they lie (correctly rounded,
    // as strtod); hexadecimal, out-of-range and odd values go to strtod.
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end && IsSpace(*p))
        ++p;
    if (p < end && *p == '+') {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            return 0.0;
    }
    const char* digits = p < end && *p == '-' ? p + 1 : p;
    if (!(digits + 1 < end && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))) {
        double v = 0;
        auto [stop, error] = std::from_chars(p, end, v);
        if (error == std::errc())
            return std::isfinite(v) ? v : 0.0;
    }
    double v = WithTerminator(s, [](const char* text) { return std::strtod(text, nullptr); });
    return std::isfinite(v) ? v : 0.0;
}

int Int(std::string_view s)
{
    // Up to nine digits cannot overflow; longer numbers go to atoi.
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end && IsSpace(*p))
        ++p;
    bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    int v = 0, n = 0;
    for (; p < end && *p >= '0' && *p <= '9' && n < 9; ++p, ++n)
        v = v * 10 + (*p - '0');
    if (p == end || *p < '0' || *p > '9')
        return negative ? -v : v;
    return WithTerminator(s, [](const char* text) { return std::atoi(text); });
}

std::string Number(double v)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    return buffer;
}

void Fail(const std::string& path, const std::string& why)
{
    if (ReadingStoredGeometries())
        return; // a save reading its file again says nothing of its own
    LogMessage(LogError, "DXF file cannot be loaded!", (path + ": " + why).c_str());
}

// A run of groups held elsewhere.
struct GroupSpan {
    const Group* first = nullptr;
    size_t count = 0;
    const Group* begin() const { return first; }
    const Group* end() const { return first + count; }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const Group& operator[](size_t k) const { return first[k]; }
};

// One entity of the file with its groups (POLYLINE with its vertices). The
// groups are those of the file, which outlive the entity; a block entity
// placed by an INSERT owns its changed copies.
struct Entity {
    std::string type;
    size_t offset = 0;
    bool voided = false;
    GroupSpan groups;
    std::vector<Group> own;
    std::vector<std::vector<Group>> vertices;

    Entity() = default;
    Entity(Entity&&) noexcept = default;
    Entity& operator=(Entity&&) noexcept = default;
    Entity(const Entity& other)
        : type(other.type)
        , offset(other.offset)
        , voided(other.voided)
        , groups(other.groups)
        , own(other.own)
        , vertices(other.vertices)
    {
        if (!own.empty())
            groups = GroupSpan{own.data(), own.size()};
    }
    Entity& operator=(const Entity&) = delete;
    // Makes the groups the entity's own, to be changed.
    std::vector<Group>& Own()
    {
        if (own.empty() && !groups.empty())
            own.assign(groups.begin(), groups.end());
        groups = GroupSpan{own.data(), own.size()};
        return own;
    }
};

void ArcPoints(double cx, double cy, double r, double start, double end, GeometryPart& part)
{
    if (end <= start)
        end += 360;
    int steps = std::max(2, int((end - start) / 5));
    for (int k = 0; k <= steps; ++k) {
        double a = (start + (end - start) * k / steps) * kPi / 180;
        part.Add(Point{cx + r * std::cos(a), cy + r * std::sin(a), 0});
    }
}

// Points along a circular or elliptic arc of a hatch boundary: centre c,
// major axis (a radius along x for a circle) and the minor axis ratio, from
// start to end in degrees (parameter angles of an ellipse). A clockwise
// edge keeps its angles mirrored, as drawing programs store it. Five
// degree steps, as for ARC entities.
void HatchArc(Point c, Point major, double ratio, double start, double end, bool counterClockwise,
    std::vector<Point>& out)
{
    if (!counterClockwise) {
        start = -start;
        end = -end;
    }
    double sweep = std::fmod(end - start, 360.0);
    if (counterClockwise && sweep <= 0)
        sweep += 360;
    else if (!counterClockwise && sweep >= 0)
        sweep -= 360;
    Point minor{-major.y * ratio, major.x * ratio, 0};
    int steps = std::max(2, int(std::fabs(sweep) / 5));
    for (int k = 0; k <= steps; ++k) {
        double a = (start + sweep * k / steps) * kPi / 180;
        double ca = std::cos(a), sa = std::sin(a);
        out.push_back(Point{c.x + major.x * ca + minor.x * sa, c.y + major.y * ca + minor.y * sa, 0});
    }
}

// Points along a B-spline (rational with weights) by de Boor's algorithm,
// eight per control point; without a usable knot vector, its fit points,
// else its control points.
void HatchSpline(int degree, const std::vector<double>& knots, const std::vector<Point>& control,
    const std::vector<double>& weights, const std::vector<Point>& fit, std::vector<Point>& out)
{
    size_t n = control.size();
    bool usable = degree >= 1 && n > size_t(degree) && knots.size() == n + size_t(degree) + 1;
    for (size_t i = 0; usable && i + 1 < knots.size(); ++i)
        usable = std::isfinite(knots[i]) && knots[i] <= knots[i + 1];
    const size_t p = size_t(std::max(degree, 0));
    double low = usable ? knots[p] : 0, high = usable ? knots[n] : 0;
    if (!usable || !(high > low)) {
        out = fit.size() >= 2 ? fit : control;
        return;
    }
    auto weight = [&](size_t i) { return i < weights.size() && weights[i] > 0 ? weights[i] : 1.0; };
    std::vector<double> x(p + 1), y(p + 1), w(p + 1);
    size_t samples = std::min<size_t>(std::max<size_t>(n * 8, 16), 4096);
    size_t span = p; // the parameter only grows: the knot span walks on
    for (size_t k = 0; k <= samples; ++k) {
        double u = low + (high - low) * double(k) / double(samples);
        while (span + 1 < n && knots[span + 1] <= u)
            ++span;
        for (size_t j = 0; j <= p; ++j) {
            size_t i = span - p + j;
            w[j] = weight(i);
            x[j] = control[i].x * w[j];
            y[j] = control[i].y * w[j];
        }
        for (size_t r = 1; r <= p; ++r)
            for (size_t j = p; j >= r; --j) {
                double left = knots[span - p + j], right = knots[span + 1 + j - r];
                double alpha = right > left ? (u - left) / (right - left) : 0;
                x[j] = (1 - alpha) * x[j - 1] + alpha * x[j];
                y[j] = (1 - alpha) * y[j - 1] + alpha * y[j];
                w[j] = (1 - alpha) * w[j - 1] + alpha * w[j];
            }
        if (w[p] != 0)
            out.push_back(Point{x[p] / w[p], y[p] / w[p], 0});
    }
}

// The points of one boundary edge whose type group (72) was read, from the
// groups at k on (k moves past them): 1 line, 2 circular arc, 3 elliptic
// arc, 4 spline. False for an unknown type.
bool HatchEdgePoints(const GroupSpan& gs, size_t& k, int type, std::vector<Point>& out)
{
    out.clear();
    if (type >= 1 && type <= 3) {
        // The groups of the edge, each once, in any order.
        static const int kCodes[3][8] = {{10, 20, 11, 21}, {10, 20, 40, 50, 51, 73}, {10, 20, 11, 21, 40, 50, 51, 73}};
        const int* codes = kCodes[type - 1];
        double value[8] = {};
        bool seen[8] = {};
        for (; k < gs.size(); ++k) {
            int slot = -1;
            for (int c = 0; c < 8 && codes[c]; ++c)
                if (codes[c] == gs[k].code)
                    slot = c;
            if (slot < 0 || seen[slot])
                break;
            seen[slot] = true;
            value[slot] = Real(gs[k].value);
        }
        Point c{value[0], value[1], 0};
        if (type == 1) {
            out.push_back(c);
            out.push_back(Point{value[2], value[3], 0});
        } else if (type == 2)
            HatchArc(c, Point{value[2], 0, 0}, 1, value[3], value[4], !seen[5] || value[5] != 0, out);
        else
            HatchArc(c, Point{value[2], value[3], 0}, value[4], value[5], value[6], !seen[7] || value[7] != 0, out);
        return true;
    }
    if (type != 4)
        return false;
    int degree = 0;
    size_t knotCount = 0, controlCount = 0;
    std::vector<double> knots, weights;
    std::vector<Point> control, fit;
    for (; k < gs.size(); ++k) {
        const Group& g = gs[k];
        bool bodyStarted = !knots.empty() || !control.empty();
        if (g.code == 94 && !bodyStarted)
            degree = std::clamp(Int(g.value), 0, 25);
        else if (g.code == 95 && !bodyStarted)
            knotCount = size_t(std::clamp(Int(g.value), 0, int(gs.size())));
        else if (g.code == 96 && !bodyStarted)
            controlCount = size_t(std::clamp(Int(g.value), 0, int(gs.size())));
        else if ((g.code == 73 || g.code == 74) && !bodyStarted)
            continue; // rational, periodic: the weights say the first
        else if (g.code == 40 && knots.size() < knotCount && control.empty())
            knots.push_back(Real(g.value));
        else if (g.code == 10 && control.size() < controlCount && fit.empty())
            control.push_back(Point{Real(g.value), 0, 0});
        else if (g.code == 20 && !control.empty() && fit.empty())
            control.back().y = Real(g.value);
        else if (g.code == 42 && !control.empty() && fit.empty()) {
            weights.resize(control.size(), 1.0);
            weights.back() = Real(g.value);
        } else if (g.code == 97 && fit.empty()) {
            // The fit points' count, unless it is the path's own count of
            // source objects that follows a spline without fit data.
            int count = Int(g.value);
            if (count > 0 && (k + 1 >= gs.size() || gs[k + 1].code != 11))
                break;
            if (count <= 0) {
                ++k;
                break;
            }
        } else if (g.code == 11)
            fit.push_back(Point{Real(g.value), 0, 0});
        else if (g.code == 21 && !fit.empty())
            fit.back().y = Real(g.value);
        else if (g.code == 12 || g.code == 22 || g.code == 13 || g.code == 23)
            continue; // end tangents
        else
            break;
    }
    HatchSpline(degree, knots, control, weights, fit, out);
    return true;
}

void AppendUtf8(std::string& out, uint32_t c)
{
    char bytes[4];
    out.append(bytes, size_t(EncodeUtf8(c, bytes)));
}

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The text of a TEXT or MTEXT label as it reads (input already UTF-8):
// "^" escapes of control characters ("^I" a tab, "^ " a caret), "\U+XXXX"
// characters and the "%%" symbols; in MTEXT also "\P" line breaks, "\~"
// blanks, escaped "\\", "{" and "}", stacked fractions, and formatting
// codes and braces dropped.
std::string DecodeDxfText(const std::string& in, bool mtext)
{
    std::string out;
    out.reserve(in.size());
    const size_t n = in.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = in[i];
        if (c == '^' && i + 1 < n) {
            const char next = in[++i];
            const int up = std::toupper(static_cast<unsigned char>(next));
            if (next == ' ')
                out += '^';
            else if (up >= 0x40 && up <= 0x5F)
                out += char(up ^ 0x40);
            else {
                out += c;
                out += next;
            }
            continue;
        }
        if (c == '%' && i + 2 < n && in[i + 1] == '%') {
            const char code = char(std::tolower(static_cast<unsigned char>(in[i + 2])));
            if (code == 'c' || code == 'd' || code == 'p' || code == '%') {
                AppendUtf8(out, code == 'c' ? 0x2300 : code == 'd' ? 0xB0 : code == 'p' ? 0xB1 : '%');
                i += 2;
                continue;
            }
            if (code == 'u' || code == 'o') { // underline and overline toggles
                i += 2;
                continue;
            }
        }
        if (c == '\\' && i + 6 < n && (in[i + 1] == 'U' || in[i + 1] == 'u') && in[i + 2] == '+' && IsHex(in[i + 3])
            && IsHex(in[i + 4]) && IsHex(in[i + 5]) && IsHex(in[i + 6])) {
            const uint32_t code = uint32_t(std::strtoul(in.substr(i + 3, 4).c_str(), nullptr, 16));
            AppendUtf8(out, code ? code : ' ');
            i += 6;
            continue;
        }
        if (!mtext || (c != '\\' && c != '{' && c != '}')) {
            out += c;
            continue;
        }
        if (c == '{' || c == '}')
            continue; // grouping
        if (i + 1 >= n) {
            out += c;
            continue;
        }
        const char code = in[++i];
        switch (code) {
        case '\\':
        case '{':
        case '}':
            out += code;
            break;
        case 'P':
            out += '\n';
            break;
        case '~':
            out += ' ';
            break;
        case 'L': case 'l': case 'O': case 'o': case 'K': case 'k': case 'N':
            break; // toggles and column breaks
        case 'S': {
            // A stacked fraction "\Sa^b;" reads "a/b".
            size_t end = in.find(';', i + 1);
            end = end == std::string::npos ? n : end;
            for (size_t k = i + 1; k < end; ++k)
                out += in[k] == '^' || in[k] == '#' ? '/' : in[k];
            i = end;
            break;
        }
        case 'A': case 'C': case 'c': case 'F': case 'f': case 'H': case 'h': case 'Q': case 'q': case 'T': case 't':
        case 'W': case 'w': case 'p': {
            // A formatting code runs to its ";".
            size_t end = in.find(';', i + 1);
            i = end == std::string::npos ? n : end;
            break;
        }
        default:
            out += c;
            out += code;
            break;
        }
    }
    return out;
}

// The entity's geometry; false for entities without one we read. rings
// receives how the file gave a closed polyline's ring (empty for the rest).
bool EntityGeometry(const Entity& e, Geometry& g, std::vector<FileRing>& rings)
{
    rings.clear();
    Point p[4] = {};
    double bulge = 0, radius = 0, start = 0, end = 360;
    int flags = 0;
    GeometryPart lw;
    (void)bulge;
    const bool lwPolyline = e.type == "LWPOLYLINE";
    if (lwPolyline) {
        int vertices = 0;
        for (const Group& gr : e.groups)
            vertices += gr.code == 10;
        lw.Reserve(vertices);
    }
    // Only the numbers used are read.
    for (const Group& gr : e.groups) {
        const int code = gr.code;
        if (code >= 10 && code <= 13) {
            double v = Real(gr.value);
            p[code - 10].x = v;
            if (lwPolyline && code == 10)
                lw.Add(Point{v, 0, 0});
        } else if (code >= 20 && code <= 23) {
            double v = Real(gr.value);
            p[code - 20].y = v;
            if (lwPolyline && code == 20 && lw.GetCount() > 0)
                lw[lw.GetCount() - 1].y = v;
        } else if (code >= 30 && code <= 33)
            p[code - 30].z = Real(gr.value);
        else if (code == 40)
            radius = Real(gr.value);
        else if (code == 50)
            start = Real(gr.value);
        else if (code == 51)
            end = Real(gr.value);
        else if (code == 70)
            flags = Int(gr.value);
        else if (lwPolyline && code == 38) {
            double v = Real(gr.value);
            for (Point& q : lw)
                q.z = v;
        }
    }
    const std::string& t = e.type;
    if (t == "POINT" || t == "TEXT" || t == "MTEXT" || t == "INSERT") {
        g.Init(GeometryPoint);
        g.AddPoint(p[0]);
    } else if (t == "LINE") {
        g.Init(GeometryLine);
        g.AddPoint(p[0]);
        g.AddPoint(p[1]);
    } else if (t == "LWPOLYLINE" || t == "POLYLINE") {
        GeometryPart part;
        if (lwPolyline)
            part = std::move(lw);
        else
            for (const auto& vertex : e.vertices) {
                Point q {0, 0, 0};
                for (const Group& gr : vertex) {
                    if (gr.code == 10)
                        q.x = Real(gr.value);
                    else if (gr.code == 20)
                        q.y = Real(gr.value);
                    else if (gr.code == 30)
                        q.z = Real(gr.value);
                }
                part.Add(q);
            }
        if ((flags & (16 | 64)) != 0)
            return false; // meshes
        g.Init((flags & 1) ? GeometryArea : GeometryLine);
        g.parts.Add(std::move(part));
    } else if (t == "CIRCLE" || t == "ARC") {
        GeometryPart part;
        ArcPoints(p[0].x, p[0].y, radius, t == "CIRCLE" ? 0 : start, t == "CIRCLE" ? 360 : end, part);
        g.Init(t == "CIRCLE" ? GeometryArea : GeometryLine);
        g.parts.Add(part);
    } else if (t == "3DFACE" || t == "SOLID") {
        g.Init(GeometryArea);
        GeometryPart part;
        // A SOLID's third and fourth corners run the other way.
        int order[4] = {0, 1, 2, 3};
        if (t == "SOLID")
            std::swap(order[2], order[3]);
        for (int k : order)
            part.Add(p[k]);
        g.parts.Add(part);
    } else if (t == "HATCH") {
        // Boundary paths of polylines or of line edges, at the elevation of
        // the hatch's own point (its first 30 group).
        const double elevation = p[0].z;
        g.Init(GeometryArea);
        const GroupSpan& gs = e.groups;
        size_t k = 0;
        auto next = [&](int code) {
            while (k < gs.size() && gs[k].code != code)
                ++k;
            return k < gs.size() ? &gs[k++] : nullptr;
        };
        const Group* paths = next(91);
        int pathCount = paths ? std::clamp(Int(paths->value), 0, 100000) : 0;
        for (int path = 0; path < pathCount; ++path) {
            const Group* kind = next(92);
            if (!kind)
                break;
            GeometryPart ring;
            if (Int(kind->value) & 2) {
                const Group* count = next(93);
                int n = count ? std::clamp(Int(count->value), 0, int(gs.size())) : 0;
                for (int v = 0; v < n; ++v) {
                    const Group* x = next(10);
                    const Group* y = next(20);
                    if (!x || !y)
                        break;
                    ring.Add(Point{Real(x->value), Real(y->value), 0});
                }
            } else {
                const Group* count = next(93);
                int n = count ? std::clamp(Int(count->value), 0, int(gs.size())) : 0;
                std::vector<Point> points;
                for (int v = 0; v < n; ++v) {
                    const Group* edge = next(72);
                    if (!edge || !HatchEdgePoints(gs, k, Int(edge->value), points))
                        break;
                    // An edge ends where the next one starts.
                    for (size_t q = 0; q + 1 < points.size(); ++q)
                        ring.Add(points[q]);
                }
            }
            for (Point& q : ring)
                q.z = elevation;
            if (ring.GetCount() >= 3)
                g.parts.Add(ring);
        }
    } else
        return false;
    // A polyline's vertices are the drawing's own and go back as they were;
    // a face's corners (a triangle repeats its third) and arcs are tidied.
    if (t == "LWPOLYLINE" || t == "POLYLINE")
        ValidateFileRings(g, rings);
    else
        g.Validate();
    return true;
}

// The file form of the record being read, part by part: kept for the
// record when every part is a polyline ring noted and one of them differs
// from what the writer makes of it.
struct DxfRecordRings {
    std::vector<FileRing> rings;
    bool known = true;
    bool differs = false;

    void Start()
    {
        rings.clear();
        known = true;
        differs = false;
    }
    void Add(const Geometry& part, const std::vector<FileRing>& form)
    {
        known = known && part.type == GeometryArea && form.size() == size_t(part.parts.GetCount());
        for (const FileRing& ring : form)
            differs = differs || ring.closed || ring.reversed;
        rings.insert(rings.end(), form.begin(), form.end());
    }
    void Keep(VectorDxf& layer, const Record& record) const
    {
        if (known && differs && record.geometry.type == GeometryArea
            && rings.size() == size_t(record.geometry.parts.GetCount()))
            layer.state.rings[record.sourceKey]
                = FileRings{TablePointsKey(record.geometry, layer.table.precision), rings};
    }
};

// Where the nine default fields are in the table, -1 where it has none of
// that name: in order in a table of only them, by name among ours.
void DxfDefaultFieldsAt(const Table& table, int (&at)[9])
{
    for (int k = 0; k < 9; ++k)
        at[k] = table.FindField(kDefaultFields[k].name);
}

// The default fields of an entity without our data; its height is that of
// its first point.
void SetDxfDefaultFields(Record& record, const int (&at)[9], int number, const std::string& entity, const char* layer,
    int colour, const std::string& label, double size, double rotate)
{
    auto cell = [&](int k) { return at[k] >= 0 && at[k] < record.values.GetCount() ? &record.values[at[k]] : nullptr; };
    if (Property* c = cell(0))
        c->SetInt(number);
    if (Property* c = cell(1))
        c->SetText(entity.c_str());
    if (Property* c = cell(2))
        c->SetText(layer);
    if (Property* c = cell(3))
        c->SetInt(colour);
    if (Property* c = cell(4))
        c->SetText(label.c_str());
    if (Property* c = cell(6))
        c->SetReal(record.geometry.GetPointCount() > 0 ? record.geometry.GetPoint(0).z : 0.0);
    if (Property* c = cell(7))
        c->SetReal(size);
    if (Property* c = cell(8))
        c->SetReal(rotate);
}

// Whether the entity makes the drawing 3D: a 3D polyline or face, or a
// height off zero. A flat drawing stays flat, so a record written back keeps
// its LWPOLYLINE and its POINT gains no height.
bool DxfEntityIs3d(const Entity& e, const Geometry& g)
{
    if (e.type == "3DFACE")
        return true;
    if (e.type == "POLYLINE")
        for (const Group& gr : e.groups)
            if (gr.code == 70 && (Int(gr.value) & 8) != 0)
                return true;
    for (const GeometryPart& part : g.parts)
        for (const Point& p : part)
            if (p.z != 0)
                return true;
    return false;
}

std::string DwgCodePage(int codePage)
{
    return "ANSI_" + std::to_string(codePage);
}




// A value line holds no line break.
std::string OneLine(std::string s)
{
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    return s;
}

void Put(std::string& out, int code, const std::string& value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%3d\r\n", code);
    out += buffer;
    out += value;
    out += "\r\n";
}

// The entities of one record; offsets receives where each type line starts
// (relative to out's size before). A closed polyline read from the file
// goes back as the file gave it (file, else null).
void RecordEntities(Record& record, const Table& table, bool z3, int codePage, std::string& out,
    std::vector<uint64_t>& offsets, uint64_t base, const FileRings* file)
{
    int layerField = table.FindField("Layer"), colourField = table.FindField("Colour");
    auto text = [&](int f) {
        String value;
        record.FormatValue(f, value, false);
        return std::string(value.GetText() ? value.GetText() : "");
    };
    std::string layer = layerField >= 0 ? Trim(text(layerField)) : "";
    if (layer.empty())
        layer = "0";
    int colour = colourField >= 0 ? record.values[colourField].GetInt() : 256;
    if (colour <= 0 || colour > 256)
        colour = 256;
    auto xdata = [&](std::string& s, int part) {
        Put(s, 1001, kDxfAppName);
        if (part > 0)
            Put(s, 1070, std::to_string(part));
        for (int f = 0; f < table.GetFieldCount() && f < record.GetCount(); ++f) {
            Put(s, 1000, OneLine(TextToFile(table.fields[f]->Name.GetText() ? table.fields[f]->Name.GetText() : "", codePage)));
            std::string value = OneLine(TextToFile(text(f), codePage));
            size_t chunks = std::max<size_t>(1, (value.size() + kXdataChunk - 1) / kXdataChunk);
            if (chunks > 1)
                Put(s, 1071, std::to_string(chunks));
            for (size_t k = 0; k < chunks; ++k)
                Put(s, 1000, value.substr(k * kXdataChunk, kXdataChunk));
        }
    };
    auto head = [&](const char* type) {
        offsets.push_back(base + out.size() + 5); // past "  0\r\n"
        Put(out, 0, type);
        Put(out, 8, OneLine(TextToFile(layer, codePage)));
        Put(out, 62, std::to_string(colour));
    };
    const Geometry& g = record.geometry;
    int part = 0;
    if (g.type == GeometryPoint) {
        for (const GeometryPart& pts : g.parts)
            for (const Point& p : pts) {
                head("POINT");
                Put(out, 10, Number(p.x));
                Put(out, 20, Number(p.y));
                if (z3)
                    Put(out, 30, Number(p.z));
                xdata(out, part++);
            }
    } else if (g.type == GeometryLine || g.type == GeometryArea) {
        bool closed = g.type == GeometryArea;
        std::vector<Point> pts;
        for (int k = 0; k < g.parts.GetCount(); ++k) {
            if (g.parts[k].GetCount() < 2)
                continue;
            if (file)
                FileRingPoints(g.parts[k], file->rings[size_t(k)], pts);
            else
                pts.assign(g.parts[k].begin(), g.parts[k].end());
            if (z3) {
                head("POLYLINE");
                Put(out, 66, "1");
                Put(out, 10, "0");
                Put(out, 20, "0");
                Put(out, 30, "0");
                Put(out, 70, std::to_string(8 | (closed ? 1 : 0)));
                xdata(out, part++);
                for (const Point& p : pts) {
                    Put(out, 0, "VERTEX");
                    Put(out, 8, OneLine(TextToFile(layer, codePage)));
                    Put(out, 10, Number(p.x));
                    Put(out, 20, Number(p.y));
                    Put(out, 30, Number(p.z));
                    Put(out, 70, "32");
                }
                Put(out, 0, "SEQEND");
            } else {
                head("LWPOLYLINE");
                Put(out, 90, std::to_string(pts.size()));
                Put(out, 70, closed ? "1" : "0");
                for (const Point& p : pts) {
                    Put(out, 10, Number(p.x));
                    Put(out, 20, Number(p.y));
                }
                xdata(out, part++);
            }
        }
    }
}

// One entity from groups[at] (a 0 group) with a POLYLINE's vertices;
// answers where the next entity starts.
size_t ReadEntity(const std::vector<Group>& groups, size_t at, Entity& e)
{
    std::string type = Trim(groups[at].value);
    e.voided = !type.empty() && type[0] == '*';
    e.type = e.voided ? type.substr(1) : type;
    e.offset = groups[at].offset;
    size_t end = at + 1;
    while (end < groups.size() && groups[end].code != 0)
        ++end;
    e.groups = GroupSpan{groups.data() + at + 1, end - at - 1};
    at = end;
    if (e.type == "POLYLINE" || (e.voided && e.type == "OLYLINE")) {
        // Vertices up to SEQEND.
        while (at < groups.size() && Trim(groups[at].value) == "VERTEX") {
            std::vector<Group> vertex;
            for (++at; at < groups.size() && groups[at].code != 0; ++at)
                vertex.push_back(groups[at]);
            e.vertices.push_back(std::move(vertex));
        }
        if (at < groups.size() && Trim(groups[at].value) == "SEQEND")
            for (++at; at < groups.size() && groups[at].code != 0; ++at) {
            }
    }
    return at;
}

// Blocks by name: base point and entities.
struct Block {
    Point base {0, 0, 0};
    std::vector<Entity> entities;
};

void ReadBlocks(const std::vector<Group>& groups, std::map<std::string, Block>& blocks)
{
    size_t at = 0;
    for (; at + 1 < groups.size(); ++at)
        if (groups[at].code == 0 && Trim(groups[at].value) == "SECTION" && groups[at + 1].code == 2
            && Trim(groups[at + 1].value) == "BLOCKS")
            break;
    at += 2;
    while (at < groups.size() && !(groups[at].code == 0 && Trim(groups[at].value) == "ENDSEC")) {
        if (groups[at].code != 0 || Trim(groups[at].value) != "BLOCK") {
            ++at;
            continue;
        }
        Block block;
        std::string name;
        for (++at; at < groups.size() && groups[at].code != 0; ++at) {
            if (groups[at].code == 2)
                name = Trim(groups[at].value);
            else if (groups[at].code == 10)
                block.base.x = Real(groups[at].value);
            else if (groups[at].code == 20)
                block.base.y = Real(groups[at].value);
        }
        while (at < groups.size() && groups[at].code == 0 && Trim(groups[at].value) != "ENDBLK"
            && Trim(groups[at].value) != "ENDSEC") {
            Entity e;
            at = ReadEntity(groups, at, e);
            block.entities.push_back(std::move(e));
        }
        blocks[name] = std::move(block);
    }
}

// Keeps a changed value for the rest of the load; a deque never moves its
// texts, so the views stay valid.
std::string_view Keep(std::deque<std::string>& texts, std::string text)
{
    texts.push_back(std::move(text));
    return texts.back();
}

void TransformGroups(std::vector<Group>& groups, const Point& base, const Point& at, double sx, double sy,
    double degrees, std::deque<std::string>& texts)
{
    double c = std::cos(degrees * kPi / 180), sn = std::sin(degrees * kPi / 180);
    for (size_t k = 0; k < groups.size(); ++k) {
        int code = groups[k].code;
        if (code == 40)
            groups[k].value = Keep(texts, Number(Real(groups[k].value) * std::fabs(sx)));
        else if (code == 50 || code == 51)
            groups[k].value = Keep(texts, Number(Real(groups[k].value) + degrees));
        if (code < 10 || code > 13)
            continue;
        size_t j = k + 1;
        while (j < groups.size() && groups[j].code != code + 10)
            ++j;
        if (j >= groups.size())
            continue;
        double x = (Real(groups[k].value) - base.x) * sx, y = (Real(groups[j].value) - base.y) * sy;
        groups[k].value = Keep(texts, Number(at.x + x * c - y * sn));
        groups[j].value = Keep(texts, Number(at.y + x * sn + y * c));
    }
}

// An INSERT's block entities moved, scaled and rotated into place (nested
// inserts to a few levels); entities on layer "0" take the insert's layer.
void Explode(const Entity& insert, const std::map<std::string, Block>& blocks, std::vector<Entity>& out, int depth,
    std::deque<std::string>& texts)
{
    std::string name, layer = "0";
    Point at {0, 0, 0};
    double sx = 1, sy = 1, rotation = 0;
    for (const Group& g : insert.groups) {
        if (g.code == 2)
            name = Trim(g.value);
        else if (g.code == 8)
            layer = g.value;
        else if (g.code == 10)
            at.x = Real(g.value);
        else if (g.code == 20)
            at.y = Real(g.value);
        else if (g.code == 41)
            sx = Real(g.value);
        else if (g.code == 42)
            sy = Real(g.value);
        else if (g.code == 50)
            rotation = Real(g.value);
    }
    auto found = blocks.find(name);
    if (found == blocks.end() || depth > 8) {
        out.push_back(insert);
        return;
    }
    for (const Entity& source : found->second.entities) {
        if (source.voided)
            continue;
        Entity e = source;
        e.offset = insert.offset;
        std::vector<Group>& groups = e.Own();
        for (Group& g : groups)
            if (g.code == 8 && Trim(g.value) == "0")
                g.value = Keep(texts, layer);
        TransformGroups(groups, found->second.base, at, sx, sy, rotation, texts);
        for (auto& vertex : e.vertices)
            TransformGroups(vertex, found->second.base, at, sx, sy, rotation, texts);
        if (e.type == "INSERT")
            Explode(e, blocks, out, depth + 1, texts);
        else
            out.push_back(std::move(e));
    }
}

Layer* MakeDxf(LayerGroup*)
{
    return new VectorDxf();
}

std::string_view TrimView(std::string_view s)
{
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string_view::npos ? std::string_view() : s.substr(a, b - a + 1);
}

// The code/value pairs of a file read in large blocks and parsed where they
// lie: the same pairs, ends and bad pairs as ReadGroups. A value stays where
// it is until a later Next refills the block; Moves counts the refills that
// moved the bytes, after which Rebase finds a kept pair's value again. The
// bytes from HoldLast's pair on stay in the block.
class PairReader {
public:
    enum Result { kPair, kEnd, kBad };

    explicit PairReader(File& file)
        : m_file(file)
        , m_size(size_t(1) << 18)
        , m_buffer(new char[m_size])
    {
    }

    Result Next(Group& g)
    {
        for (;;) {
            if (m_pos >= m_length) {
                if (m_end)
                    return kEnd;
                Refill();
                continue;
            }
            const char* begin = m_buffer.get() + m_pos;
            const char* end = m_buffer.get() + m_length;
            // The code line; whether it is the last line of the file must be
            // known, so a byte past its line end must be there too.
            const char* codeEnd = begin;
            while (codeEnd < end && *codeEnd != '\n')
                ++codeEnd;
            if (!m_end && codeEnd + 1 >= end) {
                Refill();
                continue;
            }
            const char* valueAt = codeEnd < end ? codeEnd + 1 : end;
            const char* valueEnd = valueAt < end ? static_cast<const char*>(std::memchr(valueAt, '\n', size_t(end - valueAt))) : nullptr;
            if (!valueEnd && !m_end && valueAt < end) {
                Refill();
                continue;
            }
            bool last = valueAt >= end;
            std::string_view code(begin, size_t(codeEnd - begin));
            if (!code.empty() && code.back() == '\r')
                code.remove_suffix(1);
            code = TrimView(code);
            if (code.empty()) {
                if (last) {
                    m_pos = m_length;
                    return kEnd; // blank lines at the end
                }
                why = "An empty group code near byte " + std::to_string(m_base + m_pos) + ".";
                return kBad;
            }
            long c = 0;
            if (!ParseGroupCode(code, c)) {
                why = "An odd group code near byte " + std::to_string(m_base + m_pos) + ".";
                return kBad;
            }
            if (last) {
                why = "The file ends inside a group.";
                return kBad;
            }
            if (!valueEnd)
                valueEnd = end;
            std::string_view value(valueAt, size_t(valueEnd - valueAt));
            if (!value.empty() && value.back() == '\r')
                value.remove_suffix(1);
            g = Group{int(c), value, size_t(m_base + uint64_t(valueAt - m_buffer.get()))};
            m_pairStart = m_pos;
            m_pos = valueEnd < end ? size_t(valueEnd + 1 - m_buffer.get()) : m_length;
            return kPair;
        }
    }

    void HoldLast() { m_hold = m_pairStart; }
    void Release() { m_hold = kNone; }
    uint64_t Moves() const { return m_moves; }
    std::string_view Rebase(const Group& g) const
    {
        return std::string_view(m_buffer.get() + (g.offset - m_base), g.value.size());
    }
    // Bytes read so far: the file's length once Next has answered kEnd.
    uint64_t Length() const { return m_base + m_length; }

    std::string why;

private:
    void Refill()
    {
        size_t keep = std::min(m_hold, m_pos);
        if (keep > 0) {
            std::memmove(m_buffer.get(), m_buffer.get() + keep, m_length - keep);
            m_length -= keep;
            m_pos -= keep;
            m_pairStart = m_pairStart >= keep ? m_pairStart - keep : 0;
            if (m_hold != kNone)
                m_hold -= keep;
            m_base += keep;
            ++m_moves;
        }
        if (m_length == m_size) {
            // A pair or entity longer than the block: a larger one.
            std::unique_ptr<char[]> larger(new char[m_size * 2]);
            std::memcpy(larger.get(), m_buffer.get(), m_length);
            m_buffer = std::move(larger);
            m_size *= 2;
            ++m_moves;
        }
        int n = m_file.Read(m_buffer.get() + m_length, int(std::min<size_t>(m_size - m_length, size_t(1) << 30)));
        if (n <= 0)
            m_end = true;
        else
            m_length += size_t(n);
    }

    static constexpr size_t kNone = ~size_t(0);
    File& m_file;
    size_t m_size;
    std::unique_ptr<char[]> m_buffer;
    size_t m_pos = 0, m_length = 0, m_pairStart = 0, m_hold = kNone;
    uint64_t m_base = 0; // the file offset of the block's first byte
    uint64_t m_moves = 0;
    bool m_end = false;
};

// The field names of our extended data in an entity's groups, as they stand
// in the file, each once in the order found.
void OurNames(const GroupSpan& gs, std::vector<std::string>& names)
{
    bool ours = false;
    for (size_t k = 0; k < gs.size(); ++k) {
        const Group& g = gs[k];
        if (g.code == 1001)
            ours = TrimView(g.value) == kDxfAppName;
        else if (ours && g.code == 1000) {
            if (std::find(names.begin(), names.end(), g.value) == names.end())
                names.emplace_back(g.value);
            // Skip the value: a 1071 count of chunks, or one 1000.
            size_t chunks = 1;
            if (k + 1 < gs.size() && gs[k + 1].code == 1071) {
                chunks = size_t(std::max(1, Int(gs[k + 1].value)));
                ++k;
            }
            k += std::min(chunks, gs.size() - k - 1);
        }
    }
}

enum class Streamed { kLoaded, kWholeText, kOurData };

// The drawing read as it streams in, without keeping the file. Without
// names, entities fill the nine default fields; once one holds our data, the
// rest is only read for the names of its fields (kOurData, names filled)
// and a second pass with them makes the records. kWholeText where the
// whole-text reading must decide instead: a bad pair or section, blocks to
// explode, a code page named after the entities began, a record that cannot
// be stored. Nothing is reported here; the whole-text reading says what is
// wrong.
Streamed StreamDxf(VectorDxf& layer, const std::string& path, std::vector<std::string>& names, int64_t& length)
{
    if (SettingsData::Get().map.ExplodeDxfBlocks.GetInt() != 0)
        return Streamed::kWholeText;
    File file;
    if (FileExists(path.c_str()) != 1 || !file.Open(path.c_str(), File::kRead, 1209))
        return Streamed::kWholeText;
    PairReader in(file);
    Group g;
    PairReader::Result result = PairReader::kPair;
    const bool ourFields = !names.empty();

    // The header's code page, wherever it stands (the last one counts); a
    // 2007 or later drawing is UTF-8.
    int codePage = FileCodePage(layer.CodePage);
    enum { kNoKey, kCodePageKey, kVersionKey } key = kNoKey;
    auto fold = [&](const Group& gr) {
        if (key == kCodePageKey) {
            std::string v(TrimView(gr.value));
            if (v.rfind("ANSI_", 0) == 0 && std::atoi(v.c_str() + 5) > 0)
                codePage = std::atoi(v.c_str() + 5);
        } else if (key == kVersionKey && TrimView(gr.value) >= "AC1021")
            codePage = kCodePageUtf8;
        key = kNoKey;
        if (gr.code == 9) {
            std::string_view v = TrimView(gr.value);
            key = v == "$DWGCODEPAGE" ? kCodePageKey : v == "$ACADVER" ? kVersionKey : kNoKey;
        }
    };

    // Up to the ENTITIES section.
    bool section = false;
    for (;;) {
        if (in.Next(g) != PairReader::kPair)
            return Streamed::kWholeText;
        fold(g);
        bool found = section && g.code == 2 && TrimView(g.value) == "ENTITIES";
        section = g.code == 0 && TrimView(g.value) == "SECTION";
        if (found)
            break;
    }
    const int entityCodePage = codePage;

    LoadFrame frame(layer);
    Table& table = layer.table;
    if (!ourFields)
        layer.CreateDefaultFields(false);
    else {
        // Names the same once converted make one field.
        std::vector<std::string> fieldNames;
        for (const std::string& raw : names) {
            std::string name = TextFromFile(raw, entityCodePage);
            if (std::find(fieldNames.begin(), fieldNames.end(), name) == fieldNames.end())
                fieldNames.push_back(name);
        }
        for (const std::string& name : fieldNames) {
            int type = ValueString, width = 64, decimals = 0;
            for (const auto& d : kDefaultFields)
                if (name == d.name) {
                    type = d.type;
                    width = d.width;
                    decimals = d.decimals;
                }
            if (!table.AddField(name.c_str(), type, width, decimals, 0, nullptr, false))
                return Streamed::kWholeText;
        }
    }
    Record record;
    table.Populate(record);
    int defaultAt[9];
    DxfDefaultFieldsAt(table, defaultAt);
    int types = 0, number = 0;
    bool is3d = false;
    bool pending = false, collecting = false;
    Geometry geometry;
    std::vector<std::pair<std::string, std::string>> values;
    layer.state.rings.clear();
    std::vector<FileRing> form;
    DxfRecordRings rings;
    auto flush = [&]() {
        if (!pending)
            return true;
        pending = false;
        if (record.geometry.type != GeometryNone)
            types |= 1 << record.geometry.type;
        rings.Keep(layer, record);
        return AddLoadedRecord(table, record);
    };

    // The groups of the entity being read, kept in the block while it is.
    Entity e;
    std::vector<Group> head;
    uint64_t moves = in.Moves();
    auto next = [&]() {
        result = in.Next(g);
        if (result != PairReader::kPair)
            return false;
        fold(g);
        if (in.Moves() != moves) {
            moves = in.Moves();
            for (Group& gr : head)
                gr.value = in.Rebase(gr);
            for (auto& vertex : e.vertices)
                for (Group& gr : vertex)
                    gr.value = in.Rebase(gr);
        }
        return true;
    };
    // The groups up to the next 0 group, which is left in g.
    auto groupsInto = [&](std::vector<Group>& out) {
        while (next() && g.code != 0)
            out.push_back(g);
        return result == PairReader::kPair;
    };

    std::string layerRaw, layerName, label;
    bool layerKnown = false;
    // The default fields of an entity without our data (in a file of ours,
    // those of our fields that bear their names).
    auto fillDefaults = [&]() {
        std::string_view layerValue = "0";
        bool layerGiven = false;
        int colour = 256;
        double size = 0, rotate = 0;
        label.clear();
        const bool mtext = e.type == "MTEXT";
        for (const Group& gr : head) {
            if (gr.code == 8) {
                layerValue = gr.value;
                layerGiven = true;
            } else if (gr.code == 62)
                colour = Int(gr.value);
            else if (gr.code == 1 || (gr.code == 2 && e.type == "INSERT"))
                label = (mtext ? label : std::string()) + TextFromFile(std::string(gr.value), entityCodePage);
            else if (gr.code == 3 && mtext)
                label += TextFromFile(std::string(gr.value), entityCodePage); // the chunks before the last
            else if (gr.code == 40)
                size = Real(gr.value);
            else if (gr.code == 50)
                rotate = Real(gr.value);
        }
        if (mtext || e.type == "TEXT")
            label = DecodeDxfText(label, mtext);
        // Entities follow each other on few layers: a name is converted once.
        if (layerGiven && (!layerKnown || layerValue != layerRaw)) {
            layerRaw.assign(layerValue);
            layerName = Trim(TextFromFile(layerRaw, entityCodePage));
            layerKnown = true;
        }
        SetDxfDefaultFields(record, defaultAt, number, e.type, layerGiven ? layerName.c_str() : "0", colour, label,
            size, rotate);
    };
    if (!next())
        return Streamed::kWholeText;
    for (;;) {
        if (g.code != 0)
            return Streamed::kWholeText; // a group outside an entity
        std::string_view type = TrimView(g.value);
        if (type == "ENDSEC")
            break;
        in.HoldLast(); // until the next entity
        e.voided = !type.empty() && type[0] == '*';
        e.type.assign(e.voided ? type.substr(1) : type);
        e.offset = g.offset;
        head.clear();
        e.vertices.clear();
        if (!groupsInto(head))
            return Streamed::kWholeText; // the section is not closed
        if (e.type == "POLYLINE" || (e.voided && e.type == "OLYLINE")) {
            while (TrimView(g.value) == "VERTEX") {
                e.vertices.emplace_back();
                if (!groupsInto(e.vertices.back()))
                    return Streamed::kWholeText;
            }
            if (TrimView(g.value) == "SEQEND") {
                while (next() && g.code != 0) {
                }
                if (result != PairReader::kPair)
                    return Streamed::kWholeText;
            }
        }
        e.groups = GroupSpan{head.data(), head.size()};
        if (!ourFields && !collecting)
            for (const Group& gr : head)
                collecting = collecting || (gr.code == 1001 && TrimView(gr.value) == kDxfAppName);
        if (collecting) {
            OurNames(e.groups, names);
            continue;
        }
        if (e.voided)
            continue;

        if (ourFields) {
            // Our data: the part index and the values by name.
            if (!EntityGeometry(e, geometry, form))
                continue;
            is3d = is3d || DxfEntityIs3d(e, geometry);
            int part = 0;
            bool ours = false;
            values.clear();
            for (size_t k = 0; k < head.size(); ++k) {
                const Group& gr = head[k];
                if (gr.code == 1001)
                    ours = TrimView(gr.value) == kDxfAppName;
                else if (ours && gr.code == 1070)
                    part = Int(gr.value);
                else if (ours && gr.code == 1000) {
                    std::string name = TextFromFile(std::string(gr.value), entityCodePage);
                    size_t chunks = 1;
                    if (k + 1 < head.size() && head[k + 1].code == 1071) {
                        chunks = size_t(std::max(1, Int(head[k + 1].value)));
                        ++k;
                    }
                    std::string value;
                    for (size_t c = 0; c < chunks && k + 1 < head.size() && head[k + 1].code == 1000; ++c)
                        value += head[++k].value;
                    values.push_back({name, TextFromFile(value, entityCodePage)});
                }
            }
            if (part > 0 && pending) {
                for (const GeometryPart& p : geometry.parts)
                    record.geometry.parts.Add(p);
                rings.Add(geometry, form);
                continue;
            }
            if (!flush())
                return Streamed::kWholeText;
            record.Clear();
            record.geometry.CopyFrom(geometry);
            rings.Start();
            rings.Add(geometry, form);
            record.sourceKey = e.offset;
            pending = true;
            ++number;
            for (const auto& [name, value] : values) {
                int f = table.FindField(name.c_str());
                if (f >= 0)
                    record.values[f].SetText(value.c_str());
            }
            if (values.empty())
                fillDefaults();
            continue;
        }

        // The nine fields; each record is whole once its entity is read.
        record.Clear();
        if (!EntityGeometry(e, record.geometry, form))
            continue;
        rings.Start();
        rings.Add(record.geometry, form);
        is3d = is3d || DxfEntityIs3d(e, record.geometry);
        record.sourceKey = e.offset;
        ++number;
        fillDefaults();
        if (record.geometry.type != GeometryNone)
            types |= 1 << record.geometry.type;
        rings.Keep(layer, record);
        if (!AddLoadedRecord(table, record))
            return Streamed::kWholeText;
    }
    // The rest is checked as the whole-text reading would.
    in.Release();
    head.clear();
    e.vertices.clear();
    while (next()) {
    }
    if (result != PairReader::kEnd || codePage != entityCodePage)
        return Streamed::kWholeText;
    if (collecting)
        // Our application named without a field is left to the whole text.
        return names.empty() ? Streamed::kWholeText : Streamed::kOurData;
    if (!flush())
        return Streamed::kWholeText;
    layer.geomType = GeomTypeOfKinds(types);
    layer.CodePage.SetInt(codePage);
    layer.Coordinates3d.SetInt(is3d ? 1 : 0);
    frame.Finish();
    length = int64_t(in.Length());
    return Streamed::kLoaded;
}

// The drawing streamed in, in a second pass when our data names the fields;
// false where the whole-text reading must decide.
bool LoadDxfStream(VectorDxf& layer, const std::string& path, int64_t& length)
{
    std::vector<std::string> names;
    Streamed result = StreamDxf(layer, path, names, length);
    if (result == Streamed::kOurData)
        result = StreamDxf(layer, path, names, length);
    return result == Streamed::kLoaded;
}

} // namespace

bool LoadDxfText(VectorDxf& layer, std::string_view text, const std::string& path)
{
    std::vector<Group> groups;
    std::deque<std::string> texts; // values changed by placing blocks
    std::string why;
    if (!ReadGroups(text, groups, why)) {
        Fail(path, why);
        return false;
    }
    int codePage = FileCodePage(layer.CodePage);
    // The header's code page; a 2007 or later drawing is UTF-8.
    for (size_t k = 0; k + 1 < groups.size(); ++k)
        if (groups[k].code == 9 && Trim(groups[k].value) == "$DWGCODEPAGE") {
            std::string v = Trim(groups[k + 1].value);
            if (v.rfind("ANSI_", 0) == 0 && std::atoi(v.c_str() + 5) > 0)
                codePage = std::atoi(v.c_str() + 5);
        } else if (groups[k].code == 9 && Trim(groups[k].value) == "$ACADVER" && Trim(groups[k + 1].value) >= "AC1021")
            codePage = kCodePageUtf8;
    // The ENTITIES section.
    size_t at = 0;
    bool found = false;
    for (; at + 1 < groups.size(); ++at)
        if (groups[at].code == 0 && Trim(groups[at].value) == "SECTION" && groups[at + 1].code == 2
            && Trim(groups[at + 1].value) == "ENTITIES") {
            at += 2;
            found = true;
            break;
        }
    if (!found) {
        Fail(path, "The file has no ENTITIES section.");
        return false;
    }
    std::vector<Entity> entities;
    bool closed = false;
    while (at < groups.size()) {
        const Group& g = groups[at];
        if (g.code != 0) {
            Fail(path, "A group stands outside an entity near byte " + std::to_string(g.offset) + ".");
            return false;
        }
        if (Trim(g.value) == "ENDSEC") {
            closed = true;
            break;
        }
        Entity e;
        at = ReadEntity(groups, at, e);
        entities.push_back(std::move(e));
    }
    if (!closed) {
        Fail(path, "The ENTITIES section is not closed.");
        return false;
    }
    if (SettingsData::Get().map.ExplodeDxfBlocks.GetInt() != 0) {
        std::map<std::string, Block> blocks;
        ReadBlocks(groups, blocks);
        std::vector<Entity> exploded;
        for (const Entity& e : entities)
            if (e.type == "INSERT" && !e.voided)
                Explode(e, blocks, exploded, 0, texts);
            else
                exploded.push_back(e);
        entities.swap(exploded);
    }

    // Fields: ours from the extended data in the order found, else the nine.
    std::vector<std::string> names;
    for (const Entity& e : entities) {
        bool ours = false;
        for (size_t k = 0; k < e.groups.size(); ++k) {
            const Group& g = e.groups[k];
            if (g.code == 1001)
                ours = Trim(g.value) == kDxfAppName;
            else if (ours && g.code == 1000) {
                std::string name = TextFromFile(std::string(g.value), codePage);
                if (std::find(names.begin(), names.end(), name) == names.end())
                    names.push_back(name);
                // Skip the value: a 1071 count of chunks, or one 1000.
                size_t chunks = 1;
                if (k + 1 < e.groups.size() && e.groups[k + 1].code == 1071) {
                    chunks = size_t(std::max(1, Int(e.groups[k + 1].value)));
                    ++k;
                }
                k += std::min(chunks, e.groups.size() - k - 1);
            }
        }
    }
    LoadFrame frame(layer);
    Table& table = layer.table;
    if (names.empty())
        layer.CreateDefaultFields(false);
    else
        for (const std::string& name : names) {
            int type = ValueString, width = 64, decimals = 0;
            for (const auto& d : kDefaultFields)
                if (name == d.name) {
                    type = d.type;
                    width = d.width;
                    decimals = d.decimals;
                }
            if (!table.AddField(name.c_str(), type, width, decimals, 0, nullptr, false)) {
                Fail(path, "The field \"" + name.substr(0, 40) + "\" cannot be made.");
                return false;
            }
        }
    Record record;
    table.Populate(record);
    int defaultAt[9];
    DxfDefaultFieldsAt(table, defaultAt);
    int types = 0, number = 0;
    bool is3d = false;
    bool pending = false;
    layer.state.rings.clear();
    std::vector<FileRing> form;
    DxfRecordRings rings;
    auto flush = [&]() {
        if (!pending)
            return true;
        pending = false;
        if (record.geometry.type != GeometryNone)
            types |= 1 << record.geometry.type;
        rings.Keep(layer, record);
        return AddLoadedRecord(table, record);
    };
    for (const Entity& e : entities) {
        if (e.voided)
            continue;
        Geometry g;
        if (!EntityGeometry(e, g, form))
            continue;
        is3d = is3d || DxfEntityIs3d(e, g);
        // Our data: the part index and the values by name.
        int part = 0;
        bool ours = false;
        std::vector<std::pair<std::string, std::string>> values;
        for (size_t k = 0; k < e.groups.size(); ++k) {
            const Group& gr = e.groups[k];
            if (gr.code == 1001)
                ours = Trim(gr.value) == kDxfAppName;
            else if (ours && gr.code == 1070)
                part = Int(gr.value);
            else if (ours && gr.code == 1000) {
                std::string name = TextFromFile(std::string(gr.value), codePage);
                size_t chunks = 1;
                if (k + 1 < e.groups.size() && e.groups[k + 1].code == 1071) {
                    chunks = size_t(std::max(1, Int(e.groups[k + 1].value)));
                    ++k;
                }
                std::string value;
                for (size_t c = 0; c < chunks && k + 1 < e.groups.size() && e.groups[k + 1].code == 1000; ++c)
                    value += e.groups[++k].value;
                values.push_back({name, TextFromFile(value, codePage)});
            }
        }
        if (part > 0 && pending) {
            for (const GeometryPart& p : g.parts)
                record.geometry.parts.Add(p);
            rings.Add(g, form);
            continue;
        }
        if (!flush())
            return Fail(FileError::NoMemory, path.c_str());
        record.Clear();
        record.geometry.CopyFrom(g);
        rings.Start();
        rings.Add(g, form);
        record.sourceKey = e.offset;
        pending = true;
        ++number;
        if (!values.empty()) {
            for (const auto& [name, value] : values) {
                int f = table.FindField(name.c_str());
                if (f >= 0)
                    record.values[f].SetText(value.c_str());
            }
            continue;
        }
        // Without our data the default fields, in a file of ours too.
        std::string layerName = "0", label;
        const bool mtext = e.type == "MTEXT";
        int colour = 256;
        double size = 0, rotate = 0;
        for (const Group& gr : e.groups) {
            if (gr.code == 8)
                layerName = Trim(TextFromFile(std::string(gr.value), codePage));
            else if (gr.code == 62)
                colour = Int(gr.value);
            else if (gr.code == 1 || (gr.code == 2 && e.type == "INSERT"))
                label = (mtext ? label : std::string()) + TextFromFile(std::string(gr.value), codePage);
            else if (gr.code == 3 && mtext)
                label += TextFromFile(std::string(gr.value), codePage);
            else if (gr.code == 40)
                size = Real(gr.value);
            else if (gr.code == 50)
                rotate = Real(gr.value);
        }
        if (mtext || e.type == "TEXT")
            label = DecodeDxfText(label, mtext);
        SetDxfDefaultFields(record, defaultAt, number, e.type, layerName.c_str(), colour, label, size, rotate);
    }
    if (!flush())
        return Fail(FileError::NoMemory, path.c_str());
    layer.geomType = GeomTypeOfKinds(types);
    layer.CodePage.SetInt(codePage);
    layer.Coordinates3d.SetInt(is3d ? 1 : 0);
    frame.Finish();
    return true;
}

VectorDxf::VectorDxf()
{
    type = TypeVectorDxf;
}

bool VectorDxf::Open()
{
    return false;
}

bool VectorDxf::CreateDefaultFields(bool)
{
    for (const auto& d : kDefaultFields)
        table.AddField(d.name, d.type, d.width, d.decimals, 0, nullptr, false);
    return true;
}

bool VectorDxf::Load(const double*)
{
    CallTrace trace("VectorDxf::Load");
    return LoadDxf() == 0;
}

int VectorDxf::LoadDxf()
{
    std::string path = Source.GetText() ? Source.GetText() : "";
    state = DxfState();
    int64_t length = 0;
    if (!FinishSaveSet(path))
        return 2;
    if (LoadDxfStream(*this, path, length)) {
        state.known = true;
        state.path = path;
        state.length = length;
        return 0;
    }
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes)) {
        LogFileError(FileError::CannotOpen, path.c_str());
        return 2;
    }
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!LoadDxfText(*this, text, path))
        return 5;
    state.known = true;
    state.path = path;
    state.length = int64_t(text.size());
    return 0;
}

bool VectorDxf::Save(Table* other)
{
    CallTrace trace("VectorDxf::Save");
    return SaveDxf(other) == 0;
}

int VectorDxf::SaveDxf(Table* other)
{
    Table& source = other ? *other : table;
    std::string path = Source.GetText() ? Source.GetText() : "";
    if (path.empty()) {
        LogFileError(FileError::CannotOpenForSaving, path.c_str());
        return 3;
    }
    int codePage = FileCodePage(CodePage);
    if (CodePage.GetInt() == kCodePageUtf16)
        CodePage.SetInt(kCodePageUtf8); // the file holds UTF-8 and its version says so
    bool z3 = Coordinates3d.GetInt() != 0;
    Record record;
    std::string out;
    bool update = CanUpdateInPlace(source, other, state.known, state.path, path, {{path, state.length}});
    RowUpdate rows(source, update ? uint64_t(state.length) : 0);
    FileRingsSave forms(state.rings, source, rows, !other);
    // The drawing read again for rows written back from the table, which
    // holds coordinates at its precision only.
    StoredGeometries stored;
    auto readStored = [&](const std::vector<int>& written) {
        if (other || state.path != path || FileExists(path.c_str()) != 1)
            return;
        bool any = false;
        for (int i : written)
            any = any || !(table.slots[i].flags & RecordNew);
        if (!any)
            return;
        VectorDxf again;
        again.Source.SetText(path.c_str());
        StoredGeometryReading reading(stored);
        again.Load(nullptr);
    };
    if (update) {
        // The old text with "*" over voided entities and the new ones before
        // the ENDSEC of ENTITIES; whatever follows stays as it was. Written
        // through a temporary file, so the drawing is never half-updated.
        std::vector<uint8_t> bytes;
        std::vector<Group> groups;
        std::string why;
        update = ReadFileBytes(path, bytes);
        std::string old(bytes.begin(), bytes.end());
        update = update && ReadGroups(old, groups, why);
        size_t endsec = std::string::npos;
        bool inEntities = false;
        for (size_t k = 0; update && k + 1 < groups.size(); ++k) {
            if (groups[k].code == 2 && Trim(groups[k].value) == "ENTITIES")
                inEntities = true;
            else if (inEntities && groups[k].code == 0 && Trim(groups[k].value) == "ENDSEC") {
                // Back to the start of the group code line.
                size_t line = old.rfind('\n', groups[k].offset >= 2 ? groups[k].offset - 2 : 0);
                endsec = line == std::string::npos ? 0 : line + 1;
                break;
            }
        }
        if (update && endsec != std::string::npos) {
            for (int i : rows.Voided())
                for (uint64_t p : rows.PositionsOf(i, &state.moreEntities))
                    if (p < old.size())
                        old[p] = '*';
            std::string added;
            table.Populate(record);
            readStored(rows.Appended());
            for (int i : rows.Appended()) {
                if (!table.GetRecord(i, record, true, nullptr))
                    continue;
                KeepStoredPoints(record.geometry, stored, table.slots[i], table.precision);
                std::vector<uint64_t> offsets;
                RecordEntities(record, table, z3, codePage, added, offsets, endsec, forms.For(i, record.geometry));
                rows.Keep(i, offsets);
            }
            out = old.substr(0, endsec) + added + old.substr(endsec);
        } else
            update = false;
    }
    if (!update) {
        std::vector<std::string> layers = {"0"};
        int layerField = source.FindField("Layer");
        source.Populate(record);
        std::string entities;
        const std::vector<int> written = rows.Written(false);
        if (stored.empty())
            readStored(written);
        for (int i : written) {
            if (!source.GetRecord(i, record, true, nullptr))
                continue;
            KeepStoredPoints(record.geometry, stored, source.slots[i], source.precision);
            if (layerField >= 0 && record.values[layerField].GetText()) {
                std::string name = Trim(OneLine(record.values[layerField].GetText()));
                if (!name.empty() && std::find(layers.begin(), layers.end(), name) == layers.end())
                    layers.push_back(name);
            }
            std::vector<uint64_t> offsets;
            RecordEntities(record, source, z3, codePage, entities, offsets, 0, forms.For(i, record.geometry));
            rows.Keep(i, offsets);
        }
        Put(out, 0, "SECTION");
        Put(out, 2, "HEADER");
        Put(out, 9, "$ACADVER");
        Put(out, 1, codePage == kCodePageUtf8 ? "AC1021" : "AC1015");
        Put(out, 9, "$DWGCODEPAGE");
        Put(out, 3, DwgCodePage(codePage == kCodePageUtf8 ? 1252 : codePage));
        Put(out, 0, "ENDSEC");
        Put(out, 0, "SECTION");
        Put(out, 2, "TABLES");
        Put(out, 0, "TABLE");
        Put(out, 2, "LAYER");
        Put(out, 70, std::to_string(layers.size()));
        for (const std::string& name : layers) {
            Put(out, 0, "LAYER");
            Put(out, 2, TextToFile(name, codePage));
            Put(out, 70, "0");
            Put(out, 62, "7");
            Put(out, 6, "CONTINUOUS");
        }
        Put(out, 0, "ENDTAB");
        Put(out, 0, "TABLE");
        Put(out, 2, "APPID");
        Put(out, 70, "1");
        Put(out, 0, "APPID");
        Put(out, 2, kDxfAppName);
        Put(out, 70, "0");
        Put(out, 0, "ENDTAB");
        Put(out, 0, "ENDSEC");
        Put(out, 0, "SECTION");
        Put(out, 2, "ENTITIES");
        rows.ShiftKept(out.size());
        out += entities;
        Put(out, 0, "ENDSEC");
        Put(out, 0, "EOF");
    }
    SaveFiles files;
    if (!files.Write(path, out.data(), out.size()) || !files.Commit()) {
        state.known = false;
        return 6;
    }
    if (other) {
        if (state.path == path)
            state.known = false;
        return 0;
    }
    rows.Finish(table, !update, &state.moreEntities);
    forms.Finish(!update);
    state.known = true;
    state.path = path;
    state.length = int64_t(out.size());
    return 0;
}

void VectorDxf::Register()
{
    RegisterLayerClass("VectorDxf", MakeDxf, TypeVectorDxf);
}
