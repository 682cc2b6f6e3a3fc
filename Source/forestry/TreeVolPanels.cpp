// The tree volume estimations of a parcel: the numbering, the file and the
// panels that tally trees by species and diameter class.
#include "forestry/Forestry.h"

#include "features/Record.h"
#include "forestry/ForestryPanelKit.h"
#include "forestry/TreeSpecies.h"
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

namespace {

constexpr int kIconSave = 74;
constexpr int kIconDelete = 18;

// A cell's label as a decimal integer: blanks, an optional sign, digits.
int DiameterOfLabel(const String& label)
{
    return int(std::strtol(label.GetText(), nullptr, 10));
}

// What the file can hold: counts and heights are 16-bit numbers.
int ClampToFile(long long v)
{
    return int(std::clamp<long long>(v, 0, TreeVolMaxCount));
}

Panel* OwnPanel(Control* c)
{
    return c ? dynamic_cast<Panel*>(c->parent) : nullptr;
}

} // namespace

std::string Forestry::TreeVolPath(const char* parcelId) const
{
    return std::string(DataRoot().GetText()) + "ForestryData/TreeVol/" + (parcelId ? parcelId : "");
}

bool Forestry::NewTreeVol()
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double seconds = 0;
    SplitTime(GetNowTime(), year, month, day, hour, minute, seconds);
    if (treeVols.size() >= size_t(TreeVolMaxCount))
        return false;
    TreeVol v;
    v.year = year;
    v.serial = NextTreeVolSerial(treeVols, year);
    v.parcelId = treeVolParcel;
    treeVols.push_back(std::move(v));
    return true;
}

bool Forestry::LoadTreeVolTable()
{
    CallTrace trace("Forestry::LoadTreeVolTable");
    treeVols.clear();
    if (treeVolParcel.IsEmpty())
        return false;
    const std::string path = TreeVolPath(treeVolParcel.GetText());
    if (ReadTreeVolFile(path.c_str(), treeVolParcel.GetText(), treeVols))
        return true;
    // A file that is there but did not read whole is never saved over.
    treeVols.clear();
    KeepUnreadForestryFile(path.c_str());
    return false;
}

bool Forestry::SaveTreeVolTable()
{
    CallTrace trace("Forestry::SaveTreeVolTable");
    const std::string folder = std::string(DataRoot().GetText()) + "ForestryData/TreeVol/";
    const bool saved = !treeVolParcel.IsEmpty() && (FileExists(folder.c_str()) == 2 || CreateFolders(folder.c_str()) >= 0)
        && WriteTreeVolFile(TreeVolPath(treeVolParcel.GetText()).c_str(), treeVols);
    if (!saved)
        LogMessage(LogError, "Save failed!", nullptr);
    return saved;
}

String Forestry::CurrentSpecies() const
{
    String name;
    SpeciesEnum.GetEnumNameByValue(speciesSelection, name);
    return name;
}

// ---- the estimation list

bool Forestry::OpenTreeVolList(Panel* host, const char* parcelId)
{
    CallTrace trace("Forestry::OpenTreeVolList");
    if (!host)
        return false;
    SetPropsMode(0);
    currentTreeVolIndex = -1;
    if (treeVolListMain)
        treeVolListMain->Detach();
    treeVolListMain = nullptr;
    treeVolListPanel = nullptr;
    treeVolParcel.Set(parcelId ? parcelId : "");
    LoadTreeVolTable();
    bool openAtOnce = treeVols.size() == 1;
    if (treeVols.empty())
        openAtOnce = NewTreeVol();
    if (!ShowTreeVolList(host))
        return false;
    if (openAtOnce && treeVolListPanel && treeVolListPanel->firstChild)
        treeVolListPanel->firstChild->Click(1, 1);
    return true;
}

bool Forestry::ShowTreeVolList(Panel* host)
{
    if (!host)
        return false;
    if (treeVolListMain)
        treeVolListMain->Detach();
    treeVolListMain = nullptr;
    treeVolListPanel = nullptr;
    auto* panel = new Screen(this);
    panel->SetIdentity(0, "SelectTreeVolPanel", 100);
    panel->vertical = 1;
    forestry_kit::AddListHeader(panel, "Tree volume estimations", treeVolParcel.GetText());
    treeVolListMain = panel;
    if (!RefreshTreeVolList()) {
        treeVolListMain = nullptr;
        delete panel;
        return false;
    }
    Panel* bar = panel->AddPanel(new Panel, 0, "TreeVolListToolBarPanel", 1, false, false, false);
    auto* add = new NewTreeVolButton(this);
    bar->AddButton(add, 69, "New estimation", 100, nullptr, 0, nullptr, 0, 1);
    if (!host->Open(panel, ControlFlag::Popup, 100, 100, 0, 0)) {
        delete panel;
        return false;
    }
    return true;
}

