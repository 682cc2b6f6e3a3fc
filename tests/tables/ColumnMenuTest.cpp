#include "tables/ColumnMenu.h"

#include "features/Table.h"
#include "layers/AddRecord.h"
#include "layers/Map.h"
#include "support/RecordingCore.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Kind (text), N (int), When (date); one value holds a double quote, one
// differs only in case, one record is deleted.
void FillKinds(LayerVector& layer)
{
    layer.table.AddField("Kind", ValueString, 20, 0, WriteLoad, nullptr, false);
    layer.table.AddField("N", ValueInt, 8, 0, WriteLoad, nullptr, false);
    layer.table.AddField("When", ValueDate, 10, 0, WriteLoad, nullptr, false);
    const char* rows[][3] = {
        {"oak", "1", "100"},
        {"Oak", "2", "200"},
        {"12\" pine", "3", "300"},
        {"12\" pine", "4", "400"},
        {"birch", "5", "500"},
        {"12\" pine", "6", "600"},
    };
    for (auto& r : rows)
        AddRecord(layer, "point:[1,1]", {r[0], r[1], r[2]});
    ASSERT_TRUE(layer.table.DeleteRecord(5, 0));
}

std::string Flags(const Table& table, uint16_t flag)
{
    std::string out;
    for (const RecordSlot& s : table.slots)
        out += (s.flags & flag) ? '1' : '0';
    return out;
}

} // namespace

TEST(ColumnMenu, EntriesFollowTheSortStateAndTheFieldsEditability)
{
    LayerVector layer;
    FillKinds(layer);
    Table& t = layer.table;
    using V = std::vector<ColumnMenuEntry>;
    const V plain {MenuAscending, MenuDescending, MenuSelection, MenuFilter, MenuStatistics, MenuChart};
    EXPECT_EQ(ColumnMenuEntries(t, &layer, 0), plain); // layer not editable
    layer.Edit.SetText("1");
    V calc = plain;
    calc.insert(calc.begin() + 4, MenuFieldCalculator);
    EXPECT_EQ(ColumnMenuEntries(t, &layer, 0), calc);
    EXPECT_EQ(ColumnMenuEntries(t, nullptr, 0), plain);
    EXPECT_TRUE(ColumnMenuEntries(t, &layer, 3).empty());
    EXPECT_TRUE(ColumnMenuEntries(t, &layer, -1).empty());

    // A field with a function, a calculation or an aggregate, or read-only.
    for (int k = 0; k < 4; ++k) {
        Field& f = *t.fields[1];
        f.Default.Set(k == 0 ? "Zero" : "NULL");
        f.Calculate.Set(k == 1 ? "[N] * 2" : "");
        f.Aggregate.Set(k == 2 ? "Sum" : "");
        f.ReadOnly = k == 3;
        EXPECT_EQ(ColumnMenuEntries(t, &layer, 1), plain) << k;
    }

    ASSERT_TRUE(t.Sort(0, false, false, false));
    EXPECT_EQ(ColumnMenuEntries(t, nullptr, 1),
        (V {MenuDescending, MenuOriginal, MenuSelection, MenuFilter, MenuStatistics, MenuChart}));
    ASSERT_TRUE(t.Sort(0, false, true, false));
    EXPECT_EQ(ColumnMenuEntries(t, nullptr, 1),
        (V {MenuAscending, MenuOriginal, MenuSelection, MenuFilter, MenuStatistics, MenuChart}));
}

