#include "formats/vector/VectorGeoJson.h"
#include "formats/vector/VectorSave.h"

#include "coords/Grid.h"
#include "coords/GridItem.h"
#include "features/GeometryTransform.h"
#include "foundation/Fail.h"
#include "foundation/FileOps.h"
#include "foundation/JsonReader.h"
#include "foundation/LogWriter.h"
#include "foundation/Value.h"
#include "layers/LayerFactory.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Deeper documents are refused: GeoJSON needs six levels at most, and the
// walk below recurses.
constexpr int kMaxDepth = 64;
constexpr int kMaxStringWidth = 8192;

// One JSON value. Containers keep their elements in children; a container
// of plain numbers (a position) keeps them in numbers instead, which keeps
// large coordinate arrays small.
struct Node {
    enum Kind { Container, Text, Literal };
    int kind = Container;
    bool named = false;
    std::string name;
    std::string text;
    std::vector<Node> children;
    std::vector<double> numbers;

    const Node* Member(const char* key) const
    {
        for (const Node& child : children)
            if (child.named && child.name == key)
                return &child;
        return nullptr;
    }
    bool IsObject() const
    {
        return kind == Container && !children.empty() && children[0].named;
    }
    bool IsNull() const { return kind == Literal && text == "null"; }
};

bool ParseNumber(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    char c = text[0];
    if (c != '-' && (c < '0' || c > '9'))
        return false; // no "nan", "inf" or hex
    return ReadRealText(text, out);
}

// The shortest text of the same double: a nested value's numbers read
// back as they were.
void FormatReal(double v, std::string& out)
{
    out += ShortestRealText(v);
}

// Numbers held compactly become element nodes once something else joins them.
void SpillNumbers(Node& node)
{
    for (double v : node.numbers) {
        Node leaf;
        leaf.kind = Node::Literal;
        FormatReal(v, leaf.text);
        node.children.push_back(std::move(leaf));
    }
    node.numbers.clear();
    node.numbers.shrink_to_fit();
}

void EscapeJson(const std::string& text, std::string& out)
{
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else
                out += char(c);
        }
    }
    out += '"';
}

// A nested property value as compact JSON text.
void Serialize(const Node& node, std::string& out)
{
    if (node.kind == Node::Text) {
        EscapeJson(node.text, out);
        return;
    }
    if (node.kind == Node::Literal) {
        out += node.text;
        return;
    }
    bool object = node.IsObject();
    out += object ? '{' : '[';
    bool first = true;
    for (double v : node.numbers) {
        if (!first)
            out += ',';
        first = false;
        FormatReal(v, out);
    }
    for (const Node& child : node.children) {
        if (!first)
            out += ',';
        first = false;
        if (object) {
            EscapeJson(child.name, out);
            out += ':';
        }
        Serialize(child, out);
    }
    out += object ? '}' : ']';
}

// What the values of one property were over all features.
struct PropertyKind {
    std::string name;
    bool anyBool = false, anyInt = false, anyReal = false, anyText = false;
    int textWidth = 1;
    int decimals = 0;    // the most any value shows
    double largest = 0; // the largest magnitude of a real value
    int type = ValueString;
};

bool IsInt(const std::string& text)
{
    if (text.find_first_of(".eE") != std::string::npos)
        return false;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    return v >= INT_MIN && v <= INT_MAX && end == text.c_str() + text.size();
}

void Observe(PropertyKind& kind, const Node& value)
{
    if (value.IsNull())
        return;
    if (value.kind == Node::Literal && (value.text == "true" || value.text == "false")) {
        kind.anyBool = true;
        return;
    }
    if (value.kind == Node::Literal) {
        if (IsInt(value.text))
            kind.anyInt = true;
        else {
            kind.anyReal = true;
            kind.decimals = std::max(kind.decimals, ShownDecimals(value.text));
        }
        // Integers count too: a column with any real is real throughout.
        double v = 0;
        if (ParseNumber(value.text, v))
            kind.largest = std::max(kind.largest, std::fabs(v));
        kind.textWidth = std::max(kind.textWidth, int(value.text.size()));
        return;
    }
    kind.anyText = true;
    size_t width = value.text.size();
    if (value.kind == Node::Container) {
        std::string json;
        Serialize(value, json);
        width = json.size();
    }
    kind.textWidth = std::max(kind.textWidth, int(std::min<size_t>(width, kMaxStringWidth)));
}

int DecideType(const PropertyKind& kind)
{
    int families = int(kind.anyBool) + int(kind.anyInt || kind.anyReal) + int(kind.anyText);
    if (families != 1)
        return ValueString; // mixed kinds, or only nulls
    if (kind.anyBool)
        return ValueBool;
    if (kind.anyReal)
        return ValueReal;
    if (kind.anyInt)
        return ValueInt;
    return ValueString;
}

struct ReadContext {
    Grid* grid = nullptr;
    Grid* source = nullptr; // the system a "crs" member names; null: longitude and latitude
    // Positions taken as they stand, in the map's system: a file without a
    // "crs" member whose numbers cannot be degrees (written from a
    // projected layer by tools that leave the system out).
    bool plain = false;
    bool notDegrees = false; // a position outside longitude and latitude was met
    bool anyHeight = false;  // a position had a third number
    std::string error;
};

