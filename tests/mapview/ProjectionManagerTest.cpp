// The projection parameter editor and the projection line: the parameters,
// the tabs, edits and the modified flag, a choice, and about fifty shipped
// systems against what projinfo prints for their EPSG codes.
#include "mapview/ProjectionManager.h"
#include "ProjectionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

using namespace projtest;

namespace {

class ProjEditor : public CatalogueTest {
protected:
    ProjectionManager& Open(Grid* grid, bool closeOnSelect)
    {
        host = std::make_unique<Panel>();
        host->name.Set("Host");
        EXPECT_TRUE(OpenProjectionManager(*host, grid, "Settings", closeOnSelect));
        auto* editor = dynamic_cast<ProjectionManager*>(host->firstChild);
        EXPECT_NE(editor, nullptr);
        return *editor;
    }

    // Chooses the catalogue record id through a search by its EPSG code.
    static bool ChooseById(ProjectionManager& editor, int id, int epsg)
    {
        if (!Search(*editor.Selector(), std::to_string(epsg).c_str()))
            return false;
        for (auto* row : Rows(*editor.Selector())) {
            if (row->Item().gridId == id)
                return row->Click(0, 0);
        }
        ADD_FAILURE() << "no row for " << id;
        return false;
    }

    static std::vector<ProjectionManager::ParamInput*> Inputs(Panel* page)
    {
        std::vector<ProjectionManager::ParamInput*> out;
        for (Control* c = page->firstChild; c; c = c->next)
            if (auto* input = dynamic_cast<ProjectionManager::ParamInput*>(c))
                out.push_back(input);
        return out;
    }

    std::unique_ptr<Panel> host;
};

// A derived editor as the layer and project managers make them: it reads
// the modified flag when it closes.
class ApplyingEditor final : public ProjectionManager {
public:
    ApplyingEditor(Grid* grid, bool* modifiedAtClose) : ProjectionManager(grid, "Project", true), seen(modifiedAtClose) {}
    bool Close(bool redraw, bool relayout) override
    {
        *seen = Modified();
        return ProjectionManager::Close(redraw, relayout);
    }
    bool* seen;
};

} // namespace

