#include "formats/interchange/Sld.h"

#include "features/Field.h"
#include "features/Geometry.h"
#include "formats/interchange/XmlText.h"
#include "foundation/CallTrace.h"
#include "foundation/LogWriter.h"
#include "foundation/WholeFileSave.h"
#include "layers/LayerVector.h"

#include <cstdint>

namespace {

void Tag(String& out, int depth, const char* open)
{
    for (int i = 0; i < depth; ++i)
        out.Append("  ");
    out.Append(open);
    out.AppendChar('\n');
}

void TextTag(String& out, int depth, const char* name, const char* text)
{
    for (int i = 0; i < depth; ++i)
        out.Append("  ");
    out.AppendChar('<');
    out.Append(name);
    out.AppendChar('>');
    AppendXmlEscaped(out, text);
    out.Append("</");
    out.Append(name);
    out.Append(">\n");
}

void NumberTag(String& out, int depth, const char* name, double v)
{
    String text;
    text.AppendNumber(v);
    TextTag(out, depth, name, text.GetText());
}

void CssParameter(String& out, int depth, const char* name, const char* value)
{
    for (int i = 0; i < depth; ++i)
        out.Append("  ");
    out.Append("<CssParameter name=\"");
    out.Append(name);
    out.Append("\">");
    AppendXmlEscaped(out, value);
    out.Append("</CssParameter>\n");
}

void ColourParameters(String& out, int depth, const char* colourName, const char* opacityName, uint32_t abgr)
{
    String text;
    AppendHtmlColour(text, abgr);
    CssParameter(out, depth, colourName, text.GetText());
    text.Clear();
    text.AppendReal(((abgr >> 24) & 0xFFu) / 255.0, 3, false);
    CssParameter(out, depth, opacityName, text.GetText());
}

void Stroke(String& out, int depth, const LayerClass& c)
{
    Tag(out, depth, "<Stroke>");
    ColourParameters(out, depth + 1, "stroke", "stroke-opacity", static_cast<uint32_t>(c.LineColor.GetInt()));
    String width;
    width.AppendNumber(c.LineSize.GetReal());
    CssParameter(out, depth + 1, "stroke-width", width.GetText());
    Tag(out, depth, "</Stroke>");
}

void Symbolizers(String& out, int depth, const LayerClass& c, int geomType)
{
    const bool all = geomType != GeometryPoint && geomType != GeometryLine && geomType != GeometryArea;
    if (all || geomType == GeometryPoint) {
        Tag(out, depth, "<PointSymbolizer>");
        Tag(out, depth + 1, "<Graphic>");
        Tag(out, depth + 2, "<Mark>");
        TextTag(out, depth + 3, "WellKnownName", "circle");
        Tag(out, depth + 3, "<Fill>");
        ColourParameters(out, depth + 4, "fill", "fill-opacity", static_cast<uint32_t>(c.SymbolColor.GetInt()));
        Tag(out, depth + 3, "</Fill>");
        Tag(out, depth + 2, "</Mark>");
        NumberTag(out, depth + 2, "Size", c.SymbolSize.GetReal());
        Tag(out, depth + 1, "</Graphic>");
        Tag(out, depth, "</PointSymbolizer>");
    }
    if (all || geomType == GeometryLine) {
        Tag(out, depth, "<LineSymbolizer>");
        Stroke(out, depth + 1, c);
        Tag(out, depth, "</LineSymbolizer>");
    }
    if (all || geomType == GeometryArea) {
        Tag(out, depth, "<PolygonSymbolizer>");
        Tag(out, depth + 1, "<Fill>");
        ColourParameters(out, depth + 2, "fill", "fill-opacity", static_cast<uint32_t>(c.FillColor.GetInt()));
        Tag(out, depth + 1, "</Fill>");
        Stroke(out, depth + 1, c);
        Tag(out, depth, "</PolygonSymbolizer>");
    }
}

void Comparison(String& out, int depth, const char* op, const char* field, const char* literal)
{
    Tag(out, depth, op);
    TextTag(out, depth + 1, "ogc:PropertyName", field);
    TextTag(out, depth + 1, "ogc:Literal", literal);
    String close("</");
    close.Append(op + 1);
    Tag(out, depth, close.GetText());
}

// The class's filter; nothing when the layer has no class field.
void Filter(String& out, int depth, const LayerClass& c, bool last, const Field* field)
{
    if (!field)
        return;
    if (last) {
        Tag(out, depth, "<ElseFilter/>");
        return;
    }
    const char* name = field->Name.GetText();
    Tag(out, depth, "<ogc:Filter>");
    const bool text = KindOfType(field->Type) == ValueKind::Text;
    if (text || c.lowerValue == c.upperValue) {
        String literal;
        if (text)
            literal.Set(c.Value.GetText());
        else
            literal.AppendNumber(c.lowerValue);
        Comparison(out, depth + 1, "<ogc:PropertyIsEqualTo>", name, literal.GetText());
    } else {
        String lower, upper;
        lower.AppendNumber(c.lowerValue);
        upper.AppendNumber(c.upperValue);
        Tag(out, depth + 1, "<ogc:And>");
        Comparison(out, depth + 2, "<ogc:PropertyIsGreaterThanOrEqualTo>", name, lower.GetText());
        Comparison(out, depth + 2, "<ogc:PropertyIsLessThan>", name, upper.GetText());
        Tag(out, depth + 1, "</ogc:And>");
    }
    Tag(out, depth, "</ogc:Filter>");
}

} // namespace

