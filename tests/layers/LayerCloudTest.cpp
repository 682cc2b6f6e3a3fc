#include "layers/FieldCalc.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "foundation/Workers.h"
#include "foundation/UiTasks.h"

#include "../support/RecordingCore.h"
#include "AddRecord.h"
#include "support/NewestLog.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// A layer whose file is a list of rows kept in memory: saves are counted
// and may fail; a load gives the file's own fields (F as Int, G as String)
// and rows, as a format reader would.
class MemoryFileLayer final : public LayerVector {
public:
    bool Save(Table*) override
    {
        ++saves;
        return saveAnswer;
    }
    bool Load(const double*) override
    {
        ++loads;
        if (!loadAnswer)
            return false;
        table.FreeRecords();
        table.FreeFields();
        table.AddField("F", ValueInt, 6, 0, WriteLoad, nullptr, false);
        table.AddField("G", ValueString, 10, 0, WriteLoad, nullptr, false);
        for (int k = 0; k < fileRows; ++k)
            AddRecord(*this, "point:[1,2]", {std::to_string(k).c_str(), "g"});
        return true;
    }
    int saves = 0;
    bool saveAnswer = true;
    int loads = 0;
    bool loadAnswer = true;
    int fileRows = 2;
};

std::vector<std::string> Names(const LayerVector& layer)
{
    std::vector<std::string> out;
    for (const Field* f : layer.table.fields)
        out.push_back(f->Name.GetText());
    return out;
}

// Records what the finishing step saw; the test thread plays the
// user-interface thread and runs the completions.
class QueueFinisher final : public FieldCalcFinisher {
public:
    bool Finish(FieldCalcJob& job) override
    {
        finished.push_back(job.changed);
        return true;
    }
    std::vector<int> finished;
};

FieldCalcJob* Job(LayerVector& layer, const char* expression)
{
    auto* job = new FieldCalcJob;
    job->layer = &layer;
    job->field = 0;
    job->expression.Set(expression);
    return job;
}

void FillRows(LayerVector& layer, int rows)
{
    layer.table.AddField("N", ValueInt, 8, 0, WriteLoad, nullptr, false);
    for (int k = 0; k < rows; ++k)
        AddRecord(layer, "point:[1,1]", {"1"});
}

} // namespace

TEST(LayerCloud, PrepareAppendsTheSystemFieldsAndGivesNewIds)
{
    RecordingCore core;
    core.cloudUser = "anna";
    Map map;
    auto* layer = new MemoryFileLayer();
    map.Append(layer);
    layer->table.AddField("Name", ValueString, 20, 0, WriteLoad, nullptr, false);
    for (int k = 0; k < 4; ++k)
        AddRecord(*layer, "point:[1,2]", {"x"});
    ASSERT_TRUE(layer->table.DeleteRecord(2, 0));

    ASSERT_TRUE(layer->PrepareForCloud());
    EXPECT_EQ(Names(*layer),
        (std::vector<std::string> {"Name", "RVID", "RVCREATE", "RVTERM", "RVACTION", "RVUSER", "RVOWNER"}));
    for (int k = 1; k < 7; ++k) {
        EXPECT_TRUE(layer->table.fields[k]->Hidden) << k;
        EXPECT_EQ(layer->table.fields[k]->Decimals, 0);
    }
    EXPECT_STREQ(layer->table.fields[3]->Default.GetText(), "94670726399");
    EXPECT_EQ(layer->table.fields[4]->Width, 1);
    EXPECT_EQ(layer->saves, 1);

    std::set<std::string> ids;
    Record r;
    layer->table.Populate(r);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(layer->table.GetRecord(i, r, true, nullptr));
        ids.insert(r.GetText(1));
        // The deleted record keeps its action: it is never sent.
        EXPECT_STREQ(r.GetText(4), i == 2 ? "" : "U") << i;
    }
    EXPECT_EQ(ids.size(), 4u); // the deleted record too
    EXPECT_EQ(ids.count(""), 0u);

    // A failed save is the answer.
    layer->saveAnswer = false;
    EXPECT_FALSE(layer->PrepareForCloud());
}