TEST_F(ProjEditor, ParametersTypesAndPages)
{
    Grid grid;
    auto& e = Open(&grid, false);
    EXPECT_STREQ(e.name.GetText(), "ProjManagerPanel");
    const char* chain1[] = {"GridId", "EpsgCode", "EpsgCode2", "Region", "Country", "DatumName", "Proj4",
        "SemiMajorAxis", "InvFlattening", "DeltaX", "DeltaY", "DeltaZ", "RotX", "RotY", "RotZ", "DatumScale"};
    const char* chain2[] = {"GridName", "Type", "Lon0", "Lat0", "Lat1", "Lat2", "GridScale", "FalseEasting",
        "FalseNorthing", "UnitScale", "VertScale"};
    int n = 0;
    for (const Property* p = e.Chain1(); p; p = p->next, ++n)
        EXPECT_STREQ(p->name.GetText(), chain1[n]);
    EXPECT_EQ(n, 16);
    n = 0;
    for (const Property* p = e.Chain2(); p; p = p->next, ++n)
        EXPECT_STREQ(p->name.GetText(), chain2[n]);
    EXPECT_EQ(n, 11);
    struct Kind {
        const char* name;
        int type;
        const char* label;
        const char* description;
    } kinds[] = {{"GridId", ValueInt, "ID", "ID"}, {"EpsgCode2", ValueInt, "EPSG 2", "2. EPSG code"},
        {"Proj4", ValueString, "Proj4", "Proj4 definition"}, {"RotZ", ValueReal, "Rotate Z", "Z rotate to WGS84"},
        {"Type", ValueEnumByValue, "Type", "Projection type"},
        {"Lat1", ValueReal, "1st. latitude", "First latitude (fi1)"},
        {"UnitScale", ValueReal, "Unit scale", "Horizontal unit scale"}};
    for (const Kind& k : kinds) {
        Property* p = e.FindParam(k.name);
        ASSERT_NE(p, nullptr) << k.name;
        EXPECT_EQ(p->type, k.type) << k.name;
        EXPECT_STREQ(p->label.GetText(), k.label);
        EXPECT_STREQ(p->description.GetText(), k.description);
    }

    Property* type = e.FindParam("Type");
    ASSERT_EQ(type->GetEnumCount(), 31);
    String itemName, label;
    EXPECT_STREQ(type->GetEnumLabelByValue(302, label).GetText(), "Oblique Mercator");
    EXPECT_STREQ(type->GetEnumNameByValue(302, itemName).GetText(), "Obliqque Mercator");
    EXPECT_STREQ(type->GetEnumNameByValue(502, itemName).GetText(), "Hungarian EOV");
    EXPECT_STREQ(type->GetEnumNameByValue(600, itemName).GetText(), "Hungarian EOV");
    EXPECT_STREQ(type->GetEnumLabelByValue(600, label).GetText(), "Hungarian EOV polynomial");
    EXPECT_STREQ(type->GetEnumLabelByValue(301, label).GetText(), "Transverse Mercator");
    EXPECT_LT(type->FindEnumValue(304), 0);
    EXPECT_EQ(type->GetInt(), 100); // a new Grid is geographic

    // Four tab buttons, then four pages.
    std::vector<std::string> tabs;
    for (Control* c = e.FindByName("ProjManagerTabButtonPanel") ? static_cast<Panel*>(e.FindByName("ProjManagerTabButtonPanel"))->firstChild : nullptr; c; c = c->next) {
        tabs.push_back(c->name.GetText());
        EXPECT_EQ(static_cast<Button*>(c)->target, &e.CurrentTab());
    }
    EXPECT_EQ(tabs, (std::vector<std::string>{"Select", "System", "Datum", "Grid"}));
    std::vector<std::string> pages;
    for (Control* c = e.TabPanel()->firstChild; c; c = c->next)
        pages.push_back(c->name.GetText());
    EXPECT_EQ(pages, (std::vector<std::string>{"ProjManagerSelectPanel", "ProjManagerNamePanel",
                         "ProjManagerDatumPanel", "ProjManagerGridPanel"}));
    EXPECT_EQ(e.TabPanel()->firstChild, e.Selector());
    Panel* systemPage = e.TabPage(ProjectionManager::TabSystem);
    Panel* datumPage = e.TabPage(ProjectionManager::TabDatum);
    Panel* gridPage = e.TabPage(ProjectionManager::TabGrid);
    EXPECT_EQ(Inputs(systemPage).size(), 8u);
    EXPECT_EQ(Inputs(datumPage).size(), 10u);
    EXPECT_EQ(Inputs(gridPage).size(), 11u);
    EXPECT_EQ(Inputs(datumPage)[0]->property, Inputs(systemPage)[5]->property); // DatumName twice
    EXPECT_EQ(Inputs(gridPage)[0]->property, Inputs(systemPage)[6]->property);  // GridName twice
    EXPECT_EQ(e.CurrentTab(), 1);
    EXPECT_FALSE(e.Modified());
}

// Switching tabs keeps typed values; a choice replaces them and clears the
// modified flag; the plain editor never writes into its grid.
TEST_F(ProjEditor, EditsTabsAndAChoice)
{
    Grid grid;
    GridItem start;
    ASSERT_TRUE(Grid::FindById(103844, start));
    grid.SetGridItem(start);
    auto& e = Open(&grid, false);
    EXPECT_EQ(e.FindParam("EpsgCode")->GetInt(), 3844);
    EXPECT_EQ(e.FindParam("Type")->GetInt(), int(ProjStereographic));
    EXPECT_DOUBLE_EQ(e.FindParam("Lat0")->GetReal(), start.lat0);
    EXPECT_STREQ(e.FindParam("Proj4")->GetText(), start.proj4.GetText());

    auto* falseEasting = Inputs(e.TabPage(ProjectionManager::TabGrid))[7];
    ASSERT_STREQ(falseEasting->property->name.GetText(), "FalseEasting");
    // Clicking and leaving the value alone, or changing its case only, is no edit.
    falseEasting->RememberShownText();
    EXPECT_TRUE(falseEasting->Change());
    EXPECT_FALSE(e.Modified());
    auto* country = Inputs(e.TabPage(ProjectionManager::TabSystem))[4];
    country->RememberShownText();
    std::string upper = country->property->GetText();
    for (char& ch : upper)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    country->property->SetText(upper.c_str());
    EXPECT_TRUE(country->Change());
    EXPECT_FALSE(e.Modified());

    falseEasting->RememberShownText();
    falseEasting->property->SetReal(123.5);
    EXPECT_TRUE(falseEasting->Change());
    EXPECT_TRUE(e.Modified());

    for (int tab : {0, 2, 3, 1}) {
        auto* tabs = static_cast<Panel*>(e.FindByName("ProjManagerTabButtonPanel"));
        Control* b = tabs->firstChild;
        for (int k = 0; k < tab; ++k)
            b = b->next;
        ASSERT_TRUE(b->Click(0, 0));
        EXPECT_EQ(e.CurrentTab(), tab);
        EXPECT_EQ(e.TabPanel()->scrollToIndex, tab);
        EXPECT_DOUBLE_EQ(e.FindParam("FalseEasting")->GetReal(), 123.5);
        EXPECT_TRUE(e.Modified());
    }

    ASSERT_TRUE(e.ShowTab(ProjectionManager::TabSelect));
    ASSERT_TRUE(ChooseById(e, 128992, 28992));
    EXPECT_EQ(host->firstChild, &e); // stays open
    EXPECT_FALSE(e.Modified());
    EXPECT_EQ(e.CurrentTab(), ProjectionManager::TabSystem);
    EXPECT_EQ(e.FindParam("EpsgCode")->GetInt(), 28992);
    GridItem chosen;
    ASSERT_TRUE(Grid::FindById(128992, chosen));
    EXPECT_DOUBLE_EQ(e.FindParam("FalseEasting")->GetReal(), chosen.falseEasting);
    EXPECT_EQ(grid.epsgCode, 3844); // the plain editor is a viewer
    EXPECT_EQ(SettingsData::Get().recentProj.Slot(1).GetInt(), 0);
}

