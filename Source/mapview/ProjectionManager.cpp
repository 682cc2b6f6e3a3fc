// The projection parameter editor and the one-line projection view.
#include "mapview/ProjectionManager.h"

#include "coords/GridItem.h"
#include "foundation/CallTrace.h"
#include "foundation/String.h"
#include "ui/widgets/SectionWidgets.h"

namespace {

struct ParamDef {
    const char* name;
    const char* label;
    const char* description;
    int type;
};

// Chain order: the first sixteen are chain 1, the rest chain 2.
const ParamDef Params[ProjectionManager::ParamCount] = {
    {"GridId", "ID", "ID", ValueInt},
    {"EpsgCode", "EPSG", "EPSG code", ValueInt},
    {"EpsgCode2", "EPSG 2", "2. EPSG code", ValueInt},
    {"Region", "Region", "Region name", ValueString},
    {"Country", "Country", "Country name", ValueString},
    {"DatumName", "Datum", "Datum name", ValueString},
    {"Proj4", "Proj4", "Proj4 definition", ValueString},
    {"SemiMajorAxis", "Semi major axis", "Semi major axis", ValueReal},
    {"InvFlattening", "Inverse flattening", "Inverse flattening", ValueReal},
    {"DeltaX", "Delta X", "X offset to WGS84", ValueReal},
    {"DeltaY", "Delta Y", "Y offset to WGS84", ValueReal},
    {"DeltaZ", "Delta Z", "Z offset to WGS84", ValueReal},
    {"RotX", "Rotate X", "X rotate to WGS84", ValueReal},
    {"RotY", "Rotate Y", "Y rotate to WGS84", ValueReal},
    {"RotZ", "Rotate Z", "Z rotate to WGS84", ValueReal},
    {"DatumScale", "Scale", "Scale to WGS84", ValueReal},
    {"GridName", "Grid", "Grid name", ValueString},
    {"Type", "Type", "Projection type", ValueEnumByValue},
    {"Lon0", "Reference longitude", "Reference longitude (la0)", ValueReal},
    {"Lat0", "Reference latitude", "Reference latitude (fi0)", ValueReal},
    {"Lat1", "1st. latitude", "First latitude (fi1)", ValueReal},
    {"Lat2", "2nd. latitude", "Second latitude (fi2)", ValueReal},
    {"GridScale", "Grid scale", "Grid scale", ValueReal},
    {"FalseEasting", "False easting", "False easting", ValueReal},
    {"FalseNorthing", "False northing", "False northing", ValueReal},
    {"UnitScale", "Unit scale", "Horizontal unit scale", ValueReal},
    {"VertScale", "Vertical scale", "Vertical scale", ValueReal},
};

struct TypeItem {
    int value;
    const char* name;
    const char* label; // null: the name
};

const TypeItem TypeItems[ProjectionManager::TypeItemCount] = {
    {0, "<None>", nullptr},
    {100, "Geographic", nullptr},
    {101, "Sinusoid", nullptr},
    {102, "Mollweide", nullptr},
    {103, "Robinson", nullptr},
    {200, "Stereographic", nullptr},
    {201, "Gnomonic", nullptr},
    {202, "Orthographic", nullptr},
    {203, "Perspective", nullptr},
    {300, "Mercator", nullptr},
    {301, "Transverse Mercator", nullptr},
    {302, "Obliqque Mercator", "Oblique Mercator"},
    {303, "Hotine Mercator", nullptr},
    {400, "Lambert Conic", nullptr},
    {401, "Krovak Conic", nullptr},
    {402, "Krovak Conic Rts", nullptr},
    {403, "Krovak Conic RtsCz", nullptr},
    {500, "Hungarian Stereo", nullptr},
    {501, "Hungarian Cylinder", nullptr},
    {502, "Hungarian EOV", nullptr},
    {503, "Hungarian Tresk", nullptr},
    {510, "Swiss", nullptr},
    {511, "Romanian Transdat", nullptr},
    {512, "Ostn02Osgm02", nullptr},
    {513, "Romanina Transdat30", "Romanian Transdat30"},
    {514, "Trans. Merc. Datumshift", "Transverse Mercator Datumshift"},
    {600, "Hungarian EOV", "Hungarian EOV polynomial"},
    {601, "Romamnian Stereographic", "Romanian stereographic polynomial"},
    {602, "UkNatGrid", "UK National Grid polynomial"},
    {603, "RI grid", "Republic Ireland grid polynomial"},
    {604, "NI grid", "North Ireland grid polynomial"},
};

constexpr int TypeParam = 17;
constexpr int IconHeader = 27;

const char* const SystemParams[] = {"GridId", "EpsgCode", "EpsgCode2", "Region", "Country", "DatumName",
    "GridName", "Proj4"};
const char* const SpheroidParams[] = {"SemiMajorAxis", "InvFlattening"};
const char* const ShiftParams[] = {"DeltaX", "DeltaY", "DeltaZ", "RotX", "RotY", "RotZ", "DatumScale"};
const char* const GridParams[] = {"GridName", "Type", "Lon0", "Lat0", "Lat1", "Lat2", "GridScale", "FalseEasting",
    "FalseNorthing", "UnitScale", "VertScale"};

} // namespace

