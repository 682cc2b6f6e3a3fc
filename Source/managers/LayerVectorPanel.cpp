// The property panel of a vector or table layer: the frame, its seven
// pages and the inputs whose change reclassifies, reloads or repositions
// the layer.
#include "managers/LayerVectorPanel.h"
#include "managers/CloudLayer.h"
#include "managers/LayerRelationListPanel.h"

#include "features/Record.h"
#include "features/Table.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/LogWriter.h"
#include "layers/LayerClass.h"
#include "layers/LayerGroup.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "settings/SettingsData.h"
#include "tables/ExpressionPanels.h"
#include "gfx/canvas/Canvas.h"
#include "ui/input/InputManager.h"
#include "ui/widgets/SettingInputs.h"

namespace {

constexpr int kPanelIconRight = 28;
constexpr int kPanelIconSettings = 19;

constexpr LayerPanelTab kVectorTabs[] = {{"General", 12, 0}, {"Style", 39, 1}, {"Classes", 40, 2}, {"Label", 141, 3},
    {"Attributes", 26, 4}, {"Data", 109, 5}, {"Relation", 55, 6}};

// The property of the chain named name, or null.
Property* FindLayerProperty(Layer* layer, const char* name)
{
    for (Property* p = layer->GetProperties(); p; p = p->next)
        if (p->name == name)
            return p;
    return nullptr;
}

Input* AddPanelRow(Panel* page, Input* input, Property* property, bool icon)
{
    if (!property) {
        delete input;
        return nullptr;
    }
    return page->AddInput(input, 0, 1, property, icon, false);
}

MapRenderInput* NewRenderInput(bool save, bool nullAsZero)
{
    auto* input = new MapRenderInput;
    input->saveProject = save ? 1 : 0;
    input->nullAsZero = nullAsZero ? 1 : 0;
    return input;
}

void AddPanelSeparator(Panel* page, const char* text)
{
    page->AddButton(new SeparatorButton, 0, text, 1, "", 0, nullptr, 0, 1);
}

bool IsDataTableLayer(const Layer* layer)
{
    return layer->type >= 0 && layer->type < kLayerTypeCount && LayerTypeInfo::GetCategory(layer->type) == 23;
}

// The class list: the manager forgets it when it goes.

} // namespace

void AddStylePages(LayerManager* manager, Panel* pages, LayerVector* layer)
{
    // Style.
    Panel* style = pages->AddPanel(new Panel, 0, "StyleTab", 100, true, false, false);
    for (Property* p : {&layer->Style, &layer->ClassField, &layer->ClassNum, &layer->Palette}) {
        auto* input = new LayerManager::ClassifyInput(*manager, layer);
        AddPanelRow(style, input, p, p != &layer->ClassField);
    }
    AddPanelRow(style, NewRenderInput(false, false), &layer->Transparency, true);
    AddPanelRow(style, NewRenderInput(true, true), &layer->VertexScale, true);
    AddPanelRow(style, NewRenderInput(true, true), &layer->OutlineScale, true);

    // Classes.
    Panel* classes = pages->AddPanel(new Panel, 0, "ClassListPanel", 100, true, false, true);
    auto* list = new ClassListPanel(*manager, *layer, true);
    classes->AddPanel(list, 0, "ClassListPanel", 100, true, false, false);
    manager->UseClassList(list);
    list->Rebuild();
    Panel* classTools = classes->AddPanel(new Panel, 0, "ClassListToolBarPanel", 1, false, false, true);
    auto* setAll = new LayerManager::SetAllClassesButton(*manager, layer);
    classTools->AddButton(setAll, 40, "Set all", 34, "Set all classes", 0, nullptr, 0, 1);
    auto* save = new LayerManager::OpenSaveLoadLayerClassesButton(*manager);
    classTools->AddButton(save, 110, "Save classes", 33, "Save classes", 0, nullptr, 0, 1);
    auto* load = new LayerManager::OpenSaveLoadLayerClassesButton(*manager);
    classTools->AddButton(load, 111, "Load classes", 33, "Load classes", 1, nullptr, 0, 1);

    // Label.
    Panel* label = pages->AddPanel(new Panel, 0, "LabelsPanel", 100, true, false, false);
    AddPanelRow(label, NewRenderInput(true, false), &layer->Label1, false);
    AddPanelRow(label, NewRenderInput(true, false), &layer->Label2, false);
    AddPanelRow(label, NewRenderInput(true, false), &layer->Label3, false);
    AddPanelRow(label, NewRenderInput(true, false), &layer->LabelSeparator, true);
    AddPanelRow(label, NewRenderInput(true, false), &layer->LabelSize, true);
    AddPanelRow(label, NewRenderInput(true, false), &layer->LabelColor, true);
    AddPanelRow(label, NewRenderInput(true, false), &layer->LabelEffect, true);
    AddPanelRow(label, NewRenderInput(true, false), &layer->LabelBackColor, true);
    AddPanelRow(label, NewRenderInput(true, true), &layer->LabelScaleMin, true);
    AddPanelRow(label, NewRenderInput(true, true), &layer->LabelScaleMax, true);
    if (layer->geomType > 1)
        AddPanelRow(label, NewRenderInput(true, true), &layer->DisplaySectionLength, true);
}

