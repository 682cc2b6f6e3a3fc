#include "tables/NamedExpressions.h"

#include "tables/LastMessage.h"
#include "layers/AddRecord.h"
#include "support/RecordingCore.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Five points, Kind a, b, b, c, "q"uote.
void FillTrees(LayerVector& layer)
{
    layer.Name.SetText("Trees");
    layer.table.AddField("Kind", ValueString, 20, 0, WriteLoad, nullptr, false);
    layer.table.AddField("N", ValueInt, 8, 0, WriteLoad, nullptr, false);
    const char* kinds[] = {"a", "b", "b", "c", "q\"uote"};
    for (int k = 0; k < 5; ++k) {
        std::string geometry = "point:[" + std::to_string(10 + k) + "," + std::to_string(20 + 2 * k) + "]";
        AddRecord(layer, geometry.c_str(), {kinds[k], std::to_string(k).c_str()});
    }
}

std::string SavedList(const LayerVector& layer)
{
    std::string out;
    for (int k = 0; k < layer.savedExpressions.GetCount(); ++k)
        out += std::string(layer.savedExpressions[k].Name.GetText()) + "=" + layer.savedExpressions[k].Expr.GetText() + ";";
    return out;
}

} // namespace

TEST(NamedExpressions, SaveReplacesByFoldedNameAndRefusesEmptyNewEntries)
{
    RecordingCore core;
    LayerVector layer;
    struct Step {
        const char* name;
        const char* expr;
        bool stored;
        const char* list;
    } steps[] = {
        {"Big", "[N] > 2", true, "Big=[N] > 2;"},
        {"", "[N] = 1", false, "Big=[N] > 2;"},
        {"Small", "", false, "Big=[N] > 2;"},
        {"Small", "[N] < 2", true, "Big=[N] > 2;Small=[N] < 2;"},
        {"bIG", "[N] > 3", true, "Big=[N] > 3;Small=[N] < 2;"}, // keeps its spelling
        {"SMALL", "", true, "Big=[N] > 3;Small=;"}, // an existing name takes an empty text
        {"Äpfel", "1", true, "Big=[N] > 3;Small=;Äpfel=1;"},
        {"äPFEL", "2", true, "Big=[N] > 3;Small=;Äpfel=2;"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(SaveNamedExpression(layer, s.name, s.expr), s.stored) << s.name;
        EXPECT_EQ(SavedList(layer), s.list) << s.name;
    }
    EXPECT_EQ(FindSavedExpression(layer, "small"), 1);
    EXPECT_EQ(FindSavedExpression(layer, "none"), -1);
}

TEST(NamedExpressions, DeleteRemovesExactlyTheMarkedEntryAndWarnsWithoutOne)
{
    RecordingCore core;
    LayerVector layer;
    EXPECT_FALSE(HasSavedExpressions(layer));
    EXPECT_EQ(LastMessage(), "No saved expression yet!");
    for (const char* n : {"A", "B", "C"})
        ASSERT_TRUE(SaveNamedExpression(layer, n, n));
    EXPECT_TRUE(HasSavedExpressions(layer));
    EXPECT_FALSE(DeleteSavedExpression(layer, -1));
    EXPECT_EQ(LastMessage(), "Please select an expression!");
    EXPECT_FALSE(DeleteSavedExpression(layer, 3));
    EXPECT_TRUE(DeleteSavedExpression(layer, 1));
    EXPECT_EQ(SavedList(layer), "A=A;C=C;");
    EXPECT_TRUE(DeleteSavedExpression(layer, 1));
    EXPECT_TRUE(DeleteSavedExpression(layer, 0));
    EXPECT_EQ(SavedList(layer), "");
}

TEST(NamedExpressions, FilterCountsTheShownRecordsAndSaysSo)
{
    RecordingCore core;
    LayerVector layer;
    FillTrees(layer);
    struct Case {
        const char* expr;
        int count;
        const char* message;
    } cases[] = {
        {"[Kind] = \"b\"", 2, "2 records are visible"},
        {"[N] = 3", 1, "1 record is visible"},
        {"[N] > 10", 0, "No visible records!"},
        {"", 5, "5 records are visible"},
    };
    for (const Case& c : cases) {
        core.Clear();
        EXPECT_EQ(ApplyFilterExpression(layer, c.expr), c.count) << c.expr;
        EXPECT_STREQ(layer.FilterExpr.GetText(), c.expr);
        EXPECT_EQ(LastMessage(), c.message) << c.expr;
        EXPECT_EQ(core.Count("ScheduleRedraw"), 1);
    }
}

TEST(NamedExpressions, SelectionZoomsToTheSelectedRecordsOnly)
{
    RecordingCore core;
    LayerVector layer;
    FillTrees(layer);
    int count = -1;
    ASSERT_TRUE(ApplySelectExpression(layer, "[N] >= 1 and [N] <= 2", count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(LastMessage(), "2 records are selected");
    EXPECT_STREQ(layer.SelectExpr.GetText(), "[N] >= 1 and [N] <= 2");
    ASSERT_EQ(core.Count("ZoomTo"), 1);
    // Moved and redrawn (flag 1): the map shows what it zoomed to.
    EXPECT_EQ(core.Calls().back(), "ZoomTo 11 22 12 24 1");

    core.Clear();
    ASSERT_TRUE(ApplySelectExpression(layer, "[N] = 4", count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(LastMessage(), "1 record is selected");
    core.Clear();
    ASSERT_TRUE(ApplySelectExpression(layer, "[N] = 9", count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(LastMessage(), "No selected records!");
    EXPECT_EQ(core.Count("ZoomTo"), 0);
}
