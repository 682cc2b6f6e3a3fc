// The lumber records of a parcel: the file, the record list, the record
// panel with its tabs, the item panel and the diameter table.
#include "forestry/Forestry.h"

#include "forestry/ForestryPanelKit.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/DateTime.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "gfx/canvas/Canvas.h"
#include "ui/controls/Input.h"
#include "ui/widgets/ContentRows.h"
#include "ui/widgets/SectionWidgets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

std::string Forestry::LumberRecPath(const char* parcelId) const
{
    return std::string(DataRoot().GetText()) + "ForestryData/LumberRec/" + (parcelId ? parcelId : "");
}

bool Forestry::LoadLumberRecTable()
{
    CallTrace trace("Forestry::LoadLumberRecTable");
    lumberRecs.clear();
    if (lumberParcel.IsEmpty())
        return false;
    const std::string path = LumberRecPath(lumberParcel.GetText());
    if (ReadLumberRecFile(path.c_str(), lumberParcel.GetText(), lumberRecs))
        return true;
    // A file that is there but did not read whole is never saved over.
    lumberRecs.clear();
    KeepUnreadForestryFile(path.c_str());
    return false;
}

bool Forestry::SaveLumberRecTable()
{
    CallTrace trace("Forestry::SaveLumberRecTable");
    const std::string folder = std::string(DataRoot().GetText()) + "ForestryData/LumberRec/";
    const bool saved = !lumberParcel.IsEmpty()
        && (FileExists(folder.c_str()) == 2 || CreateFolders(folder.c_str()) >= 0)
        && WriteLumberRecFile(LumberRecPath(lumberParcel.GetText()).c_str(), lumberRecs);
    if (!saved)
        LogMessage(LogError, "Save failed!", nullptr);
    return saved;
}

namespace {

constexpr int kLumberSave = 74;
constexpr int kLumberDelete = 18;

// The record and item rows: icons in n x n squares (n seven tenths of the
// inner height), the name keeping its start where names differ, the volume
// after it its end; letters at most 38 % of the base size and never higher
// than their box.
void DrawLumberRow(Canvas& c, const Content& row, const char* first, const char* second)
{
    c.DrawControlBox(row.width, row.height, int(row.flags), 0);
    const int m = BoxMargin(c);
    const int W = row.width - 2 * m;
    const int H = row.height - 2 * m;
    if (W <= 0 || H <= 0)
        return;
    const int n = H * 7 / 10;
    int left = m;
    int right = m + W;
    if (row.id != 0) {
        c.DrawIcon(m, m, n, n, row.id, SlotContentText, 0);
        left += n;
    }
    if (row.secondIcon != 0 && row.width >= 2 * row.height) {
        c.DrawIcon(m + W - n, m, n, n, row.secondIcon, SlotContentText, 0);
        right -= n;
    }
    const TextStyle style {SlotContentText, AlignMiddleLeft, 38, TextKeepStart, 0};
    const TextStyle volume {SlotContentText, AlignMiddleLeft, 38, TextKeepEnd, 0};
    if (row.width > 2 * row.height) {
        if (right > left && n > 0)
            c.DrawTextInBox(left, m, right - left, n, first, style);
        if (H > n)
            c.DrawTextInBox(m, m + n, W, H - n, second, volume);
    } else if (H > n) {
        c.DrawTextInBox(m, m + n, W, H - n, first, style);
    }
}

void AppendVolume(String& out, double volume)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", 3, volume);
    out.Append(text);
    out.Append(" ");
    out.Append(Translation::Lookup("m3"));
}

// What a 16-bit count of the file can hold; NaN and below give 0.
int ClampCount(int v)
{
    return std::clamp(v, 0, LumberMaxCount);
}

} // namespace

// ---- the record list

