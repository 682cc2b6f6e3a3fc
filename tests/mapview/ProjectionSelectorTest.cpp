// The projection selector on the shipped catalogue and on small written
// ones: the views, searching and paging, regions and countries, the recent
// systems, and what a choice does.
#include "mapview/ProjectionManager.h"
#include "mapview/ProjectionSelector.h"
#include "ProjectionTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

using namespace projtest;

namespace {

class ProjSelector : public CatalogueTest {
protected:
    // A host that owns the selector, as the panels of the program do.
    ProjectionSelector& Make(bool apply = false, bool header = false)
    {
        host = std::make_unique<Panel>();
        auto* s = new ProjectionSelector(&target, "Mine", apply, header);
        host->Add(s, 0, nullptr, 100);
        return *s;
    }

    // 40 records that match "alpha" (ids 100..139, names in reverse order so
    // that sorting shows) among others that do not.
    void FortyMatches()
    {
        std::vector<Line> lines;
        for (int k = 0; k < 50; ++k) {
            bool match = k % 5 != 4;
            int n = int(lines.size());
            char gridName[32];
            std::snprintf(gridName, sizeof gridName, "%s %02d", match ? "Alpha" : "Beta", 60 - k);
            lines.push_back(Record(100 + n, 20000 + n, "Europe - Western", "Testland", gridName, "Datum"));
        }
        UseCatalogue(lines);
    }

    Grid target;
    std::unique_ptr<Panel> host;
};

std::set<int> AsSet(const std::vector<int>& v)
{
    return std::set<int>(v.begin(), v.end());
}

std::vector<int> Slice(const std::vector<int>& v, int from, int count)
{
    std::vector<int> out;
    for (int k = from; k < from + count && k < int(v.size()); ++k)
        out.push_back(v[k]);
    return out;
}

void ExpectSorted(ProjectionSelector& s)
{
    auto rows = Rows(s);
    for (size_t k = 1; k < rows.size(); ++k)
        EXPECT_LE(GridItem::Compare(&rows[k - 1]->Item(), &rows[k]->Item()), 0) << "row " << k;
}

} // namespace

TEST_F(ProjSelector, HomeViewHasSearchRecentAndThirteenRegions)
{
    auto& s = Make(false, true);
    EXPECT_STREQ(s.name.GetText(), "ProjSelectorPanel");
    EXPECT_EQ(s.ShownMode(), ProjectionSelector::ModeHome);
    auto* header = dynamic_cast<Button*>(s.firstChild);
    ASSERT_NE(header, nullptr);
    EXPECT_STREQ(header->name.GetText(), "Select projection");
    EXPECT_STREQ(header->secondText.GetText(), "Current: Mine");
    EXPECT_EQ(header->id, 27);
    std::vector<std::string> expected = {"Recent projections", "Africa - North", "Africa - South",
        "America - North", "America - Central", "America - South", "America - USA", "Antarctica",
        "Asia - Eastern", "Asia - Western", "Europe - Eastern", "Europe - Western", "Oceania", "World"};
    EXPECT_EQ(ButtonNames(s), expected);
    auto* input = dynamic_cast<ProjectionSelector::ProjSearchInput*>(s.ContentPanel()->firstChild);
    ASSERT_NE(input, nullptr);
    EXPECT_STREQ(input->hint.GetText(), "Enter proj. name");
    EXPECT_EQ(input->id, 84);
    EXPECT_EQ(input->property, &s.SearchField());
    EXPECT_STREQ(s.SearchField().name.GetText(), "SearchExpr");

    // Without a header the content panel comes first.
    auto& plain = Make();
    EXPECT_EQ(plain.firstChild, plain.ContentPanel());
}