bool ReadPosition(ReadContext& context, const Node& position, Point& p)
{
    if (position.kind != Node::Container || !position.children.empty() || position.numbers.size() < 2) {
        context.error = "A position is not an array of two or three numbers.";
        return false;
    }
    p = Point{position.numbers[0], position.numbers[1], position.numbers.size() > 2 ? position.numbers[2] : 0.0};
    context.anyHeight = context.anyHeight || position.numbers.size() > 2;
    if (context.plain)
        return true;
    if (!context.source && (std::fabs(p.y) > 90.0 || std::fabs(p.x) > 540.0)) {
        context.notDegrees = true;
        context.error = "A position is not a longitude and latitude.";
        return false;
    }
    if (!TransformPoint(context.source, context.grid, p)) {
        context.error = "A position cannot be converted to the map's coordinate system.";
        return false;
    }
    return true;
}

bool ReadPositions(ReadContext& context, const Node& list, GeometryPart& part)
{
    if (list.kind != Node::Container || !list.numbers.empty()) {
        context.error = "A coordinate array has the wrong depth.";
        return false;
    }
    for (const Node& position : list.children) {
        Point p;
        if (!ReadPosition(context, position, p))
            return false;
        part.Add(p);
    }
    return true;
}

// Parts of one geometry object added to geometry (whose type the first
// geometry decides; collection members of another kind make it mixed).
bool ReadGeometry(ReadContext& context, const Node& node, Geometry& geometry, bool& mixed, int depth)
{
    if (node.IsNull())
        return true;
    const Node* typeNode = node.IsObject() ? node.Member("type") : nullptr;
    if (!typeNode || typeNode->kind != Node::Text) {
        context.error = "A geometry has no type.";
        return false;
    }
    const std::string& type = typeNode->text;
    if (type == "GeometryCollection") {
        const Node* members = node.Member("geometries");
        if (!members || members->kind != Node::Container || depth > 8) {
            context.error = "A geometry collection has no geometries.";
            return false;
        }
        for (const Node& member : members->children)
            if (!ReadGeometry(context, member, geometry, mixed, depth + 1))
                return false;
        return true;
    }
    const Node* coordinates = node.Member("coordinates");
    if (!coordinates || coordinates->kind != Node::Container) {
        context.error = "A " + type.substr(0, 40) + " has no coordinates.";
        return false;
    }
    int kind;
    std::vector<GeometryPart> parts;
    auto depthError = [&]() {
        context.error = "The coordinates of a " + type + " have the wrong depth.";
        return false;
    };
    if (type == "Point") {
        kind = GeometryPoint;
        Point p;
        if (!coordinates->children.empty())
            return depthError();
        if (coordinates->numbers.empty())
            return true; // an empty point
        if (!ReadPosition(context, *coordinates, p))
            return false;
        parts.emplace_back();
        parts.back().Add(p);
    } else if (type == "MultiPoint" || type == "LineString") {
        kind = type == "LineString" ? GeometryLine : GeometryPoint;
        parts.emplace_back();
        if (!ReadPositions(context, *coordinates, parts.back()))
            return depthError();
    } else if (type == "MultiLineString" || type == "Polygon") {
        kind = type == "Polygon" ? GeometryArea : GeometryLine;
        if (!coordinates->numbers.empty())
            return depthError();
        for (const Node& list : coordinates->children) {
            parts.emplace_back();
            if (!ReadPositions(context, list, parts.back()))
                return context.error.find("position") != std::string::npos ? false : depthError();
        }
    } else if (type == "MultiPolygon") {
        kind = GeometryArea;
        if (!coordinates->numbers.empty())
            return depthError();
        for (const Node& polygon : coordinates->children) {
            if (polygon.kind != Node::Container || !polygon.numbers.empty())
                return depthError();
            for (const Node& list : polygon.children) {
                parts.emplace_back();
                if (!ReadPositions(context, list, parts.back()))
                    return context.error.find("position") != std::string::npos ? false : depthError();
            }
        }
    } else {
        context.error = "Unknown geometry type \"" + type.substr(0, 40) + "\".";
        return false;
    }
    if (geometry.type == GeometryNone && geometry.parts.GetCount() == 0)
        geometry.Init(kind);
    else if (geometry.type != kind) {
        mixed = true;
        return true; // a collection member of another kind is left out
    }
    for (GeometryPart& part : parts)
        if (part.GetCount() > 0 && !geometry.parts.Add(part)) {
            context.error = "Not enough memory.";
            return false;
        }
    return true;
}

void Fail(const std::string& path, const std::string& why)
{
    if (ReadingStoredGeometries())
        return; // a save reading its file again says nothing of its own
    LogMessage(LogError, "GeoJSON file cannot be loaded!", (path + ": " + why).c_str());
}

Layer* MakeGeoJson(LayerGroup*)
{
    return new VectorGeoJson();
}