bool Forestry::OpenLumberRecList(Panel* host, const char* parcelId)
{
    CallTrace trace("Forestry::OpenLumberRecList");
    if (!host)
        return false;
    SetPropsMode(1);
    currentLumberRecIndex = -1;
    if (lumberListMain)
        lumberListMain->Detach();
    lumberListMain = nullptr;
    lumberRecListPanel = nullptr;
    lumberParcel.Set(parcelId ? parcelId : "");
    auto* panel = new Screen(this);
    panel->SetIdentity(0, "SelectLumberRecPanel", 100);
    panel->vertical = 1;
    LoadLumberRecTable();
    forestry_kit::AddListHeader(panel, "Lumber recording", lumberParcel.GetText());
    lumberListMain = panel;
    if (!RefreshLumberRecList()) {
        lumberListMain = nullptr;
        delete panel;
        return false;
    }
    Panel* bar = panel->AddPanel(new Panel, 0, "RecListToolBarPanel", 1, false, false, false);
    auto* income = new NewLumberRecButton(this);
    bar->AddButton(income, 111, "New income", 50, nullptr, 0, nullptr, 0, 1);
    auto* outgo = new NewLumberRecButton(this);
    bar->AddButton(outgo, 110, "New outgo", 50, nullptr, 0, nullptr, 0, 1);
    if (!host->Open(panel, ControlFlag::Popup, 100, 100, 0, 0)) {
        delete panel;
        return false;
    }
    return true;
}

bool Forestry::RefreshLumberRecList()
{
    CallTrace trace("Forestry::RefreshLumberRecList");
    if (!lumberListMain)
        return false;
    if (!forestry_kit::RenewRows(lumberListMain, lumberRecListPanel, "LumberRecListPanel"))
        return false;
    for (size_t i = 0; i < lumberRecs.size(); ++i) {
        auto* row = new LumberRecContent(this, int(i));
        row->secondIcon = 28;
        lumberRecListPanel->Add(row, 0, nullptr, 1);
    }
    forestry_kit::ShowRows(lumberListMain);
    return true;
}

bool Forestry::LumberRecContent::Draw(Canvas* canvas)
{
    if (!forestry || index < 0 || size_t(index) >= forestry->lumberRecs.size())
        return true;
    const LumberRec& r = forestry->lumberRecs[size_t(index)];
    name.Set(r.name.GetText());
    name.Append(" - ");
    String date;
    date.SetDateTime(r.date, 2, DateOrder(), DateSeparator());
    name.Append(date.GetText());
    String mode;
    forestry->HarvestMode.GetEnumNameByValue(r.harvestMode, mode);
    detailText.Set(Translation::Lookup(mode.GetText()));
    detailText.Append(" - ");
    AppendVolume(detailText, r.SumVolume());
    flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    drewNameAndDetail = 1;
    DrawLumberRow(*canvas, *this, name.GetText(), detailText.GetText());
    return true;
}

bool Forestry::LumberRecContent::Click(int, int)
{
    CallTrace trace("Forestry::LumberRecContent::Click");
    if (!forestry || index < 0 || size_t(index) >= forestry->lumberRecs.size())
        return false;
    Forestry& f = *forestry;
    f.currentLumberRecIndex = index;
    f.currentLumberRec.Assign(f.lumberRecs[size_t(index)]);
    f.currentLumberRec.isNew = false;
    return f.OpenLumberRec(f.lumberListMain);
}

bool Forestry::NewLumberRecButton::Click(int, int)
{
    CallTrace trace("Forestry::NewLumberRecButton::Click");
    if (!forestry || !forestry->lumberListMain)
        return false;
    Forestry& f = *forestry;
    f.currentLumberRec.items.clear();
    f.currentLumberRec.Set(Translation::Lookup("new lumber recording"), f.lumberParcel.GetText(), "", "", 0, 0);
    f.currentLumberRec.isNew = true;
    f.currentLumberRecIndex = -1;
    return f.OpenLumberRec(f.lumberListMain);
}

// ---- the record panel