// 40 matches: 0..14 with "Next" only, 15..29 with both, 30..39 with "Back"
// only, and "Back" from there shows 15..29 again.
TEST_F(ProjSelector, SearchPagesFifteenAtATime)
{
    FortyMatches();
    auto& s = Make();
    std::vector<int> all = ReferenceMatches(ReadCatalogue(ProjectionFolder().GetText() + std::string("Grid.txt")), "alpha");
    ASSERT_EQ(all.size(), 40u);
    ASSERT_TRUE(Search(s, "alpha"));
    struct Step {
        int page; // 0 search, 1 next, -1 back
        int first;
        bool back;
        bool next;
    } steps[] = {{0, 0, false, true}, {1, 15, true, true}, {1, 30, true, false}, {-1, 15, true, true},
        {-1, 0, false, true}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.first);
        if (st.page) {
            ASSERT_TRUE(Pager(s, st.page > 0 ? 1 : 0)->Click(0, 0));
        }
        EXPECT_EQ(s.ShownMode(), ProjectionSelector::ModeSearch);
        EXPECT_EQ(s.Total(), 40);
        EXPECT_EQ(s.FirstShown(), st.first);
        EXPECT_EQ(AsSet(RowIds(s)), AsSet(Slice(all, st.first, 15)));
        ExpectSorted(s);
        ASSERT_NE(s.PagerPanel(), nullptr);
        EXPECT_STREQ(Pager(s, 0)->name.GetText(), st.back ? "Back" : "");
        EXPECT_EQ(Pager(s, 0)->id, st.back ? 27 : 0);
        EXPECT_STREQ(Pager(s, 1)->name.GetText(), st.next ? "Next" : "");
        EXPECT_EQ(Pager(s, 1)->id, st.next ? 28 : 0);
    }
    // The blank pager buttons do nothing.
    ASSERT_TRUE(Pager(s, 0)->Click(0, 0));
    EXPECT_EQ(s.FirstShown(), 0);
    // Back goes home and empties the search.
    ASSERT_TRUE(FindButton(s, "Searching")->Click(0, 0));
    EXPECT_EQ(s.ShownMode(), ProjectionSelector::ModeHome);
    EXPECT_STREQ(s.SearchField().GetText(), "");
}

// Searches of the shipped catalogue against a reader of its own: word order
// and case do not matter, every word must match, blanks match everything, a
// word only in the Region or Type column matches nothing.
TEST_F(ProjSelector, SearchesOfTheShippedCatalogue)
{
    auto lines = ReadCatalogue(Shipped());
    ASSERT_GT(lines.size(), 1000u);
    auto& s = Make();
    const char* queries[] = {"michigan nad83", "NAD83 Michigan", "  michigan   nad83 ", "31467", "poland",
        "zone 1", "TMDS", "France Lambert", "   "};
    std::map<std::string, std::set<int>> firstPages;
    for (const char* q : queries) {
        SCOPED_TRACE(q);
        std::vector<int> expected = ReferenceMatches(lines, q);
        ASSERT_TRUE(Search(s, q));
        EXPECT_EQ(s.Total(), int(expected.size()));
        EXPECT_EQ(s.NumberShown(), std::min(15, int(expected.size())));
        EXPECT_EQ(AsSet(RowIds(s)), AsSet(Slice(expected, 0, 15)));
        ExpectSorted(s);
        firstPages[q] = AsSet(RowIds(s));
    }
    EXPECT_EQ(firstPages["michigan nad83"], firstPages["NAD83 Michigan"]);
    EXPECT_EQ(firstPages["michigan nad83"], firstPages["  michigan   nad83 "]);
    EXPECT_FALSE(firstPages["michigan nad83"].empty());
    EXPECT_TRUE(firstPages["TMDS"].empty());
    EXPECT_EQ(s.Total(), int(lines.size())); // the blanks

    // A quoted word holds its blank.
    int phrase = 0;
    for (const Line& l : lines) {
        bool any = false;
        for (int k : {1, 4, 5, 14})
            any = any || Lower(l[k]).find("north america") != std::string::npos;
        phrase += any;
    }
    ASSERT_TRUE(Search(s, "\"North America\""));
    EXPECT_EQ(s.Total(), phrase);
    EXPECT_GT(phrase, 0);
    EXPECT_LT(phrase, int(ReferenceMatches(lines, "north america").size()) + 1);
}

