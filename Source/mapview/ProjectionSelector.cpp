// The projection selector: browsing and searching the catalogue, and what a
// choice does to the caller's grid, the recent systems and the map decimals.
#include "mapview/ProjectionSelector.h"

#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "settings/SettingsData.h"
#include "ui/widgets/SectionWidgets.h"

namespace {

constexpr int IconBack = 42;
constexpr int IconRecent = 43;
constexpr int IconRegion = 76;
constexpr int IconSearch = 84;
constexpr int IconPrevious = 27;
constexpr int IconNext = 28;
constexpr int IconClose = 27;

struct RegionEntry {
    const char* label;
    const char* query;
};

// Button values 2..14 in order.
const RegionEntry Regions[ProjectionSelector::RegionCount] = {
    {"Africa - North", "Africa - North"},
    {"Africa - South", "Africa - South"},
    {"America - North", "America - North"},
    {"America - Central", "America - Central"},
    {"America - South", "America - South"},
    {"America - USA", "America - United States"},
    {"Antarctica", "Antarctica"},
    {"Asia - Eastern", "Asia - Eastern"},
    {"Asia - Western", "Asia - Western"},
    {"Europe - Eastern", "Europe - Eastern"},
    {"Europe - Western", "Europe - Western"},
    {"Oceania", "Oceania"},
    {"World", "World"},
};

constexpr int FirstRegionValue = 2;
constexpr int CountryValue = 15;

// The decimals of coordinates that suit a system: 8 for degrees, at most 3
// for metres. -1 when the current value already fits.
int FittingDecimals(int projectionType, double current)
{
    if (projectionType == ProjGeographic)
        return current < 8 ? 8 : -1;
    return current > 3 ? 3 : -1;
}

} // namespace

const char* ProjectionSelector::RegionLabel(int buttonValue)
{
    int k = buttonValue - FirstRegionValue;
    return k >= 0 && k < RegionCount ? Regions[k].label : nullptr;
}

const char* ProjectionSelector::RegionQuery(int buttonValue)
{
    int k = buttonValue - FirstRegionValue;
    return k >= 0 && k < RegionCount ? Regions[k].query : nullptr;
}

ProjectionSelector::ProjectionSelector(Grid* target, const char* name, bool applyChoice, bool header)
    : targetGrid(target), apply(applyChoice ? 1 : 0)
{
    CallTrace trace("ProjectionSelector::ProjectionSelector");
    if (targetGrid)
        grid.CopyFrom(*targetGrid);
    mode = ModeHome;
    searchProperty.DefineText(ValueString, "", "SearchExpr", "Search", "Search projection", nullptr);
    SetIdentity(0, "ProjSelectorPanel", 100);
    vertical = 1;
    flags |= ControlFlag::Vertical;
    noScrolling = 1;
    if (header) {
        String current("Current: ");
        current.Append(name ? name : "");
        AddButton(new CloseButton(1, 1, 0), IconClose, "Select projection", 1, current.GetText(), 0, nullptr, 0, 1);
    }
    contentPanel = AddPanel(new Panel, 0, "ProjSelectorContentPanel", 100, true, false, false);
    contentPanel->flags |= ControlFlag::Vertical;
    BuildContentPanel();
}

ProjectionSelector::~ProjectionSelector()
{
    // The rows own their records; the list, the texts and the property go
    // with the members.
    country.Clear();
    region.Clear();
    list.Clear();
}

void ProjectionSelector::SortList()
{
    if (list.GetCount() > 1)
        list.Sort(0, list.GetCount() - 1, GridItem::Compare);
}

void ProjectionSelector::AddSearchInput()
{
    auto* input = new ProjSearchInput(this);
    input->hint.Set("Enter proj. name");
    contentPanel->AddInput(input, IconSearch, 1, &searchProperty, true, false);
}

void ProjectionSelector::AddSelectorButton(int icon, const char* label, int buttonValue)
{
    auto* button = new ProjSelectorButton(this);
    contentPanel->AddButton(button, icon, label, 1, "", buttonValue, nullptr, 0, 1);
}