// A layer of a project that was a cloud project once: deletions the user
// made since are still waiting for that project's service.
TEST(LayerCloud, PrepareDropsTheDeletionsWaitingForTheOldProject)
{
    RecordingCore core;
    Map map;
    auto* layer = new MemoryFileLayer();
    map.Append(layer);
    layer->table.AddField("Name", ValueString, 20, 0, WriteLoad, nullptr, false);
    layer->table.AddField("RVID", ValueString, 35, 0, WriteLoad, nullptr, false);
    layer->table.AddField("RVACTION", ValueString, 1, 0, WriteLoad, nullptr, false);
    const struct {
        const char* name;
        const char* action;
        bool userDeletes;
    } rows[] = {
        {"kept", "O", false},
        {"new", "I", false},
        {"edited", "U", false},
        {"waiting", "D", false},
        {"lower", "d", false},
        {"sent", "O", true},   // becomes "D"
        {"unsent", "I", true}, // never sent: the table drops it itself
    };
    for (const auto& row : rows)
        AddRecord(*layer, "point:[1,2]", {row.name, (std::string("old-") + row.name).c_str(), row.action});
    for (int i = 0; i < int(std::size(rows)); ++i) {
        if (rows[i].userDeletes) {
            ASSERT_TRUE(layer->table.DeleteRecord(i, WriteAction));
        }
    }

    ASSERT_TRUE(layer->PrepareForCloud());
    EXPECT_EQ(layer->saves, 1);
    const int name = layer->table.FindField("Name");
    const int id = layer->table.FindField("RVID");
    const int action = layer->table.FindField("RVACTION");
    std::map<std::string, std::string> live; // name -> action
    std::set<std::string> ids;
    Record r;
    layer->table.Populate(r);
    for (int i = 0; i < layer->table.GetRecordCount(); ++i) {
        if (layer->table.slots[i].flags & RecordDeleted)
            continue;
        ASSERT_TRUE(layer->table.GetRecord(i, r, true, nullptr));
        live[r.GetText(name)] = r.GetText(action);
        ids.insert(r.GetText(id));
    }
    // Every row the user still has, each under a fresh id; no deleted one.
    EXPECT_EQ(live, (std::map<std::string, std::string> {{"kept", "U"}, {"new", "I"}, {"edited", "U"}}));
    EXPECT_EQ(ids.size(), 3u);
    for (const std::string& fresh : ids) {
        EXPECT_TRUE(fresh.size() > 4 && fresh.rfind("old-", 0) != 0) << fresh;
    }
}

TEST(LayerCloud, PrepareReshapesAnExistingSystemField)
{
    RecordingCore core;
    MemoryFileLayer layer;
    layer.table.AddField("rvid", ValueInt, 10, 0, WriteLoad, nullptr, false);
    ASSERT_TRUE(layer.PrepareForCloud());
    ASSERT_EQ(layer.table.GetFieldCount(), 6);
    const Field* id = layer.table.fields[0];
    EXPECT_STREQ(id->Name.GetText(), "rvid");
    EXPECT_EQ(id->Type, ValueString);
    EXPECT_EQ(id->Width, 35);
    EXPECT_STREQ(id->Default.GetText(), "GUID");
    EXPECT_TRUE(id->Hidden);
}

TEST(LayerCloud, RecalculateNeedsAGridAndRecords)
{
    RecordingCore core;
    {
        LayerVector orphan; // no map, no grid
        orphan.table.AddField("X", ValueReal, 12, 2, WriteLoad, "East", false);
        AddRecord(orphan, "point:[5,6]", {"0"});
        EXPECT_FALSE(orphan.RecalculateRecords(1, 0));
        Record r;
        orphan.table.Populate(r);
        orphan.table.GetRecord(0, r, false, nullptr);
        EXPECT_DOUBLE_EQ(r.GetReal(0), 0);
    }
    Map map;
    map.projection.grid.projectionType = 1;
    auto* layer = new LayerVector();
    map.Append(layer);
    layer->table.AddField("X", ValueReal, 12, 2, WriteLoad, "East", false);
    EXPECT_FALSE(layer->RecalculateRecords(1, 0)); // no records
    AddRecord(*layer, "point:[5,6]", {"0"});
    AddRecord(*layer, "point:[7,8]", {"0"});
    layer->table.slots[1].flags |= RecordDeleted;
    ASSERT_TRUE(layer->RecalculateRecords(1, 0));
    EXPECT_TRUE(layer->table.recordsChanged);
    Record r;
    layer->table.Populate(r);
    ASSERT_TRUE(layer->table.GetRecord(0, r, false, nullptr));
    EXPECT_DOUBLE_EQ(r.GetReal(0), 5);
    ASSERT_TRUE(layer->table.GetRecord(1, r, true, nullptr));
    EXPECT_DOUBLE_EQ(r.GetReal(0), 0); // deleted: skipped
}

