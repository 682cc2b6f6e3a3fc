// The "Cloud layer" row of a vector layer panel against the fake cloud
// service: who may convert a layer, and what the conversion sends, in which
// order, and what a failed step leaves.
#include "cloud/CloudFixture.h"

#include "managers/CloudLayer.h"
#include "support/NewestLog.h"

#include <algorithm>
#include <filesystem>

namespace {

using CloudTest::Quoted;

class CloudLayerFixture : public CloudTest::CloudFixture {
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        manager.SetMap(map.get());
        VectorShpDbf::Register();
        project = folder.Slash() + "proj/";
        std::filesystem::create_directories(project);
        projectFile = project + "proj.rvp";
        map->Name.SetText("proj");
        map->OwnerUser.SetText("Anna");
        CurrentProjectPath().Set(projectFile.c_str());
        ASSERT_TRUE(map->SaveProject(projectFile.c_str(), 0));
        Control("/control/project_put", "{\"id\":\"P1\",\"name\":\"proj\",\"owner\":\"anna\",\"text\":\"x\"}");
    }
    void TearDown() override
    {
        root.DeleteChildren();
        CurrentProjectPath().Set("");
        CloudFixture::TearDown();
    }

    // A local shapefile layer of three points at path (not a cloud layer).
    VectorShpDbf& LocalLayer(const std::string& path)
    {
        auto* layer = new VectorShpDbf();
        map->Append(layer);
        layer->geomType = GeometryPoint;
        layer->Coordinates3d.SetInt(0);
        layer->table.AddField("Name", ValueString, 40, 0, 0, nullptr, false);
        layer->table.AddField("Number", ValueInt, 10, 0, 0, nullptr, false);
        layer->Source.SetText(path.c_str());
        layer->Name.SetText("Trees");
        layer->ID.SetText("L7");
        for (int k = 0; k < 3; ++k)
            AddPointFor(*layer, nullptr, "oak", k, k, WriteUser);
        EXPECT_TRUE(layer->Save());
        return *layer;
    }

    LayerManager::CloudLayerContent* Row(VectorShpDbf& layer)
    {
        auto* row = new LayerManager::CloudLayerContent(manager, &layer);
        root.Add(row, 0, "Cloud layer", 1);
        return row;
    }
    LayerManager::CloudLayerConfirmPanel* Confirmation()
    {
        for (::Control* c = root.firstChild; c; c = c->next) {
            if (auto* p = dynamic_cast<LayerManager::CloudLayerConfirmPanel*>(c))
                return p;
        }
        return nullptr;
    }
    int Requests(const std::string& path)
    {
        std::vector<std::string> all = CheckedBodies();
        return int(std::count(all.begin(), all.end(), path));
    }

    std::string project, projectFile;
    LayerManager manager {nullptr, nullptr};
    Panel root;
};

TEST_F(CloudLayerFixture, TheRowOpensTheConfirmationOnlyForTheOwnersLocalLayerInTheProjectFolder)
{
    struct Case {
        const char* what;
        double mapRefresh, layerRefresh;
        const char* owner;
        const char* file; // below the test folder
        bool result, opened;
        const char* warning;
    } cases[] = {
        {"not a cloud project", 0, 0, "anna", "proj/a.shp", false, false, nullptr},
        {"already a cloud layer", 1, 5, "anna", "proj/b.shp", false, false, nullptr},
        {"someone else's project", 1, 0, "bert", "proj/c.shp", true, false, nullptr},
        {"a folder that only starts like the project's", 1, 0, "anna", "proj2/d.shp",
            false, false, "Layer file is not in the project folder!"},
        {"outside through ..", 1, 0, "anna", "proj/../e.shp", false, false, "Layer file is not in the project folder!"},
        {"the owner, letter case aside", 1, 0, "ANNA", "proj/f.shp", true, true, nullptr},
    };
    std::filesystem::create_directories(folder.Slash() + "proj2");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        root.DeleteChildren();
        map->LastRefreshTime.SetReal(c.mapRefresh);
        map->OwnerUser.SetText(c.owner);
        VectorShpDbf& layer = LocalLayer(folder.Slash() + c.file);
        layer.LastRefreshTime.SetReal(c.layerRefresh);
        const int logs = LogCount();
        EXPECT_EQ(Row(layer)->Click(0, 0), c.result);
        EXPECT_EQ(Confirmation() != nullptr, c.opened);
        if (c.warning) {
            EXPECT_EQ(NewestLog().first, c.warning);
        } else {
            EXPECT_EQ(LogCount(), logs);
        }
        if (c.opened) {
            EXPECT_STREQ(Confirmation()->text.GetText(), "Trees");
        }
    }
    EXPECT_EQ(Requests("cloud/import_data"), 0);
}

