// The calculator, expression and summary panels on a shapefile made by
// ogr2ogr, against sqlite3 running the same statements on the same rows
// imported by ogr2ogr; saved files read back by ogrinfo and python3.
#include "tables/ExpressionPanels.h"
#include "tables/FieldCalculatorPanel.h"
#include "tables/SummaryPanel.h"
#include "tables/TableView.h"

#include "features/Record.h"
#include "features/Table.h"
#include "formats/vector/VectorText.h"
#include "foundation/ToolCommands.h"
#include "foundation/Workers.h"
#include "layers/AddRecord.h"
#include "layers/EditLayers.h"
#include "support/LocalHttpServer.h"
#include "support/RecordingCore.h"
#include "tables/ColumnMenu.h"
#include "tables/LastMessage.h"
#include "tables/TreesData.h"
#include "foundation/UiTasks.h"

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
        ClearEditLayers();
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
        std::istringstream in(TestFiles::RunCommand("ogrinfo -al -q '" + data.shp + "' 2>&1"));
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

// The grid of a layer, as the table panel shows it.
class LayerGrid : public TableView {
public:
    LayerVector* GetLayer() override { return layer; }
    LayerVector* layer = nullptr;
};

std::string LowerCase(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// An entry of the field list that panel opened last.
Control* ListEntry(SummarizeTableViewPanel* panel, const char* name)
{
    Control* items = panel->lastChild ? panel->lastChild->FindByName("ItemsPanel") : nullptr;
    return items ? items->FindByName(name) : nullptr;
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

TEST_F(TablePanels, ALargeTableIsCalculatedOnAWorkerAndFinishedByItsCompletion)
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
    Workers::JoinAll();
    // Calculated, but finished only by its completion on this thread.
    EXPECT_TRUE(IsFieldCalcRunning());
    EXPECT_TRUE(BusyFlagHeld());
    EXPECT_EQ(RunUiTasks(), 1);
    EXPECT_EQ(RunUiTasks(), 0); // nothing waits any more
    EXPECT_FALSE(IsFieldCalcRunning());
    EXPECT_FALSE(BusyFlagHeld());
    EXPECT_EQ(LastMessage(), std::to_string(kFieldCalcForegroundLimit + 1) + " - records have been modified");
    const std::vector<std::string> sql = data.Sql("SELECT id, dbh + 1000 FROM trees ORDER BY id;\n");
    const std::map<int, std::string> saved = SavedValues("dbh");
    ASSERT_EQ(saved.size(), sql.size());
    for (const std::string& line : sql) {
        const std::vector<std::string> row = Split(line, '|');
        EXPECT_EQ(saved.at(std::atoi(row[0].c_str())), row[1]) << "id " << row[0];
    }
}

TEST_F(TablePanels, CommandOpensTheCalculatorOnTheInfoLayerSelectedOnlyWhenSomeAre)
{
    Load(5);
    layer.LastRefreshTime.SetText("1700000000"); // a cloud layer
    layer.table.AddField("RVID", ValueString, 20, 0, WriteLoad, nullptr, false);
    layer.calcSelectedOnly = false;
    ASSERT_TRUE(RegisterTableCommands(&host));
    EXPECT_EQ(RunToolCommand(159, 0, nullptr), 0); // no info layer
    EXPECT_EQ(host.firstChild, nullptr);
    SetInfoLayer(&layer);
    EXPECT_EQ(RunToolCommand(159, 0, nullptr), 1);
    auto* panel = Popup<FieldCalculatorPanel>();
    ASSERT_NE(panel, nullptr);
    // Nothing is selected: "Selected records only" would change nothing.
    EXPECT_EQ(panel->SelectedOnlyProp.GetInt(), 0);
    EXPECT_EQ(panel->FieldProp.GetEnumCount(), layer.table.GetFieldCount()); // "<None>" in, RVID out
    EXPECT_EQ(panel->FieldProp.FindEnumValue(layer.table.FindField("RVID")), -1);
    panel->Destroy(true, true);
    layer.table.slots[2].flags |= RecordSelected;
    EXPECT_EQ(RunToolCommand(159, 0, nullptr), 1);
    panel = Popup<FieldCalculatorPanel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->SelectedOnlyProp.GetInt(), 1);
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
        // The expression reads an empty number as 0.
        {"[kind] <> \"birch\" or [height] < 5", "kind <> 'birch' COLLATE NOCASE OR ifnull(height, 0) < 5"},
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

TEST_F(TablePanels, SummariesAgreeWithGroupByAndTheExportReadsAsTabbedText)
{
    Load(600);
    SetInfoLayer(&layer);
    core.hasProject = true;
    core.projectFolder = dir.Slash();
    ASSERT_TRUE(OpenSummaryPanel(&host));
    auto* panel = Popup<SummarizeTableViewPanel>();
    ASSERT_NE(panel, nullptr);
    auto used = [panel] {
        std::string names;
        auto* row = dynamic_cast<Panel*>(panel->FindByName("UsedFieldsPanel"));
        for (Control* c = row ? row->firstChild : nullptr; c; c = c->next)
            names += std::string(c->name.GetText()) + ";";
        return names;
    };
    EXPECT_EQ(used(), "Rows;Measure number;");

    // The row list offers every field; choosing "kind" makes it the row field.
    ASSERT_TRUE(panel->OpenFieldList(0, -1));
    auto* kind = dynamic_cast<SummarizeTableViewPanel::DimFieldContent*>(ListEntry(panel, "kind"));
    ASSERT_NE(kind, nullptr);
    EXPECT_TRUE(kind->Click(0, 0));
    EXPECT_EQ(used(), "kind;Columns;Measure number;");

    // The measure list: numbers only (no text field).
    const int height = Field("height");
    for (int aggregation = SummaryCount; aggregation <= SummaryDeviation; ++aggregation) {
        ASSERT_TRUE(panel->OpenFieldList(2, -1));
        EXPECT_EQ(ListEntry(panel, "kind"), nullptr);
        panel->PropAggrType.SetInt(aggregation);
        panel->PropDecimals.SetInt(3);
        auto* entry = dynamic_cast<SummarizeTableViewPanel::MeasFieldContent*>(ListEntry(panel, "height"));
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->Click(0, 0));
    }
    ASSERT_EQ(panel->summary.measures.GetCount(), 6);
    EXPECT_EQ(panel->summary.measures[0].field, height);
    EXPECT_EQ(used(), "kind;Count height;Min height;Max height;Sum height;Average height;Deviation height;Measure number;");

    const std::vector<std::string> sql = data.Sql("SELECT lower(kind), count(height), min(height), max(height),"
        " sum(height), avg(height) FROM trees GROUP BY kind COLLATE NOCASE;\n");
    const std::string stdevs = TestFiles::RunCommand("python3 -c \"import sqlite3, statistics, sys\n"
        "rows = sqlite3.connect(sys.argv[1]).execute('SELECT lower(kind), height FROM trees WHERE height IS NOT NULL')\n"
        "groups = {}\n"
        "for k, h in rows: groups.setdefault(k, []).append(h)\n"
        "for k in sorted(groups): print(k + '|' + repr(statistics.stdev(groups[k])))\" '" + data.sqlite + "'");
    std::map<std::string, double> deviation;
    for (const std::string& line : Split(stdevs, '\n')) {
        const std::vector<std::string> row = Split(line, '|');
        if (row.size() == 2)
            deviation[row[0]] = std::atof(row[1].c_str());
    }
    Table& result = panel->summary.GetResult()->table;
    ASSERT_EQ(result.GetRecordCount(), int(sql.size()));
    ASSERT_EQ(result.GetFieldCount(), 8);
    std::map<std::string, std::vector<double>> ours;
    Record record;
    ASSERT_TRUE(result.Populate(record));
    for (int k = 0; k < result.GetRecordCount(); ++k) {
        ASSERT_TRUE(result.GetRecord(k, record, false, nullptr));
        std::vector<double> values;
        for (int f = 2; f < 8; ++f)
            values.push_back(record.values[f].GetReal());
        ours[LowerCase(record.values[1].GetText())] = values;
    }
    for (const std::string& line : sql) {
        const std::vector<std::string> row = Split(line, '|');
        ASSERT_EQ(row.size(), 6u);
        ASSERT_TRUE(ours.count(row[0])) << row[0];
        const std::vector<double>& v = ours[row[0]];
        for (int a = 0; a < 5; ++a)
            EXPECT_NEAR(v[a], std::atof(row[1 + a].c_str()), 0.0005) << row[0] << " " << AggregationName(a);
        EXPECT_NEAR(v[5], deviation.at(row[0]), 0.0005) << row[0];
    }

    // Deleting the first measure moves the others forward.
    EXPECT_TRUE(panel->MeasureAction(SummarizeTableViewPanel::MenuDelete, 0));
    ASSERT_EQ(panel->summary.measures.GetCount(), 5);
    EXPECT_EQ(panel->summary.measures[0].aggregation, SummaryMin);
    EXPECT_EQ(panel->summary.GetResult()->table.GetFieldCount(), 7);

    // Two exports: the second is numbered; python3 reads the tabbed text.
    String first, second;
    EXPECT_TRUE(panel->Export(first));
    EXPECT_TRUE(panel->Export(second));
    EXPECT_EQ(std::string(first.GetText()), dir.Slash() + "Sum_Export_Trees.txt");
    EXPECT_EQ(std::string(second.GetText()), dir.Slash() + "Sum_Export_Trees2.txt");
    EXPECT_EQ(LastMessage(), "File is saved successfully!");
    const std::string read = TestFiles::RunCommand("python3 -c \"import csv, sys\n"
        "rows = list(csv.reader(open(sys.argv[1], newline=''), delimiter='\\t'))\n"
        "print(len(rows) - 1, len(rows[0]), rows[0][0], rows[0][1], rows[1][0])\" '" + std::string(second.GetText())
        + "'");
    EXPECT_EQ(read, std::to_string(sql.size()) + " 7 # kind 1\n");
}

