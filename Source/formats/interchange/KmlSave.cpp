#include "formats/interchange/Kml.h"

#include "coords/Grid.h"
#include "features/Field.h"
#include "formats/interchange/XmlText.h"
#include "foundation/CallTrace.h"
#include "foundation/LogWriter.h"
#include "foundation/WholeFileSave.h"
#include "layers/LayerGroup.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"

#include <charconv>
#include <cstdint>

namespace {

void Indent(String& out, int depth)
{
    for (int i = 0; i < depth; ++i)
        out.AppendChar(' ');
}

void TextTag(String& out, int depth, const char* name, const char* text)
{
    Indent(out, depth);
    out.AppendChar('<');
    out.Append(name);
    out.AppendChar('>');
    AppendXmlEscaped(out, text);
    out.Append("</");
    out.Append(name);
    out.Append(">\n");
}

void Line(String& out, int depth, const char* text)
{
    Indent(out, depth);
    out.Append(text);
    out.AppendChar('\n');
}

// KML's aabbggrr is the order our colours keep.
void ColourTag(String& out, int depth, uint32_t abgr)
{
    static const char kDigits[] = "0123456789abcdef";
    Indent(out, depth);
    out.Append("<color>");
    for (int shift = 28; shift >= 0; shift -= 4)
        out.AppendChar(kDigits[(abgr >> shift) & 15u]);
    out.Append("</color>\n");
}

void StyleId(String& out, int layerNumber, int classIndex)
{
    out.Append("L");
    out.AppendInt(layerNumber);
    out.Append("C");
    out.AppendInt(classIndex);
}

// The class a record falls in: the first whose value or range holds the
// class field's value, else the last one.
int ClassOf(const LayerVector& layer, const Record& record, int field)
{
    const int count = layer.classes.GetCount();
    if (count <= 1 || field < 0 || field >= layer.table.GetFieldCount())
        return 0;
    const bool text = KindOfType(layer.table.fields[field]->Type) == ValueKind::Text;
    const String value(record.GetText(field) ? record.GetText(field) : "");
    const double number = record.GetReal(field);
    for (int i = 0; i < count - 1; ++i) {
        const LayerClass& c = *layer.classes[i];
        if (text) {
            if (value == c.Value.GetText())
                return i;
        } else if (c.lowerValue == c.upperValue ? number == c.lowerValue
                                                : number >= c.lowerValue && number < c.upperValue) {
            return i;
        }
    }
    return count - 1;
}

class Writer {
public:
    Writer(String& out, Grid* grid)
        : out(out)
        , grid(grid)
    {
    }

