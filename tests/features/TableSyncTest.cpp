#include "features/StatsTestUtil.h"
#include "features/Table.h"
#include "foundation/LogWriter.h"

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

class TableSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Field* a = source.AddField("A", ValueInt, 6, 0, 0, nullptr, false);
        Field* b = source.AddField("B", ValueString, 12, 0, 0, "N/A", false);
        b->Alias.Set("Bee");
        b->Codes.Set("1=x;2=y");
        b->Required = 1;
        b->ReadOnly = 1;
        b->Icon = 1001;
        b->GroupIcon = 5;
        b->Verify.Set("[B]<>''");
        a->Icon = 0;
        target.AddField("A", ValueString, 10, 0, 0, nullptr, false);
        target.AddField("C", ValueReal, 8, 2, 0, nullptr, false)->Icon = 7;
    }
    Table source;
    Table target;
};

TEST_F(TableSyncTest, MatchesByNameAndAddsMissingFields)
{
    ASSERT_TRUE(target.SyncTable(&source, false));
    EXPECT_EQ(source.fields[0]->mapIndex, 0);
    EXPECT_EQ(source.fields[1]->mapIndex, -1);
    EXPECT_EQ(target.GetFieldCount(), 2);

    ASSERT_TRUE(target.SyncTable(&source, true));
    ASSERT_EQ(target.GetFieldCount(), 3);
    EXPECT_EQ(source.fields[1]->mapIndex, 2);
    const Field& added = *target.fields[2];
    EXPECT_EQ(added.Name, "B");
    EXPECT_EQ(added.Type, ValueString);
    EXPECT_EQ(added.Width, 12);
    EXPECT_EQ(added.Alias, "Bee");
    EXPECT_EQ(added.Default, "N/A");
    EXPECT_EQ(added.Codes, "1=x;2=y");
    EXPECT_EQ(added.Verify, "[B]<>''");
    EXPECT_EQ(added.Required, 1);
    EXPECT_EQ(added.ReadOnly, 1);
    EXPECT_EQ(added.Icon, 1001);
    EXPECT_EQ(added.GroupIcon, 1000); // 5 is below 1000: the new field keeps its own
    EXPECT_TRUE(target.fieldsChanged);

    // A target alias matches a source name.
    Table other;
    other.AddField("H", ValueReal, 0, 0, 0, nullptr, false)->Alias.Set("Height");
    Table from;
    from.AddField("Height", ValueInt, 0, 0, 0, nullptr, false);
    ASSERT_TRUE(other.SyncTable(&from, true));
    EXPECT_EQ(from.fields[0]->mapIndex, 0);
    EXPECT_EQ(other.GetFieldCount(), 1);

    Table empty;
    EXPECT_FALSE(target.SyncTable(&empty, true));
    EXPECT_FALSE(target.SyncTable(nullptr, true));
    EXPECT_FALSE(target.SyncRecords(&empty));
}

TEST_F(TableSyncTest, CopiesShownRecordsInReverseWithConversion)
{
    AddTextRow(source, {"5", "first"});
    AddTextRow(source, {"6", "deleted"}, RecordDeleted);
    AddTextRow(source, {nullptr, "second"});
    AddTextRow(source, {"8", "filtered"}, RecordFiltered);
    AddTextRow(source, {"9", nullptr});
    ASSERT_TRUE(target.SyncRecords(&source));
    EXPECT_EQ(LastMessage(), "3 objects have been copied!");
    // C has no source: it keeps its prepared value. A null number stays
    // empty in the text field.
    EXPECT_EQ(RowTexts(target), (Strings{"9|0|", "|0|second", "5|0|first"}));
    Record r;
    target.Populate(r);
    ASSERT_TRUE(target.GetRecord(2, r, false, nullptr));
    ASSERT_EQ(r.geometry.parts.GetCount(), 1);
    EXPECT_EQ(r.geometry.parts[0][0].x, 0.0); // the first source row's point
    EXPECT_EQ(target.slots[0].flags & RecordNew, RecordNew);

    // Numbers into numbers: reals truncate into integers, texts are read.
    Table ints;
    ints.AddField("A", ValueReal, 8, 1, 0, nullptr, false);
    ints.AddField("B", ValueInt, 8, 0, 0, nullptr, false);
    Table reals;
    reals.AddField("A", ValueInt, 8, 0, 0, nullptr, false);
    reals.AddField("B", ValueString, 8, 0, 0, nullptr, false);
    AddTextRow(reals, {"-7", "12.75kg"});
    ASSERT_TRUE(ints.SyncRecords(&reals));
    EXPECT_EQ(RowTexts(ints), (Strings{"-7|12"}));

    Table none;
    none.AddField("A", ValueInt, 0, 0, 0, nullptr, false);
    ASSERT_TRUE(target.SyncRecords(&none));
    EXPECT_EQ(LastMessage(), "0 objects have been copied!");
}

} // namespace
