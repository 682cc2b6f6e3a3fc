// The filter request over a project of layers written by ogr2ogr: the
// records each filter leaves shown are the ones ogrinfo -where counts for
// the same condition. The layers and the counts are made by
// tests/app/make-filter-fixtures.sh from the case table filters.txt.
#include "app/App.h"
#include "app/AppFixture.h"
#include "features/Table.h"
#include "formats/vector/VectorGeoJson.h"
#include "formats/vector/VectorShpDbf.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "settings/SettingsData.h"
#include "support/SystemTestTools.h"
#include "ui/controls/UiState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string kData = std::string(RAVOLIN_TEST_DATA) + "/app/filters/";

// Trees and paths at the top, parcels (shapefile) and plots (GeoJSON) in a group.
std::string Project()
{
    auto layer = [](const char* keyword, const char* name, const char* file, const char* indent) {
        return std::string(indent) + "Begin " + keyword + "\r\n" + indent + "\tName=" + name + "\r\n" + indent
            + "\tSource=" + kData + file + "\r\n" + indent + "End " + keyword + "\r\n";
    };
    return "Begin Project\r\n\tName=Filters\r\n" + layer("VectorShp", "Trees", "trees.shp", "\t")
        + layer("VectorShp", "Paths", "paths.shp", "\t") + "\tBegin LayerGroup\r\n\t\tName=Land\r\n"
        + layer("VectorShp", "Parcels", "parcels.shp", "\t\t")
        + layer("VectorGeoJson", "Plots", "plots.geojson", "\t\t") + "\tEnd LayerGroup\r\nEnd Project\r\n";
}

// A row of filters.txt: our condition for a layer of the project, OGR's
// for the same layer's file, and what ogrinfo -where counted.
struct Case {
    std::string layer;
    std::string file;
    std::string ogrLayer;
    std::string ours;
    std::string where;
    int count = -1;
};

std::vector<Case> ReadCases()
{
    std::vector<Case> cases;
    std::ifstream in(kData + "filters.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> columns;
        std::stringstream split(line);
        std::string column;
        while (std::getline(split, column, '\t'))
            columns.push_back(column);
        if (columns.size() != 6)
            continue;
        cases.push_back({columns[0], columns[1], columns[2], columns[3], columns[4], std::atoi(columns[5].c_str())});
    }
    return cases;
}

// The records the layer's table shows now.
int Shown(LayerVector* layer)
{
    int n = 0;
    for (int i = 0; i < layer->table.slots.GetCount(); ++i)
        n += (layer->table.slots[i].flags & RecordFiltered) == 0;
    return n;
}

class RequestFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VectorShpDbf::Register();
        VectorGeoJson::Register();
        const std::string project = dir.Write("Filters.rvp", Project());
        app = std::make_unique<App>();
        commands = std::make_unique<RecordingCommands>(log);
        app->map = &map;
        ASSERT_TRUE(map.LoadProject(project.c_str(), nullptr, nullptr, 0));
    }
    void TearDown() override
    {
        app->map = nullptr;
        app.reset();
        CurrentProjectPath().Clear();
        FocusControl() = nullptr;
    }
    LayerVector* Layer(const std::string& name)
    {
        auto* layer = dynamic_cast<LayerVector*>(map.FindLayer(name.c_str()));
        EXPECT_NE(layer, nullptr) << name;
        return layer;
    }
    static AppRequest Filters(const char* layer)
    {
        AppRequest r;
        r.kind = RequestApplyFilters;
        r.argument.SetText(layer, true);
        return r;
    }

    const std::vector<Case> cases = ReadCases();
    TestSupport::TempDir dir;
    Map map;
    RecordingCommands::Log log;
    std::unique_ptr<RecordingCommands> commands;
    std::unique_ptr<App> app;
};

TEST_F(RequestFilterTest, ANamedLayersFilterShowsWhatOgrinfoCounts)
{
    ASSERT_GE(cases.size(), 10u);
    for (const Case& c : cases) {
        LayerVector* layer = Layer(c.layer);
        ASSERT_NE(layer, nullptr);
        layer->FilterExpr.SetText(c.ours.c_str());
        EXPECT_TRUE(app->ProcessSingleRequest(Filters(c.layer.c_str()))) << c.ours;
        EXPECT_EQ(layer->table.shownCount, c.count) << c.layer << ": " << c.ours;
        EXPECT_EQ(Shown(layer), c.count) << c.layer << ": " << c.ours;
    }
    // An empty filter shows every record again.
    LayerVector* trees = Layer("Trees");
    trees->FilterExpr.SetText("");
    EXPECT_TRUE(app->ProcessSingleRequest(Filters("Trees")));
    EXPECT_EQ(Shown(trees), 8);
}

TEST_F(RequestFilterTest, TheQueuedRequestForAllLayersFiltersTopLayersAndGroupsAlike)
{
    // The last condition of each layer in the table, set before one request.
    std::vector<std::pair<LayerVector*, int>> expected;
    for (const Case& c : cases) {
        LayerVector* layer = Layer(c.layer);
        ASSERT_NE(layer, nullptr);
        layer->FilterExpr.SetText(c.ours.c_str());
        bool replaced = false;
        for (auto& [known, count] : expected)
            if (known == layer) {
                count = c.count;
                replaced = true;
            }
        if (!replaced)
            expected.emplace_back(layer, c.count);
    }
    ASSERT_EQ(expected.size(), 4u);
    // As the start-up worker asks: an empty text, through the queue.
    app->PostRequest(RequestApplyFilters, "");
    app->DrainRequests();
    EXPECT_EQ(app->PendingRequests(), 0);
    for (auto& [layer, count] : expected) {
        EXPECT_EQ(Shown(layer), count) << layer->Name.GetText();
        EXPECT_EQ(layer->table.shownCount, count) << layer->Name.GetText();
    }
}

} // namespace