    bool Group(LayerGroup& group, int depth)
    {
        for (int i = group.GetCount() - 1; i >= 0; --i) {
            Layer* child = group.GetAt(i);
            if (auto* sub = dynamic_cast<LayerGroup*>(child)) {
                Line(out, depth, "<Folder>");
                TextTag(out, depth + 1, "name", sub->Name.GetText());
                if (!Group(*sub, depth + 1))
                    return false;
                Line(out, depth, "</Folder>");
            } else if (auto* vector = dynamic_cast<LayerVector*>(child)) {
                if (vector->Export.GetInt() && !Vector(*vector, depth))
                    return false;
            }
        }
        return true;
    }

private:
    bool Vector(LayerVector& layer, int depth)
    {
        const int number = ++layers;
        Line(out, depth, "<Folder>");
        TextTag(out, depth + 1, "name", layer.Name.GetText());
        for (int i = 0; i < layer.classes.GetCount(); ++i)
            Style(*layer.classes[i], number, i, depth + 1);
        const int labelField = layer.Label1.GetInt() - 2;
        const int classField = layer.ClassField.GetInt() - 2;
        const bool with3d = layer.Coordinates3d.GetInt() != 0;
        Table& table = layer.table;
        Record record;
        table.Populate(record);
        String text;
        for (int r = 0; r < table.GetRecordCount(); ++r) {
            if (!table.GetRecord(r, record, false, nullptr))
                continue;
            Line(out, depth + 1, "<Placemark>");
            if (labelField >= 0 && labelField < table.GetFieldCount()) {
                text.Clear();
                record.FormatValue(labelField, text, true);
                TextTag(out, depth + 2, "name", text.GetText());
            }
            if (layer.classes.GetCount() > 0) {
                text.Set("#");
                StyleId(text, number, ClassOf(layer, record, classField));
                TextTag(out, depth + 2, "styleUrl", text.GetText());
            }
            Line(out, depth + 2, "<ExtendedData>");
            for (int f = 0; f < table.GetFieldCount(); ++f) {
                Indent(out, depth + 3);
                out.Append("<Data name=\"");
                AppendXmlEscaped(out, table.fields[f]->Name.GetText());
                out.Append("\"><value>");
                text.Clear();
                record.FormatValue(f, text, true);
                AppendXmlEscaped(out, text.GetText());
                out.Append("</value></Data>\n");
            }
            Line(out, depth + 2, "</ExtendedData>");
            if (!Shape(record.geometry, depth + 2, with3d))
                return false;
            Line(out, depth + 1, "</Placemark>");
        }
        Line(out, depth, "</Folder>");
        return true;
    }

    void Style(const LayerClass& c, int number, int index, int depth)
    {
        Indent(out, depth);
        out.Append("<Style id=\"");
        StyleId(out, number, index);
        out.Append("\">\n");
        Line(out, depth + 1, "<IconStyle>");
        ColourTag(out, depth + 2, static_cast<uint32_t>(c.SymbolColor.GetInt()));
        Line(out, depth + 1, "</IconStyle>");
        Line(out, depth + 1, "<LineStyle>");
        ColourTag(out, depth + 2, static_cast<uint32_t>(c.LineColor.GetInt()));
        String width;
        width.AppendNumber(c.LineSize.GetReal());
        TextTag(out, depth + 2, "width", width.GetText());
        Line(out, depth + 1, "</LineStyle>");
        Line(out, depth + 1, "<PolyStyle>");
        ColourTag(out, depth + 2, static_cast<uint32_t>(c.FillColor.GetInt()));
        Line(out, depth + 1, "</PolyStyle>");
        Line(out, depth, "</Style>");
    }

    // False when a point cannot be brought to WGS84. With close, a ring that
    // does not return to its start gets the first point again, as KML wants.
    bool Coordinates(const GeometryPart& part, int depth, bool with3d, bool close = false)
    {
        Indent(out, depth);
        out.Append("<coordinates>");
        const int count = part.GetCount();
        const bool reopen = close && count > 0
            && (part[0].x != part[count - 1].x || part[0].y != part[count - 1].y);
        for (int i = 0; i < count + (reopen ? 1 : 0); ++i) {
            Point p = part[i < count ? i : 0];
            const double height = p.z;
            if (grid && Grid::Tran(*grid, wgs84, p, false) == 0)
                return false;
            if (i)
                out.AppendChar(' ');
            out.AppendReal(p.x, 10, true);
            out.AppendChar(',');
            out.AppendReal(p.y, 10, true);
            if (with3d) {
                out.AppendChar(',');
                // A height no datum step moved goes out with every digit.
                char digits[400];
                const auto written = std::to_chars(digits, digits + sizeof digits, p.z, std::chars_format::fixed);
                if (p.z == height && written.ec == std::errc()) {
                    *written.ptr = 0;
                    out.Append(digits);
                } else
                    out.AppendReal(p.z, 4, true);
            }
        }
        out.Append("</coordinates>\n");
        return true;
    }

