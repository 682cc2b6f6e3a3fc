#include "editing/RecordEditor.h"

#include "cloud/CloudFixture.h"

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
    ASSERT_EQ(Cloud::SaveVectorLayer(index, &layer, nullptr), 1);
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

} // namespace CloudTest
