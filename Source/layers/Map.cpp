#include "layers/Map.h"

#include "coords/GridItem.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/FileOps.h"
#include "foundation/MainThread.h"
#include "foundation/Paths.h"
#include "layers/LayerCloud.h"
#include "layers/LayerVector.h"
#include "settings/SettingsData.h"
#include "gfx/canvas/Canvas.h"

std::atomic<bool>& CloudProjectOpen()
{
    static std::atomic<bool> value {false};
    return value;
}

std::atomic<bool>& MapDrawing()
{
    static std::atomic<bool> value {false};
    return value;
}

String& CurrentProjectPath()
{
    // The settings file carries the open project between runs.
    return SettingsData::Get().CurrentProjectPath;
}

Map::Map()
{
    ID.label.Set("Map ID");
    ID.description.Set("GUID of the map");
    ID.next = &Name;
    Name.DefineText(ValueString, "MapName", "Name", "Name", "Map name", &Source);
    Source.DefineText(ValueFolderPath, "MapSource", "Source", "Source", "Map source", &GeomDec);
    GeomDec.DefineInt(ValueInt, 3, "GeomDec", "Geometry decimals", "Number of decimals for coordinates", &Scale);
    GeomDec.minimum = 0.0;
    GeomDec.maximum = 12.0;
    GeomDec.step = 1.0;
    Scale.DefineReal(ValueReal, 1.0, "Scale", "Scale", "Current scale of the map 1:N", &East);
    East.DefineReal(ValueReal, 1.0, "East", "East", "Easting coordinate of the center", &North);
    North.DefineReal(ValueReal, 1.0, "North", "North", "Northing coordinate of the center", &Scalebar);
    Scalebar.DefineInt(ValueBool, 1, "Scalebar", "Scalebar", "Display the scalebar", &GridSwitch);
    GridSwitch.DefineInt(ValueBool, 1, "Grid", "Grid", "Display the map grid", &CdtFile);
    CdtFile.DefineText(ValueFolderPath, "", "CdtFile", "Code dictionary file", "Code dictionary file", &BackColor);
    BackColor.DefineInt(ValueColor, 1, "BackColor", "BackColor", "Change the map background color", &LastRefreshTime);
    LastRefreshTime.next = &OwnerUser;
    OwnerUser.DefineText(ValueString, "", "OwnerUser", "Owner user", "Owner user in the Cloud", &Parlagfu);
    Parlagfu.DefineText(ValueString, "", "Parlagfu", "Parlagfu", "Parlagfu", &LogoUrl);
    LogoUrl.DefineText(ValueString, "", "LogoUrl", "Logo", "Logo Url", nullptr);
}

Map::~Map()
{
    // The children go first: their destructors may still ask the map.
    LayerGroup::Erase();
}

void Map::Erase(const char* name)
{
    LayerGroup::Erase();
    String guid;
    NewGuid(guid);
    ID.SetText(guid.GetText());
    Name.SetText(name ? name : "");
    LastRefreshTime.SetReal(0);
    OwnerUser.SetText("");
}

int Map::Draw(Canvas* canvas)
{
    if (!IsMainThread()) {
        GetCore().ScheduleRedraw();
        return 0;
    }
    MapDrawing() = true;
    int sum = 1;
    if (available) {
        sum = 0;
        drawScale = canvas && canvas->GetView() ? canvas->GetView()->scale : 0;
        for (int i = layers.GetCount() - 1; i >= 0; --i) {
            if (layers[i]->IsVisibleAtScale(drawScale))
                sum += layers[i]->Draw(canvas);
        }
    }
    MapDrawing() = false;
    return sum;
}

Grid* Map::GetGrid()
{
    return &projection.grid;
}

bool Map::GetProjectPath(String* out)
{
    const String& path = CurrentProjectPath();
    if (!out || FileExists(path.GetText()) != 1)
        return false;
    *out = path;
    return true;
}

const char* Map::GetMapId()
{
    return ID.GetText();
}