    bool Ring(const GeometryPart& part, int depth, bool with3d, bool outer)
    {
        Line(out, depth, outer ? "<outerBoundaryIs>" : "<innerBoundaryIs>");
        Line(out, depth + 1, "<LinearRing>");
        if (!Coordinates(part, depth + 2, with3d, true))
            return false;
        Line(out, depth + 1, "</LinearRing>");
        Line(out, depth, outer ? "</outerBoundaryIs>" : "</innerBoundaryIs>");
        return true;
    }

    bool Shape(const Geometry& g, int depth, bool with3d)
    {
        const int parts = g.parts.GetCount();
        if (parts == 0 || g.GetPointCount() == 0)
            return true;
        if (g.type == GeometryArea)
            return Area(g, depth, with3d);
        const bool point = g.type == GeometryPoint;
        const bool multi = parts > 1 || (point && g.parts[0].GetCount() > 1);
        if (multi)
            Line(out, depth, "<MultiGeometry>");
        const int inner = depth + (multi ? 1 : 0);
        for (int i = 0; i < parts; ++i) {
            const GeometryPart& part = g.parts[i];
            if (point) {
                for (int k = 0; k < part.GetCount(); ++k) {
                    GeometryPart one;
                    one.Add(part[k]);
                    Line(out, inner, "<Point>");
                    if (!Coordinates(one, inner + 1, with3d))
                        return false;
                    Line(out, inner, "</Point>");
                }
            } else {
                Line(out, inner, "<LineString>");
                if (!Coordinates(part, inner + 1, with3d))
                    return false;
                Line(out, inner, "</LineString>");
            }
        }
        if (multi)
            Line(out, depth, "</MultiGeometry>");
        return true;
    }

    // Rings inside an odd number of other rings are holes of the first
    // outer ring that holds them.
    bool Area(const Geometry& g, int depth, bool with3d)
    {
        const int parts = g.parts.GetCount();
        Array<int> owner;
        int outers = 0;
        for (int i = 0; i < parts; ++i) {
            int holder = -1;
            int around = 0;
            const GeometryPart& part = g.parts[i];
            if (part.GetCount() > 0) {
                for (int j = 0; j < parts; ++j) {
                    if (j != i && g.parts[j].ContainsPoint(part[0])) {
                        ++around;
                        if (holder < 0)
                            holder = j;
                    }
                }
            }
            owner.Add(around % 2 ? holder : -1);
            outers += around % 2 ? 0 : 1;
        }
        const bool multi = outers > 1;
        if (multi)
            Line(out, depth, "<MultiGeometry>");
        const int inner = depth + (multi ? 1 : 0);
        for (int i = 0; i < parts; ++i) {
            if (owner[i] >= 0)
                continue;
            Line(out, inner, "<Polygon>");
            if (!Ring(g.parts[i], inner + 1, with3d, true))
                return false;
            for (int j = 0; j < parts; ++j) {
                if (owner[j] == i && !Ring(g.parts[j], inner + 1, with3d, false))
                    return false;
            }
            Line(out, inner, "</Polygon>");
        }
        if (multi)
            Line(out, depth, "</MultiGeometry>");
        return true;
    }

    String& out;
    Grid* grid;
    Grid wgs84;
    int layers = 0;
};

} // namespace

bool KML::Save(Map* map, MapView*, const char* path)
{
    CallTrace trace("KML::Save");
    if (!map || !path || !*path) {
        LogMessage(LogError, "File writing error!", path ? path : "");
        return false;
    }
    String out;
    out.Append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    out.Append("<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n");
    Line(out, 1, "<Document>");
    TextTag(out, 2, "name", map->Name.GetText());
    Writer writer(out, map->GetGrid());
    if (!writer.Group(*map, 2)) {
        LogMessage(LogError, "Coordinate transformation error!", path);
        return false;
    }
    Line(out, 1, "</Document>");
    out.Append("</kml>\n");
    if (!Saved(SaveWholeFile(path, out.GetText(), size_t(out.GetLength())))) {
        LogMessage(LogError, "File writing error!", path);
        return false;
    }
    return true;
}
