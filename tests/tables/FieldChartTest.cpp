#include "tables/FieldChart.h"

#include "features/SampleStats.h"
#include "features/Table.h"
#include "layers/AddRecord.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// H (real) with two empty values, Kind (text), Code (int); one deleted row.
void FillChartRows(LayerVector& layer)
{
    layer.table.AddField("H", ValueReal, 10, 2, WriteLoad, nullptr, false);
    layer.table.AddField("Kind", ValueString, 10, 0, WriteLoad, nullptr, false);
    layer.table.AddField("Code", ValueInt, 6, 0, WriteLoad, nullptr, false);
    const char* rows[][3] = {{"1.5", "oak", "3"}, {"", "ash", ""}, {"-2", "oak", "0"}, {"", "", "-7"}, {"100", "elm", "9"}};
    for (auto& r : rows)
        AddRecord(layer, "point:[1,1]", {r[0], r[1], r[2]});
    ASSERT_TRUE(layer.table.DeleteRecord(4, 0));
}

} // namespace

TEST(FieldChart, NumbersLeaveEmptyValuesOutAndTextsKeepThem)
{
    LayerVector layer;
    FillChartRows(layer);
    struct Case {
        int field;
        FieldChartKind kind;
        int count;
        double sum;
    } cases[] = {
        {0, ChartNumbers, 2, -0.5},
        {2, ChartNumbers, 3, -4},
        {1, ChartTexts, 4, 0},
        {3, ChartNone, 0, 0},
    };
    for (const Case& c : cases) {
        NumberStats numbers;
        TextStats texts;
        EXPECT_EQ(FillFieldChart(layer.table, c.field, numbers, texts), c.kind) << c.field;
        EXPECT_EQ(c.kind == ChartTexts ? texts.count : numbers.count, c.count) << c.field;
        EXPECT_DOUBLE_EQ(numbers.sum, c.sum) << c.field;
    }

    // Only the selected records once any is selected.
    layer.table.slots[2].flags |= RecordSelected;
    layer.table.slots[3].flags |= RecordSelected;
    NumberStats numbers;
    TextStats texts;
    EXPECT_EQ(FillFieldChart(layer.table, 0, numbers, texts), ChartNumbers);
    EXPECT_EQ(numbers.count, 1);
    EXPECT_DOUBLE_EQ(numbers.sum, -2);
}
