#include "forestry/Forestry.h"

#include "features/Record.h"
#include "features/Table.h"
#include "forestry/Basal.h"
#include "forestry/TreeSpecies.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/DateTime.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "gfx/canvas/Canvas.h"
#include "ui/files/FileSelector.h"
#include "ui/widgets/SectionWidgets.h"

Property Forestry::PileFactor;

double Forestry::StackFactor()
{
    // Before the module defined its properties the default holds.
    if (PileFactor.type == ValueNone)
        return 0.5882;
    return PileFactor.GetReal();
}

Forestry::Forestry(Map* map)
    : mainMap(map)
{
    SetParcelLayer(nullptr);
    DefineProps();
}

Forestry::~Forestry()
{
    // The panels outlive nothing of ours: they only point back.
    if (listPanel)
        listPanel->Detach();
    if (treeVolListMain)
        treeVolListMain->Detach();
    if (treeVolPanel)
        treeVolPanel->Detach();
}

Property& Forestry::Prop(const char* name)
{
    static Property Forestry::*const all[] = { &Forestry::SpeciesEnum, &Forestry::CountProp,
        &Forestry::DiamProp, &Forestry::HlProp, &Forestry::ActTreeVol, &Forestry::NewTreeVolName,
        &Forestry::LumberRecId, &Forestry::HarvestMode, &Forestry::LoggingCo, &Forestry::HarvestPerm,
        &Forestry::HarvestDate, &Forestry::LumberPileNum, &Forestry::LumberRecType, &Forestry::Product,
        &Forestry::DiamType, &Forestry::PileLength, &Forestry::PileHeight, &Forestry::LumberVolume,
        &Forestry::DiamStartProp, &Forestry::DiamEndProp, &Forestry::DiamGroupProp, &Forestry::CostType,
        &Forestry::Operation, &Forestry::Contractor, &Forestry::Staff, &Forestry::Date, &Forestry::Amount,
        &Forestry::Price, &Forestry::OwnersHeader };
    for (Property Forestry::*p : all) {
        if (name && (this->*p).name == name)
            return this->*p;
    }
    if (name && PileFactor.name == name)
        return PileFactor;
    static Property spare;
    return spare;
}

