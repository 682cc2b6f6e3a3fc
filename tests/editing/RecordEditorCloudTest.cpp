#include "editing/RecordEditor.h"

#include "cloud/CloudFixture.h"
#include "foundation/Workers.h"
#include "foundation/UiTasks.h"

#include <chrono>
#include <fstream>
#include <regex>
#include <thread>
#include <unistd.h>

namespace CloudTest {

class RecordEditorCloud : public CloudFixture {
};

TEST_F(RecordEditorCloud, ACommittedRecordReachesTheServiceAsOneUpdate)
{
    VectorShpDbf& layer = MakeLayer("edit.shp");
    layer.Edit.SetInt(1);
    AddPointFor(layer, "R1", "one", 1, 1, WriteUser);
    AddPointFor(layer, "R2", "two", 2, 2, WriteUser);
    SyncFieldIndex index;
    ASSERT_EQ(Cloud::SaveVectorLayer(index, &layer, nullptr), EditSave::Saved);
    ASSERT_EQ(Store().size(), 2u);
    const size_t sentBefore = CheckedBodies().size();

    int r1 = -1;
    Record record;
    layer.table.Populate(record);
    for (int i = 0; i < layer.table.GetRecordCount(); ++i) {
        if (layer.table.GetRecord(i, record, false, nullptr)
            && std::string(record.GetText(layer.table.FindField("RVID"))) == "R1")
            r1 = i;
    }
    ASSERT_GE(r1, 0);
    Panel host;
    ASSERT_TRUE(Editing::BuildRecFieldList(&host, &layer, r1, false, true));
    auto* header = dynamic_cast<Editing::AttribHeader*>(host.firstChild);
    ASSERT_NE(header, nullptr);
    layer.activeRecord.values[layer.table.FindField("Name")].SetText("one edited");
    layer.attribChanged = true;
    EXPECT_TRUE(header->PressSave());

    auto rows = Rows(layer);
    EXPECT_EQ(rows["R1"].name, "one edited");
    EXPECT_EQ(rows["R1"].action, "O");
    EXPECT_EQ(rows["R2"].name, "two");
    auto store = Store();
    EXPECT_EQ(store.size(), 2u);
    EXPECT_EQ(store["R1"], "U");
    // One upload carrying the one changed record.
    auto paths = CheckedBodies();
    int uploads = 0;
    for (size_t i = sentBefore; i < paths.size(); ++i)
        uploads += paths[i].find("update") != std::string::npos;
    EXPECT_EQ(uploads, 1);
}

TEST_F(RecordEditorCloud, ARecordWithNewMediaIsSavedBeforeItsUploadAndItsListAfter)
{
    SettingsData::Get().app.SyncMedia.SetInt(1);
    std::ofstream(folder.Slash() + "Project.rvp") << "Begin Project\nEnd Project\n";
    map->SetProjectPath((folder.Slash() + "Project.rvp").c_str());
    VectorShpDbf& layer = MakeLayer("media.shp");
    layer.table.AddField("Docs", ValueDocument, 200, 0, 0, nullptr, false);
    layer.Edit.SetInt(1);
    AddPointFor(layer, "R1", "one", 1, 1, WriteUser);
    SyncFieldIndex index;
    ASSERT_EQ(Cloud::SaveVectorLayer(index, &layer, map.get()), EditSave::Saved);
    std::ofstream(folder.Slash() + "photo.png") << "png bytes";

    Panel host;
    ASSERT_TRUE(Editing::BuildRecFieldList(&host, &layer, 0, false, true));
    auto* header = dynamic_cast<Editing::AttribHeader*>(host.firstChild);
    ASSERT_NE(header, nullptr);
    layer.activeRecord.values[layer.table.FindField("Docs")].SetText("photo.png");
    layer.attribChanged = true;
    // The upload held: the layer file already holds the record, its list
    // naming the file as the user gave it (ogrinfo reads it).
    Control("/control/fault", R"({"path":"media_upload","mode":"hold"})");
    header->PressSave();
    EXPECT_EQ(core->Count("StartSyncProgress Uploading media..."), 1);
    bool held = false;
    for (int k = 0; k < 3000 && !held; ++k) {
        held = Control("/control/held") == "1";
        if (!held)
            usleep(20000);
    }
    EXPECT_TRUE(held);
    const std::string info = RunOutput("ogrinfo -ro -al -q '" + std::string(layer.Source.GetText()) + "' 2>&1");
    EXPECT_NE(info.find("Docs (String) = photo.png"), std::string::npos) << info;
    Control("/control/release");
    // The worker saves the rewritten list.
    Workers::JoinAll();
    while (RunUiTasks() > 0) {
    }
    EXPECT_FALSE(BusyFlagHeld());
    Record record;
    layer.table.Populate(record);
    ASSERT_TRUE(layer.table.GetRecord(0, record, false, nullptr));
    const std::string docs = record.GetText(layer.table.FindField("Docs"));
    EXPECT_TRUE(std::regex_match(docs, std::regex("Media/Shared/[0-9A-F]{8}-[0-9A-F]{8}\\.png"))) << docs;
    EXPECT_EQ(Rows(layer)["R1"].action, "O");
    EXPECT_EQ(Control("/control/media_list").find(docs.substr(13, 17)) != std::string::npos, true);
    SettingsData::Get().app.SyncMedia.SetInt(0);
}

} // namespace CloudTest