ProjectionManager::ProjectionManager(Grid* grid, const char* name, bool closeOnSelectFlag)
{
    CallTrace trace("ProjectionManager::ProjectionManager");
    DefineParams();
    closeOnSelect = closeOnSelectFlag ? 1 : 0;
    currentTab = TabSystem;
    modified = 0;
    selector = new ProjectionSelector(grid, name, closeOnSelect, false);
    BuildPanel();
}

ProjectionManager::~ProjectionManager()
{
    // The inputs point at the parameters: they go first.
    DeleteChildren();
    selector = nullptr;
    tabPanel = systemPage = datumPage = gridPage = nullptr;
}

void ProjectionManager::DefineParams()
{
    for (int k = 0; k < ParamCount; ++k) {
        const ParamDef& d = Params[k];
        Property* following = k + 1 < ParamCount && k + 1 != FirstChainCount ? &params[k + 1] : nullptr;
        if (d.type == ValueString)
            params[k].DefineText(d.type, "", d.name, d.label, d.description, following);
        else if (d.type == ValueReal)
            params[k].DefineReal(d.type, 0.0, d.name, d.label, d.description, following);
        else
            params[k].DefineInt(d.type, 0, d.name, d.label, d.description, following);
    }
    for (const TypeItem& item : TypeItems)
        params[TypeParam].AddEnumItem(item.value, item.name, item.label ? item.label : item.name, 0, nullptr);
}

Property* ProjectionManager::FindParam(const char* paramName)
{
    for (Property& p : params) {
        if (p.name == paramName)
            return &p;
    }
    return nullptr;
}

void ProjectionManager::TypedSystem(GridItem& rec) const
{
    rec.FromProperties(&params[0]);
    rec.FromProperties(&params[FirstChainCount]);
}

Panel* ProjectionManager::TabPage(Tab tab) const
{
    switch (tab) {
    case TabSelect:
        return selector;
    case TabSystem:
        return systemPage;
    case TabDatum:
        return datumPage;
    case TabGrid:
        return gridPage;
    }
    return nullptr;
}

void ProjectionManager::AddParamInput(Panel* page, const char* paramName)
{
    Property* p = FindParam(paramName);
    if (!p)
        return;
    auto* input = new ParamInput(this);
    page->AddInput(input, 0, 1, p, true, false);
}

void ProjectionManager::SetProjectionProps()
{
    CallTrace trace("ProjectionManager::SetProjectionProps");
    GridItem rec;
    selector->OwnGrid().GetGridItem(rec);
    rec.ToProperties(&params[0]);
    rec.ToProperties(&params[FirstChainCount]);
    Property& type = params[TypeParam];
    type.SetInt(NoIntValue);
    type.SetInt(Grid::TypeFromText(rec.type.GetText()));
}