void ProjectionSelector::AddResultRow(const GridItem& rec)
{
    auto* row = new GridContent(this, rec);
    contentPanel->Add(row, 0, rec.datumName.GetText(), 1);
    // An empty datum name still names the row, so a click can find it.
    if (row->name.IsAbsent())
        row->name.Set("");
    row->secondIcon = IconNext;
    row->detailText.Set(rec.country.GetText());
    row->detailText.Append(" - ");
    row->detailText.Append(rec.gridName.GetText());
}

bool ProjectionSelector::BuildContentPanel()
{
    CallTrace trace("ProjectionSelector::BuildContentPanel");
    contentPanel->DeleteChildren();
    pagerPanel = nullptr;
    switch (mode) {
    case ModeHome:
        searchProperty.SetText("");
        AddSearchInput();
        AddSelectorButton(IconRecent, "Recent projections", 1);
        for (int k = 0; k < RegionCount; ++k)
            AddSelectorButton(IconRegion, Regions[k].label, FirstRegionValue + k);
        break;
    case ModeSearch: {
        AddSelectorButton(IconBack, "Searching", 0);
        AddSearchInput();
        for (const GridItem& rec : list)
            AddResultRow(rec);
        const bool back = firstShown > 0;
        const bool forward = total > firstShown + numberShown;
        // A result on one page has nowhere to turn to: no bar of blank cells.
        if (!back && !forward)
            break;
        pagerPanel = contentPanel->AddPanel(new Panel, 0, "ProjSelectorPagerPanel", 1, false, false, true);
        auto* previous = new PagerButton(this);
        pagerPanel->AddButton(previous, back ? IconPrevious : 0, back ? "Back" : "", 1, "", 0, nullptr, 0, 1);
        pagerPanel->AddButton(new Button, 0, "", 100, "", -1, nullptr, 0, 1);
        auto* following = new PagerButton(this);
        pagerPanel->AddButton(following, forward ? IconNext : 0, forward ? "Next" : "", 1, "", 1, nullptr, 0, 1);
        break;
    }
    case ModeRecent:
        AddSelectorButton(IconBack, "Recent projections", 0);
        for (const GridItem& rec : list)
            AddResultRow(rec);
        break;
    case ModeRegion:
        AddSelectorButton(IconBack, level == 2 ? country.GetText() : region.GetText(), 0);
        if (level == 1) {
            const GridItem* last = nullptr;
            for (const GridItem& rec : list) {
                if (last && rec.country == last->country)
                    continue;
                // Shown through the dictionary; the query takes the name itself.
                AddSelectorButton(IconRegion, rec.country.GetText(), CountryValue);
                last = &rec;
            }
        } else {
            for (const GridItem& rec : list)
                AddResultRow(rec);
        }
        break;
    default:
        break;
    }
    Layout();
    return true;
}

bool ProjectionSelector::Search()
{
    CallTrace trace("ProjectionSelector::ProjSearchInput::Change");
    list.Clear();
    total = firstShown = numberShown = 0;
    const char* text = searchProperty.GetText();
    if (!text || !*text)
        return true;
    String query(text);
    if (!Grid::Find(query, list, total, 0))
        return false;
    SortList();
    int matches = list.GetCount();
    // WGS84 heads every search that names it. The record is looked up only
    // then, and a catalogue without it still searches.
    if (query.FindNoCase("wgs") >= 0) {
        GridItem wgs;
        if (Grid::FindById(WgsRecordId, wgs))
            list.Insert(wgs, 0);
    }
    numberShown = matches;
    mode = ModeSearch;
    return BuildContentPanel();
}

bool ProjectionSelector::Page(bool forward)
{
    CallTrace trace("ProjectionSelector::PagerButton::Click");
    if (forward ? firstShown + numberShown >= total : firstShown <= 0)
        return true;
    const char* text = searchProperty.GetText();
    if (!text || !*text)
        return false;
    int start = forward ? firstShown + numberShown : firstShown - Grid::FindPageSize;
    if (start < 0)
        start = 0;
    String query(text);
    if (!Grid::Find(query, list, total, start))
        return false;
    SortList();
    firstShown = start;
    numberShown = list.GetCount();
    return BuildContentPanel();
}

