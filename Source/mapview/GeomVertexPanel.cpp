// The vertex list of the edited geometry, its vertex editor, and the record
// buttons that send a record back to survey or drawing.
#include "mapview/GeomVertexPanel.h"

#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "gfx/canvas/Canvas.h"
#include "ui/widgets/SectionWidgets.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

namespace {

Panel* FindPanel(Control* from, const char* name)
{
    Control* found = from ? from->FindByName(name) : nullptr;
    return dynamic_cast<Panel*>(found);
}

void FormatCoordinate(String& out, const char* label, double v, int decimals)
{
    if (!std::isfinite(v) || v > 1e20)
        v = v < 0 ? -1e20 : 1e20;
    else if (v < -1e20)
        v = -1e20;
    char number[96];
    std::snprintf(number, sizeof number, "%.*f", decimals, v);
    out.Set(Translation::Lookup(label));
    out.Append(number);
}

} // namespace

GeomVertexPanel::GeomVertexPanel()
{
    x.next = &y;
    y.next = &z;
}

GeomVertexPanel::~GeomVertexPanel()
{
    // Children hold pointers to the properties: they go first.
    DeleteChildren();
}

void GeomVertexPanel::SetUp(Geometry* newGeometry, bool isGeographic, MapView* newView)
{
    geometry = newGeometry;
    geographic = isGeographic;
    view = newView;
    if (geographic) {
        x.DefineReal(ValueReal, 0.0, "Longitude", "Longitude", "Longitude", &y);
        y.DefineReal(ValueReal, 0.0, "Latitude", "Latitude", "Latitude", &z);
        z.DefineReal(ValueReal, 0.0, "Height", "Height", "Height", nullptr);
    } else {
        x.DefineReal(ValueReal, 0.0, "East", "East", "Easting coordinate", &y);
        y.DefineReal(ValueReal, 0.0, "North", "North", "Northing coordinate", &z);
        z.DefineReal(ValueReal, 0.0, "Alt", "Altitude", "Altitude", nullptr);
    }
}

Point* GeomVertexPanel::VertexAt(int part, int vertex) const
{
    if (!geometry || part < 0 || part >= geometry->parts.GetCount())
        return nullptr;
    GeometryPart& p = geometry->parts[part];
    if (vertex < 0 || vertex >= p.GetCount())
        return nullptr;
    return &p[vertex];
}

bool GeomVertexPanel::Build()
{
    if (parent) {
        if (Panel* editor = FindPanel(GetRoot(), "EditVertexPanel"))
            editor->Destroy(false, true);
    }
    DeleteChildren();
    if (!geometry)
        return false;
    for (int i = 0; i < geometry->parts.GetCount(); ++i) {
        auto* heading = new GeomPartButton(this, i);
        Add(heading, 51, nullptr, 0);
        for (int j = 0; j < geometry->parts[i].GetCount(); ++j) {
            auto* row = new GeomVertexContent(this, i, j, geographic);
            Add(row, 0, nullptr, 0);
            row->id = 28;
        }
    }
    Layout();
    return true;
}

bool GeomVertexPanel::OpenVertex(int part, int vertex, const char* title)
{
    Point* p = VertexAt(part, vertex);
    Panel* right = FindPanel(GetRoot(), "RightPanel");
    if (!p || !right)
        return false;
    auto* editor = new Panel;
    editor->SetIdentity(0, "EditVertexPanel", 100);
    editor->ChangeFlags(0x200, 1);
    x.SetReal(p->x);
    y.SetReal(p->y);
    z.SetReal(p->z);
    auto* close = new CloseButton;
    editor->Add(close, 18, "Vertex", 0);
    close->secondText.Set(title);
    Property* props[3] = { &x, &y, &z };
    for (int k = 0; k < 3; ++k) {
        auto* input = new VertexInput(this, part, vertex, k);
        editor->AddInput(input, 0, 0, props[k], false, false);
    }
    auto* gnss = new GnssButton(this);
    editor->Add(gnss, 15, "GNSS", 0);
    return right->Open(editor, 0, 0, 0, 0, 0);
}

bool GeomVertexPanel::GeomPartButton::Draw(Canvas* canvas)
{
    char number[32];
    std::snprintf(number, sizeof number, "%d. ", part + 1);
    name.Set(number);
    name.Append(Translation::Lookup("part"));
    return Button::Draw(canvas);
}

void GeomVertexPanel::GeomVertexContent::GetTexts(String out[3]) const
{
    const Point* p = panel ? panel->VertexAt(part, vertex) : nullptr;
    const Point v = p ? *p : Point();
    const int decimals = geographic ? 7 : 3;
    FormatCoordinate(out[0], geographic ? "Lon: " : "E: ", v.x, decimals);
    FormatCoordinate(out[1], geographic ? "Lat: " : "N: ", v.y, decimals);
    FormatCoordinate(out[2], geographic ? "Alt: " : "H: ", v.z, decimals);
}

