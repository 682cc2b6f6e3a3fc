// The standard fields and class of a new vector layer, and field names made
// to fit the layer's code page.
#include "layers/LayerVector.h"

#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/Translation.h"
#include "gfx/canvas/Canvas.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

// DBF field names hold at most this many bytes.
constexpr int kDbfNameBytes = 11;
constexpr int kHueCount = 12;
constexpr int kHueStep = 30;

struct DefaultField {
    const char* name;
    bool translated;
    int type;
    int width;
    int decimals;
    const char* function;
};

constexpr DefaultField kId = {"ID", false, ValueInt, 8, 0, "Inc"};
constexpr DefaultField kName = {"Name", true, ValueString, 16, 0, "Null"};
constexpr DefaultField kGeographicPoint[] = {
    {"Lon", false, ValueReal, 12, 8, "Lon"},
    {"Lat", false, ValueReal, 12, 8, "Lat"},
    {"Height", false, ValueReal, 12, 2, "Height"},
};
// The grid coordinates take the layer's coordinate decimals in place of this.
constexpr int kGridDecimalsMark = -1;
constexpr int kMaxCoordinateDecimals = 12;
constexpr int kNorthingDigits = 7;
constexpr DefaultField kGridPoint[] = {
    {"East", true, ValueReal, 12, kGridDecimalsMark, "East"},
    {"North", true, ValueReal, 12, kGridDecimalsMark, "North"},
    {"Elev", true, ValueReal, 12, kGridDecimalsMark, "Elev"},
    {"Lon", false, ValueReal, 12, 8, "Lon"},
    {"Lat", false, ValueReal, 12, 8, "Lat"},
};
constexpr DefaultField kLine[] = {
    {"Length", true, ValueReal, 12, 2, "Length"},
};
constexpr DefaultField kArea[] = {
    {"Area", true, ValueReal, 12, 2, "Area"},
    {"Perimeter", true, ValueReal, 12, 2, "Perim"},
};
constexpr DefaultField kPdop = {"Pdop", true, ValueReal, 6, 2, "PDOP"};
constexpr DefaultField kDocument = {"Document", true, ValueDocument, 64, 0, "Null"};

void AddDefaultField(Table& table, const DefaultField& field)
{
    const char* name = field.translated ? Translation::Lookup(field.name) : field.name;
    // A field the table cannot take is left out; the rest still come.
    table.AddField(name, field.type, field.width, field.decimals, WriteFlags, field.function, false);
}

template <size_t N>
void AddDefaultFields(Table& table, const DefaultField (&fields)[N])
{
    for (const DefaultField& field : fields)
        AddDefaultField(table, field);
}

// A new area layer's fill lets the layers under it show through.
constexpr uint32_t kNewAreaFillAlpha = 0x60;
constexpr double kNewAreaLineSize = 0.5;

// A colour of the hue as a class property stores it (0xAABBGGRR); opaque
// unless an alpha is given.
int HueColor(int hue, int saturation, int value, uint32_t alpha = 0xFF)
{
    uint8_t pixel[4] = {0, 0, 0, 0};
    HsvToRgb(pixel, hue, saturation, value);
    uint32_t abgr = (alpha & 0xFFu) << 24 | uint32_t(pixel[0]) << 16 | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]);
    return static_cast<int>(abgr);
}

// Cuts UTF-8 text to at most n bytes without splitting a character.
void CutUtf8(String& text, int n)
{
    if (text.GetLength() <= n)
        return;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    text.Truncate(n);
}

} // namespace

bool LayerVector::CreateDefaultFields(bool geographic)
{
    CallTrace trace("LayerVector::CreateDefaultFields");
    AddDefaultField(table, kId);
    AddDefaultField(table, kName);
    switch (geomType) {
    case GeometryPoint:
        if (geographic) {
            AddDefaultFields(table, kGeographicPoint);
        } else {
            // East, North and Elev keep what the geometry keeps: the layer's
            // coordinate decimals, in a width that still holds a northing
            // of seven digits with its sign.
            const int decimals = std::clamp(static_cast<int>(GeomDec.GetInt()), 0, kMaxCoordinateDecimals);
            for (DefaultField field : kGridPoint) {
                if (field.decimals == kGridDecimalsMark) {
                    field.decimals = decimals;
                    field.width = std::max(field.width, kNorthingDigits + 2 + decimals);
                }
                AddDefaultField(table, field);
            }
        }
        break;
    case GeometryLine:
        AddDefaultFields(table, kLine);
        break;
    case GeometryArea:
        AddDefaultFields(table, kArea);
        break;
    default:
        break;
    }
    AddDefaultField(table, kPdop);
    AddDefaultField(table, kDocument);
    // Translated names may not fit the layer's format.
    ValidateFieldNames();
    return true;
}

bool LayerVector::CreateDefaultClass()
{
    CallTrace trace("LayerVector::CreateDefaultClass");
    if (classes.GetCount() > 0)
        return false;
    LayerClass* added = new (std::nothrow) LayerClass;
    if (!added)
        return false;
    int hue = Random(kHueCount) * kHueStep;
    bool point = geomType == GeometryPoint || (geomType == kLayerGeomMulti && type != TypeVectorDxf);
    if (point) {
        added->SymbolColor.SetInt(HueColor(hue, 47, 255));
        added->Symbol.SetInt(1006);
    } else if (geomType == GeometryLine) {
        added->LineColor.SetInt(HueColor(hue, 255, 128));
    } else if (geomType == GeometryArea) {
        // Until the user styles it, a new area layer must not hide the
        // layers under it: a light fill they show through, and an outline
        // of the same hue wide enough to be seen at any scale.
        added->FillColor.SetInt(HueColor(hue, 47, 255, kNewAreaFillAlpha));
        added->LineColor.SetInt(HueColor(hue, 255, 160));
        added->LineSize.SetReal(kNewAreaLineSize);
    }
    added->Label.SetText("1");
    if (!classes.Add(added)) {
        delete added;
        return false;
    }
    return true;
}

bool LayerVector::ValidateFieldNames()
{
    CallTrace trace("LayerVector::ValidateFieldNames");
    int page = CodePage.GetInt();
    // UTF-16 and UTF-8 layers keep their names as UTF-8 text: the code-page
    // conversion copies it unchanged, and so must the way back.
    bool unicode = page == 1200 || page == 1209;
    bool dbf = type == TypeVectorShp || type == TypeTableDbf;
    String coded;
    String name;
    for (Field* field : table.fields) {
        coded.SetToCodePage(field->Name.GetText(), page);
        if (dbf) {
            if (unicode)
                CutUtf8(coded, kDbfNameBytes);
            else
                coded.Truncate(kDbfNameBytes);
        }
        // Characters the page cannot hold came out as "?"; they are dropped.
        String kept;
        for (int k = 0; k < coded.GetLength(); ++k) {
            if (coded[k] != '?')
                kept.AppendChar(coded[k]);
        }
        if (unicode)
            name = kept;
        else
            name.SetFromCodePage(kept.GetText(), page);
        if (name.IsEmpty())
            field->Name.Set("Field");
        else
            field->Name = name;
    }
    return true;
}