bool Forestry::OpenLumberRec(Panel* host)
{
    CallTrace trace("Forestry::OpenLumberRec");
    if (!host)
        return false;
    if (lumberRecPanel)
        lumberRecPanel->Detach();
    ForgetLumberRec();
    selectedLumberTab = 0;
    auto* panel = new Screen(this);
    panel->SetIdentity(0, "LumberRecPanel", 100);
    panel->vertical = 1;
    lumberRecPanel = panel;

    const LumberRec& r = currentLumberRec;
    LumberRecId.SetText(r.name.GetText());
    forestry_kit::StoreByKind(HarvestMode, r.harvestMode);
    LoggingCo.SetText(r.loggingCompany.GetText());
    HarvestPerm.SetText(r.harvestPermission.GetText());
    forestry_kit::StoreByKind(HarvestDate, r.date);

    auto* header = new CloseButton;
    panel->AddButton(header, 27, r.parcelId.GetText(), 1, r.name.GetText(), 0, nullptr, 0, 1);
    header->flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);

    struct Tab {
        const char* label;
        int icon;
        int size;
    } tabs[] = {{"Header", 26, 17}, {"Pile", 120, 17}, {"Single", 118, 17}, {"Group", 25, 16}, {"Manual", 32, 16},
        {"All items", 73, 17}};
    Panel* tabButtons = panel->AddPanel(new Panel, 0, "TabButtonPanel", 1, false, false, false);
    for (int i = 0; i < 6; ++i) {
        auto* b = new LumberRecTabButton(this);
        tabButtons->AddButton(b, tabs[i].icon, tabs[i].label, tabs[i].size, nullptr, i, &selectedLumberTab, 1, 1);
    }

    lumberTabPanel = panel->AddPanel(new Panel, 0, "TabPanel", 100, false, false, true);
    Panel* headerPage = lumberTabPanel->AddPanel(new Panel, 0, "HeaderPanel", 100, true, false, false);
    for (Property* p = &LumberRecId; p; p = p->next)
        if (!headerPage->AddInput(new Input, 0, 1, p, true, false))
            break;
    const char* pages[5][2] = {{"ItemsPileTabPanel", "ItemsPilePanel"}, {"ItemsSingleTabPanel", "ItemsSinglePanel"},
        {"ItemsGroupTabPanel", "ItemsGroupPanel"}, {"ItemsManualTabPanel", "ItemsManualPanel"},
        {"ItemsAllTabPanel", "ItemsAllPanel"}};
    for (int tab = 1; tab <= 5; ++tab) {
        Panel* page = lumberTabPanel->AddPanel(new Panel, 0, pages[tab - 1][0], 100, true, false, false);
        RefreshLumberItemList(tab);
        page->AddPanel(lumberItemLists[tab - 1], 0, pages[tab - 1][1], 100, true, false, false);
    }

    Panel* bar = panel->AddPanel(new Panel, 0, "LumberRecPanelToolbar", 1, false, false, false);
    auto* save = new LumberRecSaveDelButton(this);
    bar->AddButton(save, kLumberSave, "Save", 50, "Save changes", 0, nullptr, 0, 1);
    auto* del = new LumberRecSaveDelButton(this);
    bar->AddButton(del, kLumberDelete, "Delete", 50, "Delete recording", 0, nullptr, 0, 1);
    if (!host->Open(panel, ControlFlag::Popup, 100, 100, 0, 0)) {
        ForgetLumberRec();
        delete panel;
        return false;
    }
    return true;
}

bool Forestry::LumberRecTabButton::Click(int x, int y)
{
    Button::Click(x, y);
    if (!forestry || !forestry->lumberTabPanel)
        return false;
    forestry->lumberTabPanel->ScrollToChild(value);
    GetCore().ScheduleRedraw();
    return true;
}

