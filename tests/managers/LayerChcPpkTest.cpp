// The vector layer panel's "CHC PPK" section: shown on the LT700 only, and
// its button moving the layer's matching vertices by a correction file.
#include "managers/LayerChcPpk.h"
#include "managers/LayerManager.h"

#include "features/Record.h"
#include "features/Table.h"
#include "foundation/AppGlobals.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "support/NewestLog.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"
#include "ui/controls/UiState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Saves counted instead of written.
class ChcCountedLayer final : public LayerVector {
public:
    bool Save(Table*) override
    {
        ++saves;
        return true;
    }
    int saves = 0;
};

class LayerChcPpkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldOs.Set(OsName().GetText());
        folder = TestFiles::TempFolder("managers", "chcppk");
        host = new Panel;
        root.Add(host, 0, "LeftPanel", 100);
        root.width = 400;
        root.height = 800;
        LayerManagerShell().layerPanel = host;
        ASSERT_TRUE(manager.Open(host));
        map.projection.grid.projectionType = 100;
        layer = new ChcCountedLayer;
        layer->Name.SetText("Stakes");
        layer->geomType = GeometryPoint;
        layer->table.precision = 9; // degrees to the tenth of a millimetre
        layer->table.AddField("Name", ValueString, 20, 0, WriteLoad, nullptr, false);
        map.Append(layer);
        Record r;
        layer->table.Populate(r);
        r.geometry.Init(GeometryPoint);
        r.geometry.AddPoint(Point {19.1234567, 47.5, 0});
        layer->table.AddRecord(r, WriteLoad);
    }
    void TearDown() override
    {
        SetOsName(oldOs.GetText());
        root.DeleteChildren();
        LayerManagerShell().layerPanel = nullptr;
        std::filesystem::remove_all(folder);
    }
    // Whether the open layer's Data tab holds the section.
    bool SectionShown()
    {
        EXPECT_TRUE(manager.OpenLayer(layer, false));
        auto* data = dynamic_cast<Panel*>(host->FindByName("DataTab"));
        if (!data)
            return false;
        bool title = false, button = false;
        for (Control* c = data->firstChild; c; c = c->next) {
            title = title || c->name == "CHC PPK";
            button = button || c->name == "Start processing";
        }
        EXPECT_EQ(title, button);
        return title && button;
    }
    // A control of the section, by its name, in the open layer's Data tab.
    Control* SectionControl(const char* name)
    {
        auto* data = dynamic_cast<Panel*>(host->FindByName("DataTab"));
        return data ? data->FindByName(name) : nullptr;
    }
    Point Vertex()
    {
        Record r;
        layer->table.Populate(r);
        EXPECT_TRUE(layer->table.GetRecord(0, r, false, nullptr));
        return r.geometry.parts[0][0];
    }

    RecordingCore core;
    Map map;
    LayerManager manager {&map, nullptr};
    Panel root;
    Panel* host = nullptr;
    ChcCountedLayer* layer = nullptr;
    std::string folder;
    String oldOs;
};

} // namespace

TEST_F(LayerChcPpkTest, SectionShowsOnlyOnTheLt700)
{
    const struct {
        const char* os;
        bool shown;
    } cases[] = {{"Windows 10 Pro, AMD64", false}, {"CHC LT700, ARM64", true}, {"LT700H, x86", true},
        {"chc lt700, ARM64", false}, {"", false}};
    for (const auto& c : cases) {
        SetOsName(c.os);
        EXPECT_EQ(SectionShown(), c.shown) << c.os;
    }
}

TEST_F(LayerChcPpkTest, StartMovesMatchedVerticesSavesAndReports)
{
    SetOsName("CHC LT700, ARM64");
    ASSERT_TRUE(SectionShown());
    auto* input = dynamic_cast<Input*>(SectionControl("Select PPK file"));
    ASSERT_NE(input, nullptr);
    ASSERT_NE(input->property, nullptr);
    EXPECT_EQ(input->property->name, "ChcPpkFile");
    auto* start = dynamic_cast<Button*>(SectionControl("Start processing"));
    ASSERT_NE(start, nullptr);

    // Nothing chosen, or a file that is not one: nothing moves or is saved.
    EXPECT_FALSE(start->Click(0, 0));
    TestFiles::WriteAll(folder + "other.rvCorrHCN", "no header\n19.1234567,47.5,0,1,2,3\n");
    input->property->SetText((folder + "other.rvCorrHCN").c_str());
    EXPECT_FALSE(start->Click(0, 0));
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("File is not valid!"), std::string("Not a CHC HCN correction file!")));

    // 1e-7 off the vertex: no match.
    TestFiles::WriteAll(folder + "far.rvCorrHCN", "CHC HCN correction\n19.1234568,47.5,0,47.6,19.2,101.5\n");
    input->property->SetText((folder + "far.rvCorrHCN").c_str());
    EXPECT_FALSE(start->Click(0, 0));
    EXPECT_EQ(NewestLog().first, "No vertex has been modified! ");
    EXPECT_EQ(layer->saves, 0);
    EXPECT_DOUBLE_EQ(Vertex().x, 19.1234567);

    // 5e-8 off: the vertex takes the corrected longitude, latitude and height.
    TestFiles::WriteAll(folder + "near.rvCorrHCN", "CHC HCN correction\n19.12345675,47.5,0,47.6,19.2,101.5\n");
    input->property->SetText((folder + "near.rvCorrHCN").c_str());
    EXPECT_TRUE(start->Click(0, 0));
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("CHC postproceccing is finished!"), std::string("1 - vertices")));
    EXPECT_EQ(layer->saves, 1);
    EXPECT_EQ(core.Count("ScheduleRedraw"), 1);
    const Point p = Vertex();
    EXPECT_NEAR(p.x, 19.2, 1e-7);
    EXPECT_NEAR(p.y, 47.6, 1e-7);
    EXPECT_NEAR(p.z, 101.5, 1e-3);
}