void AppendCoordinate(double v, int decimals, std::string& out)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    // Trailing zeros carry nothing.
    char* dot = std::strchr(buffer, '.');
    if (dot) {
        char* end = buffer + std::strlen(buffer) - 1;
        while (end > dot && *end == '0')
            *end-- = 0;
        if (end == dot)
            *end = 0;
    }
    if (std::strcmp(buffer, "-0") == 0)
        std::strcpy(buffer, "0");
    out += buffer;
}

// Positions of a part in WGS84, closed when ring is set. A point the file
// gave, which the conversion leaves as it stands, is written with all its
// digits; others at nine decimals (a tenth of a millimetre of a degree).
bool WritePositions(const GeometryPart& part, Grid* grid, bool ring, bool z, bool counterClockwise,
    const FilePoints& fromFile, std::string& out)
{
    std::vector<Point> points(part.begin(), part.end());
    std::vector<bool> kept(points.size()), heightKept(points.size());
    // No grid: the positions are written as they stand.
    for (size_t i = 0; i < points.size(); ++i) {
        Point& p = points[i];
        const Point before = p;
        if (grid && !TransformPoint(grid, nullptr, p))
            return false;
        kept[i] = p.x == before.x && p.y == before.y && p.z == before.z && fromFile.Holds(before);
        // A conversion on the same datum leaves the height as it was: all
        // its digits go out again.
        heightKept[i] = p.z == before.z;
    }
    if (ring) {
        GeometryPart copy;
        for (const Point& p : points)
            copy.Add(p);
        // GetSignedArea: clockwise is positive.
        bool clockwise = copy.GetSignedArea(false) > 0;
        // Turned about the first point, as Validate turns rings, so a
        // table written and read back keeps its points in place.
        if (clockwise == counterClockwise && points.size() > 2) {
            std::reverse(points.begin() + 1, points.end());
            std::reverse(kept.begin() + 1, kept.end());
            std::reverse(heightKept.begin() + 1, heightKept.end());
        }
        if (!points.empty()) {
            points.push_back(points.front());
            kept.push_back(kept.front());
            heightKept.push_back(heightKept.front());
        }
    }
    out += '[';
    for (size_t i = 0; i < points.size(); ++i) {
        if (i)
            out += ',';
        out += '[';
        auto append = [&](double v, int decimals) {
            if (kept[i])
                out += ShortestRealText(v);
            else
                AppendCoordinate(v, decimals, out);
        };
        append(points[i].x, 9);
        out += ',';
        append(points[i].y, 9);
        if (z) {
            out += ',';
            if (heightKept[i])
                out += ShortestRealText(points[i].z);
            else
                append(points[i].z, 4);
        }
        out += ']';
    }
    out += ']';
    return true;
}

bool WriteGeometry(const Geometry& geometry, Grid* grid, bool z, const FilePoints& fromFile, std::string& out)
{
    int count = geometry.parts.GetCount();
    if (geometry.type == GeometryNone || count == 0) {
        out += "null";
        return true;
    }
    if (geometry.type == GeometryPoint) {
        std::vector<Point> points;
        for (const GeometryPart& part : geometry.parts)
            for (const Point& p : part)
                points.push_back(p);
        GeometryPart all;
        for (const Point& p : points)
            all.Add(p);
        if (points.size() == 1) {
            std::string list;
            if (!WritePositions(all, grid, false, z, false, fromFile, list))
                return false;
            out += "{\"type\":\"Point\",\"coordinates\":" + list.substr(1, list.size() - 2) + "}";
            return true;
        }
        out += "{\"type\":\"MultiPoint\",\"coordinates\":";
        if (!WritePositions(all, grid, false, z, false, fromFile, out))
            return false;
        out += '}';
        return true;
    }
    if (geometry.type == GeometryLine) {
        out += count == 1 ? "{\"type\":\"LineString\",\"coordinates\":" : "{\"type\":\"MultiLineString\",\"coordinates\":[";
        for (int k = 0; k < count; ++k) {
            if (k)
                out += ',';
            if (!WritePositions(geometry.parts[k], grid, false, z, false, fromFile, out))
                return false;
        }
        out += count == 1 ? "}" : "]}";
        return true;
    }
    // Areas: each ring inside an odd number of others is a hole of the
    // smallest exterior holding it.
    std::vector<int> owner(size_t(count), -1);
    std::vector<double> size(static_cast<size_t>(count), 0.0);
    for (int k = 0; k < count; ++k)
        size[size_t(k)] = std::fabs(geometry.parts[k].GetSignedArea(false));
    for (int k = 0; k < count; ++k) {
        const GeometryPart& ring = geometry.parts[k];
        if (ring.GetCount() == 0)
            continue;
        int containing = 0, smallest = -1;
        for (int o = 0; o < count; ++o)
            if (o != k && geometry.parts[o].ContainsPoint(ring[0])) {
                ++containing;
                if (smallest < 0 || size[size_t(o)] < size[size_t(smallest)])
                    smallest = o;
            }
        if (containing & 1)
            owner[size_t(k)] = smallest;
    }
    std::vector<int> exteriors;
    for (int k = 0; k < count; ++k)
        if (owner[size_t(k)] < 0 && geometry.parts[k].GetCount() > 0)
            exteriors.push_back(k);
    bool multi = exteriors.size() > 1;
    out += multi ? "{\"type\":\"MultiPolygon\",\"coordinates\":[" : "{\"type\":\"Polygon\",\"coordinates\":";
    for (size_t e = 0; e < exteriors.size(); ++e) {
        if (e)
            out += ',';
        out += '[';
        if (!WritePositions(geometry.parts[exteriors[e]], grid, true, z, true, fromFile, out))
            return false;
        for (int k = 0; k < count; ++k)
            if (owner[size_t(k)] == exteriors[e] && geometry.parts[k].GetCount() > 0) {
                out += ',';
                if (!WritePositions(geometry.parts[k], grid, true, z, false, fromFile, out))
                    return false;
            }
        out += ']';
    }
    if (exteriors.empty())
        out += "[]";
    out += multi ? "]}" : "}";
    return true;
}