TEST(ColumnMenu, PickedValuesFilterAndSelectQuotedValuesToo)
{
    RecordingCore core;
    LayerVector layer;
    FillKinds(layer);
    Table& t = layer.table;
    String expression;
    EXPECT_TRUE(PickedValueExpression(t, 0, "oak", expression));
    EXPECT_STREQ(expression.GetText(), "[Kind] = \"oak\"");
    EXPECT_TRUE(PickedValueExpression(t, 1, "4", expression));
    EXPECT_STREQ(expression.GetText(), "[N] = 4");
    EXPECT_FALSE(PickedValueExpression(t, 0, "12\" pine", expression));
    EXPECT_TRUE(expression.IsEmpty());

    struct Case {
        int field;
        const char* value;
        int count;
        const char* filtered; // slot flags after the filter
        const char* selected; // after the selection
    } cases[] = {
        {0, "OAK", 2, "001110", "110000"}, // texts compare folded
        {0, "12\" pine", 2, "110010", "001100"}, // the deleted slot stays out
        {0, "12\" PINE", 2, "110010", "001100"},
        {0, "ash", 0, "111110", "000000"},
        {1, "4", 1, "111010", "000100"},
        {0, "", 0, "111110", "000000"}, // the empty value: empty cells only
        {0, nullptr, -1, "000000", "000000"}, // none: every record shown again, none selected
    };
    for (const Case& c : cases) {
        const char* shown = c.value ? c.value : "(none)";
        int count = -1;
        ASSERT_TRUE(FilterByValue(t, c.field, c.value, 0, count)) << shown;
        if (c.count >= 0) {
            EXPECT_EQ(count, c.count) << shown;
        }
        EXPECT_EQ(Flags(t, RecordFiltered), c.filtered) << shown;
        ASSERT_TRUE(FilterByValue(t, 0, nullptr, 0, count));
        ASSERT_TRUE(SelectByValue(t, c.field, c.value, count)) << shown;
        EXPECT_EQ(count, c.count < 0 ? 0 : c.count) << shown;
        EXPECT_EQ(Flags(t, RecordSelected), c.selected) << shown;
    }
    int count = 0;
    EXPECT_FALSE(FilterByValue(t, 7, "oak", 0, count));
    EXPECT_FALSE(SelectByValue(t, -1, "oak", count));
}