// With close-on-select the chosen system goes into the grid, the editor
// closes, and its Close sees the modified flag cleared, so stale typed
// values never overwrite the choice.
TEST_F(ProjEditor, CloseOnSelectAppliesTheChoice)
{
    Grid grid;
    bool modifiedAtClose = true;
    host = std::make_unique<Panel>();
    auto* e = new ApplyingEditor(&grid, &modifiedAtClose);
    ASSERT_TRUE(host->Open(e, 0, 0, 0, 0, 0));
    e->FindParam("Lon0")->SetReal(77);
    e->MarkEdited();
    Property decimals;
    decimals.DefineInt(ValueInt, 3, "GeomDec", "", "", nullptr);
    core.mapProperty = &decimals;
    ASSERT_TRUE(ChooseById(*e, 3812, 4326));
    EXPECT_EQ(host->firstChild, nullptr);
    EXPECT_FALSE(modifiedAtClose);
    EXPECT_EQ(grid.gridId, 3812);
    EXPECT_EQ(grid.projectionType, int(ProjGeographic));
    EXPECT_EQ(decimals.GetInt(), 8);
    EXPECT_EQ(SettingsData::Get().recentProj.Slot(1).GetInt(), 3812);
    core.mapProperty = nullptr;
}

// The projection line shows the grid it is given and opens a selector with a
// header in its host; the choice lands in the grid and the selector closes.
TEST_F(ProjEditor, ProjectionLineOpensASelector)
{
    Grid grid;
    GridItem rec;
    ASSERT_TRUE(Grid::FindById(128992, rec));
    grid.SetGridItem(rec);
    Panel host;
    Panel* rows = host.AddPanel(new Panel, 0, "Rows", 100, true, false, false);
    auto* line = new ProjectionContent(&grid, &host);
    rows->Add(line, 0, "Given name", 1);
    line->Draw(nullptr);
    EXPECT_STREQ(line->name.GetText(), rec.gridName.GetText());
    EXPECT_EQ(std::string(line->detailText.GetText()), std::string(rec.datumName.GetText()) + " - " + rec.country.GetText());
    EXPECT_EQ(line->EpsgCode(), 28992);

    ASSERT_TRUE(line->Click(0, 0));
    auto* s = dynamic_cast<ProjectionSelector*>(host.firstChild);
    ASSERT_NE(s, nullptr);
    auto* header = dynamic_cast<Button*>(s->firstChild);
    ASSERT_NE(header, nullptr);
    EXPECT_STREQ(header->name.GetText(), "Select projection");
    EXPECT_EQ(std::string(header->secondText.GetText()), std::string("Current: ") + rec.gridName.GetText());
    ASSERT_TRUE(Search(*s, "3844"));
    auto found = Rows(*s);
    ASSERT_FALSE(found.empty());
    ASSERT_TRUE(found[0]->Click(0, 0));
    EXPECT_EQ(host.firstChild, rows);
    EXPECT_EQ(grid.epsgCode, 3844);
    line->Draw(nullptr);
    EXPECT_STREQ(line->name.GetText(), grid.gridName.GetText());
}