TEST_F(TablePanels, SummaryPlaceholdersAndMenusFollowTheUsedFields)
{
    Load(60);
    auto* panel = new SummarizeTableViewPanel;
    EXPECT_FALSE(panel->Build()); // no info layer
    delete panel;
    SetInfoLayer(&layer);
    ASSERT_TRUE(OpenSummaryPanel(&host));
    panel = Popup<SummarizeTableViewPanel>();
    const int kind = Field("kind"), dbh = Field("dbh"), height = Field("height");
    panel->summary.rowField = kind;
    panel->summary.measures.Add({dbh, SummarySum, 0});
    panel->summary.measures.Add({height, SummaryAverage, 2});
    ASSERT_TRUE(panel->Summarize());
    auto used = [panel] {
        std::string names;
        auto* row = dynamic_cast<Panel*>(panel->FindByName("UsedFieldsPanel"));
        for (Control* c = row ? row->firstChild : nullptr; c; c = c->next)
            names += std::string(c->name.GetText()) + ";";
        return names;
    };
    // Two measures: no column placeholder.
    EXPECT_EQ(used(), "kind;Sum dbh;Average height;Measure number;");
    // The column list leaves out the row field.
    ASSERT_TRUE(panel->OpenFieldList(1, -1));
    EXPECT_EQ(ListEntry(panel, "kind"), nullptr);
    auto* column = dynamic_cast<SummarizeTableViewPanel::DimFieldContent*>(ListEntry(panel, "dbh"));
    ASSERT_NE(column, nullptr);
    EXPECT_TRUE(column->Click(0, 0));
    // With a column field only the first measure shows, and none can be added.
    EXPECT_EQ(used(), "kind;dbh;Sum dbh;");
    // A first measure that names no field stops the summary.
    panel->summary.measures[0].field = 99;
    EXPECT_FALSE(panel->Summarize());
    EXPECT_EQ(used(), "kind;dbh;");
    panel->summary.measures[0].field = height;
    // The column menu's Delete clears the column field.
    ASSERT_TRUE(panel->OpenColumnMenu(0, 0));
    auto* remove = dynamic_cast<SummarizeTableViewPanel::DimContextMenuItem*>(SharedPopupPanel()->firstChild);
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->Click(0, 0));
    EXPECT_EQ(panel->summary.columnField, -1);
    EXPECT_EQ(used(), "kind;Sum height;Average height;Measure number;");
    // The measure menu's decimal places go through their input.
    ASSERT_TRUE(panel->OpenMeasureMenu(1, 0, 0));
    panel->MeasureAction(SummarizeTableViewPanel::MenuDecimals, 1);
    auto* decimals = dynamic_cast<SummarizeTableViewPanel::DecimalsInput*>(panel->editorInput.get());
    ASSERT_NE(decimals, nullptr);
    EXPECT_EQ(panel->PropDecimals.GetInt(), 2);
    panel->PropDecimals.SetInt(4);
    EXPECT_TRUE(decimals->Change());
    EXPECT_EQ(panel->summary.measures[1].decimals, 4);
    if (SharedPopupPanel() && SharedPopupPanel()->parent)
        SharedPopupPanel()->Close(false, false);
}