void Forestry::DefineProps()
{
    const double now = GetNowTime();
    SpeciesEnum.DefineText(ValueEnumByName, "KST", "SpeciesEnum", "Select", "Select tree species", nullptr);
    CountProp.DefineInt(ValueInt, 0, "CountProp", "Count", "Count", nullptr);
    DiamProp.DefineInt(ValueInt, 1, "DiamProp", "Diameter (cm)", "Diameter (cm)", nullptr);
    HlProp.DefineReal(ValueReal, 0.0, "HlProp", "Hl", "Hl", nullptr);
    ActTreeVol.DefineText(ValueEnumByName, "", "ActTreeVol", "Actual estimation", "Actual estimation", nullptr);
    NewTreeVolName.DefineText(ValueString, "New TreeVol1", "NewTreeVol", "Name", "New tree volume estimation name",
        nullptr);
    SpeciesEnum.items.Clear();
    SpeciesEnum.FillEnum(TreeSpeciesCodeList().GetText());
    LumberRecId.DefineText(ValueString, "", "LumberRecId", "LumberRecord ID", "LumberRecord ID", &HarvestMode);
    HarvestMode.DefineInt(ValueEnumByValue, 1, "HarvestMode", "Harvest mode", "Harvest mode", &LoggingCo);
    HarvestMode.items.Clear();
    const char* modes[] = {"None", "Thinning1", "Thinning2", "Group selection", "Single selection", "Clear cut"};
    for (int i = 0; i < 6; ++i)
        HarvestMode.AddEnumItem(i, modes[i], modes[i], 0, "");
    LoggingCo.DefineText(ValueString, "", "LoggingCo", "Logging company", "Logging company", &HarvestPerm);
    HarvestPerm.DefineText(ValueString, "", "HarvestPerm", "Harvesting permission", "Harvesting permission",
        &HarvestDate);
    HarvestDate.DefineReal(ValueDate, now, "HarvestDate", "Harvesting date", "Harvesting date", nullptr);
    LumberPileNum.DefineInt(ValueInt, 1, "LumberPileNum", "Pile num", "Pile num", nullptr);
    LumberRecType.DefineInt(ValueEnumByValue, 1, "LumberRecType", "Lumber recording type", "Lumber recording type",
        nullptr);
    LumberRecType.items.Clear();
    LumberRecType.AddEnumItem(1, "Pile", "Pile", 0, "");
    LumberRecType.AddEnumItem(2, "Single", "Single", 0, "");
    LumberRecType.AddEnumItem(3, "Groupped", "Groupped", 0, "");
    LumberRecType.AddEnumItem(4, "Manual", "Manual volume", 0, "");
    Product.DefineText(ValueEnumByName, "", "Product", "Product", "Lumber product", nullptr);
    Product.items.Clear();
    Product.FillEnum("Tuzifa;Papirfa;Rostfa;Fagyartmanyfa(kivagas);Furesz ronk;Keselesi ronk;Hamozasi ronk;"
                     "Apritek alapanyag");
    DiamType.DefineInt(ValueEnumByValue, 1, "DiamType", "Diameter place", "Place of diameter measurement", nullptr);
    DiamType.items.Clear();
    DiamType.AddEnumItem(0, "Middle diameter", "Middle diameter", 0, "");
    DiamType.AddEnumItem(1, "Summit diameter", "Summit diameter", 0, "");
    PileLength.DefineReal(ValueReal, 0.0, "PileLength", "Pile length(m)", "Pile length(m)", nullptr);
    PileHeight.DefineReal(ValueReal, 1.7, "PileHeight", "Pile height(m)", "Pile height(m)", nullptr);
    LumberVolume.DefineReal(ValueReal, 0.0, "LumberVolume", "Volume (m3)", "Volume (m3)", nullptr);
    PileFactor.DefineReal(ValueReal, 0.5882, "PileFactor", "Pile factor", "Pile factor", nullptr);
    DiamStartProp.DefineInt(ValueInt, 8, "DiamStartProp", "Start diameter", "Start diameter", nullptr);
    DiamEndProp.DefineInt(ValueInt, 96, "DiamEndProp", "End diameter", "End diameter", nullptr);
    DiamGroupProp.DefineInt(ValueInt, 2, "DiamGroupProp", "Diameter group", "Diameter group", nullptr);
    CostType.DefineText(ValueEnumByName, "", "CostType", "Type of costs", "Type of costs", &Operation);
    Operation.DefineText(ValueEnumByName, "None", "Operation", "Operation", "Operation", &Contractor);
    Contractor.DefineText(ValueString, "", "Contractor", "Contractor", "Contractor", &Staff);
    Staff.DefineText(ValueString, "", "Staff", "Staff", "Staff", &Date);
    Date.DefineReal(ValueDate, now, "Date", "Date", "Date", &Amount);
    Amount.DefineReal(ValueReal, 0.0, "Amount", "Amount", "Amount", &Price);
    Price.DefineReal(ValueReal, 0.0, "Price", "Price", "Price", nullptr);
    OwnersHeader.DefineText(ValueHeader, "", "OwnersHeader", "Owners", "", nullptr);
}

void Forestry::SetPropsMode(int mode)
{
    if (mode != 0 && mode != 1)
        return;
    const bool lumber = mode == 1;
    SpeciesEnum.label.Set(lumber ? "Tree species" : "Select");
    SpeciesEnum.description.Set(lumber ? "Tree species" : "Select tree species");
    SpeciesEnum.multiSelect = !lumber;
    // SetType carries the number over into the new kind.
    if (HlProp.type != ValueNone)
        HlProp.SetType(lumber ? ValueReal : ValueInt);
    else
        HlProp.type = lumber ? ValueReal : ValueInt;
    HlProp.label.Set(lumber ? "Length (m)" : "Height (m)");
    HlProp.description.Set(lumber ? "Lumber/product length (m)" : "Tree height (m)");
}

// ---- the screens

Forestry::Screen::~Screen()
{
    if (forestry)
        forestry->Forget(this);
}

void Forestry::Forget(const Panel* closing)
{
    if (closing == listPanel) {
        listPanel = nullptr;
        parcelView = nullptr;
    } else if (closing == treeVolListMain) {
        treeVolListMain = nullptr;
        treeVolListPanel = nullptr;
    } else if (closing == treeVolPanel) {
        treeVolPanel = nullptr;
        treeVolSpeciesBar = nullptr;
        treeDiamGrid = nullptr;
    } else if (closing == lumberListMain) {
        lumberListMain = nullptr;
        lumberRecListPanel = nullptr;
    } else if (closing == lumberRecPanel) {
        ForgetLumberRec();
    } else if (closing == lumberItemPanel) {
        lumberItemPanel = nullptr;
    } else if (closing == factListMain) {
        factListMain = nullptr;
        factRecListPanel = nullptr;
    } else if (closing == factRecPanel) {
        factRecPanel = nullptr;
    } else if (closing == paymentPanel) {
        paymentPanel = nullptr;
    }
}