// "wgs" puts record 3812 first on the first page only; "Next" continues at
// match 15; back on the first page there is no extra row.
TEST_F(ProjSelector, WgsSearchHeadsWithWgs84OnTheFirstPageOnly)
{
    auto lines = ReadCatalogue(Shipped());
    auto& s = Make();
    for (const char* q : {"wgs", "WGS 84"}) {
        SCOPED_TRACE(q);
        std::vector<int> expected = ReferenceMatches(lines, q);
        ASSERT_GT(expected.size(), 30u);
        ASSERT_TRUE(Search(s, q));
        std::vector<int> ids = RowIds(s);
        ASSERT_EQ(ids.size(), 16u);
        EXPECT_EQ(ids[0], 3812);
        EXPECT_EQ(AsSet(Slice(ids, 1, 15)), AsSet(Slice(expected, 0, 15)));
        EXPECT_EQ(s.NumberShown(), 15);
        ASSERT_TRUE(Pager(s, 1)->Click(0, 0));
        EXPECT_EQ(s.FirstShown(), 15);
        EXPECT_EQ(AsSet(RowIds(s)), AsSet(Slice(expected, 15, 15)));
        ASSERT_TRUE(Pager(s, 0)->Click(0, 0));
        EXPECT_EQ(s.FirstShown(), 0);
        EXPECT_EQ(AsSet(RowIds(s)), AsSet(Slice(expected, 0, 15)));
        EXPECT_EQ(RowIds(s).size(), 15u);
    }
    // A small result: the extra row also when record 3812 is among them.
    std::vector<int> few = ReferenceMatches(lines, "wgs84");
    ASSERT_TRUE(Search(s, "wGs84"));
    std::vector<int> ids = RowIds(s);
    ASSERT_EQ(ids.size(), few.size() + 1);
    EXPECT_EQ(ids[0], 3812);
    EXPECT_EQ(AsSet(Slice(ids, 1, 15)), AsSet(few));
    // One page: no pager under it.
    EXPECT_EQ(s.PagerPanel(), nullptr);
}

// Without record 3812 searches still work; "wgs" just has no extra row.
TEST_F(ProjSelector, SearchWorksWithoutTheWgs84Record)
{
    UseCatalogue({Record(7, 32633, "World", "World", "WGS 84 / UTM zone 33N", "WGS84"),
        Record(8, 25833, "Europe - Western", "Germany", "ETRS89 / UTM zone 33N", "ETRS89")});
    auto& s = Make();
    ASSERT_TRUE(Search(s, "wgs"));
    EXPECT_EQ(RowIds(s), std::vector<int>{7});
    EXPECT_EQ(s.NumberShown(), 1);
    ASSERT_TRUE(Search(s, "zone 33n"));
    EXPECT_EQ(AsSet(RowIds(s)), (std::set<int>{7, 8}));
    EXPECT_EQ(s.ShownMode(), ProjectionSelector::ModeSearch);
}

// Without a catalogue every query answers false and the view stays; an
// empty search does nothing, and paging with an empty text fails.
TEST_F(ProjSelector, MissingCatalogueLeavesTheView)
{
    FortyMatches();
    auto& s = Make();
    ASSERT_TRUE(Search(s, "alpha"));
    std::vector<int> shown = RowIds(s);
    std::filesystem::remove(m_dir / "Grid.txt");
    s.TypeSearch("beta");
    EXPECT_FALSE(Search(s, "beta"));
    EXPECT_EQ(RowIds(s), shown); // rows own their records
    EXPECT_EQ(s.Total(), 0);
    EXPECT_EQ(s.Listed().GetCount(), 0);
    EXPECT_FALSE(s.PressButton(12, "Europe - Western"));
    EXPECT_EQ(RowIds(s), shown);
    EXPECT_FALSE(s.PressButton(15, "Testland"));
    // Back to forty matches, so that a next page exists, then no text.
    FortyMatches();
    ASSERT_TRUE(Search(s, "alpha"));
    ASSERT_EQ(RowIds(s), shown);
    ASSERT_GT(s.Total(), s.FirstShown() + s.NumberShown());
    s.TypeSearch("");
    EXPECT_FALSE(s.Page(true));
    EXPECT_TRUE(Search(s, ""));
    EXPECT_EQ(RowIds(s), shown);
}

