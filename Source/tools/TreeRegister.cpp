#include "tools/TreeRegister.h"

#include "cloud/Cloud.h"
#include "cloud/EditSave.h"
#include "features/Field.h"
#include "features/Record.h"
#include "features/Table.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/LayerGroup.h"
#include "layers/LayerRecords.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "tools/TreeValues.h"
#include "ui/controls/Input.h"
#include "foundation/BusyWorker.h"
#include "ui/widgets/SectionWidgets.h"
#include "ui/widgets/TextDisplays.h"

#include <memory>

String TreeRegister::SingleTreeLayerGuid;
String TreeRegister::PublicSpaceLayerGuid;
String TreeRegister::ZoneLayerGuid;

namespace {

const char kUtilityGroup[] = "Közmű";

LayerVector* AsVector(Layer* layer)
{
    return dynamic_cast<LayerVector*>(layer);
}

const char* SavedExpressionText(const LayerVector* layer, const char* name)
{
    for (int i = 0; i < layer->savedExpressions.GetCount(); ++i)
        if (CompareText(layer->savedExpressions[i].Name.GetText(), name, false) == 0)
            return layer->savedExpressions[i].Expr.GetText();
    return nullptr;
}

bool HasLiveRecord(LayerVector* layer)
{
    Record record;
    if (!layer->table.Populate(record))
        return false;
    for (int i = 0; i < layer->table.GetRecordCount(); ++i)
        if (layer->table.GetRecord(i, record, false, nullptr))
            return true;
    return false;
}

void Warn(Array<String>& warnings, const char* title, const char* detail)
{
    warnings.Add(String(title));
    warnings.Add(String(detail ? detail : ""));
}

// Looks up each output field, adding the missing ones; the layer is saved
// when one was added. False when an addition or that save fails.
bool PrepareOutputFields(LayerVector* layer, const char* const* names, int count, int type, int width,
    int decimals, int* out)
{
    bool added = false;
    for (int i = 0; i < count; ++i) {
        out[i] = layer->table.FindField(names[i]);
        if (out[i] >= 0)
            continue;
        if (!layer->table.AddField(names[i], type, width, decimals, 0, nullptr, false))
            return false;
        out[i] = layer->table.FindField(names[i]);
        if (out[i] < 0)
            return false;
        added = true;
    }
    return !added || layer->Save();
}

bool InTable(const LayerVector* layer, int field)
{
    return layer && field >= 0 && field < layer->table.GetFieldCount();
}

bool SaveThroughCloud(const TreeRunInput& in)
{
    return in.tree && Saved(SaveEditedLayer(*in.tree));
}

} // namespace

bool RunTreeValueStep(const TreeRunInput& in, Array<String>& warnings)
{
    CallTrace trace("TreeRegister::Commit 5");
    if (!in.tree) {
        Warn(warnings, "Egyes fa réteg nem található!", "");
        return false;
    }
    if (!in.zone) {
        Warn(warnings, "Zona réteg nem található!", "");
        return false;
    }
    static const char* const kNames[4] = {"pdbe0", "pdbe1", "pfte0", "pfte1"};
    TreeValueCalc calc;
    if (!PrepareOutputFields(in.tree, kNames, 4, ValueInt, 8, 0, calc.out))
        return false;
    if (!InTable(in.tree, in.diamField) || !InTable(in.tree, in.healthField) || !InTable(in.zone, in.zoneField))
        return false;
    if (!TreeValues::LoadValueTables())
        return false;
    calc.diamField = in.diamField;
    calc.healthField = in.healthField;
    Record zone, tree;
    if (!in.zone->table.Populate(zone) || !in.tree->table.Populate(tree))
        return false;
    for (int z = 0; z < in.zone->table.GetRecordCount(); ++z) {
        if (!in.zone->table.GetRecord(z, zone, false, nullptr))
            continue;
        const BoundingBox box = zone.GetBox();
        const int code = TruncateToInt(TreeValues::ReadCell(zone, in.zoneField, 0.0));
        for (int t = in.tree->table.GetRecordCount() - 1; t >= 0; --t) {
            if (!in.tree->table.GetRecord(t, tree, false, &box))
                continue;
            Point position {};
            if (tree.geometry.GetPointCount() > 0)
                position = tree.geometry.GetPoint(0);
            int hits = 0;
            for (int r = 0; r < zone.geometry.parts.GetCount(); ++r)
                hits += zone.geometry.parts[r].ContainsPoint(position) ? 1 : 0;
            if (hits % 2 == 0 || !calc.CalcTreeValue(code, tree))
                continue;
            if (!in.tree->table.UpdateRecord(t, tree, 3, false))
                return false;
        }
    }
    return SaveThroughCloud(in);
}