LayerManager::~LayerManager() = default;

void LayerManager::FillEnumFieldSingle(Property* property, LayerVector* layer)
{
    if (!property)
        return;
    property->items.Clear();
    property->AddEnumItem(1, "<None>", "<None>", 0, nullptr);
    if (!layer)
        return;
    const Table& table = layer->table;
    for (int i = 0; i < table.GetFieldCount(); ++i) {
        const Field* f = table.fields[i];
        const char* shown = f->Alias.IsEmpty() ? f->Name.GetText() : f->Alias.GetText();
        property->AddEnumItem(i + 2, shown ? shown : "", shown ? shown : "", 0, nullptr);
    }
}

// The vector layer's seven pages; editors opened from them offer its fields.
class LayerManager::VectorPanel : public PropertyPanel {
public:
    using PropertyPanel::PropertyPanel;

protected:
    Layer* Accept(Layer* layer) const override { return dynamic_cast<LayerVector*>(layer); }
    void Prepare(Layer* base) override
    {
        auto* layer = static_cast<LayerVector*>(base);
        manager.layerPage.SavedExpr().SetText("");
        Record scratch;
        if (layer->table.Populate(scratch))
            GetCore().SetRecordBuffer(&scratch);
        if (manager.inputManager)
            manager.inputManager->docLayer = layer;
    }
    Frame FrameOf(Layer*) const override
    {
        Frame frame;
        frame.tabs = kVectorTabs;
        frame.tabCount = 7;
        frame.maxTab = 6;
        frame.twoLineTabs = true;
        frame.scrollingPages = true;
        return frame;
    }
    bool BuildPages(Layer* layer, LayerPanel* outer, Panel* pages) override;

private:
    void BuildGeneralPage(LayerVector* layer, Panel* pages);
    void BuildAttributesPage(LayerVector* layer, Panel* pages);
    // False when an expression list cannot be built.
    bool BuildDataPage(LayerVector* layer, Panel* pages);
};

void LayerManager::VectorPanel::BuildGeneralPage(LayerVector* layer, Panel* pages)
{
    Panel* general = pages->AddPanel(new Panel, 0, "GeneralTab", 100, true, false, false);
    AddPanelRow(general, NewRenderInput(true, false), &layer->Visible, true);
    AddPanelRow(general, new Input, &layer->Name, true);
    AddPanelRow(general, new Input, &layer->Info, true);
    AddPanelRow(general, new Input, &layer->Edit, true);
    AddPanelRow(general, new Input, &layer->SnapSwitch, true);
    AddPanelRow(general, new Input, &layer->Export, true);
    AddPanelRow(general, new Input, &layer->ExportGridEpsg, true);
    AddPanelRow(general, new Input, &layer->ScaleMin, true);
    AddPanelRow(general, new Input, &layer->ScaleMax, true);
    auto* platform = new ReloadLayerInput(manager, layer);
    AddPanelRow(general, platform, &layer->Platform, true);
    AddPanelRow(general, new Input, &layer->PopupRecordPanel, true);
    AddPanelSeparator(general, "GNSS survey");
    for (Property* p = FindLayerProperty(layer, "MeasureMode"); p; p = p->next) {
        AddPanelRow(general, new Input, p, true);
        if (p->name == "DistanceTolerance")
            break;
    }
    auto* gnss = new OpenGnssSettingsContent(manager);
    general->Add(gnss, kPanelIconSettings, "Settings", 1);
    gnss->secondIcon = kPanelIconRight;
    AddPanelSeparator(general, "Source");
    auto* source = new LayerFileInput(manager, layer);
    AddPanelRow(general, source, FindLayerProperty(layer, "Source"), true);
    auto* cloud = new CloudLayerContent(manager, layer);
    general->Add(cloud, 0, "Cloud layer", 1);
    // Saved at once, as file sync reads it from the project after a reload.
    AddPanelRow(general, NewRenderInput(true, false), FindLayerProperty(layer, "RemoteFolderLink"), true);
    AddPanelRow(general, new Input, FindLayerProperty(layer, "GeomDec"), true);
    AddPanelRow(general, new Input, FindLayerProperty(layer, "3dCoordinates"), true);
    auto* codePage = new CodePageInput(manager, layer);
    AddPanelRow(general, codePage, FindLayerProperty(layer, "CodePage"), true);
    AddPanelRow(general, new Input, FindLayerProperty(layer, "CopyRight"), true);
    general->Add(new GuidContent, 0, "GUID", 1);
}