// A region lists its countries once each, a country its systems; back
// walks up again.
TEST_F(ProjSelector, RegionThenCountryThenSystems)
{
    auto lines = ReadCatalogue(Shipped());
    auto& s = Make();
    ASSERT_TRUE(FindButton(s, "Europe - Western")->Click(0, 0));
    EXPECT_EQ(s.ShownMode(), ProjectionSelector::ModeRegion);
    EXPECT_EQ(s.Level(), 1);
    std::set<std::string> countries;
    for (const Line& l : lines)
        if (l[3] == "Europe - Western")
            countries.insert(l[4]);
    std::vector<std::string> names = ButtonNames(s);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], "Europe - Western");
    std::vector<std::string> shown(names.begin() + 1, names.end());
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()), countries);
    EXPECT_EQ(shown.size(), countries.size()); // one button each
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));

    ASSERT_TRUE(FindButton(s, "France")->Click(0, 0));
    EXPECT_EQ(s.Level(), 2);
    EXPECT_STREQ(s.Country().GetText(), "France");
    EXPECT_EQ(ButtonNames(s), std::vector<std::string>{"France"});
    std::set<int> french;
    for (const Line& l : lines)
        if (l[4] == "France")
            french.insert(std::atoi(l[0].c_str()));
    EXPECT_EQ(AsSet(RowIds(s)), french);
    ExpectSorted(s);
    auto rows = Rows(s);
    ASSERT_FALSE(rows.empty());
    EXPECT_STREQ(rows[0]->name.GetText(), rows[0]->Item().datumName.GetText());
    const GridItem& first = rows[0]->Item();
    std::string detail = std::string(first.country.GetText()) + " - " + first.gridName.GetText();
    EXPECT_EQ(detail, rows[0]->detailText.GetText());
    EXPECT_EQ(rows[0]->secondIcon, 28);

    ASSERT_TRUE(FindButton(s, "France")->Click(0, 0)); // back to the countries
    EXPECT_EQ(s.Level(), 1);
    EXPECT_STREQ(s.Country().GetText(), "");
    EXPECT_EQ(ButtonNames(s).size(), countries.size() + 1);
    ASSERT_TRUE(FindButton(s, "Europe - Western")->Click(0, 0));
    EXPECT_EQ(s.ShownMode(), ProjectionSelector::ModeHome);
    EXPECT_EQ(s.Level(), 0);
    EXPECT_STREQ(s.Region().GetText(), "");

    // The shipped catalogue has no "America - United States": only back.
    ASSERT_TRUE(FindButton(s, "America - USA")->Click(0, 0));
    EXPECT_STREQ(s.Region().GetText(), "America - United States");
    EXPECT_EQ(ButtonNames(s), std::vector<std::string>{"America - United States"});
}

TEST_F(ProjSelector, AmericaUsaQueriesUnitedStates)
{
    UseCatalogue({Record(1, 2001, "America - United States", "USA", "NAD83 / Texas", "NAD83"),
        Record(2, 2002, "america - united states", "Alaska", "NAD83 / Alaska", "NAD83"),
        Record(3, 2003, "America - North", "Canada", "NAD83 / Quebec", "NAD83")});
    auto& s = Make();
    ASSERT_TRUE(s.PressButton(7, "America - USA"));
    std::vector<std::string> expected = {"America - United States", "Alaska", "USA"};
    EXPECT_EQ(ButtonNames(s), expected);
    ASSERT_TRUE(FindButton(s, "USA")->Click(0, 0));
    EXPECT_EQ(RowIds(s), std::vector<int>{1});
}

