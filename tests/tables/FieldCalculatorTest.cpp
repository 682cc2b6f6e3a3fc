#include "tables/FieldCalculator.h"

#include "tables/LastMessage.h"
#include "layers/AddRecord.h"
#include "support/FinishWorkers.h"
#include "support/RecordingCore.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A layer whose saves are counted, failing on demand.
class CountingLayer final : public LayerVector {
public:
    bool Save(Table*) override
    {
        ++saves;
        return saveAnswer;
    }
    int saves = 0;
    bool saveAnswer = true;
};

// Finishing saves as the calculator does; the test thread plays the
// user-interface thread and runs the completions.
class TestFinisher final : public FieldCalcFinisher {
public:
    bool Finish(FieldCalcJob& job) override
    {
        counts.push_back(job.changed);
        return FinishCalculatorRun(job);
    }
    std::vector<int> counts;
};

std::string Choices(const LayerVector& layer)
{
    std::string out;
    for (const FieldChoice& c : CalculatorFields(layer))
        out += std::to_string(c.field) + ":" + c.name.GetText() + " ";
    return out;
}

void AddFields(LayerVector& layer)
{
    for (const char* name : {"Name", "RVID", "RVCREATE", "RVTERM", "RVACTION", "RVUSER", "Height"})
        layer.table.AddField(name, ValueString, 20, 0, WriteLoad, nullptr, false);
}

} // namespace

TEST(FieldCalculator, CloudLayersOfferNoSystemFields)
{
    LayerVector local;
    AddFields(local);
    EXPECT_EQ(Choices(local), "-1:<None> 0:Name 1:RVID 2:RVCREATE 3:RVTERM 4:RVACTION 5:RVUSER 6:Height ");
    LayerVector cloud;
    AddFields(cloud);
    cloud.LastRefreshTime.SetText("1700000000");
    EXPECT_EQ(Choices(cloud), "-1:<None> 0:Name 6:Height ");
}

TEST(FieldCalculator, RemembersTheChosenFieldByName)
{
    LayerVector layer;
    AddFields(layer);
    EXPECT_EQ(RememberedCalculatorField(layer), -1);
    RememberCalculatorField(layer, 6);
    EXPECT_STREQ(layer.calcField.GetText(), "Height");
    ASSERT_TRUE(layer.table.MoveField(6, 0, WriteLoad));
    EXPECT_EQ(RememberedCalculatorField(layer), 0); // found by name, not by place
    RememberCalculatorField(layer, 7);
    EXPECT_EQ(RememberedCalculatorField(layer), -1);
}

TEST(FieldCalculator, FinishSavesOnlyAChangeAndReportsTheCount)
{
    RecordingCore core;
    CountingLayer layer;
    layer.table.AddField("N", ValueInt, 8, 0, WriteLoad, nullptr, false);
    for (int k = 0; k < 12; ++k)
        AddRecord(layer, "point:[1,1]", {"1"});

    FieldCalcJob none;
    none.layer = &layer;
    EXPECT_FALSE(FinishCalculatorRun(none));
    EXPECT_EQ(layer.saves, 0);

    FieldCalcJob job;
    job.layer = &layer;
    job.field = 0;
    job.changed = layer.CalculateField(0, "[N] + 1", false);
    ASSERT_EQ(job.changed, 12);
    ASSERT_TRUE(FinishCalculatorRun(job));
    EXPECT_EQ(layer.saves, 1);
    EXPECT_EQ(LastMessage(), "12 - records have been modified");
    EXPECT_EQ(LastMessage(true), "Modified field: N");
}

TEST(FieldCalculator, AFailedOrBlockedSaveResetsTheCount)
{
    RecordingCore core;
    CountingLayer layer;
    layer.table.AddField("N", ValueInt, 8, 0, WriteLoad, nullptr, false);
    AddRecord(layer, "point:[1,1]", {"1"});
    FieldCalcJob job;
    job.layer = &layer;
    job.field = 0;
    job.changed = 1;
    layer.saveAnswer = false;
    EXPECT_FALSE(FinishCalculatorRun(job));
    EXPECT_EQ(job.changed, 0);

    // Another worker holds the busy flag and keeps it: nothing is saved.
    layer.saveAnswer = true;
    layer.saves = 0;
    job.changed = 1;
    core.answer = false;
    TakeBusyFlag();
    EXPECT_FALSE(FinishCalculatorRun(job));
    ReleaseBusyFlag();
    EXPECT_EQ(core.Count("WaitWhileBusy"), 1);
    EXPECT_EQ(layer.saves, 0);
    EXPECT_EQ(job.changed, 0);
}

TEST(FieldCalculator, ASecondRunIsRefusedWhileTheWorkerRuns)
{
    RecordingCore core;
    CountingLayer big;
    big.Name.SetText("Big");
    big.table.AddField("N", ValueInt, 8, 0, WriteLoad, nullptr, false);
    for (int k = 0; k < kFieldCalcForegroundLimit + 1; ++k)
        AddRecord(big, "point:[1,1]", {"1"});
    CountingLayer small;
    small.table.AddField("N", ValueInt, 8, 0, WriteLoad, nullptr, false);
    AddRecord(small, "point:[1,1]", {"1"});

    TestFinisher finisher;
    ASSERT_EQ(StartCalculatorRun(big, 0, "[N] + 1", false, finisher), FieldCalcStart::Started);
    EXPECT_EQ(StartCalculatorRun(small, 0, "5", false, finisher), FieldCalcStart::Refused);
    EXPECT_EQ(LastMessage(), "A field calculation is running!");
    FinishWorkers();
    EXPECT_EQ(finisher.counts, std::vector<int> {kFieldCalcForegroundLimit + 1});
    EXPECT_EQ(big.saves, 1);
    EXPECT_FALSE(BusyFlagHeld());

    // Afterwards a small table runs at once, with its own count.
    EXPECT_EQ(StartCalculatorRun(small, 0, "5", false, finisher), FieldCalcStart::Finished);
    EXPECT_EQ(finisher.counts.back(), 1);
    EXPECT_EQ(small.saves, 1);
}