bool RunEnvValueStep(const TreeRunInput& in, Array<String>& warnings)
{
    CallTrace trace("TreeRegister::Commit 6");
    if (!in.tree) {
        Warn(warnings, "Egyes fa réteg nem található!", "");
        return false;
    }
    static const char* const kNames[3] = {"EVI_CO2_KG", "EVI_O2_KG", "LEVELF"};
    TreeValueCalc calc;
    if (!PrepareOutputFields(in.tree, kNames, 3, ValueReal, 12, 2, calc.out))
        return false;
    calc.out[3] = in.tree->table.FindField("LATIN_NEV");
    if (!InTable(in.tree, in.diamField) || !InTable(in.tree, in.healthField) || !InTable(in.tree, in.heightField))
        return false;
    calc.diamField = in.diamField;
    calc.healthField = in.healthField;
    calc.heightField = in.heightField;
    Record tree;
    if (!in.tree->table.Populate(tree))
        return false;
    for (int t = in.tree->table.GetRecordCount() - 1; t >= 0; --t) {
        if (!in.tree->table.GetRecord(t, tree, false, nullptr))
            continue;
        if (calc.CalcEnvValues(tree) && !in.tree->table.UpdateRecord(t, tree, 3, false))
            return false;
    }
    return SaveThroughCloud(in);
}

namespace {

// The worker: it holds the busy flag, so the interface thread leaves the
// layer tree alone until the completion has run.
void RunWorker(const TreeRunInput& in, int step, Array<String>* warnings, std::vector<TreeMessage>* messages)
{
    InstallCrashHandler();
    CallTrace trace("TreeRegister::CommitAsync");
    const auto runStep = [&](int s) {
        switch (s) {
        case 5:
            RunTreeValueStep(in, *warnings);
            break;
        case 6:
            RunEnvValueStep(in, *warnings);
            break;
        default:
            RunGeometryStep(in, s, *messages);
            break;
        }
    };
    if (step == 7) {
        for (int s : {0, 2, 3, 4, 5, 6})
            runStep(s);
    } else {
        runStep(step);
    }
}

void FinishRun(const Array<String>& warnings, const std::vector<TreeMessage>& messages)
{
    bool saveProject = false;
    for (const TreeMessage& m : messages) {
        if (m.kind == 0)
            saveProject = true;
        else
            LogMessage(m.kind, m.title.GetText(), m.detail.GetText());
    }
    for (int i = 0; i + 1 < warnings.GetCount(); i += 2)
        LogMessage(LogWarning, warnings[i].GetText(), warnings[i + 1].GetText());
    if (saveProject)
        GetCore().Invoke(ShellSaveProject, 0, 0, nullptr);
    GetCore().PostRequest(RequestChangeLayerManager, 0);
    GetCoreHost().RequestRedraw(RedrawScheduled);
}

} // namespace

TreeRegister::TreeRegister(Map* newMap, MapView* newMapView)
    : map(newMap)
    , mapView(newMapView)
{
    colours[0] = 0xFF47D147;
    colours[1] = 0xFF739900;
    colours[2] = 0xFF4DFF4D;
    colours[3] = 0xFF808080;
    colours[4] = 0xFFFF794D;
    colours[5] = 0xFFFFFFA0;
}

TreeRegister::~TreeRegister() = default;

String& TreeRegister::GuidOf(int role)
{
    return role == RoleSingleTree ? SingleTreeLayerGuid : role == RolePublicSpace ? PublicSpaceLayerGuid : ZoneLayerGuid;
}

void TreeRegister::SetLayer(int role, LayerVector* layer)
{
    m_layers[role] = layer;
    if (layer)
        GuidOf(role).Set(layer->ID.GetText());
    else
        GuidOf(role).Set("");
}