// A cell WriteValue gives as null, or an empty text: what a load leaves
// for a missing or null property.
bool IsNullCell(const Value& cell)
{
    const char* text = cell.GetText();
    if (!text || !*text)
        return true;
    return cell.GetKind() == ValueKind::Real && !std::isfinite(cell.GetReal());
}

void WriteValue(const Value& value, int fieldType, int decimals, std::string& out)
{
    const char* text = value.GetText();
    if (fieldType == ValueBool) {
        if (!text)
            out += "null";
        else
            out += value.GetInt() != 0 ? "true" : "false";
        return;
    }
    ValueKind kind = KindOfType(fieldType);
    if (kind == ValueKind::Integer) {
        if (!text)
            out += "null";
        else
            out += std::to_string(value.GetInt());
        return;
    }
    if (kind == ValueKind::Real) {
        double v = value.GetReal();
        if (!text || !std::isfinite(v))
            out += "null";
        else
            out += RealCellText(v, decimals, true, true);
        return;
    }
    EscapeJson(text ? text : "", out);
}

// One feature as the table will take it, kept until the fields are typed
// over all features: the geometry already in the map grid, and each
// property's text (a nested value as compact JSON) with its field.
struct PendingValue {
    int property = 0;
    std::string text;
};
struct PendingFeature {
    int32_t type = GeometryNone;
    Array<GeometryPart> parts;
    std::vector<PendingValue> values;
};

// What one pass over the features found. The first error of each kind is
// kept and reported in the order a whole-document reading would meet them:
// the feature list, then the features' form, then the fields, then a
// geometry.
struct Collected {
    std::vector<PropertyKind> kinds;
    std::unordered_map<std::string, int> kindIndex;
    std::vector<PendingFeature> features;
    size_t count = 0;
    size_t plainNumbers = 0; // elements of the feature list that were bare numbers
    std::string formError;
    std::string geometryError;
    int layerType = -1;
    bool anyMixed = false;
};

// Reads the document token by token. The root's first "features" container
// is never held whole: each element becomes a small tree, is turned into a
// pending feature and dropped, so memory follows the table, not the text.
class GeoJsonParse {
public:
    GeoJsonParse(Grid* grid, bool plain)
    {
        m_context.grid = grid;
        m_context.plain = plain;
    }
    // A position could not be degrees and no "crs" member named a system.
    bool NotDegrees() const { return m_context.notDegrees && !m_crsNamed; }
    bool AnyHeight() const { return m_context.anyHeight; }

    bool Run(JsonReader& reader, std::string& error);
    // The features of a lone Feature or geometry (the root itself).
    void TakeRoot(Collected& into, bool asGeometry)
    {
        Take(into, asGeometry ? nullptr : &root, asGeometry ? &root : root.Member("geometry"));
    }

    Node root;
    bool streamed = false; // the root's feature list went to collection
    Collected collection;
    int crsCode = 0; // the EPSG code the "crs" member names, 0 for none

private:
    bool TakeCrs(const Node& crs, std::string& error);
    void Take(Collected& into, const Node* feature, const Node* geometryNode);
    void TakeElement(const Node& element)
    {
        if (!element.IsObject()) {
            NoteFormError(collection, "A member of the feature collection is not a feature.");
            return;
        }
        const Node* typeNode = element.Member("type");
        if (!typeNode || typeNode->kind != Node::Text || typeNode->text != "Feature") {
            NoteFormError(collection, "A member of the feature collection is not a feature.");
            return;
        }
        Take(collection, &element, element.Member("geometry"));
    }
    static void NoteFormError(Collected& into, const char* why)
    {
        ++into.count;
        if (into.formError.empty())
            into.formError = why;
    }

    ReadContext m_context;
    bool m_crsNamed = false;
    Geometry m_geometry;
    Grid m_crsGrid;
};

