// Whole-layer field work: the calculation functions a field can take, the
// geometry fields and the recalculation of the marked fields.
#include "managers/LayerRecalcPanel.h"

#include "managers/LayerVectorPanel.h"

#include "cloud/Cloud.h"
#include "cloud/EditSave.h"
#include "features/Field.h"
#include "features/GeometryTransform.h"
#include "features/Table.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "foundation/Value.h"
#include "layers/LayerRecording.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "tables/FieldCalculator.h"
#include "ui/widgets/TextDisplays.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

constexpr int kCalcIconSave = 9;
constexpr int kCalcIconCancel = 18;
constexpr int kCalcIconHeader = 82;
constexpr int kGeomFieldWidth = 12;

struct CalcEntry {
    int value;
    const char* name;
    const char* label;
    const char* group;
};
constexpr CalcEntry kCalcEntries[] = { { 1, "Null", "Null (empty value)", "General" },
    { 2, "Zero", "Zero (0 value)", nullptr }, { 3, "TrueFalse", "True or false", nullptr },
    { 4, "Copy", "Copy last value", nullptr }, { 5, "Inc", "Increase last value", nullptr },
    { 6, "Now", "Current date&time", nullptr }, { 8, "Expression", "Expression", nullptr },
    { 9, "East", "Center Easting coordinate", "Geometry" },
    { 10, "North", "Center Northing coordinate", nullptr },
    { 11, "Elev", "Adjusted height of projection", nullptr }, { 12, "Area", "Area of geometry", nullptr },
    { 13, "Length", "Length of geometry", nullptr }, { 14, "Perim", "Perimeter of geometry", nullptr },
    { 15, "SlopeDegree", "Slope in degree", nullptr }, { 16, "SlopePercent", "Slope in percent", nullptr },
    { 17, "Azimuth", "Azimuth in degree", nullptr }, { 18, "Lon", "GNSS Longitude", "GNSS" },
    { 19, "Lat", "GNSS Latitude", nullptr }, { 20, "Height", "GNSS Height", nullptr },
    { 21, "Heading", "GNSS Heading", nullptr }, { 22, "Speed", "GNSS Speed", nullptr },
    { 23, "PDOP", "GNSS PDOP value", nullptr }, { 24, "Sats", "Used GNSS Sats", nullptr },
    { 25, "HRMS", "GNSS Horizontal RMS", nullptr }, { 26, "VRMS", "GNSS Vertical RMS", nullptr },
    { 27, "GNSStime", "GNSS time", nullptr }, { 28, "SurveyStartTime", "Survey start time", nullptr },
    { 29, "AutonomousRatio", "Autonomous Ratio during survey", nullptr },
    { 30, "DifferentialRatio", "Differential Ratio during survey", nullptr },
    { 31, "RTKfloatRatio", "RTK float Ratio during survey", nullptr },
    { 32, "RTKfixedRatio", "RTK fixed Ratio during survey", nullptr },
    { 33, "GUID", "Globally unique ID", "Identifier" }, { 34, "Serial", "Device Serial Number", nullptr },
    { 35, "Username", "Cloud username", nullptr } };

const char* CalcShownName(const Field& f)
{
    const char* t = f.Alias.IsEmpty() ? f.Name.GetText() : f.Alias.GetText();
    return t ? t : "";
}

Panel* CalcPopupHost(LayerManager* manager)
{
    Panel* host = manager ? manager->Host() : nullptr;
    return host ? dynamic_cast<Panel*>(host->GetRoot()) : nullptr;
}

} // namespace

void FieldEditorInputs::BuildFunctions()
{
    Functions().Clear();
    for (const CalcEntry& e : kCalcEntries) {
        FieldCalcFunction f;
        f.value = e.value;
        f.name.Set(e.name);
        f.label.Set(e.label);
        if (e.group)
            f.group.Set(e.group);
        Functions().Add(f);
    }
}