void Forestry::ForgetLumberRec()
{
    lumberRecPanel = nullptr;
    lumberTabPanel = nullptr;
    for (Panel*& list : lumberItemLists)
        list = nullptr;
}

// ---- the parcel list

bool Forestry::OpenList(Panel* host)
{
    CallTrace trace("Forestry::OpenList");
    String folder(DataRoot().GetText());
    folder.Append("ForestryData/");
    if (FileExists(folder.GetText()) != 2 && CreateFolders(folder.GetText()) < 0)
        return false;
    if (!host)
        return false;
    auto* panel = new Screen(this);
    panel->SetIdentity(0, "ForestListMainPanel", 100);
    panel->flags |= 0x8080;
    auto* view = new ParcelTableView(this);
    if (EditLayers().parcelLayer)
        view->SetTable(&EditLayers().parcelLayer->table);
    auto* picker = new ForestLayerSelectorButton(this, view);
    picker->Init(mainMap, panel, 3, 3, 0, 1, false);

    panel->AddButton(new CloseButton, 18, "Forest parcels", 1, nullptr, 0, nullptr, 0, 1);
    panel->AddButton(picker, 39, "Forest parcel", 1, "Select forest parcel layer", 0, nullptr, 0, 1);
    panel->Add(view, 0, "ForestList", 100);
    Panel* bar = panel->AddPanel(new Panel, 0, "ForestListToolBarPanel", 1, false, false, false);
    static const struct {
        const char* name;
        int icon;
        int kind;
    } modules[] = {{"Tree", 117, ModuleTree}, {"Lumber", 118, ModuleLumber}, {"Pile", 120, ModulePile},
        {"Basal", 119, ModuleBasal}, {"Fact", 121, ModuleFact}, {"Owners", 45, ModuleOwners},
        {"Report", 26, ModuleReport}};
    for (const auto& m : modules) {
        auto* button = new ModuleButton(this);
        bar->AddButton(button, m.icon, m.name, 1, nullptr, m.kind, nullptr, 0, 0);
    }

    if (mainMap) {
        if (auto* layer = dynamic_cast<LayerVector*>(mainMap->FindLayer("Reszlet.map"))) {
            SetParcelLayer(layer);
            view->SetTable(&layer->table);
        }
    }
    // An earlier list's view goes with its panel; this one takes over.
    if (listPanel)
        listPanel->Detach();
    listPanel = panel;
    parcelView = view;
    if (!host->Open(panel, ControlFlag::Popup, 100, 100, 0, 0)) {
        delete panel;
        return false;
    }
    if (!view->GetTable())
        picker->Click(picker->width / 2, picker->height / 2);
    // The list opens with no parcel chosen: a module button pressed at
    // once asks for one instead of working on whichever row came last.
    view->currentRecord = -1;
    view->ScrollToRow(-1);
    return true;
}

bool Forestry::ParcelTableView::FollowParcelLayer()
{
    LayerVector* layer = EditLayers().parcelLayer;
    if (table && (!layer || table != &layer->table))
        SetTable(nullptr);
    return table != nullptr;
}

bool Forestry::ParcelTableView::Draw(Canvas* canvas)
{
    FollowParcelLayer();
    return TableView::Draw(canvas);
}

bool Forestry::ParcelTableView::Press(int x, int y)
{
    return FollowParcelLayer() && TableView::Press(x, y);
}

bool Forestry::ParcelTableView::Drag(int x, int y, int dx, int dy)
{
    return FollowParcelLayer() && TableView::Drag(x, y, dx, dy);
}

bool Forestry::ParcelTableView::Zoom(int x, int y, double factor, int extra)
{
    return FollowParcelLayer() && TableView::Zoom(x, y, factor, extra);
}

bool Forestry::ParcelTableView::Release(int x, int y)
{
    return FollowParcelLayer() && TableView::Release(x, y);
}

bool Forestry::ParcelTableView::Click(int x, int y)
{
    return FollowParcelLayer() && TableView::Click(x, y);
}