// The EPSG code a "crs" name gives ("urn:ogc:def:crs:EPSG::32634",
// "EPSG:32634"); 4326 for the longitude and latitude of CRS84; 0 for none.
int CrsEpsgCode(const std::string& name)
{
    std::string lower;
    for (char c : name)
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("crs84") != std::string::npos || lower.find("crs:84") != std::string::npos)
        return 4326;
    if (lower.find("epsg") == std::string::npos)
        return 0;
    const size_t colon = lower.find_last_of(':');
    if (colon == std::string::npos || colon + 1 >= lower.size())
        return 0;
    char* end = nullptr;
    const long code = std::strtol(lower.c_str() + colon + 1, &end, 10);
    return *end == 0 && code > 0 && code < 1000000 ? int(code) : 0;
}

// The horizontal system of a geographic 3D one (its third number is the
// ellipsoidal height, which a position keeps as its z); others as given.
int HorizontalEpsgCode(int code)
{
    static const int kPairs[][2] = {{4979, 4326}, {4937, 4258}, {4959, 4167}, {7843, 7844}};
    for (const auto& pair : kPairs)
        if (pair[0] == code)
            return pair[1];
    return code;
}

bool GeoJsonParse::TakeCrs(const Node& crs, std::string& error)
{
    if (crs.IsNull())
        return true;
    m_crsNamed = true;
    const Node* properties = crs.IsObject() ? crs.Member("properties") : nullptr;
    const Node* nameNode = properties && properties->IsObject() ? properties->Member("name") : nullptr;
    const std::string name = nameNode && nameNode->kind == Node::Text ? nameNode->text : std::string();
    const int code = HorizontalEpsgCode(CrsEpsgCode(name));
    crsCode = code;
    if (code == 4326)
        return true;
    GridItem rec;
    if (code <= 0 || !Grid::FindByEpsg(code, rec) || rec.epsgCode != code) {
        error = "The coordinate system \"" + name.substr(0, 60) + "\" of the crs member is not in the catalogue.";
        return false;
    }
    if (collection.count > 0) {
        error = "The crs member follows the features it applies to.";
        return false;
    }
    m_crsGrid.SetGridItem(rec);
    m_context.source = &m_crsGrid;
    return true;
}

void GeoJsonParse::Take(Collected& into, const Node* feature, const Node* geometryNode)
{
    size_t index = into.count++;
    if (!into.formError.empty())
        return; // that error is the answer; the rest needs no work
    const Node* properties = feature ? feature->Member("properties") : nullptr;
    if (properties && properties->IsNull())
        properties = nullptr;
    if (properties
        && (properties->kind != Node::Container || !properties->numbers.empty()
            || (!properties->children.empty() && !properties->IsObject()))) {
        into.formError = "The properties of a feature are not an object.";
        return;
    }
    bool keep = into.geometryError.empty();
    PendingFeature pending;
    if (properties)
        for (const Node& property : properties->children) {
            auto [found, added] = into.kindIndex.emplace(property.name, int(into.kinds.size()));
            if (added) {
                into.kinds.push_back(PropertyKind{});
                into.kinds.back().name = property.name;
            }
            Observe(into.kinds[size_t(found->second)], property);
            if (!keep || property.IsNull())
                continue;
            pending.values.emplace_back();
            pending.values.back().property = found->second;
            if (property.kind == Node::Container)
                Serialize(property, pending.values.back().text);
            else
                pending.values.back().text = property.text;
        }
    if (!keep)
        return;
    m_geometry.Init(GeometryNone);
    bool mixed = false;
    if (geometryNode && !ReadGeometry(m_context, *geometryNode, m_geometry, mixed, 0)) {
        into.geometryError = "Feature " + std::to_string(index + 1) + ": " + m_context.error;
        into.features.clear();
        into.features.shrink_to_fit();
        return;
    }
    into.anyMixed = into.anyMixed || mixed;
    m_geometry.ValidateKeepingVertices();
    if (m_geometry.type != GeometryNone) {
        if (into.layerType < 0)
            into.layerType = m_geometry.type;
        else if (into.layerType != m_geometry.type)
            into.layerType = 4; // mixed
    }
    pending.type = m_geometry.type;
    pending.parts = std::move(m_geometry.parts);
    into.features.push_back(std::move(pending));
}