// Hostile parameter texts: quotes, 10 KB, broken UTF-8 survive the edit
// check, a tab switch and a reload.
TEST_F(ProjEditor, HostileParameterTexts)
{
    Grid grid;
    auto& e = Open(&grid, false);
    const std::string texts[] = {"\"", "'\"\\", std::string(10 * 1024, 'q'), "\xC3", "\xFF\xFE\xFD", "a\x01\x7F\t",
        "%s%n"};
    for (const std::string& t : texts) {
        for (auto* input : Inputs(e.TabPage(ProjectionManager::TabSystem))) {
            input->property->SetText(t.c_str());
            input->RememberShownText();
            EXPECT_TRUE(input->Change());
        }
        for (auto* input : Inputs(e.TabPage(ProjectionManager::TabGrid))) {
            input->property->SetText(t.c_str());
            EXPECT_TRUE(input->Change());
        }
        EXPECT_TRUE(e.Modified());
        EXPECT_TRUE(e.ShowTab(ProjectionManager::TabGrid));
        GridItem rec;
        e.TypedSystem(rec);
        EXPECT_EQ(std::string(rec.country.GetText()), t);
        e.SetProjectionProps();
        e.ForgetEdits();
        EXPECT_EQ(e.FindParam("Type")->GetInt(), 100);
    }
}

// The reference projinfo printed (tests/data/mapview/make-projinfo-reference.sh).
namespace {

std::map<std::string, std::string> ProjParams(const std::string& text)
{
    std::map<std::string, std::string> params;
    std::istringstream words(text);
    std::string w;
    while (words >> w) {
        if (w[0] != '+')
            continue;
        size_t eq = w.find('=');
        params[w.substr(1, eq == std::string::npos ? std::string::npos : eq - 1)] =
            eq == std::string::npos ? "" : w.substr(eq + 1);
    }
    return params;
}

struct ProjinfoSystem {
    int gridId = 0;
    int epsg = 0;
    std::map<std::string, std::string> params;
};

struct ProjinfoReference {
    std::vector<ProjinfoSystem> systems;
    // Semi-major axis and inverse flattening (from b where only that is given).
    std::map<std::string, std::pair<double, double>> ellipsoids;
};

ProjinfoReference ReadProjinfoReference()
{
    ProjinfoReference ref;
    std::ifstream in(RAVOLIN_TEST_DATA "/mapview/projinfo-reference.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string key;
        w >> key;
        if (key == "system") {
            ProjinfoSystem s;
            w >> s.gridId >> s.epsg;
            std::string rest;
            std::getline(w, rest);
            s.params = ProjParams(rest);
            ref.systems.push_back(s);
        } else if (key == "ellps") {
            std::string name, a, second;
            w >> name >> a >> second;
            double major = std::atof(a.c_str() + 2);
            double rf = 0;
            if (second.compare(0, 3, "rf=") == 0) {
                rf = std::atof(second.c_str() + 3);
            } else if (second.compare(0, 2, "b=") == 0) {
                double b = std::atof(second.c_str() + 2);
                rf = b == major ? 0 : major / (major - b);
            }
            ref.ellipsoids[name] = {major, rf};
        }
    }
    return ref;
}

} // namespace

