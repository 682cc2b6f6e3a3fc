// Creating layers: the working properties of the creation panel, the panel
// itself and what its Save makes for each kind.
#include "managers/LayerCreatePanel.h"

#include "managers/LayerManager.h"

#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerFactory.h"
#include "layers/LayerGroup.h"
#include "layers/LayerType.h"
#include "layers/Map.h"
#include "settings/SettingsData.h"
#include "ui/surface/ConfirmPanel.h"

#include <cstdio>
#include <ctime>

namespace {

constexpr int kGeomGroup = 1000;
constexpr int kIconVectorFormats = 24;
constexpr int kIconTableFormats = 26;

void ShowOrHide(Control* control, bool hidden)
{
    if (hidden)
        control->flags |= ControlFlag::Hidden;
    else
        control->flags &= ~uint32_t(ControlFlag::Hidden);
}

// The creation panel's header: Save creates, Cancel closes.
class CreateLayerHeaderButton final : public SaveCancelHeaderButton {
public:
    explicit CreateLayerHeaderButton(CreateLayerPanel& owner) : panel(owner) {}
    bool PressSave() override { return panel.Save(); }

private:
    CreateLayerPanel& panel;
};

// The geometry type and format inputs: a change adapts the panel.
class NewLayerInputControl final : public Input {
public:
    explicit NewLayerInputControl(CreateLayerPanel& owner) : panel(owner) {}
    bool Change() override { return panel.Refresh(); }

private:
    CreateLayerPanel& panel;
};

// "Owerwrite?": OK replaces the file with a new empty layer.
class CreateLayerConfirm final : public ConfirmPanel {
public:
    CreateLayerConfirm(LayerManager& owner, const String& file) : manager(owner), path(file) {}
    bool PressOk() override
    {
        if (!manager.AddLayer(path.GetText(), true))
            return false;
        manager.BuildLayerList(EditLayers().managerGroup != nullptr, false);
        LayerManager::SaveCurrentProject();
        Panel* host = manager.Host();
        return host && host->FindByName("CreateLayerPanel");
    }

private:
    LayerManager& manager;
    String path;
};

} // namespace

void NewLayerInputs::Define()
{
    GeomType().DefineInt(ValueEnumByValue, 1, "PropGeomType", "Type", "New layer geometry type", nullptr);
    GeomType().items.Clear();
    GeomType().AddEnumItem(1, "Point", "Point type", 21, nullptr);
    GeomType().AddEnumItem(2, "Line", "Line type", 22, nullptr);
    GeomType().AddEnumItem(3, "Area", "Area type", 23, nullptr);
    GeomType().AddEnumItem(23, "Table", "Table", 26, nullptr);
    GeomType().AddEnumItem(kGeomGroup, "Group", "Layer group", 38, nullptr);
    GeomType().AddEnumItem(41, "WMS", "Web Map Service", 76, nullptr);
    GeomType().AddEnumItem(29, "TMS", "Tile Map Service", 76, nullptr);
    GeomType().AddEnumItem(42, "WFS", "Web Feature Service", 76, nullptr);
    Name().DefineText(ValueString, "", "PropNewLayerName", "File name", "File name", nullptr);
    const int codePage = SettingsData::Get().attributes.CodePage.GetInt();
    CodePage().DefineInt(ValueEnumByValue, codePage > 0 ? codePage : 1250, "CodePage", "Code page", "Code page", nullptr);
    CodePage().items.Clear();
    const struct {
        int value;
        const char* name;
        const char* label;
    } pages[] = {{850, "DOS Western Europe", "CodePage 850"}, {852, "DOS Central Europe", "CodePage 852"},
        {855, "DOS Cyrillic", "CodePage 855"}, {1209, "UTF-8", "CodePage 1209"},
        {1250, "Windows Latin 2", "CodePage 1250"}, {1251, "Windows Cyrillic", "CodePage 1251"},
        {1252, "Windows Latin 1", "CodePage 1252"}, {1257, "Windows Baltic", "CodePage 1257"}};
    for (const auto& page : pages)
        CodePage().AddEnumItem(page.value, page.name, page.label, 0, nullptr);
    Coordinates3d().DefineInt(ValueBool, 1, "3dCoordinates", "3D coordinates", "Store 3D coordinates", nullptr);
    Format().DefineInt(ValueEnumByValue, 4, "PropLayerFormat", "Format", "Layer format", nullptr);
    FillFormats(false);
    ExportZip().DefineInt(ValueBool, 0, "PropExportFileZip", "ZIP", "Pack the files into a ZIP file", nullptr);
    ExportPostfix().DefineText(ValueString, "export", "PropExportPostFix", "Postfix", "File name postfix", nullptr);
    UseCurrentProjection().DefineInt(ValueBool, 1, "PropUseCurrentProjection", "Use current", "", nullptr);
    AddResultLayer().DefineInt(ValueBool, 1, "PropAddResultLayer", "Add layer", "Add the result to the map", nullptr);
    ExportCodePage().Assign(CodePage());
}