// Each field's records that kept a cell whose result did not fit: the
// recalculated field's own, then its calculated dependents' in turn; a cell
// that kept its value moves no dependent.
TEST(LayerCloud, RecalculationListsTheRefusalsOfEveryField)
{
    RecordingCore core;
    Map map;
    map.projection.grid.projectionType = 1;
    auto* layer = new LayerVector();
    map.Append(layer);
    layer->table.AddField("X", ValueReal, 5, 1, WriteLoad, "East", false);
    Field* twice = layer->table.AddField("Twice", ValueInt, 2, 0, WriteLoad, nullptr, false);
    Field* text = layer->table.AddField("Text", ValueString, 3, 0, WriteLoad, nullptr, false);
    ASSERT_TRUE(twice && text);
    twice->Calculate.Set("[X] * 2");
    text->Calculate.Set("[Twice] * 100");
    AddRecord(*layer, "point:[5,6]", {"0", "0", "a"}); // 10 fits Twice, "1000" not Text
    AddRecord(*layer, "point:[7000,8]", {"0", "0", "b"}); // 7000.0 is past X's 5 places
    AddRecord(*layer, "point:[4,8]", {"0", "0", "c"}); // 8 and "800" fit
    AddRecord(*layer, "point:[60,8]", {"0", "0", "d"}); // 120 is past Twice's 2 places
    std::vector<std::vector<int>> refused {{9}};
    ASSERT_TRUE(layer->RecalculateRecords(1, 0, &refused));
    EXPECT_EQ(refused, (std::vector<std::vector<int>> {{1}, {3}, {0}}));
    Record r;
    layer->table.Populate(r);
    const struct {
        double x, twice;
        const char* text;
    } want[] = {{5, 10, "a"}, {0, 0, "b"}, {4, 8, "800"}, {60, 0, "0"}};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(layer->table.GetRecord(i, r, true, nullptr));
        EXPECT_DOUBLE_EQ(r.GetReal(0), want[i].x) << i;
        EXPECT_DOUBLE_EQ(r.GetReal(1), want[i].twice) << i;
        EXPECT_STREQ(r.GetText(2), want[i].text) << i;
    }
}

