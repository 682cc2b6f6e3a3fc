// The calculator, expression and summary panels on a shapefile made by
// ogr2ogr, against sqlite3 running the same statements on the same rows
// imported by ogr2ogr; saved files read back by ogrinfo and python3.
#include "tables/ExpressionPanels.h"
#include "tables/FieldCalculatorPanel.h"

#include "features/Record.h"
#include "features/Table.h"
#include "formats/vector/VectorText.h"
#include "foundation/ToolCommands.h"
#include "layers/EditLayers.h"
#include "support/LocalHttpServer.h"
#include "support/RecordingCore.h"
#include "tables/LastMessage.h"
#include "tables/TreesData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class TablePanels : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TreesData::ToolsPresent())
            GTEST_FAIL() << "ogr2ogr, ogrinfo and sqlite3 are needed (gdal-bin, sqlite3)";
    }
    void TearDown() override
    {
        host.DeleteChildren();
        EditLayers.Clear();
    }
    // rows trees loaded into layer.
    void Load(int rows)
    {
        ASSERT_TRUE(data.Make(dir.Path().string(), rows));
        ASSERT_TRUE(data.Load(layer));
        ASSERT_EQ(layer.table.GetRecordCount(), rows);
    }
    int Field(const char* name) { return layer.table.FindField(name); }
    template <class T> T* Popup() { return dynamic_cast<T*>(host.lastChild); }
    // The values of a field by id as ogrinfo reads the saved shapefile.
    std::map<int, std::string> SavedValues(const std::string& field)
    {
        std::map<int, std::string> out;
        std::istringstream in(TestSupport::RunCommand("ogrinfo -al -q '" + data.shp + "' 2>&1"));
        int id = -1;
        for (std::string line; std::getline(in, line);) {
            const size_t eq = line.find(" = ");
            if (eq == std::string::npos)
                continue;
            const std::string name = line.substr(0, line.find(' ', 2)).substr(2);
            if (name == "id")
                id = std::atoi(line.c_str() + eq + 3);
            else if (name == field)
                out[id] = line.substr(eq + 3);
        }
        return out;
    }

    RecordingCore core;
    TestSupport::TempFolder dir;
    TreesData data;
    VectorShpDbf layer;
    Panel host;
};

[[maybe_unused]] std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::vector<std::string> Split(const std::string& line, char by)
{
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, by))
        out.push_back(part);
    return out;
}

} // namespace

TEST_F(TablePanels, CalculatorAgreesWithUpdateAndTheSavedFileHoldsTheValues)
{
    Load(400);
    const int dbh = Field("dbh");
    ASSERT_GE(dbh, 0);
    int selected = 0;
    ASSERT_TRUE(layer.table.SelectExpr("[kind] = \"oak\"", selected));
    ASSERT_GT(selected, 0);

    ASSERT_TRUE(OpenFieldCalculatorPanel(&layer, dbh, true, &host));
    auto* panel = Popup<FieldCalculatorPanel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->FieldProp.GetInt(), dbh);
    EXPECT_EQ(panel->SelectedOnlyProp.GetInt(), 1);
    EXPECT_EQ(panel->FieldProp.GetEnumCount(), 1 + layer.table.GetFieldCount());

    // The same values again: nothing changes, nothing is said, the panel stays.
    panel->ExpressionProp.SetText("[dbh]");
    EXPECT_FALSE(panel->header->PressSave());
    EXPECT_EQ(Popup<FieldCalculatorPanel>(), panel);
    EXPECT_EQ(panel->header->modified, 0);

    panel->ExpressionProp.SetText("[dbh] * 3 + 7");
    EXPECT_TRUE(panel->header->PressSave());
    EXPECT_EQ(host.firstChild, nullptr); // closed
    const std::vector<std::string> sql = data.Sql(
        "UPDATE trees SET dbh = dbh * 3 + 7 WHERE kind = 'oak' COLLATE NOCASE;\nSELECT changes();\n"
        "SELECT id, dbh FROM trees ORDER BY id;\n");
    ASSERT_EQ(sql.size(), 401u);
    EXPECT_EQ(LastMessage(), sql[0] + " - records have been modified");
    EXPECT_EQ(LastMessage(true), "Modified field: dbh");
    const std::map<int, std::string> saved = SavedValues("dbh");
    ASSERT_EQ(saved.size(), 400u);
    for (size_t k = 1; k < sql.size(); ++k) {
        const std::vector<std::string> row = Split(sql[k], '|');
        ASSERT_EQ(row.size(), 2u);
        EXPECT_EQ(saved.at(std::atoi(row[0].c_str())), row[1]) << "id " << row[0];
    }

    // Reopened, it shows the last expression and field.
    ASSERT_TRUE(OpenFieldCalculatorPanel(&layer, -1, false, &host));
    EXPECT_STREQ(Popup<FieldCalculatorPanel>()->ExpressionProp.GetText(), "[dbh] * 3 + 7");
    EXPECT_EQ(Popup<FieldCalculatorPanel>()->FieldProp.GetInt(), dbh);
}

