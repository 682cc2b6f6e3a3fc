#include "layers/LayerVector.h"

#include "settings/SettingsData.h"

#include <cstdint>

namespace {

// The table's coordinate precision that GeomDec maps to, and its limit.
constexpr int kDefaultGeomDec = 3;
constexpr unsigned kMaxTableDecimals = 13;

int ColorValue(uint32_t abgr)
{
    return static_cast<int>(abgr);
}

int DefaultCodePage()
{
    int page = SettingsData::Get().attributes.CodePage.GetInt();
    return page > 0 ? page : 1250;
}

} // namespace

LayerVector::LayerVector()
{
    type = TypeLayerVector;

    Locked.next = &Source;
    Source.DefineText(ValueFilePath, "", "Source", "Layer source", "Datasource of the layer", &GeomDec);
    GeomDec.DefineInt(ValueInt, kDefaultGeomDec, "GeomDec", "Geometry decimals", "Number of decimals for coordinates",
        &Coordinates3d);
    GeomDec.minimum = 0.0;
    GeomDec.maximum = 12.0;
    GeomDec.step = 1.0;
    Coordinates3d.DefineInt(ValueBool, 1, "3dCoordinates", "3D coordinates", "Store 3D coordinates", &CodePage);
    CodePage.DefineInt(ValueEnumByValue, DefaultCodePage(), "CodePage", "Code page", "Code page", &MeasureMode);
    MeasureMode.DefineInt(ValueEnumByValue, 1, "MeasureMode", "Measure mode", "GNSS measure mode", &AverageCount);
    AverageCount.DefineInt(ValueInt, 10, "AverageCount", "Average measure", "Count of average measure",
        &DistanceTolerance);
    DistanceTolerance.DefineReal(ValueReal, 2.0, "DistanceTolerance", "Distance Tolerance", "Distance Tolerance",
        &Style);
    Style.DefineInt(ValueEnumByValue, 1, "Style", "Style", "Display style of the layer", &ClassField);
    ClassField.DefineInt(ValueEnumByValue, 1, "Classify", "Classify", "Class field or expression", &ClassNum);
    ClassNum.DefineReal(ValueReal, 5.0, "ClassNum", "Classes", "Class number or interval", &Palette);
    Palette.DefineInt(ValuePalette, 101, "Palette", "Palette", "Palette selection", &Transparency);
    Transparency.DefineReal(ValueRange, 0, "Transparency", "Transparency", "Layer transparency", &EntityFilter);
    Transparency.minimum = 0.0;
    Transparency.maximum = 100.0;
    Transparency.step = 1.0;
    EntityFilter.DefineInt(ValueEnumByValue, 0, "EntityFilter", "Filter geometry type", "Filter geometry type",
        &Label1);
    Label1.DefineInt(ValueEnumByValue, 1, "Label1", "Label #1", "1st Label field or expression", &Label2);
    Label2.DefineInt(ValueEnumByValue, 1, "Label2", "Label #2", "2nd Label field or expression", &Label3);
    Label3.DefineInt(ValueEnumByValue, 1, "Label3", "Label #3", "3rd Label field or expression", &LabelSeparator);
    LabelSeparator.DefineInt(ValueEnumByValue, 10, "LabelSeparator", "Label separator",
        "Separator character between labels", &LabelSize);
    LabelSize.DefineReal(ValueReal, 10.0, "LabelSize", "Label size", "Size of the labels", &LabelColor);
    LabelColor.DefineInt(ValueColor, ColorValue(0xFF000000u), "LabelColor", "Label color", "Font color of labels",
        &LabelEffect);
    LabelEffect.DefineInt(ValueEnumByValue, 0, "LabelEffect", "Label effect", "Label drawing effect", &LabelBackColor);
    LabelBackColor.DefineInt(ValueColor, ColorValue(0xFFD0D0D0u), "LabelBackColor", "Label background color",
        "Label background color", &LabelScaleMin);
    LabelScaleMin.DefineReal(ValueReal, 0, "LabelScaleMin", "Minimum label display scale",
        "Minimum display scale for labels", &LabelScaleMax);
    LabelScaleMax.DefineReal(ValueReal, 200000, "LabelScaleMax", "Maximum label display scale",
        "Maximum display scale for labels", &OutlineScale);
    OutlineScale.DefineReal(ValueReal, 200000, "OutlineScale", "Outline display scale",
        "Maximum display scale for outlines", &VertexScale);
    VertexScale.DefineReal(ValueReal, 1000, "VertexScale", "Vertex display scale",
        "Maximum display scale for vertex drawing", &DisplaySectionLength);
    DisplaySectionLength.DefineInt(ValueBool, 0, "DisplaySectionLength", "Display section length",
        "Display section/side length", &XPosField);
    XPosField.DefineInt(ValueEnumByValue, 1, "XPosField", "East coordinate field", "East coordinate field", &YPosField);
    YPosField.DefineInt(ValueEnumByValue, 1, "YPosField", "North coordinate field", "North coordinate field",
        &ZPosField);
    ZPosField.DefineInt(ValueEnumByValue, 1, "ZPosField", "Altitude field", "Altitude field", &TemplateLayer);
    TemplateLayer.DefineInt(ValueInt, 0, "TemplateLayer", "TemplateLayer", "TemplateLayer", &MediaExpr);
    MediaExpr.DefineText(ValueExpression, "", "MediaExpr", "Media naming expression", nullptr, &FilterExpr);
    FilterExpr.DefineText(ValueExpression, "", "FilterExpr", "Filtering expression", nullptr, &SelectExpr);
    SelectExpr.DefineText(ValueExpression, "", "SelectExpr", "Selection expression", nullptr, &RecordPolicy);
    RecordPolicy.DefineInt(ValueEnumByValue, 0, "RecordPolicy", "Record policy", "Record editing restrictions",
        &PopupRecordPanel);
    PopupRecordPanel.DefineInt(ValueBool, 1, "PopupRecordPanel", "Popup New record panel",
        "Popup New record data after creation", nullptr);

    static const struct {
        int value;
        const char* name;
    } kCodePages[] = {
        {850, "DOS Western Europe"}, {852, "DOS Central Europe"}, {855, "DOS Cyrillic"}, {1200, "Unicode"},
        {1209, "UTF-8"}, {1250, "Windows Latin 2"}, {1251, "Windows Cyrillic"}, {1252, "Windows Latin 1"},
        {1257, "Windows Baltic"},
    };
    for (const auto& page : kCodePages) {
        String label("CodePage ");
        label.AppendInt(page.value);
        CodePage.AddEnumItem(page.value, page.name, label.GetText(), 0, nullptr);
    }
    MeasureMode.FillEnum("Single;Average;Continuous;PointInfo");
    Style.FillEnum("Single;Unique;Equal;Interval;Deviation;Quantile;Modulo");
    EntityFilter.AddEnumItem(0, "All type", "All geometry type", 24, nullptr);
    EntityFilter.AddEnumItem(1, "Point", "Point type", 21, nullptr);
    EntityFilter.AddEnumItem(2, "Line", "Line type", 22, nullptr);
    EntityFilter.AddEnumItem(3, "Area", "Area type", 23, nullptr);
    static const struct {
        int value;
        const char* name;
    } kSeparators[] = {
        {10, "Linebreak"}, {32, "Space"}, {44, "Comma ,"}, {45, "Hyphen -"}, {47, "Slash /"}, {124, "Vertical bar |"},
    };
    for (const auto& separator : kSeparators)
        LabelSeparator.AddEnumItem(separator.value, separator.name, nullptr, 0, nullptr);
    LabelEffect.AddEnumItem(0, "None", "No background", 0, nullptr);
    LabelEffect.AddEnumItem(1, "Frame", "Rectangle frame", 0, nullptr);
    LabelEffect.AddEnumItem(2, "Halo", "Halo around text", 0, nullptr);
    LabelEffect.AddEnumItem(4, "Bold", "Bold text", 0, nullptr);
    LabelEffect.AddEnumItem(5, "Bold+frame", "Bold text in a frame", 0, nullptr);
    RecordPolicy.AddEnumItem(0, "<None>", nullptr, 0, nullptr);
    RecordPolicy.AddEnumItem(1, "Delete", "Record can be deleted only by the owner", 0, nullptr);
    RecordPolicy.AddEnumItem(2, "Edit", "Record can be edited only by the owner", 0, nullptr);

    table.precision = kDefaultGeomDec;
    surveyGeometry.Init(GeometryNone);

    // Vector layers take part in snapping unless their block says otherwise.
    SnapSwitch.SetInt(1);

    LayerClass& selection = GetSelectionClass();
    selection.Symbol.SetInt(1006);
    selection.SymbolColor.SetInt(ColorValue(0xFF80FFFFu));
    selection.LineColor.SetInt(ColorValue(0xFF00C0C0u));
    selection.FillColor.SetInt(ColorValue(0xFF80FFFFu));
}