// Only a record whose stored bytes change is rewritten: the others keep
// their cloud action and stay unmarked for the file's update. Half keeps
// two decimals, so 0.502 is the 0.5 it holds; Tag's texts differ by case.
TEST(LayerCloud, RecalculationRewritesOnlyTheRecordsItChanges)
{
    RecordingCore core;
    Map map;
    map.projection.grid.projectionType = 1;
    auto* layer = new LayerVector();
    map.Append(layer);
    layer->table.AddField("N", ValueReal, 12, 3, WriteLoad, nullptr, false);
    Field* half = layer->table.AddField("Half", ValueReal, 8, 2, WriteLoad, nullptr, false);
    Field* tag = layer->table.AddField("Tag", ValueString, 10, 0, WriteLoad, nullptr, false);
    ASSERT_TRUE(layer->table.AddField("RVACTION", ValueString, 1, 0, WriteLoad, nullptr, false));
    ASSERT_TRUE(half && tag);
    half->Calculate.Set("[N] / 2");
    const struct {
        const char *n, *half, *tag;
        double wantHalf;
        const char* wantAction;
    } rows[] = {
        {"3", "1.5", "Oak", 1.5, "O"}, // unchanged
        {"1.004", "0.5", "Oak", 0.5, "O"}, // 0.502 at two decimals
        {"4", "1", "Oak", 2, "U"}, // changed
        {"2.02", "1.02", "Oak", 1.01, "U"}, // changed in the last digit
        {"5000000", "7", "Oak", 7, "O"}, // 2500000.00 does not fit: refused, kept
        {"6", "", "Oak", 3, "U"}, // null to a number
    };
    for (const auto& row : rows)
        AddRecord(*layer, "point:[5,6]", {row.n, row.half, row.tag, "O"});
    std::vector<std::vector<int>> refused;
    ASSERT_TRUE(layer->RecalculateRecords(2, 1, &refused));
    EXPECT_EQ(refused, (std::vector<std::vector<int>> {{}, {4}, {}, {}}));
    Record r;
    layer->table.Populate(r);
    for (int i = 0; i < int(std::size(rows)); ++i) {
        ASSERT_TRUE(layer->table.GetRecord(i, r, true, nullptr));
        EXPECT_DOUBLE_EQ(r.GetReal(1), rows[i].wantHalf) << i;
        EXPECT_STREQ(r.GetText(3), rows[i].wantAction) << i;
        EXPECT_EQ((layer->table.slots[i].flags & RecordChanged) != 0, *rows[i].wantAction == 'U') << i;
    }

    // Nothing to change is no failure, and leaves the table unchanged.
    layer->table.recordsChanged = false;
    EXPECT_TRUE(layer->RecalculateRecords(2, 1));
    EXPECT_FALSE(layer->table.recordsChanged);

    // Texts are compared byte for byte: a case change is a change.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(layer->table.GetRecord(i, r, true, nullptr));
        r.SetText(2, i == 0 ? "oak" : "Oak");
        r.SetText(3, "O");
        ASSERT_TRUE(layer->table.UpdateRecord(i, r, WriteLoad, false));
    }
    tag->Calculate.Set("\"Oak\"");
    ASSERT_TRUE(layer->RecalculateRecords(2, 2));
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(layer->table.GetRecord(i, r, true, nullptr));
        EXPECT_STREQ(r.GetText(2), "Oak") << i;
        EXPECT_STREQ(r.GetText(3), i == 0 ? "U" : "O") << i;
    }
}

TEST(LayerCloud, CalculateFieldRemembersOnlyAChange)
{
    RecordingCore core;
    LayerVector layer;
    FillRows(layer, 3);
    EXPECT_EQ(layer.CalculateField(0, "7", false), 3);
    EXPECT_STREQ(layer.calcExpression.GetText(), "7");
    EXPECT_STREQ(layer.calcField.GetText(), "N");
    EXPECT_EQ(layer.CalculateField(0, "7", true), 0); // every value is 7 already
    EXPECT_STREQ(layer.calcExpression.GetText(), "7");
    EXPECT_FALSE(layer.calcSelectedOnly);
    EXPECT_EQ(layer.CalculateField(5, "8", false), 0);
}

TEST(LayerCloud, ReloadKeepsTheProjectsFieldDefinitions)
{
    RecordingCore core;
    Map map;
    auto* layer = new MemoryFileLayer();
    map.Append(layer);
    ASSERT_TRUE(layer->Load(nullptr));
    Field* f = layer->table.fields[0];
    f->Alias.Set("Count");
    f->Default.Set("Inc");
    f->Hidden = 1;
    layer->table.fields[1]->Required = 1;
    ASSERT_TRUE(layer->table.ModifyField(0, nullptr, ValueReal, 9, 2));

    layer->fileRows = 3;
    ASSERT_TRUE(layer->Reload());
    ASSERT_EQ(layer->table.GetRecordCount(), 3);
    f = layer->table.fields[0];
    EXPECT_STREQ(f->Alias.GetText(), "Count");
    EXPECT_STREQ(f->Default.GetText(), "Inc");
    EXPECT_TRUE(f->Hidden);
    EXPECT_TRUE(layer->table.fields[1]->Required);
    EXPECT_EQ(f->Type, ValueReal);
    EXPECT_EQ(f->Decimals, 2);
    // The rows were converted with the column: the file's 2 reads as 2.0.
    Record r;
    layer->table.Populate(r);
    ASSERT_TRUE(layer->table.GetRecord(2, r, false, nullptr));
    EXPECT_DOUBLE_EQ(r.GetReal(0), 2);
    EXPECT_STREQ(r.GetText(1), "g");

    // A failed read keeps nothing but says so.
    layer->loadAnswer = false;
    EXPECT_FALSE(layer->Reload());

    // Not available here: true, and the data stays.
    layer->loadAnswer = true;
    map.Platform.SetInt(2);
    const int loads = layer->loads;
    EXPECT_TRUE(layer->Reload());
    EXPECT_EQ(layer->loads, loads);
}