bool GeoJsonParse::Run(JsonReader& reader, std::string& error)
{
    std::vector<Node*> stack;
    String name, value;
    bool rootDone = false;
    bool featuresSeen = false;
    // While the feature list is read, the stack holds a placeholder node for it at
    // this height, and its elements are built in element.
    size_t listLevel = 0;
    Node list, element;
    for (;;) {
        int kind = reader.Next(name, value);
        if (kind == JsonReader::kError) {
            error = "The JSON text is malformed or cut short.";
            return false;
        }
        if (kind == JsonReader::kEndOfInput)
            break;
        if (kind == JsonReader::kEnd) {
            if (stack.empty()) {
                error = "The JSON text is malformed.";
                return false;
            }
            const Node* closed = stack.back();
            stack.pop_back();
            if (stack.size() == 1 && closed->named && closed->name == "crs" && !TakeCrs(*closed, error))
                return false;
            if (listLevel && stack.size() == listLevel) {
                TakeElement(element);
                element = Node();
            } else if (listLevel && stack.size() + 1 == listLevel)
                listLevel = 0;
            continue;
        }
        if (rootDone && stack.empty()) {
            error = "The JSON text holds more than one value.";
            return false;
        }
        Node* target;
        bool isElement = false;
        if (stack.empty()) {
            if (kind != JsonReader::kStart) {
                error = "The file is not a JSON object.";
                return false;
            }
            rootDone = true;
            target = &root;
        } else if (listLevel && stack.size() == listLevel) {
            // An element of the feature list: a bare number before any other
            // element is no feature, and a list of nothing else is no list.
            double number = 0;
            if (kind == JsonReader::kValue && name.IsEmpty() && !reader.WasQuoted() && collection.count == 0
                && ParseNumber(value.GetText() ? value.GetText() : "", number)) {
                ++collection.plainNumbers;
                continue;
            }
            if (collection.plainNumbers) {
                collection.count += collection.plainNumbers;
                collection.plainNumbers = 0;
                if (collection.formError.empty())
                    collection.formError = "A member of the feature collection is not a feature.";
            }
            element = Node();
            target = &element;
            target->named = kind == JsonReader::kNamedStart || (kind == JsonReader::kValue && !name.IsEmpty());
            if (target->named)
                target->name = name.GetText() ? name.GetText() : "";
            isElement = true;
        } else {
            Node& parent = *stack.back();
            bool plainNumber = false;
            double number = 0;
            if (kind == JsonReader::kValue && name.IsEmpty() && !reader.WasQuoted() && parent.children.empty())
                plainNumber = ParseNumber(value.GetText() ? value.GetText() : "", number);
            if (plainNumber) {
                parent.numbers.push_back(number);
                continue;
            }
            if (!parent.numbers.empty())
                SpillNumbers(parent);
            bool named = kind == JsonReader::kNamedStart || (kind == JsonReader::kValue && !name.IsEmpty());
            if (stack.size() == 1 && named && !featuresSeen && name.GetText()
                && std::strcmp(name.GetText(), "features") == 0) {
                featuresSeen = true;
                if (kind == JsonReader::kNamedStart) {
                    if (int(stack.size()) >= kMaxDepth) {
                        error = "The JSON text is nested too deeply.";
                        return false;
                    }
                    streamed = true;
                    stack.push_back(&list);
                    listLevel = stack.size();
                    continue;
                }
            }
            parent.children.emplace_back();
            target = &parent.children.back();
            target->named = named;
            if (named)
                target->name = name.GetText() ? name.GetText() : "";
        }
        if (kind == JsonReader::kValue) {
            target->kind = reader.WasQuoted() ? Node::Text : Node::Literal;
            target->text = value.GetText() ? value.GetText() : "";
            if (target->kind == Node::Literal && target->text != "null" && target->text != "true"
                && target->text != "false") {
                double v;
                if (!ParseNumber(target->text, v)) {
                    error = "The JSON text holds an unknown value \"" + target->text.substr(0, 40) + "\".";
                    return false;
                }
            }
            if (isElement) {
                TakeElement(element);
                element = Node();
            }
        } else {
            if (int(stack.size()) >= kMaxDepth) {
                error = "The JSON text is nested too deeply.";
                return false;
            }
            target->kind = Node::Container;
            stack.push_back(target);
        }
    }
    if (!rootDone || !stack.empty()) {
        error = "The JSON text is empty or cut short.";
        return false;
    }
    return true;
}