bool ProjectionSelector::PressButton(int buttonValue, const char* buttonName)
{
    CallTrace trace("ProjectionSelector::ProjSelectorButton::Click");
    if (buttonValue == 0) {
        if (mode == ModeSearch || mode == ModeRecent) {
            mode = ModeHome;
            return BuildContentPanel();
        }
        if (mode == ModeRegion) {
            --level;
            if (level < 1) {
                mode = ModeHome;
                level = 0;
                region.Clear();
                country.Clear();
                return BuildContentPanel();
            }
            if (level == 1) {
                country.Clear();
                list.Clear();
                if (!Grid::FindByRegion(region.GetText(), list))
                    return false;
                SortList();
                return BuildContentPanel();
            }
        }
        return BuildContentPanel();
    }
    if (buttonValue == 1) {
        list.Clear();
        SettingsData::SettingsRecentProj& recent = SettingsData::Get().recentProj;
        for (int k = 1; k <= 5; ++k) {
            int id = recent.Slot(k).GetInt();
            GridItem rec;
            if (id > 0 && Grid::FindById(id, rec))
                list.Add(rec);
        }
        mode = ModeRecent;
        return BuildContentPanel();
    }
    if (const char* query = RegionQuery(buttonValue)) {
        list.Clear();
        level = 1;
        region.Set(query);
        country.Clear();
        if (!Grid::FindByRegion(query, list))
            return false;
        SortList();
        mode = ModeRegion;
        return BuildContentPanel();
    }
    if (buttonValue >= CountryValue) {
        // The name lives in the button, which the rebuild deletes.
        String name(buttonName ? buttonName : "");
        list.Clear();
        level = 2;
        country.TakeOver(name);
        if (!Grid::FindByCountry(country.GetText(), list))
            return false;
        SortList();
        return BuildContentPanel();
    }
    return false;
}

bool ProjectionSelector::Choose(const GridItem& chosen)
{
    CallTrace trace("ProjectionSelector::GridContent::Click");
    // The row that holds the record may go with the selector below.
    GridItem rec;
    rec.CopyFrom(chosen);
    grid.SetGridItem(rec);
    if (apply) {
        if (targetGrid)
            targetGrid->SetGridItem(rec);
        SettingsData::AddRecentProjection(rec.gridId);
        int type = targetGrid ? targetGrid->projectionType : grid.projectionType;
        if (Property* decimals = GetCore().FindMapProperty("GeomDec")) {
            int fitting = FittingDecimals(type, decimals->GetReal());
            if (fitting >= 0) {
                switch (decimals->GetKind()) {
                case ValueKind::Integer:
                    decimals->SetInt(fitting);
                    break;
                case ValueKind::Real:
                    decimals->SetReal(fitting);
                    break;
                case ValueKind::Text: {
                    String t;
                    t.AppendInt(fitting);
                    decimals->SetText(t.GetText());
                    break;
                }
                }
                GetCore().Invoke(ShellSaveProject, 0, 0, nullptr);
            }
        }
    }
    return Change();
}

bool ProjectionSelector::Change()
{
    CallTrace trace("ProjectionSelector::Change");
    // Only the editor that holds this selector takes the choice; an editor
    // elsewhere on screen is none of its business.
    for (Control* c = parent; c; c = c->parent) {
        if (c->name == "ProjManagerPanel")
            return c->Change();
    }
    if (!parent)
        return false;
    return Destroy(false, true);
}

bool ProjectionSelector::ProjSearchInput::Change()
{
    return selector ? selector->Search() : false;
}

bool ProjectionSelector::ProjSelectorButton::Click(int, int)
{
    return selector ? selector->PressButton(value, name.GetText()) : false;
}

bool ProjectionSelector::PagerButton::Click(int, int)
{
    return selector ? selector->Page(value == 1) : false;
}

bool ProjectionSelector::GridContent::Click(int, int)
{
    return selector ? selector->Choose(item) : false;
}