bool Forestry::RefreshLumberItemList(int tab)
{
    CallTrace trace("Forestry::RefreshLumberItemList");
    if (tab < 1 || tab > 5)
        return false;
    Panel*& list = lumberItemLists[tab - 1];
    if (!list) {
        list = new Panel;
        list->vertical = 1;
    } else {
        list->DeleteChildren();
    }
    if (tab <= 4) {
        auto* add = new NewLumberItemContent(this, tab);
        add->detailText.Set("Add new item");
        list->Add(add, 70, "Add new", 1);
    }
    const std::vector<LumberItem>& items = currentLumberRec.items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (tab != 5 && items[i].recordingType != tab)
            continue;
        auto* row = new LumberItemContent(this, int(i));
        row->secondIcon = 28;
        list->Add(row, 0, nullptr, 1);
    }
    if (list->parent)
        list->Layout();
    GetCore().ScheduleRedraw();
    return true;
}

bool Forestry::LumberItemContent::Draw(Canvas* canvas)
{
    if (!forestry || index < 0 || size_t(index) >= forestry->currentLumberRec.items.size())
        return true;
    const LumberItem& item = forestry->currentLumberRec.items[size_t(index)];
    name.Set(item.species.GetText());
    name.Append(" - ");
    name.Append(item.product.GetText());
    detailText.Clear();
    AppendVolume(detailText, item.volume);
    flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    drewNameAndDetail = 1;
    DrawLumberRow(*canvas, *this, name.GetText(), detailText.GetText());
    return true;
}

bool Forestry::LumberRecSaveDelButton::Click(int, int)
{
    CallTrace trace("Forestry::LumberRecSaveDelButton::Click");
    if (!forestry)
        return false;
    Forestry& f = *forestry;
    LumberRec& cur = f.currentLumberRec;
    const int index = f.currentLumberRecIndex;
    const bool inList = !cur.isNew && index >= 0 && size_t(index) < f.lumberRecs.size();
    if (id == kLumberSave) {
        const int mode = f.HarvestMode.GetInt();
        const String recName = forestry_kit::PropText(f.LumberRecId);
        const String permission = forestry_kit::PropText(f.HarvestPerm);
        const char* co = f.LoggingCo.GetText();
        cur.Set(recName.GetText(), f.lumberParcel.GetText(), co ? co : "", permission.GetText(), mode,
            forestry_kit::PropNumber(f.HarvestDate));
        const std::vector<LumberRec> before = f.lumberRecs;
        if (cur.isNew) {
            f.lumberRecs.push_back(cur);
            f.lumberRecs.back().isNew = false;
        } else if (inList) {
            f.lumberRecs[size_t(index)].Assign(cur);
        }
        if (!f.SaveLumberRecTable()) {
            // The record stays in the open panel for another try.
            f.lumberRecs = before;
            return false;
        }
        if (cur.isNew) {
            cur.isNew = false;
            f.currentLumberRecIndex = int(f.lumberRecs.size()) - 1;
        }
    } else if (inList) {
        // Written at once, so that the record does not come back with the
        // next list.
        LumberRec removed = f.lumberRecs[size_t(index)];
        f.lumberRecs.erase(f.lumberRecs.begin() + index);
        if (!f.SaveLumberRecTable()) {
            f.lumberRecs.insert(f.lumberRecs.begin() + index, std::move(removed));
            return false;
        }
        f.currentLumberRecIndex = -1;
    }
    Screen* panel = f.lumberRecPanel;
    f.RefreshLumberRecList();
    if (panel)
        panel->Destroy(true, true);
    return true;
}

// ---- the item panel

bool Forestry::LumberItemContent::Click(int, int)
{
    CallTrace trace("Forestry::LumberItemContent::Click");
    if (!forestry)
        return false;
    Forestry& f = *forestry;
    f.currentLumberItemIndex = index;
    if (index < 0 || size_t(index) >= f.currentLumberRec.items.size())
        return false;
    f.currentLumberItem.CopyValues(f.currentLumberRec.items[size_t(index)]);
    f.currentLumberItem.isNew = false;
    return f.OpenLumberItem(f.lumberRecPanel);
}