// Slots a, 0, b, c and a missing id show a, b and c in that order.
TEST_F(ProjSelector, RecentProjectionsInSlotOrder)
{
    auto& recent = SettingsData::Get().recentProj;
    int ids[] = {103844, 0, 3812, 128992, 999999};
    for (int k = 0; k < 5; ++k)
        recent.Slot(k + 1).SetInt(ids[k]);
    auto& s = Make();
    ASSERT_TRUE(FindButton(s, "Recent projections")->Click(0, 0));
    EXPECT_EQ(s.ShownMode(), ProjectionSelector::ModeRecent);
    EXPECT_EQ(RowIds(s), (std::vector<int>{103844, 3812, 128992}));
    ASSERT_TRUE(FindButton(s, "Recent projections")->Click(0, 0));
    EXPECT_EQ(s.ShownMode(), ProjectionSelector::ModeHome);
}

// "GeomDec" follows the chosen system when apply is set, in the property's
// own kind, and only a change saves the project.
TEST_F(ProjSelector, ChoiceAdaptsDecimalsAndRecent)
{
    struct Case {
        int id;
        int kind;
        const char* before;
        const char* after;
        bool saves;
    } cases[] = {
        {3812, ValueInt, "3", "8", true},
        {3812, ValueInt, "9", "9", false},
        {103844, ValueInt, "8", "3", true},
        {103844, ValueInt, "2", "2", false},
        {103844, ValueReal, "8", "3", true},
        {3812, ValueString, "3", "8", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.before);
        Property decimals;
        if (c.kind == ValueString)
            decimals.DefineText(c.kind, c.before, "GeomDec", "", "", nullptr);
        else if (c.kind == ValueReal)
            decimals.DefineReal(c.kind, std::atof(c.before), "GeomDec", "", "", nullptr);
        else
            decimals.DefineInt(c.kind, std::atoi(c.before), "GeomDec", "", "", nullptr);
        core.mapProperty = &decimals;
        core.Clear();
        GridItem rec;
        ASSERT_TRUE(Grid::FindById(c.id, rec));
        auto& s = Make(true, true);
        ASSERT_TRUE(s.Choose(rec));
        EXPECT_EQ(host->firstChild, nullptr); // the selector closed itself
        EXPECT_EQ(target.gridId, c.id);
        EXPECT_EQ(SettingsData::Get().recentProj.Slot(1).GetInt(), c.id);
        EXPECT_STREQ(decimals.GetText(), c.after);
        EXPECT_EQ(decimals.type, c.kind);
        EXPECT_EQ(core.Count("Invoke 4 0 0"), c.saves ? 1 : 0);
        EXPECT_EQ(core.Count("FindMapProperty GeomDec"), 1);
    }
    core.mapProperty = nullptr;
}

// An enclosing editor that only counts the hand-overs.
class CountingEditor final : public Panel {
public:
    bool Change() override { return ++changes, true; }
    int changes = 0;
};

// Without apply only the selector's own grid changes.
TEST_F(ProjSelector, ChoiceWithoutApplyTouchesOnlyTheOwnGrid)
{
    target.SetBuiltIn(0);
    int before = target.projectionType;
    CountingEditor editor;
    editor.name.Set("ProjManagerPanel");
    auto* s = new ProjectionSelector(&target, "Mine", false, false);
    editor.Add(s, 0, nullptr, 100);
    ASSERT_TRUE(Search(*s, "28992"));
    auto rows = Rows(*s);
    ASSERT_FALSE(rows.empty());
    ASSERT_TRUE(rows[0]->Click(0, 0));
    EXPECT_EQ(editor.changes, 1);
    EXPECT_EQ(s->OwnGrid().epsgCode, 28992);
    EXPECT_EQ(s->OwnGrid().projectionType, int(ProjStereographic));
    EXPECT_EQ(target.projectionType, before);
    EXPECT_NE(target.epsgCode, 28992);
    EXPECT_EQ(SettingsData::Get().recentProj.Slot(1).GetInt(), 0);
    EXPECT_EQ(core.Count("FindMapProperty"), 0);
    EXPECT_EQ(core.Count("Invoke"), 0);
    EXPECT_EQ(RowIds(*s).size(), rows.size()); // choosing keeps the view
}

