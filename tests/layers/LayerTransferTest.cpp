#include "layers/LayerVector.h"

#include "features/FieldCalculation.h"
#include "foundation/LogWriter.h"
#include "layers/EditLayers.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

std::string LastMessage()
{
    std::lock_guard<std::mutex> hold(GetLogLock());
    Array<LogBaseEntry*>& list = GetLogEntries();
    return list.GetCount() ? list[list.GetCount() - 1]->title.GetText() : "";
}

void AddRow(LayerVector& layer, const char* geometry, const std::vector<const char*>& values, int flags = 0)
{
    Record record;
    ASSERT_TRUE(layer.table.Populate(record));
    ASSERT_TRUE(record.geometry.FromText(geometry)) << geometry;
    for (size_t k = 0; k < values.size(); ++k)
        record.values[int(k)].SetText(values[k]);
    ASSERT_TRUE(layer.table.AddRecord(record, WriteLoad));
    layer.table.slots[layer.table.GetRecordCount() - 1].flags = uint16_t(flags);
}

// Every row's cells joined by "|", in table order, hidden rows included.
Strings Rows(LayerVector& layer)
{
    Strings out;
    Record r;
    layer.table.Populate(r);
    for (int i = 0; i < layer.table.GetRecordCount(); ++i) {
        if (!layer.table.GetRecord(i, r, true, nullptr))
            continue;
        std::string row;
        for (int k = 0; k < r.GetCount(); ++k) {
            const char* text = r.values[k].GetText();
            row += (k ? "|" : "") + std::string(text ? text : "");
        }
        out.push_back(row);
    }
    return out;
}

void AddFields(LayerVector& layer, int count)
{
    for (int k = 0; k < count; ++k)
        ASSERT_TRUE(
            layer.table.AddField(("F" + std::to_string(k)).c_str(), ValueInt, 6, 0, 0, nullptr, false));
}

} // namespace

TEST(LayerTransfer, FieldChoicesFollowMovesAndRemovals)
{
    {
        LayerVector layer;
        AddFields(layer, 6);
        layer.Label1.SetInt(5);
        layer.ClassField.SetInt(7);
        layer.Label2.SetInt(1);
        ASSERT_TRUE(layer.MoveField(3, 0));
        EXPECT_EQ(layer.Label1.GetInt(), 2);
        EXPECT_EQ(layer.ClassField.GetInt(), 7);
        EXPECT_EQ(layer.Label2.GetInt(), 1); // selected nothing, left alone
        EXPECT_STREQ(layer.table.fields[0]->Name.GetText(), "F3");
    }
    {
        LayerVector layer;
        AddFields(layer, 6);
        layer.Label1.SetInt(5);
        layer.ClassField.SetInt(7);
        layer.ZPosField.SetInt(2);
        ASSERT_TRUE(layer.DeleteField(3));
        EXPECT_EQ(layer.Label1.GetInt(), 1);
        EXPECT_EQ(layer.ClassField.GetInt(), 6);
        EXPECT_EQ(layer.ZPosField.GetInt(), 2);
        EXPECT_EQ(layer.table.GetFieldCount(), 5);
    }
}

TEST(LayerTransfer, RefusedMovesChangeNothing)
{
    LayerVector layer;
    AddFields(layer, 3);
    layer.Label1.SetInt(3);
    const int cases[][2] = { { -1, 0 }, { 0, -1 }, { 3, 0 }, { 0, 3 } };
    for (const auto& c : cases) {
        EXPECT_FALSE(layer.MoveField(c[0], c[1])) << c[0] << "->" << c[1];
        EXPECT_EQ(layer.Label1.GetInt(), 3);
        EXPECT_STREQ(layer.table.fields[1]->Name.GetText(), "F1");
    }
    EXPECT_FALSE(layer.DeleteField(5));
    EXPECT_EQ(layer.Label1.GetInt(), 3);

    LayerVector single;
    AddFields(single, 1);
    single.Label1.SetInt(2);
    EXPECT_FALSE(single.MoveField(0, 0));
    EXPECT_EQ(single.Label1.GetInt(), 2);
}

class InheritTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        target.ID.SetText("{TARGET}");
        target.table.AddField("Stand", ValueString, 12, 0, 0, nullptr, false);
        target.table.AddField("Owner", ValueString, 12, 0, 0, "NULL", false);
        target.table.AddField("Soil", ValueString, 12, 0, 0, "Zero", false);
        target.table.AddField("Age", ValueInt, 6, 0, 0, "0", false);
        source.table.AddField("Code", ValueString, 12, 0, 0, nullptr, false);
        source.table.AddField("Owner", ValueString, 12, 0, 0, nullptr, false);
        source.table.AddField("Soil", ValueString, 12, 0, 0, nullptr, false);
        source.table.AddField("Age", ValueString, 12, 0, 0, nullptr, false);
        source.table.AddField("Other", ValueString, 12, 0, 0, nullptr, false);
        AddRow(source, "area:[0,0 10,0 10,10 0,10 0,0]", { "S1", "Ann", "clay", "40", "a" });
        AddRow(source, "area:[20,0 30,0 30,10 20,10 20,0]", { "S2", "Bob", "sand", "70", "b" });
        ASSERT_TRUE(target.table.Populate(edited));
    }

    void Relate(const char* field, const char* joinLayer, const char* joinField)
    {
        LayerRelation r;
        r.Field.Set(field);
        r.JoinLayer.Set(joinLayer);
        r.JoinField.Set(joinField);
        ASSERT_TRUE(source.relations.Add(std::move(r)));
    }

    bool Run(const char* geometry, double tolerance = 1.0)
    {
        EXPECT_TRUE(edited.geometry.FromText(geometry));
        Array<Layer*> list;
        list.Add(&target);
        list.Add(&plain);
        list.Add(&source);
        const bool done = target.Inherit(list, edited, tolerance, nullptr);
        EXPECT_EQ(list.GetCount(), 0);
        return done;
    }

    LayerVector target, source, plain;
    Record edited;
};

