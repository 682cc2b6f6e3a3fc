// One permutation of the fields leaves the table as the same single moves
// would, rows, action field and coordinate fields included.
#include "features/Record.h"
#include "features/Table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void Fill(Table& table)
{
    for (const char* name : {"A", "B", "RVACTION", "X", "Y"})
        table.AddField(name, ValueString, 8, 0, WriteLoad, nullptr, false);
    table.xField = 3;
    table.yField = 4;
    Record record;
    table.Populate(record);
    for (int r = 0; r < 5; ++r) {
        for (int f = 0; f < 5; ++f)
            record.SetText(f, (std::string(table.fields[f]->Name.GetText()) + std::to_string(r)).c_str());
        table.AddRecord(record, WriteLoad);
    }
}

std::vector<std::string> Rows(Table& table)
{
    std::vector<std::string> rows;
    Record record;
    table.Populate(record);
    for (int r = 0; r < table.GetRecordCount(); ++r) {
        table.GetRecord(r, record, true, nullptr);
        std::string row;
        for (int f = 0; f < table.GetFieldCount(); ++f)
            row += std::string(record.GetText(f)) + "|";
        rows.push_back(row);
    }
    return rows;
}

TEST(TableReorder, SamePermutationAsTheMoves)
{
    Table moved;
    Table permuted;
    Fill(moved);
    Fill(permuted);
    // Y to the front, then RVACTION second.
    ASSERT_TRUE(moved.MoveField(4, 0, WriteUser));
    ASSERT_TRUE(moved.MoveField(3, 1, WriteUser));
    Array<int> order;
    for (int k : {4, 2, 0, 1, 3})
        order.Add(k);
    ASSERT_TRUE(permuted.ReorderFields(order, WriteUser));
    for (int f = 0; f < 5; ++f)
        EXPECT_STREQ(permuted.fields[f]->Name.GetText(), moved.fields[f]->Name.GetText());
    EXPECT_EQ(Rows(permuted), Rows(moved));
    EXPECT_EQ(permuted.actionField, 1);
    EXPECT_EQ(permuted.xField, moved.xField);
    EXPECT_EQ(permuted.yField, 0);
    EXPECT_EQ(permuted.slots[0].flags, moved.slots[0].flags);
}

TEST(TableReorder, RefusesOrdersThatAreNoPermutation)
{
    Table table;
    Fill(table);
    std::vector<std::vector<int>> bad = {{0, 1, 2, 3}, {0, 0, 1, 2, 3}, {0, 1, 2, 3, 5}, {-1, 0, 1, 2, 3}};
    for (const auto& b : bad) {
        Array<int> order;
        for (int k : b)
            order.Add(k);
        EXPECT_FALSE(table.ReorderFields(order, WriteLoad));
    }
    EXPECT_STREQ(table.fields[0]->Name.GetText(), "A");
}

} // namespace