TEST_F(TablePanels, ALargeTableIsCalculatedOnAWorkerAndFinishedByTheRequest)
{
    Load(kFieldCalcForegroundLimit + 1);
    ASSERT_TRUE(OpenFieldCalculatorPanel(&layer, Field("dbh"), false, &host));
    auto* panel = Popup<FieldCalculatorPanel>();
    panel->ExpressionProp.SetText("[dbh] + 1000");
    EXPECT_FALSE(panel->header->PressSave());
    EXPECT_EQ(core.Count("StartSyncProgress Field calculation... 1 12"), 1);
    // A second press while it runs starts nothing.
    EXPECT_FALSE(panel->header->PressSave());
    EXPECT_EQ(LastMessage(), "A field calculation is running!");
    EXPECT_EQ(core.Count("StartSyncProgress"), 1);
    // The user closes the panel before the worker is done: the run still ends whole.
    EXPECT_TRUE(panel->header->PressCancel());
    EXPECT_EQ(host.firstChild, nullptr);
    for (int k = 0; k < 6000 && core.Count("PostRequest " + std::to_string(RequestFinishFieldCalc)) == 0; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(core.Count("PostRequest " + std::to_string(RequestFinishFieldCalc)), 1);
    EXPECT_TRUE(IsFieldCalcRunning());
    EXPECT_TRUE(CompleteFieldCalculation());
    EXPECT_FALSE(CompleteFieldCalculation()); // nothing waits any more
    EXPECT_FALSE(IsFieldCalcRunning());
    EXPECT_FALSE(UiBusy.load());
    EXPECT_EQ(LastMessage(), std::to_string(kFieldCalcForegroundLimit + 1) + " - records have been modified");
    const std::vector<std::string> sql = data.Sql("SELECT id, dbh + 1000 FROM trees ORDER BY id;\n");
    const std::map<int, std::string> saved = SavedValues("dbh");
    ASSERT_EQ(saved.size(), sql.size());
    for (const std::string& line : sql) {
        const std::vector<std::string> row = Split(line, '|');
        EXPECT_EQ(saved.at(std::atoi(row[0].c_str())), row[1]) << "id " << row[0];
    }
}

TEST_F(TablePanels, CommandOpensTheCalculatorOnTheInfoLayerWithSelectedOnly)
{
    Load(5);
    layer.LastRefreshTime.SetText("1700000000"); // a cloud layer
    layer.table.AddField("RVID", ValueString, 20, 0, WriteLoad, nullptr, false);
    layer.calcSelectedOnly = false;
    ASSERT_TRUE(RegisterTableCommands(&host));
    EXPECT_EQ(RunToolCommand(159, 0, nullptr), 0); // no info layer
    EXPECT_EQ(host.firstChild, nullptr);
    EditLayers.infoLayer = &layer;
    EXPECT_EQ(RunToolCommand(159, 0, nullptr), 1);
    auto* panel = Popup<FieldCalculatorPanel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->SelectedOnlyProp.GetInt(), 1);
    EXPECT_EQ(panel->FieldProp.GetEnumCount(), layer.table.GetFieldCount()); // "<None>" in, RVID out
    EXPECT_EQ(panel->FieldProp.FindEnumValue(layer.table.FindField("RVID")), -1);
    UnregisterTableCommands();
    EXPECT_FALSE(HasToolCommand(159));
}

TEST_F(TablePanels, FilterAndSelectCountsAgreeWithWhere)
{
    Load(500);
    const struct {
        const char* expression;
        const char* where;
    } cases[] = {
        {"[height] > 20", "height > 20"},
        {"[kind] = \"oak\"", "kind = 'oak' COLLATE NOCASE"},
        {"[dbh] >= 50 and [kind] = \"elm tree\"", "dbh >= 50 AND kind = 'elm tree' COLLATE NOCASE"},
        {"[kind] <> \"birch\" or [height] < 5", "kind <> 'birch' COLLATE NOCASE OR height < 5"},
        {"[id] = 7", "id = 7"},
        {"[id] < 0", "id < 0"},
    };
    std::string script;
    for (const auto& c : cases)
        script += std::string("SELECT count(*) FROM trees WHERE ") + c.where + ";\n";
    const std::vector<std::string> expected = data.Sql(script);
    ASSERT_EQ(expected.size(), std::size(cases));

    auto* filter = new FilterExprPanel;
    auto* select = new SelectExprPanel;
    auto* popup = new Panel;
    popup->Add(filter, 0, "Filter", 1);
    popup->Add(select, 0, "Select", 1);
    ASSERT_TRUE(filter->Build(&layer, &layer.FilterExpr));
    ASSERT_TRUE(select->Build(&layer, &layer.SelectExpr));
    ASSERT_TRUE(host.Open(popup, ControlFlag::Popup, 8, 2, 0, 0));
    for (size_t k = 0; k < std::size(cases); ++k) {
        const int want = std::atoi(expected[k].c_str());
        layer.FilterExpr.SetText(cases[k].expression);
        EXPECT_TRUE(filter->Change()) << cases[k].expression;
        EXPECT_EQ(filter->lastCount, want) << cases[k].expression;
        EXPECT_EQ(LastMessage(), want == 0 ? std::string("No visible records!")
                : want == 1                ? std::string("1 record is visible")
                                           : std::to_string(want) + " records are visible");
        layer.SelectExpr.SetText(cases[k].expression);
        core.Clear();
        EXPECT_TRUE(select->Change()) << cases[k].expression;
        EXPECT_EQ(select->lastCount, want) << cases[k].expression;
        EXPECT_EQ(layer.table.GetSelectedCount(), want);
        EXPECT_EQ(core.Count("ZoomTo"), want > 0 ? 1 : 0);
        EXPECT_EQ(LastMessage(), want == 0 ? std::string("No selected records!")
                : want == 1                ? std::string("1 record is selected")
                                           : std::to_string(want) + " records are selected");
    }
    // Close-after-apply takes the popup that holds the panel.
    select->closeAfterApply = 1;
    EXPECT_TRUE(select->Change());
    EXPECT_EQ(host.firstChild, nullptr);
}