TEST_F(InheritTest, CopiesJoinFieldAndSameNamedDefaults)
{
    Relate("Code", "{target}", "Stand");
    ASSERT_TRUE(Run("point:[25,5]"));
    EXPECT_STREQ(edited.values[0].GetText(), "S2");
    EXPECT_STREQ(edited.values[1].GetText(), "Bob"); // default NULL
    EXPECT_STREQ(edited.values[2].GetText(), nullptr); // default Zero
    EXPECT_EQ(edited.values[3].GetInt(), 70); // default 0, text into Int
}

TEST_F(InheritTest, NearnessAndRelationChecks)
{
    Relate("Code", "{OTHER}", "Stand");
    EXPECT_FALSE(Run("point:[5,5]"));
    EXPECT_STREQ(edited.values[0].GetText(), nullptr);

    source.relations.Clear();
    Relate("Code", "{TARGET}", "Stand");
    EXPECT_FALSE(Run("point:[15,5]")); // 5 from either area
    EXPECT_TRUE(Run("point:[10.5,5]")); // within the tolerance of the first
    EXPECT_STREQ(edited.values[0].GetText(), "S1");
}

TEST_F(InheritTest, TwoRelationsCountTwiceAndTheLaterWins)
{
    Relate("Code", "{TARGET}", "Stand");
    Relate("Other", "{TARGET}", "Stand");
    ASSERT_TRUE(Run("point:[5,5]"));
    EXPECT_STREQ(edited.values[0].GetText(), "a");
}

class SyncRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        source.table.AddField("Name", ValueString, 12, 0, 0, nullptr, false);
        source.table.AddField("Size", ValueString, 12, 0, 0, nullptr, false);
        source.table.AddField("Ratio", ValueReal, 12, 2, 0, nullptr, false);
        target.table.AddField("Name", ValueString, 12, 0, 0, nullptr, false);
        target.table.AddField("Size", ValueInt, 6, 0, 0, nullptr, false);
        target.table.AddField("Ratio", ValueString, 12, 0, 0, nullptr, false);
        const int flags[10] = { 0, RecordSelected, 0, RecordSelected, RecordSelected | RecordChanged,
            RecordSelected | RecordFiltered, 0, RecordSelected, 0, 0 };
        for (int i = 0; i < 10; ++i) {
            const std::string name = "r" + std::to_string(i);
            const std::string point = "point:[" + std::to_string(i) + ",0]";
            AddRow(source, point.c_str(), { name.c_str(), "12.7", "3.25" }, flags[i]);
        }
        SetChangeTargetLayer(&target);
    }
    void TearDown() override { SetChangeTargetLayer(nullptr); }

    bool Sync(bool move) { return source.SyncRecords(&source.table, units, stat, nullptr, move, false); }

    LayerVector source, target;
    CalculationUnits units;
    GnssStat stat;
};

TEST_F(SyncRecordsTest, CopiesSelectedRecordsInReverseOrder)
{
    ASSERT_TRUE(Sync(false));
    EXPECT_EQ(LastMessage(), "3 objects have been copied!");
    EXPECT_EQ(Rows(target), (Strings { "r7|12|3.25", "r3|12|3.25", "r1|12|3.25" }));
    EXPECT_EQ(source.table.GetRecordCount(), 10);
    Record r;
    target.table.Populate(r);
    ASSERT_TRUE(target.table.GetRecord(0, r, false, nullptr));
    EXPECT_EQ(r.geometry.parts[0][0].x, 7.0);
}

TEST_F(SyncRecordsTest, MovingDeletesExactlyTheCopies)
{
    ASSERT_TRUE(Sync(true));
    EXPECT_EQ(LastMessage(), "3 objects have been moved!");
    EXPECT_EQ(target.table.GetRecordCount(), 3);
    Strings left;
    Record r;
    source.table.Populate(r);
    for (int i = 0; i < source.table.GetRecordCount(); ++i) {
        if (source.table.GetRecord(i, r, true, nullptr) && !(source.table.slots[i].flags & RecordDeleted))
            left.push_back(r.values[0].GetText());
    }
    EXPECT_EQ(left, (Strings { "r0", "r2", "r4", "r5", "r6", "r8", "r9" }));
}

TEST_F(SyncRecordsTest, AddsMissingFieldsOnlyWhenAsked)
{
    source.table.AddField("Extra", ValueString, 8, 0, 0, nullptr, false);
    ASSERT_TRUE(Sync(false));
    EXPECT_EQ(target.table.GetFieldCount(), 3);
    ASSERT_TRUE(source.SyncRecords(&source.table, units, stat, nullptr, false, true));
    EXPECT_EQ(target.table.GetFieldCount(), 4);

    SetChangeTargetLayer(nullptr);
    EXPECT_FALSE(Sync(false));
}