bool Forestry::RefreshTreeVolList()
{
    CallTrace trace("Forestry::RefreshTreeVolList");
    if (!treeVolListMain)
        return false;
    if (!forestry_kit::RenewRows(treeVolListMain, treeVolListPanel, "TreeVolListPanel"))
        return false;
    for (size_t i = 0; i < treeVols.size(); ++i) {
        treeVols[i].volume = ::SumTreeVolume(treeVols[i], nullptr);
        auto* row = new TreeVolContent(this, int(i));
        row->secondIcon = 28;
        treeVolListPanel->Add(row, 0, nullptr, 1);
    }
    forestry_kit::ShowRows(treeVolListMain);
    return true;
}

bool Forestry::TreeVolContent::Draw(Canvas* canvas)
{
    if (forestry && index >= 0 && size_t(index) < forestry->treeVols.size()) {
        const TreeVol& v = forestry->treeVols[size_t(index)];
        name.Set(v.Name().c_str());
        detailText.Clear();
        detailText.AppendReal(v.volume, 2, true);
        detailText.Append(" ");
        detailText.Append(Translation::Lookup("m3"));
        flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);
    }
    return Content::Draw(canvas);
}

bool Forestry::TreeVolContent::Click(int, int)
{
    CallTrace trace("Forestry::TreeVolContent::Click");
    if (!forestry || index < 0 || size_t(index) >= forestry->treeVols.size())
        return false;
    Forestry& f = *forestry;
    f.currentTreeVolIndex = index;
    f.currentTreeVol = f.treeVols[size_t(index)];
    std::string title = std::string(f.currentTreeVol.parcelId.GetText()) + " - " + f.currentTreeVol.Name();
    return f.OpenTreeVol(f.treeVolListMain, title.c_str());
}

bool Forestry::NewTreeVolButton::Click(int, int)
{
    if (!forestry || !forestry->NewTreeVol() || !forestry->RefreshTreeVolList())
        return false;
    Control* last = forestry->treeVolListPanel ? forestry->treeVolListPanel->lastChild : nullptr;
    return last && last->Click(1, 1);
}

// ---- the estimation panel

bool Forestry::OpenTreeVol(Panel* host, const char* title)
{
    CallTrace trace("Forestry::OpenTreeVol");
    if (!host)
        return false;
    if (treeVolPanel)
        treeVolPanel->Detach();
    auto* panel = new Screen(this);
    panel->SetIdentity(0, "TreeVolPanel", 100);
    panel->vertical = 1;
    auto* header = new CloseButton;
    panel->AddButton(header, 27, "Tree volume estimation", 1, title, 0, nullptr, 0, 1);
    header->flags &= ~uint32_t(ControlFlag::TranslateText);
    auto* bar = new TreeVolSpeciesPanel(this);
    bar->addIcon = 117;
    bar->itemProperty = &SpeciesEnum;
    bar->selectionTarget = &speciesSelection;
    panel->AddPanel(bar, 0, "TreeVolSpeciesPanel", 1, false, false, false);
    auto* grid = new TreeDiamGridPanel(this);
    panel->AddPanel(grid, 0, "DiamGridPanelTreeVol", 100, true, false, false);
    Panel* buttons = panel->AddPanel(new Panel, 0, "TreeVolButtonBarPanel", 1, false, false, false);
    auto* del = new TreeVolSaveDelButton(this);
    buttons->AddButton(del, kIconDelete, "Delete", 1, "Delete", 0, nullptr, 0, 1);
    auto* save = new TreeVolSaveDelButton(this);
    buttons->AddButton(save, kIconSave, "Save", 100, "Save changes", 0, nullptr, 0, 1);
    treeVolPanel = panel;
    treeVolSpeciesBar = bar;
    treeDiamGrid = grid;
    if (!bar->Build() || !host->Open(panel, ControlFlag::Popup, 100, 100, 0, 0)) {
        treeVolPanel = nullptr;
        treeVolSpeciesBar = nullptr;
        treeDiamGrid = nullptr;
        delete panel;
        return false;
    }
    Control* first = bar->itemsPanel ? bar->itemsPanel->firstChild : nullptr;
    if (first)
        first->Click(1, 1);
    else
        grid->LoadCounts();
    return true;
}