void TreeRegister::DefineProps()
{
    PropStaticZone.DefineReal(ValueReal, 9, "PropStaticZone", "Statikai zóna", "", nullptr);
    PropRootZone.DefineReal(ValueReal, 15, "PropRootZone", "Gyökér zóna", "", nullptr);
    PropLeakZone.DefineReal(ValueReal, 27, "PropLeakZone", "Csurgó zóna", "", nullptr);
    PropVisibleArea.DefineInt(ValueBool, 1, "PropVisibleArea", "Csak a képernyő területére", "", nullptr);
    PropDiamField.DefineInt(ValueEnumByValue, 0, "PropDiamField", "Atmérőt tartalmazó mező", "", nullptr);
    PropZoneCodeField.DefineInt(ValueEnumByValue, 0, "PropZoneCodeField", "Zóna kódot tartalmazó mező", "", nullptr);
    PropHealthStatusField.DefineInt(
        ValueEnumByValue, 0, "PropHealthStatusField", "Egészségi állapotot tartalmazó mező", "", nullptr);
    PropTreeHeightField.DefineInt(ValueEnumByValue, 0, "PropTreeHeightField", "Famagasságot tartalmazó mező", "", nullptr);
}

void TreeRegister::FindLayers()
{
    static const char* const kNames[3][2] = {{"Egyesfa", "Egyes fa"}, {"Közterület", nullptr}, {"Zonak", nullptr}};
    for (int role = 0; role < 3; ++role) {
        String& guid = GuidOf(role);
        if (guid.GetLength() == 0) {
            for (const char* name : kNames[role]) {
                Layer* found = name ? map->FindLayer(name) : nullptr;
                if (found) {
                    guid.Set(found->ID.GetText());
                    break;
                }
            }
        }
        m_layers[role] = guid.GetLength() > 0 ? AsVector(map->FindLayerByGuid(guid.GetText())) : nullptr;
    }
}

namespace {

void FillFieldList(Property& prop, const Table& table, bool systemFields, bool numericOnly, const char* fallback)
{
    prop.items.Clear();
    prop.AddEnumItem(-1, Translation::Lookup("<None>"), nullptr, 0, nullptr);
    for (int i = 0; i < table.GetFieldCount(); ++i) {
        const Field* field = table.fields[i];
        if (!systemFields && IsCloudSystemField(field->Name.GetText()))
            continue;
        if (numericOnly && field->Type != ValueInt && field->Type != ValueEnumByValue && field->Type != ValueReal)
            continue;
        prop.AddEnumItem(i, field->Name.GetText(), nullptr, 0, nullptr);
    }
    prop.SetInt(table.FindField(fallback));
}

} // namespace

void TreeRegister::FillTreeFieldLists()
{
    LayerVector* layer = m_layers[RoleSingleTree];
    Record record;
    if (!layer || !layer->table.Populate(record))
        return;
    const bool system = layer->LastRefreshTime.GetInt() == 0;
    FillFieldList(PropDiamField, layer->table, system, false, "TORZSATM_2");
    FillFieldList(PropHealthStatusField, layer->table, system, false, "EG_K_PONT");
    FillFieldList(PropTreeHeightField, layer->table, system, false, "MAGASSAG_1");
}

void TreeRegister::FillZoneFieldList()
{
    LayerVector* layer = m_layers[RoleZone];
    Record record;
    if (!layer || !layer->table.Populate(record))
        return;
    FillFieldList(PropZoneCodeField, layer->table, layer->LastRefreshTime.GetInt() == 0, true, "zonakod");
}

bool TreeRegister::AddSelector(Panel* panel, int role)
{
    RoleSelectorButton* button = role == RoleSingleTree
        ? static_cast<RoleSelectorButton*>(new SelectSingleLayerButton(this))
        : role == RolePublicSpace ? static_cast<RoleSelectorButton*>(new SelectPublicSpaceLayerButton(this))
                                  : static_cast<RoleSelectorButton*>(new SelectZoneLayerButton(this));
    panel->Add(button, 39, "Select layer", 1);
    button->Init(map, this, 3, role == RoleSingleTree ? 1 : 3, 0, 0, false);
    static const char* const kSubtitles[3] = {"Egyes fa", "Közterület", "Zonak"};
    button->secondText.Set(kSubtitles[role]);
    return true;
}