TEST(TablePanelsOwners, AFilterUnderTheOwnRecordsPolicyHidesOtherUsersRecords)
{
    RecordingCore core;
    core.cloudUser = "anna";
    LayerVector layer;
    layer.table.AddField("RVUSER", ValueString, 20, 0, WriteLoad, nullptr, false);
    layer.table.AddField("N", ValueInt, 8, 0, WriteLoad, nullptr, false);
    const char* rows[][2] = {{"anna", "1"}, {"bob", "1"}, {"", "1"}, {"anna", "-1"}, {"bob", "-1"}};
    for (const auto& r : rows)
        AddRecord(layer, "point:[1,1]", {r[0], r[1]});
    FilterExprPanel panel;
    ASSERT_TRUE(panel.Build(&layer, &layer.FilterExpr));
    const struct {
        int policy;
        int count;
        const char* hidden; // a letter per row, x hidden
    } cases[] = {{0, 3, "...xx"}, {4, 2, ".x.xx"}};
    for (const auto& c : cases) {
        layer.RecordPolicy.SetInt(c.policy);
        layer.FilterExpr.SetText("[N] > 0");
        EXPECT_TRUE(panel.Change());
        EXPECT_EQ(panel.lastCount, c.count) << c.policy;
        std::string hidden;
        for (int k = 0; k < layer.table.GetRecordCount(); ++k)
            hidden += layer.table.slots[k].flags & RecordFiltered ? 'x' : '.';
        EXPECT_EQ(hidden, c.hidden) << c.policy;
    }
}