namespace {

enum class GeomFieldAdd { Added, AlreadyThere, Refused };

// AlreadyThere when some field has the function as its default.
GeomFieldAdd AddGeomFieldOnly(Table& table, const char* name, const char* function, int decimals)
{
    for (const Field* f : table.fields)
        if (CompareText(f->Default.GetText(), function, false) == 0)
            return GeomFieldAdd::AlreadyThere;
    Field* f = table.AddField(name, ValueReal, kGeomFieldWidth, decimals, WriteUser, function, false);
    if (!f)
        return GeomFieldAdd::Refused;
    f->Calculate.Set(function);
    f->Default.Set(function);
    return GeomFieldAdd::Added;
}

// Every calculated field of every shown record computed and stored.
bool ComputeGeomRecords(LayerVector& layer)
{
    int stored = 0;
    return layer.table.CalculateRows(2, layer.measureStat, CurrentCalculationUnits(), layer.GetGrid(), -1, stored);
}

} // namespace

bool LayerManager::AddGeomFieldsConfirmPanel::AddGeomField(
    const char* name, const char* function, int decimals)
{
    CallTrace trace("LayerManager::AddGeomFieldsConfirmPanel::AddGeomField");
    if (!layer)
        return false;
    const GeomFieldAdd added = AddGeomFieldOnly(layer->table, name, function, decimals);
    return added == GeomFieldAdd::AlreadyThere || (added == GeomFieldAdd::Added && ComputeGeomRecords(*layer));
}

bool LayerManager::AddGeomFieldsConfirmPanel::PressOk()
{
    CallTrace trace("LayerManager::AddGeomFieldsConfirmPanel::PressOk");
    if (!layer)
        return false;
    struct GeomField {
        const char* name;
        const char* function;
        int decimals;
        bool translate;
    };
    const GeomField projected[]
        = { { "East", "East", 2, true }, { "North", "North", 2, true }, { "Elev", "Elev", 2, true } };
    const GeomField geographic[]
        = { { "Lon", "Lon", 6, false }, { "Lat", "Lat", 6, false }, { "Height", "Height", 6, false } };
    const GeomField line[] = { { "Length", "Length", 2, true } };
    const GeomField area[] = { { "Area", "Area", 2, true }, { "Perimeter", "Perim", 2, true } };
    const GeomField* list = nullptr;
    int count = 0;
    switch (layer->geomType) {
    case GeometryPoint:
        if (manager.GetMap() && IsGeographic(manager.GetMap()->GetGrid())) {
            list = geographic;
            count = 3;
        } else {
            list = projected;
            count = 3;
        }
        break;
    case GeometryLine:
        list = line;
        count = 1;
        break;
    case GeometryArea:
        list = area;
        count = 2;
        break;
    default:
        LogMessage(LogError, "Invalid geom type!", "");
        return false;
    }
    // Each pass computes every calculated field, so one pass after the
    // fields are added leaves what a pass after each would, at a fraction.
    bool added = false;
    for (int i = 0; i < count; ++i) {
        const char* name = list[i].translate ? Translation::Lookup(list[i].name) : list[i].name;
        const GeomFieldAdd r = AddGeomFieldOnly(layer->table, name, list[i].function, list[i].decimals);
        if (r == GeomFieldAdd::Refused) {
            if (added)
                ComputeGeomRecords(*layer);
            return false;
        }
        added = added || r == GeomFieldAdd::Added;
    }
    if (added && !ComputeGeomRecords(*layer))
        return false;
    SaveFieldLayer(layer);
    if (FieldListPanel* list = manager.Page().FieldList())
        list->Rebuild();
    return true;
}

namespace {

// The recalculation panel's header: the marked fields computed again.
class FieldRecalcHeader final : public SaveCancelHeaderButton {
public:
    explicit FieldRecalcHeader(RecalcFieldsPanel& owner) : panel(owner)
    {
        saveEnabled = 1;
        saveIcon = kCalcIconSave;
        cancelIcon = kCalcIconCancel;
    }
    bool PressSave() override { return panel.Save(); }

private:
    RecalcFieldsPanel& panel;
};

} // namespace

