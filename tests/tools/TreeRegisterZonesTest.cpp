// The tree register's geometry steps on a small municipal project, their
// areas against shapely's for the same trees, utilities and public space.
#include "tools/TreeRegister.h"

#include "features/Field.h"
#include "features/Table.h"
#include "foundation/LogWriter.h"
#include "foundation/String.h"
#include "layers/LayerFactory.h"
#include "layers/LayerGroup.h"
#include "layers/LayerRecords.h"
#include "layers/LayerType.h"
#include "layers/Map.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"

#include "layers/AddRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Result and input layers whose saves are counted instead of written.
class CountedLayer final : public LayerVector {
public:
    bool Save(Table*) override
    {
        ++saves;
        return true;
    }
    int saves = 0;
};

Layer* MakeCounted(LayerGroup*)
{
    return new CountedLayer;
}

CountedLayer* ZonesLayer(const char* name, int geomType, std::vector<std::pair<const char*, int>> fields)
{
    auto* layer = new CountedLayer;
    layer->Name.SetText(name);
    layer->geomType = geomType;
    for (auto& f : fields)
        layer->table.AddField(f.first, f.second, 12, f.second == ValueReal ? 2 : 0, WriteLoad, nullptr, false);
    return layer;
}

void SaveAs(CountedLayer* layer, const char* name, const char* text)
{
    SavedExpression e;
    e.Name.Set(name);
    e.Expr.Set(text);
    layer->savedExpressions.Add(e);
}

double TotalArea(Map& map, const char* name, int* count = nullptr)
{
    auto* layer = dynamic_cast<LayerVector*>(map.FindLayer(name));
    if (!layer)
        return -1;
    Record r;
    layer->table.Populate(r);
    double area = 0;
    int n = 0;
    for (int i = 0; i < layer->table.GetRecordCount(); ++i) {
        if (!layer->table.GetRecord(i, r, false, nullptr))
            continue;
        area += std::fabs(r.geometry.GetArea(false));
        ++n;
    }
    if (count)
        *count = n;
    return area;
}

std::string Shapely(const std::string& script)
{
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const std::string path = TestFiles::TempFolder("treezones", "py") + "areas.py";
    std::ofstream(path) << script;
    return TestFiles::RunCommand(python + " '" + path + "' 2>&1");
}

class TreeRegisterZonesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hadGroups = CreateLayerProbe("LayerGroup");
        if (!hadGroups)
            RegisterGroupClasses();
        RegisterLayerClass("VectorMap", MakeCounted, TypeVectorMap);
        folder = TestFiles::TempFolder("treezones", "project");
        project = folder + "p.rvp";
        std::ofstream(project) << "";
        oldProject.Set(CurrentProjectPath().GetText());
        CurrentProjectPath().Set(project.c_str());
        map.SetProjectPath(project.c_str());

        trees = ZonesLayer("egyesfa", GeometryPoint, {{"TORZSATM_2", ValueInt}});
        AddRecord(*trees, "point:[100,100]", {"60"});
        AddRecord(*trees, "point:[103,101]", {"40"}); // overlaps the first
        AddRecord(*trees, "point:[200,150]", {"80"});
        AddRecord(*trees, "point:[150,180]", {"0"}); // no zone
        AddRecord(*trees, "point:[160,180]", {"-20"}); // no zone
        map.Append(trees);
        space = ZonesLayer("Közterület", GeometryArea, {{"name", ValueString}});
        AddRecord(*space, "area:[50,50 250,50 250,200 50,200]", {"a"});
        map.Append(space);

        auto* utilities = new LayerGroup;
        utilities->Name.SetText("Közmű");
        CountedLayer* water = ZonesLayer("Víz", GeometryLine, {{"d", ValueReal}});
        AddRecord(*water, "line:[20,60 420,90]", {"1"});
        SaveAs(water, "vedotav", "3");
        CountedLayer* gas = ZonesLayer("Gáz", GeometryLine, {{"tav", ValueReal}});
        AddRecord(*gas, "line:[95,95 110,190]", {"2.5"});
        AddRecord(*gas, "line:[300,300 320,300]", {"0"}); // no zone
        SaveAs(gas, "VEDOTAV", "[tav]");
        CountedLayer* hidden = ZonesLayer("Rejtett", GeometryLine, {{"d", ValueReal}});
        AddRecord(*hidden, "line:[0,0 10,0]", {"1"});
        SaveAs(hidden, "vedotav", "100");
        hidden->Visible.SetInt(0);
        utilities->Append(water);
        utilities->Append(gas);
        utilities->Append(hidden);
        map.Append(utilities);
    }
    void TearDown() override
    {
        UnregisterLayerClass("VectorMap");
        if (!hadGroups) {
            UnregisterLayerClass("LayerGroup");
            UnregisterLayerClass("LayerGroupPrivate");
        }
        CurrentProjectPath().Set(oldProject.GetText());
    }
    static bool CreateLayerProbe(const char* keyword)
    {
        Layer* layer = CreateLayer(keyword, nullptr);
        delete layer;
        return layer != nullptr;
    }
    TreeRunInput Input()
    {
        TreeRunInput in;
        in.map = &map;
        in.tree = trees;
        in.publicSpace = space;
        in.diamField = 0;
        in.visibleArea = false;
        for (int i = 0; i < 6; ++i)
            in.colours[i] = 0xFF739900u + uint32_t(i);
        return in;
    }

    RecordingCore core;
    Map map;
    bool hadGroups = false;
    std::string folder, project;
    String oldProject;
    CountedLayer* trees = nullptr;
    CountedLayer* space = nullptr;
};

} // namespace

