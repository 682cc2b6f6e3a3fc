#include "layers/Layer.h"

#include "foundation/AppGlobals.h"

namespace {

// Parent chains are built by the groups; a chain this long can only be a loop.
constexpr int kMaxTreeDepth = 4096;

int CompareBy(int32_t keyA, int32_t keyB, const Layer* a, const Layer* b)
{
    if (a->listPosition == -1 || b->listPosition == -1)
        return 0;
    if (keyA != keyB)
        return keyA < keyB ? -1 : 1;
    if (a->listPosition != b->listPosition)
        return a->listPosition < b->listPosition ? -1 : 1;
    return 0;
}

} // namespace

Layer::Layer()
{
    String guid;
    NewGuid(guid);
    ID.DefineText(ValueString, guid.GetText(), "ID", "Layer ID", "GUID of the layer", &Visible);
    Visible.DefineInt(ValueBool, 1, "Visible", "Visibility", "Display layer", &Name);
    Name.DefineText(ValueString, "Layer1", "Name", "Layer name", "Unique name of the layer", &Info);
    Info.DefineInt(ValueBool, 1, "Info", "Information", "Enables information query", &Edit);
    Edit.DefineInt(ValueBool, 0, "Edit", "Editable", "Enables layer editing", &SnapSwitch);
    SnapSwitch.DefineInt(ValueBool, 0, "Snap", "Snapping", "Enables snapping", &Export);
    Export.DefineInt(ValueBool, 1, "Export", "Export", "Allow layer export", &Platform);
    Platform.DefineInt(ValueEnumByValue, 0, "Platform", "Platform", "Allowed platform", &ExportGridEpsg);
    ExportGridEpsg.DefineInt(ValueInt, 0, "ExportGridEpsg", "Export target EPSG:",
        "EPSG number of default grid when exporting the layer", &ScaleMin);
    ScaleMin.DefineReal(ValueReal, 0, "ScaleMin", "Scale Minimum 1:", "Display scale minimum", &ScaleMax);
    ScaleMax.DefineReal(ValueReal, 0, "ScaleMax", "Scale Maximum 1:", "Display scale maximum", &LastRefreshTime);
    LastRefreshTime.DefineReal(ValueTime, 0, "LastRefreshTime", "Last refresh time", "Cloud's last refresh time",
        &RemoteFolderLink);
    RemoteFolderLink.DefineText(ValueString, "", "RemoteFolderLink", "Remote folder link",
        "Link to the remote storage folder", &CopyRight);
    RemoteFolderLink.textLimit = 512;
    CopyRight.DefineText(ValueString, "", "CopyRight", "Copyright information", "Layer's copyright information",
        &Locked);
    Locked.DefineInt(ValueBool, 0, "Locked", "Locked", "Layer is locked", nullptr);

    Platform.AddEnumItem(0, "Both", "Use on both platform", 0, nullptr);
    Platform.AddEnumItem(1, "Desktop only", "Use only on desktop", 0, nullptr);
    Platform.AddEnumItem(2, "Mobile only", "Use only on mobile", 0, nullptr);
}

Layer::~Layer() = default;

Property* Layer::GetProperties()
{
    return &ID;
}

bool Layer::SetProperty(const char* name, const char* text)
{
    if (!name)
        return false;
    for (Property* p = GetProperties(); p; p = p->next) {
        if (p->name == name) {
            p->SetText(text);
            return true;
        }
    }
    return false;
}

int Layer::Draw(Canvas*)
{
    return 0;
}

int Layer::DrawLegend(Canvas*, int, int*, int, int, int)
{
    return 0;
}

bool Layer::CalcBound(double)
{
    return false;
}

bool Layer::Classify()
{
    return false;
}

double* Layer::GetBound()
{
    if (bound[0] == 0 && bound[1] == 0 && bound[2] == 0 && bound[3] == 0)
        CalcBound(0);
    return bound;
}

bool Layer::GetInfo(Geometry*, Array<InfoHit>*, double, int, bool)
{
    return false;
}

void Layer::AskInfo(Geometry*, std::vector<InfoAsk>*)
{
}

bool Layer::Find(const char*, Array<InfoHit>*, int)
{
    return false;
}

bool Layer::Select(int)
{
    return false;
}

int Layer::Snap(SnapEngine*)
{
    return 0;
}

Grid* Layer::GetGrid()
{
    return parent ? parent->GetGrid() : nullptr;
}

bool Layer::GetProjectPath(String* out)
{
    return parent ? parent->GetProjectPath(out) : false;
}

const char* Layer::GetMapId()
{
    return parent ? parent->GetMapId() : nullptr;
}

LayerClass* Layer::GetClass(int)
{
    return nullptr;
}

bool Layer::Save(Table*)
{
    return false;
}

bool Layer::PrepareForCloud()
{
    return true;
}

void Layer::GetPointInfoLayers(Array<Layer*>*)
{
}

bool Layer::Reload()
{
    return false;
}

Layer* Layer::FindLayer(const char*)
{
    return nullptr;
}

Layer* Layer::FindLayerByGuid(const char*)
{
    return nullptr;
}

bool Layer::IsVisibleAtScale(double scale) const
{
    if (Visible.GetInt() == 0)
        return false;
    double low = ScaleMin.GetReal();
    double high = ScaleMax.GetReal();
    if (low > 0 && scale < low)
        return false;
    if (high > 0)
        return scale <= high;
    return true;
}

void Layer::UpdatePlatform()
{
    if (!parent) {
        available = true;
        return;
    }
    int decided = 0;
    int depth = 0;
    for (const Layer* p = parent; p && depth < kMaxTreeDepth; p = p->parent, ++depth) {
        int value = p->Platform.GetInt();
        if (value != 0)
            decided = value;
    }
    if (decided != 0) {
        available = decided == 1;
        return;
    }
    int own = Platform.GetInt();
    available = own == 0 || own == 1;
}

int Layer::CompareByType(Layer* const* a, Layer* const* b)
{
    return CompareBy((*a)->type, (*b)->type, *a, *b);
}

int Layer::CompareByGeomType(Layer* const* a, Layer* const* b)
{
    return CompareBy((*a)->geomType, (*b)->geomType, *a, *b);
}
