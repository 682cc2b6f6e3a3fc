#include "gnss/SurveyPanel.h"

#include "features/Geometry.h"
#include "features/Table.h"
#include "foundation/Core.h"
#include "foundation/CallTrace.h"
#include "foundation/Fail.h"
#include "foundation/LogWriter.h"
#include "layers/EditLayers.h"
#include "layers/LayerRecording.h"
#include "layers/LayerVector.h"
#include "ui/controls/Panel.h"
#include "ui/widgets/SectionWidgets.h"

namespace {

int MethodOf(const Property& p)
{
    return TextToInt(p.GetText());
}

bool IsAzimuth(int method)
{
    return method == SurveyAzimuth || method == SurveyInverseAzimuth;
}

void SetHidden(Control* control, bool hidden)
{
    control->ChangeFlags(ControlFlag::Hidden, hidden ? 1 : 0);
}

bool WarnNoBaseline()
{
    LogMessage(LogWarning, "No baseline!", "Please draw a baseline!");
    return false;
}

} // namespace

bool Survey::BuildPointSurveyPanel(Panel* host)
{
    CallTrace trace("Survey::BuildPointSurveyPanel");
    if (!host || !EditLayers().cogoLayer)
        return false;
    Panel* inputs = host->AddPanel(new Panel, 0, "PointSurveyInputPanel", 100, true, false, true);
    inputs->AddInput(new SurveyMethodInput(this), 0, 1, &EnumSurveyType, true, false);
    inputs->AddInput(new PointSurveyParamInput(this), 0, 1, &SurveyParamA, true, false);
    inputs->AddInput(new PointSurveyParamInput(this), 0, 1, &SurveyParamB, true, false);
    Input* side = inputs->AddInput(new PointSurveyParamInput(this), 0, 1, &SurveyParamSide, true, false);
    bool azimuth = IsAzimuth(MethodOf(EnumSurveyType));
    if (azimuth) {
        SetHidden(side, true);
        GetCoreHost().SetSurveyAzimuthMode(true);
    }
    inputs->AddButton(new ResetButton(this), 82, "Reset values", 1, "", 0, nullptr, 0, 1);
    auto* heading = new SeparatorButton;
    heading->expanded = 1;
    heading->collapsible = 0;
    inputs->AddButton(heading, 15, "Baseline by GNSS", 1, "", 0, nullptr, 0, 1);
    Panel* gnssRow = inputs->AddPanel(new Panel, 0, "SetBaselineGnssPanel", 1, false, false, false);
    gnssRow->AddButton(new SetBaseLineGnssButton(this), 21, "Set A point", azimuth ? 100 : 50, "", 0, nullptr, 0, 1);
    Button* setB = gnssRow->AddButton(new SetBaseLineGnssButton(this), 21, "Set B point", 50, "", 1, nullptr, 0, 1);
    if (azimuth)
        SetHidden(setB, true);
    host->AddButton(new AddPointButton(this, true), 21, "Add", 1, "Add new points", 0, nullptr, 0, 1);
    SetRangeFinderProps();
    return true;
}

bool Survey::BuildDividePanel(Panel* host)
{
    CallTrace trace("Survey::BuildDividePanel");
    if (!host || !EditLayers().cogoLayer)
        return false;
    Panel* inputs = host->AddPanel(new Panel, 0, "DivideInputPanel", 100, true, false, true);
    inputs->AddInput(new DivideMethodInput(this), 0, 1, &EnumDivideType, true, false);
    inputs->AddInput(new DivideParamInput(this), 0, 1, &DivideParam, true, false);
    host->AddButton(new AddPointButton(this, false), 21, "Add", 1, "Add new points", 0, nullptr, 0, 1);
    GetCoreHost().SetSurveyPoints(Array<Point>());
    return DividePickedLine();
}

bool Survey::ReadPickedLine(Record& record)
{
    int index = -1;
    auto* layer = dynamic_cast<LayerVector*>(GetCoreHost().GetDivideSelection(index));
    if (!layer || index < 0)
        return false;
    return layer->table.Populate(record) && layer->table.GetRecord(index, record, false, nullptr);
}

bool Survey::DividePickedLine()
{
    Record record;
    if (!ReadPickedLine(record))
        return false;
    Array<Point> points;
    CalculateDivisionCoordinates(record.geometry, points, MethodOf(EnumDivideType), DivideParam.GetText());
    return GetCoreHost().SetSurveyPoints(points);
}