TEST(LayerCloud, FieldCalculationRunsAtOnceUpToAThousandRecords)
{
    RecordingCore core;
    QueueFinisher finisher;
    LayerVector layer;
    FillRows(layer, kFieldCalcForegroundLimit);
    EXPECT_EQ(RunFieldCalc(Job(layer, "2"), finisher), FieldCalcStart::Finished);
    EXPECT_EQ(finisher.finished, (std::vector<int> {1000}));
    EXPECT_EQ(core.Count("StartSyncProgress"), 0);
    EXPECT_FALSE(IsFieldCalcRunning());
}

TEST(LayerCloud, LargerTablesAreCalculatedOnAWorker)
{
    RecordingCore core;
    QueueFinisher finisher;
    LayerVector layer;
    FillRows(layer, kFieldCalcForegroundLimit + 1);
    layer.AddClass();
    ASSERT_EQ(RunFieldCalc(Job(layer, "3"), finisher), FieldCalcStart::Started);
    EXPECT_TRUE(IsFieldCalcRunning());
    EXPECT_EQ(core.Count("StartSyncProgress Field calculation... 1 12"), 1);
    EXPECT_TRUE(BusyFlagHeld());
    // A second run is refused while the first one runs.
    EXPECT_EQ(RunFieldCalc(Job(layer, "4"), finisher), FieldCalcStart::Refused);

    Workers::JoinAll();
    // Until the user-interface thread runs the completion, the layer is left alone.
    EXPECT_TRUE(layer.tableInUse);
    EXPECT_TRUE(BusyFlagHeld());
    Array<InfoHit> hits;
    EXPECT_FALSE(layer.Find("3", &hits, 0));
    EXPECT_TRUE(finisher.finished.empty());

    EXPECT_EQ(RunUiTasks(), 1);
    EXPECT_EQ(finisher.finished, (std::vector<int> {1001}));
    EXPECT_FALSE(layer.tableInUse);
    EXPECT_FALSE(IsFieldCalcRunning());
    EXPECT_FALSE(BusyFlagHeld());
    EXPECT_TRUE(layer.Find("3", &hits, 0));
    EXPECT_STREQ(layer.calcExpression.GetText(), "3");
}

TEST(LayerCloud, ABackgroundCalculationNeedsTheBusyFlagItsOwn)
{
    RecordingCore core;
    QueueFinisher finisher;
    LayerVector layer;
    FillRows(layer, kFieldCalcForegroundLimit + 1);
    TakeBusyFlag(); // another worker changes the map
    EXPECT_EQ(RunFieldCalc(Job(layer, "6"), finisher), FieldCalcStart::Refused);
    EXPECT_FALSE(IsFieldCalcRunning());
    EXPECT_FALSE(layer.tableInUse);
    EXPECT_TRUE(BusyFlagHeld());
    ReleaseBusyFlag();
}

TEST(LayerCloud, AWorkerThatCannotStartReleasesTheLayer)
{
    RecordingCore core;
    QueueFinisher finisher;
    LayerVector layer;
    FillRows(layer, kFieldCalcForegroundLimit + 1);
    Workers::FailNextStarts(1);
    EXPECT_EQ(RunFieldCalc(Job(layer, "5"), finisher), FieldCalcStart::Refused);
    EXPECT_EQ(NewestLog().first, "Field calculation failed!");
    EXPECT_FALSE(IsFieldCalcRunning());
    EXPECT_FALSE(layer.tableInUse);
    EXPECT_FALSE(BusyFlagHeld());
    EXPECT_TRUE(finisher.finished.empty());
    EXPECT_EQ(RunFieldCalc(nullptr, finisher), FieldCalcStart::Refused);
    // The next run starts.
    ASSERT_EQ(RunFieldCalc(Job(layer, "5"), finisher), FieldCalcStart::Started);
    Workers::JoinAll();
    EXPECT_EQ(RunUiTasks(), 1);
    EXPECT_EQ(finisher.finished, (std::vector<int> {1001}));
}