// The opened-by-itself selector closes; inside an editor the editor takes
// the choice; an editor elsewhere in the tree is left alone.
TEST_F(ProjSelector, HandOverToTheEnclosingEditorOnly)
{
    Panel root;
    Panel* side = root.AddPanel(new Panel, 0, "LeftPanel", 50, true, false, false);
    Panel* other = root.AddPanel(new Panel, 0, "Centre", 50, true, false, false);
    Grid mapGrid;
    ASSERT_TRUE(OpenProjectionManager(*other, &mapGrid, "Settings", false));
    auto* editor = dynamic_cast<ProjectionManager*>(other->firstChild);
    ASSERT_NE(editor, nullptr);
    editor->ShowTab(ProjectionManager::TabGrid);

    Grid lineGrid;
    ASSERT_TRUE(OpenProjectionSelector(*side, &lineGrid, "Line"));
    auto* own = dynamic_cast<ProjectionSelector*>(side->firstChild);
    ASSERT_NE(own, nullptr);
    GridItem rec;
    ASSERT_TRUE(Grid::FindById(128992, rec));
    ASSERT_TRUE(own->Choose(rec));
    EXPECT_EQ(side->firstChild, nullptr);
    EXPECT_EQ(lineGrid.epsgCode, 28992);
    EXPECT_EQ(editor->CurrentTab(), ProjectionManager::TabGrid); // untouched
    EXPECT_EQ(mapGrid.epsgCode, 0);

    ASSERT_TRUE(editor->Selector()->Choose(rec));
    EXPECT_EQ(other->firstChild, editor);
    EXPECT_EQ(editor->CurrentTab(), ProjectionManager::TabSystem);
    EXPECT_EQ(editor->FindParam("EpsgCode")->GetInt(), 28992);
    EXPECT_EQ(mapGrid.epsgCode, 0); // the plain editor writes nothing
}

// Hostile search texts: quotes, a 10 KB word, broken UTF-8, control bytes.
TEST_F(ProjSelector, HostileSearchTexts)
{
    auto lines = ReadCatalogue(Shipped());
    auto& s = Make();
    std::string huge(10 * 1024, 'x');
    std::string hugeWgs = "wgs" + std::string(10 * 1024, '8');
    const std::string texts[] = {"\"", "\"\"", "\"nad83 \"michigan", "'; DROP TABLE", huge, hugeWgs,
        "\xC3", "\xFF\xFE wgs", "\xE2\x82", "nad\xC0\xAF" "83", std::string("a\tb\x01\x7F"), "%s%n%x", "\\\\\\"};
    for (const std::string& t : texts) {
        SCOPED_TRACE(t.size() > 40 ? t.substr(0, 40) + "..." : t);
        bool ok = Search(s, t.c_str());
        EXPECT_TRUE(ok);
        EXPECT_LE(s.NumberShown(), 15);
        EXPECT_GE(s.Total(), s.NumberShown());
        if (ok && s.Total() > s.NumberShown()) {
            EXPECT_TRUE(Pager(s, 1)->Click(0, 0));
        }
    }
    ASSERT_TRUE(Search(s, huge.c_str()));
    EXPECT_EQ(s.Total(), 0);
    EXPECT_EQ(RowIds(s).size(), 0u);
    EXPECT_EQ(s.Total(), int(ReferenceMatches(lines, huge).size()));
}