// With plain false, a file whose positions cannot be degrees and that names
// no system sets *retryPlain and logs nothing: the caller reads it again
// with plain set.
bool FinishLoad(VectorGeoJson& layer, JsonReader& reader, const std::string& path, bool plain, bool* retryPlain)
{
    GeoJsonParse parse(layer.GetGrid(), plain);
    std::string error;
    bool parsed = parse.Run(reader, error);
    // A zero byte anywhere ends the tokens early; it is the answer wherever
    // it stands.
    if (reader.RestHoldsZeroByte()) {
        Fail(path, "The file holds a zero byte; it is not JSON text.");
        return false;
    }
    if (!parsed) {
        Fail(path, error);
        return false;
    }
    layer.fileCrsCode = parse.crsCode;
    // Heights read are heights kept: a save writes them again.
    if (parse.AnyHeight())
        layer.Coordinates3d.SetInt(1);
    const Node& root = parse.root;
    const Node* typeNode = root.IsObject() ? root.Member("type") : nullptr;
    std::string type = typeNode && typeNode->kind == Node::Text ? typeNode->text : std::string();
    Collected single;
    Collected* found = &single;
    if (type == "FeatureCollection") {
        if (!parse.streamed || parse.collection.plainNumbers) {
            Fail(path, "The feature collection has no feature array.");
            return false;
        }
        found = &parse.collection;
    } else if (type == "Feature")
        parse.TakeRoot(single, false);
    else if (!type.empty())
        parse.TakeRoot(single, true);
    else {
        Fail(path, "The file is not a GeoJSON object.");
        return false;
    }
    Collected& all = *found;
    if (!all.formError.empty()) {
        Fail(path, all.formError);
        return false;
    }
    if (!plain && retryPlain && !all.geometryError.empty() && parse.NotDegrees()) {
        *retryPlain = true;
        return false;
    }

    LoadFrame frame(layer);
    KeepDegreeDigits(layer, layer.GetGrid());
    Table& table = layer.table;
    std::vector<PropertyKind>& kinds = all.kinds;
    std::vector<int> column(kinds.size(), -1);
    for (size_t k = 0; k < kinds.size(); ++k) {
        PropertyKind& kind = kinds[k];
        kind.type = DecideType(kind);
        if (kind.type == ValueReal)
            kind.decimals = DecimalsKeepingValues(kind.decimals, kind.largest);
        int width = kind.type == ValueString ? kind.textWidth
            : kind.type == ValueReal        ? std::max(12, std::min(24, kind.textWidth + 2))
            : kind.type == ValueInt         ? std::max(8, std::min(11, kind.textWidth))
                                            : 1;
        std::string name = kind.name.empty() ? "Field" + std::to_string(k + 1) : kind.name;
        if (!table.AddField(name.c_str(), kind.type, width, kind.type == ValueReal ? kind.decimals : 0, 0,
                nullptr, false)) {
            Fail(path, "The property \"" + name.substr(0, 40) + "\" cannot be a field.");
            return false;
        }
        column[k] = table.GetFieldCount() - 1;
    }
    if (!all.geometryError.empty()) {
        Fail(path, all.geometryError);
        return false;
    }

    Record record;
    table.Populate(record);
    // Missing and null values stay null. Every cell starts at its null, and
    // a row puts back only the cells its feature set: a wide table whose
    // features hold few of its properties loads at the cost of what they
    // hold, and keeps such rows sparse.
    for (Property& cell : record.values)
        SetCellNull(cell);
    const bool wide = table.GetFieldCount() >= 64;
    std::vector<int> touched;
    for (size_t index = 0; index < all.features.size(); ++index) {
        PendingFeature& feature = all.features[index];
        record.geometry.Init(GeometryNone);
        record.geometry.type = feature.type;
        record.geometry.parts = std::move(feature.parts);
        touched.clear();
        for (const PendingValue& property : feature.values) {
            size_t k = size_t(property.property);
            Value& cell = record.values[column[k]];
            double real = 0;
            if (kinds[k].type == ValueBool)
                cell.SetInt(property.text == "true" ? 1 : 0);
            else if (kinds[k].type == ValueReal && ParseNumber(property.text, real))
                cell.SetReal(real);
            else
                cell.SetText(property.text.c_str());
            touched.push_back(column[k]);
        }
        std::sort(touched.begin(), touched.end());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
        record.onlyCells = wide && touched.size() * 4 < size_t(table.GetFieldCount()) ? &touched : nullptr;
        // The row is in the table now; its pending form goes.
        feature = PendingFeature();
        record.sourceKey = index;
        if (!AddLoadedRecord(table, record))
            return Fail(FileError::NoMemory, path.c_str());
        record.onlyCells = nullptr;
        for (int c : touched)
            SetCellNull(record.values[c]);
    }
    if (all.anyMixed && !ReadingStoredGeometries())
        LogMessage(LogWarning, "GeoJSON file loaded in part!",
            (path + ": members of geometry collections of another kind than their first were left out.").c_str());
    layer.geomType = all.layerType < 0 ? GeometryNone : all.layerType;
    frame.Finish();
    return true;
}

// The note of a file read in the map's own system.
void NotePlain(const std::string& path)
{
    if (ReadingStoredGeometries())
        return;
    LogMessage(LogNote, "GeoJSON coordinates are not longitude and latitude",
        (path + ": the file names no coordinate system; its coordinates were read as the map's own"
                " and are written back unchanged.")
            .c_str());
}

} // namespace

bool LoadGeoJsonText(VectorGeoJson& layer, const char* text, const std::string& path)
{
    bool retry = false;
    {
        JsonReader reader;
        reader.SetText(text);
        if (FinishLoad(layer, reader, path, false, &retry)) {
            layer.plainCoordinates = false;
            return true;
        }
    }
    if (!retry)
        return false;
    JsonReader reader;
    reader.SetText(text);
    if (!FinishLoad(layer, reader, path, true, nullptr))
        return false;
    layer.plainCoordinates = true;
    NotePlain(path);
    return true;
}

VectorGeoJson::VectorGeoJson(Grid* grid)
    : m_grid(grid)
{
    type = TypeVectorGeoJson;
}

Grid* VectorGeoJson::GetGrid()
{
    return m_grid ? m_grid : LayerVector::GetGrid();
}

bool VectorGeoJson::Open()
{
    return false;
}

bool VectorGeoJson::Load(const double*)
{
    std::string path = Source.GetText() ? Source.GetText() : "";
    if (!FinishSaveSet(path))
        return false;
    // Read in blocks: the text is never held whole.
    auto pass = [&](bool plain, bool* retry) {
        JsonReader reader;
        File& file = reader.GetFile();
        if (!file.Open(path.c_str(), File::kRead, 1209))
            return Fail(FileError::CannotOpen, path.c_str());
        unsigned char mark[3] = {};
        if (file.Read(mark, 3) != 3 || mark[0] != 0xEF || mark[1] != 0xBB || mark[2] != 0xBF)
            file.Seek(0, 0);
        reader.StartFile();
        return FinishLoad(*this, reader, path, plain, retry);
    };
    bool retry = false;
    if (pass(false, &retry)) {
        plainCoordinates = false;
        return true;
    }
    if (!retry || !pass(true, nullptr))
        return false;
    plainCoordinates = true;
    NotePlain(path);
    return true;
}