LayerVector::~LayerVector()
{
    // The members then go in reverse order: the calculation texts, the
    // relations and expressions, the active record, the table with its
    // records, the survey geometry, the class list and the properties.
    DeleteClasses();
}

bool LayerVector::CalcBound(double)
{
    const BoundingBox& extent = table.GetExtent(false);
    bound[0] = extent.minX;
    bound[1] = extent.minY;
    bound[2] = extent.maxX;
    bound[3] = extent.maxY;
    return true;
}

LayerClass* LayerVector::GetClass(int index)
{
    return index >= 0 && index < classes.GetCount() ? classes[index] : nullptr;
}

bool LayerVector::Open()
{
    return false;
}

bool LayerVector::Load(const double*)
{
    return false;
}

void LayerVector::SetGeomDec(int decimals)
{
    for (Property* p = GetProperties(); p; p = p->next) {
        if (p->name == "GeomDec") {
            p->SetInt(decimals);
            break;
        }
    }
    // 13 is the table's own limit, one above what the property offers.
    if (static_cast<unsigned>(decimals) <= kMaxTableDecimals)
        table.precision = decimals;
}

void LayerVector::DeleteClasses()
{
    for (LayerClass* c : classes)
        delete c;
    classes.Clear();
}

bool LayerVector::RecalcBound(bool recompute)
{
    bound[0] = bound[1] = bound[2] = bound[3] = 0;
    const BoundingBox& extent = table.GetExtent(recompute);
    bound[0] = extent.minX;
    bound[1] = extent.minY;
    bound[2] = extent.maxX;
    bound[3] = extent.maxY;
    return true;
}

void LayerVector::ResetMeasure()
{
    sampleSum = Point();
    measureDistance = 0;
    lastStoredPosition = sampleSum;
    sampleCount = 0;
    averageHeldBack.Clear();
    measureTime = 0;
    measureTicks = 0;
    measureState = 0;
    measureStat.Reset();
    surveyGeometry.Init(GeometryPoint);
    surveyPart = 0;
    recaptureRecord = -1;
    editMode = 0;
}