TEST_F(CloudLayerFixture, TheRowSaysWhichKindOfLayerItIs)
{
    VectorShpDbf& layer = LocalLayer(project + "a.shp");
    LayerManager::CloudLayerContent* row = Row(layer);
    for (const double refresh : {0.0, 12.0}) {
        layer.LastRefreshTime.SetReal(refresh);
        row->Draw(nullptr);
        EXPECT_STREQ(row->detailText.GetText(), refresh > 0 ? "It's a Cloud layer" : "It's not a Cloud layer");
        EXPECT_EQ(row->secondIcon, refresh > 0 ? 9 : 1);
    }
}

TEST_F(CloudLayerFixture, ConfirmingUploadsTheRecordsThenSavesAndCommitsTheProject)
{
    VectorShpDbf& layer = LocalLayer(project + "trees.shp");
    LayerManager::CloudLayerConfirmPanel confirm(manager, &layer);
    const double before = CloudUtcNow();
    EXPECT_TRUE(confirm.PressOk());
    const double after = CloudUtcNow();

    // Every record went up as initial data, with its own identifier.
    std::map<std::string, std::string> store = Store("L7");
    EXPECT_EQ(store.size(), 3u);
    for (const auto& [id, action] : store)
        EXPECT_EQ(action, "I") << id;
    EXPECT_GE(layer.LastRefreshTime.GetReal(), before);
    EXPECT_LE(layer.LastRefreshTime.GetReal(), after);
    // The layer file holds the system fields the records went up with.
    VectorShpDbf reread;
    reread.Source.SetText((project + "trees.shp").c_str());
    ASSERT_TRUE(reread.Load(nullptr));
    EXPECT_GE(reread.table.FindField("RVID"), 0);
    // The project was saved (by the shell) before the commit.
    EXPECT_EQ(core->Count("Invoke 4"), 1);
    std::vector<std::string> paths = CheckedBodies();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], "cloud/import_data");
    EXPECT_EQ(paths[1], "cloud/commit");
}

TEST_F(CloudLayerFixture, AFailedStepKeepsTheConfirmationAndAFailedCommitIsRetriedAlone)
{
    VectorShpDbf& layer = LocalLayer(project + "trees.shp");
    LayerManager::CloudLayerConfirmPanel confirm(manager, &layer);

    // The records refused: the layer stays local and nothing is committed.
    Fault("cloud/import_data", "refuse");
    EXPECT_FALSE(confirm.PressOk());
    EXPECT_EQ(layer.LastRefreshTime.GetReal(), 0);
    EXPECT_EQ(Requests("cloud/commit"), 0);
    EXPECT_EQ(core->Count("Invoke 4"), 0);

    // The records in, the commit cut off: the layer already counts as a
    // cloud layer, and a second OK sends only the commit.
    Fault("cloud/commit", "cut");
    EXPECT_FALSE(confirm.PressOk());
    const double marked = layer.LastRefreshTime.GetReal();
    EXPECT_GT(marked, 0);
    EXPECT_EQ(Requests("cloud/import_data"), 2);
    EXPECT_TRUE(confirm.PressOk());
    EXPECT_EQ(Requests("cloud/import_data"), 2);
    EXPECT_EQ(Requests("cloud/commit"), 2);
    EXPECT_EQ(layer.LastRefreshTime.GetReal(), marked);
    EXPECT_EQ(Store("L7").size(), 3u);
}

} // namespace