bool TreeRegister::AddDescription(Panel* panel, const char* key, int sizeSpec)
{
    auto* text = new TextReaderControl;
    panel->Add(text, 0, "Desc", sizeSpec);
    text->SetText(Translation::Lookup(key), 4);
    return true;
}

bool TreeRegister::AddRunButton(Panel* panel, const char* name, const char* secondText, int step)
{
    auto* button = new CommitButton;
    button->owner = this;
    panel->AddButton(button, 9, name, 1, secondText, step, nullptr, 0, 1);
    button->value = step;
    return true;
}

bool TreeRegister::Build()
{
    CallTrace trace("TreeRegister::Build");
    if (!map)
        return false;
    AddButton(new HideButton, 18, "Zöldfelület", 1, "", 0, nullptr, 0, 1);
    // The bar scrolls: seven tabs do not fit the side panel's width.
    Panel* tabs = AddPanel(new Panel, 0, "TabButtonPanel", 1, false, false, false);
    static const struct {
        const char* caption;
        int icon;
    } kTabs[7] = {{"Egyes fa", 54}, {"Közmű", 54}, {"Konfliktus", 55}, {"Beültethető", 23}, {"Faérték", 142},
        {"Környezeti értékek", 76}, {"Mind", 117}};
    for (int i = 0; i < 7; ++i) {
        auto* tab = new TabButton;
        tab->owner = this;
        tabs->AddButton(tab, kTabs[i].icon, kTabs[i].caption, 2, "", i, &currentTab, 1, 1);
    }
    DefineProps();
    FindLayers();
    tabPanel = AddPanel(new Panel, 0, "TabPanel", 100, true, false, false);

    Panel* p = tabPanel->AddPanel(new Panel, 0, "TreeBufferPanel", 100, true, false, true);
    AddSelector(p, RoleSingleTree);
    p->AddInput(new Input, 0, 1, &PropDiamField, false, false);
    auto* separator = new SeparatorButton;
    p->AddButton(separator, 0, "Szorzó tényezők", 1, "", 1, nullptr, 0, 1);
    p->AddInput(new Input, 0, 1, &PropStaticZone, false, false);
    p->AddInput(new Input, 0, 1, &PropRootZone, false, false);
    p->AddInput(new Input, 0, 1, &PropLeakZone, false, false);
    AddDescription(p, "#singleTreeDesc", 2);
    AddRunButton(p, "Létrehoz", "Védőzóna létrehozása", 0);
    FillTreeFieldLists();

    p = tabPanel->AddPanel(new Panel, 0, "PublicUtilityBufferPanel", 100, true, false, false);
    p->AddInput(new Input, 0, 1, &PropVisibleArea, false, false);
    auto* utilities = new UtilityListPanel;
    utilities->owner = this;
    p->AddPanel(utilities, 0, "UtilityList", 100, true, false, true);
    if (!utilities->Build())
        return false;
    AddDescription(p, "#utilityDesc", 2);
    AddRunButton(p, "Létrehoz", "Védőzóna létrehozása", 2);

    p = tabPanel->AddPanel(new Panel, 0, "PublicUtilityConflictPanel", 100, true, false, true);
    AddDescription(p, "#conflictDesc", 2);
    AddRunButton(p, "Létrehoz", "", 3);

    p = tabPanel->AddPanel(new Panel, 0, "PlantableAreasPanel", 100, true, false, true);
    AddSelector(p, RolePublicSpace);
    AddDescription(p, "#plantableDesc", 2);
    AddRunButton(p, "Létrehoz", "", 4);

    p = tabPanel->AddPanel(new Panel, 0, "TreeValuePanel", 100, true, false, true);
    AddSelector(p, RoleZone);
    p->AddInput(new Input, 0, 1, &PropZoneCodeField, false, false);
    AddSelector(p, RoleSingleTree);
    p->AddInput(new Input, 0, 1, &PropDiamField, false, false);
    p->AddInput(new Input, 0, 1, &PropHealthStatusField, false, false);
    AddDescription(p, "#treeValueDesc", 2);
    auto* stat = new StatButton;
    stat->owner = this;
    p->AddButton(stat, 53, "Szumma", 1, "", 5, nullptr, 0, 1);
    AddRunButton(p, "Kiszámít", "Faérték számítása", 5);
    FillZoneFieldList();

    p = tabPanel->AddPanel(new Panel, 0, "EnvValuesPanel", 100, true, false, true);
    AddSelector(p, RoleSingleTree);
    p->AddInput(new Input, 0, 1, &PropDiamField, false, false);
    p->AddInput(new Input, 0, 1, &PropHealthStatusField, false, false);
    p->AddInput(new Input, 0, 1, &PropTreeHeightField, false, false);
    AddDescription(p, "#envValueDesc", 3);
    stat = new StatButton;
    stat->owner = this;
    p->AddButton(stat, 53, "Szumma", 1, "", 6, nullptr, 0, 1);
    AddRunButton(p, "Kiszámít", "Környezeti értékek számítása", 6);

    p = tabPanel->AddPanel(new Panel, 0, "All", 100, true, false, true);
    p->AddInput(new Input, 0, 1, &PropVisibleArea, false, false);
    AddDescription(p, "#runAllDesc", 2);
    AddRunButton(p, "Futtat", "", 7);
    return true;
}