bool Forestry::NewLumberItemContent::Click(int, int)
{
    CallTrace trace("Forestry::NewLumberItemContent::Click");
    if (!forestry)
        return false;
    Forestry& f = *forestry;
    const LumberItem fresh;
    const LumberItem* from = &fresh;
    const std::vector<LumberItem>& items = f.currentLumberRec.items;
    for (size_t i = items.size(); i-- > 0;)
        if (items[i].recordingType == recordingType) {
            from = &items[i];
            break;
        }
    LumberItem item;
    item.species = from->species;
    item.product = from->product;
    item.pileNumber = from->pileNumber;
    item.diameterPlace = from->diameterPlace;
    item.diameter = from->diameter;
    item.length = from->length;
    item.pileLength = from->pileLength;
    item.pileHeight = from->pileHeight;
    item.recordingType = recordingType;
    item.volume = 0;
    item.isNew = true;
    f.currentLumberItem = std::move(item);
    return f.OpenLumberItem(f.lumberRecPanel);
}

void Forestry::LumberItemToProps()
{
    const LumberItem& item = currentLumberItem;
    forestry_kit::StoreByKind(LumberPileNum, item.pileNumber);
    forestry_kit::StoreByKind(LumberRecType, item.recordingType);
    SpeciesEnum.SetText(item.species.GetText());
    Product.SetText(item.product.GetText());
    forestry_kit::StoreByKind(HlProp, item.length);
    forestry_kit::StoreByKind(PileLength, item.pileLength);
    forestry_kit::StoreByKind(PileHeight, item.pileHeight);
    forestry_kit::StoreByKind(DiamType, item.diameterPlace);
    forestry_kit::StoreByKind(DiamProp, item.diameter);
    forestry_kit::StoreByKind(LumberVolume, item.volume);
}

bool Forestry::OpenLumberItem(Panel* host)
{
    CallTrace trace("Forestry::OpenLumberItem");
    if (!host)
        return false;
    if (lumberItemPanel)
        lumberItemPanel->Detach();
    auto* panel = new Screen(this);
    panel->SetIdentity(0, "LumberItemPanel", 100);
    panel->vertical = 1;
    String mode;
    HarvestMode.GetEnumNameByValue(HarvestMode.GetInt(), mode);
    panel->AddButton(new CloseButton, 27, currentLumberRec.parcelId.GetText(), 1, mode.GetText(), 0, nullptr, 0, 1);
    Panel* props = panel->AddPanel(new Panel, 0, "ItemPropsPanel", 100, true, false, false);
    LumberItemToProps();
    const int type = currentLumberItem.recordingType;
    const auto calc = [this]() {
        auto* input = new CalcLumberItemVolumeInput(this);
        return input;
    };
    props->AddInput(new Input, 0, 1, &LumberPileNum, true, false);
    props->AddInput(calc(), 0, 1, &SpeciesEnum, true, false);
    props->AddInput(new Input, 0, 1, &Product, true, false);
    props->AddInput(calc(), 0, 1, &HlProp, true, false);
    if (type == LumberSingle || type == LumberGroupped)
        props->AddInput(calc(), 0, 1, &DiamType, true, false);
    if (type == LumberSingle)
        props->AddInput(calc(), 0, 1, &DiamProp, true, false);
    if (type == LumberPile) {
        props->AddInput(calc(), 0, 1, &PileLength, true, false);
        props->AddInput(calc(), 0, 1, &PileHeight, true, false);
    }
    if (type == LumberGroupped) {
        auto* group = new LumberGroupContent(this);
        group->secondIcon = 28;
        props->Add(group, 25, "Diameter table", 1);
    } else {
        props->AddInput(new Input, 0, 1, &LumberVolume, true, type != LumberManual);
    }
    Panel* bar = panel->AddPanel(new Panel, 0, "ItemPropsPanelToolbar", 1, false, false, false);
    auto* save = new LumberItemSaveDelButton(this);
    if (currentLumberItem.isNew)
        bar->AddButton(save, 70, "Add", 50, "Add new item", 0, nullptr, 0, 1);
    else
        bar->AddButton(save, 9, "Modify", 50, "Modify item", 0, nullptr, 0, 1);
    auto* del = new LumberItemSaveDelButton(this);
    bar->AddButton(del, kLumberDelete, "Delete", 50, "Delete item", 0, nullptr, 0, 1);
    lumberItemPanel = panel;
    if (!host->Open(panel, ControlFlag::Popup, 100, 100, 0, 0)) {
        lumberItemPanel = nullptr;
        delete panel;
        return false;
    }
    return true;
}