TEST_F(TablePanels, ColumnCalculatorAgreesWithUpdateAndSavesTheLayer)
{
    Load(300);
    LayerGrid view;
    view.layer = &layer;
    ASSERT_TRUE(view.SetTable(&layer.table));
    view.parent = &host; // as the table panel holds it, but owned here
    struct Case {
        const char* field;
        const char* expression;
        const char* update; // sqlite3's statement for the same change
        const char* select; // selected first, none when empty
    } cases[] = {
        {"dbh", "[dbh] * 2 + 1", "UPDATE trees SET dbh = dbh * 2 + 1", ""},
        {"dbh", "[dbh] - 3", "UPDATE trees SET dbh = dbh - 3 WHERE kind = 'oak' COLLATE NOCASE",
            "[kind] = \"oak\""},
        {"dbh", "[dbh]", "UPDATE trees SET dbh = dbh WHERE 0", ""}, // nothing changes, nothing saved
        {"kind", "[kind] + \" x\"", "UPDATE trees SET kind = kind || ' x' WHERE dbh > 100", "[dbh] > 100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        const int field = Field(c.field);
        ASSERT_GE(field, 0);
        int selected = 0;
        ASSERT_TRUE(layer.table.SelectExpr(c.select, selected));
        if (*c.select) {
            ASSERT_GT(selected, 0);
        }
        const int buffers = core.Count("SetRecordBuffer");
        ASSERT_TRUE(view.RunMenuEntry(MenuFieldCalculator, field));
        auto* input = dynamic_cast<TableView::FieldCalcExprInput*>(view.popupInput);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->property, &view.Expr);
        EXPECT_EQ(std::string(view.Expr.label.GetText()), std::string("[") + c.field + "] =");
        EXPECT_EQ(core.Count("SetRecordBuffer"), buffers + 1);
        view.Expr.SetText(c.expression);
        ASSERT_TRUE(input->Change());

        const std::vector<std::string> sql = data.Sql(std::string(c.update)
            + ";\nSELECT changes();\nSELECT id, " + c.field + " FROM trees ORDER BY id;\n");
        ASSERT_EQ(sql.size(), 301u);
        EXPECT_EQ(LastMessage(), sql[0] + " - records have been modified");
        const std::map<int, std::string> saved = SavedValues(c.field);
        ASSERT_EQ(saved.size(), 300u);
        for (size_t k = 1; k < sql.size(); ++k) {
            const size_t bar = sql[k].find('|');
            ASSERT_NE(bar, std::string::npos);
            EXPECT_EQ(saved.at(std::atoi(sql[k].c_str())), sql[k].substr(bar + 1)) << sql[k];
        }
    }
    // Reopened, the editor still holds the last expression.
    ASSERT_TRUE(view.RunMenuEntry(MenuFieldCalculator, Field("dbh")));
    EXPECT_STREQ(view.Expr.GetText(), "[kind] + \" x\"");

    // A worker holding the table refuses the calculation.
    layer.tableInUse = true;
    view.Expr.SetText("1");
    EXPECT_FALSE(view.popupInput->Change());
    layer.tableInUse = false;
    EXPECT_EQ(LastMessage(), "A field calculation is running!");
    EXPECT_EQ(SavedValues("dbh").count(1), 1u);
    EXPECT_NE(SavedValues("dbh").at(1), "1");
}