bool TreeRegister::UtilityListPanel::Build()
{
    CallTrace trace("TreeRegister::UtilityListPanel::Build");
    auto* group = dynamic_cast<LayerGroup*>(owner && owner->map ? owner->map->FindLayer(kUtilityGroup) : nullptr);
    if (!group || !IsGroupType(group->type)) {
        String title(kUtilityGroup);
        title.Append(" rétegcsoport nem található!");
        LogMessage(LogWarning, title.GetText(), "Zöldfelület modul");
        return false;
    }
    for (int i = 0; i < group->GetCount(); ++i) {
        auto* sub = dynamic_cast<LayerGroup*>(group->GetAt(i));
        if (!sub || !IsGroupType(sub->type))
            continue;
        auto* separator = new SeparatorButton;
        AddButton(separator, 38, sub->Name.GetText(), 1, "", 257, nullptr, 0, 1);
        for (int j = 0; j < sub->GetCount(); ++j) {
            LayerVector* layer = AsVector(sub->GetAt(j));
            if (!layer)
                continue;
            auto* row = new Content;
            const int g = layer->geomType;
            Add(row, g >= 1 && g <= 4 ? 20 + g : 24, layer->Name.GetText(), 1);
            if (HasLiveRecord(layer)) {
                const char* expression = SavedExpressionText(layer, "vedotav");
                row->detailText.Set(Translation::Lookup("Distance"));
                row->detailText.Append(": ");
                row->detailText.Append(expression ? expression : "");
                row->detailText.Append(" m");
            } else {
                row->detailText.Set(Translation::Lookup("Layer is empty!"));
                row->secondIcon = 86;
            }
        }
    }
    return true;
}

bool TreeRegister::HideButton::Click(int, int)
{
    return GetCore().ShowToolPanel(ToolPanelHide, true);
}

bool TreeRegister::TabButton::Click(int x, int y)
{
    Button::Click(x, y);
    owner->currentTab = value;
    if (!owner->tabPanel)
        return false;
    owner->tabPanel->ScrollToChild(value);
    return true;
}

bool TreeRegister::RoleSelectorButton::Draw(Canvas* canvas)
{
    ShowLayer(owner->GetLayer(role));
    return LayerSelectorButton::Draw(canvas);
}

bool TreeRegister::RoleSelectorButton::Change()
{
    CallTrace trace(role == RoleSingleTree ? "TreeRegister::SelectSingleLayerButton::Change"
            : role == RolePublicSpace      ? "TreeRegister::SelectPublicSpaceLayerButton::Change"
                                           : "TreeRegister::SelectZoneLayerButton::Change");
    owner->SetLayer(role, AsVector(CurrentLayer()));
    if (role == RoleSingleTree)
        owner->FillTreeFieldLists();
    else if (role == RoleZone)
        owner->FillZoneFieldList();
    return true;
}

bool TreeRegister::CommitButton::Click(int, int)
{
    return owner->StartRun(value);
}