TEST_F(TablePanels, SavedExpressionsAreStoredLoadedAndDeletedThroughThePanel)
{
    Load(50);
    auto* popup = new Panel;
    auto* filter = new FilterExprPanel;
    filter->closeAfterApply = 1;
    popup->Add(filter, 0, "Filter", 1);
    ASSERT_TRUE(filter->Build(&layer, &layer.FilterExpr));
    ASSERT_TRUE(host.Open(popup, ControlFlag::Popup, 8, 2, 0, 0));
    EXPECT_EQ(core.Count("SetRecordBuffer"), 1);

    auto* load = dynamic_cast<ManageExprInputPanel::LoadButton*>(filter->FindByName("Load"));
    ASSERT_NE(load, nullptr);
    EXPECT_FALSE(load->Click(0, 0));
    EXPECT_EQ(LastMessage(), "No saved expression yet!");

    auto* save = dynamic_cast<ManageExprInputPanel::SaveButton*>(filter->FindByName("Save"));
    ASSERT_NE(save, nullptr);
    const char* entries[][2] = {{"Tall", "[height] > 30"}, {"Oaks", "[kind] = \"oak\""}, {"Thin", "[dbh] < 10"}};
    for (const auto& e : entries) {
        layer.FilterExpr.SetText(e[1]);
        filter->PropExprName.SetText(e[0]);
        EXPECT_TRUE(save->Change());
    }
    filter->PropExprName.SetText("");
    EXPECT_FALSE(save->Change()); // no name, nothing stored
    filter->PropExprName.SetText("OAKS");
    layer.FilterExpr.SetText("[kind] = \"ash\"");
    EXPECT_TRUE(save->Change()); // replaces, keeps the spelling
    ASSERT_EQ(layer.savedExpressions.GetCount(), 3);
    EXPECT_STREQ(layer.savedExpressions[1].Name.GetText(), "Oaks");
    EXPECT_STREQ(layer.savedExpressions[1].Expr.GetText(), "[kind] = \"ash\"");

    // The list: mark "Tall" on its right end and delete it.
    ASSERT_TRUE(load->Click(0, 0));
    auto* list = dynamic_cast<Panel*>(host.FindByName("ExprListPanel"));
    ASSERT_NE(list, nullptr);
    auto* first = dynamic_cast<ManageExprInputPanel::ExprContent*>(list->firstChild);
    ASSERT_NE(first, nullptr);
    first->width = 200;
    first->height = 40;
    auto* remove = dynamic_cast<ManageExprInputPanel::DeleteButton*>(host.FindByName("Delete"));
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->Click(0, 0));
    EXPECT_EQ(LastMessage(), "Please select an expression!");
    EXPECT_TRUE(first->Click(190, 5));
    EXPECT_EQ(filter->selectedIndex, 0);
    EXPECT_TRUE(remove->Click(0, 0));
    ASSERT_EQ(layer.savedExpressions.GetCount(), 2);
    EXPECT_STREQ(layer.savedExpressions[0].Name.GetText(), "Oaks");
    list = dynamic_cast<Panel*>(host.FindByName("ExprListPanel"));
    ASSERT_NE(list, nullptr); // rebuilt in the open list
    auto* oaks = dynamic_cast<ManageExprInputPanel::ExprContent*>(list->firstChild);
    ASSERT_NE(oaks, nullptr);
    EXPECT_STREQ(oaks->name.GetText(), "Oaks");

    // Taking one applies it and closes both the list and the filter popup.
    oaks->width = 200;
    oaks->height = 40;
    const std::vector<std::string> expected = data.Sql("SELECT count(*) FROM trees WHERE kind = 'ash';\n");
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_TRUE(oaks->Click(10, 5));
    EXPECT_STREQ(layer.FilterExpr.GetText(), "[kind] = \"ash\"");
    EXPECT_EQ(LastMessage(), expected[0] + " records are visible");
    EXPECT_EQ(host.firstChild, nullptr);
}