// Field moves and rewrites in the modes that write no flags keep a row
// deleted by flag out of the saved file and a filtered one in it.
TEST_F(TablePanels, RewritesWithoutFlagsKeepDeletedRowsOutOfTheSavedFile)
{
    Load(6);
    Table& table = layer.table;
    ASSERT_TRUE(table.DeleteRecord(1, WriteFlags));
    table.slots[2].flags |= RecordFiltered;
    Record record;
    ASSERT_TRUE(table.Populate(record));
    ASSERT_TRUE(table.GetRecord(1, record, true, nullptr));
    const int deletedId = record.GetInt(Field("id"));
    ASSERT_TRUE(table.GetRecord(2, record, true, nullptr));
    const int filteredId = record.GetInt(Field("id"));

    ASSERT_TRUE(table.MoveField(Field("id"), table.GetFieldCount() - 1, WriteLoad));
    Array<int> order;
    for (int k = table.GetFieldCount() - 1; k >= 0; --k)
        order.Add(k);
    ASSERT_TRUE(table.ReorderFields(order, WriteAction));
    ASSERT_TRUE(table.Populate(record));
    for (const int mode : {int(WriteLoad), int(WriteAction)}) {
        for (int i = 0; i < table.GetRecordCount(); ++i) {
            ASSERT_TRUE(table.GetRecord(i, record, true, nullptr));
            record.SetText(Field("kind"), "moved");
            ASSERT_TRUE(table.UpdateRecord(i, record, mode, false));
        }
    }
    EXPECT_TRUE(table.slots[1].flags & RecordDeleted);
    EXPECT_TRUE(table.slots[2].flags & RecordFiltered);
    ASSERT_TRUE(layer.Save());

    const std::map<int, std::string> saved = SavedValues("kind");
    EXPECT_EQ(saved.size(), 5u);
    EXPECT_EQ(saved.count(deletedId), 0u);
    ASSERT_EQ(saved.count(filteredId), 1u);
    EXPECT_EQ(saved.at(filteredId), "moved");
}