void Forestry::TreeVolSpeciesPanel::PrepareItems()
{
    if (!forestry || forestry->currentTreeVol.rows.empty())
        return;
    std::vector<const String*> names;
    for (const TreeVolRow& row : forestry->currentTreeVol.rows)
        names.push_back(&row.species);
    std::stable_sort(names.begin(), names.end(),
        [](const String* a, const String* b) { return CompareTextPtrNoCase(a, b) < 0; });
    String list;
    const String* previous = nullptr;
    for (const String* n : names) {
        if (previous && *previous == *n)
            continue;
        previous = n;
        list.Append(n->GetText());
        list.Append(",");
    }
    forestry->SpeciesEnum.SetText(list.GetText());
}

bool Forestry::TreeVolSpeciesPanel::GetItemDetail(const char* itemName, String& detail)
{
    if (!forestry)
        return false;
    detail.Clear();
    detail.AppendReal(forestry->SumTreeVolume(itemName ? itemName : ""), 3, true);
    detail.Append(" m3");
    return true;
}

bool Forestry::TreeVolSpeciesPanel::ItemChosen(int*)
{
    return forestry && forestry->treeDiamGrid && forestry->treeDiamGrid->LoadCounts();
}

// ---- the diameter grid

Forestry::TreeDiamGridPanel::TreeDiamGridPanel(Forestry* owner)
    : Part(owner)
{
    firstValue = 8;
    lastValue = 96;
    step = 2;
}

Content* Forestry::TreeDiamGridPanel::MakeCell(int)
{
    auto* cell = new TreeDiamContent(forestry);
    return cell;
}

void Forestry::TreeDiamGridPanel::ClearCounts()
{
    for (Control* row = firstChild; row; row = row->next) {
        auto* cells = dynamic_cast<Panel*>(row);
        for (Control* c = cells ? cells->firstChild : nullptr; c; c = c->next)
            if (auto* cell = dynamic_cast<TreeDiamContent*>(c))
                cell->Show(0, 0);
    }
}

bool Forestry::TreeDiamGridPanel::LoadCounts()
{
    CallTrace trace("Forestry::TreeDiamGridPanel::LoadCounts");
    if (!forestry)
        return false;
    if (!firstChild) {
        if (!BuildGrid())
            return false;
    } else {
        ClearCounts();
    }
    const String species = forestry->CurrentSpecies();
    for (const TreeVolRow& row : forestry->currentTreeVol.rows) {
        const bool same = species.IsEmpty() ? row.species.IsEmpty() : row.species == species;
        if (!same)
            continue;
        char name[16];
        std::snprintf(name, sizeof name, "%d", row.diameter);
        if (auto* cell = dynamic_cast<TreeDiamContent*>(FindByName(name))) {
            cell->Show(row.count, row.height);
        }
    }
    if (parent)
        parent->Layout();
    GetCore().ScheduleRedraw();
    return true;
}

bool Forestry::TreeDiamContent::Draw(Canvas* canvas)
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
        c.FillRect(m, m, W, H, treeHeight != 0 ? 0x80CCFF99u : 0x80FFB3B3u);
    const int half = H / 2;
    c.DrawTextInBox(m, m, W, half, name.GetText(), {SlotContentText, AlignTopLeft, 32, TextKeepStart});
    if (count != 0) {
        char text[40];
        if (treeHeight != 0)
            std::snprintf(text, sizeof text, "%d - %d", count, treeHeight);
        else
            std::snprintf(text, sizeof text, "%d", count);
        c.DrawTextInBox(m, m + half, W, H - half, text, {SlotContentText, AlignBottomRight, 32, TextKeepEnd});
    }
    return true;
}

bool Forestry::TreeDiamContent::Click(int, int)
{
    if (!forestry)
        return false;
    TreeVol& vol = forestry->currentTreeVol;
    const String species = forestry->CurrentSpecies();
    const int diameter = DiameterOfLabel(name);
    TreeVolRow* row = vol.FindRow(species.GetText(), diameter);
    if (!row && !vol.AddRow(species.GetText(), diameter, 0, 0))
        return false;
    // A count the file cannot hold stays as it is.
    if (count < TreeVolMaxCount)
        ++count;
    row = vol.FindRow(species.GetText(), diameter);
    row->count = count;
    row->height = treeHeight;
    GetCore().ScheduleRedraw();
    return true;
}