TEST_F(TreeRegisterZonesTest, StepsMatchShapelyAndLandInTheResultGroup)
{
    std::vector<TreeMessage> messages;
    for (int step : {0, 2, 3, 4})
        EXPECT_TRUE(RunGeometryStep(Input(), step, messages)) << step;
    for (const TreeMessage& m : messages)
        EXPECT_EQ(m.kind, m.kind == LogInformation ? LogInformation : 0) << m.title.GetText() << m.detail.GetText();

    const std::string said = Shapely(R"(
from shapely.geometry import LineString, Point, Polygon
from shapely.ops import unary_union
trees = [(100, 100, 60), (103, 101, 40), (200, 150, 80)]
zones = [unary_union([Point(x, y).buffer(d / 200 * k, 64) for x, y, d in trees]) for k in (9, 15, 27)]
utility = unary_union([LineString([(20, 60), (420, 90)]).buffer(3, 64),
                       LineString([(95, 95), (110, 190)]).buffer(2.5, 64)])
space = Polygon([(50, 50), (250, 50), (250, 200), (50, 200)])
print(*[z.area for z in zones], utility.area, utility.intersection(zones[1]).area,
      space.difference(utility).area)
)");
    std::istringstream in(said);
    double expected[6];
    for (double& v : expected)
        ASSERT_TRUE(in >> v) << said;
    const char* names[6] = {"statzona", "gyokerzona", "csurgozona", "kozmuvedo", "kozmukonf", "beultetheto"};
    for (int i = 0; i < 6; ++i) {
        int count = 0;
        const double area = TotalArea(map, names[i], &count);
        EXPECT_GT(count, 0) << names[i];
        EXPECT_NEAR(area, expected[i], expected[i] * 0.005) << names[i];
    }
    // The overlapping trees share one zone; the far one has its own.
    int count = 0;
    TotalArea(map, "gyokerzona", &count);
    EXPECT_EQ(count, 2);

    auto* group = dynamic_cast<LayerGroup*>(map.FindLayer("Elemzés"));
    ASSERT_NE(group, nullptr);
    // The results draw over the layers they analyse.
    EXPECT_EQ(map.GetAt(0), group);
    ASSERT_EQ(group->GetCount(), 6);
    EXPECT_STREQ(group->GetAt(0)->Name.GetText(), "kozmukonf"); // first place: drawn on top
    auto* roots = dynamic_cast<LayerVector*>(map.FindLayer("gyokerzona"));
    ASSERT_NE(roots, nullptr);
    EXPECT_EQ(std::string(roots->Source.GetText()), folder + "gyokerzona.map");
    ASSERT_EQ(roots->classes.GetCount(), 1);
    EXPECT_EQ(uint32_t(roots->classes[0]->FillColor.GetInt()), 0xFF009973u + (1u << 16)); // red and blue exchanged
    auto* plantable = dynamic_cast<LayerVector*>(map.FindLayer("beultetheto"));
    ASSERT_NE(plantable, nullptr);
    EXPECT_EQ(plantable->classes[0]->Fill.GetInt(), 3003);
    EXPECT_GT(dynamic_cast<CountedLayer*>(roots)->saves, 0);

    // A second run replaces the records instead of adding to them.
    messages.clear();
    ASSERT_TRUE(RunGeometryStep(Input(), 0, messages));
    EXPECT_NEAR(TotalArea(map, "gyokerzona"), expected[1], expected[1] * 0.005);
    EXPECT_EQ(group->GetCount(), 6);
}