bool Forestry::ParcelTableView::LongClick(int x, int y)
{
    return FollowParcelLayer() && TableView::LongClick(x, y);
}

bool Forestry::ParcelTableView::Key(int code, int virtualKey, int extra)
{
    return FollowParcelLayer() && TableView::Key(code, virtualKey, extra);
}

bool Forestry::ForestLayerSelectorButton::Draw(Canvas* canvas)
{
    // The parcel layer may have gone since the last frame.
    ShowLayer(EditLayers().parcelLayer);
    if (EditLayers().parcelLayer) {
        name.Set(EditLayers().parcelLayer->Name.GetText());
        flags &= ~uint32_t(ControlFlag::TranslateName);
    } else {
        name.Set("Sel. layer");
        flags |= ControlFlag::TranslateName;
    }
    return LayerSelectorButton::Draw(canvas);
}

bool Forestry::ForestLayerSelectorButton::Change()
{
    auto* layer = dynamic_cast<LayerVector*>(CurrentLayer());
    if (!layer) {
        ShowLayer(EditLayers().parcelLayer);
        return false;
    }
    SetParcelLayer(layer);
    if (!view || !view->SetTable(&layer->table))
        return false;
    view->currentRecord = -1;
    view->ScrollToRow(-1);
    return true;
}

bool Forestry::GetSelectedParcel(Record& out)
{
    LayerVector* layer = EditLayers().parcelLayer;
    if (!parcelView || !parcelView->FollowParcelLayer() || !layer) {
        LogMessage(LogWarning, "Please select a layer!", nullptr);
        return false;
    }
    layer->table.Populate(out);
    const int row = parcelView->currentRecord;
    if (row < 0 || !layer->table.GetRecord(row, out, false, nullptr)) {
        LogMessage(LogWarning, "Please select a parcel!", nullptr);
        return false;
    }
    return true;
}

bool Forestry::GetParcelId(String& out)
{
    Record record;
    if (!GetSelectedParcel(record))
        return false;
    const char* text = record.GetText(1);
    out.Set(text ? text : "");
    return true;
}

bool Forestry::GetParcelFileId(String& out)
{
    String id;
    if (!GetParcelId(id))
        return false;
    // The identifier names the parcel's files: one path component of a
    // length every file system takes.
    if (!IsSafeFileName(id.GetText()) || id.GetLength() > 200) {
        LogMessage(LogWarning, "Invalid parcel identifier!", nullptr);
        return false;
    }
    out = id;
    return true;
}

bool Forestry::ModuleButton::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    c.DrawControlBox(width, height, int(flags), 0);
    const int m = BoxMargin(c);
    const int inset = c.boxStyle > 2 ? 2 * m : m;
    const int W = width - 2 * inset;
    const int iconHeight = c.baseSize * 7 / 10;
    if (W <= 0)
        return true;
    if (id)
        c.DrawIcon(inset, inset, W, iconHeight, id, SlotButtonText, 0);
    const int top = inset + iconHeight;
    const int H = height - inset - top;
    const char* shown = ShownText(name, flags & ControlFlag::TranslateName);
    bool visible = false;
    for (const char* p = shown; p && *p && !visible; ++p)
        visible = static_cast<unsigned char>(*p) > ' ';
    if (visible && H > 0)
        c.DrawTextInBox(inset, top, W, H, shown, TextStyle {SlotButtonText, AlignTopCentre, 38, TextWrap, 0});
    return true;
}

bool Forestry::ModuleButton::Click(int, int)
{
    CallTrace trace("Forestry::ModuleButton::Click");
    String id;
    if (!forestry || !forestry->GetParcelFileId(id))
        return false;
    Panel* host = parent ? dynamic_cast<Panel*>(parent->parent) : nullptr;
    switch (value) {
    case ModuleTree:
        return forestry->OpenTreeVolList(host, id.GetText());
    case ModuleLumber:
        return forestry->OpenLumberRecList(host, id.GetText());
    case ModuleBasal:
        if (!forestry->basal)
            return ReportNotAvailable("OpenBasalList");
        return forestry->basal->OpenBasalList(host, id.GetText());
    case ModuleFact:
        return forestry->OpenFactRecList(host, id.GetText());
    case ModuleOwners:
        return forestry->OpenOwnerList(host, id.GetText());
    case ModulePile:
        return ReportNotAvailable("Pile");
    default:
        return ReportNotAvailable("Report");
    }
}