bool Forestry::CalcLumberItemVolumeInput::Change()
{
    if (!forestry)
        return false;
    Forestry& f = *forestry;
    const double length = f.HlProp.GetReal();
    const char* species = f.SpeciesEnum.GetText();
    double volume = 0;
    switch (f.LumberRecType.GetInt()) {
    case LumberManual:
        return true;
    case LumberPile:
        volume = f.PileLength.GetReal() * length * f.PileHeight.GetReal() * LumberPileFactor();
        break;
    case LumberGroupped:
        volume = CalcGrouppedVolume(species, f.currentLumberItem.diameterEntries, length, f.DiamType.GetInt());
        break;
    default: {
        const int diameter = f.DiamProp.GetInt();
        if (diameter != 0 && length != 0)
            volume = ::CalcLogVolume(species, diameter, length, f.DiamType.GetInt());
    }
    }
    forestry_kit::StoreByKind(f.LumberVolume, volume);
    GetCore().ScheduleRedraw();
    return true;
}

bool Forestry::LumberItemSaveDelButton::Click(int, int)
{
    CallTrace trace("Forestry::LumberItemSaveDelButton::Click");
    if (!forestry)
        return false;
    Forestry& f = *forestry;
    LumberItem& item = f.currentLumberItem;
    std::vector<LumberItem>& items = f.currentLumberRec.items;
    const int index = f.currentLumberItemIndex;
    const bool inRec = index >= 0 && size_t(index) < items.size();
    bool done = true;
    if (id != kLumberDelete) {
        item.volume = f.LumberVolume.GetReal();
        item.pileHeight = f.PileHeight.GetReal();
        item.pileLength = f.PileLength.GetReal();
        item.length = f.HlProp.GetReal();
        item.diameter = f.DiamProp.GetInt();
        item.recordingType = f.LumberRecType.GetInt();
        item.diameterPlace = f.DiamType.GetInt();
        item.pileNumber = f.LumberPileNum.GetInt();
        const char* product = f.Product.GetText();
        item.product.Set(product ? product : "");
        const char* species = f.SpeciesEnum.GetText();
        item.species.Set(species ? species : "");
        NewGuid(item.id);
        if (item.isNew)
            done = f.currentLumberRec.AddItem(item);
        else if (inRec)
            items[size_t(index)].CopyValues(item);
    } else if (!item.isNew && inRec) {
        items.erase(items.begin() + index);
    }
    Screen* panel = f.lumberItemPanel;
    // Every tab lists from the same record: all of them follow the change.
    for (int tab = 1; tab <= 5; ++tab)
        if (f.lumberItemLists[tab - 1])
            f.RefreshLumberItemList(tab);
    if (panel)
        panel->Destroy(true, true);
    return done;
}

// ---- the diameter table

bool Forestry::LumberGroupContent::Draw(Canvas* canvas)
{
    if (!forestry)
        return true;
    const LumberItem& item = forestry->currentLumberItem;
    long long logs = 0;
    for (const DiameterEntry& e : item.diameterEntries)
        logs += e.count;
    detailText.Clear();
    detailText.Append(std::to_string(logs).c_str());
    detailText.Append(" ");
    detailText.Append(Translation::Lookup("lumbers"));
    detailText.Append(" - ");
    AppendVolume(detailText, item.volume);
    flags &= ~uint32_t(ControlFlag::TranslateText);
    return Content::Draw(canvas);
}