void LayerManager::VectorPanel::BuildAttributesPage(LayerVector* layer, Panel* pages)
{
    // Attributes: the field list and its tools belong to the field panel's
    // work; the places are kept here.
    Panel* attributes = pages->AddPanel(new Panel, 0, "AttributesTab", 100, true, false, true);
    auto* fields = new FieldListPanel(manager, *layer);
    attributes->AddPanel(fields, 0, "FieldsPanel", 100, true, false, false);
    manager.layerPage.SetFieldList(fields);
    // Marks last only while the panel is open.
    for (int i = 0; i < layer->table.GetFieldCount(); ++i)
        layer->table.fields[i]->selected = 0;
    fields->Rebuild();
    Panel* fieldTools = attributes->AddPanel(new Panel, 0, "FieldListToolBarPanel", 1, false, false, false);
    AddFieldTools(&manager, fieldTools, layer);
}

bool LayerManager::VectorPanel::BuildDataPage(LayerVector* layer, Panel* pages)
{
    Panel* data = pages->AddPanel(new Panel, 0, "DataTab", 100, true, false, false);
    AddPanelSeparator(data, "Filtering");
    auto* filter = new FilterExprPanel;
    data->AddPanel(filter, 0, "FilterExprPanel", 1, true, false, true);
    bool built = filter->Build(layer, &layer->FilterExpr);
    auto* entity = new ReloadLayerInput(manager, layer, true);
    AddPanelRow(data, entity, &layer->EntityFilter, true);
    if (IsDataTableLayer(layer)) {
        AddPanelSeparator(data, "Position fields");
        for (Property* p : {&layer->XPosField, &layer->YPosField, &layer->ZPosField}) {
            auto* input = new SetPosFieldInput(manager, layer);
            AddPanelRow(data, input, p, false);
        }
    }
    AddPanelSeparator(data, "Media naming expression");
    auto* media = new MediaExprInput(manager);
    AddPanelRow(data, media, &layer->MediaExpr, true);
    AddPanelSeparator(data, "Expressions");
    auto* saved = new ManageExprInputPanel;
    data->AddPanel(saved, 0, "SavedExprPanel", 1, true, false, true);
    built = saved->Build(layer, &manager.layerPage.SavedExpr()) && built;
    const char* shown = manager.layerPage.SavedExpr().GetText();
    if (layer->savedExpressions.GetCount() > 0 && (!shown || !*shown))
        manager.layerPage.SavedExpr().SetText(layer->savedExpressions[0].Expr.GetText());
    AddPanelSeparator(data, "Record policy");
    AddPanelRow(data, new Input, &layer->RecordPolicy, true);
    manager.AddChcPpkSection(data, layer);
    return built;
}

bool LayerManager::VectorPanel::BuildPages(Layer* base, LayerPanel* outer, Panel* pages)
{
    auto* layer = static_cast<LayerVector*>(base);
    BuildGeneralPage(layer, pages);
    for (Property* p : {&layer->ClassField, &layer->Label1, &layer->Label2, &layer->Label3, &layer->XPosField,
             &layer->YPosField, &layer->ZPosField})
        FillEnumFieldSingle(p, layer);
    AddStylePages(&manager, pages, layer);
    BuildAttributesPage(layer, pages);
    const bool built = BuildDataPage(layer, pages);
    // Relation.
    auto* relations = new RelationListPanel(manager, *layer);
    pages->AddPanel(relations, 0, "RelationListPanel", 100, true, false, false);
    relations->Rebuild(false);
    return built;
}

bool LayerManager::OpenVectorLayer(Layer* layer, bool fromOutside)
{
    CallTrace trace("LayerManager::OpenLayer-Vector");
    VectorPanel panel(*this);
    return panel.Open(layer, fromOutside);
}

bool LayerManager::ClassifyInput::Change()
{
    CallTrace trace("LayerManager::ClassifyInput::Change");
    if (!layer)
        return false;
    layer->Classify();
    if (ClassListPanel* list = manager.Page().ClassList())
        list->Rebuild();
    SaveCurrentProject();
    manager.RenderMap();
    return true;
}