void NewLayerInputs::FillFormats(bool all)
{
    Format().items.Clear();
    auto add = [this](int from, int to, bool table) {
        for (int code = from; code <= to; ++code) {
            const LayerTypeInfo& row = kLayerTypeInfo[code];
            Format().AddEnumItem(code, row.shortName, row.description,
                table ? kIconTableFormats : kIconVectorFormats,
                Translation::Lookup(table ? "Table layers" : "Vector layers"));
        }
    };
    if (all) {
        add(TypeVectorMap, TypeVectorGeoJson, false);
        add(TypeTableTab, TypeTableCrd, true);
        return;
    }
    const int setting = SettingsData::Get().map.NewLayerTypeEnum.GetInt();
    if (GeomType().GetInt() > 22) {
        add(TypeTableTab, TypeTableCrd, true);
        if (Format().GetInt() <= 22)
            Format().SetInt(setting == TypeVectorShp ? TypeTableDbf : TypeTableTab);
    } else {
        add(TypeVectorMap, TypeVectorGeoJson, false);
        if (Format().GetInt() >= 23)
            Format().SetInt(setting >= TypeVectorMap && setting <= TypeVectorGeoJson ? setting : TypeVectorMap);
    }
}

bool LayerManager::OpenCreateLayer()
{
    CallTrace trace("LayerManager::OpenCreateLayer");
    Panel* host = Host();
    if (!host || !map)
        return false;
    auto* panel = new CreateLayerPanel(*this, newLayer);
    if (!host->Open(panel, 0, 0, 0, 0, 0))
        return false;
    panel->Refresh();
    return true;
}

CreateLayerPanel::CreateLayerPanel(LayerManager& owner, NewLayerInputs& state)
    : manager(owner), inputs(state)
{
    SetIdentity(0, "CreateLayerPanel", 100);
    AddButton(new CreateLayerHeaderButton(*this), 0, "Create layer", 1, manager.MapTitle().GetText(), 0, nullptr, 0, 1);
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char name[32];
    std::snprintf(name, sizeof name, "%02d%02d%02d-%02d%02d", local.tm_year % 100, local.tm_mon + 1, local.tm_mday,
        local.tm_hour, local.tm_min);
    inputs.Name().SetText(name);
    inputs.Format().SetInt(SettingsData::Get().map.NewLayerTypeEnum.GetInt());
    AddInput(new Input, 0, 1, &inputs.Name(), false, false);
    AddInput(new NewLayerInputControl(*this), 0, 1, &inputs.GeomType(), true, false);
    AddInput(new NewLayerInputControl(*this), 0, 1, &inputs.Format(), true, false);
    AddInput(new Input, 0, 1, &inputs.Coordinates3d(), false, false);
    AddInput(new LayerManager::CodePageInput(manager, nullptr), 0, 1, &inputs.CodePage(), true, false);
}

bool CreateLayerPanel::Refresh()
{
    Control* format = FindByName("Format");
    inputs.FillFormats(false);
    if (format) {
        const int kind = inputs.GeomType().GetInt();
        const bool online = kind > 23;
        ShowOrHide(format, online);
        for (Control* c = format->next; c; c = c->next)
            ShowOrHide(c, online || inputs.Format().GetInt() == TypeVectorGeoJson);
    }
    return Layout();
}

bool CreateLayerPanel::Save()
{
    Map* map = manager.GetMap();
    const int kind = inputs.GeomType().GetInt();
    String name(inputs.Name().GetText() ? inputs.Name().GetText() : "");
    // The name becomes a file name: nothing in it may lead elsewhere.
    name.MakeSafeName();
    if (name.IsEmpty()) {
        LogMessage(LogWarning, Translation::Lookup("Name is empty!"), "");
        return false;
    }
    const bool inGroup = EditLayers().managerGroup != nullptr;
    LayerGroup* target = inGroup ? EditLayers().managerGroup : map;
    if (!target)
        return false;
    if (kind >= kGeomGroup && kind < 2000) {
        CallTrace trace("LayerManager::CreateLayerHeader::PressSave(LayerTypeGroup)");
        Layer* group = CreateLayer("LayerGroup", target);
        if (!group)
            return false;
        group->Name.SetText(name.GetText());
        if (!target->Insert(group, 0))
            return false;
        manager.BuildLayerList(inGroup, false);
        LayerManager::SaveCurrentProject();
        return Destroy(true, true);
    }
    if (kind == TypeRasterWMS || kind == TypeRasterTMS || kind == TypeVectorWFS)
        return manager.SaveNewOnlineLayer(this, kind, name, target, inGroup);
    CallTrace trace("LayerManager::CreateLayerHeader::PressSave(LayerTypeVector)");
    String folder;
    if (!map || !map->GetProjectFolder(&folder) || FileExists(folder.GetText()) == 0)
        folder = SettingsData::CopyText(SettingsData::Get().app.workDir);
    if (!folder.IsEmpty() && folder.GetText()[folder.GetLength() - 1] != '/')
        folder.AppendChar('/');
    const LayerTypeInfo* row = GetLayerTypeInfo(inputs.Format().GetInt());
    if (!row || !row->extensions)
        return false;
    String path(folder);
    path.Append(name.GetText());
    path.Append(row->extensions);
    if (FileExists(path.GetText()) != 0) {
        if (map && map->FindLayerSource(path.GetText())) {
            LogMessage(LogWarning, Translation::Lookup("File is in use!"), path.GetText());
            return false;
        }
        auto* confirm = new CreateLayerConfirm(manager, path);
        confirm->Build("Owerwrite?", "File already exists!", 0, 9, 18);
        Panel* host = manager.Host();
        Control* top = host ? host->GetRoot() : nullptr;
        auto* rootPanel = dynamic_cast<Panel*>(top);
        if (!rootPanel) {
            delete confirm;
            return false;
        }
        return rootPanel->Open(confirm, 0x80, 5, 2, 0, 0);
    }
    manager.AddLayer(path.GetText(), true);
    manager.BuildLayerList(inGroup, false);
    LayerManager::SaveCurrentProject();
    return Destroy(true, true);
}