bool VectorGeoJson::Save(Table* other)
{
    Table& source = other ? *other : table;
    std::string path = Source.GetText() ? Source.GetText() : "";
    if (path.empty())
        return Fail(FileError::CannotOpenForSaving, path.c_str());
    // A file read in the map's own system (named by its "crs" member or
    // left unnamed) is written in it again and names it when the system has
    // an EPSG code, so that other readers do not take its numbers for
    // degrees. Every other file is longitude and latitude, the format's own
    // system, which needs no name.
    Grid* mapGrid = GetGrid();
    const int mapCode = mapGrid && mapGrid->projectionType != ProjNone ? mapGrid->epsgCode : 0;
    const bool ownSystem = plainCoordinates || (!other && mapCode > 0 && mapCode != 4326 && fileCrsCode == mapCode);
    const bool named = ownSystem && mapCode > 0 && mapCode != 4326;
    Grid* grid = ownSystem ? nullptr : mapGrid;
    bool z = Coordinates3d.GetInt() != 0;
    std::string out = "{\"type\":\"FeatureCollection\",";
    if (named)
        out += "\"crs\":{\"type\":\"name\",\"properties\":{\"name\":\"urn:ogc:def:crs:EPSG::" + std::to_string(mapCode)
            + "\"}},";
    out += "\"features\":[\n";
    std::vector<std::string> names;
    for (int f = 0; f < source.GetFieldCount(); ++f) {
        std::string name;
        EscapeJson(source.fields[f]->Name.GetText() ? source.fields[f]->Name.GetText() : "", name);
        names.push_back(name);
    }
    // Always written whole; a record's stored position is its place.
    RowUpdate rows(source, 0);
    // The file read again, as the table holds coordinates at its precision
    // only; the positions are where the features stand in it.
    StoredGeometries stored;
    if (!other && FileExists(path.c_str()) == 1) {
        VectorGeoJson again(GetGrid());
        again.Source.SetText(path.c_str());
        StoredGeometryReading reading(stored);
        again.Load(nullptr);
    }
    Record record;
    source.Populate(record);
    // A wide table's rows give only the properties they hold: a null for
    // every name in every feature would make a sparse file many times its
    // size. A field no row holds is given once, as null in the first
    // feature, so that it stays.
    const bool wide = source.GetFieldCount() >= 64;
    std::vector<char> held;
    if (wide) {
        held.assign(size_t(source.GetFieldCount()), 0);
        for (int i : rows.Written(false))
            if (source.GetRecord(i, record, true, nullptr))
                for (int f = 0; f < source.GetFieldCount() && f < record.GetCount(); ++f)
                    held[size_t(f)] = held[size_t(f)] || !IsNullCell(record.values[f]);
    }
    uint64_t written = 0;
    for (int i : rows.Written(false)) {
        if (!source.GetRecord(i, record, true, nullptr))
            continue;
        const Geometry* storedGeometry = FindStoredGeometry(stored, source.slots[i]);
        if (storedGeometry)
            KeepStoredPoints(record.geometry, *storedGeometry, source.precision);
        if (written)
            out += ",\n";
        rows.Keep(i, written++);
        out += "{\"type\":\"Feature\",\"properties\":{";
        bool first = true;
        for (int f = 0; f < source.GetFieldCount() && f < record.GetCount(); ++f) {
            if (wide && IsNullCell(record.values[f]) && (held[size_t(f)] || written > 1))
                continue;
            if (!first)
                out += ',';
            first = false;
            out += names[size_t(f)] + ':';
            WriteValue(record.values[f], source.fields[f]->Type, source.fields[f]->Decimals, out);
        }
        out += "},\"geometry\":";
        // Heights only where the feature has any.
        bool featureZ = false;
        for (const GeometryPart& part : record.geometry.parts)
            for (const Point& p : part)
                featureZ = featureZ || (z && p.z != 0.0);
        if (!WriteGeometry(record.geometry, grid, featureZ, FilePoints(storedGeometry), out)) {
            LogMessage(LogError, "GeoJSON file cannot be saved!",
                (path + ": record " + std::to_string(i + 1)
                    + " cannot be converted to longitude and latitude.").c_str());
            return false;
        }
        out += '}';
    }
    out += "\n]}\n";
    SaveFiles files;
    if (!files.Write(path, out.data(), out.size()) || !files.Commit())
        return false;
    if (other)
        return true;
    rows.Finish(table, true);
    if (named) {
        plainCoordinates = false;
        fileCrsCode = mapCode;
    }
    return true;
}

void VectorGeoJson::Register()
{
    RegisterLayerClass("VectorGeoJson", MakeGeoJson, TypeVectorGeoJson);
}