bool Map::ReadBlock(File*, String*, int)
{
    return false;
}

bool Map::SaveProject(File*, int, int)
{
    return false;
}

bool Map::PrepareForCloud()
{
    OwnerUser.SetText("");
    UploadedLayerIds().Clear();
    return LayerGroup::PrepareForCloud();
}

bool Map::GetProjectFolder(String* out)
{
    const String& path = CurrentProjectPath();
    if (!out || path.IsEmpty())
        return false;
    GetFolderOfPath(path.GetText(), *out);
    return true;
}

bool Map::SetProjectPath(const char* path)
{
    if (!path || FileExists(path) != 1)
        return false;
    CurrentProjectPath().Set(path);
    return true;
}

bool Map::CheckCloudUploadPath(String* out)
{
    String folder;
    GetProjectFolder(&folder);
    Array<Layer*> list;
    EnumLayers(&list, TypeLayerVector, 0, false);
    for (Layer* layer : list) {
        auto* vector = dynamic_cast<LayerVector*>(layer);
        if (!vector || vector->Edit.GetInt() == 0 || vector->type == TypeVectorWFS)
            continue;
        const char* source = vector->Source.GetText();
        String text(source ? source : "");
        if (folder.IsEmpty() || text.IsEmpty() || text.FindNoCase(folder.GetText()) < 0) {
            if (out)
                *out = text;
            return false;
        }
    }
    return true;
}

bool LayerGroup::CountCloudChanges()
{
    CallTrace trace("LayerGroup::CountCloudChanges");
    changedLayers = 0;
    changedRecords = 0;
    if (LastRefreshTime.GetReal() == 0)
        return false;
    Array<Layer*> list;
    EnumLayers(&list);
    for (Layer* layer : list) {
        auto* vector = dynamic_cast<LayerVector*>(layer);
        if (!vector)
            continue;
        Table& table = vector->table;
        Record record;
        table.Populate(record);
        int action = table.FindField("RVACTION");
        if (action < 0)
            continue;
        int counted = 0;
        for (int i = 0; i < table.GetRecordCount(); ++i) {
            if (!table.GetRecord(i, record, true, nullptr) || (table.slots[i].flags & RecordDeleted))
                continue;
            const char* text = record.GetText(action);
            String value(text ? text : "");
            if (value == "I" || value == "U" || value == "D")
                ++counted;
        }
        changedRecords += counted;
        if (counted > 0)
            ++changedLayers;
    }
    return true;
}

void Map::SetEditLayers()
{
    auto choose = [this](LayerVector* current, void (*set)(LayerVector*), bool pointsOnly) {
        if (current)
            return;
        Array<Layer*> candidates;
        Array<Layer*> vectors;
        EnumLayers(&vectors, TypeLayerVector, 0, false);
        for (Layer* layer : vectors) {
            if (!layer->refused && (!pointsOnly || layer->geomType == 1 || layer->geomType == kLayerGeomMulti))
                candidates.Add(layer);
        }
        EnumLayers(&candidates, TypeLayerTable, 0, false);
        if (candidates.GetCount() == 1 && candidates[0]->Edit.GetInt() != 0)
            set(dynamic_cast<LayerVector*>(candidates[0]));
    };
    choose(EditLayers().surveyLayer, SetSurveyLayer, false);
    choose(EditLayers().drawLayer, SetDrawLayer, false);
    choose(EditLayers().cogoLayer, SetCogoLayer, true);
    choose(EditLayers().gisLayer, SetGisLayer, false);
}

bool Map::SetImportProjection()
{
    CallTrace trace("Map::SetImportProjection");
    constexpr int kImportGridId = 3816;
    GridItem item;
    if (!Grid::FindById(kImportGridId, item))
        return false;
    bool set = projection.grid.SetGridItem(item);
    if (set) {
        for (double& b : bound)
            b = 0;
    }
    SettingsData::AddRecentProjection(kImportGridId);
    return set;
}