bool TreeRegister::StartRun(int step)
{
    if ((step == 2 || step == 7) && mapView && mapView->ExtentReload().Running()) {
        LogMessage(LogWarning, "WFS downloading in progress!", "Please wait until the download is completed!");
        return false;
    }
    if (BusyFlagHeld())
        return false;
    String text(Translation::Lookup("Calculate"));
    text.Append(" ...");
    TreeRunInput in;
    in.map = map;
    in.tree = m_layers[RoleSingleTree];
    in.zone = m_layers[RoleZone];
    in.publicSpace = m_layers[RolePublicSpace];
    in.diamField = PropDiamField.GetInt();
    in.healthField = PropHealthStatusField.GetInt();
    in.heightField = PropTreeHeightField.GetInt();
    in.zoneField = PropZoneCodeField.GetInt();
    in.staticZone = PropStaticZone.GetReal();
    in.rootZone = PropRootZone.GetReal();
    in.leakZone = PropLeakZone.GetReal();
    in.visibleArea = PropVisibleArea.GetInt() != 0;
    for (int i = 0; i < 6; ++i)
        in.colours[i] = colours[i];
    if (mapView)
        mapView->Transform().VisibleExtent(in.visibleExtent);
    // The worker gets copies of what it needs, so the panel may be closed
    // while it runs. The test-and-set: a job that took the flag meanwhile
    // wins silently.
    auto warnings = std::make_shared<Array<String>>();
    auto messages = std::make_shared<std::vector<TreeMessage>>();
    const BusyWorker::Outcome started = BusyWorker::Start(text.GetText(), ProgressIconInfo,
        [in, step, warnings, messages] { return RunWorker(in, step, warnings.get(), messages.get()), true; },
        [warnings, messages](bool) { FinishRun(*warnings, *messages); });
    if (started == BusyWorker::NotStarted)
        LogMessage(LogError, "Calculate", "The worker thread could not start.");
    return started == BusyWorker::Started;
}

bool TreeRegister::SummaryText(int kind, String& title, String& text)
{
    LayerVector* layer = m_layers[RoleSingleTree];
    if (!layer)
        return false;
    const char* names[2] = {kind == 5 ? "pdbe1" : "EVI_CO2_KG", kind == 5 ? "pfte1" : "EVI_O2_KG"};
    const char* heads[2] = {kind == 5 ? "Pótlási darabszám: " : "CO2: ", kind == 5 ? "Pótlási érték: " : "O2: "};
    const char* tails[2] = {kind == 5 ? " db" : " kg/év", kind == 5 ? " Ft" : " kg/év"};
    String lines[2];
    for (int i = 0; i < 2; ++i) {
        const int field = layer->table.FindField(names[i]);
        Array<StringPair> stats;
        int empty = 0;
        if (field < 0 || !layer->table.GetFieldStatistics(field, stats, empty))
            return false;
        for (int s = 0; s < stats.GetCount(); ++s) {
            if (stats[s].first == "Sum") {
                lines[i].Set(heads[i]);
                lines[i].Append(stats[s].second.GetText());
                lines[i].Append(tails[i]);
                break;
            }
        }
    }
    title.Set(kind == 5 ? "Faérték" : "Környezeti értékek");
    text.Set(lines[0].GetText());
    text.Append("\n");
    text.Append(lines[1].GetText());
    return true;
}

bool TreeRegister::StatButton::Click(int, int)
{
    String title, text;
    if (!owner->SummaryText(value, title, text))
        return false;
    auto* popup = new Panel;
    popup->name.Set("TreeRecStatPanel");
    popup->sizeSpec = 3;
    popup->AddButton(new CloseButton, 18, title.GetText(), 1, "", 0, nullptr, 0, 1);
    auto* reader = new TextReaderControl;
    popup->Add(reader, 0, "", 2);
    reader->SetText(text.GetText(), 4);
    auto* copy = new StatCopyButton;
    copy->text = reader;
    popup->AddButton(copy, 72, "Copy", 1, "", 0, nullptr, 0, 1);
    auto* root = dynamic_cast<Panel*>(GetRoot());
    if (!root) {
        delete popup;
        return false;
    }
    return root->Open(popup, ControlFlag::Popup, 5, 5, 0, 0);
}

bool TreeRegister::StatCopyButton::Click(int, int)
{
    if (!text || !GetCoreHost().SetClipboardText(text->text.c_str()))
        return false;
    LogMessage(LogInformation, "Value has been copied to clipboard", "");
    return true;
}