bool Forestry::LumberGroupContent::Click(int, int)
{
    CallTrace trace("Forestry::LumberGroupContent::Click");
    Panel* host = forestry ? forestry->lumberItemPanel : nullptr;
    if (!host)
        return false;
    Forestry& f = *forestry;
    auto* panel = new Panel;
    panel->SetIdentity(0, "LumberRecGroupPanel", 100);
    panel->vertical = 1;
    String title(Translation::Lookup(f.SpeciesEnum.GetText() ? f.SpeciesEnum.GetText() : ""));
    title.Append(" - ");
    title.Append(Translation::Lookup(f.Product.GetText() ? f.Product.GetText() : ""));
    char length[64];
    std::snprintf(length, sizeof length, " - %.*f ", 2, f.HlProp.GetReal());
    title.Append(length);
    title.Append(Translation::Lookup("m"));
    auto* header = new CloseButton;
    panel->AddButton(header, 27, "Groupped recording", 1, title.GetText(), 0, nullptr, 0, 1);
    header->flags &= ~uint32_t(ControlFlag::TranslateText);
    auto* grid = new LumberDiamGridPanel(forestry);
    if (!grid->BuildGrid()) {
        delete grid;
        delete panel;
        return false;
    }
    grid->LoadCounts();
    panel->AddPanel(grid, 0, "LumberDiamGridPanel", 100, true, false, false);
    Panel* bar = panel->AddPanel(new Panel, 0, "LumberDiamGridPanelToolbar", 1, false, false, false);
    auto* save = new LumberGroupSaveCancelButton(forestry);
    bar->AddButton(save, kLumberSave, "Save", 50, "Save changes", 0, nullptr, 0, 1);
    auto* cancel = new LumberGroupSaveCancelButton(forestry);
    bar->AddButton(cancel, kLumberDelete, "Cancel", 50, "Cancel changes", 0, nullptr, 0, 1);
    if (!host->Open(panel, ControlFlag::Popup, 100, 100, 0, 0)) {
        delete panel;
        return false;
    }
    return true;
}

Forestry::LumberDiamGridPanel::LumberDiamGridPanel(Forestry* owner)
    : Part(owner)
{
    firstValue = 8;
    lastValue = 96;
    step = 2;
}

Content* Forestry::LumberDiamGridPanel::MakeCell(int)
{
    auto* cell = new LumberDiamContent(forestry);
    return cell;
}

void Forestry::LumberDiamGridPanel::ClearCounts()
{
    for (Control* row = firstChild; row; row = row->next) {
        auto* cells = dynamic_cast<Panel*>(row);
        for (Control* c = cells ? cells->firstChild : nullptr; c; c = c->next)
            if (auto* cell = dynamic_cast<LumberDiamContent*>(c))
                cell->SetCount(0);
    }
}

void Forestry::LumberDiamGridPanel::LoadCounts()
{
    if (!forestry)
        return;
    // An entry without a cell (odd or outside the grid) is not shown.
    for (const DiameterEntry& e : forestry->currentLumberItem.diameterEntries) {
        char name[16];
        std::snprintf(name, sizeof name, "%d", e.diameter);
        if (auto* cell = dynamic_cast<LumberDiamContent*>(FindByName(name)))
            cell->SetCount(e.count);
    }
}