bool Survey::StorePoints(bool needsBaseline)
{
    CallTrace trace("Survey::AddPointButton::Click");
    LayerVector* layer = EditLayers().cogoLayer;
    Point baseA, baseB;
    if (!layer || !GetCoreHost().GetSurveyBase(baseA, baseB))
        return false;
    if (layer->Edit.GetInt() == 0) {
        LogMessage(LogWarning, "Layer is not editable!", "Please modify layer settings!");
        return false;
    }
    if (needsBaseline && baseA.x == 0)
        return WarnNoBaseline();
    const CalculationUnits units = CurrentCalculationUnits();
    const Array<Point> points = GetCoreHost().GetSurveyPoints();
    int stored = 0, failed = 0;
    for (const Point& p : points) {
        Geometry geometry;
        geometry.Init(GeometryPoint);
        geometry.AddPoint(p);
        Record record;
        // A line or area layer refuses a point with its own message.
        if (!layer->CreateGeometry(geometry, record, units, 1, false))
            continue;
        if (layer->table.AddRecord(record, WriteUser))
            ++stored;
        else
            ++failed;
    }
    if (failed > 0)
        return Fail(FileError::NoMemory, layer->Name.GetText());
    // Points that none of went in stay on the map for another layer; there
    // is nothing to save.
    if (points.GetCount() > 0 && stored == 0)
        return false;
    bool saved = GetCoreHost().SaveVectorLayer(layer);
    SurveyParamA.SetText("");
    SurveyParamB.SetText("");
    GetCoreHost().SetSurveyPoints(Array<Point>());
    GetCoreHost().RenderSurvey();
    return saved;
}

bool Survey::SurveyMethodInput::Change()
{
    survey->UpdatePointSurveyProps();
    survey->SetRangeFinderProps();
    bool azimuth = IsAzimuth(MethodOf(survey->EnumSurveyType));
    GetCoreHost().SetSurveyAzimuthMode(azimuth);
    SetAzimuthLayout(azimuth);
    survey->DrawSurveyPoints();
    return true;
}

bool Survey::SurveyMethodInput::SetAzimuthLayout(bool azimuth)
{
    auto* panel = dynamic_cast<Panel*>(parent);
    if (!panel)
        return false;
    Control* setA = panel->FindByName("Set A point");
    if (!setA)
        return false;
    setA->sizeSpec = azimuth ? 100 : 50;
    if (setA->next)
        SetHidden(setA->next, azimuth);
    Control* side = panel->FindByName(survey->SurveyParamSide.label.GetText());
    if (!side)
        return false;
    SetHidden(side, azimuth);
    if (panel->parent)
        panel->parent->Layout();
    return true;
}

bool Survey::PointSurveyParamInput::Click(int x, int y)
{
    Point a, b;
    if (!GetCoreHost().GetSurveyBase(a, b) || a.x == 0)
        return WarnNoBaseline();
    return Input::Click(x, y);
}

bool Survey::PointSurveyParamInput::Change()
{
    return survey->DrawSurveyPoints();
}

bool Survey::DivideMethodInput::Change()
{
    survey->UpdateDivideProp();
    return GetCoreHost().SetSurveyPoints(Array<Point>()) && GetCoreHost().DrawSurvey();
}

bool Survey::DivideParamInput::Change()
{
    if (!survey->DividePickedLine())
        return false;
    return GetCoreHost().DrawSurvey();
}

bool Survey::AddPointButton::Draw(Canvas* canvas)
{
    const Property& method = survey->EnumSurveyType;
    id = method.GetEnumIntByValue(MethodOf(method));
    return Button::Draw(canvas);
}

bool Survey::AddPointButton::Click(int, int)
{
    return survey->StorePoints(needsBaseline != 0);
}

bool Survey::ResetButton::Click(int, int)
{
    auto* confirm = new ResetConfirmPanel(survey);
    confirm->Build("Reset values", "", 18, 9, 18);
    auto* root = dynamic_cast<Panel*>(GetRoot());
    if (!root) {
        delete confirm;
        return false;
    }
    return root->Open(confirm, 0x80, 5, 2, 0, 0);
}

bool Survey::ResetButton::ResetConfirmPanel::PressOk()
{
    survey->SurveyParamA.SetText("");
    survey->SurveyParamB.SetText("");
    survey->DrawSurveyPoints();
    return true;
}

bool Survey::SetBaseLineGnssButton::Click(int, int)
{
    Point a, b;
    if (!GetCoreHost().GetSurveyBase(a, b))
        return false;
    bool azimuth = IsAzimuth(MethodOf(survey->EnumSurveyType));
    Point gnss;
    if (!GetCoreHost().GetSurveyGnssPosition(gnss) || gnss.x == 0) {
        LogMessage(LogWarning, "No GNSS position!", nullptr);
        return false;
    }
    (value == 0 ? a : b) = gnss;
    if (azimuth)
        b = Point {gnss.x, gnss.y + 50, gnss.z};
    GetCoreHost().SetSurveyBase(a, b);
    return true;
}
