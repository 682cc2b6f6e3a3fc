#include "tables/FieldCalculator.h"

#include "tables/LastMessage.h"
#include "layers/AddRecord.h"
#include "support/FinishWorkers.h"
#include "support/NewestLog.h"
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

// A run at once and one on the worker hand back the dependents that could
// not keep their values with the count: the user reads each field named,
// after the count, so that the card (the newest message) shows the refusal.
TEST(FieldCalculator, DependentsThatCannotKeepTheirValueAreReported)
{
    for (const int rows : {3, kFieldCalcForegroundLimit + 2}) {
        SCOPED_TRACE(rows);
        RecordingCore core;
        CountingLayer layer;
        layer.table.AddField("N", ValueInt, 8, 0, WriteLoad, nullptr, false);
        Field* tens = layer.table.AddField("Tens", ValueInt, 2, 0, WriteLoad, nullptr, false);
        Field* fits = layer.table.AddField("Fits", ValueInt, 8, 0, WriteLoad, nullptr, false);
        ASSERT_TRUE(tens && fits);
        tens->Calculate.Set("[N] * 10");
        fits->Calculate.Set("[N] * 100");
        // N + 5 makes 6, 10 and 25: Tens keeps only 60 in its 2 places.
        for (int k = 0; k < rows; ++k)
            AddRecord(layer, "point:[1,1]", {k % 3 == 0 ? "1" : k % 3 == 1 ? "5" : "20", "7", "7"});
        TestFinisher finisher;
        const int start = LogCount();
        const FieldCalcStart started = StartCalculatorRun(layer, 0, "[N] + 5", false, finisher);
        EXPECT_EQ(started, rows > kFieldCalcForegroundLimit ? FieldCalcStart::Started : FieldCalcStart::Finished);
        FinishWorkers();
        EXPECT_EQ(finisher.counts, std::vector<int> {rows});
        const std::string refusal = " - records could not take the value|The value does not fit the field: ";
        EXPECT_EQ(MessagesSince(start),
            std::to_string(rows) + " - records have been modified|Modified field: N\n"
                + std::to_string(rows / 3 * 2) + refusal + "Tens\n");
        Record r;
        ASSERT_TRUE(layer.table.Populate(r));
        ASSERT_TRUE(layer.table.GetRecord(1, r, false, nullptr));
        EXPECT_EQ(r.values[1].integer, 7); // 100 kept out
        EXPECT_EQ(r.values[2].integer, 1000);
    }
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

    // Another worker holds the busy flag and keeps it: nothing is saved, no
    // count is told, and the refusal does not hide that the save failed.
    layer.saveAnswer = true;
    layer.saves = 0;
    job.changed = 1;
    job.refused = 2;
    core.answer = false;
    const int start = LogCount();
    TakeBusyFlag();
    EXPECT_FALSE(FinishCalculatorRun(job));
    ReleaseBusyFlag();
    EXPECT_EQ(core.Count("WaitWhileBusy"), 1);
    EXPECT_EQ(layer.saves, 0);
    EXPECT_EQ(job.changed, 0);
    EXPECT_EQ(MessagesSince(start),
        "2 - records could not take the value|The value does not fit the field: N\n"
        "Layer not saved!|Another task is running; the changes stay marked.\n");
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