// Fifty-one shipped systems of the common types, chosen in the editor's
// selector: the parameters it shows agree with what projinfo printed.
TEST_F(ProjEditor, ShippedSystemsAgreeWithProjinfo)
{
    ProjinfoReference ref = ReadProjinfoReference();
    ASSERT_EQ(ref.systems.size(), 51u);
    auto& ellipsoids = ref.ellipsoids;
    ASSERT_GT(ellipsoids.size(), 20u);
    std::map<int, Line> lines;
    for (const Line& l : ReadCatalogue(Shipped()))
        lines[std::atoi(l[0].c_str())] = l;

    Grid grid;
    auto& e = Open(&grid, false);
    int compared = 0;
    for (ProjinfoSystem& sys : ref.systems) {
        ASSERT_TRUE(lines.count(sys.gridId)) << sys.gridId;
        const Line& l = lines[sys.gridId];
        auto& p = sys.params;
        SCOPED_TRACE("EPSG:" + l[1] + " " + l[5]);
        ASSERT_FALSE(p.empty());
        ASSERT_TRUE(ChooseById(e, sys.gridId, sys.epsg));
        auto param = [&](const char* n) { return e.FindParam(n)->GetReal(); };
        EXPECT_EQ(e.FindParam("EpsgCode")->GetInt(), std::atoi(l[1].c_str()));
        EXPECT_STREQ(e.FindParam("GridName")->GetText(), l[5].c_str());

        // The ellipsoid.
        double a = 0, rf = 0;
        std::string datum = p.count("datum") ? p["datum"] : "";
        std::string ellps = p.count("ellps") ? p["ellps"] : datum == "WGS84" ? "WGS84" : datum == "NAD83" ? "GRS80" : datum == "NAD27" ? "clrk66" : "";
        if (!ellps.empty()) {
            ASSERT_TRUE(ellipsoids.count(ellps)) << ellps;
            a = ellipsoids[ellps].first;
            rf = ellipsoids[ellps].second;
        } else {
            a = std::atof(p["a"].c_str());
            rf = p.count("rf") ? std::atof(p["rf"].c_str()) : a / (a - std::atof(p["b"].c_str()));
        }
        EXPECT_NEAR(param("SemiMajorAxis"), a, 1e-3);
        EXPECT_NEAR(param("InvFlattening"), rf, 1e-6);
        if (p.count("towgs84")) {
            double t[7] = {};
            std::sscanf(p["towgs84"].c_str(), "%lf,%lf,%lf,%lf,%lf,%lf,%lf", &t[0], &t[1], &t[2], &t[3], &t[4],
                &t[5], &t[6]);
            const char* names[] = {"DeltaX", "DeltaY", "DeltaZ", "RotX", "RotY", "RotZ", "DatumScale"};
            for (int k = 0; k < 7; ++k)
                EXPECT_NEAR(param(names[k]), t[k], 1e-6) << names[k];
        }

        std::string proj = p["proj"];
        int type = e.FindParam("Type")->GetInt();
        if (proj == "longlat") {
            EXPECT_EQ(type, int(ProjGeographic));
            ++compared;
            continue;
        }
        // Units: false easting and northing are in the system's unit.
        double unit = 1;
        if (p["units"] == "us-ft")
            unit = 1200.0 / 3937.0;
        else if (p["units"] == "ft")
            unit = 0.3048;
        else if (p.count("to_meter"))
            unit = std::atof(p["to_meter"].c_str());
        EXPECT_NEAR(param("UnitScale") * unit, 1.0, 1e-9);
        double lon0 = std::atof(p["lon_0"].c_str()), lat0 = std::atof(p["lat_0"].c_str());
        double k0 = p.count("k") ? std::atof(p["k"].c_str()) : p.count("k_0") ? std::atof(p["k_0"].c_str()) : 1;
        double x0 = std::atof(p["x_0"].c_str()), y0 = std::atof(p["y_0"].c_str());
        if (proj == "utm") {
            lon0 = std::atoi(p["zone"].c_str()) * 6 - 183;
            lat0 = 0;
            k0 = 0.9996;
            x0 = 500000;
            y0 = p.count("south") ? 10000000 : 0;
        }
        if (p["pm"] == "paris")
            lon0 += 2.33722917;
        EXPECT_NEAR(param("Lon0"), lon0, 1e-9);
        EXPECT_NEAR(param("Lat0"), lat0, 1e-9);
        EXPECT_NEAR(param("GridScale"), k0, 1e-12);
        EXPECT_NEAR(param("FalseEasting") * unit, x0, 1e-3);
        EXPECT_NEAR(param("FalseNorthing") * unit, y0, 1e-3);
        if (proj == "utm" || proj == "tmerc") {
            EXPECT_EQ(type, int(ProjTransverseMercator));
        } else if (proj == "lcc") {
            EXPECT_EQ(type, int(ProjLambert));
            EXPECT_NEAR(param("Lat1"), std::atof(p["lat_1"].c_str()), 1e-9);
            EXPECT_NEAR(param("Lat2"), p.count("lat_2") ? std::atof(p["lat_2"].c_str()) : 0, 1e-9);
        } else if (proj == "merc") {
            EXPECT_EQ(type, int(ProjMercator));
        } else {
            ADD_FAILURE() << "projection " << proj;
        }
        ++compared;
    }
    EXPECT_EQ(compared, 51);
}