TEST(ColumnMenu, DateIntervalLeavesTheBoundsOutAndAReversedOneIsEmpty)
{
    RecordingCore core;
    LayerVector layer;
    FillKinds(layer);
    Table& t = layer.table;
    String text = DateIntervalExpression("When", 200, 400);
    EXPECT_STREQ(text.GetText(), "[When] > 200 and [When] < 400");
    int count = 0;
    ASSERT_TRUE(t.SelectExpr(text.GetText(), count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Flags(t, RecordSelected), "001000");
    ASSERT_TRUE(t.FilterExpr(DateIntervalExpression("When", 400, 200).GetText(), count, 0));
    EXPECT_EQ(count, 0);
    EXPECT_STREQ(DateIntervalExpression("When", 1234567890.125, 1e15).GetText(),
        "[When] > 1234567890.12 and [When] < 1e+15");
}

TEST(ColumnMenu, ValueListStopsAtTheLimit)
{
    LayerVector layer;
    layer.table.AddField("Id", ValueInt, 8, 0, WriteLoad, nullptr, false);
    for (int k = 0; k < kMenuValueLimit + 5; ++k)
        AddRecord(layer, "point:[1,1]", {std::to_string(k).c_str()});
    Array<String> values;
    ASSERT_TRUE(MenuValues(layer.table, 0, values));
    EXPECT_EQ(values.GetCount(), kMenuValueLimit);
}

TEST(ColumnMenu, SortingWaitsForEditsByRecordIndexAndDropsTheLayersInfoHits)
{
    RecordingCore core;
    Map map;
    auto* layer = new LayerVector();
    map.Append(layer);
    LayerVector other;
    FillKinds(*layer);
    Table& t = layer->table;
    auto order = [&] {
        std::string out;
        Record r;
        t.Populate(r);
        for (int i = 0; i < t.GetRecordCount(); ++i)
            out += t.GetRecord(i, r, true, nullptr) ? r.values[1].GetText() : "?";
        return out;
    };
    for (int i = 0; i < t.GetRecordCount(); ++i)
        t.slots[i].recordNumber = i + 1; // as a loader numbers them
    const std::string stored = order();
    map.infoHits.Add(InfoHit {layer, 1, 0, String()});
    map.infoHits.Add(InfoHit {&other, 2, 0, String()});

    struct Refusal {
        int recapture, editMode, vertex;
    } refusals[] = {{2, 0, -1}, {-1, 2, -1}, {-1, 3, -1}, {-1, 0, 0}};
    for (const Refusal& r : refusals) {
        layer->recaptureRecord = r.recapture;
        layer->editMode = r.editMode;
        EXPECT_FALSE(SortLayerTable(*layer, 1, true, r.vertex, &map));
        EXPECT_EQ(order(), stored);
        EXPECT_EQ(map.infoHits.GetCount(), 2);
    }
    layer->recaptureRecord = -1;
    layer->editMode = 1; // a new record: no index held
    ASSERT_TRUE(SortLayerTable(*layer, 1, true, -1, &map));
    EXPECT_NE(order(), stored);
    EXPECT_EQ(t.sortField, 1);
    ASSERT_EQ(map.infoHits.GetCount(), 1);
    EXPECT_EQ(map.infoHits[0].layer, &other);

    // Selected records come first; the stored order comes back.
    t.slots[4].flags |= RecordSelected;
    const char picked = order()[4];
    ASSERT_TRUE(SortLayerTable(*layer, 1, false, -1, nullptr));
    EXPECT_EQ(order()[0], picked);
    ASSERT_TRUE(SortLayerTable(*layer, -1, false, -1, nullptr));
    EXPECT_EQ(order(), stored);
    EXPECT_EQ(t.sortField, -1);
}

TEST(ColumnMenu, BadTablesGiveRefusalsOrEmptyResults)
{
    RecordingCore core;
    // A field name with a bracket and a quote, a value with a line break and
    // broken UTF-8.
    LayerVector odd;
    odd.table.AddField("a]b\"c", ValueString, 20, 0, WriteLoad, nullptr, false);
    for (const char* v : {"x\ny", "\xC3(", "x\ny", "plain"})
        AddRecord(odd, "point:[1,1]", {v});
    String expression;
    EXPECT_FALSE(PickedValueExpression(odd.table, 0, "plain", expression));
    struct Case {
        const char* value;
        int count;
    } cases[] = {{"x\ny", 2}, {"\xC3(", 1}, {"plain", 1}, {"none", 0}};
    for (const Case& c : cases) {
        int shown = -1, selected = -1;
        ASSERT_TRUE(FilterByValue(odd.table, 0, c.value, 0, shown));
        ASSERT_TRUE(SelectByValue(odd.table, 0, c.value, selected));
        EXPECT_EQ(shown, c.count) << c.value;
        EXPECT_EQ(selected, c.count) << c.value;
    }

    // No fields: nothing to offer or filter; every record deleted: empty.
    LayerVector bare;
    int count = -1;
    EXPECT_TRUE(ColumnMenuEntries(bare.table, &bare, 0).empty());
    EXPECT_FALSE(FilterByValue(bare.table, 0, "x", 0, count));
    Array<String> values;
    EXPECT_FALSE(MenuValues(bare.table, 0, values) && values.GetCount() > 0);
    LayerVector gone;
    FillKinds(gone);
    for (int i = 0; i < gone.table.GetRecordCount(); ++i)
        gone.table.DeleteRecord(i, 0);
    ASSERT_TRUE(FilterByValue(gone.table, 0, "12\" pine", 0, count));
    EXPECT_EQ(count, 0);
    ASSERT_TRUE(SelectByValue(gone.table, 0, "oak", count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(MenuValues(gone.table, 0, values));
    EXPECT_EQ(values.GetCount(), 0);
    EXPECT_TRUE(SortLayerTable(gone, 0, false, -1, nullptr));
}