PopUpPanel* Forestry::MakeCountPopup(const char* cellName, int inputSize)
{
    auto* popup = new PopUpPanel;
    popup->SetIdentity(0, "SetCountHeightPanel", 1);
    auto* header = new CloseButton;
    popup->AddButton(header, 18, cellName, 1, "diameter", 0, nullptr, 0, 1);
    header->flags &= ~uint32_t(ControlFlag::TranslateName);
    Panel* countRow = popup->AddPanel(new Panel, 0, "SetCountPanel", 1, false, false, false);
    countRow->AddInput(new Input, 0, inputSize, &CountProp, false, false);
    auto* down = new StepCountContent;
    down->property = &CountProp;
    down->allowZero = 1;
    countRow->Add(down, 4, nullptr, 1);
    auto* up = new StepCountContent;
    up->property = &CountProp;
    countRow->Add(up, 3, nullptr, 1);
    return popup;
}

bool Forestry::TreeDiamContent::LongClick(int, int)
{
    CallTrace trace("Forestry::TreeDiamContent::LongClick");
    Panel* host = forestry ? forestry->treeVolPanel : nullptr;
    if (!host)
        return false;
    Forestry& f = *forestry;
    f.CountProp.SetInt(count);
    f.HlProp.SetInt(treeHeight);
    PopUpPanel* popup = f.MakeCountPopup(name.GetText(), 100);
    popup->AddInput(new Input, 0, 1, &f.HlProp, false, false);
    auto* ok = new SetCountHeightButton(forestry, name.GetText());
    popup->AddButton(ok, 9, "OK", 1, "Set values", 0, nullptr, 0, 1);
    if (!host->Open(popup, ControlFlag::Popup, 5, 4, 0, 0)) {
        delete popup;
        return false;
    }
    return true;
}

bool Forestry::SetCountHeightButton::Click(int, int)
{
    CallTrace trace("Forestry::SetCountHeightButton::Click");
    if (!forestry)
        return false;
    Forestry& f = *forestry;
    // Typed numbers are kept within what the file can hold; NaN gives 0.
    const int count = ClampToFile(f.CountProp.GetInt());
    const int metres = ClampToFile(TruncateToInt(f.HlProp.GetReal()));
    const String species = f.CurrentSpecies();
    const int diameter = DiameterOfLabel(cellName);
    TreeVolRow* row = f.currentTreeVol.FindRow(species.GetText(), diameter);
    bool done = true;
    if (row) {
        row->count = count;
        row->height = metres;
    } else {
        done = f.currentTreeVol.AddRow(species.GetText(), diameter, count, metres);
    }
    if (done && f.treeDiamGrid)
        if (auto* cell = dynamic_cast<TreeDiamContent*>(f.treeDiamGrid->FindByName(cellName.GetText()))) {
            cell->Show(count, metres);
        }
    if (Panel* own = OwnPanel(this))
        own->Destroy(true, true);
    else
        GetCore().ScheduleRedraw();
    return done;
}

bool Forestry::TreeVolSaveDelButton::Click(int, int)
{
    CallTrace trace("Forestry::TreeVolSaveDelButton::Click");
    if (!forestry)
        return false;
    Forestry& f = *forestry;
    const int index = f.currentTreeVolIndex;
    const bool inList = index >= 0 && size_t(index) < f.treeVols.size();
    if (id == kIconSave) {
        if (!inList)
            return false;
        TreeVol before = f.treeVols[size_t(index)];
        f.treeVols[size_t(index)] = f.currentTreeVol;
        if (!f.SaveTreeVolTable()) {
            // The tally stays in the open panel for another try.
            f.treeVols[size_t(index)] = std::move(before);
            return false;
        }
    } else {
        if (!inList)
            return false;
        // Written at once, so that the estimation does not come back with
        // the next list.
        TreeVol removed = f.treeVols[size_t(index)];
        f.treeVols.erase(f.treeVols.begin() + index);
        if (!f.SaveTreeVolTable()) {
            f.treeVols.insert(f.treeVols.begin() + index, std::move(removed));
            return false;
        }
        f.currentTreeVolIndex = -1;
    }
    Screen* panel = f.treeVolPanel;
    f.RefreshTreeVolList();
    if (panel)
        panel->Destroy(true, true);
    return true;
}