bool ProjectionManager::BuildPanel()
{
    CallTrace trace("ProjectionManager::BuildPanel");
    SetProjectionProps();
    SetIdentity(0, "ProjManagerPanel", 100);
    vertical = 1;
    flags |= ControlFlag::Vertical;
    noScrolling = 1;
    AddButton(new CloseButton(1, 1, 1), IconHeader, "Projection", 1, "Settings", 0, nullptr, 0, 1);

    Panel* tabs = AddPanel(new Panel, 0, "ProjManagerTabButtonPanel", 1, false, false, true);
    const struct {
        const char* label;
        int icon;
    } tabDefs[] = {{"Select", 41}, {"System", 12}, {"Datum", 76}, {"Grid", 25}};
    for (int k = 0; k < 4; ++k) {
        auto* button = new ProjManagerTabButton(this);
        tabs->AddButton(button, tabDefs[k].icon, tabDefs[k].label, 25, "", k, &currentTab, 1, 1);
    }

    tabPanel = AddPanel(new Panel, 0, "ProjManagerTabPanel", 100, true, false, true);
    tabPanel->flags |= ControlFlag::Vertical;
    tabPanel->AddPanel(selector, 0, "ProjManagerSelectPanel", 100, true, false, false);
    systemPage = tabPanel->AddPanel(new Panel, 0, "ProjManagerNamePanel", 100, true, false, false);
    datumPage = tabPanel->AddPanel(new Panel, 0, "ProjManagerDatumPanel", 100, true, false, false);
    gridPage = tabPanel->AddPanel(new Panel, 0, "ProjManagerGridPanel", 100, true, false, false);
    for (Panel* page : {static_cast<Panel*>(selector), systemPage, datumPage, gridPage})
        page->flags |= ControlFlag::Vertical;

    for (const char* n : SystemParams)
        AddParamInput(systemPage, n);
    AddParamInput(datumPage, "DatumName");
    datumPage->AddButton(new SeparatorButton, 0, "Spheroid", 1, "", 0, nullptr, 0, 1);
    for (const char* n : SpheroidParams)
        AddParamInput(datumPage, n);
    datumPage->AddButton(new SeparatorButton, 0, "To WGS84", 1, "", 0, nullptr, 0, 1);
    for (const char* n : ShiftParams)
        AddParamInput(datumPage, n);
    for (const char* n : GridParams)
        AddParamInput(gridPage, n);

    tabPanel->ScrollToChild(currentTab);
    Layout();
    return true;
}

bool ProjectionManager::ShowTab(int tab)
{
    if (tab < TabSelect || tab > TabGrid)
        return false;
    currentTab = tab;
    tabPanel->ScrollToChild(tab);
    tabPanel->Layout();
    return true;
}

bool ProjectionManager::Change()
{
    CallTrace trace("ProjectionManager::Change");
    // The chosen system replaces whatever was typed, so that a derived
    // editor's Close never writes stale values over it.
    SetProjectionProps();
    modified = 0;
    if (closeOnSelect) {
        if (!parent)
            return false;
        return Destroy(false, true);
    }
    return ShowTab(TabSystem);
}

bool ProjectionManager::ProjManagerTabButton::Click(int, int)
{
    // Switching tabs keeps what the user typed on the other pages.
    return editor ? editor->ShowTab(value) : false;
}

ProjectionManager::ParamInput::~ParamInput() = default;

void ProjectionManager::ParamInput::RememberShownText()
{
    clickedText = String();
    if (property) {
        const char* text = property->GetText();
        if (text)
            clickedText.Set(text);
    }
}

bool ProjectionManager::ParamInput::Click(int x, int y)
{
    RememberShownText();
    return Input::Click(x, y);
}

bool ProjectionManager::ParamInput::Change()
{
    if (!editor || !property)
        return true;
    const char* now = property->GetText();
    bool before = !clickedText.IsAbsent();
    if (!now || !before) {
        if (!now != !before)
            editor->MarkEdited();
    } else if (!(clickedText == now)) {
        editor->MarkEdited();
    }
    return true;
}

ProjectionContent::ProjectionContent(Grid* shownGrid, Panel* hostPanel) : grid(shownGrid), host(hostPanel) {}

ProjectionContent::~ProjectionContent() = default;

void ProjectionContent::Refresh()
{
    if (!grid)
        return;
    gridId = grid->gridId;
    epsgCode = grid->epsgCode;
    epsgCode2 = grid->epsgCode2;
    region = grid->region;
    country = grid->country;
    gridName = grid->gridName;
    datumName = grid->datumName;
    proj4 = grid->proj4;
    name.Set(gridName.GetText());
    detailText.Set(datumName.GetText());
    detailText.Append(" - ");
    detailText.Append(country.GetText());
}

bool ProjectionContent::Draw(Canvas* canvas)
{
    Refresh();
    return Content::Draw(canvas);
}

bool ProjectionContent::Click(int, int)
{
    CallTrace trace("ProjectionContent::Click");
    if (!host)
        return false;
    return OpenProjectionSelector(*host, grid, gridName.GetText());
}

bool OpenProjectionSelector(Panel& host, Grid* grid, const char* name)
{
    auto* selector = new ProjectionSelector(grid, name, true, true);
    if (!host.Open(selector, 0, 0, 0, 0, 0)) {
        delete selector;
        return false;
    }
    return true;
}

bool OpenProjectionManager(Panel& host, Grid* grid, const char* name, bool closeOnSelect)
{
    auto* editor = new ProjectionManager(grid, name, closeOnSelect);
    if (!host.Open(editor, 0, 0, 0, 0, 0)) {
        delete editor;
        return false;
    }
    return true;
}