bool LayerManager::ReloadLayerInput::Change()
{
    CallTrace trace("LayerManager::ReloadLayerInput::Change");
    if (!layer)
        return false;
    if (reset)
        layer->geomType = 0;
    if (!layer->Reload())
        return false;
    manager.RenderMap();
    return true;
}

LayerManager::CodePageInput::CodePageInput(LayerManager& owner, Layer* edited)
    : manager(owner), layer(edited)
{
    if (auto* vector = dynamic_cast<LayerVector*>(edited))
        lastPage = vector->CodePage.GetInt();
}

bool LayerManager::CodePageInput::Press(int x, int y)
{
    if (layer && property)
        lastPage = property->GetInt();
    return Input::Press(x, y);
}

bool LayerManager::CodePageInput::Change()
{
    CallTrace trace("LayerManager::CodePageInput::Change");
    if (!property)
        return false;
    if (!layer) {
        const int page = property->GetInt();
        if (page <= 0)
            return false;
        SettingsData::Get().attributes.CodePage.SetInt(page);
        SetDefaultCodePage(static_cast<uint16_t>(page));
        return true;
    }
    auto* vector = dynamic_cast<LayerVector*>(layer);
    if (!vector)
        return false;
    const int page = property->GetInt();
    if (page == 0 || page == NoIntValue || page == lastPage)
        return false;
    const int previous = lastPage;
    vector->CodePage.SetInt(page);
    lastPage = page;
    // The records are decoded again from the file. When that fails the
    // records may be half read: the old page is read back, so no later
    // save writes a half table over the file.
    const bool loaded = vector->Load(nullptr);
    if (!loaded) {
        vector->CodePage.SetInt(previous);
        lastPage = previous;
        if (!vector->Load(nullptr))
            LogMessage(LogError, "Layer cannot be loaded!", vector->Source.GetText());
    }
    GetCore().ShowToolPanel(ToolPanelShow, true);
    GetCore().ScheduleRedraw();
    if (FieldListPanel* list = manager.Page().FieldList())
        list->Rebuild();
    return loaded;
}

void PositionFieldIndexes(int x, int y, int z, int fieldCount, int& east, int& north, int& altitude)
{
    auto index = [fieldCount](int choice) {
        const int64_t i = int64_t(choice) - 2;
        return i >= 0 && i < fieldCount ? int(i) : -1;
    };
    east = index(x);
    north = index(y);
    if (east == -1 || north == -1)
        east = north = -1;
    altitude = index(z);
}

bool LayerManager::SetPosFieldInput::Change()
{
    CallTrace trace("LayerManager::SetPosFieldInput::Change");
    auto* vector = dynamic_cast<LayerVector*>(layer);
    if (!vector)
        return false;
    Table& table = vector->table;
    PositionFieldIndexes(vector->XPosField.GetInt(), vector->YPosField.GetInt(), vector->ZPosField.GetInt(),
        table.GetFieldCount(), table.xField, table.yField, table.zField);
    SaveCurrentProject();
    manager.RenderMap();
    return true;
}

bool LayerManager::MediaExprInput::Click(int x, int y)
{
    GetCore().ShowToolPanel(ToolPanelShow, true);
    if (manager.inputManager)
        if (Layer* open = manager.GetOpenedLayer())
            manager.inputManager->docLayer = open;
    return Input::Click(x, y);
}

bool LayerManager::OpenGnssSettingsContent::Click(int, int)
{
    return GetCore().Invoke(ShellGnssSettings, 0, 0, nullptr);
}

bool LayerManager::GuidContent::Draw(Canvas* canvas)
{
    // The GUID of the layer panel that holds this row.
    for (Control* up = parent; up; up = up->parent)
        if (auto* panel = dynamic_cast<LayerPanel*>(up)) {
            if (panel->GetLayer())
                detailText.Set(panel->GetLayer()->ID.GetText());
            break;
        }
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    c.DrawControlBox(width, height, int(flags), 0);
    const int m = BoxMargin(c);
    const int H = height - 2 * m;
    if (width > 2 * height) {
        c.DrawTextInBox(m, m, width - 2 * m, H / 2, name.GetText(), {SlotContentText, AlignMiddleLeft, 44});
        c.DrawTextInBox(m, m + H / 2, width - 2 * m, H - H / 2, detailText.GetText(),
            {SlotContentText, AlignTopLeft, 25, TextKeepStart});
    } else {
        DrawButtonContent(c, width, height, 0, name.GetText(), detailText.GetText(), false);
    }
    return true;
}
