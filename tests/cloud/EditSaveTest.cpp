#include "cloud/EditSave.h"

#include "features/Record.h"
#include "foundation/Core.h"
#include "foundation/MainThread.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "support/RecordingCore.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A layer whose save answers what the test says, and counts the calls.
class SavedLayer final : public LayerVector {
public:
    bool Save(Table*) override
    {
        ++saves;
        return saveWorks;
    }
    bool saveWorks = true;
    int saves = 0;
};

int LiveRecords(const Table& table)
{
    int n = 0;
    for (const RecordSlot& slot : table.slots)
        n += (slot.flags & RecordDeleted) == 0;
    return n;
}

struct Case {
    const char* name;
    bool inMap;           // the layer sits in a map, not alone
    bool cloudProject;    // the map is a cloud project's
    bool projectLoaded;   // a project file is open
    bool busy;            // a worker holds the layers throughout
    bool layerSaves;
    bool projectSaves;    // the shell's project save answers true
    EditSave expected;
    int layerSavesSeen;
    int projectSavesSeen;
};

// The project file is saved after every layer save that worked, once, and
// only then.
TEST(EditSave, TheLayerThenItsProjectFile)
{
    RecordMainThread();
    const Case cases[] = {
        {"plain", true, false, true, false, true, true, EditSave::Saved, 1, 1},
        {"layer alone", false, false, true, false, true, true, EditSave::Saved, 1, 1},
        {"no project open", true, false, false, false, true, true, EditSave::Saved, 1, 0},
        {"layer refused", true, false, true, false, false, true, EditSave::LayerFailed, 1, 0},
        {"project refused", true, false, true, false, true, false, EditSave::ProjectFailed, 1, 1},
        {"cloud project, layer not synchronised", true, true, true, false, true, true, EditSave::Saved, 1, 1},
        {"busy", true, false, true, true, true, true, EditSave::Busy, 0, 0},
    };
    const std::string savedPath = CurrentProjectPath().GetText() ? CurrentProjectPath().GetText() : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCore core;
        Map map;
        auto* layer = new SavedLayer;
        std::unique_ptr<SavedLayer> alone;
        if (c.inMap)
            map.Append(layer);
        else
            alone.reset(layer);
        map.LastRefreshTime.SetReal(c.cloudProject ? 1 : 0);
        layer->saveWorks = c.layerSaves;
        CurrentProjectPath().Set(c.projectLoaded ? "/projects/p.rvp" : "");
        c.busy ? void(TakeBusyFlag()) : ReleaseBusyFlag();
        core.answer = c.projectSaves;
        EXPECT_EQ(SaveEditedLayer(*layer), c.expected);
        ReleaseBusyFlag();
        EXPECT_EQ(layer->saves, c.layerSavesSeen);
        EXPECT_EQ(core.Count("Invoke " + std::to_string(ShellSaveProject)), c.projectSavesSeen);
    }
    CurrentProjectPath().Set(savedPath.c_str());
}

// Records that could not all be added go again and nothing is saved, so a
// retry does not store the first ones twice.
TEST(EditSave, RecordsNotAllAddedAreTakenBackUnsaved)
{
    RecordMainThread();
    RecordingCore core;
    SavedLayer layer;
    ASSERT_NE(layer.table.AddField("N", ValueString, 8, 0, 0, nullptr, false), nullptr);
    Record record;
    ASSERT_TRUE(layer.table.Populate(record));
    ASSERT_TRUE(layer.table.AddRecord(record, 3));
    const int before = layer.table.GetRecordCount();
    ASSERT_TRUE(layer.table.AddRecord(record, 3));
    ASSERT_TRUE(layer.table.AddRecord(record, 3));
    EXPECT_EQ(SaveAddedRecords(layer, before, false), EditSave::NotAdded);
    EXPECT_EQ(LiveRecords(layer.table), before);
    EXPECT_EQ(layer.saves, 0);
    ASSERT_TRUE(layer.table.AddRecord(record, 3));
    EXPECT_EQ(SaveAddedRecords(layer, before, true), EditSave::Saved);
    EXPECT_EQ(LiveRecords(layer.table), before + 1);
    EXPECT_EQ(layer.saves, 1);
}

} // namespace