bool LayerManager::OpenRecalcFields(LayerVector* layer)
{
    CallTrace trace("LayerManager::OpenRecalcFields");
    Panel* top = CalcPopupHost(this);
    if (!layer || !top)
        return false;
    String text;
    for (const Field* f : layer->table.fields) {
        if (!f->selected)
            continue;
        if (!text.IsEmpty())
            text.AppendChar('\n');
        text.Append(CalcShownName(*f));
        text.Append(" [");
        text.Append(Translation::Lookup(GetValueTypeName(f->Type)));
        text.Append("]");
    }
    if (text.IsEmpty())
        return false;
    auto* panel = new RecalcFieldsPanel(*this, fieldRecalc, *layer, text);
    if (!top->Open(panel, ControlFlag::Popup, 8, 3, 0, 0)) {
        delete panel;
        return false;
    }
    return true;
}

RecalcFieldsPanel::RecalcFieldsPanel(LayerManager& owner, FieldRecalcInputs& state, LayerVector& edited,
    const String& fields)
    : manager(owner), inputs(state), layer(edited)
{
    SetIdentity(0, "RecalcFieldsPanel", 1);
    AddButton(new FieldRecalcHeader(*this), kCalcIconHeader, "Recalculate", 1, "Refresh field values", 0, nullptr, 0, 1);
    AddInput(new Input, 0, 1, &inputs.Kind(), true, false);
    auto* reader = new TextReaderControl;
    Add(reader, 0, "RecalcFieldsText", 1);
    reader->SetText(fields.GetText(), 4);
}

bool RecalcFieldsPanel::Save()
{
    CallTrace trace("LayerManager::FieldRecalcHeader::PressSave");
    const bool cloud = manager.GetMap() && manager.GetMap()->LastRefreshTime.GetReal() > 0;
    Table& table = layer.table;
    const int t = inputs.Kind().GetInt();
    // The records of each field that kept a cell its result did not fit,
    // each once over every pass.
    std::vector<std::vector<int>> refused(size_t(table.GetFieldCount()));
    if (unsaved.size() == refused.size())
        refused.swap(unsaved);
    unsaved.clear();
    std::vector<std::vector<int>> pass;
    std::vector<int> merged;
    auto recalculate = [&](int kind, int i) {
        const bool ok = layer.RecalculateRecords(kind, i, &pass);
        for (size_t d = 0; d < pass.size() && d < refused.size(); ++d) {
            if (pass[d].empty())
                continue;
            merged.clear();
            std::set_union(refused[d].begin(), refused[d].end(), pass[d].begin(), pass[d].end(),
                std::back_inserter(merged));
            refused[d].swap(merged);
        }
        return ok;
    };
    for (int i = 0; i < table.GetFieldCount(); ++i) {
        Field& f = *table.fields[i];
        if (!f.selected)
            continue;
        if (cloud && IsCloudSystemField(f.Name.GetText()))
            continue;
        bool ok = true;
        if ((t == 2 || t == 3) && !f.Default.IsEmpty())
            ok = recalculate(1, i);
        if (ok && (t == 1 || t == 3) && !f.Calculate.IsEmpty())
            ok = recalculate(2, i);
        if (!ok) {
            unsaved = refused;
            ReportRefusedFields(table, refused);
            LogMessage(LogError, "Field recalculation is not successful!", CalcShownName(f));
            return false;
        }
        f.selected = 0;
    }
    // The message card shows the newest message: the refusals come after
    // the success, and what a failed save says after the refusals.
    HeldMessages saving;
    bool saved = false;
    {
        MessageHold hold(saving);
        saved = Saved(SaveEditedLayer(layer));
    }
    if (!saved) {
        unsaved = refused;
        ReportRefusedFields(table, refused);
        saving.Show();
        return false;
    }
    if (FieldListPanel* list = manager.Page().FieldList())
        list->RefreshToolBar();
    LogMessage(LogInformation, "Field recalculation is successful!", "");
    ReportRefusedFields(table, refused);
    saving.Show();
    GetCore().ScheduleRedraw();
    return Destroy(true, true);
}