bool Sld::Generate(String* buffer, LayerVector* layer, const char* path)
{
    CallTrace trace("Sld::Generate");
    if (!buffer || !layer)
        return false;
    String& out = *buffer;
    out.Clear();
    const Field* field = nullptr;
    const int choice = layer->ClassField.GetInt() - 2;
    if (choice >= 0 && choice < layer->table.GetFieldCount())
        field = layer->table.fields[choice];

    out.Append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    Tag(out, 0,
        "<StyledLayerDescriptor version=\"1.0.0\" xmlns=\"http://www.opengis.net/sld\" "
        "xmlns:ogc=\"http://www.opengis.net/ogc\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">");
    Tag(out, 1, "<NamedLayer>");
    TextTag(out, 2, "Name", layer->Name.GetText());
    Tag(out, 2, "<UserStyle>");
    TextTag(out, 3, "Title", layer->Name.GetText());
    Tag(out, 3, "<FeatureTypeStyle>");
    const int count = layer->classes.GetCount();
    const double layerMin = layer->ScaleMin.GetReal();
    const double layerMax = layer->ScaleMax.GetReal();
    for (int i = 0; i < count; ++i) {
        const LayerClass& c = *layer->classes[i];
        Tag(out, 4, "<Rule>");
        TextTag(out, 5, "Name", c.Label.GetText());
        TextTag(out, 5, "Title", c.Label.GetText());
        Filter(out, 5, c, i == count - 1, field);
        if (layerMin > 0)
            NumberTag(out, 5, "MinScaleDenominator", layerMin);
        const double classMax = c.ScaleMax.GetReal();
        const double max = classMax > 0 ? classMax : layerMax;
        if (max > 0)
            NumberTag(out, 5, "MaxScaleDenominator", max);
        Symbolizers(out, 5, c, layer->geomType);
        Tag(out, 4, "</Rule>");
    }
    Tag(out, 3, "</FeatureTypeStyle>");
    Tag(out, 2, "</UserStyle>");
    Tag(out, 1, "</NamedLayer>");
    Tag(out, 0, "</StyledLayerDescriptor>");

    if (!Saved(SaveWholeFile(path, out.GetText(), size_t(out.GetLength())))) {
        LogMessage(LogError, "File writing error!", path ? path : "");
        return false;
    }
    return true;
}