TEST_F(TreeRegisterZonesTest, MissingLayersAreNamedAndNothingIsStored)
{
    std::vector<TreeMessage> messages;
    TreeRunInput in = Input();
    in.publicSpace = nullptr;
    space->Name.SetText("Park");
    EXPECT_FALSE(RunGeometryStep(in, 3, messages));
    EXPECT_FALSE(RunGeometryStep(in, 4, messages));
    std::vector<std::string> titles;
    for (const TreeMessage& m : messages)
        if (m.kind == LogWarning)
            titles.push_back(m.title.GetText());
    EXPECT_EQ(titles, (std::vector<std::string> {"Közmű védőzóna nem található!", "Közterület réteg nem található!"}));
    EXPECT_EQ(TotalArea(map, "kozmukonf"), 0);

    // No project file: the layer is still made, and the save is refused in words.
    CurrentProjectPath().Set("");
    messages.clear();
    ASSERT_NE(TreePrepareDest(&map, "kozmukonf", 0xFF47D147u, 60, false, messages), nullptr);
    ASSERT_EQ(messages.size(), 0u); // found: made by step 3 above
    ASSERT_NE(TreePrepareDest(&map, "uj", 0xFF47D147u, 60, false, messages), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(std::string(messages[0].detail.GetText()), "There is no loaded project, please load one!");
}

// Distances that are no distance give no zone and stop nothing: the other
// utility keeps its zone, the run ends with its layers stored.
TEST_F(TreeRegisterZonesTest, BadDistancesGiveNoZoneAndStopNothing)
{
    auto* gas = dynamic_cast<CountedLayer*>(map.FindLayer("Gáz"));
    ASSERT_NE(gas, nullptr);
    auto runWith = [&](const char* text, std::vector<TreeMessage>& messages) {
        gas->savedExpressions.Clear();
        SaveAs(gas, "vedotav", text);
        return RunGeometryStep(Input(), 2, messages);
    };
    std::vector<TreeMessage> messages;
    ASSERT_TRUE(runWith("0", messages));
    const double waterOnly = TotalArea(map, "kozmuvedo");
    ASSERT_GT(waterOnly, 0);
    for (const char* text : {"'harom'", "0/0", "[tav]*(0-1)", "[nincs]", "sqrt(0-1)"}) {
        SCOPED_TRACE(text);
        messages.clear();
        EXPECT_TRUE(runWith(text, messages));
        EXPECT_NEAR(TotalArea(map, "kozmuvedo"), waterOnly, waterOnly * 1e-9);
        for (const TreeMessage& m : messages)
            EXPECT_NE(m.kind, LogError) << m.title.GetText() << m.detail.GetText();
    }
    // A huge distance is a distance: the run ends and the zone is finite.
    messages.clear();
    EXPECT_TRUE(runWith("1e9", messages));
    const double huge = TotalArea(map, "kozmuvedo");
    EXPECT_TRUE(std::isfinite(huge));
    EXPECT_GT(huge, waterOnly);
}

TEST_F(TreeRegisterZonesTest, AVanishedProjectFolderIsSaidAndTheRunStillEnds)
{
    ASSERT_EQ(std::remove(project.c_str()), 0);
    ASSERT_EQ(::rmdir(folder.c_str()), 0);
    std::vector<TreeMessage> messages;
    EXPECT_TRUE(RunGeometryStep(Input(), 0, messages));
    bool said = false;
    for (const TreeMessage& m : messages)
        said = said
            || (m.kind == LogError
                && std::string(m.detail.GetText()) == "Project's folder is missing, please reopen your project!");
    EXPECT_TRUE(said);
    EXPECT_GT(TotalArea(map, "gyokerzona"), 0);
}

// Diameters that are no size give no tree zone; a huge one gives a finite
// zone, and the run ends either way.
TEST_F(TreeRegisterZonesTest, BadDiametersGiveNoZoneAndStopNothing)
{
    CountedLayer* odd = ZonesLayer("egyesfa2", GeometryPoint, {{"atm", ValueReal}});
    for (const char* value : {"nan", "-inf", "kilenc", "0", "-20", "60"})
        AddRecord(*odd, "point:[100,100]", {value});
    AddRecord(*odd, "point:[1000000,100]", {"1e6"}); // a zone of 75 km, clear of the others
    map.Append(odd);
    TreeRunInput in = Input();
    in.tree = odd;
    in.diamField = 0;
    std::vector<TreeMessage> messages;
    EXPECT_TRUE(RunGeometryStep(in, 0, messages));
    int count = 0;
    const double area = TotalArea(map, "gyokerzona", &count);
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(std::isfinite(area));
    // The 60 cm tree's root zone is there whole beside the huge one.
    EXPECT_GT(area, 3.14 * 4.5 * 4.5);
}