void Forestry::LumberDiamGridPanel::SaveCounts()
{
    if (!forestry)
        return;
    Forestry& f = *forestry;
    LumberItem& item = f.currentLumberItem;
    item.diameterEntries.clear();
    for (Control* row = firstChild; row; row = row->next) {
        auto* cells = dynamic_cast<Panel*>(row);
        for (Control* c = cells ? cells->firstChild : nullptr; c; c = c->next) {
            auto* cell = dynamic_cast<LumberDiamContent*>(c);
            if (cell && cell->Count() != 0)
                item.diameterEntries.push_back(
                    { int16_t(std::strtol(cell->name.GetText(), nullptr, 10)), int16_t(cell->Count()) });
        }
    }
    // The species, length and place as they stand in the item panel now:
    // the volume shown is the one Add or Modify stores.
    const char* species = f.SpeciesEnum.GetText();
    item.species.Set(species ? species : "");
    item.length = f.HlProp.GetReal();
    item.diameterPlace = f.DiamType.GetInt();
    item.CalcVolume();
    forestry_kit::StoreByKind(f.LumberVolume, item.volume);
}

bool Forestry::LumberDiamContent::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    c.DrawControlBox(width, height, int(flags), 0);
    const int m = c.boxStyle > 2 ? 2 * BoxMargin(c) : BoxMargin(c);
    const int W = width - 2 * m;
    const int H = height - 2 * m;
    if (W <= 0 || H <= 0)
        return true;
    if (count != 0)
        c.FillRect(m, m, W, H, 0x80CCFF99u);
    const int e = std::min(c.baseSize * 2 / 3, H);
    c.DrawTextInBox(m, m, W, e, name.GetText(), {SlotContentText, AlignTopLeft, 48, TextKeepStart});
    if (H > e)
        c.DrawTextInBox(m, m + e, W, H - e, std::to_string(count).c_str(),
            {SlotContentText, AlignTopLeft, 48, TextKeepEnd});
    return true;
}

bool Forestry::LumberDiamContent::LongClick(int, int)
{
    CallTrace trace("Forestry::LumberDiamContent::LongClick");
    // The cell sits in a row of the grid, the grid in the grouped panel.
    Panel* grid = parent ? dynamic_cast<Panel*>(parent->parent) : nullptr;
    Panel* host = grid ? dynamic_cast<Panel*>(grid->parent) : nullptr;
    if (!forestry || !host)
        return false;
    Forestry& f = *forestry;
    f.CountProp.SetInt(count);
    PopUpPanel* popup = f.MakeCountPopup(name.GetText(), 3);
    auto* ok = new SetCountLengthButton(forestry, name.GetText());
    popup->AddButton(ok, 9, "OK", 1, "Set values", 0, nullptr, 0, 1);
    if (!host->Open(popup, ControlFlag::Popup, 5, 3, 0, 0)) {
        delete popup;
        return false;
    }
    return true;
}

bool Forestry::SetCountLengthButton::Click(int, int)
{
    CallTrace trace("Forestry::SetCountLengthButton::Click");
    if (!forestry)
        return false;
    auto* popup = dynamic_cast<Panel*>(parent);
    Panel* host = popup ? dynamic_cast<Panel*>(popup->parent) : nullptr;
    Control* gridControl = host ? host->FindByName("LumberDiamGridPanel") : nullptr;
    auto* grid = dynamic_cast<GridPanel*>(gridControl);
    // Counts stay within what the file can hold.
    if (grid)
        if (auto* cell = dynamic_cast<LumberDiamContent*>(grid->FindByName(cellName.GetText())))
            cell->SetCount(ClampCount(forestry->CountProp.GetInt()));
    if (popup)
        popup->Destroy(true, true);
    else
        GetCore().ScheduleRedraw();
    return grid != nullptr;
}

bool Forestry::LumberGroupSaveCancelButton::Click(int, int)
{
    CallTrace trace("Forestry::LumberGroupSaveCancelButton::Click");
    Panel* panel = parent ? dynamic_cast<Panel*>(parent->parent) : nullptr;
    if (!panel)
        return false;
    if (id == kLumberSave)
        if (auto* grid = dynamic_cast<LumberDiamGridPanel*>(panel->FindByName("LumberDiamGridPanel")))
            grid->SaveCounts();
    panel->Destroy(true, true);
    return true;
}