bool GeomVertexPanel::GeomVertexContent::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    c.DrawControlBox(width, height, int(flags), 0);
    const int s = c.spacing;
    const bool heavy = c.boxStyle >= 3;
    const int e = heavy ? 2 * s : s;
    const int m = heavy ? 4 * s : 2 * s;
    int W = width - m;
    const int f = (height - m) * 7 / 10;
    char number[32];
    std::snprintf(number, sizeof number, "%d", vertex + 1);
    name.Set(number);
    String texts[3];
    GetTexts(texts);
    if (id) {
        if (iconPressed)
            c.FillRect(W + e - f, e, f, f, c.colorSlots[6]);
        c.DrawIcon(W + e - f, e, f, f, id, ColorSlot(3), 0);
        W -= f;
    }
    const int b = c.baseSize;
    c.DrawTextInBox(e, e, f, f, ShownText(name, flags & ControlFlag::TranslateName),
        { SlotContentText, AlignMiddleLeft, std::min(38, b > 0 ? f * 100 / b : 38), TextKeepEnd });
    for (int k = 0; k < 3; ++k) {
        if (!HasShowingText(texts[k].GetText()))
            continue;
        c.DrawTextInBox(f, e + k * f / 2, W - f, f / 2, texts[k].GetText(),
            { SlotContentText, AlignMiddleLeft, std::min(25, b > 0 ? (f / 2) * 100 / b : 25), TextKeepEnd });
    }
    return true;
}

bool GeomVertexPanel::GeomVertexContent::Press(int px, int)
{
    if (px > width - height)
        iconPressed = true;
    return false;
}

bool GeomVertexPanel::GeomVertexContent::Release(int, int)
{
    iconPressed = false;
    return false;
}

bool GeomVertexPanel::GeomVertexContent::Click(int px, int)
{
    const Point* p = panel ? panel->VertexAt(part, vertex) : nullptr;
    if (!p)
        return false;
    GetCore().SetTarget(p->x, p->y);
    if (px > width - height) {
        char number[32];
        std::snprintf(number, sizeof number, "%d", vertex + 1);
        return panel->OpenVertex(part, vertex, number);
    }
    return true;
}

bool GeomVertexPanel::VertexInput::Change()
{
    if (!property || !panel)
        return false;
    Point* p = panel->VertexAt(part, vertex);
    if (!p)
        return false;
    const double v = property->GetReal();
    // A typed text that is no number, or a number beyond any map, leaves
    // the vertex as it was.
    if (!std::isfinite(v) || std::fabs(v) > 1e15)
        return false;
    (coordinate == 0 ? p->x : coordinate == 1 ? p->y : p->z) = v;
    return true;
}

bool GeomVertexPanel::GnssButton::Click(int, int)
{
    Point position;
    GetCore().GetGnssPosition(position);
    if (position.x == 0.0 || position.y == 0.0 || !parent || !panel) {
        LogMessage(LogWarning, "No GNSS position!", nullptr);
        return false;
    }
    panel->x.SetReal(position.x);
    panel->y.SetReal(position.y);
    panel->z.SetReal(position.z);
    auto* host = dynamic_cast<Panel*>(parent);
    Control* input = host && host->firstChild ? host->firstChild->next : nullptr;
    int done = 0;
    for (; input && done < 3; input = input->next, ++done)
        input->Change();
    return done == 3;
}

namespace {

bool RecordButtonReady(LayerVector* layer, const Button& button)
{
    if (!layer || button.value < 0 || !button.target)
        return false;
    if (layer->Edit.GetReal() == 0.0) {
        LogMessage(LogWarning, "Layer is not editable!", layer->Name.GetText());
        return false;
    }
    return layer->measureState != 1;
}

} // namespace

bool RecReSurveyButton::Click(int, int)
{
    if (!RecordButtonReady(layer, *this))
        return false;
    layer->ResetMeasure();
    layer->recaptureRecord = value;
    layer->editMode = 2;
    SetSurveyLayer(layer);
    if ((layer->geomType == 1 || layer->geomType == 4) && layer->MeasureMode.GetInt() == 3)
        layer->MeasureMode.SetInt(1);
    GetCore().ShowToolPanel(ToolPanelHide, true);
    GetCore().Invoke(ShellStartSurvey, 0, 0, nullptr);
    return true;
}

bool RecReDrawButton::Click(int, int)
{
    if (!RecordButtonReady(layer, *this))
        return false;
    layer->recaptureRecord = value;
    SetDrawLayer(layer);
    GetCore().ShowToolPanel(ToolPanelHide, true);
    GetCore().Invoke(ShellStartDrawing, 0, 0, nullptr);
    return true;
}

int MapView::BuildGeomVertexPanel()
{
    Control* list = GetRoot()->FindByName("GisGeomVertexListPanel");
    return list ? list->Change() : 0;
}

void MapView::CloseVertexEditor()
{
    if (auto* editor = dynamic_cast<Panel*>(GetRoot()->FindByName("EditVertexPanel")))
        editor->Destroy(false, true);
}

void MapView::SetUpVertexList(GeomVertexPanel& list, bool geographic)
{
    list.SetUp(&editing.geometry, geographic, this);
}
